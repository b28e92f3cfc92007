// SPDX-License-Identifier: BSD-3-Clause
// The offset-major patch-wise filter (offset_major.hpp), compiled once per
// instruction set (isa.hpp); every variant computes the same bits.
//
// The grid is cut into tiles of output samples, each a chunk of work. A
// tile takes the offset pairs (delta, -delta) column offset by column
// offset, and within one column offset b sweeps the columns of its margin
// once: for each column it computes the feature distances of every row
// offset of that b while both columns' features are in the first-level
// cache, their weights, and their sums over 7 rows; once 7 columns of those
// are there, one column of 7 x 7 box sums; once the box sums at u and at
// u - delta are there, the terms of one column of the tile. So a pair's
// weights never leave a few columns of scratch. With one kernel width for
// all pixels the weight of z for z + delta is also that of z + delta for
// z, so one weight image and one box sum serve both offsets of the pair.
#include "isa.hpp"

#include "offset_major_variant.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "float_lanes.hpp"
#include "lanes.hpp"
#include "parallel.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

namespace {

constexpr int64_t p = offset_major_patch_radius;
constexpr int64_t block = 2 * p + 1;

static_assert(float_lane_count <= offset_major_widest_lanes, "the plan's room past the buffers' ends");

// The features laid out [column][component][row], in single precision: the
// d rows of a column lie side by side, so the distances of a column of
// pixels read a few neighbouring runs instead of d planes far apart, and
// twice as many fit a register and the caches as in double. Each run is
// followed by room for a group of lanes that runs past the grid.
void fill_features(const OffsetMajorJob& job, OffsetMajorPlan& plan) {
    const int64_t plane = int64_t{job.m} * job.n, stride = plan.feature_stride;
    float* data = plan.features.data();
    // A large grid's copy is worth sharing out, column by column.
    parallel_chunks(plan.workers, job.n, [&](int64_t y, unsigned) {
        for (int64_t k = 0; k < job.d; ++k) {
            const double* from = job.F + job.m * y + plane * k;
            float* to = data + (y * job.d + k) * stride;
            for (int64_t x = 0; x < job.m; ++x) to[x] = static_cast<float>(from[x]);
            // The room a group of lanes runs into past the grid: read, never used.
            std::fill(to + job.m, to + stride, 0.0f);
        }
    });
}

// The weight of distance sum D at width k is 2^(D * a) * s with
// a = -log2(e) / (((k * 2) * k) * d) and s = 1 / k, both rounded to single
// precision, an exponent below offset_major_min_exponent giving 0. Widths
// span more than single precision does, so each group's s are scaled by one
// power of two, 2^-e, that brings the largest to [0.5, 1): every weight,
// box sum, numerator and denominator of the group is then scaled exactly
// by it, and their ratio keeps its bits. a is kept finite: a width so
// small that it overflows weighs only distances of 0.
struct WidthTerms {
    float a, s;
};

WidthTerms terms_of(double k, int32_t d, int e) {
    constexpr double log2_e = 1.44269504088896340736;
    const double a = -log2_e / (((k * 2.0) * k) * d);
    return {static_cast<float>(std::max(a, -double{FLT_MAX})), static_cast<float>(std::ldexp(1.0 / k, -e))};
}

// The e of a group whose largest s is 1 / k_min.
int scale_exponent(double k_min) {
    int e = 0;
    std::frexp(1.0 / k_min, &e);
    return e;
}

// Per group: the terms of all pixels, or of every pixel (a per-pixel map).
void fill_widths(const OffsetMajorJob& job, OffsetMajorPlan& plan) {
    const int64_t m = job.m;
    double least = INFINITY;
    if (job.Tm != nullptr) {
        // The least width, column by column on the workers, then over the
        // columns (a minimum has one value whatever the order).
        parallel_chunks(plan.workers, job.n, [&](int64_t y, unsigned) {
            plan.column_least[static_cast<size_t>(y)] = *std::min_element(job.Tm + m * y, job.Tm + m * (y + 1));
        });
        least = *std::min_element(plan.column_least.begin(), plan.column_least.end());
    }
    for (int64_t g = 0; g < plan.groups(); ++g) {
        const double f = plan.group_factor[static_cast<size_t>(g)];
        if (job.Tm == nullptr) {
            const WidthTerms w = terms_of(f * job.T, job.d, scale_exponent(f * job.T));
            plan.constant_a[static_cast<size_t>(g)] = w.a, plan.constant_s[static_cast<size_t>(g)] = w.s;
            continue;
        }
        float* a = plan.width_a.data() + g * plan.width_group_size;
        float* s = plan.width_s.data() + g * plan.width_group_size;
        const int e = scale_exponent(f * least);
        std::fill(a + m * job.n, a + plan.width_group_size, 0.0f);
        std::fill(s + m * job.n, s + plan.width_group_size, 0.0f);
        // A large map's terms are worth sharing out, column by column.
        parallel_chunks(plan.workers, job.n, [&](int64_t y, unsigned) {
            for (int64_t t = m * y; t < m * (y + 1); ++t) {
                const WidthTerms w = terms_of(f * job.Tm[t], job.d, e);
                a[t] = w.a;
                s[t] = w.s;
            }
        });
    }
}

// dist[t] = sum over components k, in increasing order from 0, of
// (f0[k][t] - f1[k][t])^2 in single precision, for t < count, each run
// `stride` after the last; up to 4 float_lane_count - 1 values past count
// are written too.
void distance_run(const float* f0, const float* f1, int64_t stride, int32_t d, int64_t count, float* dist) {
    // Four groups side by side keep four independent chains of additions
    // in flight: one chain would wait for each addition to finish.
    constexpr int64_t L = float_lane_count;
    for (int64_t t = 0; t < count; t += 4 * L) {
        FloatLanes s0 = float_broadcast(0.0f), s1 = s0, s2 = s0, s3 = s0;
        const float *a = f0 + t, *b = f1 + t;
        for (int32_t k = 0; k < d; ++k, a += stride, b += stride) {
            const FloatLanes d0 = load_float_lanes(a) - load_float_lanes(b),
                             d1 = load_float_lanes(a + L) - load_float_lanes(b + L),
                             d2 = load_float_lanes(a + 2 * L) - load_float_lanes(b + 2 * L),
                             d3 = load_float_lanes(a + 3 * L) - load_float_lanes(b + 3 * L);
            s0 = s0 + d0 * d0;
            s1 = s1 + d1 * d1;
            s2 = s2 + d2 * d2;
            s3 = s3 + d3 * d3;
        }
        std::memcpy(dist + t, &s0, sizeof s0);
        std::memcpy(dist + t + L, &s1, sizeof s1);
        std::memcpy(dist + t + 2 * L, &s2, sizeof s2);
        std::memcpy(dist + t + 3 * L, &s3, sizeof s3);
    }
}

// The larger of each lane's two values (either, when they are equal).
inline FloatLanes lanes_max(FloatLanes x, FloatLanes y) {
#if defined(__AVX__)
    return reinterpret_cast<FloatLanes>(_mm256_max_ps(reinterpret_cast<__m256>(x), reinterpret_cast<__m256>(y)));
#elif defined(__SSE2__)
    return reinterpret_cast<FloatLanes>(_mm_max_ps(reinterpret_cast<__m128>(x), reinterpret_cast<__m128>(y)));
#else
    return x < y ? y : x;
#endif
}

// 2^x in single precision for offset_major_min_exponent <= x <= 0, and 0
// below (x not NaN): x = n + f with n a whole number and |f| <= 1/2 (both
// exact), 2^f by a polynomial of degree 6 (a relative error of about 1e-7,
// below that of the single-precision distances), and 2^n put into the
// exponent field. Only additions, multiplications and integer operations on
// the lanes, each rounded as written: every compiled variant gives the same
// bits whatever its lane count.
inline FloatLanes float_exp2(FloatLanes x) {
    const FloatLanes floor = float_broadcast(offset_major_min_exponent);
    const FloatLanes shift = float_broadcast(12582912.0f);  // 1.5 * 2^23: adding it rounds to an integer
    const FloatLanes xc = lanes_max(x, floor);
    const FloatLanes t = xc + shift;
    const FloatLanes f = xc - (t - shift);
    FloatLanes q = float_broadcast(1.5345812426e-4f);
    q = q * f + float_broadcast(1.3399930904e-3f);
    q = q * f + float_broadcast(9.6184890717e-3f);
    q = q * f + float_broadcast(5.5503286421e-2f);
    q = q * f + float_broadcast(2.4022646248e-1f);
    q = q * f + float_broadcast(6.9314718246e-1f);
    q = q * f + float_broadcast(1.0f);
    IntLanes t_bits, shift_bits, q_bits;
    std::memcpy(&t_bits, &t, sizeof t);
    std::memcpy(&shift_bits, &shift, sizeof shift);
    const IntLanes scale_bits = ((t_bits - shift_bits) + 127) << 23;
    FloatLanes scale;
    std::memcpy(&scale, &scale_bits, sizeof scale);
    const FloatLanes e = q * scale;
    std::memcpy(&q_bits, &e, sizeof e);
    const IntLanes kept = q_bits & (x >= floor);  // all bits where x >= floor, none elsewhere
    FloatLanes out;
    std::memcpy(&out, &kept, sizeof out);
    return out;
}

// out[t] = 2^(dist[t] * a[t * step]) * s[t * step] in single precision
// (step 0: one pair of terms for the run); up to float_lane_count - 1
// values past count are written too.
void weight_run(const float* dist, int64_t count, const float* a, const float* s, int64_t step, float* out) {
    for (int64_t t = 0; t < count; t += float_lane_count) {
        const FloatLanes av = step ? load_float_lanes(a + t) : float_broadcast(*a);
        const FloatLanes sv = step ? load_float_lanes(s + t) : float_broadcast(*s);
        const FloatLanes w = float_exp2(load_float_lanes(dist + t) * av) * sv;
        std::memcpy(out + t, &w, sizeof w);
    }
}


// out[t] = 2^(dist[t] * a) * s in single precision with the pair's terms
// a = (a0[t] + a1[t]) * 0.5 and s = (s0[t] + s1[t]) * 0.5, for t < count;
// up to float_lane_count - 1 values past count are written too.
void pair_weight_run(const float* dist, int64_t count, const float* a0, const float* a1, const float* s0,
                     const float* s1, float* out) {
    const FloatLanes half = float_broadcast(0.5f);
    for (int64_t t = 0; t < count; t += float_lane_count) {
        const FloatLanes av = (load_float_lanes(a0 + t) + load_float_lanes(a1 + t)) * half;
        const FloatLanes sv = (load_float_lanes(s0 + t) + load_float_lanes(s1 + t)) * half;
        const FloatLanes w = float_exp2(load_float_lanes(dist + t) * av) * sv;
        std::memcpy(out + t, &w, sizeof w);
    }
}

// Floats as many as a group of double lanes, converted to doubles exactly.
typedef float HalfFloats __attribute__((vector_size(lane_count * sizeof(float))));
inline Lanes load_widened(const float* p) {
    HalfFloats v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, Lanes);
}

