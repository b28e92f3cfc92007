// SPDX-License-Identifier: BSD-3-Clause
// Single-precision lanes as wide as a group of double lanes (lanes.hpp):
// the kernels that work in single precision process twice as many values
// per register. As with the double lanes, every lane sees the operations
// written, each rounded as written, so the lane count changes no bit.
#pragma once

#include "isa.hpp"

#include <cstdint>
#include <cstring>

#include "lanes.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

inline constexpr int float_lane_count = 2 * lane_count;
typedef float FloatLanes __attribute__((vector_size(float_lane_count * sizeof(float))));
typedef int32_t IntLanes __attribute__((vector_size(float_lane_count * sizeof(int32_t))));

inline FloatLanes float_broadcast(float v) {
    FloatLanes r;
    for (int l = 0; l < float_lane_count; ++l) r[l] = v;
    return r;
}

inline FloatLanes load_float_lanes(const float* p) {
    FloatLanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store_float_lanes(float* p, FloatLanes v) { std::memcpy(p, &v, sizeof v); }

}  // namespace TESSMERE_ISA
}  // namespace tessmere
