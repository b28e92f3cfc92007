// SPDX-License-Identifier: BSD-3-Clause
#include "noise_model.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "noise_blocks.hpp"
#include "noise_fit.hpp"
#include "noise_white.hpp"

namespace tessmere {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// What one pass over the whole image tells: its range, the counts at both
// ends, the least value above the minimum, whether every value sits on
// the lattice of that step from the minimum, and each channel's mean.
struct ImageScan {
    double lo = inf, hi = -inf;
    int64_t at_lo = 0, at_hi = 0;
    double above_lo = inf;
    bool lattice = true;
    std::vector<double> mean;
};

// Columns per chunk of the passes: fixed, so the sums are added in the
// same order at every thread count.
constexpr int64_t scan_columns = 64;

template <class F>
void over_chunks(const NoiseImage& image, unsigned workers, Cancellation* cancel, F&& body) {
    const int64_t chunks = (image.cols() + scan_columns - 1) / scan_columns;
    parallel_chunks(workers, chunks, [&](int64_t chunk, unsigned) { body(chunk); }, cancel);
}

ImageScan scan_image(const NoiseImage& image, unsigned workers, Cancellation* cancel) {
    const int64_t m = image.rows(), n = image.cols();
    const int c = image.channels();
    const int64_t chunks = (n + scan_columns - 1) / scan_columns;
    std::vector<ImageScan> part(chunks);
    std::vector<double> sums(chunks * c, 0.0);
    // Chunk k: columns [k * scan_columns, ...) of every channel.
    auto each = [&](auto&& visit) {
        over_chunks(image, workers, cancel, [&](int64_t k) {
            const int64_t j0 = k * scan_columns, j1 = std::min(n, j0 + scan_columns);
            with_sample_type(image.type(), image.data(), [&](auto* data) {
                for (int ch = 0; ch < c; ++ch)
                    for (int64_t j = j0; j < j1; ++j) {
                        const auto* col = data + m * j + m * n * ch;
                        for (int64_t i = 0; i < m; ++i) visit(k, ch, static_cast<double>(col[i]));
                    }
            });
        });
    };
    // One pass: the range, the counts at both ends so far and the least
    // value above the minimum so far.
    each([&](int64_t k, int ch, double x) {
        ImageScan& p = part[k];
        sums[k * c + ch] += x;
        if (x <= p.lo) {
            if (x < p.lo) p.above_lo = p.lo, p.lo = x, p.at_lo = 0;
            ++p.at_lo;
        } else if (x < p.above_lo) {
            p.above_lo = x;
        }
        if (x >= p.hi) {
            if (x > p.hi) p.hi = x, p.at_hi = 0;
            ++p.at_hi;
        }
    });
    ImageScan s;
    s.mean.assign(c, 0.0);
    for (int64_t k = 0; k < chunks; ++k) {
        s.lo = std::min(s.lo, part[k].lo), s.hi = std::max(s.hi, part[k].hi);
        for (int ch = 0; ch < c; ++ch) s.mean[ch] += sums[k * c + ch];
    }
    for (int ch = 0; ch < c; ++ch) s.mean[ch] /= static_cast<double>(m * n);
    for (int64_t k = 0; k < chunks; ++k) {
        const ImageScan& p = part[k];
        s.at_lo += p.lo == s.lo ? p.at_lo : 0;
        s.at_hi += p.hi == s.hi ? p.at_hi : 0;
        s.above_lo = std::min(s.above_lo, p.lo > s.lo ? p.lo : p.above_lo);
    }
    if (s.hi == s.lo) return s;
    const double lo = s.lo;
    // The lattice matters only where the minimum is a clip level.
    s.lattice = static_cast<double>(s.at_lo) >= 1e-3 * m * n * c;
    if (!s.lattice) return s;
    const double gap = s.above_lo - lo;
    each([&](int64_t k, int, double x) {
        const double u = (x - lo) / gap;
        part[k].lattice = part[k].lattice && std::fabs(u - std::round(u)) < 1e-6;
    });
    for (int64_t k = 0; k < chunks; ++k) s.lattice = s.lattice && part[k].lattice;
    return s;
}

// Runs tasks 0..count-1 on the workers; each task writes its own results.
void run_tasks(unsigned workers, int64_t count, Cancellation* cancel, const std::function<void(int64_t)>& task) {
    parallel_chunks(std::min<unsigned>(workers, static_cast<unsigned>(std::max<int64_t>(count, 1))), count,
                    [&](int64_t t, unsigned) { task(t); }, cancel);
}

NoiseBins as_bins(const BinnedVariance& b) { return {b.mu, b.v, b.w}; }

}  // namespace

