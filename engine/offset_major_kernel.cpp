// SPDX-License-Identifier: BSD-3-Clause
// The offset-major patch-wise filter (offset_major.hpp), compiled once per
// instruction set (isa.hpp); every variant computes the same bits.
//
// The grid is cut into tiles of output samples, each a chunk of work. A
// tile takes the offset pairs (delta, -delta) one after the other, in one
// order. For each pair it computes, over the tile and its margins, the
// feature distances of every pixel z to z + delta, the weight images, their
// 7 x 7 box sums, and adds one term per sample and channel into the tile's
// numerators and denominators. With one kernel width for all pixels the
// weight of z for z + delta is also that of z + delta for z, so one weight
// image and one box sum serve both offsets of the pair.
#include "isa.hpp"

#include "offset_major_variant.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "checked_size.hpp"
#include "lanes.hpp"
#include "parallel.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

namespace {

constexpr int64_t p = offset_major_patch_radius;
constexpr int64_t block = 2 * p + 1;

int64_t round_up(int64_t v, int64_t to) { return (v + to - 1) / to * to; }

// Single-precision lanes as wide as a group of double lanes (lanes.hpp).
inline constexpr int float_lane_count = 2 * lane_count;
typedef float FloatLanes __attribute__((vector_size(float_lane_count * sizeof(float))));
inline FloatLanes float_broadcast(float v) {
    FloatLanes r;
    for (int l = 0; l < float_lane_count; ++l) r[l] = v;
    return r;
}
typedef int32_t IntLanes __attribute__((vector_size(float_lane_count * sizeof(int32_t))));
inline FloatLanes load_float_lanes(const float* p) {
    FloatLanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Tiles of at most `side` (at least 1) pixels that cover `extent`.
int64_t tiles_along(int64_t extent, int32_t side) { return (extent + std::max(1, side) - 1) / std::max(1, side); }

// The features laid out [column][component][row], in single precision: the
// d rows of a column lie side by side, so the distances of a column of
// pixels read a few neighbouring runs instead of d planes far apart, and
// twice as many fit a register and the caches as in double. Each run is
// followed by room for a group of lanes that runs past the grid.
class FeatureColumns {
public:
    FeatureColumns(const OffsetMajorJob& job, unsigned workers) : d_(job.d) {
        stride_ = round_up(int64_t{job.m} + 2 * float_lane_count, float_lane_count);
        // Runs a multiple of 4 KiB apart would share the same cache sets.
        if ((stride_ * int64_t{sizeof(float)}) % 4096 == 0) stride_ += float_lane_count;
        data_.assign(buffer_elements<float>(saturating_add(saturating_product({job.n, job.d, stride_}), stride_)),
                     0.0f);
        const int64_t plane = int64_t{job.m} * job.n;
        // A large grid's copy is worth sharing out, column by column.
        parallel_chunks(workers, job.n, [&](int64_t y, unsigned) {
            for (int64_t k = 0; k < job.d; ++k) {
                const double* from = job.F + job.m * y + plane * k;
                float* to = data_.data() + (y * d_ + k) * stride_;
                for (int64_t x = 0; x < job.m; ++x) to[x] = static_cast<float>(from[x]);
            }
        });
    }

    const float* run(int64_t y) const { return data_.data() + y * d_ * stride_; }
    int64_t stride() const { return stride_; }

private:
    int64_t d_;
    int64_t stride_;
    std::vector<float> data_;
};

// The channels that share a kernel width factor: one weight image and one
// denominator each.
struct ChannelGroups {
    std::vector<double> factor;           // per group, in order of first use
    std::vector<std::vector<int32_t>> channels;  // per group

    explicit ChannelGroups(const OffsetMajorJob& job) {
        for (int32_t ch = 0; ch < job.c; ++ch) {
            const auto at = std::find(factor.begin(), factor.end(), job.factors[ch]);
            if (at == factor.end()) {
                factor.push_back(job.factors[ch]);
                channels.push_back({ch});
            } else {
                channels[static_cast<size_t>(at - factor.begin())].push_back(ch);
            }
        }
    }
    int64_t count() const { return static_cast<int64_t>(factor.size()); }
};

// The weight of distance sum D at width k is exp(D * a) * s with
// a = -1 / (((k * 2) * k) * d) and s = 1 / k, both rounded to single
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
    const double a = -1.0 / (((k * 2.0) * k) * d);
    return {static_cast<float>(std::max(a, -double{FLT_MAX})), static_cast<float>(std::ldexp(1.0 / k, -e))};
}

// The e of a group whose largest s is 1 / k_min.
int scale_exponent(double k_min) {
    int e = 0;
    std::frexp(1.0 / k_min, &e);
    return e;
}

// Per group: the terms of every pixel (a per-pixel map), or of all pixels.
// The groups' maps lie one after another in one buffer each, sized once:
// growing a container of containers here would instantiate its growth
// code in every instruction-set variant of this file.
class Widths {
public:
    Widths(const OffsetMajorJob& job, const ChannelGroups& groups, unsigned workers) : per_pixel_(job.Tm != nullptr) {
        const int64_t pixels = int64_t{job.m} * job.n;
        constant_.resize(static_cast<size_t>(groups.count()));
        if (per_pixel_) {
            // Room past the end for a group of lanes that runs past the grid.
            group_size_ = static_cast<int64_t>(buffer_elements<float>(saturating_add(pixels, float_lane_count)));
            a_.assign(buffer_elements<float>(saturating_product({group_size_, groups.count()})), 0.0f);
            s_.assign(a_.size(), 0.0f);
        }
        for (int64_t g = 0; g < groups.count(); ++g) {
            const double f = groups.factor[static_cast<size_t>(g)];
            if (!per_pixel_) {
                constant_[static_cast<size_t>(g)] = terms_of(f * job.T, job.d, scale_exponent(f * job.T));
                continue;
            }
            float* a = a_.data() + g * group_size_;
            float* s = s_.data() + g * group_size_;
            const int e = scale_exponent(f * *std::min_element(job.Tm, job.Tm + pixels));
            // A large map's terms are worth sharing out, column by column.
            parallel_chunks(workers, job.n, [&](int64_t y, unsigned) {
                for (int64_t t = int64_t{job.m} * y; t < int64_t{job.m} * (y + 1); ++t) {
                    const WidthTerms w = terms_of(f * job.Tm[t], job.d, e);
                    a[t] = w.a;
                    s[t] = w.s;
                }
            });
        }
    }

