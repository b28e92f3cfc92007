// SPDX-License-Identifier: BSD-3-Clause
// One compiled variant of the Wiener stage (wiener_stage.hpp): the cells and
// their phases, the grouping and the shrinkage of a group, for each patch
// side K a variant of its own so that the transforms' loops have fixed trip
// counts.
#include "isa.hpp"

#include "wiener_stage_variant.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "lanes.hpp"
#include "parallel.hpp"
#include "wiener_grouping.hpp"
#include "wiener_stage_support.hpp"
#include "wiener_transforms.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

namespace {

constexpr double kaiser_beta = 2.0;
// Partial sums of the shrinkage energy: a fixed number of lanes, so the
// sum is the same expression in every variant.
constexpr int energy_lanes = 8;
static_assert(energy_lanes % float_lanes == 0, "whole registers of lanes");
// Candidates whose distances are taken at once, and the zeros after the
// guide that the last ones may read.
constexpr int32_t chunk_lanes = 40;
constexpr size_t guide_padding = 64;
// Bytes of a worker's store of spectra at most; beyond, each group
// computes its patches' spectra itself.
constexpr size_t spectra_budget = size_t(8) << 20;

// One call's block in single precision, divided by a power of two: V, O
// and the guide, each padded with zeros for the whole registers read from
// its last column.
struct Planes {
    int32_t m, n, c, d;
    std::vector<float> V, O, P;
    const double* exact;       // V in double, unscaled
    double scale;              // the power of two V, O and P are multiplied by
    std::vector<float> noise;  // sigma^2 per channel, scaled
    float limit;               // tau * K^2 * d, scaled
    float threshold2;          // the hard threshold's square, in noise variances; 0: Wiener
};

template <int K>
class Group {
public:
    static constexpr int KK = K * K;

    // The corners a plane's store of spectra holds (store_extent).
    struct Store {
        int32_t rows, cols;
    };

    // store.rows > 0: the spectra of the patches met in a cell are kept
    // for the cell's other groups, in a store of rows x cols corners per
    // plane; 0: each group computes its own.
    Group(const Planes& planes, int32_t radius, int32_t most, bool plain, Store store)
        : p_(planes), radius_(radius), most_(most), plain_(plain), store_(store),
          spectrum_planes_(planes.threshold2 > 0.0f ? planes.c : 2 * planes.c),
          spectra_(float_buffer(size_t(spectrum_planes_) * store.rows * store.cols * KK)),
          stamps_(stamp_buffer(size_t(spectrum_planes_) * store.rows * store.cols)),
          window_(size_t(2 * radius + 1) * (2 * radius + 1)),
          table_(float_zeros(window_ * reference_block)),
          // A block's patches cover at most (reference_block + 1) K columns:
          // consecutive corners lie at most K apart.
          sums_(float_zeros(size_t(planes.d) * (reference_block + 1) * K * column_stride(radius))),
          keys_(key_buffer(size_t(most))),
          gathered_(float_zeros(tall_length(most) * K + overhang)), noisy_(float_zeros(tall_length(most) * K)),
          oracle_(float_zeros(tall_length(most) * K)),
          candidates_(candidate_buffer(size_t(most))) {}

    // The groups of the count (at most reference_block) references at row
    // i and the increasing columns js, one after the other, each shrunk
    // channel by channel and added into sums (wiener_sums).
    void references(int32_t i, const int32_t* js, int32_t count, const double* kaiser, double* sums) {
        if (plain_)
            plain_distances(i, js, count);
        else
            shared_distances(i, js, count);
        for (int32_t k = 0; k < count; ++k) {
            const int32_t n = select(i, js[k], table_.data() + window_ * size_t(k));
            for (int32_t ch = 0; ch < p_.c; ++ch) shrink(ch, n, kaiser, sums);
        }
    }

    // Starts a cell whose first reference is at (i, j): the spectra kept
    // so far belong to the previous cell's corners.
    void begin_cell(int32_t i, int32_t j) {
        origin_row_ = std::max(i - radius_, 0);
        origin_col_ = std::max(j - radius_, 0);
        if (++stamp_ == 0) {  // after 2^32 cells: no stamp may look current
            std::fill(stamps_.begin(), stamps_.end(), 0u);
            stamp_ = 1;
        }
    }

