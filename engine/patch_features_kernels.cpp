// SPDX-License-Identifier: BSD-3-Clause
// The patch statistics and the projection, compiled once per instruction
// set (isa.hpp); every variant computes the same bits.
#include "isa.hpp"

#include "patch_features_variant.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "float_lanes.hpp"
#include "lanes.hpp"
#include "parallel.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

namespace {

// Rows of a column handled together by the projection: the centred values
// of one block stay in the first-level cache for all k components.
constexpr int64_t row_block = 32;

// Centres gathered before their products are added: 128 patch vectors of
// a few dozen values stay in the second-level cache.
constexpr int64_t sample_block = 128;

// Blocks shrink for very long patch vectors, so a worker's scratch stays
// near this many values whatever the patch radius.
constexpr int64_t scratch_values = int64_t{1} << 16;
int64_t block_for(int64_t most, int64_t length) {
    return std::clamp<int64_t>(scratch_values / std::max<int64_t>(length, 1), 1, most);
}

// The products are added in micro-tiles of entries held in registers.
constexpr int tile_rows = 4, tile_vectors = 2, tile_cols = tile_vectors * lane_count;
int64_t round_up(int64_t v, int64_t to) { return (v + to - 1) / to * to; }

// Where component q of a patch reads: its offsets, and the padded
// coordinates of every row and column a patch can reach.
class PatchReader {
public:
    explicit PatchReader(const PatchImage& im)
        : im_(im), m_(im.m), n_(im.n), p_(im.p), length_(patch_length(im.p, im.c)) {
        rows_ = line_table(m_);
        cols_ = line_table(n_);
        const int64_t w = 2 * int64_t{p_} + 1;
        dx_.resize(static_cast<size_t>(length_));
        dy_.resize(dx_.size());
        plane_.resize(dx_.size());
        offset_.resize(dx_.size());
        for (int64_t q = 0; q < length_; ++q) {
            dx_[q] = q % w;
            dy_[q] = (q / w) % w;
            plane_[q] = m_ * n_ * (q / (w * w));
            offset_[q] = (dx_[q] - p_) + m_ * (dy_[q] - p_) + plane_[q];
        }
    }

    int64_t length() const { return length_; }

    // Every neighbour of (x, y) lies inside the image.
    bool interior(int64_t x, int64_t y) const {
        return x >= p_ && x + p_ < m_ && y >= p_ && y + p_ < n_;
    }

    // Component q of the patch at (x, y), padded.
    double value(int64_t x, int64_t y, int64_t q) const {
        const int64_t r = rows_[x + dx_[q]], c = cols_[y + dy_[q]];
        if (r < 0 || c < 0) return 0.0;
        return im_.I[r + m_ * c + plane_[q]];
    }

    // out[q - q0] = component q of the patch at (x, y) minus centre[q], for
    // q in [q0, q1).
    void centred(int64_t x, int64_t y, int64_t q0, int64_t q1, const double* centre, double* out) const {
        if (interior(x, y)) {
            // Components of one column of the patch lie next to each other.
            const double* base = im_.I + x + m_ * y;
            for (int64_t q = q0; q < q1;) {
                const int64_t run = std::min(q1 - q, 2 * p_ + 1 - dx_[q]);
                const double* src = base + offset_[q];
                for (int64_t t = 0; t < run; ++t) out[q - q0 + t] = src[t] - centre[q + t];
                q += run;
            }
        } else {
            for (int64_t q = q0; q < q1; ++q) out[q - q0] = value(x, y, q) - centre[q];
        }
    }

