#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""Writes the seed corpus of engine_fuzz: one input per kind of call the
decoder in engine_fuzz.cpp can express, so a short run starts from every
mode at once. The header bytes follow decode_case(); the array bytes after
it are seeded pseudo-random."""
import os
import random
import sys

# Header fields, in decode order.
SAME, TALL, OTHER = 0x10, 1, 2  # shape byte; 0x10 on SAME: H equals Ha
PER_PIXEL, EXCLUDE, MEDIAN, PATCH, MASK_P, MASK_C = 1, 2, 4, 8, 16, 32


def threads(t):
    return (t - 1) << 6


def radius(r):
    return [r] if 0 <= r <= 8 else [200] + {-(2**31): [0], 2**31 - 1: [5], -1: [2]}[r]


SEEDS = {
    # name: (shape, extents, d, s, radius bytes, width byte, flags)
    "identity_mean": (SAME, [8, 8], 1, 1, radius(2), 2, threads(1)),
    "median_exclude_masks": (SAME | 0x10, [7, 9], 2, 2, radius(3), 1, MEDIAN | EXCLUDE | MASK_P | threads(3)),
    "patch_copy_mask": (SAME, [10, 6], 3, 3, radius(2), 2, PATCH | MASK_C | MASK_P | threads(4)),
    "patch_tall": (TALL, [160, 1, 6, 3], 1, 2, radius(1), 3, PATCH | threads(4)),
    "pixel_tall": (TALL, [150, 2, 5, 2], 2, 1, radius(4), 0, MEDIAN | threads(2)),
    "huge_radius_median": (OTHER, [5, 6, 12, 14], 1, 1, radius(2**31 - 1), 2, MEDIAN | EXCLUDE | threads(2)),
    "most_negative_radius": (OTHER, [4, 4, 4, 4], 1, 1, radius(-(2**31)), 2, PATCH | threads(2)),
    "negative_radius": (SAME, [3, 5], 1, 2, radius(-1), 2, MEDIAN),
    "no_depth_no_channels": (OTHER, [6, 6, 6, 6], 0, 0, radius(3), 2, EXCLUDE | threads(3)),
    "empty_source": (OTHER, [5, 5, 0, 7], 2, 2, radius(3), 2, MEDIAN | threads(2)),
    "empty_target": (OTHER, [0, 5, 5, 5], 1, 1, radius(3), 2, PATCH),
    "per_pixel_width": (OTHER, [6, 7, 9, 4], 3, 2, radius(5), 2, PER_PIXEL | PATCH | MASK_C | threads(4)),
    "zero_width": (SAME, [4, 4], 1, 1, radius(1), 6, EXCLUDE),
    "bigger_source_copy_mask": (OTHER, [4, 5, 14, 14], 1, 2, radius(6), 3, PATCH | MASK_C | EXCLUDE | threads(3)),
}


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for number, (name, (shape, extents, d, s, r, width, flags)) in enumerate(sorted(SEEDS.items())):
        rng = random.Random(number)
        header = bytes([shape] + extents + [d, s] + r + [width, flags])
        body = bytes(rng.randrange(256) for _ in range(600))
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(header + body)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "engine"))
