// SPDX-License-Identifier: BSD-3-Clause
// Patch-wise estimation: every candidate lays its block of source values,
// weighted, onto the block around the target pixel; each sample is then
// divided by the weight it received.
//
// Work is split into bands of destination rows. A band's worker visits, in
// the global order, every target pixel whose block reaches the band (a halo
// of patch_radius rows each side) and adds only into its own rows, so every
// sample receives its contributions in exactly the serial order.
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
bool all_finite(const FilterJob& st) {
    const int64_t count = saturating_product({st.ma, st.na, st.s});
    for (int64_t p = 0; p < count; ++p)
        if (!std::isfinite(st.Ma[p])) return false;
    return true;
}

struct Band {
    int32_t x0, x1;  // destination rows [x0, x1)
};

struct PatchScratch {
    WeighScratch weigh;
    BlockScratch block;

    PatchScratch(const FilterJob& st, int64_t capacity) : weigh(capacity, st.d), block(st) {}
};

class PatchEstimator {
public:
    PatchEstimator(const FilterJob& st, const CallSetup& setup, double* weight_total)
        : st_(st), weigher_(st, setup.source, setup.kernel, setup.batched_exp), adder_(st, all_finite(st), weight_total),
          total_(weight_total), p_(patch_radius) {}

    // A band can be the whole grid and one row of it can take a tenth of a
    // second, so the stop request is read per pixel; beside a window of
    // candidates and their blocks that costs nothing.
    void accumulate(const Band& band, PatchScratch& scratch, const Cancellation* cancel) const {
        const int32_t first = static_cast<int32_t>(std::max<int64_t>(0, int64_t{band.x0} - p_));
        const int32_t last = static_cast<int32_t>(std::min<int64_t>(st_.m, int64_t{band.x1} + p_));
        for (int32_t x = first; x < last; ++x)
            for (int32_t y = 0; y < st_.n; ++y)
                if (processed(st_.mask_process, index2(x, y, st_.m))) {
                    if (cancel != nullptr) cancel->check();
                    add_pixel(band, x, y, scratch);
                }
    }

    void normalise(const Band& band) const {
        const int64_t plane = int64_t{st_.m} * st_.n;
        for (int32_t y = 0; y < st_.n; ++y) {
            for (int32_t x = band.x0; x < band.x1; ++x) {
                const int64_t p = index2(x, y, st_.m);
                if (!processed(st_.mask_process, p)) continue;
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
        const WindowWeights ww = weigher_.weigh(x, y, win, scratch.weigh, best);
        double* w = scratch.weigh.weights.data();
        if (ww.fallback_slot >= 0) w[ww.fallback_slot] = 1.0;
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
        adder_.add_window(x, y, win, w, r, scratch.block);
    }

    const FilterJob& st_;
    Weigher weigher_;
    BlockAdder adder_;
    double* total_;  // m x n; every channel receives the same weight
    int32_t p_;
};

}  // namespace

void estimate_patchwise(const FilterJob& st, const CallSetup& setup) {
    // All channel planes of the weight total would be equal, so one is kept.
    std::vector<double> weight_total(buffer_elements<double>(saturating_mul(st.m, st.n)), 0.0);
    const PatchEstimator estimator(st, setup, weight_total.data());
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
        estimator.accumulate(bands[b], scratch[worker], setup.cancel);
        estimator.normalise(bands[b]);
    }, setup.cancel);
}


}  // namespace TESSMERE_ISA
}  // namespace tessmere
