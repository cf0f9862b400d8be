#include "ZtThreadPool.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace ztpool {

namespace {

// One call of Run: its parts are handed out one at a time, to the caller and
// to the workers. It lives on the caller's stack: a worker reaches it only
// through the queue (under the lock) or through a part it took, and the
// caller returns only once every part is done and the call is off the queue.
struct Job
{
    const std::function<void(int)>* fn = nullptr;
    int parts = 0;
    std::atomic<int> next{0};
    int done = 0;  // under the pool's lock
};

class Pool
{
public:
    void Run(int parts, const std::function<void(int)>& fn)
    {
        Job job;
        job.fn = &fn;
        job.parts = parts;
        {
            std::unique_lock lock(m_mutex);
            if (m_stopped || m_forked) {
                lock.unlock();
                for (int p = 0; p < parts; ++p) fn(p);
                return;
            }
            StartLocked();
            m_queue.push_back(&job);
        }
        m_work.notify_all();
        int mine = 0;
        for (int p = job.next++; p < parts; p = job.next++) {
            fn(p);
            ++mine;
        }
        std::unique_lock lock(m_mutex);
        Unqueue(&job);
        job.done += mine;
        m_finished.wait(lock, [&] { return job.done == job.parts; });
    }

    int Workers()
    {
        std::lock_guard lock(m_mutex);
        return int(m_threads.size());
    }

    // At exit: the workers end once the queue is empty; later calls run on
    // their caller.
    void Stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_work.notify_all();
        for (std::thread& t : m_threads)
            if (t.joinable()) t.join();
        std::lock_guard lock(m_mutex);
        m_threads.clear();
    }

    // Around fork(): the lock is held while the process is copied, so that
    // the child gets it free; in the child the workers and the calls of the
    // parent's other threads stayed behind (their thread objects are let go
    // without a join, as nothing is left to join).
    void BeforeFork() { m_mutex.lock(); }
    void AfterForkInParent() { m_mutex.unlock(); }
    void AfterForkInChild()
    {
        m_forked = true;
        m_queue.clear();
        new std::vector<std::thread>(std::move(m_threads));
        m_threads.clear();
        m_mutex.unlock();
    }

private:
    void StartLocked()
    {
        if (m_started) return;
        m_started = true;
        const int workers = MaxThreads() - 1;
        for (int i = 0; i < workers; ++i) m_threads.emplace_back([this] { Work(); });
    }

    void Unqueue(Job* job)
    {
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
            if (*it == job) {
                m_queue.erase(it);
                return;
            }
    }

    void Work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_work.wait(lock, [&] { return m_stopped || !m_queue.empty(); });
            if (m_queue.empty()) return;
            Job* job = m_queue.front();
            const int p = job->next++;
            if (p >= job->parts) {
                m_queue.pop_front();
                continue;
            }
            if (p + 1 >= job->parts) m_queue.pop_front();
            lock.unlock();
            (*job->fn)(p);
            lock.lock();
            if (++job->done == job->parts) m_finished.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_work, m_finished;
    std::deque<Job*> m_queue;
    std::vector<std::thread> m_threads;
    bool m_started = false, m_stopped = false, m_forked = false;
};

// Made on first use and never freed, so that a call during the program's
// exit (a static's destructor) finds it; its threads are joined at exit.
Pool& ThePool()
{
    static Pool* pool = [] {
        auto* p = new Pool;
        std::atexit([] { ThePool().Stop(); });
        ::pthread_atfork([] { ThePool().BeforeFork(); }, [] { ThePool().AfterForkInParent(); },
                         [] { ThePool().AfterForkInChild(); });
        return p;
    }();
    return *pool;
}

// The thread ReleaseLater hands its values to, started on first use; made
// and kept like the pool.
class Releaser
{
public:
    void Release(std::shared_ptr<const void> value)
    {
        {
            std::unique_lock lock(m_mutex);
            if (!m_stopped && !m_forked) {
                if (!m_thread.joinable()) m_thread = std::thread([this] { Work(); });
                m_queue.push_back(std::move(value));
                ++m_handed;
                m_work.notify_one();
                return;
            }
        }
        value.reset();
    }

    void Wait()
    {
        std::unique_lock lock(m_mutex);
        const long long upTo = m_handed;
        m_done.wait(lock, [&] { return m_released >= upTo || m_stopped || m_forked; });
    }

    void Stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_work.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

    void BeforeFork() { m_mutex.lock(); }
    void AfterForkInParent() { m_mutex.unlock(); }
    // The child keeps the parent's values (their memory is its own copy)
    // and lets go of its own at once.
    void AfterForkInChild()
    {
        m_forked = true;
        new std::deque<std::shared_ptr<const void>>(std::move(m_queue));
        new std::thread(std::move(m_thread));
        m_mutex.unlock();
    }

private:
    void Work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_work.wait(lock, [&] { return m_stopped || !m_queue.empty(); });
            if (m_queue.empty()) return;
            std::shared_ptr<const void> value = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            value.reset();
            lock.lock();
            ++m_released;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_work, m_done;
    std::deque<std::shared_ptr<const void>> m_queue;
    std::thread m_thread;
    long long m_handed = 0, m_released = 0;
    bool m_stopped = false, m_forked = false;
};

Releaser& TheReleaser()
{
    static Releaser* releaser = [] {
        auto* r = new Releaser;
        std::atexit([] { TheReleaser().Stop(); });
        ::pthread_atfork([] { TheReleaser().BeforeFork(); }, [] { TheReleaser().AfterForkInParent(); },
                         [] { TheReleaser().AfterForkInChild(); });
        return r;
    }();
    return *releaser;
}

}  // namespace

void ReleaseLater(std::shared_ptr<const void> value)
{
    if (value) TheReleaser().Release(std::move(value));
}

void WaitReleased() { TheReleaser().Wait(); }

int MaxThreads()
{
    static const int n = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    return n;
}

void Run(int parts, const std::function<void(int)>& fn)
{
    if (parts <= 0) return;
    if (parts == 1 || MaxThreads() == 1) {
        for (int p = 0; p < parts; ++p) fn(p);
        return;
    }
    ThePool().Run(parts, fn);
}

int WorkerCount() { return ThePool().Workers(); }

}  // namespace ztpool
