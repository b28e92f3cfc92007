// SPDX-License-Identifier: BSD-3-Clause
// Pixel-wise estimation: each processed target pixel gets the weighted mean
// or the weighted median of the source values in its own window.
#include "isa.hpp"

#include <algorithm>
#include <vector>

#include "checked_size.hpp"
#include "estimators.hpp"
#include "lanes.hpp"
#include "median.hpp"
#include "parallel.hpp"
#include "symmetric_weights.hpp"
#include "weighting.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

namespace {

// Adds row by row, in window order, the products w[t] / S * v[t] of one
// channel; the quotients are formed a group of lanes at a time and never
// stored.
class MeanSum {
public:
    MeanSum(const SourcePlanes& values, const Window& win, double S, const double* w)
        : values_(&values), win_(win), S_(S), w_(w), rows_(win.rows()), cols_(win.cols()) {}

    bool done() const { return r_ >= rows_; }
    const SourcePlanes& values() const { return *values_; }
    double value() const { return sum_; }

    void add_row() {
        const double* v = values_->at(win_.i0 + r_, win_.j0);
        const double* w = w_ + r_ * cols_;
        const Lanes Sv = broadcast(S_);
        double sum = sum_;
        int64_t j = 0;
        for (; j + lane_count <= cols_; j += lane_count) {
            const Lanes p = mul(load_lanes(w + j) / Sv, load_lanes(v + j));
            for (int l = 0; l < lane_count; ++l) sum = add(sum, p[l]);
        }
        for (; j < cols_; ++j) sum = add(sum, mul(w[j] / S_, v[j]));
        sum_ = sum;
        ++r_;
    }

private:
    const SourcePlanes* values_;
    Window win_;
    double S_;
    const double* w_;
    int64_t rows_, cols_, r_ = 0;
    double sum_ = 0.0;
};

// The one-channel mean of the last pixel, finished a row at a time while
// the next pixel's distances are taken: two independent chains, where
// either alone would wait on its own additions.
class PendingMean {
public:
    explicit PendingMean(const SourcePlanes& values) : sum_(values, Window{}, 1.0, nullptr) {}

    void start(const Window& win, double S, const double* w, double* out) {
        sum_ = MeanSum(sum_.values(), win, S, w);
        out_ = out;
    }
    void step() {
        if (!sum_.done()) sum_.add_row();
    }
    void finish() {
        if (out_ == nullptr) return;
        while (!sum_.done()) sum_.add_row();
        *out_ = sum_.value();
        out_ = nullptr;
    }

private:
    MeanSum sum_;  // an empty window, done, while nothing is pending
    double* out_ = nullptr;
};

struct PixelScratch {
    WeighScratch weigh;
    std::vector<double> quotients;  // weight / S in window order, shared by all channels
    std::vector<RankedWindow> ranked;  // one per channel, median mode only

    PixelScratch(int64_t capacity, int32_t d, int32_t s, bool median)
        : weigh(capacity, d),
          quotients(median ? 0 : buffer_elements<double>(capacity)),
          ranked(median ? static_cast<size_t>(std::max(s, 0)) : 0) {}
};

class PixelEstimator {
public:
    PixelEstimator(const FilterJob& job, const CallSetup& setup)
        : job_(job), weigher_(job, setup.source, setup.kernel, setup.batched_exp),
          values_(job.Ma, job.ma, job.na, job.s, setup.setup_workers, setup.cancel) {}

    // Rows and tiles take a tenth of a second or more with large windows,
    // so the stop request is read per pixel; beside a window of candidates
    // that costs nothing.
    void run_row(int32_t x, PixelScratch& scratch, const Cancellation* cancel) const {
        PendingMean pending(values_);
        const bool one_channel_mean = !job_.use_median && job_.s == 1;
        for (int32_t y = 0; y < job_.n; ++y)
            if (processed(job_.mask_process, index2(x, y, job_.m))) {
                if (cancel != nullptr) cancel->check();
                const Window win = search_window(job_, x, y);
                BestMatch best;
                const WindowWeights ww = weigher_.weigh(x, y, win, scratch.weigh, best, pending);
                if (one_channel_mean && ww.fallback_slot < 0) {
                    const int64_t p = index2(x, y, job_.m);
                    job_.best_x[p] = static_cast<double>(best.i);
                    job_.best_y[p] = static_cast<double>(best.j);
                    pending.start(win, ww.sum, scratch.weigh.weights.data(), &job_.estimate[p]);
                } else {
                    finish_pixel(x, y, win, ww, best, scratch.weigh.weights.data(), scratch);
                }
            }
        pending.finish();
    }

    // Every pixel of the tile is processed; each keeps its weights in the
    // ring for the later pixels of the tile that are its candidates.
    void run_tile(const Tile& tile, SymmetricWeightRing& ring, PixelScratch& scratch,
                  const Cancellation* cancel) const {
        for (int32_t x = tile.x0; x < tile.x1; ++x)
            for (int32_t y = tile.y0; y < tile.y1; ++y) {
                if (cancel != nullptr) cancel->check();
                const Window win = search_window(job_, x, y);
                double* w = ring.weights(tile, x, y);
                BestMatch best;
                const MirroredWeights partners(ring, tile, x, y, job_.search_radius, job_.na);
                const WindowWeights ww = weigher_.weigh_into(x, y, win, scratch.weigh, best, w, partners);
                finish_pixel(x, y, win, ww, best, w, scratch);
            }
    }

private:
    void finish_pixel(int32_t x, int32_t y, const Window& win, const WindowWeights& ww, const BestMatch& best,
                      const double* w, PixelScratch& scratch) const {
        const int64_t p = index2(x, y, job_.m);
        job_.best_x[p] = static_cast<double>(best.i);
        job_.best_y[p] = static_cast<double>(best.j);
        if (job_.use_median)
            median_channels(x, y, win, ww, w, scratch);
        else
            mean_channels(x, y, win, ww, w, scratch);
    }