    // The corners of a store of spectra for cells of `side` over a
    // block of m x n: a cell's references lie within `side` of each
    // other, their candidates within the radius beyond and inside the
    // block's corners.
    static Store store_extent(int32_t side, int32_t radius, int32_t m, int32_t n) {
        return {std::min(side + 2 * radius, m - K + 1), std::min(side + 2 * radius, n - K + 1)};
    }

    // References whose distances are taken together.
    static constexpr int32_t reference_block = 16;

private:
    // Floats a column read or written whole may reach past its K.
    static constexpr size_t overhang = size_t(column_registers<K>) * float_lanes;
    // Floats a column of a tall group of n patches takes.
    static size_t tall_length(int32_t n) { return (size_t(K) * n + group_lanes - 1) / group_lanes * group_lanes; }
    // Floats a window column's sums take, whole chunks of lanes.
    static size_t column_stride(int32_t radius) {
        return (size_t(2 * radius + 1) + chunk_lanes - 1) / chunk_lanes * chunk_lanes;
    }

    // The window of the reference at (i, j): candidate corners of rows
    // r_lo .. r_lo + len - 1 and columns c_lo .. c_hi.
    struct Window {
        int32_t r_lo, len, c_lo, c_hi;
    };
    Window window(int32_t i, int32_t j) const {
        const int32_t R = radius_;
        const int32_t r_lo = std::max(i - R, 0), r_hi = std::min(i + R, p_.m - K);
        return {r_lo, r_hi - r_lo + 1, std::max(j - R, 0), std::min(j + R, p_.n - K)};
    }

    // Fills candidates_ with the group of the reference at (i, j), the
    // reference first, from its window's distances (column by column of
    // the window, len each); returns its size.
    int32_t select(int32_t i, int32_t j, const float* table) {
        const Window w = window(i, j);
        const uint32_t count = uint32_t(w.len) * uint32_t(w.c_hi - w.c_lo + 1);
        const uint32_t self = uint32_t(j - w.c_lo) * uint32_t(w.len) + uint32_t(i - w.r_lo);
        const size_t keys = smallest_keys(table, count, self - uint32_t(i - w.r_lo), self, p_.limit, size_t(most_ - 1),
                                          keys_.data());
        int32_t n = 1;
        while (2 * n <= most_ && 2 * n <= int32_t(keys) + 1) n *= 2;
        candidates_[0] = {j, i};
        for (int32_t g = 0; g + 1 < n; ++g) {
            const uint32_t place = uint32_t(keys_[size_t(g)]);
            candidates_[size_t(g) + 1] = {w.c_lo + int32_t(place / uint32_t(w.len)),
                                          w.r_lo + int32_t(place % uint32_t(w.len))};
        }
        return n;
    }

    // The guide distances of the references at row i and columns js to
    // their windows, into table_: per candidate, plane by plane and column
    // by column of the patch, the sum of the column's squared differences
    // (added row by row) added to the distance.
    void plain_distances(int32_t i, const int32_t* js, int32_t count) {
        const size_t mn = size_t(p_.m) * p_.n;
        for (int32_t k = 0; k < count; ++k) {
            const int32_t j = js[k];
            const Window w = window(i, j);
            for (int32_t qj = w.c_lo; qj <= w.c_hi; ++qj) {
                float* dist = table_.data() + window_ * size_t(k) + size_t(qj - w.c_lo) * w.len;
                for (int32_t t = 0; t < w.len; ++t) {
                    float d = 0.0f;
                    for (int32_t plane = 0; plane < p_.d; ++plane) {
                        const float* P = p_.P.data() + mn * plane;
                        for (int32_t b = 0; b < K; ++b) {
                            float column = 0.0f;
                            for (int32_t a = 0; a < K; ++a) {
                                const float e = P[size_t(p_.m) * (j + b) + i + a] -
                                                P[size_t(p_.m) * (qj + b) + w.r_lo + t + a];
                                column += e * e;
                            }
                            d += column;
                        }
                    }
                    dist[t] = d;
                }
            }
        }
    }