    bool per_pixel() const { return per_pixel_; }
    WidthTerms constant(int64_t g) const { return constant_[static_cast<size_t>(g)]; }
    const float* a(int64_t g) const { return a_.data() + g * group_size_; }
    const float* s(int64_t g) const { return s_.data() + g * group_size_; }

private:
    bool per_pixel_;
    int64_t group_size_ = 0;
    std::vector<WidthTerms> constant_;
    std::vector<float> a_, s_;
};

// The offsets of the search window, one of each pair (delta, -delta): delta
// = 0 first, then by column offset b = 0 ... r and row offset a; with b = 0
// only a > 0. Offsets that reach beyond the grid pair no pixel and are left
// out.
struct Offset {
    int32_t a, b;
};

std::vector<Offset> offset_pairs(const OffsetMajorJob& job) {
    const int32_t ra = std::min<int64_t>(job.search_radius, int64_t{job.m} - 1);
    const int32_t rb = std::min<int64_t>(job.search_radius, int64_t{job.n} - 1);
    std::vector<Offset> pairs;
    for (int32_t b = 0; b <= rb; ++b)
        for (int32_t a = b == 0 ? 0 : -ra; a <= ra; ++a) pairs.push_back({a, b});
    return pairs;
}

// dist[t] = sum over components k, in increasing order from 0, of
// (f0[k][t] - f1[k][t])^2 in single precision, for t < count, each run
// `stride` after the last; up to 2 float_lane_count - 1 values past count
// are written too.
void distance_run(const float* f0, const float* f1, int64_t stride, int32_t d, int64_t count, float* dist) {
    // Two groups side by side keep two independent chains of additions in
    // flight.
    for (int64_t t = 0; t < count; t += 2 * float_lane_count) {
        FloatLanes s0 = float_broadcast(0.0f), s1 = s0;
        const float *a = f0 + t, *b = f1 + t;
        for (int32_t k = 0; k < d; ++k, a += stride, b += stride) {
            const FloatLanes d0 = load_float_lanes(a) - load_float_lanes(b),
                             d1 = load_float_lanes(a + float_lane_count) - load_float_lanes(b + float_lane_count);
            s0 = s0 + d0 * d0;
            s1 = s1 + d1 * d1;
        }
        std::memcpy(dist + t, &s0, sizeof s0);
        std::memcpy(dist + t + float_lane_count, &s1, sizeof s1);
    }
}

// exp(x) in single precision for offset_major_min_exponent <= x <= 0, and 0
// below: x = n ln 2 + r with |r| <= ln 2 / 2 (ln 2 in two parts, the first
// short enough that n times it is exact), e^r by a polynomial of degree 7
// (a relative error of about 1e-7, below that of the single-precision
// distances), and 2^n put into the exponent field. Only additions,
// multiplications and integer operations on the lanes, each rounded as
// written: every compiled variant gives the same bits whatever its lane count.
inline FloatLanes float_exp(FloatLanes x) {
    const FloatLanes floor = float_broadcast(offset_major_min_exponent);
    const FloatLanes shift = float_broadcast(12582912.0f);  // 1.5 * 2^23: adding it rounds to an integer
    const FloatLanes xc = x < floor ? floor : x;
    const FloatLanes t = xc * float_broadcast(1.44269504088896341f) + shift;
    const FloatLanes n = t - shift;
    const FloatLanes r = (xc - n * float_broadcast(0.693359375f)) - n * float_broadcast(-2.12194440e-4f);
    FloatLanes q = float_broadcast(1.9875691500e-4f);
    q = q * r + float_broadcast(1.3981999507e-3f);
    q = q * r + float_broadcast(8.3334519073e-3f);
    q = q * r + float_broadcast(4.1665795894e-2f);
    q = q * r + float_broadcast(1.6666665459e-1f);
    q = q * r + float_broadcast(5.0000001201e-1f);
    const FloatLanes e_r = (q * (r * r) + r) + float_broadcast(1.0f);
    IntLanes t_bits, shift_bits;
    std::memcpy(&t_bits, &t, sizeof t);
    std::memcpy(&shift_bits, &shift, sizeof shift);
    const IntLanes scale_bits = ((t_bits - shift_bits) + 127) << 23;
    FloatLanes scale;
    std::memcpy(&scale, &scale_bits, sizeof scale);
    return x < floor ? float_broadcast(0.0f) : e_r * scale;
}

// out[t] = exp(dist[t] * a[t * step]) * s[t * step] in single precision
// (step 0: one pair of terms for the run); up to float_lane_count - 1
// values past count are written too.
void weight_run(const float* dist, int64_t count, const float* a, const float* s, int64_t step, float* out) {
    for (int64_t t = 0; t < count; t += float_lane_count) {
        const FloatLanes av = step ? load_float_lanes(a + t) : float_broadcast(*a);
        const FloatLanes sv = step ? load_float_lanes(s + t) : float_broadcast(*s);
        const FloatLanes w = float_exp(load_float_lanes(dist + t) * av) * sv;
        std::memcpy(out + t, &w, sizeof w);
    }
}

// box[i + bs j] for i < rows, j < cols: the 7 x 7 sum of w (stride ws)
// from w[i + ws j], in single precision and each the same tree of
// additions: along a column ((w0 + w1) + (w2 + w3)) + ((w4 + w5) + w6),
// then the same across the columns. Shared pair sums halve the additions.
struct BoxScratch {
    std::vector<float> pair, rows, cols;
};

void box_sum(const float* w, int64_t ws, int64_t rows, int64_t cols, float* box, int64_t bs, BoxScratch& scr) {
    float* pair = scr.pair.data();
    float* r = scr.rows.data();  // bs x (cols + 6): the column sums
    for (int64_t j = 0; j < cols + block - 1; ++j) {
        const float* col = w + ws * j;
        for (int64_t i = 0; i < rows + block - 2; ++i) pair[i] = col[i] + col[i + 1];
        float* out = r + bs * j;
        for (int64_t i = 0; i < rows; ++i) out[i] = (pair[i] + pair[i + 2]) + (pair[i + 4] + col[i + 6]);
    }
    float* c = scr.cols.data();  // bs x (cols + 5): sums of neighbouring columns
    for (int64_t j = 0; j < cols + block - 2; ++j) {
        const float *r0 = r + bs * j, *r1 = r0 + bs;
        float* out = c + bs * j;
        for (int64_t i = 0; i < rows; ++i) out[i] = r0[i] + r1[i];
    }
    for (int64_t j = 0; j < cols; ++j) {
        const float *c0 = c + bs * j, *c2 = c0 + 2 * bs, *c4 = c0 + 4 * bs, *r6 = r + bs * (j + 6);
        float* out = box + bs * j;
        for (int64_t i = 0; i < rows; ++i) out[i] = (c0[i] + c2[i]) + (c4[i] + r6[i]);
    }
}

class OffsetMajorFilter {
public:
    OffsetMajorFilter(const OffsetMajorJob& job, const OffsetMajorOptions& options, unsigned workers)
        : job_(job), features_(job, workers), groups_(job), widths_(job, groups_, workers), pairs_(offset_pairs(job)),
          tile_rows_(std::max(1, options.tile_rows)), tile_cols_(std::max(1, options.tile_cols)) {
        const int64_t ra = std::min<int64_t>(job.search_radius, int64_t{job.m} - 1);
        const int64_t rb = std::min<int64_t>(job.search_radius, int64_t{job.n} - 1);
        // The most samples a pair's box sums cover: the tile and the tile
        // shifted by -delta.
        max_rows_ = std::min<int64_t>(tile_rows_, job.m) + ra;
        max_cols_ = std::min<int64_t>(tile_cols_, job.n) + rb;
        image_stride_ = round_up(max_rows_ + block - 1 + float_lane_count, lane_count);
        box_stride_ = round_up(max_rows_, lane_count);
        images_ = groups_.count() * (widths_.per_pixel() ? 2 : 1);
        pairs_per_column_offset_ = 2 * ra + 1;
    }

