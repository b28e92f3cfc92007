// SPDX-License-Identifier: BSD-3-Clause
#include "isa.hpp"
#include "source_planes.hpp"

#include <algorithm>

#include "checked_size.hpp"
#include "parallel.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

namespace {

// Below this many columns a plane row is not padded against cache sets:
// the padding would outweigh the row itself.
constexpr int32_t min_cache_padded_columns = 16 * lane_count;

// Columns per plane row: room for a whole group of lanes past the last
// column, plus, for wide rows, a few lines more so that the planes of one
// row do not all fall on the same cache sets when na is a power of two.
int64_t padded_stride(int32_t na) {
    const int64_t lanes = lane_count;
    const int64_t run = (int64_t{na} + lanes - 1 + lanes - 1) / lanes * lanes;
    return na >= min_cache_padded_columns ? run + 2 * lanes : run;
}

bool holds_data(int32_t ma, int32_t na, int32_t d) { return ma > 0 && na > 0 && d > 0; }

}  // namespace

int64_t SourcePlanes::doubles_needed(int32_t ma, int32_t na, int32_t d) {
    if (!holds_data(ma, na, d)) return 0;
    return saturating_product({ma, padded_stride(na), d});
}

SourcePlanes::SourcePlanes(const double* planes, int32_t ma, int32_t na, int32_t d, unsigned workers,
                           Cancellation* cancel)
    : d_(d) {
    if (!holds_data(ma, na, d)) return;
    stride_ = padded_stride(na);
    row_step_ = saturating_mul(stride_, d);
    data_.assign(buffer_elements<double>(doubles_needed(ma, na, d)), 0.0);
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

}  // namespace TESSMERE_ISA
}  // namespace tessmere
