// SPDX-License-Identifier: BSD-3-Clause
#include "isa.hpp"
#include "filter.hpp"

#include "checked_size.hpp"
#include "estimators.hpp"
#include "grid.hpp"
#include "parallel.hpp"
#include "window.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

namespace {

unsigned workers_for_setup(const FilterJob& st, unsigned threads) {
    return choose_workers(threads, st.ma, double(st.m) * st.n * double(max_window_size(st)));
}

}  // namespace

CallSetup::CallSetup(const FilterJob& st, unsigned threads, KernelSource kernel_source, bool batched,
                     Cancellation* stop)
    : requested_threads(threads),
      setup_workers(workers_for_setup(st, threads)),
      cancel(stop),
      source(st.Ha, st.ma, st.na, st.d, setup_workers, stop),
      kernel(kernel_source),
      batched_exp(batched) {}

template <KernelSource K>
void run_estimators(const FilterJob& st, const RunOptions& options, bool batched_exp) {
    if (st.m <= 0 || st.n <= 0) return;
    // A source with neither channels nor features holds no data, whatever
    // its extents: every feature distance is 0 / 0, which never beats the
    // starting distance, so every best match stays (0, 0) as created, and
    // there is no channel to estimate. Nothing needs to be laid out.
    if (st.s == 0 && st.d == 0) return;
    Cancellation cancel(options.interrupt_poll);
    const CallSetup setup(st, options.threads, K, batched_exp, &cancel);
    if (st.use_patchwise && st.s == 0) {
        // No channel to estimate, only the best matches, which the pixel-wise
        // estimator finds alike without the patch-wise tables over the source
        // grid, which are sized by the source grid although Ma holds no data.
        FilterJob matches_only = st;
        matches_only.use_patchwise = false;
        matches_only.use_median = false;
        estimate_pixelwise(matches_only, setup);
    } else if (st.use_patchwise) {
        estimate_patchwise(st, setup);
    } else {
        estimate_pixelwise(st, setup);
    }
}

template void run_estimators<KernelSource::scalar>(const FilterJob&, const RunOptions&, bool);
template void run_estimators<KernelSource::map>(const FilterJob&, const RunOptions&, bool);

}  // namespace TESSMERE_ISA
}  // namespace tessmere