    // centred() for the `count` centres x0, x0 + stride, ... of column y,
    // the one of x0 + s stride going to out + s ld. Centres whose patch lies
    // inside the image read each component as one strided run.
    void centred_run(int64_t x0, int64_t count, int64_t stride, int64_t y, int64_t q0, int64_t q1,
                     const double* centre, double* out, int64_t ld) const {
        int64_t lo = 0, hi = 0;  // centres [lo, hi) are inside
        if (y >= p_ && y + p_ < n_) {
            lo = x0 >= p_ ? 0 : std::min(count, (p_ - x0 + stride - 1) / stride);
            hi = std::max(lo, std::min(count, (m_ - p_ - x0 + stride - 1) / stride));
        }
        for (int64_t s = 0; s < lo; ++s) centred(x0 + s * stride, y, q0, q1, centre, out + s * ld);
        if (hi > lo) {
            const double* base = im_.I + x0 + lo * stride + m_ * y;
            for (int64_t q = q0; q < q1; ++q) {
                const double* src = base + offset_[q];
                const double c = centre[q];
                double* o = out + lo * ld + (q - q0);
                for (int64_t s = 0; s < hi - lo; ++s) o[s * ld] = src[s * stride] - c;
            }
        }
        for (int64_t s = hi; s < count; ++s) centred(x0 + s * stride, y, q0, q1, centre, out + s * ld);
    }

    // Rows [x0, x0 + count) of column y, component q, minus `centre` (in
    // double, then rounded to T).
    template <class T>
    void column_run(int64_t x0, int64_t count, int64_t y, int64_t q, double centre, T* out) const {
        const int64_t c = cols_[y + dy_[q]];
        if (c < 0) {
            for (int64_t t = 0; t < count; ++t) out[t] = static_cast<T>(0.0 - centre);
            return;
        }
        const double* column = im_.I + m_ * c + plane_[q];
        const int64_t dx = dx_[q] - p_;
        if (x0 + dx >= 0 && x0 + count + dx <= m_) {
            const double* src = column + x0 + dx;
            for (int64_t t = 0; t < count; ++t) out[t] = static_cast<T>(src[t] - centre);
            return;
        }
        for (int64_t t = 0; t < count; ++t) {
            const int64_t r = rows_[x0 + t + dx_[q]];
            out[t] = static_cast<T>((r < 0 ? 0.0 : column[r]) - centre);
        }
    }

private:
    // Entry t + p: the coordinate position t reads, for t in [-p, len + p).
    std::vector<int64_t> line_table(int64_t len) const {
        std::vector<int64_t> table(static_cast<size_t>(len + 2 * int64_t{p_}), -1);
        if (len == 0) return table;  // an empty image has no patch to read
        for (int64_t t = 0; t < static_cast<int64_t>(table.size()); ++t)
            table[t] = padded_coordinate(t - p_, len, im_.padding);
        return table;
    }

    const PatchImage& im_;
    int64_t m_, n_, p_, length_;
    std::vector<int64_t> rows_, cols_;
    std::vector<int64_t> dx_, dy_, plane_, offset_;
};

// Adds the products of `count` centred patch vectors (rows of V, `width`
// values, a multiple of tile_cols) to acc (rows x width): entry (a, b) gets
// value a times value b of each vector, one vector after the other, so each
// entry's sum keeps the order of the centres. Entries run in micro-tiles of
// tile_rows x tile_cols that stay in registers over all vectors; columns
// from `first` (from the row on the diagonal of a diagonal tile) rounded
// down to a whole micro-tile. The entries this adds below that are not read.
void add_products(double* acc, const double* V, int64_t width, int64_t rows, int64_t first, bool diagonal,
                  int64_t count) {
    for (int64_t a0 = 0; a0 < rows; a0 += tile_rows) {
        const int64_t from = diagonal ? a0 : first;
        for (int64_t b0 = from - from % tile_cols; b0 < width; b0 += tile_cols) {
            Lanes r[tile_rows][tile_vectors];
            for (int i = 0; i < tile_rows; ++i)
                for (int k = 0; k < tile_vectors; ++k)
                    r[i][k] = load_lanes(acc + (a0 + i) * width + b0 + k * lane_count);
            for (int64_t s = 0; s < count; ++s) {
                const double* v = V + s * width;
                Lanes x[tile_vectors];
                for (int k = 0; k < tile_vectors; ++k) x[k] = load_lanes(v + b0 + k * lane_count);
                for (int i = 0; i < tile_rows; ++i) {
                    const Lanes w = broadcast(v[a0 + i]);
                    for (int k = 0; k < tile_vectors; ++k) r[i][k] += w * x[k];
                }
            }
            for (int i = 0; i < tile_rows; ++i)
                for (int k = 0; k < tile_vectors; ++k)
                    store_lanes(acc + (a0 + i) * width + b0 + k * lane_count, r[i][k]);
        }
    }
}

std::vector<int64_t> even_groups(int64_t D, int64_t groups) {
    std::vector<int64_t> start(static_cast<size_t>(groups + 1));
    for (int64_t g = 0; g <= groups; ++g) start[g] = D * g / groups;
    return start;
}

}  // namespace