// Both signs' terms of a group of C channels over rows [lo, hi), in one
// pass: den[x] = (den[x] + bp[x]) + bm[x] (den not null) and, per
// channel, num[x] = (num[x] + bp[x] vp[x]) + bm[x] vm[x], each in double.
template <int C>
void both_terms(int64_t lo, int64_t hi, const float* bp, const float* bm, double* den, double* const* num,
                const double* const* vp, const double* const* vm) {
    int64_t x = lo;
    for (; x + lane_count <= hi; x += lane_count) {
        const Lanes wp = load_widened(bp + x), wm = load_widened(bm + x);
        if (den != nullptr) store_lanes(den + x, (load_lanes(den + x) + wp) + wm);
        for (int c = 0; c < C; ++c)
            store_lanes(num[c] + x, (load_lanes(num[c] + x) + wp * load_lanes(vp[c] + x)) + wm * load_lanes(vm[c] + x));
    }
    for (; x < hi; ++x) {
        const double wp = bp[x], wm = bm[x];
        if (den != nullptr) den[x] = (den[x] + wp) + wm;
        for (int c = 0; c < C; ++c) num[c][x] = (num[c][x] + wp * vp[c][x]) + wm * vm[c][x];
    }
}

// Room a column of weights needs past its rows + 6 values: the 7-row sums
// below read whole groups of lanes.
constexpr int64_t weight_tail = 3 * float_lane_count;

