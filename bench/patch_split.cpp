// SPDX-License-Identifier: BSD-3-Clause
// tessmere_patch_bench: patch-wise estimation at several thread counts,
// wall time and the process's CPU time side by side, so the cost of the
// rows and columns that parallel regions recompute shows apart from the
// machine's load.
//
//   tessmere_patch_bench [--size N] [--repeats N] [--threads N]...
//
// Every thread count is run once per round, rounds repeated, and the median
// and the best of each reported (the best is the least disturbed by other
// jobs); every output is compared bit for bit with the first
// thread count's.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "random_case.hpp"
#include "scene.hpp"
#include "timing.hpp"

namespace {

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}


}  // namespace

int main(int argc, char** argv) {
    int32_t size = 512;
    int repeats = 5;
    std::vector<unsigned> threads;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (a + 1 >= argc) {
            std::fprintf(stderr, "usage: %s [--size N] [--repeats N] [--threads N]...\n", argv[0]);
            return 2;
        }
        const int v = std::atoi(argv[++a]);
        if (arg == "--size") size = v;
        else if (arg == "--repeats") repeats = v;
        else if (arg == "--threads") threads.push_back(static_cast<unsigned>(v));
        else {
            std::fprintf(stderr, "usage: %s [--size N] [--repeats N] [--threads N]...\n", argv[0]);
            return 2;
        }
    }
    if (threads.empty()) threads = {1u, 4u, std::max(1u, std::thread::hardware_concurrency())};
    const int32_t depth = 8;
    const bench::Image image = bench::synthetic_image(size, size, 0.08, 7);
    testing_support::Case c =
        bench::self_filter_case(image, bench::pca_patch_features(image, 3, depth), depth, 0.12, 10);
    c.use_patchwise = true;
    const double cands = bench::candidate_count(c);
    std::vector<std::vector<double>> wall(threads.size()), cpu(threads.size());
    testing_support::Outputs first;
    bool same = true;
    for (int r = 0; r < repeats; ++r)
        for (size_t t = 0; t < threads.size(); ++t) {
            testing_support::Outputs out;
            const double c0 = cpu_seconds();
            wall[t].push_back(bench::seconds_once([&] { out = testing_support::run_engine(c, threads[t]); }));
            cpu[t].push_back(cpu_seconds() - c0);
            if (r == 0 && t == 0) first = out;
            same = same && testing_support::first_difference(out, first).empty();
        }
    std::printf("patch-wise, %d x %d, d = %d, r = 10, median of %d rounds\n", size, size, depth, repeats);
    std::printf("%8s %10s %10s %12s %12s %10s\n", "threads", "wall s", "ns/cand", "best ns/cand", "cpu ns/cand",
                "x first");
    const double base = bench::median_of(wall[0]);
    for (size_t t = 0; t < threads.size(); ++t) {
        const double w = bench::median_of(wall[t]);
        const double best = *std::min_element(wall[t].begin(), wall[t].end());
        std::printf("%8u %10.4f %10.2f %12.2f %12.2f %10.2f\n", threads[t], w, w / cands * 1e9, best / cands * 1e9,
                    bench::median_of(cpu[t]) / cands * 1e9, base / w);
    }
    std::printf("outputs identical: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
