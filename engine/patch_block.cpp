// SPDX-License-Identifier: BSD-3-Clause
#include "isa.hpp"
#include "patch_block.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "checked_size.hpp"
#include "grid.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

namespace {

int64_t round_up_to_lanes(int64_t v) { return (v + lane_count - 1) / lane_count * lane_count; }

}  // namespace

BlockScratch::BlockScratch(const FilterJob& job) {
    const int64_t p = patch_radius;
    // Room for the range, and for the whole block of radius 3 when a window
    // can fit it (a source grid of at least block_rows x block_side): the
    // scratch stays within a small factor of the outputs or of Ma.
    int64_t rows = round_up_to_lanes(std::min<int64_t>(2 * p + 1, job.m));
    int64_t cols = std::min<int64_t>(2 * p + 1, job.n);
    if (patch_radius == 3 && job.ma >= BlockAdder::block_rows && job.na >= BlockAdder::block_side) {
        rows = std::max(rows, BlockAdder::block_rows);
        cols = std::max(cols, BlockAdder::block_side);
    }
    const int64_t samples = saturating_mul(rows, cols);
    total.resize(buffer_elements<double>(samples));
    receives.resize(total.size());
    receive_weights.resize(total.size());
    sums.resize(buffer_elements<double>(saturating_mul(samples, job.s)));
}

BlockAdder::BlockAdder(const FilterJob& job, bool source_finite, double* total)
    : job_(job), copy_all_(copies_all(job.mask_copy, job.ma, job.na)),
      source_finite_(source_finite), total_(total), p_(patch_radius) {
    if (copy_all_ && p_ == padding && job.ma >= block_rows && job.na >= block_side && job.s > 0) {
        padded_rows_ = int64_t{job.ma} + 2 * padding + 1;
        padded_plane_ = padded_rows_ * (int64_t{job.na} + 2 * padding);
        padded_.assign(buffer_elements<double>(saturating_mul(padded_plane_, job.s)), 0.0);
        const int64_t plane = int64_t{job.ma} * job.na;
        for (int32_t c = 0; c < job.s; ++c)
            for (int32_t j = 0; j < job.na; ++j)
                std::copy_n(job.Ma + plane * c + index2(0, j, job.ma), job.ma,
                            padded_.data() + padded_plane_ * c + (j + padding) * padded_rows_ + padding);
    }
    if (copy_all_) return;
    copy_answers_.resize(buffer_elements<unsigned char>(saturating_mul(job.ma, job.na)));
    for (int32_t j = 0; j < job.na; ++j)
        for (int32_t i = 0; i < job.ma; ++i) copy_answers_[index2(i, j, job.ma)] = copyable(job.mask_copy, i, j);
    if (source_finite_) copy_weights_.assign(copy_answers_.begin(), copy_answers_.end());
}

// Picks the fastest way that gives the serial bits for this window: the
// whole block in registers inside the grid, the same from the framed
// source at its border, the same with masks in the way as weights of 0,
// or candidate by candidate.
void BlockAdder::add_window(int64_t x, int64_t y, const Window& win, const double* w, const BlockRange& r,
                            BlockScratch& scratch) const {
    const bool plain = copy_all_ && all_processed(x, y, r);
    // Asked only where the inside path cannot run: it costs a pass over the window.
    auto finite_weights = [&] { return std::all_of(w, w + win.size(), [](double v) { return std::isfinite(v); }); };
    const bool maskable = !plain && source_finite_ && (copy_all_ || !copy_weights_.empty());
    if (plain && p_ == 3 && window_fits_block(win))
        add_inside_block(x, y, win, w, r, scratch);
    else if (plain && !padded_.empty() && finite_weights())
        add_border_block(x, y, win, w, r, scratch);
    else if (maskable && p_ == 3 && window_fits_block(win) && finite_weights())
        add_masked_block(x, y, win, w, r, scratch);
    else
        add_each_candidate(x, y, win, w, r, plain, maskable, scratch);
}

