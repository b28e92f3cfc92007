// SPDX-License-Identifier: BSD-3-Clause
// Thread-count invariance of the engine, and the fork-join helper it is
// built on.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "parallel.hpp"
#include "random_case.hpp"

namespace {

using namespace testing_support;

struct Mode {
    const char* name;
    bool median, patchwise, map;
};

void PrintTo(const Mode& mode, std::ostream* os) { *os << mode.name; }

class ThreadCounts : public ::testing::TestWithParam<Mode> {};

// Grids large enough that every worker gets rows (and patch-wise bands
// narrower than the halo), with the generator's hostile values, masks and
// flags; only the mode is forced.
TEST_P(ThreadCounts, EveryThreadCountGivesTheSameBits) {
    const Mode mode = GetParam();
    const unsigned hardware = std::max(2u, std::thread::hardware_concurrency());
    std::mt19937_64 rng(11);
    for (int i = 0; i < 60; ++i) {
        Case c = random_case(rng, CaseOptions{40, 9, true});
        c.use_median = mode.median;
        c.use_patchwise = mode.patchwise;
        c.per_pixel_width = mode.map;
        const Outputs one = run_engine(c, 1);
        for (unsigned threads : {2u, 3u, hardware, 64u}) {
            const std::string diff = first_difference(run_engine(c, threads), one);
            ASSERT_EQ(diff, "") << "case " << i << " (" << c.describe() << "), " << threads << " threads";
        }
    }
}

std::atomic<int> polls{0};
bool never_stop() {
    ++polls;
    return false;
}
bool always_stop() {
    ++polls;
    return true;
}

// A call whose host never asks for a stop runs on threads of its own while
// the calling thread polls, and must give the same bits; one whose host asks
// at once must stop with Cancelled, whatever the thread count.
TEST_P(ThreadCounts, PolledCallsGiveTheSameBitsOrStop) {
    const Mode mode = GetParam();
    std::mt19937_64 rng(29);
    for (int i = 0; i < 30; ++i) {
        Case c = random_case(rng, CaseOptions{30, 7, true});
        c.use_median = mode.median;
        c.use_patchwise = mode.patchwise;
        c.per_pixel_width = mode.map;
        const Outputs plain = run_engine(c, 1);
        for (unsigned threads : {1u, 3u, 0u}) {
            polls = 0;
            const std::string diff = first_difference(run_engine(c, threads, never_stop), plain);
            ASSERT_EQ(diff, "") << "case " << i << " (" << c.describe() << "), " << threads << " threads";
            if (c.m > 0 && c.n > 0) {
                EXPECT_GE(polls.load(), 1) << "case " << i << ", " << threads << " threads";
                EXPECT_THROW(run_engine(c, threads, always_stop), tessmere::Cancelled)
                    << "case " << i << " (" << c.describe() << "), " << threads << " threads";
            }
        }
    }
}

// The same on one larger image, where every band and row chunk is busy.
TEST_P(ThreadCounts, LargeImageMatchesTheReference) {
    const Mode mode = GetParam();
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> image(96 * 80);
    for (double& v : image) v = u(rng);
    Case c = identity_case(96, 80, image);
    c.T = 0.2;
    c.search_radius = 4;
    c.use_median = mode.median;
    c.use_patchwise = mode.patchwise;
    c.per_pixel_width = mode.map;
    for (double& t : c.Tm) t = 0.1 + 0.3 * u(rng);
    const Outputs expected = run_reference(c);
    for (unsigned threads : {1u, 2u, 3u, 7u, std::max(1u, std::thread::hardware_concurrency())})
        ASSERT_EQ(first_difference(run_engine(c, threads), expected), "") << threads << " threads";
}

// Filtering an image with itself lets a pixel take over the weights that
// earlier pixels computed for it. Grids around and across the tile size,
// radii up to and past the size the kept weights allow, widths small enough
// to fall back, ties, the excluded self candidate and values that are not
// finite: all must still match the serial reference.
TEST(SelfFiltering, TakenOverWeightsMatchTheReference) {
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const struct {
        int32_t m, n, d, s, r;
        double T;
        bool integers, exclude_self, median;
    } rows[] = {
        {1, 1, 1, 1, 3, 0.2, false, false, false},   {5, 7, 3, 2, 2, 0.2, true, false, false},
        {5, 7, 3, 2, 2, 0.2, true, true, true},      {40, 37, 8, 1, 3, 0.3, false, false, false},
        {40, 37, 8, 1, 3, 0.3, false, true, false},  {70, 90, 2, 3, 7, 0.25, true, false, true},
        {70, 90, 4, 1, 1, 1e-3, false, true, false},  // weights vanish: the fall-back
        {70, 90, 4, 1, 1, 1e-3, false, false, true}, {130, 41, 3, 1, 5, 0.1, false, true, false},
        {66, 70, 1, 1, 15, 0.5, true, false, false}, {66, 70, 1, 1, 20, 0.5, true, false, false},  // too large to keep
        {9, 80, 2, 1, 0, 0.4, false, false, false},
    };
    for (const auto& row : rows) {
        std::vector<double> features(static_cast<size_t>(row.m) * row.n * row.d);
        for (double& f : features) f = row.integers ? std::floor(4.0 * u(rng)) : u(rng);
        Case c = identity_case(row.m, row.n, std::vector<double>(static_cast<size_t>(row.m) * row.n));
        c.d = row.d;
        c.s = row.s;
        c.H = c.Ha = features;
        c.Ma.resize(static_cast<size_t>(row.m) * row.n * row.s);
        for (double& v : c.Ma) v = u(rng) < 0.02 ? std::numeric_limits<double>::quiet_NaN() : 10.0 * u(rng);
        c.search_radius = row.r;
        c.T = row.T;
        c.exclude_self = row.exclude_self;
        c.use_median = row.median;
        const Outputs expected = run_reference(c);
        for (unsigned threads : {1u, 4u})
            ASSERT_EQ(first_difference(run_engine(c, threads), expected), "")
                << c.describe() << ", " << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ThreadCounts,
                         ::testing::Values(Mode{"mean", false, false, false},
                                           Mode{"median", true, false, false},
                                           Mode{"patchwise", false, true, false},
                                           Mode{"map", false, false, true},
                                           Mode{"map_median", true, false, true},
                                           Mode{"map_patchwise", false, true, true}),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });

TEST(ParseThreadCount, AcceptsOnlyPositiveWholeNumbers) {
    const struct {
        const char* text;
        unsigned expected;
    } cases[] = {
        {nullptr, 0}, {"", 0}, {"1", 1}, {"4", 4}, {"+7", 7}, {"15", 15},
        {"0", 0}, {"-3", 0}, {"abc", 0}, {"4x", 0}, {"2.5", 0}, {"1e3", 0},
        {"99999999999999999999", 0},  // out of range for long
        {"5000", 1024},               // capped
    };
    for (const auto& c : cases)
        EXPECT_EQ(tessmere::parse_thread_count(c.text), c.expected) << (c.text ? c.text : "(null)");
}

TEST(ParallelChunks, RunsEveryChunkOnceWithExclusiveWorkerIds) {
    for (unsigned workers : {1u, 2u, 3u, 8u, 40u}) {
        for (int64_t chunks : {int64_t{0}, int64_t{1}, int64_t{5}, int64_t{37}, int64_t{1000}}) {
            std::vector<std::atomic<int>> runs(static_cast<size_t>(chunks));
            std::vector<std::atomic<int>> busy(workers);
            std::atomic<bool> overlap{false}, bad_worker{false};
            tessmere::parallel_chunks(workers, chunks, [&](int64_t c, unsigned w) {
                if (w >= workers) {
                    bad_worker = true;
                    return;
                }
                if (busy[w]++ != 0) overlap = true;
                ++runs[static_cast<size_t>(c)];
                std::this_thread::yield();
                --busy[w];
            });
            EXPECT_FALSE(bad_worker);
            EXPECT_FALSE(overlap) << workers << " workers";
            for (int64_t c = 0; c < chunks; ++c)
                ASSERT_EQ(runs[static_cast<size_t>(c)].load(), 1) << "chunk " << c << ", " << workers << " workers";
        }
    }
}

TEST(ParallelChunks, RethrowsTheBodysExceptionOnTheCaller) {
    for (unsigned workers : {1u, 4u}) {
        std::atomic<int> ran{0};
        EXPECT_THROW(tessmere::parallel_chunks(workers, 200,
                                               [&](int64_t c, unsigned) {
                                                   ++ran;
                                                   if (c == 17) throw std::runtime_error("chunk 17");
                                               }),
                     std::runtime_error);
        EXPECT_GE(ran.load(), 1);
        EXPECT_LE(ran.load(), 200);
    }
    EXPECT_THROW(tessmere::parallel_chunks(3, 10, [](int64_t, unsigned) { throw std::bad_alloc(); }),
                 std::bad_alloc);
}

// A stop raised while chunks run: no chunk starts after the workers see it,
// the ones running finish or leave at their own check, and the caller gets
// Cancelled once every worker has returned.
TEST(ParallelChunks, AStopRequestEndsTheRunWithCancelled) {
    for (unsigned workers : {1u, 2u, 5u}) {
        tessmere::Cancellation cancel(never_stop);
        std::atomic<int> ran{0}, after_stop{0};
        EXPECT_THROW(tessmere::parallel_chunks(workers, 10000,
                                               [&](int64_t c, unsigned) {
                                                   if (cancel.requested()) ++after_stop;
                                                   ++ran;
                                                   if (c == 3) cancel.request();
                                                   cancel.check();
                                               },
                                               &cancel),
                     tessmere::Cancelled);
        EXPECT_LT(ran.load(), 10000) << workers << " workers";
        // A worker may have taken a chunk just before the flag rose.
        EXPECT_LT(after_stop.load(), static_cast<int>(workers)) << workers << " workers";
    }
    polls = 0;
    tessmere::Cancellation at_once(always_stop);
    EXPECT_THROW(tessmere::parallel_chunks(4, 0, [](int64_t, unsigned) {}, &at_once), tessmere::Cancelled);
    EXPECT_EQ(polls.load(), 1);
}

TEST(ChooseWorkers, FollowsTheRequestWithinTheChunkCount) {
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(tessmere::choose_workers(0, 1000, 10.0), 1u);  // too small to repay threads
    EXPECT_EQ(tessmere::choose_workers(0, 100000, 1e9), std::min<unsigned>(hardware, 100000));
    EXPECT_EQ(tessmere::choose_workers(6, 1000, 10.0), 6u);  // an explicit count is honoured
    EXPECT_EQ(tessmere::choose_workers(6, 4, 1e9), 4u);      // never more than the chunks
    EXPECT_EQ(tessmere::choose_workers(6, 0, 1e9), 1u);
    EXPECT_EQ(tessmere::choose_workers(100000, 1000000, 1e9), 1024u);
}

}  // namespace
