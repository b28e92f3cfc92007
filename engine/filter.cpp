// SPDX-License-Identifier: BSD-3-Clause
#include "filter.hpp"

#include "estimators.hpp"
#include "grid.hpp"
#include "parallel.hpp"
#include "window.hpp"

namespace tessmere {

namespace {

unsigned workers_for_setup(const FilterJob& st, unsigned threads) {
    return choose_workers(threads, st.ma, double(st.m) * st.n * double(max_window_size(st)));
}

}  // namespace

CallSetup::CallSetup(const FilterJob& st, unsigned threads)
    : requested_threads(threads),
      setup_workers(workers_for_setup(st, threads)),
      source(st.Ha, st.ma, st.na, st.d, setup_workers) {}

template <KernelSource K>
void run_filter(const FilterJob& st, const RunOptions& options) {
    if (st.m <= 0 || st.n <= 0) return;
    const CallSetup setup(st, options.threads);
    if (st.use_patchwise && st.s == 0) {
        // No channel to estimate, only the best matches, which the pixel-wise
        // estimator finds alike without the patch-wise tables over the source
        // grid: with no channels and no features that grid holds no data and
        // may be of any extent.
        FilterJob matches_only = st;
        matches_only.use_patchwise = false;
        matches_only.use_median = false;
        estimate_pixelwise<K>(matches_only, setup);
    } else if (st.use_patchwise) {
        estimate_patchwise<K>(st, setup);
    } else {
        estimate_pixelwise<K>(st, setup);
    }
}

template void run_filter<KernelSource::scalar>(const FilterJob&, const RunOptions&);
template void run_filter<KernelSource::map>(const FilterJob&, const RunOptions&);

}  // namespace tessmere
