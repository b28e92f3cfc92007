// SPDX-License-Identifier: BSD-3-Clause
// Exponentials of a run of arguments, several lanes at a time, with the
// bits of the C library's exp.
//
// Where the processor has AVX2 and FMA, GNU libc's exp (2.36 on x86-64,
// its FMA variant) reduces x = (k + i/128) ln 2 + r with |r| <= ln 2 / 256,
// takes 2^(i/128) from a table of 128 pairs and evaluates a degree-5
// polynomial in r; every step is rounded to double, some of them fused
// multiply-adds. The lanes below repeat exactly those operations in the same
// order, fused where it fuses, so each lane gives std::exp's bits, for
// 2^-54 <= |x| < 512. Any other lane (tiny, huge, infinite, not a number)
// takes std::exp itself.
//
// Another C library, version or processor may run a different exp, so the
// lanes are used only after they agreed with this process's std::exp on a
// fixed set of arguments (exp_check.hpp); otherwise every argument takes
// std::exp. Without AVX2 and FMA at compile time only std::exp is used.
#pragma once

#include "isa.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "exp_table.hpp"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#define TESSMERE_BATCHED_EXP 1
#endif

namespace tessmere {
inline namespace TESSMERE_ISA {

// Below this argument exp() is exactly +0 in double precision (the result
// would be under half the smallest subnormal), so the call can be skipped.
inline constexpr double exp_zero_below = -746.0;

// exp(arg), or 0 without a call below the underflow limit.
inline double exp_or_zero(double arg) { return arg < exp_zero_below ? 0.0 : std::exp(arg); }

#ifdef TESSMERE_BATCHED_EXP
inline constexpr bool batched_exp_compiled = true;

namespace exp_detail {

inline __m256d constant(uint64_t bits) { return _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<long long>(bits))); }

// exp of four lanes; *in_range has all bits set in the lanes that are
// exact here, 2^-54 <= |x| < 512.
inline __m256d exp4(__m256d x, __m256i* in_range) {
    const __m256d inv_ln2_n = constant(0x40671547652b82feull);   // 128 / ln 2
    const __m256d neg_ln2_hi_n = constant(0xbf762e42fefa0000ull);
    const __m256d neg_ln2_lo_n = constant(0xbd0cf79abc9e3b3aull);
    const __m256d c2 = constant(0x3fdffffffffffdbdull);
    const __m256d c3 = constant(0x3fc555555555543cull);
    const __m256d c4 = constant(0x3fa55555cf172b91ull);
    const __m256d c5 = constant(0x3f81111167a4d017ull);
    const __m256d shift = constant(0x4338000000000000ull);        // 1.5 * 2^52
    // The exponent field of |x| minus that of 2^-54, below 512's as unsigned.
    const __m256i top = _mm256_and_si256(_mm256_srli_epi64(_mm256_castpd_si256(x), 52), _mm256_set1_epi64x(0x7ff));
    const __m256i biased = _mm256_sub_epi64(top, _mm256_set1_epi64x(0x3c9));
    *in_range = _mm256_and_si256(_mm256_cmpgt_epi64(biased, _mm256_set1_epi64x(-1)),
                                 _mm256_cmpgt_epi64(_mm256_set1_epi64x(0x408 - 0x3c9), biased));
    // k + i/128, rounded, in the low bits of kd.
    __m256d kd = _mm256_fmadd_pd(x, inv_ln2_n, shift);
    const __m256i ki = _mm256_castpd_si256(kd);
    kd = _mm256_sub_pd(kd, shift);
    __m256d r = _mm256_fmadd_pd(kd, neg_ln2_hi_n, x);
    r = _mm256_fmadd_pd(kd, neg_ln2_lo_n, r);
    // Each lane's pair of table entries in one 16-byte load: on some
    // processors (AMD's among them) two gathers cost more than these loads
    // and shuffles.
    const __m256i index = _mm256_slli_epi64(_mm256_and_si256(ki, _mm256_set1_epi64x(127)), 1);
    const __m128i index_lo = _mm256_castsi256_si128(index), index_hi = _mm256_extracti128_si256(index, 1);
    auto pair = [](int64_t at) { return _mm_load_si128(reinterpret_cast<const __m128i*>(exp_table + at)); };
    const __m128i p0 = pair(_mm_cvtsi128_si64(index_lo)), p1 = pair(_mm_extract_epi64(index_lo, 1));
    const __m128i p2 = pair(_mm_cvtsi128_si64(index_hi)), p3 = pair(_mm_extract_epi64(index_hi, 1));
    const __m256d tail = _mm256_castsi256_pd(
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(p0, p1)), _mm_unpacklo_epi64(p2, p3), 1));
    const __m256i scale_bits = _mm256_add_epi64(
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpackhi_epi64(p0, p1)), _mm_unpackhi_epi64(p2, p3), 1),
        _mm256_slli_epi64(ki, 45));
    const __m256d low = _mm256_fmadd_pd(r, c3, c2);
    const __m256d tail_r = _mm256_add_pd(r, tail);
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d high = _mm256_fmadd_pd(r, c5, c4);
    const __m256d sum = _mm256_fmadd_pd(low, r2, tail_r);
    const __m256d r4 = _mm256_mul_pd(r2, r2);
    const __m256d tmp = _mm256_fmadd_pd(r4, high, sum);
    const __m256d scale = _mm256_castsi256_pd(scale_bits);
    return _mm256_fmadd_pd(scale, tmp, scale);
}

// Four lanes of exp_or_zero(x[l]) / k into out.
inline void weights4(const double* x, double* out, double k) {
    __m256i in_range;
    _mm256_storeu_pd(out, _mm256_div_pd(exp4(_mm256_loadu_pd(x), &in_range), _mm256_set1_pd(k)));
    const int exact = _mm256_movemask_pd(_mm256_castsi256_pd(in_range));
    if (exact != 0xf)
        for (int l = 0; l < 4; ++l)
            if (!((exact >> l) & 1)) out[l] = exp_or_zero(x[l]) / k;
}

}  // namespace exp_detail
#else
inline constexpr bool batched_exp_compiled = false;
#endif

// out[t] = exp_or_zero(arg[t]) / k for t < count, the exponentials batched
// when `batched` (and compiled), else one std::exp call each. The bits are
// the same either way once the batched lanes have passed the check.
inline void exp_weights(const double* arg, double* out, int64_t count, double k, bool batched) {
#ifdef TESSMERE_BATCHED_EXP
    if (batched) {
        int64_t t = 0;
        for (; t + 4 <= count; t += 4) exp_detail::weights4(arg + t, out + t, k);
        if (t < count) {
            double x[4] = {0.0, 0.0, 0.0, 0.0}, e[4];
            std::memcpy(x, arg + t, static_cast<size_t>(count - t) * sizeof(double));
            exp_detail::weights4(x, e, k);
            std::memcpy(out + t, e, static_cast<size_t>(count - t) * sizeof(double));
        }
        return;
    }
#else
    (void)batched;
#endif
    for (int64_t t = 0; t < count; ++t) out[t] = exp_or_zero(arg[t]) / k;
}

// exp of each argument, through the lanes when `batched`: exp_weights with
// k = 1, out of line for the entry point and its check (exp_check.hpp).
void exp_run(const double* x, double* out, int64_t count, bool batched);

}  // namespace TESSMERE_ISA
}  // namespace tessmere