    // The same distances, each the same sums in the same order: a column's
    // sums at one offset serve every reference of the row whose patch
    // holds that column. Offset column by offset column, the column sums
    // of all rows of the window are taken chunk_lanes at a time in
    // registers, then each reference adds its K columns.
    void shared_distances(int32_t i, const int32_t* js, int32_t count) {
        const int32_t R = radius_;
        const int32_t j0 = js[0], j1 = js[count - 1];
        const int32_t span = j1 - j0 + K;  // columns the patches cover
        const Window rows = window(i, j0);
        const size_t stride = column_stride(R);
        float* cs = sums_.data();
        for (int32_t dx = -R; dx <= R; ++dx) {
            const int32_t c_from = std::max(j0, -dx), c_to = std::min(j1 + K - 1, p_.n - 1 - dx);
            if (c_from > c_to) continue;
            for (int32_t plane = 0; plane < p_.d; ++plane)
                for (int32_t c = c_from; c <= c_to; ++c)
                    column_sums(plane, i, c, c + dx, rows.r_lo, rows.len,
                                cs + stride * (size_t(plane) * span + (c - j0)));
            for (int32_t k = 0; k < count; ++k) {
                const int32_t j = js[k], qj = j + dx;
                const Window w = window(i, j);
                if (qj < w.c_lo || qj > w.c_hi) continue;
                float* dist = table_.data() + window_ * size_t(k) + size_t(qj - w.c_lo) * w.len;
                add_columns(cs + stride * size_t(j - j0), stride, span, w.len, dist);
            }
        }
    }

    // The distances of len candidates from the column sums of a
    // reference's K columns (stride apart, planes span columns apart),
    // added plane by plane and column by column, a register of
    // candidates at a time. The first sum starts the distance: 0 + x is x
    // for the sums of squares.
    void add_columns(const float* first, size_t stride, int32_t span, int32_t len, float* dist) const {
        const int32_t d = p_.d;
        int32_t t = 0;
        for (; t + float_lanes <= len; t += float_lanes) {
            Floats acc = load_floats(first + t);
            for (int32_t plane = 0; plane < d; ++plane) {
                const float* column = first + stride * size_t(plane) * span;
                for (int32_t b = plane == 0 ? 1 : 0; b < K; ++b) acc += load_floats(column + stride * b + t);
            }
            store_floats(dist + t, acc);
        }
        for (; t < len; ++t) {
            float acc = first[t];
            for (int32_t plane = 0; plane < d; ++plane) {
                const float* column = first + stride * size_t(plane) * span;
                for (int32_t b = plane == 0 ? 1 : 0; b < K; ++b) acc += column[stride * b + t];
            }
            dist[t] = acc;
        }
    }

    // The sums over the K rows of column c of the reference at row i of
    // the squared differences to column qc of the len candidates from row
    // r, into out.
    void column_sums(int32_t plane, int32_t i, int32_t c, int32_t qc, int32_t r, int32_t len, float* out) const {
        const float* P = p_.P.data() + size_t(p_.m) * p_.n * plane;
        const float* ref = P + size_t(p_.m) * c + i;
        const float* col = P + size_t(p_.m) * qc + r;
        for (int32_t t = 0; t < len; t += chunk_lanes) {
            const int32_t left = len - t;
            if (left > 32) column_chunk<40>(ref, col + t, out + t);
            else if (left > 24) column_chunk<32>(ref, col + t, out + t);
            else if (left > 16) column_chunk<24>(ref, col + t, out + t);
            else if (left > 8) column_chunk<16>(ref, col + t, out + t);
            else column_chunk<8>(ref, col + t, out + t);
        }
    }

