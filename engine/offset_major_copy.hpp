// SPDX-License-Identifier: BSD-3-Clause
// The entry point of one compiled copy of the offset-major kernel
// (isa.hpp); offset_major.cpp picks the copy.
#pragma once

#include "isa.hpp"
#include "offset_major.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

void denoise_offset_major_copy(const OffsetMajorJob& job, const OffsetMajorOptions& options, Cancellation* cancel);

}  // namespace TESSMERE_ISA
}  // namespace tessmere
