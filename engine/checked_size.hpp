// SPDX-License-Identifier: BSD-3-Clause
// Size arithmetic for the engine's buffers. Extents come from the caller and
// reach 2^31 - 1 each, so a product of three of them, or of a radius, a tile
// and a window, no longer fits 64 bits. Every element count that sizes a
// buffer is formed here: products saturate at `size_saturated` instead of
// wrapping, and a count that no buffer can hold is refused with
// std::bad_alloc before anything is asked of the allocator.
#pragma once

#include "isa.hpp"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>

namespace tessmere {
inline namespace TESSMERE_ISA {

// The value a size takes when its true value does not fit int64.
inline constexpr int64_t size_saturated = INT64_MAX;

// a * b of two counts, or size_saturated when it does not fit. A negative
// count stands for an extent that holds nothing and counts as 0.
inline int64_t saturating_mul(int64_t a, int64_t b) {
    if (a <= 0 || b <= 0) return 0;
    int64_t product;
    return __builtin_mul_overflow(a, b, &product) ? size_saturated : product;
}

// a + b of two counts, or size_saturated when it does not fit; negative
// counts as 0, as above.
inline int64_t saturating_add(int64_t a, int64_t b) {
    if (a < 0) a = 0;
    if (b < 0) b = 0;
    int64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? size_saturated : sum;
}

// The product of all counts; saturates like saturating_mul. A 0 anywhere
// gives 0, even after a saturated partial product.
inline int64_t saturating_product(std::initializer_list<int64_t> counts) {
    int64_t product = 1;
    for (int64_t c : counts)
        if (c <= 0) return 0;
    for (int64_t c : counts) product = saturating_mul(product, c);
    return product;
}

// `count` elements of `element_size` bytes as an element count for a
// buffer; throws std::bad_alloc when their bytes do not fit what one
// allocation can address (a saturated count never does).
inline size_t buffer_elements(int64_t count, size_t element_size) {
    if (count <= 0) return 0;
    const int64_t limit = PTRDIFF_MAX / static_cast<int64_t>(element_size);
    if (count >= size_saturated || count > limit) throw std::bad_alloc();
    return static_cast<size_t>(count);
}

template <class T>
size_t buffer_elements(int64_t count) {
    return buffer_elements(count, sizeof(T));
}

// Bytes of `count` elements of `element_size` bytes, saturated.
inline int64_t saturating_bytes(int64_t count, size_t element_size) {
    return saturating_mul(count, static_cast<int64_t>(element_size));
}

}  // namespace TESSMERE_ISA
}  // namespace tessmere
