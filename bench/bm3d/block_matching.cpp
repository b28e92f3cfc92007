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

int power_of_two_below(int n) {
    int p = 1;
    while (2 * p <= n) p *= 2;
    return p;
}

}  // namespace

void match_row(const float* guide, int height, int width, const StageSettings& s, int row,
               const std::vector<int>& cols, MatchScratch& scratch, std::vector<std::vector<Match>>& groups) {
    const int n = s.patch, radius = s.window / 2, last = width - n;
    const float limit = float(s.tau * n * n);
    scratch.column_sums.resize(width);
    scratch.found.resize(cols.size());
    for (auto& f : scratch.found) f.clear();
    float* sums = scratch.column_sums.data();
    // One displacement (dy, dx) at a time for the whole row: the squared
    // differences summed down each column of the n rows, then across n
    // columns at each reference.
    for (int r = std::max(0, row - radius); r <= std::min(height - n, row + radius); ++r)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int lo = std::max(0, -dx), hi = std::min(last, last - dx);
            if (lo > hi) continue;
            for (int x = lo; x < hi + n; ++x) sums[x] = 0.0f;
            for (int k = 0; k < n; ++k) {
                const float* a = guide + std::size_t(row + k) * width;
                const float* b = guide + std::size_t(r + k) * width + dx;
                for (int x = lo; x < hi + n; ++x) {
                    const float d = a[x] - b[x];
                    sums[x] += d * d;
                }
            }
            for (std::size_t i = 0; i < cols.size(); ++i) {
                const int c = cols[i];
                if (c < lo || c > hi) continue;
                float d = 0.0f;
                for (int l = 0; l < n; ++l) d += sums[c + l];
                if (d <= limit) scratch.found[i].push_back({d, r, c + dx});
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
