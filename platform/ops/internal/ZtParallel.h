#pragma once
// The one parallel loop of the operations: fn(i) for i in [0, n) on up to
// eight threads, in blocks of consecutive indices; returns when all are done.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace ztops {

template <class Fn>
void ParallelFor(int n, Fn fn, int block = 256)
{
    const int blocks = (n + block - 1) / block;
    const int threads = std::min<int>({blocks, 8, std::max(1, int(std::thread::hardware_concurrency()))});
    if (threads <= 1) {
        for (int i = 0; i < n; ++i) fn(i);
        return;
    }
    std::atomic<int> next{0};
    auto work = [&] {
        for (int b = next++; b < blocks; b = next++)
            for (int i = b * block, end = std::min(n, i + block); i < end; ++i) fn(i);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& th : pool) th.join();
}

}  // namespace ztops