// The whole 7 x 8 block, offsets (-3, -3) .. (4, 3); samples out of range
// are never stored.
void BlockAdder::add_inside_block(int64_t x, int64_t y, const Window& win, const double* w, const BlockRange& r,
                                  BlockScratch& scratch) const {
    const LocalLayout whole{-p_, -p_, block_rows, block_side * block_rows};
    read_block(x, y, r, whole, scratch);
    add_window_in_registers<false>(win, w, r, scratch);
    write_block(x, y, r, whole, scratch);
}

// At the border the same from the framed source. The frame's zeros times
// a finite weight add zeros, which leave every sum as it is (a sum from +0
// is never -0); the totals take the weight only where the source sample
// exists.
void BlockAdder::add_border_block(int64_t x, int64_t y, const Window& win, const double* w, const BlockRange& r,
                                  BlockScratch& scratch) const {
    const LocalLayout whole{-p_, -p_, block_rows, block_side * block_rows};
    read_block(x, y, r, whole, scratch);
    add_window_in_registers<true>(win, w, r, scratch);
    write_block(x, y, r, whole, scratch);
}

// Masks in the way: with finite values, a lane that may not take a sample
// adds its value times a weight of 0 instead, which leaves every sum and
// total as it is, so whole groups of lanes still run.
void BlockAdder::add_masked_block(int64_t x, int64_t y, const Window& win, const double* w, const BlockRange& r,
                                  BlockScratch& scratch) const {
    const LocalLayout whole{-p_, -p_, block_rows, block_side * block_rows};
    read_block(x, y, r, whole, scratch);
    std::fill_n(scratch.receive_weights.data(), block_side * block_rows, 0.0);
    for (int64_t dy = r.dy0; dy <= r.dy1; ++dy)
        for (int64_t dx = r.dx0; dx <= r.dx1; ++dx)
            scratch.receive_weights[(dy + p_) * block_rows + (dx + p_)] =
                processed(job_.mask_process, index2(x + dx, y + dy, job_.m));
    add_window_in_registers<false, true>(win, w, r, scratch);
    write_block(x, y, r, whole, scratch);
}

// Candidate by candidate on the range alone: a group of lanes at a time
// where the candidate's block fits (plain, or masked as weights of 0),
// else sample by sample.
void BlockAdder::add_each_candidate(int64_t x, int64_t y, const Window& win, const double* w, const BlockRange& r,
                                    bool plain, bool maskable, BlockScratch& scratch) const {
    const LocalLayout cut{r.dx0, r.dy0, r.row_width(), (r.dy1 - r.dy0 + 1) * r.row_width()};
    read_block(x, y, r, cut, scratch);
    for (int64_t dy = r.dy0; dy <= r.dy1; ++dy)
        for (int64_t dx = r.dx0; dx <= r.dx1; ++dx) {
            const int64_t local = (dy - r.dy0) * cut.rows + (dx - r.dx0);
            scratch.receives[local] = processed(job_.mask_process, index2(x + dx, y + dy, job_.m));
            scratch.receive_weights[local] = scratch.receives[local];
        }
    int64_t t = 0;
    for (int64_t k = win.i0; k <= win.i1; ++k) {
        for (int64_t l = win.j0; l <= win.j1; ++l, ++t) {
            // A block of weight 0 and finite values adds exactly nothing.
            if (w[t] == 0.0 && source_finite_) continue;
            if (plain && lanes_fit(k, l, r))
                add_lanes<false>(k, l, w[t], r, scratch);
            else if (maskable && std::isfinite(w[t]) && lanes_fit(k, l, r))
                add_lanes<true>(k, l, w[t], r, scratch);
            else
                add_checked(k, l, w[t], r, scratch);
        }
    }
    write_block(x, y, r, cut, scratch);
}

bool BlockAdder::all_processed(int64_t x, int64_t y, const BlockRange& r) const {
    for (int64_t dy = r.dy0; dy <= r.dy1; ++dy)
        for (int64_t dx = r.dx0; dx <= r.dx1; ++dx)
            if (!processed(job_.mask_process, index2(x + dx, y + dy, job_.m))) return false;
    return true;
}

