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

unsigned workers_for_setup(const FilterJob& job, unsigned threads) {
    return choose_workers(threads, job.ma, double(job.m) * job.n * double(max_window_size(job)));
}

}  // namespace

CallSetup::CallSetup(const FilterJob& job, unsigned threads, KernelSource kernel_source, bool batched,
                     Cancellation* stop)
    : requested_threads(threads),
      setup_workers(workers_for_setup(job, threads)),
      cancel(stop),
      source(job.Ha, job.ma, job.na, job.d, setup_workers, stop),
      kernel(kernel_source),
      batched_exp(batched) {}

template <KernelSource K>
void run_estimators(const FilterJob& job, const RunOptions& options, bool batched_exp) {
    if (job.m <= 0 || job.n <= 0) return;
    // A source with neither channels nor features holds no data, whatever
    // its extents: every feature distance is 0 / 0, which never beats the
    // starting distance, so every best match stays (0, 0) as created, and
    // there is no channel to estimate. Nothing needs to be laid out.
    if (job.s == 0 && job.d == 0) return;
    Cancellation cancel(options.interrupt_poll);
    const CallSetup setup(job, options.threads, K, batched_exp, &cancel);
    if (job.use_patchwise && job.s == 0) {
        // No channel to estimate, only the best matches, which the pixel-wise
        // estimator finds alike without the patch-wise tables over the source
        // grid, which are sized by the source grid although Ma holds no data.
        FilterJob matches_only = job;
        matches_only.use_patchwise = false;
        matches_only.use_median = false;
        estimate_pixelwise(matches_only, setup);
    } else if (job.use_patchwise) {
        estimate_patchwise(job, setup);
    } else {
        estimate_pixelwise(job, setup);
    }
}

template void run_estimators<KernelSource::scalar>(const FilterJob&, const RunOptions&, bool);
template void run_estimators<KernelSource::map>(const FilterJob&, const RunOptions&, bool);

}  // namespace TESSMERE_ISA
}  // namespace tessmere
