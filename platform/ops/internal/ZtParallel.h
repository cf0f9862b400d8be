#pragma once
// The one parallel loop of the operations: fn(i) for i in [0, n) on up to
// eight threads (the program's workers, ZtThreadPool.h), in blocks of
// consecutive indices; returns when all are done.
#include "ZtThreadPool.h"

namespace ztops {

template <class Fn>
void ParallelFor(int n, Fn fn, int block = 256)
{
    ztpool::ForBlocks(n, block, [&](long long from, long long to) {
        for (long long i = from; i < to; ++i) fn(int(i));
    });
}

}  // namespace ztops
