// SPDX-License-Identifier: BSD-3-Clause
#include "wiener_stage.hpp"

#include "dispatch.hpp"

namespace tessmere {

// Each compiled copy's entry point (wiener_stage_copy.hpp), declared
// without that copy's headers, which this file is not compiled for.
#define TESSMERE_COPY_ENTRY_POINTS \
    void wiener_stage_copy(const WienerStageJob& job, const WienerStageOptions& options, Cancellation* cancel);
namespace baseline {
TESSMERE_COPY_ENTRY_POINTS
}
#ifdef TESSMERE_DISPATCH_AVX2
namespace avx2 {
TESSMERE_COPY_ENTRY_POINTS
}
#endif
#undef TESSMERE_COPY_ENTRY_POINTS

void wiener_stage(const WienerStageJob& job, const WienerStageOptions& options) {
    Cancellation cancel(options.poll);
    Cancellation* stop = options.poll != nullptr ? &cancel : nullptr;
#ifdef TESSMERE_DISPATCH_AVX2
    if (!options.baseline_copy && active_instruction_set() == InstructionSet::avx2)
        return avx2::wiener_stage_copy(job, options, stop);
#endif
    baseline::wiener_stage_copy(job, options, stop);
}

}  // namespace tessmere
