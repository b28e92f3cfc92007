// SPDX-License-Identifier: BSD-3-Clause
// The choice of a group of the Wiener stage from its reference's window of
// guide distances: the smallest keys (distance, then place), held in
// increasing order while the window is scanned; compiled in each variant
// (isa.hpp) so that the scan takes whole registers of distances at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "isa.hpp"
#include "wiener_transforms.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

// A candidate's grouping key: its distance's bits (a non-negative float,
// whose bits order as the numbers do) above its place.
inline uint64_t grouping_key(float dist, uint32_t place) {
    uint32_t bits;
    std::memcpy(&bits, &dist, sizeof bits);
    return (uint64_t(bits) << 32) | place;
}

inline float key_distance(uint64_t key) {
    const uint32_t bits = uint32_t(key >> 32);
    float dist;
    std::memcpy(&dist, &bits, sizeof dist);
    return dist;
}

// Puts key into the increasing keys h[0..size), h[size] free: the larger
// ones move up by one.
inline void insert_key(uint64_t* h, size_t size, uint64_t key) {
    size_t at = size;
    for (; at > 0 && h[at - 1] > key; --at) h[at] = h[at - 1];
    h[at] = key;
}

// The distances from place `from` up to `to` into the `most` increasing
// keys h, which are full: a register of them costs one comparison unless
// one is no more than the largest held, which a smaller key replaces.
inline void sorted_scan(const float* dist, uint32_t from, uint32_t to, uint32_t skip, uint64_t* h, size_t most) {
    float top = key_distance(h[most - 1]);
    uint32_t t = from;
    const auto take = [&](uint32_t u) {
        if (dist[u] <= top && u != skip) {
            const uint64_t key = grouping_key(dist[u], u);
            if (key >= h[most - 1]) return;
            insert_key(h, most - 1, key);
            top = key_distance(h[most - 1]);
        }
    };
    for (; t + float_lanes <= to; t += float_lanes) {
        const Floats below = load_floats(dist + t) <= top;  // vector truth: all bits set
        uint32_t any[float_lanes];
        std::memcpy(any, &below, sizeof any);
        uint32_t or_all = 0;
        for (int l = 0; l < float_lanes; ++l) or_all |= any[l];
        if (or_all == 0) continue;
        for (uint32_t u = t; u < t + float_lanes; ++u) take(u);
    }
    for (; t < to; ++t) take(t);
}

// Of the `count` distances dist (place t at dist[t]) that are at most
// limit, the place `skip` left out, writes the keys of the `most` smallest
// (ties to the earlier place) in increasing order to out and returns how
// many it wrote: `most`, or all of them when fewer are within limit. Past
// the first `most`, a register of distances costs one comparison unless
// one is below the largest held; a smaller key is inserted in order. The
// scan starts at place `start` (near the reference, where the closest
// candidates tend to be, so the largest held falls soon) and wraps
// around; the keys, not the order of the scan, decide.
inline size_t smallest_keys(const float* dist, uint32_t count, uint32_t start, uint32_t skip, float limit, size_t most,
                            uint64_t* out) {
    if (most == 0 || count == 0) return 0;
    size_t held = 0;
    uint32_t seen = 0;  // places scanned, from start
    for (; seen < count && held < most; ++seen) {
        const uint32_t t = start + seen < count ? start + seen : start + seen - count;
        if (dist[t] <= limit && t != skip) {
            insert_key(out, held, grouping_key(dist[t], t));
            ++held;
        }
    }
    if (held == most && seen < count) {
        // The rest: start + seen up to the end, then 0 up to start. The
        // largest held is within limit, so no key below it is beyond.
        const uint32_t at = start + seen;
        if (at < count) {
            sorted_scan(dist, at, count, skip, out, most);
            sorted_scan(dist, 0, start, skip, out, most);
        } else {
            sorted_scan(dist, at - count, start, skip, out, most);
        }
    }
    return held;
}

}  // namespace TESSMERE_ISA
}  // namespace tessmere
