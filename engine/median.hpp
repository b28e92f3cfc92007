// SPDX-License-Identifier: BSD-3-Clause
// Weighted median of one channel over a search window.
//
// Candidates are ranked by value: numbers ascending (-0 equal to +0), then
// every value that is not a number; ties keep window order, rows then
// columns. Window order between two source pixels does not depend on where
// the window lies, so the ranking of the candidates two windows share is
// the same in both: as the window slides, the ranked list is updated by
// dropping the candidates that left and merging in those that came,
// instead of being sorted anew.
#pragma once

#include "isa.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "source_planes.hpp"
#include "lanes.hpp"
#include "window.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

// An unsigned key in the ranking order of values: all values that are not
// a number share the largest key.
inline uint64_t median_key(double v) {
    if (v != v) return UINT64_MAX;
    if (v == 0.0) v = 0.0;  // -0 ranks with +0
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
}

// A candidate in the ranked list: its value's key, then its source pixel as
// row << 32 | column, which orders ties in window order.
struct MedianEntry {
    uint64_t key, pos;
    int64_t row() const { return static_cast<int64_t>(pos >> 32); }
    int64_t col() const { return static_cast<int64_t>(pos & 0xffffffffu); }
    bool operator<(const MedianEntry& o) const { return key < o.key || (key == o.key && pos < o.pos); }
};

inline MedianEntry ranked(double value, int64_t i, int64_t j) {
    return MedianEntry{median_key(value), (static_cast<uint64_t>(i) << 32) | static_cast<uint64_t>(j)};
}

// Walks a ranked list of `count` >= 1 entries: the first entry at which the
// running weight sum exceeds C (or is not a number), else the last one.
// weight_of(entry) gives the entry's weight.
template <class WeightOf>
const MedianEntry& weighted_median(const MedianEntry* list, int64_t count, WeightOf weight_of, double C) {
    double sum = 0.0;
    for (int64_t t = 0; t < count; ++t) {
        sum = add(sum, weight_of(list[t]));
        if (!(sum <= C)) return list[t];
    }
    return list[count - 1];
}

// The ranked candidates of one channel over the window last asked for;
// per worker and channel, reused from pixel to pixel.
class RankedWindow {
public:
    // Makes the list hold every candidate of `win`, ranked by its value in
    // channel c of `values`.
    void update(const Window& win, const SourcePlanes& values, int32_t c) {
        const int64_t kept = overlap(win_, win);
        // A window that shares little with the last one is ranked anew.
        if (kept * 4 < win.size() * 3)
            rebuild(win, values, c);
        else
            slide(win, values, c);
        win_ = win;
    }

    const MedianEntry* data() const { return list_.data(); }
    int64_t size() const { return static_cast<int64_t>(list_.size()); }

private:
    static int64_t overlap(const Window& a, const Window& b) {
        const int64_t rows = std::min(a.i1, b.i1) - std::max(a.i0, b.i0) + 1;
        const int64_t cols = std::min(a.j1, b.j1) - std::max(a.j0, b.j0) + 1;
        return a.empty() || b.empty() || rows <= 0 || cols <= 0 ? 0 : rows * cols;
    }

    void rebuild(const Window& win, const SourcePlanes& values, int32_t c) {
        list_.clear();
        for (int64_t i = win.i0; i <= win.i1; ++i) {
            const double* v = values.at(i, 0) + values.plane_step() * c;
            for (int64_t j = win.j0; j <= win.j1; ++j) list_.push_back(ranked(v[j], i, j));
        }
        std::sort(list_.begin(), list_.end());
    }

    // Drops the candidates outside the new window, ranks the ones new to
    // it and merges the two ranked lists.
    void slide(const Window& win, const SourcePlanes& values, int32_t c) {
        const Window old = win_;
        incoming_.clear();
        for (int64_t i = win.i0; i <= win.i1; ++i) {
            const double* v = values.at(i, 0) + values.plane_step() * c;
            if (i >= old.i0 && i <= old.i1) {
                for (int64_t j = win.j0; j <= std::min(win.j1, old.j0 - 1); ++j) incoming_.push_back(ranked(v[j], i, j));
                for (int64_t j = std::max(win.j0, old.j1 + 1); j <= win.j1; ++j) incoming_.push_back(ranked(v[j], i, j));
            } else {
                for (int64_t j = win.j0; j <= win.j1; ++j) incoming_.push_back(ranked(v[j], i, j));
            }
        }
        std::sort(incoming_.begin(), incoming_.end());
        // One pass over the old list into the other buffer: the new ones
        // go in before the first entry that ranks after them (a test that
        // rarely passes), and each old entry is written and the end moved
        // on over those that stay, so whether one stays (as good as random
        // to the processor) costs no branch.
        const uint64_t rows = static_cast<uint64_t>(win.i1 - win.i0), cols = static_cast<uint64_t>(win.j1 - win.j0);
        merged_.resize(list_.size() + incoming_.size());
        MedianEntry* out = merged_.data();
        const MedianEntry* b = incoming_.data();
        const MedianEntry* const b_end = b + incoming_.size();
        for (const MedianEntry& e : list_) {
            while (b != b_end && *b < e) *out++ = *b++;
            *out = e;
            out += (static_cast<uint64_t>(e.row() - win.i0) <= rows) & (static_cast<uint64_t>(e.col() - win.j0) <= cols);
        }
        while (b != b_end) *out++ = *b++;
        merged_.resize(static_cast<size_t>(out - merged_.data()));
        list_.swap(merged_);
    }

    std::vector<MedianEntry> list_, incoming_, merged_;
    Window win_;  // empty at first
};

}  // namespace TESSMERE_ISA
}  // namespace tessmere