void patch_covariance_variant(const PatchImage& im, int32_t stride, double* mu, double* C, unsigned threads,
                           Cancellation* cancel) {
    const int64_t D = patch_length(im.p, im.c);
    const int64_t N = sample_count(im.m, im.n, stride);
    if (N == 0) {
        // No centre to read (and no line table to build for an extent
        // without data): the sums are empty.
        for (int64_t q = 0; q < D; ++q) mu[q] = 0.0 / double(N);
        if (C != nullptr) std::fill(C, C + D * D, 0.0);
        return;
    }
    if (D == 0) return;
    const PatchReader reader(im);
    const unsigned workers =
        choose_workers(threads, D, double(N) * double(D) * double(D + 1) / 2.0);
    const int64_t groups = workers;

    // Each worker visits every centre, in the same order, for its share of
    // the components (mean) or of the entries of C (products): every entry's
    // sum runs in the same order whatever the thread count. The centres come
    // in blocks of up to `capacity`: gather(x, run, y, at) reads `run`
    // centres of column y from row x on into rows at, at + 1, ... of the
    // caller's block, then use(count) takes the block.
    auto each_block = [&](int64_t capacity, auto&& gather, auto&& use) {
        int64_t count = 0;
        for (int64_t y = 0; y < im.n; y += stride) {
            if (cancel != nullptr) cancel->check();  // a tile walks every centre: stop between columns
            for (int64_t x = 0; x < im.m;) {
                const int64_t run = std::min(capacity - count, (im.m - x + stride - 1) / stride);
                gather(x, run, y, count);
                count += run;
                x += run * stride;
                if (count == capacity) {
                    use(count);
                    count = 0;
                }
            }
        }
        if (count > 0) use(count);
    };

    const std::vector<double> zeros(static_cast<size_t>(D), 0.0);
    const std::vector<int64_t> parts = even_groups(D, groups);
    parallel_chunks(workers, groups, [&](int64_t g, unsigned) {
        const int64_t q0 = parts[g], q1 = parts[g + 1], width = q1 - q0;
        const int64_t capacity = block_for(sample_block, width);
        std::vector<double> sum(static_cast<size_t>(width), 0.0), V(static_cast<size_t>(capacity * width));
        auto gather = [&](int64_t x, int64_t run, int64_t y, int64_t at) {
            reader.centred_run(x, run, stride, y, q0, q1, zeros.data(), V.data() + at * width, width);
        };
        each_block(capacity, gather, [&](int64_t count) {
            for (int64_t t = 0; t < count; ++t)
                for (int64_t q = 0; q < width; ++q) sum[q] += V[t * width + q];
        });
        for (int64_t q = q0; q < q1; ++q) mu[q] = sum[q - q0] / double(N);
    }, cancel);

    if (C == nullptr) return;
    // The upper triangle in tiles: entries (a, b) with a in component block
    // I and b in block J >= I. A tile reads only the components of I and J,
    // so several workers share the products without each reading the whole
    // patch of every centre.
    const double denominator = double(std::max<int64_t>(N - 1, 1));
    int64_t blocks = 1;
    while (blocks < D && blocks * (blocks + 1) / 2 < int64_t{workers}) ++blocks;
    const std::vector<int64_t> edges = even_groups(D, blocks);
    std::vector<std::pair<int64_t, int64_t>> tiles;
    for (int64_t bi = 0; bi < blocks; ++bi)
        for (int64_t bj = bi; bj < blocks; ++bj) tiles.emplace_back(bi, bj);
    parallel_chunks(workers, static_cast<int64_t>(tiles.size()), [&](int64_t t, unsigned) {
        const int64_t i0 = edges[tiles[t].first], i1 = edges[tiles[t].first + 1];
        const int64_t j0 = edges[tiles[t].second], j1 = edges[tiles[t].second + 1];
        const bool diagonal = i0 == j0;
        const int64_t rows = i1 - i0, used = diagonal ? rows : rows + (j1 - j0);
        const int64_t width = round_up(used, tile_cols);
        if (rows == 0) return;
        // Row s of V: components i0 .. i1-1 of a block's s-th centre, then
        // (off the diagonal) j0 .. j1-1, then zeros up to the padded width.
        // acc[a width + b] is the entry of local row a and local column b;
        // rows are padded to whole micro-tiles too.
        std::vector<double> acc(static_cast<size_t>(round_up(rows, tile_rows) * width), 0.0);
        const int64_t capacity = block_for(sample_block, width);
        std::vector<double> V(static_cast<size_t>(capacity * width), 0.0);
        auto gather = [&](int64_t x, int64_t run, int64_t y, int64_t at) {
            double* v = V.data() + at * width;
            reader.centred_run(x, run, stride, y, i0, i1, mu, v, width);
            if (!diagonal) reader.centred_run(x, run, stride, y, j0, j1, mu, v + rows, width);
        };
        each_block(capacity, gather, [&](int64_t count) {
            add_products(acc.data(), V.data(), width, rows, rows, diagonal, count);
        });
        for (int64_t a = 0; a < rows; ++a)
            for (int64_t b = diagonal ? a : rows; b < used; ++b) {
                const int64_t qa = i0 + a, qb = diagonal ? i0 + b : j0 + b - rows;
                C[qa + D * qb] = C[qb + D * qa] = acc[a * width + b] / denominator;
            }
    }, cancel);
}

