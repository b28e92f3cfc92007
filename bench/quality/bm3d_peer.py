#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""BM3D written from its papers (bench/bm3d/), a peer of the denoising
bench: the ctypes binding, its column of denoise.py, and a quick run of the
comparison alone.

Usage: bm3d_peer.py <build dir> [out dir]
  BM3D with the true sigma on the white-Gaussian rows of denoise.py
  (sigma 10, 25, 50, grey and colour, held-out photographs) beside
  tessmere_denoise (noise estimated, and given), and the time of both on
  512 x 512 camera / astronaut at sigma 25 on 1 thread and on all cores.
  QUALITY_QUICK=1 takes denoise.py's quick image lists.
"""
import ctypes
import os
import sys
import time

import numpy as np

NAME = 'BM3D'
_lib = None


def library(build_dir):
    """Loads libbm3d_peer.so from the build tree."""
    global _lib
    if _lib is None:
        lib = ctypes.CDLL(os.path.join(build_dir, 'bench', 'bm3d', 'libbm3d_peer.so'))
        f = ctypes.POINTER(ctypes.c_float)
        lib.bm3d_denoise.argtypes = [f, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_double,
                                     ctypes.c_int, f, f]
        lib.bm3d_denoise.restype = ctypes.c_int
        _lib = lib
    return _lib


def bm3d(build_dir, noisy, sigma, threads=0, basic=False):
    """The BM3D estimate of NOISY (m x n or m x n x 3 on 0..255) with white
    noise of std SIGMA, on THREADS threads (0: all cores); with BASIC, the
    pair (first stage, second stage)."""
    lib = library(build_dir)
    x = np.ascontiguousarray(noisy, dtype=np.float32)
    m, n = x.shape[:2]
    ch = 1 if x.ndim == 2 else x.shape[2]
    out = np.empty_like(x)
    first = np.empty_like(x) if basic else None
    ptr = lambda a: a.ctypes.data_as(ctypes.POINTER(ctypes.c_float))
    if lib.bm3d_denoise(ptr(x), m, n, ch, float(sigma), int(threads),
                        ptr(first) if basic else None, ptr(out)) != 0:
        raise ValueError('bm3d_denoise: invalid arguments')
    out = out.astype(np.float64)
    return (first.astype(np.float64), out) if basic else out
