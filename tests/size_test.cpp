// SPDX-License-Identifier: BSD-3-Clause
// Size arithmetic at the extents the host lets through: products of
// extents up to 2^31 - 1 saturate or are refused, never wrap. Driven with
// the extents alone; no buffer of that size is ever touched.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "checked_size.hpp"
#include "patch_block.hpp"
#include "source_planes.hpp"
#include "symmetric_weights.hpp"
#include "weighting.hpp"

namespace {

using namespace tessmere;

constexpr int64_t max_extent = INT32_MAX;
constexpr int64_t huge = size_saturated;

TEST(CheckedSize, ProductsSaturateInsteadOfWrapping) {
    const struct {
        int64_t a, b, product, sum;
    } rows[] = {
        {3, 7, 21, 10},
        {0, huge, 0, huge},
        {-1, 5, 0, 5},  // an extent below 0 holds nothing
        {max_extent, max_extent, max_extent * max_extent, 2 * max_extent},
        {int64_t{1} << 32, int64_t{1} << 31, huge, (int64_t{1} << 32) + (int64_t{1} << 31)},
        {int64_t{1} << 32, int64_t{1} << 32, huge, int64_t{1} << 33},
        {huge, 2, huge, huge},
        {huge, huge, huge, huge},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(saturating_mul(r.a, r.b), r.product) << r.a << " * " << r.b;
        EXPECT_EQ(saturating_mul(r.b, r.a), r.product) << r.b << " * " << r.a;
        EXPECT_EQ(saturating_add(r.a, r.b), r.sum) << r.a << " + " << r.b;
    }
    // Three extents of 2^31 - 1 are past 2^63; a 0 anywhere is 0.
    EXPECT_EQ(saturating_product({max_extent, max_extent, max_extent}), huge);
    EXPECT_EQ(saturating_product({max_extent, max_extent, max_extent, 0}), 0);
    EXPECT_EQ(saturating_product({max_extent + 1, 32, int64_t{1} << 27}), huge);  // 2^63
    EXPECT_EQ(saturating_product({max_extent + 1, 32, int64_t{1} << 28}), huge);  // 2^64
    EXPECT_EQ(saturating_product({11, 32, 441}), 11 * 32 * 441);
}

TEST(CheckedSize, CountsNoBufferCanHoldAreRefused) {
    EXPECT_EQ(buffer_elements<double>(0), 0u);
    EXPECT_EQ(buffer_elements<double>(-5), 0u);
    EXPECT_EQ(buffer_elements<double>(1000), 1000u);
    EXPECT_EQ(buffer_elements<double>(PTRDIFF_MAX / 8), static_cast<size_t>(PTRDIFF_MAX / 8));
    EXPECT_THROW(buffer_elements<double>(PTRDIFF_MAX / 8 + 1), std::bad_alloc);
    EXPECT_THROW(buffer_elements<unsigned char>(huge), std::bad_alloc);
    EXPECT_EQ(saturating_bytes(huge / 4, 8), huge);
}

// The weight ring: radius 2^31 - 1 with window capacities of 2^27 and 2^28
// made (radius + 1) * 32 * capacity wrap to INT64_MIN and to 0, so the
// ring passed the "too large" test and a ring of 0 doubles was written
// through.
TEST(CheckedSize, WeightRingOfHugeExtentsIsTooLargeAndNeverAllocated) {
    const struct {
        int32_t radius, cols;
        int64_t capacity, doubles;
    } rows[] = {
        {INT32_MAX, 32, int64_t{1} << 27, huge},
        {INT32_MAX, 32, int64_t{1} << 28, huge},
        {INT32_MAX, 32, max_extent * max_extent, huge},
        {10, 32, 441, 11 * 32 * 441},
        {0, 1, 1, 1},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(SymmetricWeightRing::size_needed(r.radius, r.cols, r.capacity), r.doubles)
            << "radius " << r.radius << " capacity " << r.capacity;
        if (r.doubles == huge) {
            EXPECT_GT(SymmetricWeightRing::size_needed(r.radius, r.cols, r.capacity), max_ring_doubles);
            EXPECT_THROW(SymmetricWeightRing(r.radius, r.cols, r.capacity), std::bad_alloc)
                << "radius " << r.radius << " capacity " << r.capacity;
        }
    }
}

// The source tables: ma * padded columns * planes, for extents whose
// product is past 2^63, is refused before a value is read (the view given
// is null); a grid without planes or pixels takes nothing at any extent.
TEST(CheckedSize, SourceTablesOfHugeExtents) {
    const struct {
        int32_t ma, na, d;
        bool saturated;
    } rows[] = {
        {INT32_MAX, INT32_MAX, INT32_MAX, true},
        {INT32_MAX, INT32_MAX, 4, true},
        {1 << 28, 1 << 28, 1, false},
        {1, 1 << 27, 0, false},
        {INT32_MAX, INT32_MAX, 0, false},
        {0, INT32_MAX, INT32_MAX, false},
    };
    for (const auto& r : rows) {
        const int64_t held = saturating_product({r.ma, r.na, r.d});
        const int64_t needed = SourcePlanes::doubles_needed(r.ma, r.na, r.d);
        if (r.saturated) {
            EXPECT_EQ(needed, huge) << r.ma << " x " << r.na << " x " << r.d;
            EXPECT_THROW(SourcePlanes(nullptr, r.ma, r.na, r.d, 1), std::bad_alloc);
        } else if (held == 0) {
            EXPECT_EQ(needed, 0) << r.ma << " x " << r.na << " x " << r.d;
            EXPECT_EQ(SourcePlanes(nullptr, r.ma, r.na, r.d, 1).size(), 0);
        } else {
            EXPECT_GE(needed, held);
            EXPECT_LE(needed, 2 * held) << r.ma << " x " << r.na << " x " << r.d;
        }
    }
}

TEST(CheckedSize, ScratchOfHugeExtentsIsRefused) {
    EXPECT_THROW(WeighScratch(huge, 1), std::bad_alloc);
    EXPECT_THROW(WeighScratch(huge - 1, 1), std::bad_alloc);
    // The block's radius is the estimator's constant: over the largest
    // grids the block scratch is one 8 x 7 block per channel.
    FilterJob job;
    job.m = job.n = job.ma = job.na = INT32_MAX;
    job.s = 2;
    const BlockScratch block{job};
    EXPECT_EQ(block.total.size(), 56u);
    EXPECT_EQ(block.sums.size(), 112u);
}

}  // namespace
