/*
 * Decides, without any widgets, what the welcome screen's recent-case links show and how they
 * page. Paging keeps the top row index and the paging count, min(history entries, limit). Refresh
 * and Reload recompute these, UpdatePaging derives the last top row and the arrow states, and
 * FillLinks rebuilds up to five links through the History callbacks. Next and Previous move one
 * row at a time. OnLink re-reads the clicked entry and asks the exists callback, and RemoveEntry
 * deletes an entry and reloads.
 */
#include "WelcomeRules.h"

#include <algorithm>

namespace welcome {

namespace {
bool IsSeparator(char c) { return c == '/' || c == '\\'; }
}  // namespace

// Trailing separators are dropped first, but a lone one is kept. So "C:/cases/123/Data1/" has
// separators at 2, 8 and 12; the text after 8 is "123/Data1" and the label is "123-Data1".
// Backslashes count the same as slashes.
std::string MakeLinkLabel(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && IsSeparator(p.back())) p.pop_back();
    std::vector<std::size_t> seps;
    for (std::size_t i = 0; i < p.size(); ++i)
        if (IsSeparator(p[i])) seps.push_back(i);
    if (seps.size() < 2) return "Unknown Path";
    std::string label = p.substr(seps[seps.size() - 2] + 1);
    for (char& c : label)
        if (IsSeparator(c)) c = '-';
    return label;
}

void Paging::Refresh(const History& history)
{
    m_pagingCount = std::min(history.count(), m_limit);
    m_first = 0;
    UpdatePaging();
    FillLinks(history);
}

void Paging::Reload(const History& history)
{
    const int n = history.count();
    m_pagingCount = std::min(n, m_limit);
    while (m_first + kRows - 1 >= n && m_first > 0) --m_first;
    UpdatePaging();
    FillLinks(history);
}

void Paging::UpdatePaging()
{
    // Both arrows start enabled, so a short list leaves them enabled while paging is hidden. A
    // paging count of 10 gives a last top row of 5, and the top is clamped to 0..5.
    m_previousEnabled = true;
    m_nextEnabled = true;
    if (m_pagingCount > kRows)
    {
        m_lastFirst = m_pagingCount - kRows;
        m_first = std::clamp(m_first, 0, m_lastFirst);
        m_previousEnabled = m_first > 0;
        m_nextEnabled = m_first < m_lastFirst;
        m_pagingShown = true;
    }
    else
    {
        m_pagingShown = false;
        m_first = 0;
        m_lastFirst = 0;
    }
}

void Paging::Next(const History& history)
{
    if (!m_pagingShown || m_first >= m_lastFirst) return;
    ++m_first;
    m_nextEnabled = m_first < m_lastFirst;
    m_previousEnabled = true;
    FillLinks(history);
}

void Paging::Previous(const History& history)
{
    if (!m_pagingShown || m_first <= 0) return;
    --m_first;
    m_previousEnabled = m_first > 0;
    m_nextEnabled = true;
    FillLinks(history);
}

void Paging::Dismiss()
{
    m_first = 0;
    m_previousEnabled = true;
    m_nextEnabled = true;
}

void Paging::FillLinks(const History& history)
{
    m_links.clear();
    const int n = history.count();
    const int rows = std::min({n, kRows, m_pagingCount});
    for (int k = 0; k < rows && m_first + k < n; ++k)
    {
        const int i = m_first + k;
        const std::string entry = history.entry(i);
        Link link;
        link.historyIndex = i;
        // Character 0 is the type. An empty entry gives an empty path, which labels as "Unknown
        // Path".
        link.path = entry.empty() ? std::string() : entry.substr(1);
        link.label = MakeLinkLabel(link.path);
        link.caseFile = !entry.empty() && entry[0] == '2';
        m_links.push_back(link);
    }
}

LinkClick OnLink(Paging& paging, int k, const History& history, const std::function<bool(const std::string&)>& exists)
{
    if (k < 0 || k >= int(paging.Links().size())) return {};
    // The entry is read again from the history by index, so the check sees the history as it is
    // now rather than the stored link path.
    const int i = paging.Links()[std::size_t(k)].historyIndex;
    const std::string entry = history.entry(i);
    const std::string path = entry.empty() ? std::string() : entry.substr(1);
    // A case moved away, or on a network drive not mounted now, keeps its
    // entry: only the user removes it.
    if (!exists(path)) return {LinkAction::Missing, i};
    return {LinkAction::Open, i};
}

void RemoveEntry(Paging& paging, const History& history, int historyIndex)
{
    history.remove(historyIndex);
    paging.Reload(history);
}

std::string MissingEntryQuestion(const std::string& path)
{
    return "该文件已被移动或找不到：\n" + path + "\n是否将其从最近打开的病例中移除？";
}

}  // namespace welcome
