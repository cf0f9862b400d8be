#pragma once
// The worker threads of the program's parallel loops (the search trees'
// build, the mesh checks, the operations' ParallelFor): one fixed set,
// started on first use and kept, so that a loop does not start and join
// threads of its own at every call; joined when the program exits.
//
// Run(parts, fn) calls fn(part) for every part in [0, parts) and returns
// when all are done. The calling thread takes parts itself, the pool's
// workers the others as they come free; a part never waits for a part of
// another call, so calls from several threads at once, and calls inside a
// part, are safe. The caller carries its parts alone when the pool is gone
// (the program exits) or the process is a fork of the one that started it.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

namespace ztpool {

// The threads a loop may spread over (the caller counts as one): the
// machine's, at most eight.
int MaxThreads();

// fn(part) for part in [0, parts), on up to MaxThreads() threads at once.
void Run(int parts, const std::function<void(int)>& fn);

// fn(from, to) over [0, n) in blocks of `block` consecutive indices, on up
// to `threads` threads (0: MaxThreads()), each block once; returns when all
// are done. One thread when there is one block.
template <class Fn>
void ForBlocks(long long n, long long block, Fn&& fn, int threads = 0)
{
    if (n <= 0) return;
    block = std::max<long long>(1, block);
    const long long blocks = (n + block - 1) / block;
    const int parts = int(std::min<long long>(blocks, threads > 0 ? threads : MaxThreads()));
    if (parts <= 1) {
        fn(0LL, n);
        return;
    }
    std::atomic<long long> next{0};
    Run(parts, [&](int) {
        for (long long b = next++; b < blocks; b = next++) fn(b * block, std::min(n, (b + 1) * block));
    });
}

// Workers the pool holds now (tests: the count stays fixed however many
// loops ran).
int WorkerCount();

// Lets go of `value` on a thread of its own and returns at once: the last
// hold on a structure as large as a jaw (its derived data, dropped when a
// page closes) goes there, so that handing its memory back keeps no caller
// waiting. Values go in the order they came; what is left goes at exit. In
// a fork of the process that started that thread, `value` goes here.
void ReleaseLater(std::shared_ptr<const void> value);
// Returns once every value handed to ReleaseLater before the call is let go.
void WaitReleased();

}  // namespace ztpool
