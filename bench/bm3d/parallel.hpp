// SPDX-License-Identifier: BSD-3-Clause
// Items handed out to a fixed set of workers. Each item writes only its own
// outputs, so results do not depend on which worker took which item.
#pragma once
#include <atomic>
#include <thread>
#include <vector>

namespace bm3d {

// Calls fn(item, worker) for every item in [0, count) on up to THREADS
// threads; worker is in [0, THREADS) and names the caller's scratch.
template <class Fn>
void parallel_for(unsigned threads, int count, Fn&& fn) {
    if (count <= 0) return;
    const unsigned n = std::min<unsigned>(threads, unsigned(count));
    std::atomic<int> next{0};
    auto run = [&](unsigned worker) {
        for (int item = next++; item < count; item = next++) fn(item, worker);
    };
    if (n <= 1) {
        run(0);
        return;
    }
    std::vector<std::thread> pool;
    pool.reserve(n - 1);
    for (unsigned w = 1; w < n; ++w) pool.emplace_back(run, w);
    run(0);
    for (auto& t : pool) t.join();
}

}  // namespace bm3d
