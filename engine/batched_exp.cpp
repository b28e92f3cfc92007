// SPDX-License-Identifier: BSD-3-Clause
#include "batched_exp.hpp"

namespace tessmere {
inline namespace TESSMERE_ISA {

void exp_run(const double* x, double* out, int64_t count, bool batched) {
    exp_weights(x, out, count, 1.0, batched);
}

}  // namespace TESSMERE_ISA
}  // namespace tessmere
