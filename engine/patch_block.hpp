// SPDX-License-Identifier: BSD-3-Clause
// The samples around one target pixel in patch-wise estimation: read
// from the grid into a small local block, given every candidate of the
// pixel's window there, and written back once.
//
// The usual candidate, whose block lies inside the source grid with no mask
// in the way, is added a group of lanes at a time; with the usual patch
// radius and a window whose candidates all fit, every sample's sum and
// total stay in a register across all the candidates.
#pragma once

#include "isa.hpp"

#include <cstdint>
#include <vector>

#include "filter_job.hpp"
#include "lanes.hpp"
#include "window.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

// Half-width of the block every candidate lays onto the target pixel's
// neighbourhood: blocks of 7 x 7 samples.
inline constexpr int32_t patch_radius = 3;

// The destination samples of one target pixel's block that a region owns:
// offsets dx0..dx1 (rows) and dy0..dy1 (columns), inclusive.
struct BlockRange {
    int64_t dx0, dx1, dy0, dy1;
    bool empty() const { return dx0 > dx1 || dy0 > dy1; }
    // Local row width: whole groups of lanes.
    int64_t row_width() const { return (dx1 - dx0 + lane_count) / lane_count * lane_count; }
};

// Per-worker local block.
struct BlockScratch {
    std::vector<double> sums;   // s planes: the block's estimate sums
    std::vector<double> total;  // the block's weight totals
    // 1 where the block's sample is a processed target pixel: the same for
    // every candidate of the window, so read from mask_process once.
    std::vector<unsigned char> receives;
    // The same as 1.0 and 0.0, for the lanes path that masks the weight.
    std::vector<double> receive_weights;

    explicit BlockScratch(const FilterJob& job);
};

class BlockAdder {
public:
    // `total` is the m x n weight total.
    BlockAdder(const FilterJob& job, bool source_finite, double* total);

    // Adds every candidate of `win`, weighted by w[] (window order), to the
    // samples of range r around target pixel (x, y), in window order.
    void add_window(int64_t x, int64_t y, const Window& win, const double* w, const BlockRange& r,
                    BlockScratch& scratch) const;

    // The usual patch radius: 7 columns of 7 rows, held as 8 rows of whole
    // groups of lanes whatever the part of it in range.
    static constexpr int64_t block_side = 7, block_rows = 8;

private:
    // The fast paths of add_window, one per kind of window.
    void add_inside_block(int64_t x, int64_t y, const Window& win, const double* w, const BlockRange& r,
                          BlockScratch& scratch) const;
    void add_border_block(int64_t x, int64_t y, const Window& win, const double* w, const BlockRange& r,
                          BlockScratch& scratch) const;
    void add_masked_block(int64_t x, int64_t y, const Window& win, const double* w, const BlockRange& r,
                          BlockScratch& scratch) const;
    void add_each_candidate(int64_t x, int64_t y, const Window& win, const double* w, const BlockRange& r,
                            bool plain, bool maskable, BlockScratch& scratch) const;
    bool all_processed(int64_t x, int64_t y, const BlockRange& r) const;
    bool window_fits_block(const Window& win) const;
    bool lanes_fit(int64_t k, int64_t l, const BlockRange& r) const;
    // Where sample offset (dx, dy) of a block lies in the local scratch.
    struct LocalLayout {
        int64_t dx, dy;  // offset stored first
        int64_t rows;    // samples per local column
        int64_t plane;   // samples per channel
    };
    // The grid's samples of range r into the local block, and back.
    void read_block(int64_t x, int64_t y, const BlockRange& r, const LocalLayout& layout,
                    BlockScratch& scratch) const;
    void write_block(int64_t x, int64_t y, const BlockRange& r, const LocalLayout& layout,
                     BlockScratch& scratch) const;
    template <class Visit>
    void for_each_sample(int64_t x, int64_t y, const BlockRange& r, const LocalLayout& layout,
                         BlockScratch& scratch, Visit visit) const;
    template <bool Border, bool Masked = false>
    void add_window_in_registers(const Window& win, const double* w, const BlockRange& r,
                                 BlockScratch& scratch) const;
    template <bool Border, bool Masked, int64_t Groups>
    void add_strips(const Window& win, const double* w, const BlockRange& r, int64_t g0,
                    BlockScratch& scratch) const;
    template <bool Border, bool Masked, int64_t Groups, int64_t Count, int64_t Most>
    void add_strip_of(int64_t count, int64_t first, int64_t g0, const Window& win, const double* w,
                      BlockScratch& scratch) const;
    template <bool Border, bool Masked, int64_t Count, int64_t Groups>
    void add_strip(int64_t first, int64_t g0, const Window& win, const double* w, BlockScratch& scratch) const;
    template <bool Masked>
    void add_lanes(int64_t k, int64_t l, double wt, const BlockRange& r, BlockScratch& scratch) const;
    void add_checked(int64_t k, int64_t l, double wt, const BlockRange& r, BlockScratch& scratch) const;

    const FilterJob& job_;
    bool copy_all_;       // no source pixel is marked in mask_copy
    // The copy answer of every source pixel, one byte each in the source
    // grid's layout, or empty without mask_copy: the checked path asks for
    // every sample of every candidate.
    std::vector<unsigned char> copy_answers_;
    // The copy answers as 1.0 and 0.0 when every source value is finite,
    // for the masked lanes path; empty otherwise or without mask_copy.
    std::vector<double> copy_weights_;
    // The framed source: Ma with a frame of zeros, padding rows above and below (one more
    // below, for the eighth lane row) and padding columns each side, so that
    // a window at the grid's border reads whole blocks too; empty where the
    // whole-block path cannot run.
    static constexpr int64_t padding = 3;
    std::vector<double> padded_;
    int64_t padded_rows_ = 0, padded_plane_ = 0;
    bool source_finite_;  // a candidate of weight 0 adds exactly nothing
    double* total_;       // m x n; every channel receives the same weight
    int32_t p_;
};

}  // namespace TESSMERE_ISA
}  // namespace tessmere