    // W column sums at once (lanes past the window read the padding after
    // the block; their sums are not used).
    template <int W>
    static void column_chunk(const float* ref, const float* col, float* out) {
        static_assert(W % float_lanes == 0, "whole registers");
        constexpr int R = W / float_lanes;
        Floats acc[R];
        for (int r = 0; r < R; ++r) acc[r] = Floats{};
        for (int32_t a = 0; a < K; ++a) {
            const float rv = ref[a];
            const float* c = col + a;
            for (int r = 0; r < R; ++r) {
                const Floats e = rv - load_floats(c + r * float_lanes);
                acc[r] += e * e;
            }
        }
        for (int r = 0; r < R; ++r) store_floats(out + r * float_lanes, acc[r]);
    }

    // The 2-D DCT of the patch at (row, col) of the plane X into out,
    // coefficient (u, v) at u + K v: the column DCTs, then the row half
    // over the patch as a tall group of one.
    void spectrum(const float* X, int32_t row, int32_t col, float* out) const {
        constexpr int R = column_registers<K>;
        constexpr size_t L = (size_t(K) + group_lanes - 1) / group_lanes * group_lanes;
        static_assert(size_t(R) * float_lanes <= L, "a column's registers fit its tall column");
        const typename ColumnTransform<K>::Held dct = forward_.held();
        float T[L * K], Y[L * K];
        for (int b = 0; b < K; ++b) {
            Floats x[R];
            ColumnTransform<K>::apply(dct, X + size_t(row) + size_t(p_.m) * (col + b), x);
            for (int r = 0; r < R; ++r) store_floats(T + L * b + r * float_lanes, x[r]);
            for (size_t t = size_t(R) * float_lanes; t < L; ++t) T[L * b + t] = 0.0f;
        }
        group_rows_forward<K>(dct_.D, T, Y, L);
        for (int v = 0; v < K; ++v) std::memcpy(out + K * v, Y + L * v, K * sizeof(float));
    }

    // The spectrum of the patch at (row, col) of the plane X, index `plane`
    // of the store: computed once per cell where there is a store.
    const float* patch_spectrum(int32_t plane, const float* X, int32_t row, int32_t col) {
        if (store_.rows == 0) {
            spectrum(X, row, col, scratch_);
            return scratch_;
        }
        const size_t at = size_t(store_.cols * plane + col - origin_col_) * store_.rows + size_t(row - origin_row_);
        float* out = spectra_.get() + at * KK;
        if (stamps_[at] != stamp_) {
            spectrum(X, row, col, out);
            stamps_[at] = stamp_;
        }
        return out;
    }

    // The 3-D spectrum of the group's n patches of the plane X into the
    // tall group T of columns of L: the patches' spectra, each column's
    // tail zero, and the Walsh-Hadamard transform across them.
    void gather(int32_t plane, const float* X, int32_t n, size_t L, float* T) {
        for (int32_t g = 0; g < n; ++g) {
            const Candidate& q = candidates_[size_t(g)];
            const float* s = patch_spectrum(plane, X, q.row, q.col);
            for (int v = 0; v < K; ++v) std::memcpy(T + size_t(K) * g + L * v, s + K * v, K * sizeof(float));
        }
        for (int v = 0; v < K; ++v)
            for (size_t t = size_t(K) * n; t < L; ++t) T[L * v + t] = 0.0f;
        group_walsh_hadamard<K>(T, n, 1, L);
    }

    // The near Walsh-Hadamard stages, the inverse column transforms and
    // the addition of the n estimated patches of the tall group Z.
    template <int B>
    void add_blocks(const float* Z, int32_t n, size_t L, const double* kw, double* sums) const {
        constexpr int R = column_registers<K>;
        float z[R * float_lanes], column[R * float_lanes];
        for (int b = 0; b < K; ++b)
            for (int32_t g0 = 0; g0 < n; g0 += B) {
                Floats x[B][R];
                for (int h = 0; h < B; ++h)
                    for (int r = 0; r < R; ++r)
                        x[h][r] = load_floats(Z + size_t(K) * (g0 + h) + L * b + r * float_lanes);
                walsh_hadamard_near<K, B>(x);
                for (int h = 0; h < B; ++h) {
                    for (int r = 0; r < R; ++r) store_floats(z + r * float_lanes, x[h][r]);
                    Floats e[R];
                    inverse_.apply(z, e);
                    for (int r = 0; r < R; ++r) store_floats(column + r * float_lanes, e[r]);
                    const Candidate& q = candidates_[size_t(g0 + h)];
                    const size_t at = size_t(p_.m) * (q.col + b) + q.row;
                    add_column(column, kw + 2 * K * b, sums + 2 * at);
                }
            }
    }