// Every candidate's whole block lies in the source grid, with the
// eighth row still inside the same column.
bool BlockAdder::window_fits_block(const Window& win) const {
    return win.i0 - p_ >= 0 && win.i1 - p_ + block_rows <= job_.ma && win.j0 - p_ >= 0 &&
           win.j1 + p_ < job_.na;
}

// All candidates of the window onto the part of the local block in range
// r, each sample's sum and total held in a register across the candidates:
// a strip of block columns at a time, as many as the registers hold, over
// the groups of lanes that hold rows of the range (all seven columns of two
// groups of four lanes, or three columns of four groups of two for a whole
// block), first the totals, then each channel's sums. Blocks cut by a
// region's border, as in its halo, cost only their part.
template <bool Border, bool Masked>
void BlockAdder::add_window_in_registers(const Window& win, const double* w, const BlockRange& r,
                                         BlockScratch& scratch) const {
    const int64_t g0 = (r.dx0 + p_) / lane_count, g1 = (r.dx1 + p_) / lane_count;
    switch (g1 - g0 + 1) {
    case 1: add_strips<Border, Masked, 1>(win, w, r, g0, scratch); break;
    case 2: add_strips<Border, Masked, 2>(win, w, r, g0, scratch); break;
    case 3: if constexpr (block_rows / lane_count >= 3) add_strips<Border, Masked, 3>(win, w, r, g0, scratch); break;
    default: if constexpr (block_rows / lane_count >= 4) add_strips<Border, Masked, 4>(win, w, r, g0, scratch); break;
    }
}

template <bool Border, bool Masked, int64_t Groups>
void BlockAdder::add_strips(const Window& win, const double* w, const BlockRange& r, int64_t g0,
                            BlockScratch& scratch) const {
    // Sums and totals in registers: all but two of the sixteen, which hold
    // the weight and a loaded value.
    constexpr int64_t most = std::min<int64_t>(block_side, 14 / Groups);
    const int64_t c1 = r.dy1 + p_;
    for (int64_t c = r.dy0 + p_; c <= c1; c += most)
        add_strip_of<Border, Masked, Groups, 1, most>(std::min(most, c1 - c + 1), c, g0, win, w, scratch);
}

// add_strip<Count, Groups> for a run-time count of at most Most.
template <bool Border, bool Masked, int64_t Groups, int64_t Count, int64_t Most>
void BlockAdder::add_strip_of(int64_t count, int64_t first, int64_t g0, const Window& win, const double* w,
                              BlockScratch& scratch) const {
    if (count == Count) {
        add_strip<Border, Masked, Count, Groups>(first, g0, win, w, scratch);
        return;
    }
    if constexpr (Count < Most)
        add_strip_of<Border, Masked, Groups, Count + 1, Most>(count, first, g0, win, w, scratch);
}

