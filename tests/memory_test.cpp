// SPDX-License-Identifier: BSD-3-Clause
// Memory follows the data: every byte the engine allocates during a call is
// counted (this executable replaces operator new), and the peak must stay
// within a small factor of what the call's inputs and outputs hold, whatever
// extents a source without data declares.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "filter.hpp"
#include "random_case.hpp"
#include "symmetric_weights.hpp"

namespace {

// Bytes live in operator new, and the most seen since the last reset.
std::atomic<int64_t> live_bytes{0}, peak_bytes{0};

constexpr size_t header = 16;  // keeps malloc's 16-byte alignment

void* counted_new(size_t size) {
    void* base = std::malloc(size + header);
    if (base == nullptr) throw std::bad_alloc();
    *static_cast<size_t*>(base) = size;
    const int64_t now = live_bytes += static_cast<int64_t>(size);
    int64_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(base) + header;
}

void counted_delete(void* p) noexcept {
    if (p == nullptr) return;
    char* base = static_cast<char*>(p) - header;
    live_bytes -= static_cast<int64_t>(*reinterpret_cast<size_t*>(base));
    std::free(base);
}

}  // namespace

void* operator new(size_t size) { return counted_new(size); }
void* operator new[](size_t size) { return counted_new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
void operator delete(void* p, size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, size_t) noexcept { counted_delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_delete(p); }

namespace {

using testing_support::Case;

// Bytes of the call's arrays: the inputs it views and the outputs it writes.
int64_t held_bytes(const Case& c) {
    const int64_t target = int64_t{c.m} * c.n;
    const int64_t doubles = static_cast<int64_t>(c.Ma.size() + c.H.size() + c.Ha.size() + c.Vx.size() +
                                                 c.Vy.size() + c.Tm.size() + c.mask_process.size() +
                                                 c.mask_copy.size()) +
                            target * c.s + 2 * target;
    return 8 * doubles;
}

// The most the engine had allocated at once during the call.
int64_t peak_during_call(const Case& c, unsigned threads) {
    std::vector<double> estimate(static_cast<size_t>(int64_t{c.m} * c.n * c.s));
    std::vector<double> best_x(static_cast<size_t>(int64_t{c.m} * c.n)), best_y(best_x.size());
    tessmere::FilterJob job = c.state();
    job.estimate = estimate.data();
    job.best_x = best_x.data();
    job.best_y = best_y.data();
    const int64_t before = live_bytes.load();
    peak_bytes = before;
    const tessmere::RunOptions options{threads};
    if (c.per_pixel_width)
        tessmere::run_filter<tessmere::KernelSource::map>(job, options);
    else
        tessmere::run_filter<tessmere::KernelSource::scalar>(job, options);
    return peak_bytes.load() - before;
}

std::vector<double> ramp(int64_t count, int period) {
    std::vector<double> v(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k) v[k] = static_cast<double>((k * 7919) % period) / period;
    return v;
}

// Target m x n, source ma x na with d feature planes and s channels; the
// arrays of extent 0 hold nothing, so a source without planes and
// channels may declare any extent.
Case shaped_case(int32_t m, int32_t n, int32_t ma, int32_t na, int32_t d, int32_t s, int32_t radius) {
    Case c;
    c.m = m, c.n = n, c.ma = ma, c.na = na, c.d = d, c.s = s;
    c.search_radius = radius;
    c.T = 0.3;
    const int64_t target = int64_t{m} * n, source = int64_t{ma} * na;
    c.Ma = ramp(source * s, 10);
    c.Ha = ramp(source * d, 13);
    c.H = m == ma && n == na ? c.Ha : ramp(target * d, 17);
    c.Vx.resize(static_cast<size_t>(target));
    c.Vy.resize(c.Vx.size());
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < m; ++x) {
            c.Vx[x + int64_t{m} * y] = static_cast<double>(int64_t{x} * ma / m);
            c.Vy[x + int64_t{m} * y] = static_cast<double>(int64_t{y} * na / n);
        }
    c.Tm.assign(c.Vx.size(), 0.3);
    return c;
}

TEST(Memory, PeakFollowsTheDataNotTheDeclaredExtents) {
    const struct {
        const char* name;
        int32_t m, n, ma, na, d, s, radius;
    } rows[] = {
        // Sources that hold no data, of huge extent, small and whole-grid windows.
        {"1 x 2^27 source, no data", 1, 1, 1, 1 << 27, 0, 0, 10},
        {"2^27 x 1 source, no data", 1, 1, 1 << 27, 1, 0, 0, 10},
        {"65536 x 65536 source, no data, whole windows", 3, 4, 65536, 65536, 0, 0, INT32_MAX},
        // Degenerate shapes that do hold data.
        {"no features, one row", 1, 8, 1, 4096, 0, 2, INT32_MAX},
        {"no channels, one column", 8, 1, 4096, 1, 2, 0, INT32_MAX},
        {"one row filtered with itself", 1, 3000, 1, 3000, 1, 1, 3},
        {"one column filtered with itself", 3000, 1, 3000, 1, 1, 1, 3},
        {"many channels on one pixel", 1, 1, 1, 1, 0, 20000, 1},
        {"many channels, a few pixels", 2, 2, 2, 2, 1, 5000, 1},
        {"whole windows", 24, 24, 24, 24, 1, 3, INT32_MAX},
    };
    // Besides the fixed factor, each worker may hold its own window scratch
    // (a few times the source) and a weight ring of at most 8 MB.
    constexpr int64_t fixed_factor = 6, worker_factor = 8, slack = 64 << 10;
    // The first call chooses the kernels for this processor once for the
    // process (checking the batched exp against std::exp on a table of
    // arguments); that one-time cost is not the call's.
    peak_during_call(shaped_case(2, 2, 2, 2, 1, 1, 1), 1);
    for (const auto& r : rows) {
        for (int mode = 0; mode < 3; ++mode) {
            for (bool per_pixel : {false, true}) {
                Case c = shaped_case(r.m, r.n, r.ma, r.na, r.d, r.s, r.radius);
                c.use_median = mode == 1;
                c.use_patchwise = mode == 2;
                c.per_pixel_width = per_pixel;
                for (unsigned threads : {1u, 4u}) {
                    const int64_t held = held_bytes(c);
                    const int64_t ring = !per_pixel && r.m == r.ma && r.n == r.na && r.d > 0
                                             ? threads * tessmere::max_ring_doubles * 8 : 0;
                    const int64_t bound = fixed_factor * held + threads * worker_factor * held + ring + slack;
                    const int64_t peak = peak_during_call(c, threads);
                    EXPECT_LE(peak, bound) << r.name << ", mode " << mode << ", per-pixel " << per_pixel
                                           << ", " << threads << " threads: held " << held << " bytes";
                }
            }
        }
    }
}

}  // namespace