namespace {

// Components projected together: one load of a centred value serves
// this many products, and their sums over two groups of lanes of rows stay
// in registers.
constexpr int64_t component_block = 4;

// The lanes of double and of float, so that the projection is written
// once for both precisions.
template <typename T>
struct LaneKind;
template <>
struct LaneKind<double> {
    using type = Lanes;
    static constexpr int64_t count = lane_count;
    static Lanes splat(double v) { return broadcast(v); }
    static Lanes load(const double* p) { return load_lanes(p); }
    static void store(double* p, Lanes v) { store_lanes(p, v); }
};
template <>
struct LaneKind<float> {
    using type = FloatLanes;
    static constexpr int64_t count = float_lane_count;
    static FloatLanes splat(float v) { return float_broadcast(v); }
    static FloatLanes load(const float* p) { return load_float_lanes(p); }
    static void store(float* p, FloatLanes v) { store_float_lanes(p, v); }
};

// The components j0 .. j0 + 3 (those below k) of `count` rows, in double or
// single precision: out_j[t] = (sum over q, in q order, from 0, of
// V[q rows + t] * B(q, j)) * scale, with Bt[4 q + i] = B(q, j0 + i) (0 past k).
template <typename T>
void project_rows(const T* V, int64_t rows, int64_t count, int64_t D, const T* Bt, int64_t nj, T scale,
                  T* const* out) {
    using K = LaneKind<T>;
    constexpr int64_t group = 2 * K::count;
    int64_t t0 = 0;
    for (; t0 + group <= count; t0 += group) {
        typename K::type acc[component_block][2];
        for (auto& a : acc) a[0] = a[1] = K::splat(T{0});
        for (int64_t q = 0; q < D; ++q) {
            const T* vq = V + q * rows + t0;
            const typename K::type v0 = K::load(vq), v1 = K::load(vq + K::count);
            for (int64_t i = 0; i < component_block; ++i) {
                const typename K::type b = K::splat(Bt[component_block * q + i]);
                acc[i][0] += v0 * b;
                acc[i][1] += v1 * b;
            }
        }
        for (int64_t i = 0; i < nj; ++i) {
            K::store(out[i] + t0, acc[i][0] * K::splat(scale));
            K::store(out[i] + t0 + K::count, acc[i][1] * K::splat(scale));
        }
    }
    for (int64_t i = 0; i < nj; ++i)
        for (int64_t t = t0; t < count; ++t) {
            T acc{0};
            for (int64_t q = 0; q < D; ++q) acc += V[q * rows + t] * Bt[component_block * q + i];
            out[i][t] = acc * scale;
        }
}

}  // namespace

