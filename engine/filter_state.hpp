// SPDX-License-Identifier: BSD-3-Clause
// The per-call record of the filter: extents, parameters, flags and views of
// the caller's column-major arrays. The engine only reads it; the outputs it
// points to are written.
#pragma once

#include <cstdint>

namespace tessmere {

// Load-time kernel width: 0.05 as stored in single precision, widened.
inline constexpr double default_kernel_width = static_cast<double>(0.05f);
inline constexpr int32_t default_search_radius = 10;
inline constexpr int32_t default_patch_radius = 3;

struct FilterState {
    // Target grid m x n (H, Vx, Vy, masks, Tm, outputs); source grid ma x na
    // (Ma, Ha). d feature planes, s channels.
    int32_t m = -1, n = -1, ma = -1, na = -1, d = -1, s = -1;

    double T = default_kernel_width;
    int32_t search_radius = default_search_radius;
    int32_t patch_radius = default_patch_radius;

    const double* Ma = nullptr;  // ma x na x s
    const double* H = nullptr;   // m x n x d
    const double* Ha = nullptr;  // ma x na x d
    const double* Vx = nullptr;  // m x n, 0-based source rows
    const double* Vy = nullptr;  // m x n, 0-based source columns
    const double* Tm = nullptr;  // m x n kernel widths (per-pixel source only)
    const double* mask_process = nullptr;  // m x n or absent
    const double* mask_copy = nullptr;     // m x n or absent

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
