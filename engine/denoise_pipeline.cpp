// SPDX-License-Identifier: BSD-3-Clause
// The denoising pipeline (denoise_pipeline.hpp). Its own steps are a few
// operations per sample, bound by memory: they are compiled once, shared
// out column by column; the projection and the filter run their
// dispatched copies.
#include "denoise_pipeline.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <type_traits>
#include <vector>

#include "checked_size.hpp"
#include "offset_major_plan.hpp"
#include "patch_features.hpp"
#include "scratch_buffer.hpp"

namespace tessmere {

namespace {

// Half-width of the box of the width map.
constexpr int64_t contrast_radius = 4;

// The orthonormal luminance / opponent-chroma basis, entry (j, i) the
// weight of input channel i in output channel j.
struct OpponentBasis {
    double a[3][3];
    OpponentBasis() {
        const double rows[3][3] = {{1, 1, 1}, {1, 0, -1}, {1, -2, 1}};
        const double norms[3] = {std::sqrt(3.0), std::sqrt(2.0), std::sqrt(6.0)};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) a[j][i] = rows[j][i] / norms[j];
    }
};

// out channel j = sum over i, in order, of w(j, i) * in channel i, for the
// `count` samples at `at` of planes `plane` apart; inverse: w(j, i) = a(i, j).
// Chroma (j > 0) then times `chroma`.
void opponent_run(const OpponentBasis& basis, bool inverse, double chroma, const double* in, double* out,
                  int64_t at, int64_t count, int64_t plane) {
    for (int j = 0; j < 3; ++j) {
        const double w0 = inverse ? basis.a[0][j] : basis.a[j][0];
        const double w1 = inverse ? basis.a[1][j] : basis.a[j][1];
        const double w2 = inverse ? basis.a[2][j] : basis.a[j][2];
        const double *x0 = in + at, *x1 = x0 + plane, *x2 = x1 + plane;
        double* y = out + at + j * plane;
        for (int64_t t = 0; t < count; ++t) y[t] = ((w0 * x0[t]) + (w1 * x1[t])) + (w2 * x2[t]);
        if (j > 0 && chroma != 1.0)
            for (int64_t t = 0; t < count; ++t) y[t] = chroma * y[t];
    }
}

// A block of the image: rows [x0, x1), columns [y0, y1).
struct Block {
    int64_t x0, x1, y0, y1;
    int64_t rows() const { return x1 - x0; }
    int64_t cols() const { return y1 - y0; }
    int64_t pixels() const { return rows() * cols(); }
};

// Edges of the fewest pieces of at most `most` along `len`, sizes within one.
std::vector<int64_t> piece_edges(int64_t len, int64_t most) {
    const int64_t count = pipeline_tiles_along(len, most);
    std::vector<int64_t> edges(static_cast<size_t>(count + 1));
    for (int64_t i = 0; i <= count; ++i) edges[static_cast<size_t>(i)] = i * len / count;
    return edges;
}

// Adds the seconds from its start to its end to a step's total, if any.
class StepTimer {
public:
    explicit StepTimer(double* total) : total_(total), start_(std::chrono::steady_clock::now()) {}
    ~StepTimer() {
        if (total_ != nullptr)
            *total_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    double* total_;
    std::chrono::steady_clock::time_point start_;
};

class Pipeline {
public:
    Pipeline(const DenoisePipelineJob& job, const DenoisePipelineOptions& options)
        : job_(job), options_(options), per_pixel_(job.contrast_gain != 0.0),
          halo_(pipeline_halo(job.search_radius, job.p, per_pixel_, job.pair_widths)) {
        const int64_t most = job.tile > 0 ? job.tile : std::max(job.m, job.n);
        row_edges_ = piece_edges(job.m, most);
        col_edges_ = piece_edges(job.n, most);
        factors_.assign(static_cast<size_t>(job.c), 1.0);
        if (job.opponent) factors_[1] = factors_[2] = job.chroma_strength;
    }

