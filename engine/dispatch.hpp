// SPDX-License-Identifier: BSD-3-Clause
// Which compiled copy of the engine's kernels run_filter uses (isa.hpp).
#pragma once

namespace tessmere {

enum class InstructionSet { baseline, avx2 };

// The copy for a processor: AVX2 where the processor has AVX2 and FMA and
// the module holds that copy, unless `setting` (the environment variable
// TESSMERE_CPU) is "baseline". Every copy computes the same bits.
InstructionSet choose_instruction_set(const char* setting, bool processor_has_avx2, bool copy_built);

// The choice of this process, made on first use.
InstructionSet active_instruction_set();

const char* name_of(InstructionSet set);

}  // namespace tessmere
