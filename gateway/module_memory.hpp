// SPDX-License-Identifier: BSD-3-Clause
// What a module remembers from one call to the next: the kernel width T and
// the search radius, each as the last call that gave it left it, or as the
// module was loaded. Nothing else outlives a call.
#pragma once

#include <cstdint>

namespace gateway {

// Load-time kernel width: 0.05 as stored in single precision, widened.
inline constexpr double load_time_T = static_cast<double>(0.05f);
inline constexpr int32_t load_time_search_radius = 10;

struct ModuleMemory {
    double T = load_time_T;
    int32_t search_radius = load_time_search_radius;
};

}  // namespace gateway