// One column's step of the 7 x 7 box sums. Every box sum is the same tree of
// additions wherever it lies: down a column of weights w,
//   c[i] = ((w[i] + w[i+1]) + (w[i+2] + w[i+3])) + ((w[i+4] + w[i+5]) + w[i+6]),
// and across 7 such columns c_k ... c_{k+6} the same tree again. Sums of
// two neighbours are shared: down the column in `pair`, across the columns
// as P_t = c_t + c_{t+1}, kept for the last columns, so that the box of
// column k is (P_k + P_{k+2}) + (P_{k+4} + c_{k+6}).
struct BoxStep {
    float* c;            // this column's c
    const float* c_last; // the last column's c (with P)
    float* p;            // P of the last column and this one (with P)
    const float *p0, *p2, *p4;  // P_k, P_{k+2}, P_{k+4} (with Box)
    float* box;          // column k's box sums (with Box)
};

// For rows [0, rows); up to float_lane_count - 1 values past them are
// written too. w holds rows + 6 values and weight_tail - 6 past them.
template <bool P, bool Box>
void box_step(const float* w, float* pair, int64_t rows, const BoxStep& s) {
    constexpr int64_t L = float_lane_count;
    const int64_t end = (rows + L - 1) / L * L;
    for (int64_t i = 0; i < end + 4; i += L) {
        const FloatLanes v = load_float_lanes(w + i) + load_float_lanes(w + i + 1);
        std::memcpy(pair + i, &v, sizeof v);
    }
    for (int64_t i = 0; i < end; i += L) {
        const FloatLanes c = (load_float_lanes(pair + i) + load_float_lanes(pair + i + 2)) +
                             (load_float_lanes(pair + i + 4) + load_float_lanes(w + i + 6));
        std::memcpy(s.c + i, &c, sizeof c);
        if (P) {
            const FloatLanes v = load_float_lanes(s.c_last + i) + c;
            std::memcpy(s.p + i, &v, sizeof v);
        }
        if (Box) {
            const FloatLanes v = (load_float_lanes(s.p0 + i) + load_float_lanes(s.p2 + i)) +
                                 (load_float_lanes(s.p4 + i) + c);
            std::memcpy(s.box + i, &v, sizeof v);
        }
    }
}

