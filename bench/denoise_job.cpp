// SPDX-License-Identifier: BSD-3-Clause
#include "denoise_job.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "random_case.hpp"
#include "scene.hpp"
#include "timing.hpp"

#ifdef TESSMERE_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/photo.hpp>
#endif

namespace bench {

#ifdef TESSMERE_BENCH_OPENCV

namespace {

constexpr const char* default_photo = TESSMERE_BENCH_PHOTO;  // examples/data/camera.png
// On the 0..255 scale of the photograph, like the peak of 255 given to psnr below.
constexpr double noise_sigma = 20.0;
constexpr int feature_planes = 8;
constexpr int patch_half = 3;         // 7 x 7 patches for the features
constexpr int search_radius = 10;     // 21 x 21 windows, as OpenCV's search 21
constexpr double opencv_h = 18.0;     // OpenCV's best strength for this noise

// Reads a single-channel 8-bit matrix, which is what IMREAD_GRAYSCALE and to_mat produce. The
// matrix is indexed by row and column, but Image is stored column by column: with 512 rows, pixel
// (2, 1) lands at 2 + 512 * 1 = 514.
Image to_image(const cv::Mat& m) {
    Image im{m.rows, m.cols, std::vector<double>(size_t(m.rows) * m.cols)};
    for (int i = 0; i < m.rows; ++i)
        for (int j = 0; j < m.cols; ++j) im.v[i + int64_t{m.rows} * j] = m.at<uint8_t>(i, j);
    return im;
}

cv::Mat to_mat(const Image& like, const std::vector<double>& v) {
    cv::Mat m(like.rows, like.cols, CV_8U);
    for (int i = 0; i < like.rows; ++i)
        for (int j = 0; j < like.cols; ++j)
            m.at<uint8_t>(i, j) = cv::saturate_cast<uint8_t>(std::lround(v[i + int64_t{like.rows} * j]));
    return m;
}

// Rounds to 8 bits as an image file would store it.
std::vector<double> quantised(const Image& like, const std::vector<double>& v) {
    return to_image(to_mat(like, v)).v;
}

}  // namespace

bool run_denoise_job(unsigned threads, int repeats, double kernel_width) {
    // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1.
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    // The environment variable overrides the path compiled in under the same name.
    const char* env = std::getenv("TESSMERE_BENCH_PHOTO");
    const std::string path = env ? env : default_photo;
    const cv::Mat photo = cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (photo.empty()) {
        std::printf("Denoising job: cannot read %s\n", path.c_str());
        return false;
    }
    const Image clean = to_image(photo);
    // The noisy picture is rounded to 8 bits before either method sees it, so both start from the
    // same samples and neither gains from extra precision.
    const cv::Mat noisy_mat = to_mat(clean, add_noise(clean, noise_sigma, 20).v);
    const Image noisy = to_image(noisy_mat);

    cv::setNumThreads(static_cast<int>(threads));
    cv::Mat opencv_out;
    testing_support::Outputs out;
    // The patch side 7 and search side 21 match patch_half and search_radius: 2 * 3 + 1 = 7 and 2
    // * 10 + 1 = 21. A change to those constants has to be repeated here and in the printed label.
    auto run_opencv = [&] {
        cv::fastNlMeansDenoising(noisy_mat, opencv_out, static_cast<float>(opencv_h), 7, 21);
    };
    // Features and filter: the whole job from the noisy image, its principal
    // components from the sample of patches tessmere_denoise takes.
    const int32_t stride = job_sample_stride(noisy.rows, noisy.cols);
    auto features_of = [&] { return pca_patch_features(noisy, patch_half, feature_planes, threads, stride); };
    // Calls features_of itself, so its time covers the features as well as the filter.
    auto run_tessmere = [&] {
        const std::vector<double> features = features_of();
        const testing_support::Case c =
            self_filter_case(noisy, features, feature_planes, kernel_width, search_radius);
        out = testing_support::run_engine(c, threads);
    };
    // Taken in turns, so both see the same load on a shared machine, each
    // after a pause: OpenCV's pool threads spin for a while after a call
    // and would otherwise compete with whatever runs next.
    auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
    std::vector<double> cv_times, our_times, feature_times;
    // Each round overwrites opencv_out and out, so the PSNRs below are those of the last round;
    // repeats must be at least 1 for there to be outputs and medians.
    for (int r = 0; r < repeats; ++r) {
        pause();
        cv_times.push_back(seconds_once(run_opencv));
        pause();
        our_times.push_back(seconds_once(run_tessmere));
        pause();
        // A separate run of the features alone. It shows how large a part of our_times they are
        // and must not be added to it.
        feature_times.push_back(seconds_once(features_of));
    }
    const double t_cv = median_of(cv_times), t_ours = median_of(our_times);
    const double t_features = median_of(feature_times);

    std::printf("Denoising job: %s, %d x %d, Gaussian noise sigma %.0f, %u threads, medians of %d runs\n", path.c_str(),
                clean.rows, clean.cols, noise_sigma, threads, repeats);
    std::printf("%-44s %9s %9s\n", "method", "time s", "PSNR dB");
    std::printf("%-44s %9s %9.2f\n", "noisy input", "", psnr(clean, noisy.v, 255.0));
    std::printf("%-44s %9.4f %9.2f\n", "OpenCV fastNlMeansDenoising h=18, 7, 21", t_cv,
                psnr(clean, to_image(opencv_out).v, 255.0));
    char label[96];
    std::snprintf(label, sizeof label, "tessmere %d PCA planes of 7x7, r=%d, T=%g", feature_planes,
                  search_radius, kernel_width);
    // The estimate is in doubles, so it is rounded and clamped to 8 bits before scoring, as
    // OpenCV's output already is.
    std::printf("%-44s %9.4f %9.2f\n", label, t_ours, psnr(clean, quantised(clean, out.estimate), 255.0));
    std::snprintf(label, sizeof label, "  of which the features, sample stride %d", stride);
    std::printf("%-44s %9.4f\n", label, t_features);
    // Above 1 when tessmere is the faster: 0.30 s against 0.10 s prints 3.00.
    std::printf("time ratio OpenCV / tessmere: %.2f\n", t_cv / t_ours);
    return true;
}

#else

bool run_denoise_job(unsigned, int, double) {
    std::printf("Denoising job skipped: built without OpenCV (Debian libopencv-photo-dev)\n");
    return true;
}

#endif

}  // namespace bench
