// Patch-wise estimation: every candidate lays its block of source values,
// weighted, onto the block around the target pixel; each sample is then
// divided by the weight it received.
//
// Work is split into bands of destination rows. A band's worker visits, in
// the global order, every target pixel whose block reaches the band (a halo
// of patch_radius rows each side) and adds only into its own rows, so every
// sample receives its contributions in exactly the serial order.
//
// The samples around one target pixel are copied into a small local block,
// receive all of that pixel's candidates there and are written back once;
// the common candidate, whose block lies inside the source grid with no
// mask in the way, is added a group of rows at a time.
#include <algorithm>
#include <vector>

#include "estimators.hpp"
#include "lanes.hpp"
#include "parallel.hpp"
#include "weighting.hpp"

namespace tessmere {

namespace {

// 1 for every source pixel that may be copied. A source pixel outside the
// m x n extent of mask_copy is not marked.
std::vector<unsigned char> copyable_pixels(const FilterState& st) {
    std::vector<unsigned char> copyable(static_cast<size_t>(int64_t{st.ma} * st.na), 1);
    if (st.mask_copy == nullptr) return copyable;
    const int32_t rows = std::min(st.ma, st.m), cols = std::min(st.na, st.n);
    for (int32_t j = 0; j < cols; ++j)
        for (int32_t i = 0; i < rows; ++i)
            copyable[index2(i, j, st.ma)] = is_clear(st.mask_copy[index2(i, j, st.m)]);
    return copyable;
}

struct Band {
    int32_t x0, x1;  // destination rows [x0, x1)
};

// The destination samples of one target pixel's block within a band:
// offsets dx0..dx1 (rows) and dy0..dy1 (columns), inclusive.
struct BlockRange {
    int64_t dx0, dx1, dy0, dy1;
    bool empty() const { return dx0 > dx1 || dy0 > dy1; }
    // Local row width: whole groups of lanes.
    int64_t row_width() const { return (dx1 - dx0 + lane_count) / lane_count * lane_count; }
};

int64_t round_up_to_lanes(int64_t v) { return (v + lane_count - 1) / lane_count * lane_count; }

struct PatchScratch {
    WeighScratch weigh;
    std::vector<double> sums;   // s x columns x row width: the block's estimate sums
    std::vector<double> total;  // columns x row width: the block's weight totals

    PatchScratch(const FilterState& st, int64_t capacity)
        : weigh(capacity, st.d) {
        const int64_t p = std::max(st.patch_radius, 0);
        // Room for the whole block of radius 3 (8 rows), else the range.
        const int64_t rows = std::max<int64_t>(8, round_up_to_lanes(std::min<int64_t>(2 * p + 1, st.m)));
        const int64_t cols = std::max<int64_t>(7, std::min<int64_t>(2 * p + 1, st.n));
        total.resize(static_cast<size_t>(rows * cols));
        sums.resize(total.size() * static_cast<size_t>(std::max(st.s, 0)));
    }
};

template <KernelSource K>
class PatchEstimator {
public:
    PatchEstimator(const FilterState& st, const CallSetup& setup, double* weight_total)
        : st_(st), setup_(setup), weigher_(st, setup.source),
          processed_(processed_pixels(st)), copyable_(copyable_pixels(st)),
          copy_all_(std::find(copyable_.begin(), copyable_.end(), 0) == copyable_.end()),
          total_(weight_total), p_(st.patch_radius) {}

    void accumulate(const Band& band, PatchScratch& scratch) const {
        if (p_ < 0) return;  // no offsets: no block reaches any sample
        const int32_t first = static_cast<int32_t>(std::max<int64_t>(0, int64_t{band.x0} - p_));
        const int32_t last = static_cast<int32_t>(std::min<int64_t>(st_.m, int64_t{band.x1} + p_));
        for (int32_t x = first; x < last; ++x)
            for (int32_t y = 0; y < st_.n; ++y)
                if (processed_[index2(x, y, st_.m)]) add_pixel(band, x, y, scratch);
    }