class OffsetMajorFilter {
public:
    OffsetMajorFilter(const OffsetMajorJob& job, const OffsetMajorPlan& plan)
        : job_(job), plan_(plan), per_pixel_(job.Tm != nullptr && !job.pair_widths),
          pair_widths_(job.Tm != nullptr && job.pair_widths), tile_size_(int64_t{plan.tile_rows} * plan.tile_cols),
          features_(job.Fs != nullptr ? job.Fs : plan.features.data()) {}

    void run_tile(int64_t t, OffsetMajorScratch& s) const {
        const int64_t X0 = (t % plan_.tiles_down) * plan_.tile_rows, Y0 = (t / plan_.tiles_down) * plan_.tile_cols;
        const Tile tile{X0, std::min<int64_t>(X0 + plan_.tile_rows, job_.m), Y0,
                        std::min<int64_t>(Y0 + plan_.tile_cols, job_.n)};
        std::fill_n(s.num.data(), tile_size_ * job_.c, 0.0);
        std::fill_n(s.den.data(), tile_size_ * plan_.groups(), 0.0);
        const std::vector<OffsetMajorOffset>& pairs = plan_.pairs;
        for (size_t first = 0; first < pairs.size();) {
            size_t last = first + 1;
            while (last < pairs.size() && pairs[last].b == pairs[first].b) ++last;
            add_pairs(tile, first, last, s);
            first = last;
        }
        normalise(tile, s);
    }

private:
    struct Tile {
        int64_t x0, x1, y0, y1;  // rows [x0, x1), columns [y0, y1)
        int64_t rows() const { return x1 - x0; }
        int64_t cols() const { return y1 - y0; }
    };

