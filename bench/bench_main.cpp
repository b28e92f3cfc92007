// SPDX-License-Identifier: BSD-3-Clause
// tessmere_bench: times every mode of the engine against the plain serial
// reference (and checks the outputs agree bit for bit), then the denoising
// job against OpenCV's non-local means.
//
//   tessmere_bench [--size N] [--threads N] [--repeats N] [--modes-only] [--job-only] [--kernel-only] [--pipeline-only] [--pipeline-side N]... [--no-reference] [--mode NAME] [--job-T T]
//
// --no-reference times the engine alone and only compares its thread counts;
// --mode NAME (mean, median, patch-wise, "tessmere1 map") times one mode;
// --job-T sets the kernel width of the denoising job; --pipeline-side, once
// per side, the image sides of the pipeline's table (512, 2048, 4096).
// TESSMERE_NUM_THREADS sets the thread count when --threads is not given.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "denoise_job.hpp"
#include "dispatch.hpp"
#include "mode_table.hpp"
#include "offset_major_rate.hpp"
#include "pipeline_steps.hpp"
#include "parallel.hpp"

int main(int argc, char** argv) {
    bench::ModeTableOptions modes;
    modes.threads = tessmere::parse_thread_count(std::getenv("TESSMERE_NUM_THREADS"));
    bool run_modes = true, run_job = true, run_kernel = true, run_pipeline = true;
    double job_T = bench::job_kernel_width;
    std::vector<int32_t> pipeline_sides;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        auto value = [&]() -> int {
            if (a + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return std::atoi(argv[++a]);
        };
        if (arg == "--size") modes.size = value();
        else if (arg == "--threads") modes.threads = static_cast<unsigned>(value());
        else if (arg == "--repeats") modes.repeats = value();
        else if (arg == "--modes-only") run_job = run_kernel = run_pipeline = false;
        else if (arg == "--kernel-only") run_modes = run_job = run_pipeline = false;
        else if (arg == "--pipeline-only") run_modes = run_job = run_kernel = false;
        else if (arg == "--pipeline-side") pipeline_sides.push_back(value());
        else if (arg == "--no-reference") modes.reference = false;
        else if (arg == "--mode" && a + 1 < argc) modes.only = argv[++a];
        else if (arg == "--job-T" && a + 1 < argc) job_T = std::atof(argv[++a]);
        else if (arg == "--job-only") run_modes = run_kernel = run_pipeline = false;
        else {
            std::fprintf(stderr, "usage: %s [--size N] [--threads N] [--repeats N] [--modes-only] [--job-only] [--kernel-only] [--pipeline-only] [--pipeline-side N]... [--no-reference] [--mode NAME] [--job-T T]\n", argv[0]);
            return 2;
        }
    }
    bool ok = true;
    std::printf("Engine: %s kernels, %s exp (TESSMERE_CPU, TESSMERE_EXP)\n",
                tessmere::name_of(tessmere::active_instruction_set()),
                tessmere::batched_exp_active() ? "batched" : "scalar");
    if (run_modes) ok = bench::run_mode_table(modes) && ok;
    if (run_kernel) {
        std::printf("\n");
        ok = bench::run_offset_major_rates(modes.threads, std::max(3, modes.repeats), 512) && ok;
    }
    if (run_pipeline) {
        std::printf("\n");
        if (pipeline_sides.empty()) pipeline_sides = {512, 2048, 4096};
        bench::run_pipeline_steps(modes.threads, std::max(2, modes.repeats), pipeline_sides);
    }
    if (run_job) {
        // On the threads asked for (all by default), then on one.
        for (unsigned threads : {modes.threads, 1u}) {
            std::printf("\n");
            ok = bench::run_denoise_job(threads, std::max(3, modes.repeats + 2), job_T) && ok;
            if (modes.threads == 1) break;
        }
    }
    if (!ok) std::fprintf(stderr, "tessmere_bench: an engine output differs from the reference\n");
    return ok ? 0 : 1;
}
