// SPDX-License-Identifier: BSD-3-Clause
// The denoising job's filter step, timed in ns per candidate: the
// offset-major kernel against the modules' patch-wise path on the same
// image and features, grey and colour, one thread and all cores.
#pragma once

namespace bench {

// Prints the table; `threads` 0 means every core. Returns false when the
// kernel's result is not within 1e-6 of the module path's (values of order 1).
bool run_offset_major_rates(unsigned threads, int repeats, int size);

}  // namespace bench