    // Channel ch of the group of n: shrunk, transformed back and added.
    void shrink(int32_t ch, int32_t n, const double* kaiser, double* sums) {
        const size_t mn = size_t(p_.m) * p_.n;
        // Without noise every factor is 1: the patches are their own
        // estimates, exactly.
        const float noise = float(n) * p_.noise[size_t(ch)];
        if (!(noise > 0.0f)) return keep(ch, n, kaiser, sums);
        const size_t L = tall_length(n);
        float* T = gathered_.data();
        float* vh = noisy_.data();
        float* oh = oracle_.data();
        const bool hard = p_.threshold2 > 0.0f;
        gather(ch, p_.V.data() + mn * ch, n, L, vh);
        const int32_t far = std::min(n, near_block);
        // Unnormalised across the group, the noise there has variance
        // n sigma^2. The tails stay zero, with factors of zero.
        const size_t total = L * K;
        if (hard) {
            // The hard threshold needs no oracle: its factors, 1 or 0, take
            // the oracle's place in the pass below.
            const float limit = p_.threshold2 * noise;
            for (size_t t = 0; t < total; ++t) oh[t] = vh[t] * vh[t] > limit ? 1.0f : 0.0f;
        } else {
            gather(p_.c + ch, p_.O.data() + mn * ch, n, L, oh);
        }
        // One pass: the factors, the shrinkage and the energy in its lanes.
        constexpr int parts = energy_lanes / float_lanes;
        Floats lanes[parts] = {};
        for (size_t t = 0; t < total; t += energy_lanes)
            for (int r = 0; r < parts; ++r) {
                const size_t at = t + size_t(r) * float_lanes;
                const Floats o = load_floats(oh + at);
                Floats f = o;
                if (!hard) {
                    const Floats o2 = o * o;
                    f = o2 / (o2 + noise);
                }
                store_floats(vh + at, load_floats(vh + at) * f);
                lanes[r] += f * f;
            }
        double energy = 0.0;
        for (int r = 0; r < parts; ++r)
            for (int l = 0; l < float_lanes; ++l) energy += double(lanes[r][l]);
        group_walsh_hadamard<K>(vh, n, far, L);
        group_rows_inverse<K>(dct_.D, vh, T, L);
        // Back across the group divides by n, a power of two: exact in the
        // numerator's weights as anywhere else.
        const double weight = 1.0 / std::max(energy, 1.0);
        const double back = 1.0 / double(n);
        // The numerator's and the denominator's weight of each sample.
        double kw[2 * KK];
        for (int s = 0; s < KK; ++s) {
            kw[2 * s + 1] = weight * kaiser[s];
            kw[2 * s] = kw[2 * s + 1] * back;
        }
        double* at = sums + 2 * mn * ch;
        switch (far) {
            case 1: return add_blocks<1>(T, n, L, kw, at);
            case 2: return add_blocks<2>(T, n, L, kw, at);
            case 4: return add_blocks<4>(T, n, L, kw, at);
            default: return add_blocks<near_block>(T, n, L, kw, at);
        }
    }

    // One estimated column e of K samples into the sums of its samples:
    // the numerator gets its weight times e, the denominator its weight
    // (times 1, exactly).
    template <class T>
    static void add_column(const T* e, const double* w, double* sums) {
        int t = 0;
        for (; t + lane_count <= 2 * K; t += lane_count) {
            Lanes x;
            for (int l = 0; l < lane_count; ++l) x[l] = (t + l) % 2 == 0 ? double(e[(t + l) / 2]) : 1.0;
            store_lanes(sums + t, load_lanes(sums + t) + load_lanes(w + t) * x);
        }
        for (; t < 2 * K; t += 2) {
            sums[t] += w[t] * double(e[t / 2]);
            sums[t + 1] += w[t + 1];
        }
    }

