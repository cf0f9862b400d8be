#pragma once
// Carries a call from a worker to the user-interface thread and waits for
// it. The user-interface thread can close the gate while it waits for that
// worker itself (a page switch waiting for a running autosave, the autosave
// thread being stopped): calls then fail at once, and a call already waiting
// gives up, so neither thread waits for the other for ever.
#include <condition_variable>
#include <functional>
#include <mutex>

class QObject;

class UiCallGate
{
public:
    // Calls are made in the context of `owner`: when it is gone, they are dropped.
    explicit UiCallGate(QObject* owner) : m_owner(owner) {}

    // Runs `call` on the user-interface thread (at once when already there);
    // true when it ran, false when the gate is closed or closed meanwhile.
    bool Run(const std::function<void()>& call);
    // User-interface thread: from now on calls fail, waiting ones give up.
    void Close();
    void Open();
    bool IsOpen() const;

private:
    QObject* m_owner;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_closed = false;
    unsigned m_generation = 0;
};

// Closes a gate for a scope.
class UiCallGateClosed
{
public:
    explicit UiCallGateClosed(UiCallGate& gate) : m_gate(gate) { m_gate.Close(); }
    ~UiCallGateClosed() { m_gate.Open(); }
    UiCallGateClosed(const UiCallGateClosed&) = delete;
    UiCallGateClosed& operator=(const UiCallGateClosed&) = delete;

private:
    UiCallGate& m_gate;
};
