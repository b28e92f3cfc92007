// SPDX-License-Identifier: BSD-3-Clause
// The denoising job's compiled pipeline (engine/denoise_pipeline.hpp),
// step by step: seconds of each step per image size, grey and colour, one
// thread and all cores, and the filter step in ns per candidate.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// Prints the table for square images of the given sides (the largest run
// once); `threads` 0 means every core.
void run_pipeline_steps(unsigned threads, int repeats, const std::vector<int32_t>& sides);

}  // namespace bench
