// The program's worker threads: every part of a loop runs once, loops inside
// loops and loops from several threads at once finish, and however many
// loops ran, the pool holds the same threads; what ReleaseLater is handed
// goes on a thread of its own.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ZtThreadPool.h"

TEST(ThreadPool, EveryPartRunsOnceAndNestedLoopsFinish)
{
    for (int parts : {1, 2, 7, 8, 33}) {
        std::vector<std::atomic<int>> runs(static_cast<size_t>(parts));
        std::atomic<int> inner{0};
        ztpool::Run(parts, [&](int p) {
            ++runs[size_t(p)];
            // A loop inside a part: the calling worker takes parts itself,
            // so no part waits for a thread that waits for it.
            ztpool::Run(5, [&](int) { ++inner; });
        });
        for (int p = 0; p < parts; ++p) EXPECT_EQ(runs[size_t(p)].load(), 1) << parts << " parts";
        EXPECT_EQ(inner.load(), 5 * parts);
    }
}

TEST(ThreadPool, BlocksCoverTheRangeOnceFromSeveralCallersAtOnce)
{
    const int workersBefore = (ztpool::Run(2, [](int) {}), ztpool::WorkerCount());
    constexpr long long kN = 100003;
    std::vector<std::thread> callers;
    std::vector<std::vector<int>> seen(4, std::vector<int>(size_t(kN), 0));
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&, c] {
            for (int round = 0; round < 20; ++round)
                ztpool::ForBlocks(kN, 1000, [&](long long from, long long to) {
                    for (long long i = from; i < to; ++i) ++seen[size_t(c)][size_t(i)];
                });
        });
    for (auto& t : callers) t.join();
    for (const auto& s : seen)
        for (long long i = 0; i < kN; ++i) ASSERT_EQ(s[size_t(i)], 20) << i;
    // No loop started threads of its own: the pool is as it was.
    EXPECT_EQ(ztpool::WorkerCount(), workersBefore);
    EXPECT_EQ(workersBefore, ztpool::MaxThreads() - 1);
}

namespace {

// Notes the thread it is destroyed on; holds the caller up while `gate` is shut.
struct Noted
{
    Noted(std::atomic<bool>* g, std::atomic<std::thread::id>* o) : gate(g), on(o) {}
    Noted(const Noted&) = delete;
    std::atomic<bool>* gate;
    std::atomic<std::thread::id>* on;
    ~Noted()
    {
        while (!gate->load()) std::this_thread::yield();
        on->store(std::this_thread::get_id());
    }
};

}  // namespace

TEST(ThreadPool, ReleaseLaterLetsGoOnAnotherThreadAndKeepsNobodyWaiting)
{
    std::atomic<bool> gate{false};
    std::atomic<std::thread::id> on{};
    auto value = std::make_shared<const Noted>(&gate, &on);
    std::weak_ptr<const Noted> watch = value;
    // The destructor blocks until the gate opens: were it run here, the
    // call would not return.
    ztpool::ReleaseLater(std::move(value));
    EXPECT_EQ(on.load(), std::thread::id{});
    gate = true;
    ztpool::WaitReleased();
    EXPECT_TRUE(watch.expired());
    EXPECT_NE(on.load(), std::thread::id{});
    EXPECT_NE(on.load(), std::this_thread::get_id());
    // A value another holder keeps stays alive.
    auto kept = std::make_shared<int>(7);
    ztpool::ReleaseLater(kept);
    ztpool::WaitReleased();
    EXPECT_EQ(*kept, 7);
    EXPECT_EQ(kept.use_count(), 1);
}
