// SPDX-License-Identifier: BSD-3-Clause
#include "reference_filter.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace reference {

namespace {

using tessmere::FilterJob;

// Computes the filter directly on one thread, as the result the engine is compared with.
// run_filter builds a Reference, whose run() chooses between a value per pixel and overlapping
// blocks; both take each processed pixel through window() and then weigh(). weigh() leaves its
// weights in the shared table W, which keeps old values outside the current window, so it must run
// before W is read and only positions in that window count. Loop order and operand order are part
// of the result, as they decide rounding, ties and which NaN survives.
struct Entry {
    double value;
    int64_t row, col;
};

// Both ends are inclusive; a first index above its last means an empty window.
struct Bounds {
    int64_t i0, i1, j0, j1;
};

int32_t to_int32(double v) {
    // Tested before the cast, which is undefined for values that do not fit. The lower limit is
    // -2147483649 because -2147483648.9 still truncates to INT32_MIN.
    if (std::isnan(v) || v <= -2147483649.0 || v >= 2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(std::trunc(v));
}

// A sum or a product as the processor forms it with its operands in the
// order written: a NaN operand comes out quieted, the left one when both
// are NaN. Spelt out, because a compiler may swap the operands of a
// commutative + or *, which changes which of two NaNs survives.
double quieted(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Bit 51 is the top bit of the fraction and marks a NaN as quiet; sign and the remaining
    // payload are kept.
    bits |= uint64_t{1} << 51;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double plus(double a, double b) {
    if (std::isnan(a)) return quieted(a);
    if (std::isnan(b)) return quieted(b);
    return a + b;
}

double times(double a, double b) {
    if (std::isnan(a)) return quieted(a);
    if (std::isnan(b)) return quieted(b);
    return a * b;
}

class Reference {
public:
    // Keeps a reference to the job, which must outlive this object. W has one weight per source
    // position.
    Reference(const FilterJob& job, bool per_pixel_width)
        : job(job), per_pixel(per_pixel_width),
          W(static_cast<size_t>(int64_t{job.ma} * job.na), 0.0) {}

    void run() {
        if (job.use_patchwise)
            patchwise();
        else
            pixelwise();
    }

private:
    double& w_at(int64_t i, int64_t j) { return W[i + int64_t{job.ma} * j]; }

    bool processed(int64_t x, int64_t y) const {
        const int64_t p = x + int64_t{job.m} * y;
        // A NaN or exactly 0.5 counts as not processed.
        if (job.mask_process.doubles != nullptr) return job.mask_process.doubles[p] > 0.5;
        if (job.mask_process.logicals != nullptr) return job.mask_process.logicals[p] != 0;
        return true;
    }

    bool copyable(int64_t i, int64_t j) const {
        // The mask has the target's extents, while the source grid may be larger; positions beyond
        // the mask have no element to read and may be copied.
        if (i >= job.m || j >= job.n) return true;
        const int64_t p = i + int64_t{job.m} * j;
        if (job.mask_copy.doubles != nullptr) return job.mask_copy.doubles[p] < 0.5;
        if (job.mask_copy.logicals != nullptr) return job.mask_copy.logicals[p] == 0;
        return true;
    }

    Bounds window(int64_t x, int64_t y) const {
        // Held in 64 bits so that adding or subtracting a radius near INT32_MAX cannot overflow.
        const int64_t vx = to_int32(job.Vx[x + int64_t{job.m} * y]);
        const int64_t vy = to_int32(job.Vy[x + int64_t{job.m} * y]);
        const int64_t r = job.search_radius;
        Bounds b;
        // Each end is clamped on one side only, so a window off the grid comes out empty: centre
        // -5 with radius 3 gives 0 to -2.
        b.i0 = vx - r < 0 ? 0 : vx - r;
        b.i1 = vx + r > job.ma - 1 ? job.ma - 1 : vx + r;
        b.j0 = vy - r < 0 ? 0 : vy - r;
        b.j1 = vy + r > job.na - 1 ? job.na - 1 : vy + r;
        return b;
    }

    static bool inside(const Bounds& b, int64_t i, int64_t j) {
        return i >= b.i0 && i <= b.i1 && j >= b.j0 && j <= b.j1;
    }

    double distance(int64_t x, int64_t y, int64_t i, int64_t j) const {
        double sum = 0.0;
        for (int64_t k = 0; k < job.d; ++k) {
            const double h = job.H[x + int64_t{job.m} * (y + int64_t{job.n} * k)];
            const double ha = job.Ha[i + int64_t{job.ma} * (j + int64_t{job.na} * k)];
            const double diff = h - ha;
            sum = plus(sum, diff * diff);
        }
        // With no feature planes this is 0 / 0, so the distance is NaN.
        return std::sqrt(sum / static_cast<double>(job.d));
    }

    double kernel_width(int64_t x, int64_t y) const {
        return per_pixel ? job.Tm[x + int64_t{job.m} * y] : job.T;
    }

    // Fills W over the window, records the nearest position in best_x and best_y, and returns the
    // sum of the weights.
    double weigh(int64_t x, int64_t y, const Bounds& b) {
        const int64_t p = x + int64_t{job.m} * y;
        // A distance of 1e9 or more, or NaN, is never taken as best, and best_x and best_y then
        // keep what they held.
        double best = 1e9;
        double S = 0.0;
        for (int64_t i = b.i0; i <= b.i1; ++i) {
            for (int64_t j = b.j0; j <= b.j1; ++j) {
                if (job.exclude_self && i == x && j == y) {
                    // The zero must be stored, since W may still hold a weight from an earlier
                    // pixel here.
                    w_at(i, j) = 0.0;
                    continue;
                }
                const double dist = distance(x, y, i, j);
                // The strict test keeps the first of equal distances, with i as the outer loop.
                if (dist < best) {
                    best = dist;
                    job.best_x[p] = static_cast<double>(i);
                    job.best_y[p] = static_cast<double>(j);
                }
                const double k = kernel_width(x, y);
                // For width 0.5 and distance 0.5 the exponent is -0.25 / 0.5 = -0.5, so the weight
                // is 0.607 / 0.5, about 1.21.
                const double w = std::exp(-(dist * dist / ((k * 2.0) * k))) / k;
                w_at(i, j) = w;
                S = plus(S, w);
            }
        }
        // When the weights vanish, the recorded position gets weight 1 and the sum is taken as 1,
        // which avoids dividing by almost nothing. A NaN sum fails this test and is returned as it
        // is.
        if (S < 1e-9) {
            const int64_t bx = static_cast<int64_t>(job.best_x[p]);
            const int64_t by = static_cast<int64_t>(job.best_y[p]);
            // Guards a source grid with no positions, where even (0, 0) lies outside W.
            if (bx < job.ma && by < job.na) w_at(bx, by) = 1.0;
            return 1.0;
        }
        return S;
    }

    void pixelwise() {
        for (int64_t x = 0; x < job.m; ++x) {
            for (int64_t y = 0; y < job.n; ++y) {
                if (!processed(x, y)) continue;
                const Bounds b = window(x, y);
                const double S = weigh(x, y, b);
                // Outside the window, W would give a weight left by another pixel.
                const double own = inside(b, x, y) ? w_at(x, y) : 0.0;
                // The median's threshold is half the weight without the pixel's own: a sum of 3
                // with an own weight of 1 gives 1.
                const double C = (S - own) * 0.5;
                for (int64_t c = 0; c < job.s; ++c) {
                    double& out = job.estimate[x + int64_t{job.m} * (y + int64_t{job.n} * c)];
                    out = 0.0;
                    if (job.use_median)
                        out = median(b, c, C);
                    else
                        for (int64_t i = b.i0; i <= b.i1; ++i)
                            for (int64_t j = b.j0; j <= b.j1; ++j)
                                out = plus(out, times(w_at(i, j) / S, source(i, j, c)));
                }
            }
        }
    }

    double source(int64_t i, int64_t j, int64_t c) const {
        return job.Ma[i + int64_t{job.ma} * (j + int64_t{job.na} * c)];
    }

    // Entry a belongs before entry b: a smaller value, or a number before
    // a value that is not one.
    static bool before(const Entry& a, const Entry& b) {
        // NaNs go last, because a comparison with < alone would leave them wherever they stood.
        if (a.value < b.value) return true;
        return !std::isnan(a.value) && std::isnan(b.value);
    }

    double median(const Bounds& b, int64_t c, double C) {
        std::vector<Entry> list;
        for (int64_t i = b.i0; i <= b.i1; ++i)
            for (int64_t j = b.j0; j <= b.j1; ++j) list.push_back(Entry{source(i, j, c), i, j});
        if (list.empty()) return 0.0;
        // Insertion sort: stable, so equal values keep window order.
        for (size_t t = 1; t < list.size(); ++t)
            for (size_t u = t; u > 0 && before(list[u], list[u - 1]); --u) std::swap(list[u], list[u - 1]);
        double sum = 0.0;
        for (const Entry& e : list) {
            sum = plus(sum, w_at(e.row, e.col));
            // Stops at the first running weight above C, or at a NaN sum. Three weights of 1 with
            // C = 1 give sums 1 and 2, so the second value is returned.
            if (!(sum <= C)) return e.value;
        }
        return list.back().value;
    }

    void patchwise() {
        const int64_t m = job.m, n = job.n, ma = job.ma, na = job.na, p = 3;  // the blocks are 7 x 7
        std::vector<double> total(static_cast<size_t>(m * n * job.s), 0.0);
        for (int64_t x = 0; x < m; ++x) {
            for (int64_t y = 0; y < n; ++y) {
                if (!processed(x, y)) continue;
                const Bounds b = window(x, y);
                // The returned sum is not needed, as blocks are normalised by total at the end;
                // the call is made for the weights it puts in W.
                weigh(x, y, b);
                for (int64_t k = b.i0; k <= b.i1; ++k) {
                    for (int64_t l = b.j0; l <= b.j1; ++l) {
                        const double w = w_at(k, l);
                        for (int64_t c = 0; c < job.s; ++c) {
                            for (int64_t dx = -p; dx <= p; ++dx) {
                                for (int64_t dy = -p; dy <= p; ++dy) {
                                    const int64_t tx = x + dx, ty = y + dy, sx = k + dx, sy = l + dy;
                                    // The range checks come before the masks, which are indexed
                                    // without a check for negative positions.
                                    if (tx < 0 || tx >= m || ty < 0 || ty >= n) continue;
                                    if (sx < 0 || sx >= ma || sy < 0 || sy >= na) continue;
                                    if (!processed(tx, ty) || !copyable(sx, sy)) continue;
                                    const int64_t dest = tx + m * (ty + n * c);
                                    // The new product is the left operand, so its NaN wins over
                                    // one already accumulated.
                                    job.estimate[dest] = plus(times(source(sx, sy, c), w), job.estimate[dest]);
                                    total[dest] = plus(total[dest], w);
                                }
                            }
                        }
                    }
                }
            }
        }
        // Division waits until all blocks are added, since a pixel also collects from centres up
        // to 3 away. Values 4 and 8 with weights 0.5 and 1.5 give 14 / 2 = 7.
        for (int64_t c = 0; c < job.s; ++c)
            for (int64_t x = 0; x < m; ++x)
                for (int64_t y = 0; y < n; ++y) {
                    if (!processed(x, y)) continue;
                    const int64_t e = x + m * (y + n * c);
                    // A total that is zero, negative or NaN yields -1.
                    job.estimate[e] = total[e] > 0 ? job.estimate[e] / total[e] : -1.0;
                }
    }

    const FilterJob& job;
    bool per_pixel;
    std::vector<double> W;
};

}  // namespace

void run_filter(const FilterJob& job, bool per_pixel_width) {
    // An empty target returns with the outputs untouched.
    if (job.m <= 0 || job.n <= 0) return;
    Reference(job, per_pixel_width).run();
}

}  // namespace reference