// With Masked, a lane whose sample is not processed or whose source may
// not be copied takes a weight of 0, as in add_lanes<true>.
template <bool Border, bool Masked, int64_t Count, int64_t Groups>
void BlockAdder::add_strip(int64_t first, int64_t g0, const Window& win, const double* w,
                           BlockScratch& scratch) const {
    // Source sample (i, j) of channel c at source + c * plane + i + j * rows.
    const int64_t plane = Border ? padded_plane_ : int64_t{job_.ma} * job_.na;
    const int64_t rows = Border ? padded_rows_ : int64_t{job_.ma};
    const double* source = Border ? padded_.data() + padding * (rows + 1) : job_.Ma;
    const int64_t row0 = g0 * lane_count;
    const bool skip_zero = source_finite_;
    Lanes acc[Count][Groups];
    auto load = [&](const double* local) {
        for (int64_t dy = 0; dy < Count; ++dy)
            for (int64_t g = 0; g < Groups; ++g)
                acc[dy][g] = load_lanes(local + (first + dy) * block_rows + row0 + g * lane_count);
    };
    auto store = [&](double* local) {
        for (int64_t dy = 0; dy < Count; ++dy)
            for (int64_t g = 0; g < Groups; ++g)
                store_lanes(local + (first + dy) * block_rows + row0 + g * lane_count, acc[dy][g]);
    };
    // The weight of candidate (k, l) in strip column dy and group g.
    const double* takes = scratch.receive_weights.data() + first * block_rows + row0;
    const double* copies = copy_weights_.empty() ? nullptr : copy_weights_.data();
    auto lane_weight = [&](const Lanes& weight, int64_t k, int64_t l, int64_t dy, int64_t g) {
        if constexpr (!Masked) return weight;
        Lanes m = mul(weight, load_lanes(takes + dy * block_rows + g * lane_count));
        if (copies) m = mul(m, load_lanes(copies + (k - p_ + row0 + g * lane_count) + (l - p_ + first + dy) * rows));
        return m;
    };
    load(scratch.total.data());
    int64_t t = 0;
    for (int64_t k = win.i0; k <= win.i1; ++k) {
        // Which lanes' source rows exist, for this window row.
        LaneBits inside_rows[Groups];
        for (int64_t g = 0; g < Groups; ++g) {
            int64_t bits[lane_count];
            for (int l = 0; l < lane_count; ++l)
                bits[l] = !Border || static_cast<uint64_t>(k - p_ + row0 + g * lane_count + l) <
                                         static_cast<uint64_t>(job_.ma) ? -1 : 0;
            std::memcpy(&inside_rows[g], bits, sizeof bits);
        }
        for (int64_t l = win.j0; l <= win.j1; ++l, ++t) {
            if (w[t] == 0.0 && skip_zero) continue;
            const Lanes weight = broadcast(w[t]);
            for (int64_t dy = 0; dy < Count; ++dy) {
                if constexpr (Border) {
                    const LaneBits column = broadcast_bits(
                        static_cast<uint64_t>(l - p_ + first + dy) < static_cast<uint64_t>(job_.na) ? -1 : 0);
                    for (int64_t g = 0; g < Groups; ++g)
                        acc[dy][g] = add(acc[dy][g], masked(weight, inside_rows[g] & column));
                } else {
                    for (int64_t g = 0; g < Groups; ++g) acc[dy][g] = add(acc[dy][g], lane_weight(weight, k, l, dy, g));
                }
            }
        }
    }
    store(scratch.total.data());
    for (int32_t c = 0; c < job_.s; ++c) {
        double* sums = scratch.sums.data() + c * block_side * block_rows;
        load(sums);
        t = 0;
        for (int64_t k = win.i0; k <= win.i1; ++k)
            for (int64_t l = win.j0; l <= win.j1; ++l, ++t) {
                if (w[t] == 0.0 && skip_zero) continue;
                const Lanes weight = broadcast(w[t]);
                const double* src = source + plane * c + (k - p_ + row0) + (l - p_ + first) * rows;
                for (int64_t dy = 0; dy < Count; ++dy, src += rows)
                    for (int64_t g = 0; g < Groups; ++g)
                        acc[dy][g] = add(mul(load_lanes(src + g * lane_count), lane_weight(weight, k, l, dy, g)),
                                         acc[dy][g]);
            }
        store(sums);
    }
}

// The candidate's block covers the whole range inside the source grid,
// and the lanes past the range still read within the same column.
bool BlockAdder::lanes_fit(int64_t k, int64_t l, const BlockRange& r) const {
    return k + r.dx0 >= 0 && k + r.dx0 + r.row_width() <= job_.ma && l + r.dy0 >= 0 &&
           l + r.dy1 < job_.na;
}