    // Image 2g + sign with per-pixel widths (sign 1: the weight of z + delta
    // for z), else image g for both signs.
    int64_t image_of(int64_t g, int sign) const { return per_pixel_ ? 2 * g + sign : g; }

    // Pair `pair` (of its column offset) and image img: its rings of the
    // columns' c (slots 0 and 1: column % 2) and P (slots 2 ... 7: column
    // % 6) of box_step, and its ring of box sums (slot: column % (b + 1)).
    float* column_sums(OffsetMajorScratch& s, int64_t pair, int64_t img, int64_t slot) const {
        return s.column_sums.data() + ((pair * plan_.images + img) * (block + 1) + slot) * plan_.box_stride;
    }
    float* box(OffsetMajorScratch& s, int64_t pair, int64_t img, int64_t slot) const {
        return s.boxes.data() + ((pair * plan_.images + img) * (plan_.rb + 1) + slot) * plan_.box_stride;
    }

    // Where one offset's work lies within a tile: the samples whose box
    // sums the pair reads (the tile, and the tile shifted by -delta), the
    // pixels z whose weights those need (p further), and among them the
    // rows where z and z + delta both lie in the grid (all others weigh 0).
    struct Reach {
        int64_t ux0, ux1;
        int64_t zx0, zrows;
        int64_t xs, xe;
    };

    Reach reach_of(const Tile& tile, OffsetMajorOffset delta) const {
        const int64_t a = delta.a, m = job_.m;
        Reach r;
        r.ux0 = std::min(tile.x0, tile.x0 - a), r.ux1 = std::max(tile.x1, tile.x1 - a);
        r.zx0 = r.ux0 - p;
        r.zrows = r.ux1 - r.ux0 + 2 * p;
        r.xs = std::max({int64_t{0}, -a, r.zx0}), r.xe = std::min({m, m - a, r.zx0 + r.zrows});
        return r;
    }

    // The pairs [first, last), which share their column offset b (b >= 0),
    // in one sweep over the columns of their margin: the box sums cover
    // columns uy0 = y0 - b ... y1 - 1, their weights p further on each side.
    // Column k of box sums is complete once weight column k + 6 is in; the
    // tile's column y0 + k - b then has its box sums at u (column k) and at
    // u - delta (column k - b) and takes its terms, pair by pair in order.
    void add_pairs(const Tile& tile, size_t first, size_t last, OffsetMajorScratch& s) const {
        const int64_t b = plan_.pairs[first].b, n = job_.n;
        const int64_t zy0 = tile.y0 - b - p, zcols = tile.cols() + b + 2 * p;
        const int64_t ys = std::max<int64_t>(0, zy0), ye = std::min(n - b, zy0 + zcols);
        const int64_t ring = b + 1;
        for (int64_t j = 0; j < zcols; ++j) {
            const int64_t y = zy0 + j, k = j - (block - 1);
            const bool in_grid = y >= ys && y < ye;
            for (size_t q = first; q < last; ++q) {
                const int64_t pair = static_cast<int64_t>(q - first);
                const OffsetMajorOffset delta = plan_.pairs[q];
                const Reach r = reach_of(tile, delta);
                const int64_t rows = r.ux1 - r.ux0;
                const bool weighed = in_grid && r.xs < r.xe;
                if (weighed)
                    distance_run(features_ + y * job_.d * plan_.feature_stride + r.xs,
                                 features_ + (y + b) * job_.d * plan_.feature_stride + r.xs + delta.a,
                                 plan_.feature_stride, job_.d, r.xe - r.xs, s.dist.data());
                for (int64_t img = 0; img < plan_.images; ++img) {
                    float* col = s.weights.data();
                    if (weighed) {
                        weigh_run(img, r.xs, y, delta, r.xe - r.xs, s.dist.data(), col + (r.xs - r.zx0));
                        std::fill_n(col, r.xs - r.zx0, 0.0f);
                        std::fill(col + (r.xe - r.zx0), col + r.zrows + weight_tail, 0.0f);
                    } else {
                        std::fill_n(col, r.zrows + weight_tail, 0.0f);
                    }
                    BoxStep step{};
                    step.c = column_sums(s, pair, img, j % 2);
                    step.c_last = column_sums(s, pair, img, (j + 1) % 2);
                    if (j == 0) {
                        box_step<false, false>(col, s.pair.data(), rows, step);
                        continue;
                    }
                    step.p = column_sums(s, pair, img, 2 + (j - 1) % 6);
                    if (k < 0) {
                        box_step<true, false>(col, s.pair.data(), rows, step);
                        continue;
                    }
                    step.p0 = column_sums(s, pair, img, 2 + k % 6);
                    step.p2 = column_sums(s, pair, img, 2 + (k + 2) % 6);
                    step.p4 = column_sums(s, pair, img, 2 + (k + 4) % 6);
                    step.box = box(s, pair, img, k % ring);
                    box_step<true, true>(col, s.pair.data(), rows, step);
                }
                if (k >= b) add_terms(tile, delta, r.ux0, tile.y0 + k - b, pair, k % ring, (k - b) % ring, s);
            }
        }
    }