    struct Scratch {
        std::vector<float> dist;
        std::vector<float> images;  // per pair of one b: each image_stride x (max_cols + 6)
        std::vector<float> boxes;   // each box_stride x max_cols
        BoxScratch box;
        std::vector<double> num, den;  // tile sums: channels, groups
    };

    Scratch scratch() const {
        Scratch s;
        s.dist.assign(static_cast<size_t>(image_stride_ + 2 * float_lane_count), 0.0f);
        s.images.assign(static_cast<size_t>(pairs_per_column_offset_ * images_ * image_size()), 0.0f);
        s.boxes.assign(static_cast<size_t>(images_ * box_size()), 0.0f);
        s.box.pair.assign(static_cast<size_t>(image_stride_), 0.0f);
        s.box.rows.assign(static_cast<size_t>(box_stride_ * (max_cols_ + block - 1)), 0.0f);
        s.box.cols.assign(static_cast<size_t>(box_stride_ * (max_cols_ + block - 2)), 0.0f);
        const int64_t tile = int64_t{tile_rows_} * tile_cols_;
        s.num.assign(static_cast<size_t>(tile * job_.c), 0.0);
        s.den.assign(static_cast<size_t>(tile * groups_.count()), 0.0);
        return s;
    }


    void run_tile(int64_t t, Scratch& s) const {
        const int64_t X0 = (t % tiles_down()) * tile_rows_, Y0 = (t / tiles_down()) * tile_cols_;
        const Tile tile{X0, std::min<int64_t>(X0 + tile_rows_, job_.m), Y0, std::min<int64_t>(Y0 + tile_cols_, job_.n)};
        std::fill(s.num.begin(), s.num.end(), 0.0);
        std::fill(s.den.begin(), s.den.end(), 0.0);
        for (size_t first = 0; first < pairs_.size();) {
            size_t last = first + 1;
            while (last < pairs_.size() && pairs_[last].b == pairs_[first].b) ++last;
            add_pairs(tile, first, last, s);
            first = last;
        }
        normalise(tile, s);
    }

private:
    struct Tile {
        int64_t x0, x1, y0, y1;  // rows [x0, x1), columns [y0, y1)
        int64_t rows() const { return x1 - x0; }
    };