void project_patches_variant(const PatchImage& im, const double* B, int32_t k, const double* mu, double scale,
                          double* F, unsigned threads, Cancellation* cancel) {
    const int64_t D = patch_length(im.p, im.c);
    const int64_t m = im.m, pixels = int64_t{im.m} * im.n;
    if (pixels == 0 || k == 0) return;
    const PatchReader reader(im);
    const unsigned workers = choose_workers(threads, im.n, double(pixels) * double(D) * double(k + 1));
    const int64_t rows = block_for(row_block, D);
    // The basis by blocks of components, each block's entries of one q
    // side by side.
    const int64_t blocks = (k + component_block - 1) / component_block;
    std::vector<double> Bt(static_cast<size_t>(blocks * D * component_block), 0.0);
    for (int64_t j = 0; j < k; ++j)
        for (int64_t q = 0; q < D; ++q)
            Bt[static_cast<size_t>((j / component_block) * D * component_block + component_block * q +
                                   j % component_block)] = B[D * j + q];
    std::vector<std::vector<double>> scratch(workers);
    parallel_chunks(workers, im.n, [&](int64_t y, unsigned worker) {
        std::vector<double>& V = scratch[worker];
        V.resize(static_cast<size_t>(D * rows));
        for (int64_t x0 = 0; x0 < m; x0 += rows) {
            const int64_t count = std::min(rows, m - x0);
            for (int64_t q = 0; q < D; ++q) reader.column_run(x0, count, y, q, mu[q], V.data() + q * rows);
            for (int64_t b = 0; b < blocks; ++b) {
                const int64_t j0 = b * component_block, nj = std::min<int64_t>(component_block, k - j0);
                double* out[component_block];
                for (int64_t i = 0; i < nj; ++i) out[i] = F + x0 + m * y + pixels * (j0 + i);
                project_rows(V.data(), rows, count, D, Bt.data() + b * D * component_block, nj, scale, out);
            }
        }
    }, cancel);
}


void project_patches_single_variant(const PatchImage& im, const double* B, int32_t k, const double* mu, double scale,
                                    float* F, int64_t stride, unsigned threads, Cancellation* cancel) {
    const int64_t D = patch_length(im.p, im.c);
    const int64_t m = im.m;
    if (int64_t{im.m} * im.n == 0 || k == 0) return;
    const PatchReader reader(im);
    const unsigned workers = choose_workers(threads, im.n, double(m) * im.n * double(D) * double(k + 1));
    // Rows of a column taken together: their centred values (D x rows
    // floats) stay in the first-level cache for all k components.
    const int64_t rows = block_for(2 * row_block, D);
    const int64_t blocks = (k + component_block - 1) / component_block;
    std::vector<float> Bt(static_cast<size_t>(blocks * D * component_block), 0.0f);
    for (int64_t j = 0; j < k; ++j)
        for (int64_t q = 0; q < D; ++q)
            Bt[static_cast<size_t>((j / component_block) * D * component_block + component_block * q +
                                   j % component_block)] = static_cast<float>(B[D * j + q]);
    const float scale_single = static_cast<float>(scale);
    std::vector<std::vector<float>> scratch(workers);
    parallel_chunks(workers, im.n, [&](int64_t y, unsigned worker) {
        std::vector<float>& V = scratch[worker];
        V.resize(static_cast<size_t>(D * rows));
        for (int64_t x0 = 0; x0 < m; x0 += rows) {
            const int64_t count = std::min(rows, m - x0);
            for (int64_t q = 0; q < D; ++q) reader.column_run(x0, count, y, q, mu[q], V.data() + q * rows);
            for (int64_t b = 0; b < blocks; ++b) {
                const int64_t j0 = b * component_block, nj = std::min<int64_t>(component_block, k - j0);
                float* out[component_block];
                for (int64_t i = 0; i < nj; ++i) out[i] = F + (y * k + j0 + i) * stride + x0;
                project_rows(V.data(), rows, count, D, Bt.data() + b * D * component_block, nj, scale_single,
                                    out);
            }
        }
        for (int64_t j = 0; j < k; ++j) std::fill(F + (y * k + j) * stride + m, F + (y * k + j + 1) * stride, 0.0f);
    }, cancel);
}

}  // namespace TESSMERE_ISA
}  // namespace tessmere
