// SPDX-License-Identifier: BSD-3-Clause
// The element types of the images a job reads and writes, and their
// conversions to and from double: reading is exact; writing rounds as the
// host converts a double to the class (integers: to the nearest, halves
// away from zero, saturated at the type's range; single: to the nearest).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace tessmere {

enum class SampleType { float64, float32, int8, uint8, int16, uint16, int32, uint32, int64, uint64 };

namespace sample_detail {

template <class S>
inline S from_double(double v) {
    if constexpr (std::is_floating_point_v<S>) {
        return static_cast<S>(v);
    } else {
        if (std::isnan(v)) return S{0};
        const double r = std::round(v);
        // The type's limits as doubles: the upper one may round up to a
        // power of two beyond the type (int64, uint64), hence >=.
        if (r >= static_cast<double>(std::numeric_limits<S>::max())) return std::numeric_limits<S>::max();
        if (r <= static_cast<double>(std::numeric_limits<S>::min())) return std::numeric_limits<S>::min();
        return static_cast<S>(r);
    }
}

}  // namespace sample_detail

// Calls f(S*) with the samples at `data` seen as their C++ type.
template <class F>
inline void with_sample_type(SampleType type, const void* data, F&& f) {
    switch (type) {
        case SampleType::float64: return f(static_cast<const double*>(data));
        case SampleType::float32: return f(static_cast<const float*>(data));
        case SampleType::int8: return f(static_cast<const int8_t*>(data));
        case SampleType::uint8: return f(static_cast<const uint8_t*>(data));
        case SampleType::int16: return f(static_cast<const int16_t*>(data));
        case SampleType::uint16: return f(static_cast<const uint16_t*>(data));
        case SampleType::int32: return f(static_cast<const int32_t*>(data));
        case SampleType::uint32: return f(static_cast<const uint32_t*>(data));
        case SampleType::int64: return f(static_cast<const int64_t*>(data));
        case SampleType::uint64: return f(static_cast<const uint64_t*>(data));
    }
}

// to[t] = (double) from[t] / scale for t < count.
template <class S>
inline void read_samples(const S* from, int64_t count, double scale, double* to) {
    for (int64_t t = 0; t < count; ++t) to[t] = static_cast<double>(from[t]) / scale;
}

// to[t] = from[t] * scale, converted to S, for t < count.
template <class S>
inline void write_samples(const double* from, int64_t count, double scale, S* to) {
    for (int64_t t = 0; t < count; ++t) to[t] = sample_detail::from_double<S>(scale * from[t]);
}

}  // namespace tessmere
