// SPDX-License-Identifier: BSD-3-Clause
// The denoising job users compare: a 512 x 512 photograph with Gaussian
// noise, tessmere against OpenCV's fastNlMeansDenoising, both on all cores.
#pragma once

namespace bench {

// tessmere's kernel width for the job, on the 0-255 scale.
inline constexpr double job_kernel_width = 6.0;

// Prints times (medians of `repeats` runs) and PSNRs; returns false only
// when the job could not run because the photograph is missing. Without
// OpenCV it says so and passes.
bool run_denoise_job(unsigned threads, int repeats, double kernel_width = job_kernel_width);

}  // namespace bench
