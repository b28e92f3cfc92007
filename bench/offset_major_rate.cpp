// SPDX-License-Identifier: BSD-3-Clause
#include "offset_major_rate.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "offset_major.hpp"
#include "random_case.hpp"
#include "scene.hpp"
#include "timing.hpp"

namespace bench {

namespace {

constexpr int32_t search_radius = 7;
constexpr double noise = 25.0 / 255.0;
constexpr double kernel_width = 0.06;  // on the [0, 1] scale of the picture
// Both paths widen the kernel by this for the chroma channels: 1.5 * 0.06 = 0.09. They must share
// it, or their results could not be compared.
constexpr double chroma_factor = 1.5;

struct Setting {
    const char* name;
    int32_t channels;  // 1: grey; 3: luminance and two chroma channels
    int32_t d;
};

// The picture's channels: the noisy picture, then shifted copies of it.
std::vector<double> channels_of(const Image& im, int32_t c) {
    const int64_t pixels = int64_t{im.rows} * im.cols;
    // The channels lie one after another, each of PIXELS values. The shift of 3 samples per
    // channel wraps at the end of the picture: sample 0 of channel 2 is 0.3 times sample 6 of the
    // picture.
    std::vector<double> V(static_cast<size_t>(pixels * c));
    for (int32_t ch = 0; ch < c; ++ch)
        for (int64_t t = 0; t < pixels; ++t) V[static_cast<size_t>(ch * pixels + t)] = im.v[static_cast<size_t>(
            (t + 3 * ch) % pixels)] * (ch == 0 ? 1.0 : 0.3);
    return V;
}

// The module path: one patch-wise call per group of channels.
std::vector<double> module_path(const Image& im, const std::vector<double>& V, const std::vector<double>& F,
                                const Setting& s, unsigned threads) {
    const int64_t pixels = int64_t{im.rows} * im.cols;
    std::vector<double> E(V.size());
    // Group 0 is channel 0 alone and group 1 the rest: channels 1 and 2 of three. For grey the
    // second count is 0, and the loop stops after the first group.
    const int32_t first[] = {0, 1}, count[] = {1, s.channels - 1};
    for (int g = 0; g < (s.channels == 1 ? 1 : 2); ++g) {
        testing_support::Case c = self_filter_case(im, F, s.d, g == 0 ? kernel_width : chroma_factor * kernel_width,
                                                   search_radius);
        // The case was built to filter the picture itself; the channel count and data are replaced
        // by this group's slice of V, while the features and their distances stay the same.
        c.s = count[g];
        c.Ma.assign(V.begin() + first[g] * pixels, V.begin() + (first[g] + count[g]) * pixels);
        c.use_patchwise = true;
        const testing_support::Outputs out = testing_support::run_engine(c, threads);
        // Each group's estimate goes back to its channels' place, so E has the layout of V and can
        // be compared element by element with kernel_path's result.
        std::copy(out.estimate.begin(), out.estimate.end(), E.begin() + first[g] * pixels);
    }
    return E;
}

// The kernel under test: all channels in one call, with a factor per channel in place of
// module_path's separate calls. For colour the factors are 1, 1.5 and 1.5, the same widths the two
// groups get there.
std::vector<double> kernel_path(const Image& im, const std::vector<double>& V, const std::vector<double>& F,
                                const Setting& s, unsigned threads) {
    std::vector<double> E(V.size());
    std::vector<double> factors(static_cast<size_t>(s.channels), chroma_factor);
    factors[0] = 1.0;
    // The job holds plain pointers into V, F, factors and E, so these must stay alive and
    // unresized until the call returns; E is therefore given its full size beforehand.
    tessmere::OffsetMajorJob job;
    job.m = im.rows, job.n = im.cols, job.c = s.channels, job.d = s.d;
    job.V = V.data();
    job.F = F.data();
    job.search_radius = search_radius;
    job.T = kernel_width;
    job.factors = factors.data();
    job.E = E.data();
    tessmere::OffsetMajorOptions options;
    options.threads = threads;
    tessmere::denoise_offset_major(job, options);
    return E;
}

}  // namespace

bool run_offset_major_rates(unsigned threads, int repeats, int size) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    const Image im = synthetic_image(size, size, noise, 5);
    // One count divides the times of both paths, so it sets the scale of the ns columns but
    // cancels out of their ratio.
    const double candidates = tessmere::offset_major_candidates(size, size, search_radius);
    std::printf("Filter step of the denoising job: %d x %d, r = %d, 7 x 7 blocks, %u cores; ns per candidate "
                "(%.0f candidates per channel group), medians of %d runs\n",
                size, size, search_radius, std::thread::hardware_concurrency(), candidates, repeats);
    std::printf("%-32s %8s %12s %12s %8s %10s\n", "setting", "threads", "module ns", "kernel ns", "ratio",
                "max diff");
    bool ok = true;
    const Setting settings[] = {{"grey, d = 10", 1, 10}, {"colour, d = 12, luma + chroma", 3, 12}};
    for (const Setting& s : settings) {
        // Features and channels are prepared once per setting, outside the timed calls, so only
        // the filter step is measured.
        const std::vector<double> F = pca_patch_features(im, 3, s.d, threads);
        const std::vector<double> V = channels_of(im, s.channels);
        for (unsigned t : {1u, threads}) {
            std::vector<double> ref, ours;
            std::vector<double> module_times, kernel_times;
            // In turns, so both see the same load on a shared machine.
            for (int r = 0; r < repeats; ++r) {
                module_times.push_back(seconds_once([&] { ref = module_path(im, V, F, s, t); }));
                kernel_times.push_back(seconds_once([&] { ours = kernel_path(im, V, F, s, t); }));
            }
            // Compares the outputs of the last round. Since ref and ours start empty, repeats must
            // be at least 1 for the check and the medians to mean anything.
            double diff = 0.0;
            for (size_t k = 0; k < ref.size(); ++k) diff = std::max(diff, std::fabs(ref[k] - ours[k]));
            ok = ok && diff <= 1e-6;  // values of order 1; distances in single precision
            // Seconds to nanoseconds per candidate: 0.02 s over 10 million candidates is 2 ns. The
            // printed ratio tm / tk is above 1 when the kernel is faster.
            const double tm = median_of(module_times) / candidates * 1e9, tk = median_of(kernel_times) / candidates * 1e9;
            std::printf("%-32s %8u %12.2f %12.2f %8.2f %10.1e\n", s.name, t, tm, tk, tm / tk, diff);
            // With a single thread the second pass of the loop would only repeat this row.
            if (threads == 1) break;
        }
    }
    return ok;
}

}  // namespace bench
