#pragma once
// Waiting for a state in a test, off the Qt event loop (a worker thread, a
// file another process writes). A test waits for the state it needs, never
// for a time: on a loaded machine anything may take many times longer than
// on an idle one. The wait gives up only after TestHangGuardMs(), so a state
// that never comes fails the test instead of hanging it.
#include <chrono>
#include <cstdlib>
#include <thread>

// How long a wait for a state goes on before the test is failed:
// VARNELLO_TEST_HANG_GUARD_MS, else 5 minutes.
inline int TestHangGuardMs()
{
    static const int guard = [] {
        const char* v = std::getenv("VARNELLO_TEST_HANG_GUARD_MS");
        const int ms = v && *v ? std::atoi(v) : 0;
        return ms > 0 ? ms : 5 * 60 * 1000;
    }();
    return guard;
}

// Polls `cond` (every millisecond or so) until it holds; true when it does.
template <class Cond>
bool WaitUntil(Cond cond)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TestHangGuardMs());
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end) return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
