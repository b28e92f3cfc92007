// SPDX-License-Identifier: BSD-3-Clause
// libFuzzer target for the patch statistics and the projection: decodes the
// input into an image with hostile extents, patch radius, stride, padding,
// values and basis, runs the threaded engine and the serial reference, and
// aborts unless the two agree bit for bit (any NaN matching any NaN). Under
// AddressSanitizer any read outside the image is a finding as well.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "byte_reader.hpp"
#include "patch_features.hpp"
#include "reference_features.hpp"

namespace {

using fuzzing::ByteReader;

// Small enough that one execution takes well under a millisecond; a radius
// up to twice the largest side folds the mirror several times.
constexpr int32_t max_side = 10, max_tall = 90, max_radius = 5, max_channels = 3, max_components = 4;

double decode_value(ByteReader& in) {
    const uint8_t v = in.byte();
    if (v >= 0xF0) return fuzzing::special_double(in);
    return (v % 2 ? v % 5 : (v - 120) * 0.37);
}

std::vector<double> decode_values(ByteReader& in, int64_t count) {
    std::vector<double> values(static_cast<size_t>(count));
    for (double& x : values) x = decode_value(in);
    return values;
}

int32_t decode_stride(ByteReader& in) {
    const uint8_t v = in.byte();
    if (v < 240) return 1 + v % 4;
    return v % 2 ? 2147483647 : max_tall;  // one centre
}

void fail(const char* what, const std::string& where, const tessmere::PatchImage& im, int32_t stride,
          unsigned threads) {
    std::fprintf(stderr, "%s differs from the reference at %s: m=%d n=%d c=%d p=%d padding=%d stride=%d, %u threads\n",
                 what, where.c_str(), im.m, im.n, im.c, im.p, static_cast<int>(im.padding), stride, threads);
    std::abort();
}

std::string first_difference(const std::vector<double>& a, const std::vector<double>& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::isnan(a[i]) && std::isnan(b[i])) continue;
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return "[" + std::to_string(i) + "]";
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    const uint8_t shape = in.byte();
    const bool tall = shape & 1;
    tessmere::PatchImage im;
    im.m = in.below((tall ? max_tall : max_side) + 1);
    im.n = in.below(max_side + 1);
    im.c = in.below(max_channels + 1);
    im.p = in.below(max_radius + 1);
    im.padding = static_cast<tessmere::Padding>(in.below(3));
    const int32_t stride = decode_stride(in);
    const unsigned threads = 1 + static_cast<unsigned>(in.below(5));
    const int32_t k = in.below(max_components + 1);
    const double scale = in.byte() < 200 ? 0.5 : fuzzing::special_double(in);

    const std::vector<double> I = decode_values(in, int64_t{im.m} * im.n * im.c);
    im.I = I.data();
    const int64_t D = tessmere::patch_length(im.p, im.c);
    const std::vector<double> B = decode_values(in, D * k);

    std::vector<double> mu_ref, C_ref;
    reference::patch_covariance(im, stride, mu_ref, C_ref);
    std::vector<double> mu(static_cast<size_t>(D)), C(static_cast<size_t>(D * D));
    tessmere::patch_covariance(im, stride, mu.data(), C.data(), threads);
    if (std::string at = first_difference(mu, mu_ref); !at.empty()) fail("mu", at, im, stride, threads);
    if (std::string at = first_difference(C, C_ref); !at.empty()) fail("C", at, im, stride, threads);

    // Project with the decoded mean half the time, so NaN-free means come too.
    const std::vector<double> centre = shape & 2 ? decode_values(in, D) : mu_ref;
    const std::vector<double> F_ref = reference::project_patches(im, B, k, centre, scale);
    std::vector<double> F(F_ref.size());
    tessmere::project_patches(im, B.data(), k, centre.data(), scale, F.data(), threads);
    if (std::string at = first_difference(F, F_ref); !at.empty()) fail("F", at, im, stride, threads);
    return 0;
}
