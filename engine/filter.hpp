// SPDX-License-Identifier: BSD-3-Clause
// Entry point of the engine: runs the estimator the state selects.
#pragma once

#include "filter_job.hpp"
#include "parallel.hpp"

namespace tessmere {

struct RunOptions {
    unsigned threads = 0;  // 0: every hardware thread (one for small calls)
    // Asked on the calling thread while the workers run; true stops the call.
    InterruptPoll interrupt_poll = nullptr;
};

// Fills job.estimate, job.best_x and job.best_y, which the caller has created
// zero-filled. The result does not depend on the thread count. Throws
// std::bad_alloc when the scratch memory cannot be had, and Cancelled when
// options.interrupt_poll asked for a stop; then the outputs are left
// unspecified.
template <KernelSource K>
void run_filter(const FilterJob& job, const RunOptions& options = {});

extern template void run_filter<KernelSource::scalar>(const FilterJob&, const RunOptions&);
extern template void run_filter<KernelSource::map>(const FilterJob&, const RunOptions&);

}  // namespace tessmere
