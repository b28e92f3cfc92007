// SPDX-License-Identifier: BSD-3-Clause
#include "source_planes.hpp"

#include <algorithm>

#include "parallel.hpp"

namespace tessmere {

namespace {

// Columns per plane row: room for a whole group of lanes past the last
// column, plus a few lines more so that the planes of one row do not all
// fall on the same cache sets when na is a power of two.
int64_t padded_stride(int32_t na) {
    const int64_t lanes = lane_count;
    return (na + lanes - 1 + lanes - 1) / lanes * lanes + 2 * lanes;
}

}  // namespace

SourcePlanes::SourcePlanes(const double* planes, int32_t ma, int32_t na, int32_t d, unsigned workers,
                           Cancellation* cancel)
    : stride_(padded_stride(na)), row_step_(stride_ * std::max(d, 0)), d_(d) {
    if (ma <= 0 || na <= 0) return;  // no candidate ever reads it
    if (d <= 0) {
        // Every row shares one padded run, so at() stays inside the table.
        data_.assign(static_cast<size_t>(stride_), 0.0);
        return;
    }
    data_.assign(static_cast<size_t>(row_step_ * ma), 0.0);
    const int64_t plane = int64_t{ma} * na;
    // Blocks of rows, so the column-major reads of one block share cache
    // lines instead of fetching a line per value.
    constexpr int64_t block = 8;
    const int64_t blocks = (ma + block - 1) / block;
    parallel_chunks(workers, blocks, [&](int64_t b, unsigned) {
        const int64_t i0 = b * block, i1 = std::min<int64_t>(ma, i0 + block);
        for (int32_t k = 0; k < d; ++k)
            for (int64_t j = 0; j < na; ++j)
                for (int64_t i = i0; i < i1; ++i)
                    data_[i * row_step_ + k * stride_ + j] = planes[i + ma * j + plane * k];
    }, cancel);
}

}  // namespace tessmere
