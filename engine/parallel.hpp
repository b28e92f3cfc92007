// SPDX-License-Identifier: BSD-3-Clause
// A minimal fork-join helper: chunks of independent work pulled by a few
// threads, the calling thread among them. Workers never touch the host.
#pragma once

#include <cstdint>
#include <functional>

namespace tessmere {

// Runs body(chunk, worker) for every chunk in [0, chunks) on at most
// `workers` threads, worker 0 being the calling thread. Each worker id is
// used by one thread at a time, so per-worker scratch needs no lock. If a
// thread cannot be started the remaining workers take its share. An
// exception thrown by the body is rethrown on the calling thread.
void parallel_chunks(unsigned workers, int64_t chunks,
                     const std::function<void(int64_t chunk, unsigned worker)>& body);

// Worker count for a call: `requested` threads, never more than `chunks`.
// 0 asks for every hardware thread, or just the calling one when the call is
// too small to repay starting threads.
unsigned choose_workers(unsigned requested, int64_t chunks, double candidate_work);

// Parses a thread-count setting: a positive whole number, or 0 (automatic)
// for anything else, including no setting at all.
unsigned parse_thread_count(const char* text);

}  // namespace tessmere
