// SPDX-License-Identifier: BSD-3-Clause
// A minimal fork-join helper: chunks of independent work pulled by a few
// threads. Workers never touch the host.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>

namespace tessmere {

// Asks the host, on the host's own thread, whether the user wants the
// running call stopped.
using InterruptPoll = bool (*)();

// Thrown on the calling thread when a call was stopped at the host's request.
struct Cancelled : std::exception {
    const char* what() const noexcept override { return "call cancelled"; }
};

// One call's stop request. The thread that waits for the workers raises the
// flag when the host's poll says so; workers read it between chunks and,
// through check(), within a long chunk.
class Cancellation {
public:
    explicit Cancellation(InterruptPoll poll = nullptr) : poll_(poll) {}
    Cancellation(const Cancellation&) = delete;
    Cancellation& operator=(const Cancellation&) = delete;

    bool requested() const noexcept { return flag_.load(std::memory_order_relaxed); }
    void request() noexcept { flag_.store(true, std::memory_order_relaxed); }
    void check() const {
        if (requested()) throw Cancelled();
    }
    bool polls_host() const noexcept { return poll_ != nullptr; }
    // Host's thread only.
    void poll_host() noexcept {
        if (poll_ != nullptr && poll_()) request();
    }

private:
    InterruptPoll poll_;
    std::atomic<bool> flag_{false};
};

// How long the waiting thread sleeps between two polls of the host: short
// enough that a stop request is answered well within half a second.
inline constexpr int poll_interval_ms = 50;

// Runs body(chunk, worker) for every chunk in [0, chunks) on at most
// `workers` threads. Each worker id is used by one thread at a time, so
// per-worker scratch needs no lock. If a thread cannot be started the
// remaining workers take its share. An exception thrown by the body is
// rethrown on the calling thread.
//
// Without a cancellation that polls the host, the calling thread is worker
// 0. With one, every worker is a thread of its own and the calling thread
// only waits, polling the host at once and then every poll_interval_ms
// until the workers are done; once a stop is requested no new chunk is
// started and Cancelled is thrown after all workers have returned, even
// when every chunk got done.
void parallel_chunks(unsigned workers, int64_t chunks,
                     const std::function<void(int64_t chunk, unsigned worker)>& body,
                     Cancellation* cancel = nullptr);

// Worker count for a call: `requested` threads, never more than `chunks`.
// 0 asks for every hardware thread, or just the calling one when the call is
// too small to repay starting threads.
unsigned choose_workers(unsigned requested, int64_t chunks, double candidate_work);

// Parses a thread-count setting: a positive whole number, or 0 (automatic)
// for anything else, including no setting at all.
unsigned parse_thread_count(const char* text);

}  // namespace tessmere
