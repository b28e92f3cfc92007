// SPDX-License-Identifier: BSD-3-Clause
#include "exp_check.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace tessmere {

namespace {

// The arguments of the check: where an exp implementation is most likely to
// differ from another one.
std::vector<double> check_arguments() {
    std::vector<double> x = {0.0, -0.0, 1.0, -1.0, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                             -745.1332191019412, -746.0, 709.782712893384, -708.3964185322641};
    // Around the edges of the batched range, 2^-54 and 512, both signs.
    for (double edge : {0x1p-54, 512.0})
        for (double sign : {1.0, -1.0}) {
            // For either sign, up steps away from zero and down toward it, one representable
            // double at a time; the edge itself goes in twice.
            double up = sign * edge, down = up;
            for (int u = 0; u < 64; ++u) {
                x.push_back(up);
                x.push_back(down);
                up = std::nextafter(up, 2.0 * sign * edge);
                down = std::nextafter(down, 0.0);
            }
        }
    // Around the points where the table index changes, (j + 1/2) ln 2 / 128.
    const double ln2_128 = 0.6931471805599453 / 128.0;
    // The stride 257 is 2 * 128 + 1, so j modulo 128 moves on by one each step and every remainder
    // comes up.
    for (int j = -65536 + 17; j < 65536; j += 257) {
        const double edge = (j + 0.5) * ln2_128;
        double up = edge, down = edge;
        for (int u = 0; u < 3; ++u) {
            x.push_back(up);
            // At u = 0 both equal the edge, so it is added once, giving five arguments per edge.
            if (u > 0) x.push_back(down);
            up = std::nextafter(up, 1e300);
            down = std::nextafter(down, -1e300);
        }
    }
    // The fixed seed repeats the draws on every run; the loops share one generator, so reordering
    // them changes the arguments.
    std::mt19937_64 rng(20240601);
    std::uniform_real_distribution<double> weights(-745.0, 0.0), wide(-512.0, 512.0), small(-1e-3, 1e-3);
    for (int i = 0; i < 8000; ++i) x.push_back(weights(rng));
    for (int i = 0; i < 4000; ++i) x.push_back(wide(rng));
    for (int i = 0; i < 200; ++i) x.push_back(small(rng));
    // Raw 64-bit patterns also reach huge magnitudes and NaNs, which the ranges above cannot.
    for (int i = 0; i < 4000; ++i) {
        const uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        x.push_back(v);
    }
    return x;
}

}  // namespace

bool exp_lanes_agree(ExpRun run) {
    const std::vector<double> x = check_arguments();
    std::vector<double> lanes(x.size()), expected(x.size());
    run(x.data(), lanes.data(), static_cast<int64_t>(x.size()), true);
    for (size_t t = 0; t < x.size(); ++t) expected[t] = std::exp(x[t]);
    // Bytes are compared, not values: 0.0 and -0.0 differ, and a NaN matches only the same NaN
    // bits, where == would reject every NaN.
    return std::memcmp(lanes.data(), expected.data(), x.size() * sizeof(double)) == 0;
}

}  // namespace tessmere
