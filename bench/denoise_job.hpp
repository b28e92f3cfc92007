// The denoising job users compare: a 512 x 512 photograph with Gaussian
// noise, tessmere against OpenCV's fastNlMeansDenoising, both on all cores.
#pragma once

namespace bench {

// Prints times and PSNRs; returns false only when the job could not run
// because the photograph is missing. Without OpenCV it says so and passes.
bool run_denoise_job(unsigned threads);

}  // namespace bench
