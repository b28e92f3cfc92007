// SPDX-License-Identifier: BSD-3-Clause
// Patch-wise estimation: every candidate lays its block of source values,
// weighted, onto the block around the target pixel; each sample is then
// divided by the weight it received.
//
// Work is split into rectangles of destination samples, handed to workers
// as they free up. A rectangle's worker visits, in the global order, every
// target pixel whose block reaches it (a halo of patch_radius rows and
// columns each side) and adds only into its own samples, so every sample
// receives its contributions in exactly the serial order.
//
// The samples of one target pixel's block are accumulated locally
// (patch_block.hpp).
#include "isa.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "checked_size.hpp"
#include "estimators.hpp"
#include "patch_block.hpp"
#include "parallel.hpp"
#include "weighting.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

namespace {

// Every value of Ma is finite: a candidate of weight 0 then adds exactly
// nothing and may be skipped.
bool all_finite(const FilterJob& job) {
    const int64_t count = saturating_product({job.ma, job.na, job.s});
    for (int64_t p = 0; p < count; ++p)
        if (!std::isfinite(job.Ma[p])) return false;
    return true;
}

// Destination rows [x0, x1) and columns [y0, y1).
struct Region {
    int32_t x0, x1, y0, y1;
    bool owns(int32_t x, int32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

struct PatchScratch {
    WeighScratch weigh;
    BlockScratch block;

    PatchScratch(const FilterJob& job, int64_t capacity) : weigh(capacity, job.d), block(job) {}
};

class PatchEstimator {
public:
    PatchEstimator(const FilterJob& job, const CallSetup& setup, double* weight_total)
        : job_(job), weigher_(job, setup.source, setup.kernel, setup.batched_exp), adder_(job, all_finite(job), weight_total),
          total_(weight_total), p_(patch_radius) {}

    // A region can be the whole grid and one row of it can take a tenth of
    // a second, so the stop request is read per pixel; beside a window of
    // candidates and their blocks that costs nothing.
    void accumulate(const Region& region, PatchScratch& scratch, const Cancellation* cancel) const {
        const int32_t x_first = static_cast<int32_t>(std::max<int64_t>(0, int64_t{region.x0} - p_));
        const int32_t x_last = static_cast<int32_t>(std::min<int64_t>(job_.m, int64_t{region.x1} + p_));
        const int32_t y_first = static_cast<int32_t>(std::max<int64_t>(0, int64_t{region.y0} - p_));
        const int32_t y_last = static_cast<int32_t>(std::min<int64_t>(job_.n, int64_t{region.y1} + p_));
        for (int32_t x = x_first; x < x_last; ++x)
            for (int32_t y = y_first; y < y_last; ++y)
                if (processed(job_.mask_process, index2(x, y, job_.m))) {
                    if (cancel != nullptr) cancel->check();
                    add_pixel(region, x, y, scratch);
                }
    }

    void normalise(const Region& region) const {
        const int64_t plane = int64_t{job_.m} * job_.n;
        for (int32_t y = region.y0; y < region.y1; ++y) {
            for (int32_t x = region.x0; x < region.x1; ++x) {
                const int64_t p = index2(x, y, job_.m);
                if (!processed(job_.mask_process, p)) continue;
                for (int32_t c = 0; c < job_.s; ++c) {
                    double& e = job_.estimate[p + plane * c];
                    e = total_[p] > 0.0 ? e / total_[p] : -1.0;
                }
            }
        }
    }

private:
    void add_pixel(const Region& region, int32_t x, int32_t y, PatchScratch& scratch) const {
        const Window win = search_window(job_, x, y);
        BestMatch best;
        const WindowWeights ww = weigher_.weigh(x, y, win, scratch.weigh, best);
        double* w = scratch.weigh.weights.data();
        if (ww.fallback_slot >= 0) w[ww.fallback_slot] = 1.0;
        if (region.owns(x, y)) {
            const int64_t p = index2(x, y, job_.m);
            job_.best_x[p] = static_cast<double>(best.i);
            job_.best_y[p] = static_cast<double>(best.j);
        }
        const BlockRange r{std::max<int64_t>({-p_, -x, int64_t{region.x0} - x}),
                           std::min<int64_t>({p_, int64_t{job_.m} - 1 - x, int64_t{region.x1} - 1 - x}),
                           std::max<int64_t>({-p_, -y, int64_t{region.y0} - y}),
                           std::min<int64_t>({p_, int64_t{job_.n} - 1 - y, int64_t{region.y1} - 1 - y})};
        if (r.empty() || win.empty()) return;
        adder_.add_window(x, y, win, w, r, scratch.block);
    }

    const FilterJob& job_;
    Weigher weigher_;
    BlockAdder adder_;
    double* total_;  // m x n; every channel receives the same weight
    int32_t p_;
};

// Regions per worker: enough that a worker slowed by other jobs on the
// machine leaves only a small share to wait for.
constexpr int64_t regions_per_worker = 4;
// The narrowest region side. A region recomputes the weights of the target
// pixels in its halo, and around 16 x 16 samples those pixels are nearly as
// many again as its own (patch radius 3); only grids small enough for that
// not to matter come down to this side.
constexpr int64_t min_region_side = 16;

// Square-ish regions cut evenly from the grid, about regions_per_worker
// per worker; one region for one worker.
std::vector<Region> regions_of(const FilterJob& job, unsigned workers) {
    const double samples = double(job.m) * job.n;
    const int64_t side = std::max<int64_t>(
        min_region_side, std::llround(std::sqrt(samples / double(regions_per_worker * workers))));
    auto cuts = [&](int32_t extent) {
        return workers <= 1 ? 1 : std::max<int64_t>(1, (int64_t{extent} + side / 2) / side);
    };
    const int64_t rows = cuts(job.m), cols = cuts(job.n);
    std::vector<Region> regions;
    regions.reserve(static_cast<size_t>(rows * cols));
    for (int64_t a = 0; a < rows; ++a)
        for (int64_t b = 0; b < cols; ++b)
            regions.push_back(Region{static_cast<int32_t>(job.m * a / rows), static_cast<int32_t>(job.m * (a + 1) / rows),
                                     static_cast<int32_t>(job.n * b / cols), static_cast<int32_t>(job.n * (b + 1) / cols)});
    return regions;
}

}  // namespace

void estimate_patchwise(const FilterJob& job, const CallSetup& setup) {
    // All channel planes of the weight total would be equal, so one is kept.
    std::vector<double> weight_total(buffer_elements<double>(saturating_mul(job.m, job.n)), 0.0);
    const PatchEstimator estimator(job, setup, weight_total.data());
    const int64_t capacity = max_window_size(job);
    const double work = double(job.m) * job.n * double(capacity);
    const unsigned most = choose_workers(setup.requested_threads, saturating_mul(job.m, job.n), work);
    const std::vector<Region> regions = regions_of(job, most);
    const int64_t chunks = static_cast<int64_t>(regions.size());
    const unsigned workers = static_cast<unsigned>(std::min<int64_t>(most, chunks));
    std::vector<PatchScratch> scratch;
    scratch.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) scratch.emplace_back(job, capacity);
    parallel_chunks(workers, chunks, [&](int64_t c, unsigned worker) {
        estimator.accumulate(regions[static_cast<size_t>(c)], scratch[worker], setup.cancel);
        estimator.normalise(regions[static_cast<size_t>(c)]);
    }, setup.cancel);
}


}  // namespace TESSMERE_ISA
}  // namespace tessmere