    // The weights of one run of pixels z = (xs + t, y), t < count, for
    // image img.
    void weigh_run(int64_t img, int64_t xs, int64_t y, OffsetMajorOffset delta, int64_t count, const float* dist,
                   float* out) const {
        const int64_t m = job_.m;
        if (pair_widths_) {
            const int64_t group = img * plan_.width_group_size, at0 = xs + m * y, at1 = at0 + delta.a + m * delta.b;
            const float *a = plan_.width_a.data() + group, *s = plan_.width_s.data() + group;
            return pair_weight_run(dist, count, a + at0, a + at1, s + at0, s + at1, out);
        }
        if (!per_pixel_)
            return weight_run(dist, count, &plan_.constant_a[static_cast<size_t>(img)],
                              &plan_.constant_s[static_cast<size_t>(img)], 0, out);
        // Sign 0: the width of z; sign 1: that of z + delta.
        const int64_t group = (img / 2) * plan_.width_group_size;
        const int64_t at = img % 2 == 0 ? xs + m * y : xs + delta.a + m * (y + delta.b);
        weight_run(dist, count, plan_.width_a.data() + group + at, plan_.width_s.data() + group + at, 1, out);
    }

    // One pair's terms for column y of the tile: every sample u with
    // u + delta in the grid adds the box sum of image `sign` 0 at u to its
    // group's denominator and, times V(u + delta), to its channels'
    // numerators; then, with u - delta in the grid, the box sum of image
    // `sign` 1 at u - delta, times V(u - delta). The box sums at u lie in
    // slot `plus` (row ux0 first), those at u - delta in slot `minus`.
    // Where both terms apply they are added in one pass, in that order.
    void add_terms(const Tile& tile, OffsetMajorOffset delta, int64_t ux0, int64_t y, int64_t pair, int64_t plus_slot,
                   int64_t minus_slot, OffsetMajorScratch& s) const {
        const int64_t m = job_.m, n = job_.n, plane = m * n, rows = tile.rows(), a = delta.a, b = delta.b;
        const bool is_pair = a != 0 || b != 0;
        // The rows of the tile whose sample u + e lies in the grid.
        struct Span {
            int64_t lo, hi;
        };
        const Span plus{std::max(tile.x0, -a), std::min(tile.x1, m - a)};
        const Span minus{std::max(tile.x0, a), std::min(tile.x1, m + a)};
        const bool has_plus = y + b >= 0 && y + b < n, has_minus = is_pair && y - b >= 0 && y - b < n;
        const int64_t at = rows * (y - tile.y0) - tile.x0;  // a tile sum's index is at + row x
        for (int64_t g = 0; g < plan_.groups(); ++g) {
            const float* bp = box(s, pair, image_of(g, 0), plus_slot) - ux0;
            const float* bm = box(s, pair, image_of(g, 1), minus_slot) - (ux0 + a);  // at x - a
            double* dn = s.den.data() + g * tile_size_ + at;
            const std::vector<int32_t>& channels = plan_.group_channels[static_cast<size_t>(g)];
            // One sign's terms over rows [lo, hi).
            auto one = [&](const float* bw, int64_t e, int64_t eb, int64_t lo, int64_t hi) {
                for (int64_t x = lo; x < hi; ++x) dn[x] = dn[x] + double{bw[x]};
                for (int32_t ch : channels) {
                    const double* v = job_.V + e + m * (y + eb) + plane * ch;
                    double* nm = s.num.data() + ch * tile_size_ + at;
                    for (int64_t x = lo; x < hi; ++x) nm[x] = nm[x] + double{bw[x]} * v[x];
                }
            };
            if (!has_minus || !has_plus) {
                if (has_plus) one(bp, a, b, plus.lo, plus.hi);
                if (has_minus) one(bm, -a, -b, minus.lo, minus.hi);
                continue;
            }
            const int64_t lo = std::max(plus.lo, minus.lo), hi = std::min(plus.hi, minus.hi);
            if (lo >= hi) {
                one(bp, a, b, plus.lo, plus.hi);
                one(bm, -a, -b, minus.lo, minus.hi);
                continue;
            }
            one(bp, a, b, plus.lo, lo);
            one(bm, -a, -b, minus.lo, lo);
            both(bp, bm, dn, channels, a, b, y, at, lo, hi, s);
            one(bp, a, b, hi, plus.hi);
            one(bm, -a, -b, hi, minus.hi);
        }
    }

