// SPDX-License-Identifier: BSD-3-Clause
// What one call of the offset-major filter holds: its channel groups, its
// offset pairs, its sizes and every buffer, each worker's scratch included.
// The plan is made by offset_major.cpp, compiled once for the baseline, so
// no compiled variant of the kernel instantiates a container's growth code
// (a variant's copy of such a shared inline function could be the one the
// linker keeps); the variants only fill the buffers and read them.
#pragma once

#include <cstdint>
#include <vector>

#include "offset_major.hpp"
#include "scratch_buffer.hpp"

namespace tessmere {

// The widest single-precision lane group of any variant: the buffers' room
// past their ends and their alignment are sized for it.
inline constexpr int64_t offset_major_widest_lanes = 8;

// One offset of a pair (delta, -delta): rows a, columns b.
struct OffsetMajorOffset {
    int32_t a, b;
};

// One worker's scratch for a tile. No buffer is read before it is
// written (the kernel writes the lanes that run past a run's end too).
struct OffsetMajorScratch {
    ScratchBuffer<float> dist;  // one column's distances
    ScratchBuffer<float> weights, pair;  // one column's weights, and their neighbours' sums
    // Per pair of one column offset and weight image: the 7-row sums of the
    // last 2 columns and the sums of neighbouring columns' of the last 6 (8
    // slots), and the 7 x 7 box sums of the last b + 1 columns (a ring),
    // each column box_stride apart.
    ScratchBuffer<float> column_sums, boxes;
    ScratchBuffer<double> num, den;  // the tile's sums: channels, then groups
};

struct OffsetMajorPlan {
    // The channels that share a kernel width factor, in order of first use:
    // one weight image and one denominator each.
    std::vector<double> group_factor;
    std::vector<std::vector<int32_t>> group_channels;
    // The offsets, one of each pair: delta = 0 first, then by column offset
    // b = 0 ... r and row offset a; with b = 0 only a > 0.
    std::vector<OffsetMajorOffset> pairs;
    int32_t tile_rows = 0, tile_cols = 0;
    int64_t tiles_down = 0, tiles = 0;
    unsigned workers = 1;
    int64_t ra = 0, rb = 0;            // the search radius, clipped to the grid
    int64_t column_stride = 0;         // a column of weights, with its margins and lane room
    int64_t box_stride = 0;            // a column of sums
    int64_t images = 0;                // weight images per pair: groups, twice with per-pixel widths
    int64_t pairs_per_column_offset = 0;
    // The features [column][component][row] in single precision, each run
    // feature_stride long (offset_major_feature_stride), unless the job
    // gives them so.
    int64_t feature_stride = 0;
    ScratchBuffer<float> features;
    // Width terms per group: one pair for every pixel, or per pixel (the
    // groups' maps one after another, width_group_size apart).
    ScratchBuffer<float> constant_a, constant_s;
    int64_t width_group_size = 0;
    ScratchBuffer<float> width_a, width_s;
    ScratchBuffer<double> column_least;  // per column of Tm, its least width
    std::vector<OffsetMajorScratch> scratch;  // per worker

    int64_t groups() const { return static_cast<int64_t>(group_factor.size()); }
};

// Makes `plan` the plan of a call, keeping the buffers it already has where
// they are large enough (their contents are never read before they are
// written). Throws std::bad_alloc when its buffers cannot be had.
void offset_major_plan(const OffsetMajorJob& job, const OffsetMajorOptions& options, OffsetMajorPlan& plan);

}  // namespace tessmere
