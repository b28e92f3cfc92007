// SPDX-License-Identifier: BSD-3-Clause
// What one call asks of the engine: the extents, the parameters, the flags,
// the masks and views of the caller's column-major arrays. The caller builds
// it afresh for every call and the engine only reads it; the outputs it
// points to are written. What persists between calls, and the defaults of
// omitted inputs, are the caller's business.
#pragma once

#include <cstdint>

#include "mask.hpp"

namespace tessmere {

struct FilterJob {
    // Target grid m x n (H, Vx, Vy, masks, Tm, outputs); source grid ma x na
    // (Ma, Ha). d feature planes, s channels.
    int32_t m = 0, n = 0, ma = 0, na = 0, d = 0, s = 0;

    double T = 0.0;             // kernel width of every pixel (scalar source)
    int32_t search_radius = 0;  // half-width of the square search window

    const double* Ma = nullptr;  // ma x na x s
    const double* H = nullptr;   // m x n x d
    const double* Ha = nullptr;  // ma x na x d
    const double* Vx = nullptr;  // m x n, 0-based source rows
    const double* Vy = nullptr;  // m x n, 0-based source columns
    const double* Tm = nullptr;  // m x n kernel widths (per-pixel source only)
    Mask mask_process;           // m x n, or absent
    Mask mask_copy;              // m x n, or absent

    bool exclude_self = false;
    bool use_median = false;
    bool use_patchwise = false;

    double* estimate = nullptr;  // m x n x s, zero-filled by the caller
    double* best_x = nullptr;    // m x n, zero-filled
    double* best_y = nullptr;    // m x n, zero-filled
};

// Where the kernel width of a target pixel comes from: the scalar T for every
// pixel, or the per-pixel map Tm. Fixed per module at compile time.
enum class KernelSource { scalar, map };

}  // namespace tessmere