    // Every candidate takes part, whatever its weight: a zero weight times a
    // value that is not finite must still spoil the sum.
    void mean_channels(int32_t x, int32_t y, const Window& win, const WindowWeights& ww, const double* w,
                       PixelScratch& scratch) const {
        const int64_t count = win.size();
        const double S = ww.sum;
        if (job_.s == 1 && ww.fallback_slot < 0) {
            MeanSum sum(values_, win, S, w);
            while (!sum.done()) sum.add_row();
            job_.estimate[index2(x, y, job_.m)] = sum.value();
            return;
        }
        double* q = scratch.quotients.data();
        for (int64_t t = 0; t < count; ++t) q[t] = w[t] / S;
        if (ww.fallback_slot >= 0) q[ww.fallback_slot] = 1.0 / S;
        const int64_t rows = win.rows(), cols = win.cols();  // 0 when the window is empty
        for (int32_t c = 0; c < job_.s; ++c) {
            double sum = 0.0;
            const double* qt = q;
            for (int64_t r = 0; r < rows; ++r, qt += cols) {
                const double* v = values_.at(win.i0 + r, win.j0) + values_.plane_step() * c;
                for (int64_t j = 0; j < cols; ++j) sum = add(sum, mul(qt[j], v[j]));
            }
            job_.estimate[index3(x, y, c, job_.m, job_.n)] = sum;
        }
    }

    void median_channels(int32_t x, int32_t y, const Window& win, const WindowWeights& ww, const double* w,
                         PixelScratch& scratch) const {
        const int64_t count = win.size();
        // The pixel's own candidate is taken off the sum when it lies in its
        // window; otherwise nothing is.
        const double own = win.contains(x, y) ? ww.weight(w, win.offset(x, y)) : 0.0;
        const double C = (ww.sum - own) * 0.5;
        const int64_t cols = win.cols();
        auto weight_of = [&](const MedianEntry& e) { return ww.weight(w, (e.row() - win.i0) * cols + (e.col() - win.j0)); };
        for (int32_t c = 0; c < job_.s; ++c) {
            double value = 0.0;  // an empty window gives 0, as in mean mode
            if (count > 0) {
                RankedWindow& list = scratch.ranked[c];
                list.update(win, values_, c);
                const MedianEntry& e = weighted_median(list.data(), list.size(), weight_of, C);
                value = values_.at(e.row(), e.col())[values_.plane_step() * c];
            }
            job_.estimate[index3(x, y, c, job_.m, job_.n)] = value;
        }
    }

    const FilterJob& job_;
    Weigher weigher_;
    SourcePlanes values_;  // Ma, window rows contiguous
};

}  // namespace

namespace {

// Tiles for taking weights over: tall enough that few pixels lose the rows
// above them to the tile border, narrow enough that the ring of one worker
// stays in its cache.
constexpr int32_t tile_rows = 64, tile_cols = 32;

std::vector<Tile> tiles_of(const FilterJob& job) {
    std::vector<Tile> tiles;
    for (int32_t x0 = 0; x0 < job.m; x0 += std::min(tile_rows, job.m - x0))
        for (int32_t y0 = 0; y0 < job.n; y0 += std::min(tile_cols, job.n - y0))
            tiles.push_back(Tile{x0, std::min(job.m, x0 + tile_rows), y0, std::min(job.n, y0 + tile_cols)});
    return tiles;
}

}  // namespace

void estimate_pixelwise(const FilterJob& job, const CallSetup& setup) {
    const PixelEstimator estimator(job, setup);
    const int64_t capacity = max_window_size(job);
    const double work = double(job.m) * job.n * double(capacity);
    // With the batched exp, computing a weight costs less than taking it
    // over from the ring, whose windows no longer fit in the cache.
    const bool symmetric = !setup.batched_exp && weights_are_symmetric(job, setup.kernel) &&
                           SymmetricWeightRing::size_needed(job.search_radius, tile_cols, capacity) <= max_ring_doubles;
    const std::vector<Tile> tiles = symmetric ? tiles_of(job) : std::vector<Tile>{};
    // Rows, or tiles, are pulled as workers free up, so masked or clipped
    // ones balance out.
    const int64_t chunks = symmetric ? static_cast<int64_t>(tiles.size()) : job.m;
    const unsigned workers = choose_workers(setup.requested_threads, chunks, work);
    std::vector<PixelScratch> scratch;
    std::vector<SymmetricWeightRing> rings;
    scratch.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) {
        scratch.emplace_back(capacity, job.d, job.s, job.use_median);
        if (symmetric) rings.emplace_back(job.search_radius, tile_cols, capacity);
    }
    parallel_chunks(workers, chunks, [&](int64_t chunk, unsigned worker) {
        if (symmetric)
            estimator.run_tile(tiles[static_cast<size_t>(chunk)], rings[worker], scratch[worker], setup.cancel);
        else
            estimator.run_row(static_cast<int32_t>(chunk), scratch[worker], setup.cancel);
    }, setup.cancel);
}


}  // namespace TESSMERE_ISA
}  // namespace tessmere
