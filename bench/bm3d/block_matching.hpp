// SPDX-License-Identifier: BSD-3-Clause
// Grouping by block matching: for every reference patch of a row, the
// patches of its search window closest to it in mean squared difference.
#pragma once
#include <cstddef>
#include <vector>

#include "profile.hpp"

namespace bm3d {

struct Match {
    float distance;  // sum of squared differences
    int row, col;    // top-left corner
};

// Scratch of one worker, sized for planes WIDTH wide.
struct MatchScratch {
    std::vector<float> column_sums;
    std::vector<std::vector<Match>> found;  // per reference of the row
    std::vector<float> limits;              // the distance a candidate must not exceed
};

// The groups of the references at (ROW, COLS[i]) of GUIDE (height x width,
// row-major): every patch of the search window whose mean squared
// difference to the reference is at most s.tau, the closest s.max_group
// of them in order of distance (ties by position), trimmed to a power of
// 2. GROUPS[i] receives the group of COLS[i].
void match_row(const float* guide, int height, int width, const StageSettings& s, int row,
               const std::vector<int>& cols, MatchScratch& scratch, std::vector<std::vector<Match>>& groups);

}  // namespace bm3d