    void run() {
        const int64_t down = static_cast<int64_t>(row_edges_.size()) - 1;
        const int64_t across = static_cast<int64_t>(col_edges_.size()) - 1;
        const int64_t total = down * across;
        allocate();
        int64_t done = 0;
        for (int64_t b = 0; b < across; ++b)
            for (int64_t a = 0; a < down; ++a) {
                const Block tile{row_edges_[a], row_edges_[a + 1], col_edges_[b], col_edges_[b + 1]};
                run_tile(tile);
                ++done;
                if (options_.progress != nullptr) options_.progress(options_.progress_context, done, total);
            }
    }

private:
    double* time(double DenoisePipelineTimes::*step) const {
        return options_.times != nullptr ? &(options_.times->*step) : nullptr;
    }

    Block widened(const Block& tile) const {
        return {std::max<int64_t>(0, tile.x0 - halo_), std::min<int64_t>(job_.m, tile.x1 + halo_),
                std::max<int64_t>(0, tile.y0 - halo_), std::min<int64_t>(job_.n, tile.y1 + halo_)};
    }

    // Scratch for the largest widened block, once per call.
    void allocate() {
        int64_t most = 0;
        for (size_t a = 0; a + 1 < row_edges_.size(); ++a)
            for (size_t b = 0; b + 1 < col_edges_.size(); ++b)
                most = std::max(most, widened({row_edges_[a], row_edges_[a + 1], col_edges_[b], col_edges_[b + 1]})
                                          .pixels());
        const int64_t c = job_.c;
        X_.resize(buffer_elements<double>(saturating_mul(most, c)));
        if (job_.opponent) guide_.resize(X_.size());
        int64_t features = 0;
        for (size_t a = 0; a + 1 < row_edges_.size(); ++a)
            for (size_t b = 0; b + 1 < col_edges_.size(); ++b) {
                const Block w = widened({row_edges_[a], row_edges_[a + 1], col_edges_[b], col_edges_[b + 1]});
                features = std::max(features, offset_major_feature_floats(static_cast<int32_t>(w.rows()),
                                                                          static_cast<int32_t>(w.cols()), job_.k));
            }
        F_.resize(buffer_elements<float>(features));
        if (per_pixel_) {
            Tm_.resize(buffer_elements<double>(most));
            // The width map's mirrored channel mean and its square, and
            // their sums down the columns.
            int64_t box = 0;
            for (size_t a = 0; a + 1 < row_edges_.size(); ++a)
                for (size_t b = 0; b + 1 < col_edges_.size(); ++b) {
                    const Block w = widened({row_edges_[a], row_edges_[a + 1], col_edges_[b], col_edges_[b + 1]});
                    const int64_t C = w.cols() + 2 * contrast_radius;
                    box = std::max(box, 2 * (w.rows() + 2 * contrast_radius) * C + 2 * w.rows() * C);
                }
            box_.resize(buffer_elements<double>(box));
        }
        E_.resize(X_.size());
    }

    // Runs body(column) for columns [0, cols) on the workers; between steps
    // the host is asked whether to stop.
    template <class Body>
    void columns(int64_t cols, double work, Body&& body) {
        Cancellation cancel(options_.poll);
        const unsigned workers = choose_workers(options_.threads, cols, work);
        parallel_chunks(workers, cols, [&](int64_t y, unsigned) { body(y); },
                        options_.poll != nullptr ? &cancel : nullptr);
    }

