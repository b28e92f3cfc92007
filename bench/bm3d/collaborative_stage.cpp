// SPDX-License-Identifier: BSD-3-Clause
#include "collaborative_stage.hpp"

#include <algorithm>
#include <cmath>

#include "block_matching.hpp"
#include "parallel.hpp"
#include "patch_spectra.hpp"
#include "transforms.hpp"

namespace bm3d {

namespace {

// Positions 0, step, 2 step, ... and LAST, so every pixel is covered.
std::vector<int> grid(int last, int step) {
    // LAST is pushed after a loop that stops short of it, so it appears exactly once: LAST 10 and
    // step 4 give 0, 4, 8, 10, while LAST 8 gives 0, 4, 8. LAST 0 gives the single position 0.
    // STEP must be positive or the loop does not end.
    std::vector<int> g;
    for (int p = 0; p < last; p += step) g.push_back(p);
    g.push_back(last);
    return g;
}

// Buffers of one thread, allocated once in run() and overwritten by each group, so nothing in them
// outlives the add_group() call that follows filter_group().
struct Worker {
    MatchScratch match;
    std::vector<std::vector<Match>> groups;
    std::vector<float> rows;    // n x width, for the patch spectra
    std::vector<float> group;   // channels x max_group x n^2 coefficients
    std::vector<float> oracle;  // the same for the oracle
    std::vector<float> patch, scratch;
};

// The contributions of one row of references: the rows they reach,
// [top, top + band), numerators per channel and one denominator.
struct RowSums {
    // Negative for references closer than the search radius to the top edge; the band rows above
    // the image receive nothing, and add_rows() skips them.
    int top = 0;
    std::vector<double> num, den;
};

// One filtering pass over the image: hard thresholding without an oracle, Wiener filtering with
// one. The planes and the guide are held by reference or pointer, so they must outlive run().
class Stage {
public:
    Stage(const Planes& noisy, const Planes* oracle, const float* guide, const StageSettings& s, double beta,
          double sigma, unsigned threads)
        : noisy_(noisy), oracle_(oracle), guide_(guide), s_(s), sigma_(sigma), threads_(threads),
          h_(noisy.height), w_(noisy.width), ch_(noisy.channels), n_(s.patch), nn_(s.patch * s.patch),
          radius_(s.window / 2), band_(2 * radius_ + s.patch), t_(dct_matrix(s.patch)),
          kaiser_(kaiser_window(s.patch, beta)), rows_(grid(h_ - n_, s.step)), cols_(grid(w_ - n_, s.step)) {}

    Planes run();

private:
    void filter_row(int row, Worker& w, RowSums& sums);
    void add_rows(const std::vector<RowSums>& sums, int count, std::vector<double>& num,
                  std::vector<double>& den) const;
    float filter_group(const std::vector<Match>& g, Worker& w);
    void add_group(const std::vector<Match>& g, float weight, Worker& w, RowSums& sums);

