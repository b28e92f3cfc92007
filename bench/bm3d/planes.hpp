// SPDX-License-Identifier: BSD-3-Clause
#pragma once
#include <cstddef>
#include <vector>

namespace bm3d {

// An image as CHANNELS row-major planes of height x width floats.
struct Planes {
    int height = 0, width = 0, channels = 0;
    std::vector<float> v;

    Planes() = default;
    Planes(int h, int w, int c) : height(h), width(w), channels(c), v(std::size_t(h) * w * c) {}
    std::size_t size() const { return std::size_t(height) * width; }
    float* plane(int c) { return v.data() + c * size(); }
    const float* plane(int c) const { return v.data() + c * size(); }
};

}  // namespace bm3d
