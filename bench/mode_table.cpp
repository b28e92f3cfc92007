// SPDX-License-Identifier: BSD-3-Clause
#include "mode_table.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "parallel.hpp"
#include "random_case.hpp"
#include "scene.hpp"
#include "timing.hpp"

namespace bench {

namespace {

using testing_support::Case;
using testing_support::Outputs;

// The name is both the row's label and the string that ModeTableOptions::only must equal; the
// flags are copied into the Case before timing.
struct Mode {
    const char* name;
    bool median, patchwise, map;
};

constexpr Mode modes[] = {
    {"mean", false, false, false},
    {"median", true, false, false},
    {"patch-wise", false, true, false},
    {"tessmere1 map", false, false, true},
};


// How well this machine scales right now: the same exp loop on one thread
// and on every thread, each thread doing the one-thread amount of work.
double machine_scaling(unsigned threads) {
    static std::atomic<double> sink{0.0};  // keeps the loop from being optimised away
    auto work = [] {
        double s = 0.0;
        for (int r = 0; r < 2000; ++r)
            for (int i = 0; i < 4096; ++i) s += std::exp(-0.01 * (i % 500) - 0.001 * r);
        // Every thread stores its own total once, after its loops, so the shared atomic adds no
        // contention to the timed work.
        sink = s;
    };
    const double one = seconds_once(work);
    const double all = seconds_once([&] {
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
        for (auto& t : pool) t.join();
    });
    // The threads together do THREADS times the work of the single run, so perfect scaling gives
    // THREADS. With 8 threads, 0.1 s alone and 0.2 s together give 8 * 0.1 / 0.2 = 4. Starting and
    // joining the threads counts in the second time.
    return threads * one / all;
}

}  // namespace

bool run_mode_table(const ModeTableOptions& o) {
    const unsigned threads = o.threads ? o.threads : std::max(1u, std::thread::hardware_concurrency());
    const Image image = synthetic_image(o.size, o.size, 0.08, 7);
    const std::vector<double> features = pca_patch_features(image, 3, o.depth);
    // The features are scaled by sqrt(d / 49), so their distances are those
    // of the whole 7 x 7 patches; this width weighs them as 0.12 did before.
    const double T = 0.12 * std::sqrt(o.depth / 49.0);
    // At depth 8 the width T is 0.12 * sqrt(8 / 49), about 0.048. The map filled in below runs
    // from 0.75 T at the first pixel to just under 1.25 T at the opposite corner.
    Case base = self_filter_case(image, features, o.depth, T, o.radius);
    // A kernel-width map that varies smoothly over the image.
    for (int32_t y = 0; y < base.n; ++y)
        for (int32_t x = 0; x < base.m; ++x)
            base.Tm[x + int64_t{base.m} * y] = T * (0.75 + 0.5 * double(x + y) / (base.m + base.n));
    const double cands = candidate_count(base);

    std::printf("Modes: %d x %d image, d = %d, r = %d, %.0f candidates per call, %u threads\n",
                o.size, o.size, o.depth, o.radius, cands, threads);
    std::printf("(an exp loop with no shared data runs %.1fx faster on %u threads than on one here now)\n",
                machine_scaling(threads), threads);
    std::printf("%-14s %10s %9s %10s %9s %10s %9s %9s %9s %8s %s\n", "mode", "serial s", "ns/cand",
                "1-thread s", "ns/cand", "all s", "ns/cand", "x serial", "x 1-thr", "scaling",
                "identical");
    bool all_identical = true;
    for (const Mode& mode : modes) {
        // A name that matches no mode skips every row, and the function then returns true.
        if (!o.only.empty() && o.only != mode.name) continue;
        // A fresh copy per mode, so the flags of one row do not carry over to the next.
        Case c = base;
        c.use_median = mode.median;
        c.use_patchwise = mode.patchwise;
        c.per_pixel_width = mode.map;
        Outputs expected, single, all;
        // The reference is timed once, not as a median. Without it the time is 0, and the serial
        // columns and the ratios built on them print as 0.
        const double t_ref = o.reference ? seconds_once([&] { expected = testing_support::run_reference(c); }) : 0.0;
        // Half the repeats by integer division, but at least one: 5 repeats give 2 runs here, and
        // 1 gives 1.
        const double t_one = median_seconds(std::max(1, o.repeats / 2), [&] { single = testing_support::run_engine(c, 1); });
        const double t_all = median_seconds(o.repeats, [&] { all = testing_support::run_engine(c, threads); });
        // With no reference the one-thread output takes its place, so the comparison below comes
        // down to all threads against one.
        if (!o.reference) expected = single;
        const bool same = testing_support::first_difference(single, expected).empty() &&
                          testing_support::first_difference(all, expected).empty();
        // A difference in one mode is remembered while the remaining modes still run and print.
        all_identical = all_identical && same;
        std::printf("%-14s %10.3f %9.1f %10.3f %9.2f %10.4f %9.3f %9.1f %9.1f %8.1f %s\n", mode.name,
                    t_ref, t_ref / cands * 1e9, t_one, t_one / cands * 1e9, t_all, t_all / cands * 1e9,
                    t_ref / t_all, t_ref / t_one, t_one / t_all, same ? "yes" : "NO");
        // Shows each row as soon as its mode is done, even when the output goes to a pipe or a
        // file.
        std::fflush(stdout);
    }
    return all_identical;
}

}  // namespace bench
