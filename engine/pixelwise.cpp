// Pixel-wise estimation: each processed target pixel gets the weighted mean
// or the weighted median of the source values in its own window.
#include <vector>

#include "estimators.hpp"
#include "median.hpp"
#include "parallel.hpp"
#include "weighting.hpp"

namespace tessmere {

namespace {

struct PixelScratch {
    std::vector<double> weights;    // window order
    std::vector<double> quotients;  // weight / S, shared by all channels
    std::vector<MedianEntry> list;

    PixelScratch(int64_t capacity, bool median)
        : weights(static_cast<size_t>(capacity)),
          quotients(median ? 0 : static_cast<size_t>(capacity)),
          list(median ? static_cast<size_t>(capacity) : 0) {}
};

template <KernelSource K>
class PixelEstimator {
public:
    PixelEstimator(const FilterState& st, const CallSetup& setup)
        : st_(st), setup_(setup), weigher_(st, setup.target, setup.source),
          processed_(processed_pixels(st)) {}

    void run_rows(int32_t x_begin, int32_t x_end, PixelScratch& scratch) const {
        for (int32_t x = x_begin; x < x_end; ++x)
            for (int32_t y = 0; y < st_.n; ++y)
                if (processed_[index2(x, y, st_.m)]) estimate_pixel(x, y, scratch);
    }

private:
    void estimate_pixel(int32_t x, int32_t y, PixelScratch& scratch) const {
        const Window win = search_window(st_, x, y);
        BestMatch best;
        const double S = weigher_.weigh(x, y, win, scratch.weights.data(), best);
        const int64_t p = index2(x, y, st_.m);
        st_.best_x[p] = static_cast<double>(best.i);
        st_.best_y[p] = static_cast<double>(best.j);
        if (st_.use_median)
            median_channels(x, y, win, S, scratch);
        else
            mean_channels(x, y, win, S, scratch);
    }

    void mean_channels(int32_t x, int32_t y, const Window& win, double S,
                       PixelScratch& scratch) const {
        const int64_t count = win.size();
        double* q = scratch.quotients.data();
        for (int64_t t = 0; t < count; ++t) q[t] = scratch.weights[t] / S;
        const int64_t plane = int64_t{st_.ma} * st_.na;
        for (int32_t c = 0; c < st_.s; ++c) {
            const double* values = st_.Ma + plane * c;
            double sum = 0.0;
            int64_t t = 0;
            for (int64_t i = win.i0; i <= win.i1; ++i) {
                for (int64_t j = win.j0; j <= win.j1; ++j, ++t) {
                    // A zero quotient times a finite value adds nothing.
                    if (q[t] == 0.0 && setup_.source_finite) continue;
                    sum = sum + q[t] * values[index2(i, j, st_.ma)];
                }
            }
            st_.estimate[index3(x, y, c, st_.m, st_.n)] = sum;
        }
    }

    void median_channels(int32_t x, int32_t y, const Window& win, double S,
                         PixelScratch& scratch) const {
        const int64_t count = win.size();
        // The pixel's own candidate is taken off the sum when it lies in its
        // window; otherwise nothing is.
        const double own = win.contains(x, y) ? scratch.weights[win.offset(x, y)] : 0.0;
        const double C = (S - own) * 0.5;
        const int64_t plane = int64_t{st_.ma} * st_.na;
        for (int32_t c = 0; c < st_.s; ++c) {
            double value = 0.0;  // an empty window gives 0, as in mean mode
            if (count > 0) {
                const double* values = st_.Ma + plane * c;
                int64_t t = 0;
                for (int64_t i = win.i0; i <= win.i1; ++i)
                    for (int64_t j = win.j0; j <= win.j1; ++j, ++t)
                        scratch.list[t] = MedianEntry{values[index2(i, j, st_.ma)], t};
                value = weighted_median(scratch.list.data(), count, scratch.weights.data(), C);
            }
            st_.estimate[index3(x, y, c, st_.m, st_.n)] = value;
        }
    }

    const FilterState& st_;
    const CallSetup& setup_;
    Weigher<K> weigher_;
    std::vector<unsigned char> processed_;
};

}  // namespace

template <KernelSource K>
void estimate_pixelwise(const FilterState& st, const CallSetup& setup) {
    const PixelEstimator<K> estimator(st, setup);
    const int64_t capacity = max_window_size(st);
    const double work = double(st.m) * st.n * double(capacity);
    // Rows are handed out in small chunks so that masked or clipped rows
    // balance out across workers.
    const int64_t rows_per_chunk = std::max<int64_t>(1, st.m / 64);
    const int64_t chunks = (st.m + rows_per_chunk - 1) / rows_per_chunk;
    const unsigned workers = choose_workers(setup.requested_threads, chunks, work);
    std::vector<PixelScratch> scratch;
    scratch.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) scratch.emplace_back(capacity, st.use_median);
    parallel_chunks(workers, chunks, [&](int64_t chunk, unsigned worker) {
        const int64_t x0 = chunk * rows_per_chunk;
        const int64_t x1 = std::min<int64_t>(st.m, x0 + rows_per_chunk);
        estimator.run_rows(static_cast<int32_t>(x0), static_cast<int32_t>(x1), scratch[worker]);
    });
}

template void estimate_pixelwise<KernelSource::scalar>(const FilterState&, const CallSetup&);
template void estimate_pixelwise<KernelSource::map>(const FilterState&, const CallSetup&);

}  // namespace tessmere
