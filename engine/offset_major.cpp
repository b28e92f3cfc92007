// SPDX-License-Identifier: BSD-3-Clause
#include "offset_major.hpp"

#include <algorithm>

#include "dispatch.hpp"

namespace tessmere {

// Each compiled variant's entry point (offset_major_variant.hpp), declared
// without that variant's headers, which this file is not compiled for.
#define TESSMERE_VARIANT_ENTRY_POINTS                                                                         \
    void denoise_offset_major_variant(const OffsetMajorJob& job, const OffsetMajorOptions& options, Cancellation* cancel);
namespace baseline {
TESSMERE_VARIANT_ENTRY_POINTS
}
#ifdef TESSMERE_DISPATCH_AVX2
namespace avx2 {
TESSMERE_VARIANT_ENTRY_POINTS
}
#endif
#undef TESSMERE_VARIANT_ENTRY_POINTS

void denoise_offset_major(const OffsetMajorJob& job, const OffsetMajorOptions& options) {
    Cancellation cancel(options.poll);
    Cancellation* stop = options.poll != nullptr ? &cancel : nullptr;
#ifdef TESSMERE_DISPATCH_AVX2
    if (!options.baseline_variant && active_instruction_set() == InstructionSet::avx2)
        return avx2::denoise_offset_major_variant(job, options, stop);
#endif
    baseline::denoise_offset_major_variant(job, options, stop);
}

double offset_major_candidates(int32_t m, int32_t n, int32_t search_radius) {
    // The clipped windows of a line of `len` pixels, summed over the line.
    auto line = [&](int64_t len) {
        double sum = 0.0;
        for (int64_t x = 0; x < len; ++x)
            sum += double(std::min<int64_t>(len - 1, x + search_radius) - std::max<int64_t>(0, x - search_radius) + 1);
        return sum;
    };
    return line(m) * line(n);
}

}  // namespace tessmere
