#pragma once
// Progress counters shared between a worker and the window that shows its
// progress. Safe from any thread. Counter id 0 means "no counter": every call
// with it is ignored.
#include <map>
#include <mutex>
#include <string>

class ZtProgressMgr
{
public:
    static ZtProgressMgr& GetInstance();
    // Drops every counter (tests).
    static void ResetInstance();

    // A new counter at 0 % with no text; its id is never 0.
    unsigned count();
    void uncount(unsigned id);

    // Percent is clamped to 0..100.
    void SetPos(unsigned id, int percent);
    void SetPosAndMessage(unsigned id, int percent, const std::string& text);

    // The counter's position and text; -1 and "" for an unknown counter.
    int GetPos(unsigned id) const;
    std::string GetMessage(unsigned id) const;
    // Increases with every change of the counter, so a display can tell whether to repaint.
    unsigned long GetRevision(unsigned id) const;

    // A cancel asked for by the user; the worker polls IsCancelRequested.
    void RequestCancel(unsigned id);
    bool IsCancelRequested(unsigned id) const;

private:
    struct Counter
    {
        int pos = 0;
        std::string text;
        bool cancel = false;
        unsigned long revision = 0;
    };
    mutable std::mutex m_mutex;
    std::map<unsigned, Counter> m_counters;
    unsigned m_next = 1;
};
