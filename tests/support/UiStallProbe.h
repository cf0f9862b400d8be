#pragma once
// How long the user-interface thread keeps its event loop from running: a
// watcher thread hands the loop a ping every few milliseconds and notes how
// long each waited to be answered, in wall time and in the user-interface
// thread's own CPU time (the part of a stall the thread computed itself, as
// against waiting: for the renderer's threads, or for a core on a loaded
// machine). The longest wait is the longest stall of the loop (to within one
// period), whatever ran in it: an event handler, a paint, a queued result, or
// a test's own synchronous call.
//
// A measuring aid for tests and benchmarks: it reports figures, it asserts
// nothing (the machine is shared; wall times are no test verdict).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <time.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

class UiStallProbe
{
public:
    explicit UiStallProbe(int periodMs = 2) : m_periodMs(periodMs), m_receiver(std::make_unique<QObject>()) {}
    ~UiStallProbe() { Stop(); }
    UiStallProbe(const UiStallProbe&) = delete;
    UiStallProbe& operator=(const UiStallProbe&) = delete;

    // From the user-interface thread.
    void Start()
    {
        Stop();
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            m_state->waits.clear();
            m_state->cpu.clear();
            m_state->stop = false;
        }
        clockid_t uiClock{};
        const bool haveCpu = pthread_getcpuclockid(pthread_self(), &uiClock) == 0;
        m_thread = std::thread([state = m_state, receiver = m_receiver.get(), period = m_periodMs, uiClock, haveCpu] {
            using Clock = std::chrono::steady_clock;
            const auto cpuMs = [&] {
                timespec t{};
                if (!haveCpu || clock_gettime(uiClock, &t) != 0) return 0.0;
                return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
            };
            std::unique_lock<std::mutex> lock(state->mutex);
            while (!state->stop) {
                const auto sent = Clock::now();
                const double cpuSent = cpuMs();
                const std::uint64_t ping = ++state->sent;
                QMetaObject::invokeMethod(
                    receiver,
                    [state, ping] {
                        std::lock_guard<std::mutex> l(state->mutex);
                        state->answered = ping;
                        state->cv.notify_all();
                    },
                    Qt::QueuedConnection);
                state->cv.wait(lock, [&] { return state->stop || state->answered >= ping; });
                if (state->answered >= ping) {
                    state->waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
                    state->cpu.push_back(cpuMs() - cpuSent);
                }
                state->cv.wait_for(lock, std::chrono::milliseconds(period), [&] { return state->stop; });
            }
        });
    }
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            m_state->stop = true;
            m_state->cv.notify_all();
        }
        if (m_thread.joinable()) m_thread.join();
    }

    // The answered waits (milliseconds), in order.
    std::vector<double> Waits() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->waits;
    }
    double LongestMs() const
    {
        const std::vector<double> w = Waits();
        return w.empty() ? 0.0 : *std::max_element(w.begin(), w.end());
    }
    // The user-interface thread's CPU time within each wait (milliseconds).
    std::vector<double> CpuInWaits() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->cpu;
    }
    // "longest L ms (C ms of it the thread's CPU), 99th percentile P ms,
    // N waits over T ms, of K pings; most CPU in one wait M ms"
    std::string Summary(double overMs = 50.0) const
    {
        const std::vector<double> waits = Waits(), cpu = CpuInWaits();
        std::vector<double> w = waits;
        std::sort(w.begin(), w.end());
        const double longest = w.empty() ? 0.0 : w.back();
        const double p99 = w.empty() ? 0.0 : w[std::min(w.size() - 1, size_t(0.99 * double(w.size())))];
        const auto over = std::count_if(w.begin(), w.end(), [&](double x) { return x > overMs; });
        const size_t at = size_t(std::max_element(waits.begin(), waits.end()) - waits.begin());
        const double cpuOfLongest = at < cpu.size() ? cpu[at] : 0.0;
        const double mostCpu = cpu.empty() ? 0.0 : *std::max_element(cpu.begin(), cpu.end());
        char text[300];
        std::snprintf(text, sizeof text,
                      "longest %.1f ms (%.1f ms of it the thread's CPU), 99th percentile %.1f ms, %ld waits over %.0f ms, "
                      "of %zu pings; most CPU in one wait %.1f ms",
                      longest, cpuOfLongest, p99, long(over), overMs, w.size(), mostCpu);
        return text;
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable cv;
        std::vector<double> waits, cpu;
        std::uint64_t sent = 0, answered = 0;
        bool stop = false;
    };
    int m_periodMs;
    std::unique_ptr<QObject> m_receiver;  // lives on the user-interface thread
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_thread;
};