    int64_t tiles_down() const { return tiles_along(job_.m, tile_rows_); }
    int64_t tiles_across() const { return tiles_along(job_.n, tile_cols_); }
    int64_t image_size() const { return image_stride_ * (max_cols_ + block - 1); }
    int64_t box_size() const { return box_stride_ * max_cols_; }

    // Image 2g + sign with per-pixel widths (sign 1: the weight of z + delta
    // for z), else image g for both signs.
    int64_t image_of(int64_t g, int sign) const { return widths_.per_pixel() ? 2 * g + sign : g; }

    // Where one offset's images lie within a tile's work: the samples whose
    // box sums the pair reads (the tile, and the tile shifted by -delta),
    // the pixels z whose weights those need (p further), and among them
    // the rows where z and z + delta both lie in the grid (all others
    // weigh 0).
    struct Reach {
        int64_t ux0, ux1, uy0, uy1;
        int64_t zx0, zrows;
        int64_t xs, xe;
    };

    Reach reach_of(const Tile& tile, Offset delta) const {
        const int64_t a = delta.a, b = delta.b, m = job_.m;
        Reach r;
        r.ux0 = std::min(tile.x0, tile.x0 - a), r.ux1 = std::max(tile.x1, tile.x1 - a);
        r.uy0 = std::min(tile.y0, tile.y0 - b), r.uy1 = std::max(tile.y1, tile.y1 - b);
        r.zx0 = r.ux0 - p;
        r.zrows = r.ux1 - r.ux0 + 2 * p;
        r.xs = std::max({int64_t{0}, -a, r.zx0}), r.xe = std::min({m, m - a, r.zx0 + r.zrows});
        return r;
    }

