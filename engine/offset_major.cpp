// SPDX-License-Identifier: BSD-3-Clause
#include "offset_major.hpp"

#include <algorithm>
#include <cmath>

#include "checked_size.hpp"
#include "dispatch.hpp"
#include "offset_major_plan.hpp"

namespace tessmere {

namespace {

int64_t round_up(int64_t v, int64_t to) { return (v + to - 1) / to * to; }

// Tiles of at most `side` (at least 1) pixels that cover `extent`.
int64_t tiles_along(int64_t extent, int32_t side) { return (extent + std::max(1, side) - 1) / std::max(1, side); }

// Grows a buffer to at least `count` elements; what it held stays.
template <class T>
void reserve_buffer(ScratchBuffer<T>& buffer, int64_t count) {
    const size_t size = buffer_elements<T>(count);
    if (buffer.size() < size) buffer.resize(size);
}

void plan_groups(const OffsetMajorJob& job, OffsetMajorPlan& plan) {
    plan.group_factor.clear();
    plan.group_channels.clear();
    for (int32_t ch = 0; ch < job.c; ++ch) {
        const auto at = std::find(plan.group_factor.begin(), plan.group_factor.end(), job.factors[ch]);
        if (at == plan.group_factor.end()) {
            plan.group_factor.push_back(job.factors[ch]);
            plan.group_channels.push_back({ch});
        } else {
            plan.group_channels[static_cast<size_t>(at - plan.group_factor.begin())].push_back(ch);
        }
    }
}

// Offsets that reach beyond the grid pair no pixel and are left out.
void plan_pairs(OffsetMajorPlan& plan) {
    plan.pairs.clear();
    for (int32_t b = 0; b <= plan.rb; ++b)
        for (int32_t a = b == 0 ? 0 : -static_cast<int32_t>(plan.ra); a <= plan.ra; ++a) plan.pairs.push_back({a, b});
}

// Of a few tile shapes, the one whose rounds of tiles on the workers take
// least: each round costs a tile with its margins, the rows and columns its
// sums recompute (2 * 3 + the search radius). Tall tiles come first: their
// runs down the columns are long.
void choose_tiles(const OffsetMajorJob& job, unsigned threads, double work, OffsetMajorPlan& plan) {
    constexpr int32_t shapes[][2] = {{256, 128}, {256, 96}, {192, 128}, {256, 64}, {192, 96},
                                     {128, 128}, {128, 96}, {128, 64}};
    const int64_t margin = 2 * offset_major_patch_radius;
    double least = INFINITY;
    for (const auto& shape : shapes) {
        const int64_t tiles = tiles_along(job.m, shape[0]) * tiles_along(job.n, shape[1]);
        const int64_t workers = choose_workers(threads, tiles, work);
        const double rounds = double((tiles + workers - 1) / workers);
        const double cost = rounds * double(std::min<int64_t>(shape[0], job.m) + plan.ra + margin) *
                            double(std::min<int64_t>(shape[1], job.n) + plan.rb + margin);
        if (cost < least) least = cost, plan.tile_rows = shape[0], plan.tile_cols = shape[1];
    }
}

}  // namespace

void offset_major_plan(const OffsetMajorJob& job, const OffsetMajorOptions& options, OffsetMajorPlan& plan) {
    constexpr int64_t lanes = offset_major_widest_lanes, block = 2 * offset_major_patch_radius + 1;
    plan_groups(job, plan);
    plan.ra = std::min<int64_t>(job.search_radius, int64_t{job.m} - 1);
    plan.rb = std::min<int64_t>(job.search_radius, int64_t{job.n} - 1);
    plan_pairs(plan);
    const double work = offset_major_candidates(job.m, job.n, job.search_radius);
    plan.tile_rows = options.tile_rows, plan.tile_cols = options.tile_cols;
    if (plan.tile_rows <= 0 || plan.tile_cols <= 0) choose_tiles(job, options.threads, work, plan);
    plan.tiles_down = tiles_along(job.m, plan.tile_rows);
    plan.tiles = plan.tiles_down * tiles_along(job.n, plan.tile_cols);
    plan.workers = choose_workers(options.threads, plan.tiles, work);
    // The most samples a pair's box sums cover down a column: the tile and
    // the tile shifted by -delta.
    const int64_t max_rows = std::min<int64_t>(plan.tile_rows, job.m) + plan.ra;
    plan.column_stride = round_up(max_rows + block - 1 + 3 * lanes, lanes);
    plan.box_stride = round_up(max_rows, lanes);
    const bool per_pixel = job.Tm != nullptr;
    plan.images = plan.groups() * (per_pixel && !job.pair_widths ? 2 : 1);
    plan.pairs_per_column_offset = 2 * plan.ra + 1;

    plan.feature_stride = offset_major_feature_stride(job.m);
    if (job.Fs == nullptr) reserve_buffer(plan.features, offset_major_feature_floats(job.m, job.n, job.d));
    reserve_buffer(plan.constant_a, plan.groups());
    reserve_buffer(plan.constant_s, plan.groups());
    if (per_pixel) {
        // Room past the end for a group of lanes that runs past the grid.
        plan.width_group_size = saturating_add(saturating_mul(job.m, job.n), lanes);
        reserve_buffer(plan.width_a, saturating_mul(plan.width_group_size, plan.groups()));
        reserve_buffer(plan.width_s, saturating_mul(plan.width_group_size, plan.groups()));
        reserve_buffer(plan.column_least, job.n);
    }
    const int64_t per_pair = plan.pairs_per_column_offset * plan.images * plan.box_stride;
    const int64_t tile = int64_t{plan.tile_rows} * plan.tile_cols;
    if (plan.scratch.size() < plan.workers) plan.scratch.resize(plan.workers);
    for (OffsetMajorScratch& s : plan.scratch) {
        reserve_buffer(s.dist, plan.column_stride + 4 * lanes);
        reserve_buffer(s.weights, plan.column_stride);
        reserve_buffer(s.pair, plan.column_stride);
        reserve_buffer(s.column_sums, saturating_mul(per_pair, block + 1));
        reserve_buffer(s.boxes, saturating_mul(per_pair, plan.rb + 1));
        reserve_buffer(s.num, saturating_mul(tile, job.c));
        reserve_buffer(s.den, saturating_mul(tile, plan.groups()));
    }
}

// Each compiled variant's entry point (offset_major_variant.hpp), declared
// without that variant's headers, which this file is not compiled for.
TESSMERE_DECLARE_IN_VARIANTS(
    void denoise_offset_major_variant(const OffsetMajorJob& job, OffsetMajorPlan& plan, Cancellation* cancel);
)

void denoise_offset_major(const OffsetMajorJob& job, const OffsetMajorOptions& options) {
    if (job.m <= 0 || job.n <= 0 || job.c <= 0) return;
    OffsetMajorPlan own;
    OffsetMajorPlan& plan = options.workspace != nullptr ? *options.workspace : own;
    offset_major_plan(job, options, plan);
    Cancellation cancel(options.poll);
    Cancellation* stop = options.poll != nullptr ? &cancel : nullptr;
#ifdef TESSMERE_DISPATCH_AVX2
    if (!options.baseline_variant && active_instruction_set() == InstructionSet::avx2)
        return avx2::denoise_offset_major_variant(job, plan, stop);
#endif
    baseline::denoise_offset_major_variant(job, plan, stop);
}

int64_t offset_major_feature_stride(int32_t m) {
    // Room past each run for the groups of lanes of a distance pass.
    constexpr int64_t lanes = offset_major_widest_lanes;
    int64_t stride = round_up(int64_t{m} + 4 * lanes, lanes);
    // Runs a multiple of 4 KiB apart would share the same cache sets.
    if ((stride * int64_t{sizeof(float)}) % 4096 == 0) stride += lanes;
    return stride;
}

int64_t offset_major_feature_floats(int32_t m, int32_t n, int32_t d) {
    const int64_t stride = offset_major_feature_stride(m);
    return saturating_add(saturating_product({n, d, stride}), stride);
}

double offset_major_candidates(int32_t m, int32_t n, int32_t search_radius) {
    // The clipped windows of a line of `len` pixels, summed over the line.
    auto line = [&](int64_t len) {
        double sum = 0.0;
        for (int64_t x = 0; x < len; ++x)
            sum += double(std::min<int64_t>(len - 1, x + search_radius) - std::max<int64_t>(0, x - search_radius) + 1);
        return sum;
    };
    return line(m) * line(n);
}

}  // namespace tessmere