    void run_tile(const Block& tile) {
        const Block w = widened(tile);
        const int64_t rows = w.rows(), cols = w.cols(), plane = w.pixels(), c = job_.c;
        const double work = double(plane) * double(c);
        double* X = X_.data();
        // The block on the work's scale.
        std::optional<StepTimer> step(std::in_place, time(&DenoisePipelineTimes::read));
        with_sample_type(job_.type, job_.I, [&](auto* I) {
            columns(cols, work, [&](int64_t y) {
                for (int64_t ch = 0; ch < c; ++ch)
                    read_samples(I + w.x0 + job_.m * (w.y0 + y) + int64_t{job_.m} * job_.n * ch, rows, job_.scale,
                                 X + rows * y + plane * ch);
            });
        });
        step.emplace(time(&DenoisePipelineTimes::widths));
        if (per_pixel_) width_map(X, rows, cols);
        step.emplace(time(&DenoisePipelineTimes::colour));
        const OpponentBasis basis;
        const double* guide = X;
        if (job_.opponent) {
            columns(cols, work, [&](int64_t y) {
                opponent_run(basis, false, job_.chroma_weight, X, guide_.data(), rows * y, rows, plane);
            });
            guide = guide_.data();
        }
        step.emplace(time(&DenoisePipelineTimes::project));
        PatchImage im;
        im.I = guide, im.m = static_cast<int32_t>(rows), im.n = static_cast<int32_t>(cols), im.c = job_.c;
        im.p = job_.p, im.padding = Padding::symmetric;
        project_patches_single(im, job_.basis, job_.k, job_.mean, 1.0, F_.data(), offset_major_feature_stride(im.m),
                               options_.threads, options_.poll);
        step.emplace(time(&DenoisePipelineTimes::colour));
        const double* V = X;
        if (job_.opponent) {
            columns(cols, work, [&](int64_t y) { opponent_run(basis, false, 1.0, X, guide_.data(), rows * y, rows, plane); });
            V = guide_.data();
        }
        step.emplace(time(&DenoisePipelineTimes::filter));
        OffsetMajorJob kernel;
        kernel.m = im.m, kernel.n = im.n, kernel.c = job_.c, kernel.d = job_.k;
        kernel.V = V, kernel.Fs = F_.data(), kernel.search_radius = job_.search_radius;
        kernel.T = job_.T, kernel.Tm = per_pixel_ ? Tm_.data() : nullptr, kernel.pair_widths = job_.pair_widths;
        kernel.factors = factors_.data(), kernel.E = E_.data();
        OffsetMajorOptions kernel_options;
        kernel_options.threads = options_.threads, kernel_options.poll = options_.poll;
        kernel_options.baseline_variant = options_.baseline_variant;
        kernel_options.workspace = &kernel_plan_;
        denoise_offset_major(kernel, kernel_options);
        step.emplace(time(&DenoisePipelineTimes::write));
        write_tile(tile, w);
    }

    // The tile's own samples of E (back from opponent colour), times the
    // scale, into J.
    void write_tile(const Block& tile, const Block& w) {
        const int64_t rows = w.rows(), plane = w.pixels(), c = job_.c;
        const int64_t out_plane = int64_t{job_.m} * job_.n, dx = tile.x0 - w.x0;
        const double* E = E_.data();
        if (job_.opponent) {
            // The opponent values are no longer needed: their room takes RGB.
            const OpponentBasis basis;
            columns(tile.cols(), double(tile.pixels()) * double(c), [&](int64_t j) {
                const int64_t y = tile.y0 - w.y0 + j;
                opponent_run(basis, true, 1.0, E, guide_.data(), rows * y + dx, tile.rows(), plane);
            });
            E = guide_.data();
        }
        const SampleType out_type = job_.work_scale ? SampleType::float64 : job_.type;
        const double out_scale = job_.work_scale ? 1.0 : job_.scale;
        with_sample_type(out_type, job_.J, [&](auto* J) {
            using S = std::remove_const_t<std::remove_pointer_t<decltype(J)>>;
            S* out = const_cast<S*>(J);
            columns(tile.cols(), double(tile.pixels()) * double(c), [&](int64_t j) {
                const int64_t y = tile.y0 - w.y0 + j;
                for (int64_t ch = 0; ch < c; ++ch)
                    write_samples(E + rows * y + dx + plane * ch, tile.rows(), out_scale,
                                  out + tile.x0 + job_.m * (tile.y0 + j) + out_plane * ch);
            });
        });
    }

