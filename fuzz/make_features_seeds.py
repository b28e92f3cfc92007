#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""Writes the seed corpus of features_fuzz: one input per kind of call the
decoder in features_fuzz.cpp can express. The header bytes follow its decode
order (shape, m, n, c, p, padding, stride, threads, k, scale); the value
bytes after it are seeded pseudo-random."""
import os
import random
import sys

SYMMETRIC, REPLICATE, ZERO = 0, 1, 2
OWN_MEAN, TALL = 2, 1

SEEDS = {
    # name: (shape, m, n, c, p, padding, stride byte, threads, k)
    "symmetric_grey": (0, 8, 7, 1, 2, SYMMETRIC, 0, 3, 3),
    "replicate_colour": (0, 6, 9, 3, 1, REPLICATE, 1, 4, 4),
    "zero_own_mean": (OWN_MEAN, 9, 5, 2, 3, ZERO, 2, 2, 2),
    "radius_beyond_image": (0, 2, 3, 1, 5, SYMMETRIC, 0, 5, 1),
    "tall_blocks": (TALL, 80, 3, 1, 1, SYMMETRIC, 3, 3, 2),
    "one_centre": (0, 7, 7, 2, 2, REPLICATE, 241, 2, 4),
    "empty_image": (0, 0, 6, 2, 1, ZERO, 0, 3, 2),
    "no_channel": (0, 5, 5, 0, 2, SYMMETRIC, 0, 2, 3),
}


def main(out):
    os.makedirs(out, exist_ok=True)
    for name, (shape, m, n, c, p, padding, stride, threads, k) in SEEDS.items():
        rng = random.Random(name)
        header = [shape, m, n, c, p, padding, stride, threads - 1, k, 0]
        body = [rng.randrange(256) for _ in range(m * n * c + 400)]
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes(header + body))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "features"))
