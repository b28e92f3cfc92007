// SPDX-License-Identifier: BSD-3-Clause
// The entry point of one compiled variant of the Wiener stage (isa.hpp);
// wiener_stage.cpp picks the variant.
#pragma once

#include "isa.hpp"
#include "wiener_stage.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

void wiener_stage_variant(const WienerStageJob& job, const WienerStageOptions& options, Cancellation* cancel);

}  // namespace TESSMERE_ISA
}  // namespace tessmere
