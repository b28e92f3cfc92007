// SPDX-License-Identifier: BSD-3-Clause
// A few doubles processed side by side: one candidate per lane. Every lane
// sees exactly the operations a scalar loop would do on its candidate, in
// the same order, each rounded to double, so vectorising across candidates
// changes no bit. With AVX a group holds four lanes, else two; either way
// it is one register.
//
// Which operand's NaN survives an addition or multiplication of two NaNs
// depends, on x86, on the operand order of the instruction, and compilers
// may swap the operands of these commutative operations. So the sums and
// products whose operands can both be NaN go through add()/mul(), which
// keep the order written: the left operand's NaN wins, as in a plain
// `a + b` compiled as written.
#pragma once

#include "isa.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__AVX__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessmere {
inline namespace TESSMERE_ISA {

#if defined(__AVX__)
inline constexpr int lane_count = 4;
#else
inline constexpr int lane_count = 2;
#endif

typedef double Lanes __attribute__((vector_size(lane_count * sizeof(double))));

inline Lanes broadcast(double v) {
#if defined(__AVX__)
    return reinterpret_cast<Lanes>(_mm256_set1_pd(v));
#elif defined(__SSE2__)
    return reinterpret_cast<Lanes>(_mm_set1_pd(v));
#else
    Lanes r;
    for (int l = 0; l < lane_count; ++l) r[l] = v;
    return r;
#endif
}

// Lane masks: all bits set or none, one 64-bit integer per lane.
typedef int64_t LaneBits __attribute__((vector_size(lane_count * sizeof(double))));

inline LaneBits broadcast_bits(int64_t v) {
    LaneBits r;
    for (int l = 0; l < lane_count; ++l) r[l] = v;
    return r;
}

// v where the mask is set, +0 elsewhere.
inline Lanes masked(Lanes v, LaneBits mask) { return reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(v) & mask); }

inline Lanes load_lanes(const double* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store_lanes(double* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// Correctly rounded in each lane, as std::sqrt.
inline Lanes sqrt_lanes(Lanes v) {
#if defined(__AVX__)
    return reinterpret_cast<Lanes>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(v)));
#elif defined(__SSE2__)
    return reinterpret_cast<Lanes>(_mm_sqrt_pd(reinterpret_cast<__m128d>(v)));
#else
    Lanes r;
    for (int l = 0; l < lane_count; ++l) r[l] = std::sqrt(v[l]);
    return r;
#endif
}

#if defined(__AVX__)
#define TESSMERE_ORDERED_OP(name, type, insn)                                   \
    inline type name(type a, type b) {                                          \
        type r;                                                                 \
        asm(insn " %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));                     \
        return r;                                                               \
    }
TESSMERE_ORDERED_OP(add, Lanes, "vaddpd")
TESSMERE_ORDERED_OP(mul, Lanes, "vmulpd")
TESSMERE_ORDERED_OP(add, double, "vaddsd")
TESSMERE_ORDERED_OP(mul, double, "vmulsd")
#undef TESSMERE_ORDERED_OP
#elif defined(__SSE2__)
#define TESSMERE_ORDERED_OP(name, type, insn)                                   \
    inline type name(type a, type b) {                                          \
        asm(insn " %1, %0" : "+x"(a) : "x"(b));                                 \
        return a;                                                               \
    }
TESSMERE_ORDERED_OP(add, Lanes, "addpd")
TESSMERE_ORDERED_OP(mul, Lanes, "mulpd")
TESSMERE_ORDERED_OP(add, double, "addsd")
TESSMERE_ORDERED_OP(mul, double, "mulsd")
#undef TESSMERE_ORDERED_OP
#else
inline Lanes add(Lanes a, Lanes b) { return a + b; }
inline Lanes mul(Lanes a, Lanes b) { return a * b; }
inline double add(double a, double b) { return a + b; }
inline double mul(double a, double b) { return a * b; }
#endif

}  // namespace TESSMERE_ISA
}  // namespace tessmere