    void normalise(const Band& band) const {
        const int64_t plane = int64_t{st_.m} * st_.n;
        for (int32_t y = 0; y < st_.n; ++y) {
            for (int32_t x = band.x0; x < band.x1; ++x) {
                const int64_t p = index2(x, y, st_.m);
                if (!processed_[p]) continue;
                for (int32_t c = 0; c < st_.s; ++c) {
                    double& e = st_.estimate[p + plane * c];
                    e = total_[p] > 0.0 ? e / total_[p] : -1.0;
                }
            }
        }
    }

private:
    void add_pixel(const Band& band, int32_t x, int32_t y, PatchScratch& scratch) const {
        const Window win = search_window(st_, x, y);
        BestMatch best;
        weigher_.weigh(x, y, win, scratch.weigh, best);
        if (x >= band.x0 && x < band.x1) {
            const int64_t p = index2(x, y, st_.m);
            st_.best_x[p] = static_cast<double>(best.i);
            st_.best_y[p] = static_cast<double>(best.j);
        }
        const BlockRange r{std::max<int64_t>({-p_, -x, int64_t{band.x0} - x}),
                           std::min<int64_t>({p_, int64_t{st_.m} - 1 - x, int64_t{band.x1} - 1 - x}),
                           std::max<int64_t>(-p_, -y),
                           std::min<int64_t>(p_, int64_t{st_.n} - 1 - y)};
        if (r.empty() || win.empty()) return;
        const bool plain = copy_all_ && all_processed(x, y, r);
        const double* w = scratch.weigh.weights.data();
        if (plain && p_ == 3 && window_fits_block(win)) {
            copy_whole_block(x, y, r, scratch, true);
            add_window_in_registers(win, w, scratch);
            copy_whole_block(x, y, r, scratch, false);
            return;
        }
        load_block(x, y, r, scratch);
        int64_t t = 0;
        for (int64_t k = win.i0; k <= win.i1; ++k) {
            for (int64_t l = win.j0; l <= win.j1; ++l, ++t) {
                // A block of weight 0 and finite values adds exactly nothing.
                if (w[t] == 0.0 && setup_.source_finite) continue;
                if (plain && lanes_fit(k, l, r))
                    add_lanes(k, l, w[t], r, scratch);
                else
                    add_checked(x, y, k, l, w[t], r, scratch);
            }
        }
        store_block(x, y, r, scratch);
    }

    bool all_processed(int64_t x, int64_t y, const BlockRange& r) const {
        for (int64_t dy = r.dy0; dy <= r.dy1; ++dy)
            for (int64_t dx = r.dx0; dx <= r.dx1; ++dx)
                if (!processed_[index2(x + dx, y + dy, st_.m)]) return false;
        return true;
    }

    // The block of the usual patch radius: 7 columns of 7 rows, held as 8
    // rows of whole groups of lanes whatever the part of it in range.
    static constexpr int64_t block_side = 7, block_rows = 8;

    // Every candidate's whole block lies in the source grid, with the
    // eighth row still inside the same column.
    bool window_fits_block(const Window& win) const {
        return win.i0 - p_ >= 0 && win.i1 - p_ + block_rows <= st_.ma && win.j0 - p_ >= 0 &&
               win.j1 + p_ < st_.na;
    }

    // Between the samples in range and the whole local block, offsets
    // (-3, -3) .. (4, 3); the samples out of range are never stored.
    void copy_whole_block(int64_t x, int64_t y, const BlockRange& r, PatchScratch& scratch, bool in) const {
        const int64_t plane = int64_t{st_.m} * st_.n, local_plane = block_side * block_rows;
        for (int64_t dy = r.dy0; dy <= r.dy1; ++dy) {
            for (int64_t dx = r.dx0; dx <= r.dx1; ++dx) {
                const int64_t dest = index2(x + dx, y + dy, st_.m);
                const int64_t local = (dy + p_) * block_rows + (dx + p_);
                if (in)
                    scratch.total[local] = total_[dest];
                else
                    total_[dest] = scratch.total[local];
                for (int32_t c = 0; c < st_.s; ++c) {
                    double& grid = st_.estimate[dest + plane * c];
                    double& mine = scratch.sums[c * local_plane + local];
                    if (in)
                        mine = grid;
                    else
                        grid = mine;
                }
            }
        }
    }

