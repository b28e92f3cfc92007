// SPDX-License-Identifier: BSD-3-Clause
// Which compiled variant of the engine's kernels run_filter uses (isa.hpp).
#pragma once

#include <cstdint>

// Declares a kernel's entry points in the namespace of every per-CPU variant
// this build compiles (isa.hpp), so that the baseline code choosing between
// them can call each without that variant's headers.
#ifdef TESSMERE_DISPATCH_AVX2
#define TESSMERE_DECLARE_IN_VARIANTS(...) \
    namespace baseline {                  \
    __VA_ARGS__                           \
    }                                     \
    namespace avx2 {                      \
    __VA_ARGS__                           \
    }
#else
#define TESSMERE_DECLARE_IN_VARIANTS(...) \
    namespace baseline {                  \
    __VA_ARGS__                           \
    }
#endif

namespace tessmere {

enum class InstructionSet { baseline, avx2 };

// The variant for a processor: AVX2 where the processor has AVX2 and FMA and
// the module holds that variant, unless `setting` (the environment variable
// TESSMERE_CPU) is "baseline". Every variant computes the same bits.
InstructionSet choose_instruction_set(const char* setting, bool processor_has_avx2, bool variant_built);

// The choice of this process, made on first use.
InstructionSet active_instruction_set();

const char* name_of(InstructionSet set);

// Whether the chosen variant computes exponentials several lanes at a time
// (batched_exp.hpp): only where it has such lanes, they agreed bit for bit
// with std::exp when checked on first use, and the environment variable
// TESSMERE_EXP is not "scalar".
bool batched_exp_active();

// exp of each argument through the AVX2 variant's lanes whenever the processor
// has AVX2, whatever the check found, else through std::exp. For tests.
void exp_through_lanes(const double* x, double* out, int64_t count);

}  // namespace tessmere