    // Both signs' terms of one group over rows [lo, hi), its channels
    // three at a time.
    void both(const float* bp, const float* bm, double* dn, const std::vector<int32_t>& channels, int64_t a,
              int64_t b, int64_t y, int64_t at, int64_t lo, int64_t hi, OffsetMajorScratch& s) const {
        const int64_t m = job_.m, plane = m * job_.n, count = static_cast<int64_t>(channels.size());
        for (int64_t first = 0; first < count; first += 3) {
            double* num[3];
            const double *vp[3], *vm[3];
            const int64_t here = std::min<int64_t>(3, count - first);
            for (int64_t i = 0; i < here; ++i) {
                const int64_t ch = channels[static_cast<size_t>(first + i)];
                num[i] = s.num.data() + ch * tile_size_ + at;
                vp[i] = job_.V + a + m * (y + b) + plane * ch;
                vm[i] = job_.V - a + m * (y - b) + plane * ch;
            }
            // The denominator once, with the group's first channels.
            double* d = first == 0 ? dn : nullptr;
            if (here == 1) both_terms<1>(lo, hi, bp, bm, d, num, vp, vm);
            else if (here == 2) both_terms<2>(lo, hi, bp, bm, d, num, vp, vm);
            else both_terms<3>(lo, hi, bp, bm, d, num, vp, vm);
        }
    }

    void normalise(const Tile& tile, const OffsetMajorScratch& s) const {
        const int64_t m = job_.m, plane = m * job_.n, rows = tile.rows();
        for (int64_t g = 0; g < plan_.groups(); ++g) {
            const double* den = s.den.data() + g * tile_size_;
            for (int32_t ch : plan_.group_channels[static_cast<size_t>(g)]) {
                const double* num = s.num.data() + ch * tile_size_;
                for (int64_t y = tile.y0; y < tile.y1; ++y) {
                    double* e = job_.E + m * y + plane * ch;
                    const int64_t at = rows * (y - tile.y0) - tile.x0;
                    for (int64_t x = tile.x0; x < tile.x1; ++x)
                        e[x] = den[at + x] > 0.0 ? num[at + x] / den[at + x] : -1.0;
                }
            }
        }
    }

    const OffsetMajorJob& job_;
    const OffsetMajorPlan& plan_;
    bool per_pixel_;    // a weight image per sign, each with its own pixel's width
    bool pair_widths_;  // one weight image for both signs, with the pair's width
    int64_t tile_size_;
    const float* features_;  // [column][component][row]
};

}  // namespace

void denoise_offset_major_variant(const OffsetMajorJob& job, OffsetMajorPlan& plan, Cancellation* cancel) {
    if (job.Fs == nullptr) fill_features(job, plan);
    fill_widths(job, plan);
    const OffsetMajorFilter filter(job, plan);
    parallel_chunks(plan.workers, plan.tiles,
                    [&](int64_t t, unsigned worker) { filter.run_tile(t, plan.scratch[worker]); }, cancel);
}

}  // namespace TESSMERE_ISA
}  // namespace tessmere
