// SPDX-License-Identifier: BSD-3-Clause
// The parts of the Wiener stage that its compiled variants (isa.hpp) share,
// compiled once: buffers, the Kaiser window, the reference grid and its
// cells. In a variant of their own the standard library's code they
// instantiate (vector growth) would carry that variant's instructions
// under the library's names. (The choice of a group, which calls none,
// is compiled per variant: wiener_grouping.hpp.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tessmere {

std::vector<float> float_zeros(size_t count);
// `count` floats left uninitialised (their pages are had where written).
std::unique_ptr<float[]> float_buffer(size_t count);

// A grouped patch's corner, and a buffer of `count` of them.
struct Candidate {
    int32_t col, row;
};
std::vector<Candidate> candidate_buffer(size_t count);
std::vector<double> double_zeros(size_t count);
std::vector<uint32_t> stamp_buffer(size_t count);

// The k x k Kaiser window of shape beta, column-major.
std::vector<double> kaiser_window(int32_t k, double beta);

// A buffer of `count` grouping keys.
std::vector<uint64_t> key_buffer(size_t count);

// The corners of one axis of a block (local) on the whole image's grid:
// multiples of the step up to whole - k, and whole - k itself.
std::vector<int32_t> reference_corners(int32_t origin, int32_t extent, int32_t whole, int32_t k, int32_t step);

// Runs [begin, end) of corners whose global position (origin added) falls
// in the same multiple of `side`, with the parity of that multiple.
struct CornerRun {
    int32_t begin, end, parity;
};
std::vector<CornerRun> corner_runs(const std::vector<int32_t>& corners, int32_t origin, int32_t side);

// The cells of one of the four phases (parity: its row parity + 2 x its
// column parity), column of cells by column.
struct Cell {
    int32_t row_begin, row_end, col_begin, col_end;
};
std::vector<Cell> phase_cells(const std::vector<CornerRun>& rows, const std::vector<CornerRun>& cols, int32_t parity);

}  // namespace tessmere
