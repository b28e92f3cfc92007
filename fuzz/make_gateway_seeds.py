#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""Writes the seed corpus of gateway_fuzz: well-formed calls of every mode of
both modules, a call that relies on the persisting parameters, and a few
hostile argument lists. The layout follows LLVMFuzzerTestOneInput() in
gateway_fuzz.cpp: a head byte, then per call the module, the argument
counts, the grid, one kind byte per input and the inputs' contents. Array
contents here use only bytes below 0xF0, one byte per element, so the
options after them land where intended. What each input position holds
comes from the gateway's input table, as the program tessmere_input_table
of a build prints it.

usage: make_gateway_seeds.py [OUT_DIR] [--table-program PATH]"""
import json
import os
import random
import subprocess
import sys

FIT = 4          # the input fits its position, as real double
LOGICAL_MASK = 5
ABSENT_MASK = 6
OMITTED = 17     # an empty option: counts as not given


def hostile(case):
    return 160 + case  # see the switch in decode_input()


def head(threads, calls):
    return bytes([(threads - 1) | ((calls - 1) << 2)])


def read_table(program):
    """Input position -> its rules, from the gateway's table."""
    text = subprocess.run([program, 'json'], check=True, capture_output=True, text=True).stdout
    return {rule['position']: rule for rule in json.loads(text)}


TABLE = {}


def element_count(position, grid):
    """Elements of an array input that fits its position; None for a scalar
    option and for a position past the table (read as an option too)."""
    m, n, ma, na, d, s = grid
    rule = TABLE.get(position)
    counts = {'source_grid': ma * na * s, 'target_grid': m * n * d, 'source_features': ma * na * d,
              'target_plane': m * n, 'target_mask': m * n}
    return counts.get(rule['shape_rule']) if rule else None


def call(rng, module, nrhs, grid, kinds=None, options=None, nlhs_index=0):
    """options: byte values for inputs 6.., in order; flags read table[v % 7]
    (0 off, 1 on), T reads (v % 40 + 1) / 16, search_radius v % 5."""
    kinds = kinds or [FIT] * nrhs
    counts = nlhs_index | ((nrhs - 4) << 4) if 4 <= nrhs <= 13 else nlhs_index | 0xC0
    out = [module, counts] + ([] if 4 <= nrhs <= 13 else [nrhs]) + list(grid) + kinds
    options = list(options or [])
    for k in range(nrhs):
        count = element_count(k + 1, grid)
        if count is not None:
            out += [rng.randrange(0xF0) for _ in range(count)]
        else:
            out += [options.pop(0) if options else 0]
    return bytes(out)


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    rng = random.Random(6)
    same = [5, 5, 5, 5, 1, 1]
    seeds = {
        "mean_defaults": head(1, 1) + call(rng, 0, 5, same),
        "mean_T_radius": head(2, 1) + call(rng, 0, 7, same, options=[7, 2]),
        "median_exclude": head(3, 1) + call(rng, 0, 12, [6, 4, 6, 4, 2, 1], options=[15, 3, 1, 0, 1]),
        "patchwise_logical_masks": head(4, 1) + call(
            rng, 0, 12, [6, 6, 6, 6, 2, 2], kinds=[FIT] * 9 + [LOGICAL_MASK, LOGICAL_MASK, FIT],
            options=[31, 2, 0, 1, 0]),
        "tessmere1_patchwise": head(2, 1) + call(rng, 1, 13, [4, 5, 7, 8, 1, 3], options=[3, 4, 0, 1, 1]),
        "tessmere1_median": head(3, 1) + call(
            rng, 1, 13, same, kinds=[FIT] * 9 + [ABSENT_MASK, FIT, FIT, FIT], options=[3, 4, 1, 0, 0]),
        "persisting_parameters": head(1, 2) + call(rng, 0, 7, same, options=[20, 1])
                                 + call(rng, 0, 5, same),
        "four_inputs": head(1, 1) + call(rng, 0, 4, same),
        "no_outputs": head(1, 1) + call(rng, 0, 5, same, nlhs_index=5),
        "hostile_classes": head(2, 3)
                           + call(rng, 0, 8, same, kinds=[FIT, FIT, hostile(4), FIT, FIT, FIT, FIT, FIT])
                           + call(rng, 1, 13, same, kinds=[FIT] * 9 + [hostile(6)] + [FIT] * 3)
                           + call(rng, 0, 9, same, kinds=[FIT] * 5 + [hostile(7)] + [FIT] * 3),
        "outputs_too_large": head(1, 1) + call(
            rng, 0, 5, [6, 6, 0, 8, 1, 1], kinds=[hostile(18), FIT, FIT, FIT, FIT]) + bytes([0, 25]),
        "extents_beyond_int32": head(1, 1) + call(rng, 0, 5, same, kinds=[hostile(13)] + [FIT] * 4),
        "too_many_inputs": head(1, 1) + call(rng, 0, 14, same),
    }
    for name, data in seeds.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    args = sys.argv[1:]
    here = os.path.dirname(os.path.abspath(__file__))
    program = os.path.join(here, "..", "build", "gateway", "tessmere_input_table")
    if "--table-program" in args:
        at = args.index("--table-program")
        program = args[at + 1]
        del args[at:at + 2]
    TABLE.update(read_table(program))
    main(args[0] if args else os.path.join(here, "corpus", "gateway"))
