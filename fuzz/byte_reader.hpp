// SPDX-License-Identifier: BSD-3-Clause
// Turns fuzzer bytes into the values a hostile caller would pick: small
// whole numbers that make ties, the edges of the int32 range, values that are
// not numbers, infinities, subnormals and raw bit patterns. Reading past the
// end yields zeros, so every input decodes to some call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace fuzzing {

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : p_(data), left_(size) {}

    uint8_t byte() {
        if (left_ == 0) return 0;
        --left_;
        return *p_++;
    }

    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
        return v;
    }

    double raw_double() {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | byte();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // A whole number in [0, bound).
    int32_t below(int32_t bound) { return bound <= 1 ? 0 : static_cast<int32_t>(byte() % bound); }

    bool exhausted() const { return left_ == 0; }

private:
    const uint8_t* p_;
    size_t left_;
};

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

// Values no caller should pass but some will.
inline double special_double(ByteReader& in) {
    static const double table[] = {
        nan_value, -nan_value, inf_value, -inf_value, 1e308, -1e308,
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(), -0.0,
        std::numeric_limits<double>::max(), 1e-9, 1e9, 0.5, 2147483648.0, -2147483649.0, 3e9};
    const uint8_t v = in.byte();
    if (v >= sizeof table / sizeof table[0]) return in.raw_double();
    return table[v];
}

// An int32 from the whole range, edges first.
inline int32_t hostile_int32(ByteReader& in) {
    static const int32_t table[] = {INT32_MIN, INT32_MIN + 1, -1, -2, -1000, INT32_MAX,
                                    INT32_MAX - 1, INT32_MAX - 14, 1 << 30, 1000000, 15, 40};
    const uint8_t v = in.byte();
    if (v < sizeof table / sizeof table[0]) return table[v];
    return static_cast<int32_t>(in.u32());
}

}  // namespace fuzzing
