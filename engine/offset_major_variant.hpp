// SPDX-License-Identifier: BSD-3-Clause
// The entry point of one compiled variant of the offset-major kernel
// (isa.hpp); offset_major.cpp makes the call's plan and picks the variant.
#pragma once

#include "isa.hpp"
#include "offset_major.hpp"
#include "offset_major_plan.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

// Fills the plan's features and widths and job.E.
void denoise_offset_major_variant(const OffsetMajorJob& job, OffsetMajorPlan& plan, Cancellation* cancel);

}  // namespace TESSMERE_ISA
}  // namespace tessmere