    // All candidates of the window onto the whole local block, each
    // sample's sum and total held in a register across the candidates:
    // first the totals, then each channel's sums.
    void add_window_in_registers(const Window& win, const double* w, PatchScratch& scratch) const {
        constexpr int64_t groups = block_rows / lane_count;
        const int64_t plane = int64_t{st_.ma} * st_.na;
        const bool skip_zero = setup_.source_finite;
        Lanes acc[block_side][groups];
        auto load = [&](const double* local) {
            for (int64_t dy = 0; dy < block_side; ++dy)
                for (int64_t g = 0; g < groups; ++g) acc[dy][g] = load_lanes(local + dy * block_rows + g * lane_count);
        };
        auto store = [&](double* local) {
            for (int64_t dy = 0; dy < block_side; ++dy)
                for (int64_t g = 0; g < groups; ++g) store_lanes(local + dy * block_rows + g * lane_count, acc[dy][g]);
        };
        load(scratch.total.data());
        int64_t t = 0;
        for (int64_t k = win.i0; k <= win.i1; ++k)
            for (int64_t l = win.j0; l <= win.j1; ++l, ++t) {
                if (w[t] == 0.0 && skip_zero) continue;
                const Lanes weight = broadcast(w[t]);
                for (int64_t dy = 0; dy < block_side; ++dy)
                    for (int64_t g = 0; g < groups; ++g) acc[dy][g] = add(acc[dy][g], weight);
            }
        store(scratch.total.data());
        for (int32_t c = 0; c < st_.s; ++c) {
            double* sums = scratch.sums.data() + c * block_side * block_rows;
            load(sums);
            t = 0;
            for (int64_t k = win.i0; k <= win.i1; ++k)
                for (int64_t l = win.j0; l <= win.j1; ++l, ++t) {
                    if (w[t] == 0.0 && skip_zero) continue;
                    const Lanes weight = broadcast(w[t]);
                    const double* src = st_.Ma + plane * c + index2(k - p_, l - p_, st_.ma);
                    for (int64_t dy = 0; dy < block_side; ++dy, src += st_.ma)
                        for (int64_t g = 0; g < groups; ++g)
                            acc[dy][g] = add(mul(load_lanes(src + g * lane_count), weight), acc[dy][g]);
                }
            store(sums);
        }
    }

    // The candidate's block covers the whole range inside the source grid,
    // and the lanes past the range still read within the same column.
    bool lanes_fit(int64_t k, int64_t l, const BlockRange& r) const {
        return k + r.dx0 >= 0 && k + r.dx0 + r.row_width() <= st_.ma && l + r.dy0 >= 0 &&
               l + r.dy1 < st_.na;
    }

    // Adds the candidate's block to every sample of the range, lanes past
    // the range receiving values that are never stored.
    void add_lanes(int64_t k, int64_t l, double wt, const BlockRange& r, PatchScratch& scratch) const {
        const int64_t width = r.row_width(), cols = r.dy1 - r.dy0 + 1;
        const int64_t plane = int64_t{st_.ma} * st_.na;
        const Lanes weight = broadcast(wt);
        for (int64_t dy = 0; dy < cols; ++dy) {
            double* tot = scratch.total.data() + dy * width;
            for (int64_t g = 0; g < width; g += lane_count)
                store_lanes(tot + g, add(load_lanes(tot + g), weight));
        }
        for (int32_t c = 0; c < st_.s; ++c) {
            double* sums = scratch.sums.data() + c * cols * width;
            const double* src = st_.Ma + plane * c + index2(k + r.dx0, l + r.dy0, st_.ma);
            for (int64_t dy = 0; dy < cols; ++dy, sums += width, src += st_.ma)
                for (int64_t g = 0; g < width; g += lane_count)
                    store_lanes(sums + g, add(mul(load_lanes(src + g), weight), load_lanes(sums + g)));
        }
    }

