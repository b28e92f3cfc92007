// SPDX-License-Identifier: BSD-3-Clause
// A plain serial implementation of the whole filter, written for clarity
// rather than speed: planar features, a full ma x na weight grid, one loop
// per rule. The engine must agree with it bit for bit.
#pragma once

#include "filter_job.hpp"

namespace reference {

// Fills st.estimate, st.best_x, st.best_y (zero-filled by the caller).
void run_filter(const tessmere::FilterJob& st, bool per_pixel_width);

}  // namespace reference
