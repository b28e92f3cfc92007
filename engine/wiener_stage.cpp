// SPDX-License-Identifier: BSD-3-Clause
#include "wiener_stage.hpp"

#include <algorithm>
#include <cmath>

#include "dispatch.hpp"
#include "wiener_stage_support.hpp"

namespace tessmere {

// Supplies the Wiener kernel's buffers, window and work schedule, and hands each call to the
// variant that runs it. The schedule is built in three steps: reference_corners lists the corners
// along one axis, corner_runs cuts such a list into cells, and phase_cells pairs row runs with
// column runs for one of four phases.
std::vector<float> float_zeros(size_t count) { return std::vector<float>(count, 0.0f); }
// Left uninitialised, so a reader must know which entries were written; the kernel tracks that
// with stamps.
std::unique_ptr<float[]> float_buffer(size_t count) { return std::unique_ptr<float[]>(new float[count]); }
std::vector<double> double_zeros(size_t count) { return std::vector<double>(count, 0.0); }
std::vector<uint32_t> stamp_buffer(size_t count) { return std::vector<uint32_t>(count, 0u); }
std::vector<Candidate> candidate_buffer(size_t count) { return std::vector<Candidate>(count, Candidate{0, 0}); }

namespace {

// The modified Bessel function I0, from its power series.
double bessel_i0(double x) {
    double term = 1.0, sum = 1.0;
    const double q = x * x / 4.0;
    for (int k = 1; k < 60; ++k) {
        // Term k is (x^2/4)^k / (k!)^2, got from the one before; at x = 0 the first is 0 and the
        // sum stays 1.
        term *= q / (double(k) * k);
        sum += term;
        if (term < 1e-17 * sum) break;
    }
    return sum;
}

}  // namespace

std::vector<double> kaiser_window(int32_t k, double beta) {
    std::vector<double> w(size_t(k), 1.0);
    // A side of 1 keeps weight 1, since k - 1 would divide by zero.
    if (k > 1)
        for (int32_t x = 0; x < k; ++x) {
            const double r = 2.0 * x / (k - 1) - 1.0;
            w[size_t(x)] = bessel_i0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / bessel_i0(beta);
        }
    std::vector<double> W(size_t(k) * k);
    for (int32_t b = 0; b < k; ++b)
        for (int32_t a = 0; a < k; ++a) W[size_t(a) + size_t(k) * b] = w[size_t(a)] * w[size_t(b)];
    return W;
}

std::vector<uint64_t> key_buffer(size_t count) { return std::vector<uint64_t>(count, 0); }

std::vector<int32_t> reference_corners(int32_t origin, int32_t extent, int32_t whole, int32_t k, int32_t step) {
    std::vector<int32_t> corners;
    const int32_t last = whole - k;
    const int32_t first = origin, end = std::min(origin + extent - k, last);  // global range of local corners
    // Rounds up to the grid of the whole image: origin 5 and step 3 start at 6, local corner 1.
    for (int32_t g = (first + step - 1) / step * step; g <= end; g += step) corners.push_back(g - origin);
    // Adds the image's last corner when the grid misses it and the block holds its patch: whole
    // 21, k 8, step 3 give 0, 3, .., 12, then 13.
    if (last % step != 0 && last >= first && last <= end) corners.push_back(last - origin);
    return corners;
}

// The corners must increase, so that those of one cell are adjacent.
std::vector<CornerRun> corner_runs(const std::vector<int32_t>& corners, int32_t origin, int32_t side) {
    std::vector<CornerRun> out;
    for (int32_t t = 0; t < int32_t(corners.size());) {
        const int32_t cell = (corners[size_t(t)] + origin) / side;
        int32_t u = t;
        while (u < int32_t(corners.size()) && (corners[size_t(u)] + origin) / side == cell) ++u;
        out.push_back({t, u, cell % 2});
        t = u;
    }
    return out;
}

// The low bit of parity picks the rows, the high bit the columns: 2 means even rows, odd columns.
std::vector<Cell> phase_cells(const std::vector<CornerRun>& rows, const std::vector<CornerRun>& cols, int32_t parity) {
    std::vector<Cell> out;
    for (const CornerRun& c : cols)
        for (const CornerRun& r : rows)
            if (r.parity == parity % 2 && c.parity == parity / 2) out.push_back({r.begin, r.end, c.begin, c.end});
    return out;
}

// Each compiled variant's entry point (wiener_stage_variant.hpp), declared
// without that variant's headers, which this file is not compiled for.
TESSMERE_DECLARE_IN_VARIANTS(
    void wiener_stage_variant(const WienerStageJob& job, const WienerStageOptions& options, Cancellation* cancel);
)

void wiener_stage(const WienerStageJob& job, const WienerStageOptions& options) {
    Cancellation cancel(options.poll);
    // Stays null without a poll, which lets the kernel skip its checks.
    Cancellation* stop = options.poll != nullptr ? &cancel : nullptr;
#ifdef TESSMERE_DISPATCH_AVX2
    if (!options.baseline_variant && active_instruction_set() == InstructionSet::avx2)
        return avx2::wiener_stage_variant(job, options, stop);
#endif
    baseline::wiener_stage_variant(job, options, stop);
}

}  // namespace tessmere