    // Adds the candidate's block sample by sample: cut at the source
    // border, and only where the destination is processed and the source
    // may be copied.
    void add_checked(int64_t x, int64_t y, int64_t k, int64_t l, double wt, const BlockRange& r,
                     PatchScratch& scratch) const {
        const int64_t dx0 = std::max(r.dx0, -k), dx1 = std::min(r.dx1, st_.ma - 1 - k);
        const int64_t dy0 = std::max(r.dy0, -l), dy1 = std::min(r.dy1, st_.na - 1 - l);
        const int64_t width = r.row_width(), cols = r.dy1 - r.dy0 + 1;
        const int64_t plane = int64_t{st_.ma} * st_.na;
        for (int64_t dy = dy0; dy <= dy1; ++dy) {
            for (int64_t dx = dx0; dx <= dx1; ++dx) {
                const int64_t src = index2(k + dx, l + dy, st_.ma);
                if (!processed_[index2(x + dx, y + dy, st_.m)] || !copyable_[src]) continue;
                const int64_t local = (dy - r.dy0) * width + (dx - r.dx0);
                scratch.total[local] = add(scratch.total[local], wt);
                for (int32_t c = 0; c < st_.s; ++c) {
                    double& e = scratch.sums[c * cols * width + local];
                    e = add(mul(st_.Ma[src + plane * c], wt), e);
                }
            }
        }
    }

    void load_block(int64_t x, int64_t y, const BlockRange& r, PatchScratch& scratch) const {
        copy_block(x, y, r, scratch, true);
    }
    void store_block(int64_t x, int64_t y, const BlockRange& r, PatchScratch& scratch) const {
        copy_block(x, y, r, scratch, false);
    }

    // Between the grid samples of the range and the local block.
    void copy_block(int64_t x, int64_t y, const BlockRange& r, PatchScratch& scratch, bool in) const {
        const int64_t width = r.row_width(), cols = r.dy1 - r.dy0 + 1;
        const int64_t plane = int64_t{st_.m} * st_.n;
        for (int64_t dy = r.dy0; dy <= r.dy1; ++dy) {
            for (int64_t dx = r.dx0; dx <= r.dx1; ++dx) {
                const int64_t dest = index2(x + dx, y + dy, st_.m);
                const int64_t local = (dy - r.dy0) * width + (dx - r.dx0);
                if (in)
                    scratch.total[local] = total_[dest];
                else
                    total_[dest] = scratch.total[local];
                for (int32_t c = 0; c < st_.s; ++c) {
                    double& grid = st_.estimate[dest + plane * c];
                    double& mine = scratch.sums[c * cols * width + local];
                    if (in)
                        mine = grid;
                    else
                        grid = mine;
                }
            }
        }
    }

    const FilterState& st_;
    const CallSetup& setup_;
    Weigher<K> weigher_;
    std::vector<unsigned char> processed_;
    std::vector<unsigned char> copyable_;
    bool copy_all_;  // no source pixel is marked in mask_copy
    double* total_;  // m x n; every channel receives the same weight
    int32_t p_;
};

}  // namespace

template <KernelSource K>
void estimate_patchwise(const FilterState& st, const CallSetup& setup) {
    // All channel planes of the weight total would be equal, so one is kept.
    std::vector<double> weight_total(static_cast<size_t>(int64_t{st.m} * st.n), 0.0);
    const PatchEstimator<K> estimator(st, setup, weight_total.data());
    const int64_t capacity = max_window_size(st);
    const double work = double(st.m) * st.n * double(capacity);
    // One band per worker keeps the recomputed halo rows to a minimum.
    const unsigned workers = choose_workers(setup.requested_threads, st.m, work);
    std::vector<Band> bands(workers);
    for (unsigned b = 0; b < workers; ++b)
        bands[b] = Band{static_cast<int32_t>(int64_t{st.m} * b / workers),
                        static_cast<int32_t>(int64_t{st.m} * (b + 1) / workers)};
    std::vector<PatchScratch> scratch;
    scratch.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) scratch.emplace_back(st, capacity);
    parallel_chunks(workers, workers, [&](int64_t b, unsigned worker) {
        estimator.accumulate(bands[b], scratch[worker]);
        estimator.normalise(bands[b]);
    });
}

template void estimate_patchwise<KernelSource::scalar>(const FilterState&, const CallSetup&);
template void estimate_patchwise<KernelSource::map>(const FilterState&, const CallSetup&);

}  // namespace tessmere
