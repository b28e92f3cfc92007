// SPDX-License-Identifier: BSD-3-Clause
// The choice of the kernels' variant. That both variants compute the same bits
// is checked by running the differential tests under each (CMakeLists).
#include <gtest/gtest.h>

#include "dispatch.hpp"

namespace {

using tessmere::InstructionSet;

TEST(InstructionSet, AvxTwoOnlyWhereProcessorAndModuleHaveItAndNotForcedOff) {
    const struct {
        const char* setting;
        bool processor, built;
        InstructionSet expected;
    } rows[] = {
        {nullptr, true, true, InstructionSet::avx2},
        {"", true, true, InstructionSet::avx2},
        {"avx2", true, true, InstructionSet::avx2},
        {"baseline", true, true, InstructionSet::baseline},
        {"Baseline", true, true, InstructionSet::avx2},  // only the exact word forces it
        {nullptr, false, true, InstructionSet::baseline},
        {"avx2", false, true, InstructionSet::baseline},  // never what the processor lacks
        {nullptr, true, false, InstructionSet::baseline},
        {"baseline", false, false, InstructionSet::baseline},
    };
    for (const auto& r : rows)
        EXPECT_EQ(tessmere::choose_instruction_set(r.setting, r.processor, r.built), r.expected)
            << (r.setting ? r.setting : "(unset)") << " processor " << r.processor << " built " << r.built;
}

}  // namespace
