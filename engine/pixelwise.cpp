// Pixel-wise estimation: each processed target pixel gets the weighted mean
// or the weighted median of the source values in its own window.
#include <algorithm>
#include <vector>

#include "estimators.hpp"
#include "lanes.hpp"
#include "median.hpp"
#include "parallel.hpp"
#include "weighting.hpp"

namespace tessmere {

namespace {

struct PixelScratch {
    WeighScratch weigh;
    std::vector<double> quotients;  // weight / S in window order, shared by all channels
    std::vector<RankedWindow> ranked;  // one per channel, median mode only

    PixelScratch(int64_t capacity, int32_t d, int32_t s, bool median)
        : weigh(capacity, d),
          quotients(median ? 0 : static_cast<size_t>(capacity)),
          ranked(median ? static_cast<size_t>(std::max(s, 0)) : 0) {}
};

template <KernelSource K>
class PixelEstimator {
public:
    PixelEstimator(const FilterState& st, const CallSetup& setup)
        : st_(st), weigher_(st, setup.source), processed_(processed_pixels(st)),
          values_(st.Ma, st.ma, st.na, st.s, setup.setup_workers) {}

    void run_row(int32_t x, PixelScratch& scratch) const {
        for (int32_t y = 0; y < st_.n; ++y)
            if (processed_[index2(x, y, st_.m)]) estimate_pixel(x, y, scratch);
    }

private:
    void estimate_pixel(int32_t x, int32_t y, PixelScratch& scratch) const {
        const Window win = search_window(st_, x, y);
        BestMatch best;
        const double S = weigher_.weigh(x, y, win, scratch.weigh, best);
        const int64_t p = index2(x, y, st_.m);
        st_.best_x[p] = static_cast<double>(best.i);
        st_.best_y[p] = static_cast<double>(best.j);
        if (st_.use_median)
            median_channels(x, y, win, S, scratch);
        else
            mean_channels(x, y, win, S, scratch);
    }

    // Every candidate takes part, whatever its weight: a zero weight times a
    // value that is not finite must still spoil the sum.
    void mean_channels(int32_t x, int32_t y, const Window& win, double S,
                       PixelScratch& scratch) const {
        const int64_t count = win.size();
        const double* w = scratch.weigh.weights.data();
        double* q = scratch.quotients.data();
        for (int64_t t = 0; t < count; ++t) q[t] = w[t] / S;
        const int64_t cols = win.cols();
        for (int32_t c = 0; c < st_.s; ++c) {
            double sum = 0.0;
            const double* qt = q;
            for (int64_t i = win.i0; i <= win.i1; ++i, qt += cols) {
                const double* v = values_.at(i, win.j0) + values_.plane_step() * c;
                for (int64_t j = 0; j < cols; ++j) sum = add(sum, mul(qt[j], v[j]));
            }
            st_.estimate[index3(x, y, c, st_.m, st_.n)] = sum;
        }
    }

    void median_channels(int32_t x, int32_t y, const Window& win, double S,
                         PixelScratch& scratch) const {
        const int64_t count = win.size();
        const double* w = scratch.weigh.weights.data();
        // The pixel's own candidate is taken off the sum when it lies in its
        // window; otherwise nothing is.
        const double own = win.contains(x, y) ? w[win.offset(x, y)] : 0.0;
        const double C = (S - own) * 0.5;
        const int64_t cols = win.cols();
        auto weight_of = [&](const RankedEntry& e) { return w[(e.row() - win.i0) * cols + (e.col() - win.j0)]; };
        for (int32_t c = 0; c < st_.s; ++c) {
            double value = 0.0;  // an empty window gives 0, as in mean mode
            if (count > 0) {
                RankedWindow& list = scratch.ranked[c];
                list.update(win, values_, c);
                const RankedEntry& e = weighted_median(list.data(), list.size(), weight_of, C);
                value = values_.at(e.row(), e.col())[values_.plane_step() * c];
            }
            st_.estimate[index3(x, y, c, st_.m, st_.n)] = value;
        }
    }

    const FilterState& st_;
    Weigher<K> weigher_;
    std::vector<unsigned char> processed_;
    SourcePlanes values_;  // Ma, window rows contiguous
};

}  // namespace

template <KernelSource K>
void estimate_pixelwise(const FilterState& st, const CallSetup& setup) {
    const PixelEstimator<K> estimator(st, setup);
    const int64_t capacity = max_window_size(st);
    const double work = double(st.m) * st.n * double(capacity);
    // One row per chunk: rows are pulled as workers free up, so masked or
    // clipped rows balance out.
    const unsigned workers = choose_workers(setup.requested_threads, st.m, work);
    std::vector<PixelScratch> scratch;
    scratch.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) scratch.emplace_back(capacity, st.d, st.s, st.use_median);
    parallel_chunks(workers, st.m, [&](int64_t x, unsigned worker) {
        estimator.run_row(static_cast<int32_t>(x), scratch[worker]);
    });
}

template void estimate_pixelwise<KernelSource::scalar>(const FilterState&, const CallSetup&);
template void estimate_pixelwise<KernelSource::map>(const FilterState&, const CallSetup&);

}  // namespace tessmere