    // Tm from the 9 x 9 box variance of the channel mean of X (rows x cols
    // x c), mirrored at the block's border; each box sum adds its rows down
    // the column first, one after the other, then the columns across.
    void width_map(const double* X, int64_t rows, int64_t cols) {
        const int64_t r = contrast_radius, R = rows + 2 * r, C = cols + 2 * r, plane = rows * cols, c = job_.c;
        // Scratch sized for the largest block (allocate()).
        double *Y = box_.data(), *Y2 = Y + R * C, *down = Y2 + R * C, *down2 = down + rows * C;
        std::vector<int64_t> at_row(static_cast<size_t>(R));
        for (int64_t i = 0; i < R; ++i) at_row[i] = padded_coordinate(i - r, rows, Padding::symmetric);
        const double work = double(R) * double(C) * double(c + 20);
        columns(C, work, [&](int64_t j) {
            const double* col = X + rows * padded_coordinate(j - r, cols, Padding::symmetric);
            double* y = Y + R * j;
            double* y2 = Y2 + R * j;
            for (int64_t i = 0; i < R; ++i) {
                double sum = col[at_row[i]];
                for (int64_t ch = 1; ch < c; ++ch) sum = sum + col[at_row[i] + plane * ch];
                y[i] = sum / double(c);
                y2[i] = y[i] * y[i];
            }
            double* d = down + rows * j;
            double* d2 = down2 + rows * j;
            for (int64_t i = 0; i < rows; ++i) {
                double s = y[i], s2 = y2[i];
                for (int64_t k = 1; k <= 2 * r; ++k) s = s + y[i + k], s2 = s2 + y2[i + k];
                d[i] = s, d2[i] = s2;
            }
        });
        const double count = double((2 * r + 1) * (2 * r + 1));
        const double noise = job_.noise, g = job_.contrast_gain, T = job_.T;
        const double noise_share = noise / double(c), gain_noise = g * noise, norm = 1.0 + g / 2.0;
        columns(cols, work, [&](int64_t j) {
            const double* d = down + rows * j;
            const double* d2 = down2 + rows * j;
            double* out = Tm_.data() + rows * j;
            for (int64_t i = 0; i < rows; ++i) {
                double s = d[i], s2 = d2[i];
                for (int64_t k = 1; k <= 2 * r; ++k) s = s + d[i + rows * k], s2 = s2 + d2[i + rows * k];
                const double mu = s / count;
                const double v = std::max((s2 / count - mu * mu) - noise_share, 0.0);
                out[i] = (T * (1.0 + gain_noise / (noise + v))) / norm;
            }
        });
    }

    const DenoisePipelineJob& job_;
    const DenoisePipelineOptions& options_;
    bool per_pixel_;
    int64_t halo_;
    std::vector<int64_t> row_edges_, col_edges_;
    std::vector<double> factors_;
    ScratchBuffer<double> X_, guide_, Tm_, box_, E_;  // each written before it is read
    ScratchBuffer<float> F_;  // the features in the filter's layout (offset_major.hpp)
    OffsetMajorPlan kernel_plan_;  // the filter's buffers, from tile to tile
};

}  // namespace

int64_t pipeline_halo(int32_t search_radius, int32_t p, bool per_pixel_width, bool pair_widths) {
    // With pair widths a weight takes the widths of both its pixels, so the
    // width map reaches a search radius further.
    const int64_t block = offset_major_patch_radius;
    const int64_t widths = per_pixel_width ? contrast_radius + (pair_widths ? search_radius : 0) : 0;
    return std::max<int64_t>(int64_t{search_radius} + p, widths) + block;
}

int64_t pipeline_tiles_along(int64_t len, int64_t most) {
    most = std::max<int64_t>(1, most);
    return std::max<int64_t>(1, (len + most - 1) / most);
}

void opponent_guide(const double* X, int64_t pixels, double chroma_weight, double* G, unsigned threads) {
    constexpr int64_t run = 1 << 14;  // samples per chunk
    const int64_t chunks = (pixels + run - 1) / run;
    const OpponentBasis basis;
    parallel_chunks(choose_workers(threads, chunks, double(pixels) * 3.0), chunks, [&](int64_t chunk, unsigned) {
        const int64_t at = chunk * run;
        opponent_run(basis, false, chroma_weight, X, G, at, std::min(run, pixels - at), pixels);
    });
}

void denoise_pipeline(const DenoisePipelineJob& job, const DenoisePipelineOptions& options) {
    if (job.m <= 0 || job.n <= 0 || job.c <= 0) return;
    Pipeline pipeline(job, options);
    pipeline.run();
}

}  // namespace tessmere
