// SPDX-License-Identifier: BSD-3-Clause
#include "random_case.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "filter.hpp"
#include "reference_filter.hpp"

namespace testing_support {

namespace {

// Makes seeded random filter calls, runs them through the engine or the reference, and compares
// the results bit for bit. A Case owns its arrays; state() turns it into a FilterJob that only
// points into them, and a runner then binds zero-filled outputs to that job. Both runners start
// from state(), so the two sides see the same input. random_case draws everything from one
// generator, so adding, removing or moving a draw changes the rest of that case and the cases
// after it.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

// Each listed value is equally likely, so repeating one raises its odds. The list must not be
// empty, because size() - 1 would wrap.
template <class T>
T pick(std::mt19937_64& rng, std::initializer_list<T> values) {
    std::uniform_int_distribution<size_t> u(0, values.size() - 1);
    return *(values.begin() + u(rng));
}

// Both ends are included, unlike uniform(), which leaves out hi.
int32_t uniform_int(std::mt19937_64& rng, int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
}

double uniform(std::mt19937_64& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

bool chance(std::mt19937_64& rng, double p) { return std::bernoulli_distribution(p)(rng); }

// Feature values: small whole numbers make ties and exact zeros common;
// spread values make weights vanish; a few values are not numbers.
std::vector<double> random_features(std::mt19937_64& rng, int64_t count) {
    // Drawn once per array, so all its elements share one style.
    const int style = uniform_int(rng, 0, 3);
    std::vector<double> v(static_cast<size_t>(count));
    for (double& x : v) {
        switch (style) {
            case 0: x = uniform_int(rng, 0, 3); break;
            case 1: x = uniform(rng, 0.0, 1.0); break;
            case 2: x = uniform(rng, -50.0, 50.0); break;
            // 1e200 is finite, but a difference of that size squares to infinity in the distance.
            default: x = chance(rng, 0.05) ? pick(rng, {nan_value, inf_value, 1e200}) : uniform(rng, 0, 0.3);
        }
    }
    return v;
}

std::vector<double> random_values(std::mt19937_64& rng, int64_t count) {
    // Also drawn once per array: about 85 in 100 arrays stay wholly finite, and the rest get a NaN
    // or an infinity in roughly one element of ten.
    const bool hostile = chance(rng, 0.15);
    std::vector<double> v(static_cast<size_t>(count));
    for (double& x : v) {
        x = chance(rng, 0.5) ? uniform_int(rng, 0, 9) : uniform(rng, -100.0, 100.0);
        if (hostile && chance(rng, 0.1)) x = pick(rng, {nan_value, inf_value, -inf_value});
    }
    return v;
}

// One coordinate of a window centre. Half of the draws stay at the pixel's own position, pulled
// into the source grid; the others aim at conversion limits and at windows that touch or miss the
// grid.
double random_centre(std::mt19937_64& rng, int32_t own, int32_t extent, int32_t radius) {
    switch (uniform_int(rng, 0, 9)) {
        // Mixes values outside int32 with two that truncate just inside it: 2147483647.5 to
        // INT32_MAX and -2147483648.9 to INT32_MIN.
        case 0: return pick(rng, {nan_value, 3e9, -3e9, inf_value, 2147483647.5, -2147483648.9});
        // Puts the window's upper end near index 0. With radius 3, a draw of 1 and no fraction,
        // the centre is -4 and the window ends at -1, so it is empty.
        case 1: return -radius - uniform_int(rng, -1, 2) + uniform(rng, -0.99, 0.99);
        // The same at the far side: extent 9, radius 3 and a draw of 1 give centre 12, whose
        // window starts at 9, one past the last index.
        case 2: return extent - 1 + radius + uniform_int(rng, -1, 2) + uniform(rng, -0.99, 0.99);
        // Tells truncation from rounding down: -0.7 must become 0, not -1.
        case 3: return uniform(rng, -0.99, 0.99);
        case 4: return uniform(rng, -3.0, extent + 3.0);
        // The inner max keeps the position at 0 for a source extent of 0.
        default: return std::min(own, std::max(0, extent - 1)) + (chance(rng, 0.3) ? uniform(rng, 0, 0.99) : 0.0);
    }
}

std::vector<double> random_mask(std::mt19937_64& rng, int64_t count) {
    std::vector<double> v(static_cast<size_t>(count));
    // 0.5 and NaN sit on the edge: as doubles they pass neither the > 0.5 test for processing nor
    // the < 0.5 test for copying in the reference.
    for (double& x : v) x = pick(rng, {0.0, 1.0, 1.0, 1.0, 0.5, nan_value, 0.7, 0.3, 0.0});
    return v;
}

}  // namespace

void make_masks_logical(Case& c) {
    // A logical mask holds true or false: the doubles become 1 where they
    // were processed-true, 0 elsewhere, and the bytes say the same.
    auto convert = [](std::vector<double>& values, std::vector<unsigned char>& bytes) {
        bytes.resize(values.size());
        for (size_t p = 0; p < values.size(); ++p) {
            bytes[p] = values[p] > 0.5;
            // The doubles must be rewritten too. A copy mask value of 0.5 or NaN blocks copying as
            // a double, but its byte is 0, which allows it; without this line the two forms would
            // describe different calls.
            values[p] = bytes[p];
        }
    };
    convert(c.mask_process, c.logical_process);
    convert(c.mask_copy, c.logical_copy);
    c.logical_masks = true;
}

// The job is valid only while this Case lives and its vectors keep their storage. The output
// pointers are left for bind_outputs to set.
tessmere::FilterJob Case::state() const {
    tessmere::FilterJob job;
    job.m = m; job.n = n; job.ma = ma; job.na = na; job.d = d; job.s = s;
    job.T = T;
    job.search_radius = search_radius;
    job.Ma = Ma.data(); job.H = H.data(); job.Ha = Ha.data();
    job.Vx = Vx.data(); job.Vy = Vy.data();
    // Tm is filled even when the scalar width is in use, so the flag, not the array, decides
    // whether it is passed.
    job.Tm = per_pixel_width ? Tm.data() : nullptr;
    auto mask = [&](const std::vector<double>& values, const std::vector<unsigned char>& bytes) {
        // Presence is judged by the doubles alone, which works for logical masks because the
        // conversion keeps both arrays the same length.
        if (values.empty()) return tessmere::Mask{};
        if (logical_masks) return tessmere::Mask{nullptr, bytes.data(), m, n};
        return tessmere::Mask{values.data(), nullptr, m, n};
    };
    job.mask_process = mask(mask_process, logical_process);
    job.mask_copy = mask(mask_copy, logical_copy);
    job.exclude_self = exclude_self;
    job.use_median = use_median;
    job.use_patchwise = use_patchwise;
    return job;
}

std::string Case::describe() const {
    std::ostringstream o;
    // Gives the extents and switches but no array values, so repeating a case still needs its
    // seed. T prints with six significant digits, so 0.05f shows as 0.05.
    o << "m=" << m << " n=" << n << " ma=" << ma << " na=" << na << " d=" << d << " s=" << s
      << " r=" << search_radius << " T=" << T << (per_pixel_width ? " Tm" : "")
      << (use_median ? " median" : "") << (use_patchwise ? " patchwise" : "")
      << (exclude_self ? " exclude_self" : "") << (mask_process.empty() ? "" : " mask_process")
      << (mask_copy.empty() ? "" : " mask_copy") << (logical_masks ? " logical" : "");
    return o.str();
}

Case random_case(std::mt19937_64& rng, const CaseOptions& options) {
    Case c;
    const int32_t e = options.max_extent;
    c.m = uniform_int(rng, 1, e);
    c.n = uniform_int(rng, 1, e);
    if (chance(rng, 0.4)) {
        c.ma = c.m; c.na = c.n;
    } else {
        // A lower bound of 0 comes up once in 20 draws, and 0 is then one of e + 3 values: with
        // max_extent 9, about one extent in 240 is empty.
        c.ma = uniform_int(rng, chance(rng, 0.05) ? 0 : 1, e + 2);
        c.na = uniform_int(rng, chance(rng, 0.05) ? 0 : 1, e + 2);
    }
    c.d = uniform_int(rng, chance(rng, 0.05) ? 0 : 1, options.max_depth);
    c.s = uniform_int(rng, chance(rng, 0.05) ? 0 : 1, options.max_depth);
    // A negative radius leaves every window empty; the huge ones overflow 32-bit arithmetic on
    // centre plus or minus radius.
    c.search_radius = chance(rng, 0.1) ? pick(rng, {-1, -5, 2147483647, 1000000, INT32_MIN})
                                       : uniform_int(rng, 0, 5);
    // A width of 1e-3 makes weights vanish: at distance 1 the exponent is -500000, so the fallback
    // to the nearest position is exercised.
    c.T = pick(rng, {static_cast<double>(0.05f), 0.3, 1.0, 2.5, 20.0, 1e-3});
    c.per_pixel_width = chance(rng, 0.4);
    c.use_patchwise = options.allow_patchwise && chance(rng, 0.35);
    // The reference checks patchwise first and then ignores the median flag, so the two are not
    // combined.
    c.use_median = !c.use_patchwise && chance(rng, 0.5);
    c.exclude_self = chance(rng, 0.4);

    const int64_t target = int64_t{c.m} * c.n, source = int64_t{c.ma} * c.na;
    c.Ma = random_values(rng, source * c.s);
    c.Ha = random_features(rng, source * c.d);
    // Sharing the source features is possible only on equal grids; it gives each pixel a distance
    // of 0 to itself when the features are finite.
    c.H = chance(rng, 0.3) && c.ma == c.m && c.na == c.n ? c.Ha : random_features(rng, target * c.d);
    if (c.H.size() != static_cast<size_t>(target * c.d)) c.H = random_features(rng, target * c.d);
    // Centres are placed with a radius of 3 when the real one is extreme, since random_centre
    // negates and adds it in 32 bits.
    const int32_t r = c.search_radius < 0 || c.search_radius > 100 ? 3 : c.search_radius;
    c.Vx.resize(static_cast<size_t>(target));
    c.Vy.resize(static_cast<size_t>(target));
    for (int32_t y = 0; y < c.n; ++y)
        for (int32_t x = 0; x < c.m; ++x) {
            c.Vx[x + int64_t{c.m} * y] = random_centre(rng, x, c.ma, r);
            c.Vy[x + int64_t{c.m} * y] = random_centre(rng, y, c.na, r);
        }
    c.Tm.resize(static_cast<size_t>(target));
    // Few widths are degenerate: 0 divides by zero, -1 makes weights negative and NaN spreads into
    // the sums.
    for (double& t : c.Tm) t = chance(rng, 0.02) ? pick(rng, {0.0, -1.0, nan_value}) : uniform(rng, 0.01, 5.0);
    if (chance(rng, 0.4)) c.mask_process = random_mask(rng, target);
    if (chance(rng, 0.4)) c.mask_copy = random_mask(rng, target);
    if (chance(rng, 0.3)) make_masks_logical(c);
    return c;
}

// The image must hold m * n values, since d and s keep their default of 1.
Case identity_case(int32_t m, int32_t n, const std::vector<double>& image) {
    Case c;
    c.m = c.ma = m;
    c.n = c.na = n;
    c.Ma = c.H = c.Ha = image;
    c.Vx.resize(static_cast<size_t>(int64_t{m} * n));
    c.Vy.resize(c.Vx.size());
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < m; ++x) {
            c.Vx[x + int64_t{m} * y] = x;
            c.Vy[x + int64_t{m} * y] = y;
        }
    // Lets a test switch on per_pixel_width without filling Tm itself.
    c.Tm.assign(c.Vx.size(), 1.0);
    return c;
}

namespace {

// Zero-filled outputs of the call's extents, bound into `job`.
void bind_outputs(const Case& c, Outputs& out, tessmere::FilterJob& job) {
    const size_t pixels = static_cast<size_t>(int64_t{c.m} * c.n);
    // The zeros are part of the result: pixels a mask leaves out stay 0, so a stray write shows as
    // a difference, and best_x and best_y are read as position 0 when no distance qualifies.
    out.estimate.assign(pixels * static_cast<size_t>(c.s), 0.0);
    out.best_x.assign(pixels, 0.0);
    out.best_y.assign(pixels, 0.0);
    job.estimate = out.estimate.data();
    job.best_x = out.best_x.data();
    job.best_y = out.best_y.data();
}

}  // namespace

Outputs run_engine(const Case& c, unsigned threads, bool (*interrupt_poll)()) {
    tessmere::FilterJob job = c.state();
    Outputs out;
    bind_outputs(c, out, job);
    const tessmere::RunOptions options{threads, interrupt_poll};
    // The kernel source is a template argument, so the runtime flag picks the instantiation. It is
    // the same flag by which state() passes or withholds Tm.
    if (c.per_pixel_width)
        tessmere::run_filter<tessmere::KernelSource::map>(job, options);
    else
        tessmere::run_filter<tessmere::KernelSource::scalar>(job, options);
    return out;
}

Outputs run_reference(const Case& c) {
    tessmere::FilterJob job = c.state();
    Outputs out;
    bind_outputs(c, out, job);
    reference::run_filter(job, c.per_pixel_width);
    return out;
}

std::string first_difference(const Outputs& a, const Outputs& b, NaNs nans) {
    const struct {
        const char* name;
        const std::vector<double>& x;
        const std::vector<double>& y;
    } arrays[] = {{"estimate", a.estimate, b.estimate}, {"best_x", a.best_x, b.best_x},
                  {"best_y", a.best_y, b.best_y}};
    for (const auto& arr : arrays) {
        if (arr.x.size() != arr.y.size()) return std::string(arr.name) + ": sizes differ";
        for (size_t i = 0; i < arr.x.size(); ++i) {
            // Which NaN an operation with two NaN operands returns depends on
            // the operand order of the instruction: most comparisons ask only
            // for "not a number"; the cases that pin the order ask for the
            // same payload.
            if (nans == NaNs::any && std::isnan(arr.x[i]) && std::isnan(arr.y[i])) continue;
            // Comparing bytes tells 0.0 from -0.0, which == would treat as equal, and accepts
            // identical NaNs, which == would not.
            if (std::memcmp(&arr.x[i], &arr.y[i], sizeof(double)) != 0) {
                uint64_t x_bits, y_bits;
                std::memcpy(&x_bits, &arr.x[i], sizeof x_bits);
                std::memcpy(&y_bits, &arr.y[i], sizeof y_bits);
                std::ostringstream o;
                // Seventeen significant digits are enough to tell any two different finite doubles
                // apart.
                o.precision(17);
                o << arr.name << "[" << i << "]: " << arr.x[i] << " vs " << arr.y[i] << std::hex << " (0x" << x_bits
                  << " vs 0x" << y_bits << ")";
                return o.str();
            }
        }
    }
    return {};
}

}  // namespace testing_support
