#pragma once
// Threads hand work and results to each other through Qt: the user-interface
// thread's event queue (posted messages, queued calls) and the application's
// thread pool. Qt orders each hand-off with locks of its own, which the thread
// sanitizer cannot see (Qt is not built with it), so it would take whatever
// crosses them for a race. These marks tell it what Qt guarantees: the thread
// that hands over calls ZtHandOver before, the thread that takes over calls
// ZtTakeOver before it touches what it was handed (and the same token the
// other way round for an answer handed back). They cost nothing in other
// builds.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace zthandoff {
// Everything posted to the user-interface thread passes this queue, as in Qt
// it passes that thread's one lock of posted events.
inline char uiQueue;
// Jobs started on the application's thread pool.
inline char pool;
}  // namespace zthandoff

inline void ZtHandOver([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void ZtTakeOver([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#endif
}
