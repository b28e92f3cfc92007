// SPDX-License-Identifier: BSD-3-Clause
#include "noise_products_variant.hpp"

namespace tessmere {
// The namespace differs per instruction set, so add_products can pick a variant by name at run
// time.
inline namespace TESSMERE_ISA {

void noise_add_products(const double* x, int64_t count, int d, double* acc, double* s) {
    int64_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const double* x0 = x + d * k;
        const double* x1 = x0 + d;
        const double* x2 = x1 + d;
        const double* x3 = x2 + d;
        for (int i = 0; i < d; ++i) {
            double* row = acc + d * i;
            const double a0 = x0[i], a1 = x1[i], a2 = x2[i], a3 = x3[i];
            // The parentheses fix the rounding: regrouping these sums could change the last bits.
            // Entries with j > i are left untouched.
            for (int j = 0; j <= i; ++j) row[j] += (a0 * x0[j] + a1 * x1[j]) + (a2 * x2[j] + a3 * x3[j]);
            s[i] += (a0 + a1) + (a2 + a3);
        }
    }
    // The last count % 4 patches go in singly: for count = 6, k = 4 and 5.
    for (; k < count; ++k) {
        const double* x0 = x + d * k;
        for (int i = 0; i < d; ++i) {
            double* row = acc + d * i;
            for (int j = 0; j <= i; ++j) row[j] += x0[i] * x0[j];
            s[i] += x0[i];
        }
    }
}

}  // namespace TESSMERE_ISA
}  // namespace tessmere
