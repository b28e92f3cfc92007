// SPDX-License-Identifier: BSD-3-Clause
#include "bm3d.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "collaborative_stage.hpp"

namespace bm3d {

namespace {

// The opponent colour space (luminance, red-blue, green-magenta) scaled
// to an orthonormal basis: white noise of std sigma in RGB is white noise
// of std sigma in each channel, and back.
const float opponent[3][3] = {
    {0.57735027f, 0.57735027f, 0.57735027f},
    {0.70710678f, 0.0f, -0.70710678f},
    {0.40824829f, -0.81649658f, 0.40824829f},
};

Planes to_opponent(const Planes& rgb) {
    if (rgb.channels == 1) return rgb;
    Planes out(rgb.height, rgb.width, 3);
    for (int c = 0; c < 3; ++c)
        for (std::size_t p = 0; p < rgb.size(); ++p)
            out.plane(c)[p] = opponent[c][0] * rgb.plane(0)[p] + opponent[c][1] * rgb.plane(1)[p] +
                              opponent[c][2] * rgb.plane(2)[p];
    return out;
}

Planes from_opponent(const Planes& opp) {
    if (opp.channels == 1) return opp;
    Planes out(opp.height, opp.width, 3);
    for (int c = 0; c < 3; ++c)
        for (std::size_t p = 0; p < opp.size(); ++p)
            out.plane(c)[p] = opponent[0][c] * opp.plane(0)[p] + opponent[1][c] * opp.plane(1)[p] +
                              opponent[2][c] * opp.plane(2)[p];
    return out;
}

// The plane groups are matched on, on the grey scale of 0..255 the
// matching thresholds are given in: the mean of R, G and B in colour.
std::vector<float> guide_of(const Planes& p) {
    std::vector<float> g(p.plane(0), p.plane(0) + p.size());
    if (p.channels == 3)
        for (float& x : g) x *= opponent[0][0];
    return g;
}

}  // namespace

Estimates denoise(const Planes& noisy, double sigma, unsigned threads, const Profile& profile) {
    if (noisy.channels != 1 && noisy.channels != 3) throw std::invalid_argument("bm3d: 1 or 3 channels");
    const int need = std::max(profile.hard.patch, profile.wiener.patch);
    if (std::min(profile.hard.patch, profile.wiener.patch) < 1 || need > 64)
        throw std::invalid_argument("bm3d: patch sides from 1 to 64");
    if (noisy.height < need || noisy.width < need) throw std::invalid_argument("bm3d: image smaller than a patch");
    if (!(sigma > 0.0) || !std::isfinite(sigma)) throw std::invalid_argument("bm3d: sigma must be positive");
    const Planes z = to_opponent(noisy);
    const Planes basic =
        collaborative_stage(z, nullptr, guide_of(z).data(), profile.hard, profile.kaiser_beta, sigma, threads);
    const Planes final =
        collaborative_stage(z, &basic, guide_of(basic).data(), profile.wiener, profile.kaiser_beta, sigma, threads);
    return {from_opponent(basic), from_opponent(final)};
}

}  // namespace bm3d
