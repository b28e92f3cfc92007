// SPDX-License-Identifier: BSD-3-Clause
#include "pipeline_steps.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "denoise_pipeline.hpp"
#include "scene.hpp"

namespace bench {

namespace {

// The job's default settings at sigma = 25 of 255 (grey; RGB in opponent
// colour with a width per pixel).
struct Setting {
    const char* name;
    // Channels, basis vectors per patch and search radius, passed to the job under the same names.
    int32_t c, k, search_radius;
    bool opponent;
    double gain, chroma_strength;
    bool pair_widths;  // one weight per pair of pixels (DenoisePipelineJob::pair_widths)
};

// A uint8 picture of c channels: the synthetic scene, the chroma channels
// shifted copies of it.
std::vector<uint8_t> picture(int32_t side, int32_t c) {
    const Image im = synthetic_image(side, side, 25.0 / 255.0, 9);
    const int64_t pixels = int64_t{side} * side;
    std::vector<uint8_t> I(static_cast<size_t>(pixels * c));
    for (int32_t ch = 0; ch < c; ++ch)
        for (int64_t t = 0; t < pixels; ++t) {
            // The scene is on a [0, 1] scale. Channel ch reads it 5 * ch samples further on,
            // wrapping at the end, so channel 2 starts at sample 10.
            const double v = 255.0 * im.v[static_cast<size_t>((t + 5 * ch) % pixels)];
            // Noise can push a value outside 0..255, and converting such a double to uint8_t would
            // be undefined, so the clamp has to come before the cast.
            I[static_cast<size_t>(ch * pixels + t)] = static_cast<uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
        }
    return I;
}

}  // namespace

// Only measures and prints: the output picture J is not compared with anything. Each row shows the
// run with the smallest total.
void run_pipeline_steps(unsigned threads, int repeats, const std::vector<int32_t>& sides) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    // The last two rows differ only in pair_widths, so comparing their times shows what that
    // option costs.
    const Setting settings[] = {{"grey", 1, 10, 7, false, 0.0, 1.0, false},
                                {"colour", 3, 16, 5, true, -0.3, 2.1, false},
                                {"pairs", 3, 16, 5, true, -0.3, 2.1, true}};
    std::printf("Compiled pipeline of tessmere_denoise, step by step (s; uint8 input, sigma 25 settings, %u cores; "
                "best of %d, one run at 4096)\n",
                std::thread::hardware_concurrency(), repeats);
    std::printf("%-7s %5s %7s %7s %7s %7s %7s %7s %7s %8s %9s\n", "image", "side", "threads", "read", "widths",
                "colour", "project", "filter", "write", "total", "filter ns");
    for (const Setting& s : settings)
        for (int32_t side : sides) {
            const std::vector<uint8_t> I = picture(side, s.c);
            std::vector<uint8_t> J(I.size());
            // Samples in a 7 x 7 patch across all channels: 49 for grey, 147 for colour. The 7
            // follows from job.p = 3, so the two must change together.
            const int64_t D = 49 * int64_t{s.c};
            std::vector<double> basis(static_cast<size_t>(D * s.k), 0.0), mean(static_cast<size_t>(D), 0.5);
            // Each basis vector picks out one patch sample, in place of components computed from
            // the picture. Vector j has its 1 at position 7j modulo D; for grey, vector 7 wraps
            // from 49 to 0 and repeats vector 0.
            for (int32_t j = 0; j < s.k; ++j) basis[static_cast<size_t>(j * D + (j * 7) % D)] = 1.0;
            tessmere::DenoisePipelineJob job;
            job.m = job.n = side, job.c = s.c, job.I = I.data(), job.J = J.data();
            job.type = tessmere::SampleType::uint8, job.scale = 256.0;
            job.p = 3, job.k = s.k, job.basis = basis.data(), job.mean = mean.data();
            job.search_radius = s.search_radius, job.T = 0.08, job.contrast_gain = s.gain;
            // The noise is a variance on the scale set by job.scale: (25 / 256) squared, about
            // 0.0095.
            job.noise = std::pow(25.0 / 256.0, 2.0), job.opponent = s.opponent;
            job.chroma_strength = s.chroma_strength, job.pair_widths = s.pair_widths, job.tile = 1100;
            for (unsigned t : {1u, threads}) {
                tessmere::DenoisePipelineTimes best;
                // Infinity lets the first run always become the best so far.
                double best_total = INFINITY;
                for (int r = 0; r < (side >= 4096 ? 1 : repeats); ++r) {
                    tessmere::DenoisePipelineTimes times;
                    tessmere::DenoisePipelineOptions options;
                    // The call reports its step times through this pointer, so TIMES has to
                    // outlive the call and is fresh for every run.
                    options.threads = t, options.times = &times;
                    tessmere::denoise_pipeline(job, options);
                    // The total is the sum of the reported steps, not a clock around the call, so
                    // anything spent outside them is not in it.
                    const double total =
                        times.read + times.widths + times.colour + times.project + times.filter + times.write;
                    // All the steps are kept from one run instead of taking each step's own
                    // minimum, so the printed columns add up to the total.
                    if (total < best_total) best_total = total, best = times;
                }
                // Used for the last column alone, which divides only the filter step's time by the
                // candidates.
                const double candidates = tessmere::offset_major_candidates(side, side, s.search_radius);
                std::printf("%-7s %5d %7u %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f %8.3f %9.2f\n", s.name, side, t,
                            best.read, best.widths, best.colour, best.project, best.filter, best.write, best_total,
                            best.filter / candidates * 1e9);
                // With one thread requested, both loop values are 1 and the second would repeat
                // the row.
                if (threads == 1) break;
            }
        }
}

}  // namespace bench
