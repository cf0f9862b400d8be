/*
 * Keeps a mutex-guarded map of progress counters keyed by id, each holding a clamped percentage,
 * text, a cancel flag and a revision count. A worker obtains an id from count, updates it with
 * SetPos or SetPosAndMessage, and polls IsCancelRequested. A display reads GetPos, GetMessage and
 * GetRevision, and uncount removes the counter. Calls with an unknown id change nothing and return
 * -1, an empty string, 0 or false.
 */
#include "ZtProgressMgr.h"

#include <algorithm>
#include <memory>

namespace {
std::unique_ptr<ZtProgressMgr>& Instance()
{
    static std::unique_ptr<ZtProgressMgr> inst = std::make_unique<ZtProgressMgr>();
    return inst;
}
}  // namespace

ZtProgressMgr& ZtProgressMgr::GetInstance() { return *Instance(); }

// Clears the counters but leaves m_next, so ids handed out afterwards continue from where they
// were.
void ZtProgressMgr::ResetInstance()
{
    auto& inst = GetInstance();
    std::lock_guard<std::mutex> lock(inst.m_mutex);
    inst.m_counters.clear();
}

unsigned ZtProgressMgr::count()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    unsigned id = m_next++;
    // Skips 0 when the unsigned counter wraps. After id UINT_MAX is handed out, m_next is 0, so
    // the next call takes 0, discards it and returns 1.
    if (id == 0) id = m_next++;  // after wrap-around
    m_counters[id] = Counter{};
    return id;
}

void ZtProgressMgr::uncount(unsigned id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_counters.erase(id);
}

void ZtProgressMgr::SetPos(unsigned id, int percent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_counters.find(id);
    if (it == m_counters.end()) return;
    it->second.pos = std::clamp(percent, 0, 100);
    // The revision rises on every call, even when the stored value does not change. Example:
    // SetPos(id, 150) twice stores 100 both times and raises the revision by 2.
    ++it->second.revision;
}

void ZtProgressMgr::SetPosAndMessage(unsigned id, int percent, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_counters.find(id);
    if (it == m_counters.end()) return;
    it->second.pos = std::clamp(percent, 0, 100);
    it->second.text = text;
    ++it->second.revision;
}

int ZtProgressMgr::GetPos(unsigned id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_counters.find(id);
    return it == m_counters.end() ? -1 : it->second.pos;
}

std::string ZtProgressMgr::GetMessage(unsigned id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_counters.find(id);
    return it == m_counters.end() ? std::string() : it->second.text;
}

unsigned long ZtProgressMgr::GetRevision(unsigned id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_counters.find(id);
    return it == m_counters.end() ? 0 : it->second.revision;
}

void ZtProgressMgr::RequestCancel(unsigned id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_counters.find(id);
    if (it == m_counters.end()) return;
    it->second.cancel = true;
    ++it->second.revision;
}

bool ZtProgressMgr::IsCancelRequested(unsigned id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_counters.find(id);
    return it != m_counters.end() && it->second.cancel;
}
