// SPDX-License-Identifier: BSD-3-Clause
// The check a variant's batched exp passes before it is used (batched_exp.hpp):
// the same bits as this process's std::exp on a fixed set of some twenty
// thousand arguments, range edges, table-index edges, seeded random values
// and bit patterns.
#pragma once

#include <cstdint>

namespace tessmere {

// A variant's exp_run (batched_exp.hpp).
using ExpRun = void (*)(const double* x, double* out, int64_t count, bool batched);

bool exp_lanes_agree(ExpRun run);

}  // namespace tessmere
