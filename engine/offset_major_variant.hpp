// SPDX-License-Identifier: BSD-3-Clause
// The entry point of one compiled variant of the offset-major kernel
// (isa.hpp); offset_major.cpp picks the variant.
#pragma once

#include "isa.hpp"
#include "offset_major.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

void denoise_offset_major_variant(const OffsetMajorJob& job, const OffsetMajorOptions& options, Cancellation* cancel);

}  // namespace TESSMERE_ISA
}  // namespace tessmere
