// SPDX-License-Identifier: BSD-3-Clause
#include "parallel.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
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
                     const std::function<void(int64_t, unsigned)>& body, Cancellation* cancel) {
    std::atomic<int64_t> next{0};
    std::exception_ptr failure;
    std::mutex lock;
    std::condition_variable finished;
    unsigned running = 0;
    auto work = [&](unsigned worker) {
        try {
            for (int64_t c = next++; c < chunks; c = next++) {
                if (cancel != nullptr && cancel->requested()) break;
                body(c, worker);
            }
        } catch (...) {
            std::lock_guard<std::mutex> hold(lock);
            if (!failure) failure = std::current_exception();
            next = chunks;  // the others stop at their next chunk
        }
    };
    const bool waits = cancel != nullptr && cancel->polls_host();
    const unsigned first_thread = waits ? 0 : 1;
    std::vector<std::thread> threads;
    try {
        threads.reserve(workers > first_thread ? workers - first_thread : 0);
        for (unsigned t = first_thread; t < workers; ++t) {
            {
                std::lock_guard<std::mutex> hold(lock);
                ++running;
            }
            try {
                threads.emplace_back([&, t] {
                    work(t);
                    std::lock_guard<std::mutex> hold(lock);
                    --running;
                    finished.notify_one();
                });
            } catch (...) {
                std::lock_guard<std::mutex> hold(lock);
                --running;
                throw;
            }
        }
    } catch (const std::exception&) {
        // Fewer threads than asked for: the started ones share all chunks
        // anyway.
    }
    if (!waits || threads.empty()) {
        // Worker 0 is this thread; when polling, that is only so if no
        // thread could be started, and then nobody polls.
        work(0);
    } else {
        // The host is asked at least once, however short the run.
        const auto interval = std::chrono::milliseconds(poll_interval_ms);
        std::unique_lock<std::mutex> hold(lock);
        do {
            hold.unlock();
            cancel->poll_host();
            hold.lock();
        } while (!finished.wait_for(hold, interval, [&] { return running == 0; }));
    }
    for (auto& t : threads) t.join();
    if (cancel != nullptr && cancel->requested()) throw Cancelled();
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