    // The pairs pairs_[first, last), which share their column offset b:
    // column by column, the distances of every row offset while both
    // columns' features are in the first-level cache, then per pair the
    // box sums and the terms, in the pairs' order.
    void add_pairs(const Tile& tile, size_t first, size_t last, Scratch& s) const {
        const int64_t b = pairs_[first].b, n = job_.n;
        const int64_t uy0 = std::min(tile.y0, tile.y0 - b), uy1 = std::max(tile.y1, tile.y1 - b);
        const int64_t zy0 = uy0 - p, zcols = uy1 - uy0 + 2 * p;
        const int64_t ys = std::max({int64_t{0}, -b, zy0}), ye = std::min({n, n - b, zy0 + zcols});
        for (int64_t j = 0; j < zcols; ++j) {
            const int64_t y = zy0 + j;
            const bool in_grid = y >= ys && y < ye;
            for (size_t q = first; q < last; ++q) {
                const Offset delta = pairs_[q];
                const Reach r = reach_of(tile, delta);
                const bool weighed = in_grid && r.xs < r.xe;
                if (weighed)
                    distance_run(features_.run(y) + r.xs, features_.run(y + b) + r.xs + delta.a,
                                 features_.stride(), job_.d, r.xe - r.xs, s.dist.data());
                for (int64_t img = 0; img < images_; ++img) {
                    float* col = image(s, q - first, img) + image_stride_ * j;
                    if (!weighed) {
                        std::fill_n(col, r.zrows, 0.0f);
                        continue;
                    }
                    weigh_run(img, r.xs, y, delta, r.xe - r.xs, s.dist.data(), col + (r.xs - r.zx0));
                    std::fill_n(col, r.xs - r.zx0, 0.0f);
                    std::fill(col + (r.xe - r.zx0), col + r.zrows, 0.0f);
                }
            }
        }
        for (size_t q = first; q < last; ++q) {
            const Offset delta = pairs_[q];
            const Reach r = reach_of(tile, delta);
            for (int64_t img = 0; img < images_; ++img)
                box_sum(image(s, q - first, img), image_stride_, r.ux1 - r.ux0, r.uy1 - r.uy0,
                        s.boxes.data() + img * box_size(), box_stride_, s.box);
            add_terms(tile, delta, r.ux0, r.uy0, s);
        }
    }

    float* image(Scratch& s, size_t pair, int64_t img) const {
        return s.images.data() + (static_cast<int64_t>(pair) * images_ + img) * image_size();
    }

    // The weights of one run of pixels z = (xs + t, y), t < count, for
    // image img.
    void weigh_run(int64_t img, int64_t xs, int64_t y, Offset delta, int64_t count, const float* dist,
                   float* out) const {
        const int64_t g = widths_.per_pixel() ? img / 2 : img;
        if (!widths_.per_pixel()) {
            const WidthTerms w = widths_.constant(g);
            return weight_run(dist, count, &w.a, &w.s, 0, out);
        }
        // Sign 0: the width of z; sign 1: that of z + delta.
        const int64_t at = img % 2 == 0 ? xs + int64_t{job_.m} * y
                                        : xs + delta.a + int64_t{job_.m} * (y + delta.b);
        weight_run(dist, count, widths_.a(g) + at, widths_.s(g) + at, 1, out);
    }

