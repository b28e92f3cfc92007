// SPDX-License-Identifier: BSD-3-Clause
// The batched exponential against this process's std::exp, bit for bit, on
// a few million arguments chosen where two implementations part most
// easily. The module uses the lanes only when its own, smaller check passed
// on first use; whenever it does, they must hold up here too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <cstring>
#include <random>
#include <vector>

#include "dispatch.hpp"

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

namespace {

// The first argument whose result differs in any bit, as text, or "".
std::string first_mismatch(const std::vector<double>& x) {
    std::vector<double> lanes(x.size());
    tessmere::exp_through_lanes(x.data(), lanes.data(), static_cast<int64_t>(x.size()));
    for (size_t t = 0; t < x.size(); ++t) {
        const double expected = std::exp(x[t]);
        if (std::memcmp(&expected, &lanes[t], sizeof expected) != 0) {
            char text[128];
            std::snprintf(text, sizeof text, "exp(%a) = %a, lanes give %a", x[t], expected, lanes[t]);
            return text;
        }
    }
    return "";
}

double from_bits(uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

uint64_t bits_of(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The lanes follow GNU libc 2.36's exp on x86-64: there, with the AVX2
// variant chosen and the batched exp not turned off, the check must pass.
TEST(BatchedExp, InUseWithTheCLibraryItFollows) {
#if defined(__GLIBC__) && defined(__x86_64__)
    const bool followed = std::string(gnu_get_libc_version()) == "2.36";
#else
    const bool followed = false;
#endif
    const char* setting = std::getenv("TESSMERE_EXP");
    if (!followed || tessmere::active_instruction_set() != tessmere::InstructionSet::avx2 ||
        (setting != nullptr && std::string(setting) == "scalar"))
        GTEST_SKIP() << "not the C library and processor the lanes follow";
    EXPECT_TRUE(tessmere::batched_exp_active());
}

TEST(BatchedExp, SameBitsAsStdExpWhereverTheModuleUsesIt) {
    if (!tessmere::batched_exp_active()) GTEST_SKIP() << "the batched exp is not in use in this process";
    std::mt19937_64 rng(77);
    const struct {
        const char* name;
        std::function<double()> next;
        int count;
    } sets[] = {
        // The weights' range, then every argument the lanes handle.
        {"uniform [-746, 0]", [&] { return std::uniform_real_distribution<double>(-746.0, 0.0)(rng); }, 1500000},
        {"uniform (-512, 512)", [&] { return std::uniform_real_distribution<double>(-512.0, 512.0)(rng); }, 500000},
        // Every exponent from tiny to huge, both signs.
        {"random bit patterns", [&] { return from_bits(rng()); }, 500000},
        {"log-uniform |x| in [2^-60, 2^10]", [&] {
             const double e = std::uniform_real_distribution<double>(-60.0, 10.0)(rng);
             return (rng() & 1 ? -1.0 : 1.0) * std::exp2(e);
         }, 500000},
        // Near the points where the table index or the exponent changes.
        {"table-index edges", [&] {
             const int64_t j = std::uniform_int_distribution<int64_t>(-65536, 65535)(rng);
             const double edge = (static_cast<double>(j) + 0.5) * (0.6931471805599453 / 128.0);
             return from_bits(bits_of(edge) + std::uniform_int_distribution<int64_t>(-8, 8)(rng));
         }, 500000},
        {"range edges", [&] {
             const double edges[] = {0x1p-54, -0x1p-54, 512.0, -512.0};
             const double edge = edges[rng() % 4];
             return from_bits(bits_of(edge) + std::uniform_int_distribution<int64_t>(-64, 64)(rng));
         }, 100000},
    };
    for (const auto& set : sets) {
        std::vector<double> x(static_cast<size_t>(set.count));
        for (double& v : x) v = set.next();
        EXPECT_EQ(first_mismatch(x), "") << set.name;
    }
}

}  // namespace
