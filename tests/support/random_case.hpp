// SPDX-License-Identifier: BSD-3-Clause
// Seeded random filter calls, and running them through the engine or the
// reference into outputs that can be compared bit for bit.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "filter_job.hpp"

namespace testing_support {

// Owns every array of one call; state() views them.
struct Case {
    int32_t m = 0, n = 0, ma = 0, na = 0, d = 1, s = 1;
    double T = static_cast<double>(0.05f);
    int32_t search_radius = 10;
    bool per_pixel_width = false;
    bool exclude_self = false, use_median = false, use_patchwise = false;
    std::vector<double> Ma, H, Ha, Vx, Vy, Tm, mask_process, mask_copy;  // empty mask: absent
    // The masks handed over as logical bytes (0 or 1) instead of doubles.
    bool logical_masks = false;
    std::vector<unsigned char> logical_process, logical_copy;

    tessmere::FilterJob state() const;
    std::string describe() const;
};

struct Outputs {
    std::vector<double> estimate, best_x, best_y;
};

struct CaseOptions {
    int32_t max_extent = 9;
    int32_t max_depth = 4;     // d and s from 0 to this
    bool allow_patchwise = true;
};

Case random_case(std::mt19937_64& rng, const CaseOptions& options = {});

// Hands the case's masks over as logical bytes, each element true where its
// double was above 0.5.
void make_masks_logical(Case& c);

// Centres Vx = x, Vy = y and features equal to the image: filtering an image
// with itself.
Case identity_case(int32_t m, int32_t n, const std::vector<double>& image);

// With a poll, the engine asks it on the calling thread while workers run
// and may throw tessmere::Cancelled.
Outputs run_engine(const Case& c, unsigned threads, bool (*interrupt_poll)() = nullptr);
Outputs run_reference(const Case& c);

// How NaNs compare: any NaN matches any NaN, or only the same bits.
enum class NaNs { any, same_bits };

// Empty when the two agree bit for bit (by default any NaN matching any
// NaN), else the first difference.
std::string first_difference(const Outputs& a, const Outputs& b, NaNs nans = NaNs::any);

}  // namespace testing_support
