// SPDX-License-Identifier: BSD-3-Clause
// A plain serial implementation of the whole filter, written for clarity
// rather than speed: planar features, a full ma x na weight grid, one loop
// per rule. The engine must agree with it bit for bit.
#pragma once

#include "filter_job.hpp"

namespace reference {

// Fills job.estimate, job.best_x, job.best_y (zero-filled by the caller).
void run_filter(const tessmere::FilterJob& job, bool per_pixel_width);

}  // namespace reference