    const Planes& noisy_;
    const Planes* oracle_;
    const float* guide_;
    StageSettings s_;
    double sigma_;
    unsigned threads_;
    int h_, w_, ch_, n_, nn_, radius_, band_;
    std::vector<float> t_, kaiser_;
    std::vector<int> rows_, cols_;
    // One entry per channel; the oracle's stays empty in the thresholding stage, which makes the
    // loops over it do nothing.
    std::vector<PatchSpectra> spectra_, oracle_spectra_;
};

// Adds the first COUNT row sums to the image's NUM and DEN in row order,
// in parallel over strips of image rows.
void Stage::add_rows(const std::vector<RowSums>& sums, int count, std::vector<double>& num,
                     std::vector<double>& den) const {
    const int strip = 8;
    // Each strip is written by one task, so no two threads add to the same pixel, and inside it
    // the row sums are taken in index order. The count rounds up: 20 image rows make 3 strips, the
    // last of 4 rows.
    parallel_for(threads_, (h_ + strip - 1) / strip, [&](int k, unsigned) {
        const int y0 = k * strip, y1 = std::min(h_, y0 + strip);
        for (int i = 0; i < count; ++i) {
            const RowSums& r = sums[i];
            for (int y = std::max(y0, r.top); y < std::min(y1, r.top + band_); ++y) {
                const std::size_t src = std::size_t(y - r.top) * w_, dst = std::size_t(y) * w_;
                for (int x = 0; x < w_; ++x) den[dst + x] += r.den[src + x];
                for (int c = 0; c < ch_; ++c) {
                    const double* a = r.num.data() + std::size_t(c) * band_ * w_ + src;
                    double* o = num.data() + std::size_t(c) * h_ * w_ + dst;
                    for (int x = 0; x < w_; ++x) o[x] += a[x];
                }
            }
        }
    });
}

Planes Stage::run() {
    // References are taken a chunk of rows at a time: the patch spectra of
    // the rows the chunk reaches, then its rows of groups in parallel, then
    // their sums added in row order, so the order of every pixel's sum is
    // fixed whatever the thread count.
    const int chunk = int(std::max(4u, 3 * threads_));
    // The most patch rows the groups of one chunk can read: from the search radius above its first
    // reference row to the radius below its last. With 12 reference rows, step 3 and radius 19
    // that is 33 + 38 + 1 = 72.
    const int ring = (chunk - 1) * s_.step + 2 * radius_ + 1;
    for (int c = 0; c < ch_; ++c) {
        spectra_.emplace_back(noisy_.plane(c), h_, w_, n_, t_.data(), ring);
        if (oracle_) oracle_spectra_.emplace_back(oracle_->plane(c), h_, w_, n_, t_.data(), ring);
    }
    std::vector<Worker> workers(threads_);
    for (auto& w : workers) {
        w.rows.resize(std::size_t(n_) * w_);
        w.group.resize(std::size_t(ch_) * s_.max_group * nn_);
        if (oracle_) w.oracle.resize(w.group.size());
        w.patch.resize(nn_);
        w.scratch.resize(nn_);
    }
    std::vector<RowSums> sums(chunk);
    for (auto& r : sums) {
        r.num.resize(std::size_t(ch_) * band_ * w_);
        r.den.resize(std::size_t(band_) * w_);
    }
    std::vector<double> num(std::size_t(ch_) * h_ * w_, 0.0), den(std::size_t(h_) * w_, 0.0);
    // Last patch row whose spectra exist. Windows of successive chunks overlap, so each chunk
    // computes only the rows beyond it; once the bottom row is reached, the count below comes to
    // 0.
    int computed = -1;
    for (int b = 0; b < int(rows_.size()); b += chunk) {
        const int e = std::min<int>(b + chunk, int(rows_.size()));
        const int first = std::max(computed + 1, rows_[b] - radius_);
        const int last = std::min(h_ - n_, rows_[e - 1] + radius_);
        parallel_for(threads_, last - first + 1, [&](int i, unsigned wk) {
            for (auto& p : spectra_) p.compute_row(first + i, workers[wk].rows.data());
            for (auto& p : oracle_spectra_) p.compute_row(first + i, workers[wk].rows.data());
        });
        computed = std::max(computed, last);
        // Needs the spectra of the whole chunk, hence a second parallel loop after the first. Each
        // reference row writes its own sums[i], whichever worker runs it.
        parallel_for(threads_, e - b, [&](int i, unsigned wk) { filter_row(rows_[b + i], workers[wk], sums[i]); });
        add_rows(sums, e - b, num, den);
    }
    Planes out(h_, w_, ch_);
    for (int c = 0; c < ch_; ++c)
        for (std::size_t p = 0; p < out.size(); ++p) out.plane(c)[p] = float(num[c * out.size() + p] / den[p]);
    return out;
}

void Stage::filter_row(int row, Worker& w, RowSums& sums) {
    match_row(guide_, h_, w_, s_, row, cols_, w.match, w.groups);
    sums.top = row - radius_;
    // The sums are reused by every chunk, so the previous chunk's contributions must be cleared.
    std::fill(sums.num.begin(), sums.num.end(), 0.0);
    std::fill(sums.den.begin(), sums.den.end(), 0.0);
    // filter_group() runs first, as an argument, and leaves in w.group the spectra add_group()
    // then reads.
    for (const auto& g : w.groups) add_group(g, filter_group(g, w), w, sums);
}

// Filters the group's spectra in place in w.group and returns the group's
// aggregation weight: the inverse of its estimate's noise variance.
float Stage::filter_group(const std::vector<Match>& g, Worker& w) {
    const int m = int(g.size());
    // Channels are packed by the group's actual size, not by max_group; add_group() relies on the
    // same layout.
    const std::size_t block = std::size_t(m) * nn_;
    const float var = float(sigma_ * sigma_);
    double kept = 0.0;  // retained coefficients, or the sum of squared Wiener gains
    for (int c = 0; c < ch_; ++c) {
        float* z = w.group.data() + c * block;
        for (int k = 0; k < m; ++k) std::copy_n(spectra_[c].at(g[k].row, g[k].col), nn_, z + k * nn_);
        walsh_hadamard(z, m, nn_);
        if (!oracle_) {
            const float threshold = float(s_.lambda * sigma_);
            int count = 0;
            for (std::size_t i = 0; i < block; ++i) {
                // A coefficient equal to the threshold is dropped too.
                if (std::fabs(z[i]) > threshold)
                    ++count;
                else
                    z[i] = 0.0f;
            }
            kept += count;
        } else {
            float* o = w.oracle.data() + c * block;
            // Taken at the same positions as the noisy patches, so coefficient i of both stacks
            // corresponds.
            for (int k = 0; k < m; ++k) std::copy_n(oracle_spectra_[c].at(g[k].row, g[k].col), nn_, o + k * nn_);
            walsh_hadamard(o, m, nn_);
            float gains = 0.0f;
            for (std::size_t i = 0; i < block; ++i) {
                const float b2 = o[i] * o[i];
                // At sigma 25, var is 625 and an oracle coefficient of 50 gives 2500 / 3125 = 0.8.
                // A positive var also keeps a zero coefficient from dividing 0 by 0.
                const float gain = b2 / (b2 + var);
                z[i] *= gain;
                gains += gain * gain;
            }
            kept += gains;
        }
        // The same transform serves as its own inverse, turning the stack back into one spectrum
        // per patch.
        walsh_hadamard(z, m, nn_);
    }
    // The count runs over all channels, which share one weight: 4 kept coefficients at sigma 25
    // give 1 / 2500 = 0.0004. With nothing kept the weight is 1, avoiding a division by zero.
    return kept > 0.0 ? float(1.0 / (var * kept)) : 1.0f;
}

// Returns each filtered patch to its own position, weighted by the group's weight times the Kaiser
// window. Matches lie within the search radius of the reference row, so every patch fits in the
// band.
void Stage::add_group(const std::vector<Match>& g, float weight, Worker& w, RowSums& sums) {
    const std::size_t block = g.size() * nn_;
    for (std::size_t k = 0; k < g.size(); ++k) {
        const std::size_t at = std::size_t(g[k].row - sums.top) * w_ + g[k].col;
        for (int c = 0; c < ch_; ++c) {
            inverse_dct(t_.data(), n_, w.group.data() + c * block + k * nn_, w.patch.data(), w.scratch.data());
            double* num = sums.num.data() + std::size_t(c) * band_ * w_ + at;
            for (int i = 0; i < n_; ++i)
                for (int j = 0; j < n_; ++j)
                    num[std::size_t(i) * w_ + j] += double(weight * kaiser_[i * n_ + j]) * w.patch[i * n_ + j];
        }
        double* den = sums.den.data() + at;
        // Must be the same float product as in the numerator, so that the division in run() yields
        // a true weighted mean. It is added once per patch, since all channels share this
        // denominator.
        for (int i = 0; i < n_; ++i)
            for (int j = 0; j < n_; ++j) den[std::size_t(i) * w_ + j] += double(weight * kaiser_[i * n_ + j]);
    }
}

}  // namespace

Planes collaborative_stage(const Planes& noisy, const Planes* oracle, const float* guide, const StageSettings& s,
                           double kaiser_beta, double sigma, unsigned threads) {
    // At least one thread, as run() allocates one worker per thread.
    return Stage(noisy, oracle, guide, s, kaiser_beta, sigma, std::max(1u, threads)).run();
}

}  // namespace bm3d
