// SPDX-License-Identifier: BSD-3-Clause
// libFuzzer target for the engine: decodes the input into one filter call
// with hostile extents, radii, centres, widths, masks and flags, runs the
// threaded engine and the serial reference on it, and aborts unless the two
// agree bit for bit. Built with AddressSanitizer and UndefinedBehaviorSanitizer,
// so any read or write outside the caller's arrays is a finding as well.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "byte_reader.hpp"
#include "random_case.hpp"

namespace {

using fuzzing::ByteReader;
using testing_support::Case;

// Extents stay small so that one execution takes well under a millisecond.
constexpr int32_t max_side = 12, max_source_side = 14, max_tall = 160, max_depth = 5, max_channels = 4;

int32_t decode_radius(ByteReader& in) {
    const uint8_t v = in.byte();
    if (v < 200) return v % 9;
    return fuzzing::hostile_int32(in);
}

double decode_width(ByteReader& in) {
    static const double table[] = {0.05000000074505806, 0.3, 1.0, 2.5, 20.0, 1e-3, 0.0, -0.0,
                                   -1.0, fuzzing::nan_value, fuzzing::inf_value, 1e-300, 1e300};
    const uint8_t v = in.byte();
    if (v < 2 * sizeof table / sizeof table[0]) return table[v % (sizeof table / sizeof table[0])];
    if (v < 240) return (v - 25) / 64.0;
    return fuzzing::special_double(in);
}

// Feature and source values in one of a few styles: ties and exact zeros,
// spread values that make weights vanish, fractions; any value may be
// replaced by a special one.
double decode_value(ByteReader& in, uint8_t style) {
    const uint8_t v = in.byte();
    if (v >= 0xF0) return fuzzing::special_double(in);
    switch (style % 4) {
        case 0: return v % 4;
        case 1: return v / 239.0;
        case 2: return (v - 120) * 0.37;
        default: return (v % 16) * 1e-3;
    }
}

std::vector<double> decode_values(ByteReader& in, int64_t count) {
    const uint8_t style = in.byte();
    std::vector<double> values(static_cast<size_t>(count));
    for (double& x : values) x = decode_value(in, style);
    return values;
}

// A window centre for target coordinate `own` in a source extent: near the
// pixel itself, at the clipping edges for the radius, anywhere around the
// grid, or a value that does not fit int32 at all.
double decode_centre(ByteReader& in, int32_t own, int32_t extent, int32_t radius) {
    const uint8_t v = in.byte();
    const double r = radius;
    if (v >= 0xE8) {
        static const double table[] = {fuzzing::nan_value, fuzzing::inf_value, -fuzzing::inf_value,
                                       3e9, -3e9, 2147483647.5, 2147483647.0, 2147483648.0,
                                       -2147483648.0, -2147483648.9, -2147483649.0, 1e300,
                                       -0.9, -0.0, 0.9};
        const uint8_t t = static_cast<uint8_t>(v - 0xE8);
        if (t < sizeof table / sizeof table[0]) return table[t];
        return fuzzing::special_double(in);
    }
    if (v >= 0xD0) {
        // Just inside or just outside the reach of the radius.
        const double edge = (v & 1) ? extent - 1 + r : -r;
        return edge + ((v >> 1) % 4) - 1.5 + ((v & 8) ? 0.25 : 0.0);
    }
    if (v >= 0x80) return own + (v % 5) - 2 + ((v & 0x20) ? 0.75 : 0.0);
    return (v % (extent + 8)) - 4 + ((v & 0x40) ? -0.5 : 0.0);
}

double decode_mask_value(ByteReader& in) {
    static const double table[] = {0.0, 1.0, 0.5, fuzzing::nan_value, 0.7, 0.3, -fuzzing::inf_value,
                                   fuzzing::inf_value, 0.5000000000000001, 0.49999999999999994};
    const uint8_t v = in.byte();
    if (v < 128) return 1.0;
    return table[v % (sizeof table / sizeof table[0])];
}

Case decode_case(ByteReader& in, unsigned& threads) {
    Case c;
    const uint8_t shape = in.byte();
    switch (shape % 4) {
        case 0:  // source and target are one grid
            c.m = c.ma = in.below(max_side + 1);
            c.n = c.na = in.below(max_side + 1);
            break;
        case 1:  // tall and thin: many rows to split between workers
            c.m = in.below(max_tall + 1);
            c.n = in.below(3) + 1;
            c.ma = in.below(7);
            c.na = in.below(4);
            break;
        default:
            c.m = in.below(max_side + 1);
            c.n = in.below(max_side + 1);
            c.ma = in.below(max_source_side + 1);
            c.na = in.below(max_source_side + 1);
    }
    c.d = in.below(max_depth + 1);
    c.s = in.below(max_channels + 1);
    c.search_radius = decode_radius(in);
    c.T = decode_width(in);
    const uint8_t flags = in.byte();
    c.per_pixel_width = flags & 1;
    c.exclude_self = flags & 2;
    c.use_median = flags & 4;
    c.use_patchwise = flags & 8;
    threads = 1 + ((flags >> 6) & 3);

    const int64_t target = int64_t{c.m} * c.n, source = int64_t{c.ma} * c.na;
    c.Ha = decode_values(in, source * c.d);
    // Features equal to the source's make exact zeros and ties.
    if ((shape & 0x10) && c.m == c.ma && c.n == c.na)
        c.H = c.Ha;
    else
        c.H = decode_values(in, target * c.d);
    c.Ma = decode_values(in, source * c.s);
    c.Vx.resize(static_cast<size_t>(target));
    c.Vy.resize(static_cast<size_t>(target));
    for (int32_t y = 0; y < c.n; ++y)
        for (int32_t x = 0; x < c.m; ++x) {
            c.Vx[x + int64_t{c.m} * y] = decode_centre(in, x, c.ma, c.search_radius);
            c.Vy[x + int64_t{c.m} * y] = decode_centre(in, y, c.na, c.search_radius);
        }
    if (c.per_pixel_width) {
        c.Tm.resize(static_cast<size_t>(target));
        for (double& t : c.Tm) t = decode_width(in);
    }
    if (flags & 16) {
        c.mask_process.resize(static_cast<size_t>(target));
        for (double& v : c.mask_process) v = decode_mask_value(in);
    }
    if (flags & 32) {
        c.mask_copy.resize(static_cast<size_t>(target));
        for (double& v : c.mask_copy) v = decode_mask_value(in);
    }
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    unsigned threads = 1;
    const Case c = decode_case(in, threads);
    const testing_support::Outputs expected = testing_support::run_reference(c);
    const testing_support::Outputs actual = testing_support::run_engine(c, threads);
    const std::string diff = testing_support::first_difference(actual, expected);
    if (!diff.empty()) {
        std::fprintf(stderr, "engine differs from the reference: %s\ncall: %s, %u threads\n",
                     diff.c_str(), c.describe().c_str(), threads);
        std::abort();
    }
    return 0;
}