    // One pair's terms: every sample u of the tile with u + delta in the grid
    // adds the box sum of image `sign` 0 at u to its group's denominator and,
    // times V(u + delta), to its channels' numerators; then, with u - delta
    // in the grid, the box sum of image `sign` 1 at u - delta, times
    // V(u - delta). (ux0, uy0): the sample of the first stored box sum.
    // Where both terms apply they are added in one pass, in that order.
    void add_terms(const Tile& tile, Offset delta, int64_t ux0, int64_t uy0, Scratch& s) const {
        const int64_t m = job_.m, n = job_.n, plane = m * n, rows = tile.rows(), a = delta.a, b = delta.b;
        const bool pair = a != 0 || b != 0;
        const int64_t tile_size = int64_t{tile_rows_} * tile_cols_;
        // The rows of the tile whose sample u + e lies in the grid.
        struct Span {
            int64_t lo, hi;
        };
        const Span plus{std::max(tile.x0, -a), std::min(tile.x1, m - a)};
        const Span minus{std::max(tile.x0, a), std::min(tile.x1, m + a)};
        for (int64_t g = 0; g < groups_.count(); ++g) {
            const float* box_plus = s.boxes.data() + image_of(g, 0) * box_size();
            const float* box_minus = s.boxes.data() + image_of(g, 1) * box_size();
            double* den = s.den.data() + g * tile_size;
            const std::vector<int32_t>& channels = groups_.channels[static_cast<size_t>(g)];
            for (int64_t y = tile.y0; y < tile.y1; ++y) {
                const bool has_plus = y + b >= 0 && y + b < n, has_minus = pair && y - b >= 0 && y - b < n;
                double* dn = den + rows * (y - tile.y0) - tile.x0;  // indexed by the row x
                const float* bp = box_plus + box_stride_ * (y - uy0) - ux0;
                const float* bm = box_minus + box_stride_ * (y - b - uy0) - (ux0 + a);  // at x - a
                // One sign's terms over rows [lo, hi).
                auto one = [&](const float* bw, int64_t e, int64_t eb, int64_t lo, int64_t hi) {
                    for (int64_t x = lo; x < hi; ++x) dn[x] = dn[x] + double{bw[x]};
                    for (int32_t ch : channels) {
                        const double* v = job_.V + e + m * (y + eb) + plane * ch;
                        double* nm = s.num.data() + ch * tile_size + rows * (y - tile.y0) - tile.x0;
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
                for (int64_t x = lo; x < hi; ++x) dn[x] = (dn[x] + double{bp[x]}) + double{bm[x]};
                for (int32_t ch : channels) {
                    const double* vp = job_.V + a + m * (y + b) + plane * ch;
                    const double* vm = job_.V - a + m * (y - b) + plane * ch;
                    double* nm = s.num.data() + ch * tile_size + rows * (y - tile.y0) - tile.x0;
                    for (int64_t x = lo; x < hi; ++x)
                        nm[x] = (nm[x] + double{bp[x]} * vp[x]) + double{bm[x]} * vm[x];
                }
                one(bp, a, b, hi, plus.hi);
                one(bm, -a, -b, hi, minus.hi);
            }
        }
    }

    void normalise(const Tile& tile, const Scratch& s) const {
        const int64_t m = job_.m, plane = m * job_.n, rows = tile.rows();
        const int64_t tile_size = int64_t{tile_rows_} * tile_cols_;
        for (int64_t g = 0; g < groups_.count(); ++g) {
            const double* den = s.den.data() + g * tile_size;
            for (int32_t ch : groups_.channels[static_cast<size_t>(g)]) {
                const double* num = s.num.data() + ch * tile_size;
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
    FeatureColumns features_;
    ChannelGroups groups_;
    Widths widths_;
    std::vector<Offset> pairs_;
    int32_t tile_rows_, tile_cols_;
    int64_t max_rows_ = 0, max_cols_ = 0;
    int64_t image_stride_ = 0, box_stride_ = 0;
    int64_t images_ = 0;
    int64_t pairs_per_column_offset_ = 0;  // the most pairs that share their b
};

}  // namespace

void denoise_offset_major_variant(const OffsetMajorJob& job, const OffsetMajorOptions& options, Cancellation* cancel) {
    if (job.m <= 0 || job.n <= 0 || job.c <= 0) return;
    const int64_t tiles = tiles_along(job.m, options.tile_rows) * tiles_along(job.n, options.tile_cols);
    const unsigned workers =
        choose_workers(options.threads, tiles, offset_major_candidates(job.m, job.n, job.search_radius));
    const OffsetMajorFilter filter(job, options, workers);
    std::vector<OffsetMajorFilter::Scratch> scratch;
    scratch.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) scratch.push_back(filter.scratch());
    parallel_chunks(workers, tiles, [&](int64_t t, unsigned worker) { filter.run_tile(t, scratch[worker]); }, cancel);
}

}  // namespace TESSMERE_ISA
}  // namespace tessmere