// Adds the candidate's block to every sample of the range, lanes past
// the range receiving values that are never stored.  With Masked, the
// weight of every lane that may not take its sample (not processed, or its
// source not to be copied) is 0: such a lane adds a finite value times 0,
// a zero, which changes no sum or total, since none of them is ever -0 (a
// sum from +0 never is).
template <bool Masked>
void BlockAdder::add_lanes(int64_t k, int64_t l, double wt, const BlockRange& r, BlockScratch& scratch) const {
    const int64_t width = r.row_width(), cols = r.dy1 - r.dy0 + 1;
    const int64_t plane = int64_t{job_.ma} * job_.na;
    const Lanes weight = broadcast(wt);
    Lanes lane_weight[block_side][block_rows / lane_count + 1];
    for (int64_t dy = 0; dy < cols; ++dy) {
        double* tot = scratch.total.data() + dy * width;
        for (int64_t g = 0; g < width; g += lane_count) {
            Lanes m = weight;
            if constexpr (Masked) {
                m = mul(m, load_lanes(scratch.receive_weights.data() + dy * width + g));
                if (!copy_weights_.empty())
                    m = mul(m, load_lanes(copy_weights_.data() + index2(k + r.dx0, l + r.dy0 + dy, job_.ma) + g));
            }
            lane_weight[dy][g / lane_count] = m;
            store_lanes(tot + g, add(load_lanes(tot + g), m));
        }
    }
    for (int32_t c = 0; c < job_.s; ++c) {
        double* sums = scratch.sums.data() + c * cols * width;
        const double* src = job_.Ma + plane * c + index2(k + r.dx0, l + r.dy0, job_.ma);
        for (int64_t dy = 0; dy < cols; ++dy, sums += width, src += job_.ma)
            for (int64_t g = 0; g < width; g += lane_count)
                store_lanes(sums + g, add(mul(load_lanes(src + g), lane_weight[dy][g / lane_count]),
                                          load_lanes(sums + g)));
    }
}

// Adds the candidate's block sample by sample: cut at the source
// border, and only where the destination is processed and the source
// may be copied.
void BlockAdder::add_checked(int64_t k, int64_t l, double wt, const BlockRange& r, BlockScratch& scratch) const {
    const int64_t dx0 = std::max(r.dx0, -k), dx1 = std::min(r.dx1, job_.ma - 1 - k);
    const int64_t dy0 = std::max(r.dy0, -l), dy1 = std::min(r.dy1, job_.na - 1 - l);
    const int64_t width = r.row_width(), cols = r.dy1 - r.dy0 + 1;
    const int64_t plane = int64_t{job_.ma} * job_.na;
    for (int64_t dy = dy0; dy <= dy1; ++dy) {
        for (int64_t dx = dx0; dx <= dx1; ++dx) {
            const int64_t src = index2(k + dx, l + dy, job_.ma);
            const int64_t local = (dy - r.dy0) * width + (dx - r.dx0);
            if (!scratch.receives[local] || (!copy_answers_.empty() && !copy_answers_[src])) continue;
            scratch.total[local] = add(scratch.total[local], wt);
            for (int32_t c = 0; c < job_.s; ++c) {
                double& e = scratch.sums[c * cols * width + local];
                e = add(mul(job_.Ma[src + plane * c], wt), e);
            }
        }
    }
}

// Between the grid samples of range r and the local block: sample
// (dx, dy) lies at (dy - layout.dy) * layout.rows + (dx - layout.dx) of a
// channel's plane of layout.plane samples. visit(grid, local) is called for
// the weight total and then every channel's sum of each sample.
template <class Visit>
void BlockAdder::for_each_sample(int64_t x, int64_t y, const BlockRange& r, const LocalLayout& layout,
                                 BlockScratch& scratch, Visit visit) const {
    const int64_t plane = int64_t{job_.m} * job_.n;
    for (int64_t dy = r.dy0; dy <= r.dy1; ++dy) {
        for (int64_t dx = r.dx0; dx <= r.dx1; ++dx) {
            const int64_t dest = index2(x + dx, y + dy, job_.m);
            const int64_t local = (dy - layout.dy) * layout.rows + (dx - layout.dx);
            visit(total_[dest], scratch.total[local]);
            for (int32_t c = 0; c < job_.s; ++c)
                visit(job_.estimate[dest + plane * c], scratch.sums[c * layout.plane + local]);
        }
    }
}

void BlockAdder::read_block(int64_t x, int64_t y, const BlockRange& r, const LocalLayout& layout,
                            BlockScratch& scratch) const {
    for_each_sample(x, y, r, layout, scratch, [](const double& grid, double& mine) { mine = grid; });
}

void BlockAdder::write_block(int64_t x, int64_t y, const BlockRange& r, const LocalLayout& layout,
                             BlockScratch& scratch) const {
    for_each_sample(x, y, r, layout, scratch, [](double& grid, const double& mine) { grid = mine; });
}

}  // namespace TESSMERE_ISA
}  // namespace tessmere