NoiseModel estimate_noise(const NoiseImage& image, const NoiseModelOptions& options) {
    const int c = image.channels();
    const int64_t m = image.rows(), n = image.cols();
    Cancellation cancel(options.poll);
    Cancellation* stop = cancel.polls_host() ? &cancel : nullptr;
    const unsigned workers = choose_workers(options.threads, 4 * c, static_cast<double>(m) * n * c);
    NoiseModel model;
    model.sigma.assign(c, 0.0);
    if (!options.fit) {
        run_tasks(workers, c, stop, [&](int64_t ch) {
            model.sigma[ch] = white_noise_level(NoisePlane::whole(image, static_cast<int>(ch)), 16384, stop);
        });
        return model;
    }
    model.gain.assign(c, 0.0);
    model.read_noise.assign(c, 0.0);
    model.flat.assign(c, 0.0);
    model.clip_lo = -inf, model.clip_hi = inf;
    const ImageScan scan = scan_image(image, workers, stop);
    double gap = 0.0;
    bool lattice = false;
    if (scan.hi != scan.lo) {
        if (static_cast<double>(scan.at_lo) >= 1e-3 * m * n * c) {
            model.clip_lo = scan.lo;
            gap = scan.above_lo - scan.lo;
            lattice = scan.lattice;
        }
        if (static_cast<double>(scan.at_hi) >= 1e-3 * m * n * c) model.clip_hi = scan.hi;
    }
    const double scale = std::max(std::fabs(scan.lo), std::fabs(scan.hi));
    const double lo = model.clip_lo / scale, hi = model.clip_hi / scale;
    // The white-noise levels, the channels' mean (for CrossChannel) and
    // the binned blocks of every channel, independent of each other.
    std::vector<BinnedVariance> bins(c);
    double mean_level = 0.0;
    const bool cross = c > 1;
    run_tasks(workers, 2 * c + (cross ? 1 : 0), stop, [&](int64_t t) {
        const int ch = static_cast<int>(t % c);
        if (t == 2 * c)
            mean_level = white_noise_level(NoisePlane::whole(image, -1), 16384, stop);
        else if (t < c && options.sigma != nullptr)
            model.sigma[ch] = options.sigma[ch];
        else if (t < c)
            model.sigma[ch] = white_noise_level(NoisePlane::whole(image, ch), 16384, stop);
        else if (scale > 0)
            bins[ch] = binned_block_variance(NoisePlane::whole(image, ch, scale), lo, hi, 8, true, stop);
    });
    model.noise_level = model.sigma;
    if (!(scale > 0)) return model;
    std::vector<double> ratio(c, 1.0);
    run_tasks(workers, c, stop, [&](int64_t ch) {
        const BinnedVariance& B = bins[ch];
        const double white = model.sigma[ch] * model.sigma[ch] / (scale * scale);
        NoiseLine L{0.0, white};
        if (B.mu.size() >= 2) {
            L = fit_noise_line(as_bins(B), lo, hi, gap / scale, lattice, white);
            const double top = *std::max_element(B.mu.begin(), B.mu.end());
            const double bottom = *std::min_element(B.mu.begin(), B.mu.end());
            ratio[ch] = (L.a * top + L.b) / std::max(L.a * bottom + L.b, std::numeric_limits<double>::min());
        }
        model.gain[ch] = L.a * scale;
        model.read_noise[ch] = std::sqrt(L.b) * scale;
        model.flat[ch] = B.flat;
    });
    // Signal-dependent when the std changes by more than a fifth.
    if (*std::max_element(ratio.begin(), ratio.end()) > 1.2 * 1.2) {
        model.poisson = true;
        for (int ch = 0; ch < c; ++ch)
            model.noise_level[ch] =
                std::sqrt(std::max(model.gain[ch] * scan.mean[ch] + model.read_noise[ch] * model.read_noise[ch], 0.0));
    }
    double white2 = 0.0;
    for (double s : model.sigma) white2 += s * s;
    // Demosaiced noise: the white-noise level on the mosaic's four phases
    // (each a quarter of the patches), and where they tell it from texture
    // the level of the fit over 12 x 12 blocks, at most 1.25 times the
    // phases' own (docs/noise_models.md, correlated noise).
    if (!model.poisson && c >= 3 && std::min(m, n) >= 48) {
        std::vector<double> P(4 * c);
        run_tasks(workers, 4 * c, stop, [&](int64_t t) {
            const int q = static_cast<int>(t / c), ch = static_cast<int>(t % c);
            P[t] = white_noise_level(NoisePlane::phase(image, ch, q / 2, q % 2), 4096, stop);
        });
        const double tiny = std::numeric_limits<double>::min();
        double all = 0.0;
        for (double p : P) all += p * p;
        model.correlation = std::sqrt(all / 4.0 / std::max(white2, tiny));
        double Lmax = 0.0, Lmin = inf, each = 0.0;
        std::vector<double> quarter(c, 0.0);
        for (int q = 0; q < 4; ++q) {
            double s = 0.0;
            for (int ch = 0; ch < c; ++ch) s += P[q * c + ch] * P[q * c + ch];
            const double L = std::sqrt(s / c);
            Lmax = std::max(Lmax, L), Lmin = std::min(Lmin, L);
        }
        for (int ch = 0; ch < c; ++ch) {
            double pmax = 0.0, pmin = inf, s = 0.0;
            for (int q = 0; q < 4; ++q) {
                const double p = P[q * c + ch];
                pmax = std::max(pmax, p), pmin = std::min(pmin, p), s += p * p;
            }
            each += pmax / std::max(pmin, tiny);
            quarter[ch] = std::sqrt(s / 4.0);
        }
        each /= c;
        const double whole = Lmax / std::max(Lmin, tiny);
        if (model.correlation > 1.35 && (whole > 1.15 || each > 1.5)) {
            run_tasks(workers, c, stop, [&](int64_t ch) {
                const BinnedVariance B =
                    binned_block_variance(NoisePlane::whole(image, static_cast<int>(ch), scale), lo, hi, 12, false, stop);
                double level = 1.25 * quarter[ch];
                if (B.mu.size() >= 2) {
                    const NoiseLine L = fit_noise_line(as_bins(B), -inf, inf, 0.0, false, 0.0);
                    const double mean = scan.mean[ch] / scale;
                    level = std::min(std::sqrt(std::max(L.a * mean + L.b, 0.0)) * scale, level);
                }
                model.noise_level[ch] = level;
            });
        }
    }
    // Noise shared by the channels: the white-noise level of their mean
    // over what independent noise would give.
    if (cross && white2 > 0) model.cross_channel = mean_level / (std::sqrt(white2) / c);
    double level2 = 0.0;
    for (double s : model.noise_level) level2 += s * s;
    model.white_ratio = std::sqrt(white2 / std::max(level2, std::numeric_limits<double>::min()));
    return model;
}

}  // namespace tessmere