    // The group's noisy patches (in double) as their own estimates, with
    // the weight of n K^2 factors of 1.
    void keep(int32_t ch, int32_t n, const double* kaiser, double* sums) {
        const size_t mn = size_t(p_.m) * p_.n;
        const double* V = p_.exact + mn * ch;
        const double weight = 1.0 / std::max(double(n) * KK, 1.0);
        double kw[2 * KK];
        for (int s = 0; s < KK; ++s) kw[2 * s] = kw[2 * s + 1] = weight * kaiser[s];
        double column[K];
        for (int32_t g = 0; g < n; ++g) {
            const Candidate& q = candidates_[size_t(g)];
            for (int b = 0; b < K; ++b) {
                const size_t at = size_t(p_.m) * (q.col + b) + q.row;
                for (int a = 0; a < K; ++a) column[a] = V[at + a] * p_.scale;
                add_column(column, kw + 2 * K * b, sums + 2 * (mn * ch + at));
            }
        }
    }

    const Planes& p_;
    const int32_t radius_, most_;
    const bool plain_;
    const Store store_;              // corners of a plane's store of spectra; 0 rows: none
    const int32_t spectrum_planes_;  // V's channels, then O's (the Wiener factors only)
    std::unique_ptr<float[]> spectra_;  // uninitialised: read only where stamped, so touched where used
    std::vector<uint32_t> stamps_;   // per stored corner, the stamp of the cell it was computed in
    uint32_t stamp_ = 0;
    int32_t origin_row_ = 0, origin_col_ = 0;
    float scratch_[KK];              // the spectrum of a patch when nothing is stored
    const DctMatrix<K> dct_;
    const ColumnTransform<K> forward_{dct_.D}, inverse_{dct_.Dt};
    const size_t window_;
    std::vector<float> table_, sums_;
    std::vector<uint64_t> keys_;
    std::vector<float> gathered_, noisy_, oracle_;
    std::vector<Candidate> candidates_;
};

// The largest magnitude of `count` values.
double largest(const double* v, size_t count) {
    double top = 0.0;
    for (size_t t = 0; t < count; ++t) top = std::max(top, std::fabs(v[t]));
    return top;
}

// count values times scale in single precision, and zeros for the whole
// registers a column read may reach past the last.
std::vector<float> scaled_floats(const double* x, size_t count, double scale) {
    std::vector<float> out = float_zeros(count + guide_padding);
    for (size_t t = 0; t < count; ++t) out[t] = float(x[t] * scale);
    return out;
}

template <int K>
void run_cells(const WienerStageJob& job, const WienerStageOptions& options, Cancellation* cancel) {
    const size_t mn = size_t(job.m) * job.n;
    const size_t samples = mn * job.c;
    // A power of two near the block's largest value: every product and
    // quotient below scales exactly with it, so no bit depends on it.
    const double top = std::max({largest(job.V, samples), largest(job.O, samples), largest(job.P, mn * job.d)});
    const double scale = top > 0.0 ? std::ldexp(1.0, -std::ilogb(top)) : 1.0;
    Planes planes{job.m,
                  job.n,
                  job.c,
                  job.d,
                  scaled_floats(job.V, samples, scale),
                  scaled_floats(job.O, samples, scale),
                  scaled_floats(job.P, mn * job.d, scale),
                  job.V,
                  scale,
                  float_zeros(size_t(job.c)),
                  0.0f,
                  0.0f};
    for (int32_t ch = 0; ch < job.c; ++ch) {
        const double s = job.sigma[ch] * scale;
        planes.noise[size_t(ch)] = float(s * s);
    }
    const double limit = job.tau * scale * scale * K * K * job.d;
    planes.limit = limit < 3.0e38 ? float(limit) : INFINITY;
    planes.threshold2 = float(job.threshold * job.threshold);

    const std::vector<int32_t> rows = reference_corners(job.row0, job.m, job.rows, K, job.step);
    const std::vector<int32_t> cols = reference_corners(job.col0, job.n, job.cols, K, job.step);
    // Cells of one parity are farther apart than a reference's reach.
    const int32_t side = std::max(wiener_stage_halo(K, job.search_radius), 16);
    const std::vector<CornerRun> row_runs = corner_runs(rows, job.row0, side);
    const std::vector<CornerRun> col_runs = corner_runs(cols, job.col0, side);

    const double window = double(2 * job.search_radius + 1) * (2 * job.search_radius + 1);
    const double work = double(rows.size()) * double(cols.size()) * window * K * K * job.d;
    const int64_t cells = int64_t(row_runs.size()) * int64_t(col_runs.size());
    const unsigned workers = choose_workers(options.threads, std::max<int64_t>(cells / 4, 1), work);
    // A store of spectra per worker where it stays small enough: it
    // changes no bit, so the choice may depend on the sizes.
    typename Group<K>::Store store = Group<K>::store_extent(side, job.search_radius, job.m, job.n);
    const size_t store_bytes = size_t(store.rows) * store.cols * K * K * sizeof(float) *
                               size_t(planes.threshold2 > 0.0f ? 1 : 2) * size_t(job.c);
    if (options.plain_spectra || store_bytes > spectra_budget) store = {0, 0};
    std::vector<std::unique_ptr<Group<K>>> groups(workers);
    for (auto& g : groups)
        g = std::make_unique<Group<K>>(planes, job.search_radius, job.most, options.plain_grouping, store);
    const std::vector<double> kaiser = kaiser_window(K, kaiser_beta);
    // Per sample, its numerator and then its denominator.
    std::vector<double> sums = double_zeros(2 * samples);

    for (int32_t parity = 0; parity < 4; ++parity) {
        const std::vector<Cell> phase = phase_cells(row_runs, col_runs, parity);
        parallel_chunks(
            workers, int64_t(phase.size()),
            [&](int64_t chunk, unsigned worker) {
                const Cell& cell = phase[size_t(chunk)];
                groups[worker]->begin_cell(rows[size_t(cell.row_begin)], cols[size_t(cell.col_begin)]);
                // Row by row of references, in blocks along the row.
                constexpr int32_t block = Group<K>::reference_block;
                for (int32_t a = cell.row_begin; a < cell.row_end; ++a) {
                    if (cancel != nullptr) cancel->check();
                    for (int32_t b = cell.col_begin; b < cell.col_end; b += block)
                        groups[worker]->references(rows[size_t(a)], cols.data() + b, std::min(block, cell.col_end - b),
                                                  kaiser.data(), sums.data());
                }
            },
            cancel);
    }
    const double back = 1.0 / scale;
    for (size_t t = 0; t < samples; ++t)
        job.E[t] = sums[2 * t + 1] > 0.0 ? sums[2 * t] / sums[2 * t + 1] * back : job.O[t];
}

}  // namespace

void wiener_stage_variant(const WienerStageJob& job, const WienerStageOptions& options, Cancellation* cancel) {
    switch (job.patch) {
#define TESSMERE_PATCH_CASE(K) \
    case K: return run_cells<K>(job, options, cancel);
        TESSMERE_PATCH_CASE(1) TESSMERE_PATCH_CASE(2) TESSMERE_PATCH_CASE(3) TESSMERE_PATCH_CASE(4)
        TESSMERE_PATCH_CASE(5) TESSMERE_PATCH_CASE(6) TESSMERE_PATCH_CASE(7) TESSMERE_PATCH_CASE(8)
        TESSMERE_PATCH_CASE(9) TESSMERE_PATCH_CASE(10) TESSMERE_PATCH_CASE(11) TESSMERE_PATCH_CASE(12)
        TESSMERE_PATCH_CASE(13) TESSMERE_PATCH_CASE(14) TESSMERE_PATCH_CASE(15) TESSMERE_PATCH_CASE(16)
#undef TESSMERE_PATCH_CASE
        default: break;
    }
}

}  // namespace TESSMERE_ISA
}  // namespace tessmere
