// SPDX-License-Identifier: BSD-3-Clause
// Source-grid arrays (the features Ha, the values Ma) laid out for the
// candidate loop. A window row is a run of consecutive source columns, so
// each row of the source grid stores its planes one after the other, every
// plane a contiguous run of columns: component k of candidates
// (i, j .. j+3) is then one contiguous load.
// Rows are padded past the last column so that a group of lanes running
// over the end of a window row still reads inside the table.
#pragma once

#include "isa.hpp"

#include <cstdint>
#include <vector>

#include "lanes.hpp"
#include "parallel.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

class SourcePlanes {
public:
    // `planes` is a column-major ma x na x d array; the row-major planes are made by up
    // to `workers` threads, stopped early (throwing Cancelled) by `cancel`. A grid without planes (d = 0) or without pixels
    // holds no data, and neither does the table: nothing is allocated, and
    // at() must not be called. Throws std::bad_alloc when the table cannot
    // be had.
    SourcePlanes(const double* planes, int32_t ma, int32_t na, int32_t d, unsigned workers,
                 Cancellation* cancel = nullptr);

    // Doubles the table of an ma x na x d array takes (saturated): within a
    // small factor of the array's own ma * na * d.
    static int64_t doubles_needed(int32_t ma, int32_t na, int32_t d);

    // Component 0 of source pixel (i, j); component k lies k * plane_step()
    // further on.
    const double* at(int64_t i, int64_t j) const { return data_.data() + i * row_step_ + j; }
    int64_t plane_step() const { return stride_; }
    int32_t depth() const { return d_; }
    int64_t size() const { return static_cast<int64_t>(data_.size()); }

private:
    int64_t stride_ = 0;    // doubles per plane of one row
    int64_t row_step_ = 0;  // doubles per row: d planes
    int32_t d_ = 0;
    std::vector<double> data_;
};

}  // namespace TESSMERE_ISA
}  // namespace tessmere
