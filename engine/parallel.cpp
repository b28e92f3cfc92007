// SPDX-License-Identifier: BSD-3-Clause
#include "parallel.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tessmere {

namespace {
// Below this many candidate evaluations a call finishes in well under a
// millisecond, less than starting the threads costs.
constexpr double min_parallel_work = 200000.0;
constexpr unsigned max_threads = 1024;
}  // namespace

void parallel_chunks(unsigned workers, int64_t chunks,
                     const std::function<void(int64_t, unsigned)>& body) {
    std::atomic<int64_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_lock;
    auto work = [&](unsigned worker) {
        try {
            for (int64_t c = next++; c < chunks; c = next++) body(c, worker);
        } catch (...) {
            std::lock_guard<std::mutex> hold(failure_lock);
            if (!failure) failure = std::current_exception();
            next = chunks;  // the others stop at their next chunk
        }
    };
    std::vector<std::thread> threads;
    try {
        threads.reserve(workers > 0 ? workers - 1 : 0);
        for (unsigned t = 1; t < workers; ++t) threads.emplace_back(work, t);
    } catch (const std::exception&) {
        // Fewer threads than asked for: the started ones and this one share
        // all chunks anyway.
    }
    work(0);
    for (auto& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

unsigned choose_workers(unsigned requested, int64_t chunks, double candidate_work) {
    unsigned n = requested;
    if (n == 0) {
        n = std::max(1u, std::thread::hardware_concurrency());
        if (candidate_work < min_parallel_work) n = 1;
    }
    if (n > max_threads) n = max_threads;
    if (chunks < static_cast<int64_t>(n)) n = static_cast<unsigned>(chunks < 1 ? 1 : chunks);
    return n;
}

unsigned parse_thread_count(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v <= 0) return 0;
    return v > static_cast<long>(max_threads) ? max_threads : static_cast<unsigned>(v);
}

}  // namespace tessmere
