// SPDX-License-Identifier: BSD-3-Clause
#include "block_matching.hpp"

#include <algorithm>

namespace bm3d {

namespace {

bool closer(const Match& a, const Match& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    if (a.row != b.row) return a.row < b.row;
    return a.col < b.col;
}

// SUMS[x] = sum over k < n of (A[k][x] - B[k][x])^2 for x in [lo, end),
// rows WIDTH apart; a block of columns at a time, so its sums stay in
// registers while the n rows go by.
void column_sums(const float* a, const float* b, int width, int n, int lo, int end, float* sums) {
    constexpr int block = 16;
    int x = lo;
    for (; x + block <= end; x += block) {
        float acc[block] = {};
        for (int k = 0; k < n; ++k) {
            const float* ak = a + std::size_t(k) * width + x;
            const float* bk = b + std::size_t(k) * width + x;
            for (int j = 0; j < block; ++j) {
                const float d = ak[j] - bk[j];
                acc[j] += d * d;
            }
        }
        for (int j = 0; j < block; ++j) sums[x + j] = acc[j];
    }
    for (; x < end; ++x) {
        float acc = 0.0f;
        for (int k = 0; k < n; ++k) {
            const float d = a[std::size_t(k) * width + x] - b[std::size_t(k) * width + x];
            acc += d * d;
        }
        sums[x] = acc;
    }
}

int power_of_two_below(int n) {
    int p = 1;
    while (2 * p <= n) p *= 2;
    return p;
}

}  // namespace

void match_row(const float* guide, int height, int width, const StageSettings& s, int row,
               const std::vector<int>& cols, MatchScratch& scratch, std::vector<std::vector<Match>>& groups) {
    const int n = s.patch, radius = s.window / 2, last = width - n;
    scratch.column_sums.resize(width);
    scratch.found.resize(cols.size());
    scratch.limits.assign(cols.size(), float(s.tau * n * n));
    // A reference's candidates are cut back to its closest max_group when
    // they reach 4 max_group; then only those as close as the farthest kept
    // can still enter its group.
    const std::size_t cap = 4 * std::size_t(s.max_group);
    for (auto& f : scratch.found) {
        f.clear();
        f.reserve(cap);
    }
    float* sums = scratch.column_sums.data();
    // One displacement (dy, dx) at a time for the whole row: the squared
    // differences summed down each column of the n rows, then across n
    // columns at each reference.
    for (int r = std::max(0, row - radius); r <= std::min(height - n, row + radius); ++r)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int lo = std::max(0, -dx), hi = std::min(last, last - dx);
            if (lo > hi) continue;
            column_sums(guide + std::size_t(row) * width, guide + std::size_t(r) * width + dx, width, n, lo,
                        hi + n, sums);
            for (std::size_t i = 0; i < cols.size(); ++i) {
                const int c = cols[i];
                if (c < lo || c > hi) continue;
                float d = 0.0f;
                for (int l = 0; l < n; ++l) d += sums[c + l];
                if (d > scratch.limits[i]) continue;
                auto& f = scratch.found[i];
                f.push_back({d, r, c + dx});
                if (f.size() == cap) {
                    std::nth_element(f.begin(), f.begin() + (s.max_group - 1), f.end(), closer);
                    f.resize(s.max_group);
                    scratch.limits[i] = f.back().distance;
                }
            }
        }
    groups.resize(cols.size());
    for (std::size_t i = 0; i < cols.size(); ++i) {
        auto& f = scratch.found[i];
        // The reference matches itself unless its guide is not finite.
        if (f.empty()) f.push_back({0.0f, row, cols[i]});
        const int keep = power_of_two_below(std::min<int>(int(f.size()), s.max_group));
        std::partial_sort(f.begin(), f.begin() + keep, f.end(), closer);
        groups[i].assign(f.begin(), f.begin() + keep);
    }
}

}  // namespace bm3d
