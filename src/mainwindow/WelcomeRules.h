#pragma once
// The welcome screen's list of recent cases without a display: which recent
// entries its five links show, paging through them, the label of a link,
// and what a click on a link does. CWelcomeDlg shows what this decides.
//
// A recent entry is a type character ("1" a case opened from its STL scans,
// "2" one opened from its case model file) followed by the case's phase
// folder; entry 0 is the newest.
#include <functional>
#include <string>
#include <vector>

namespace welcome {

constexpr int kRows = 5;

// The recent-file history as the screen reads it.
struct History
{
    std::function<int()> count;
    std::function<std::string(int)> entry;
    std::function<bool(int)> remove;
};

// What a link shows.
struct Link
{
    int historyIndex = 0;
    std::string path;   // the entry without its type character
    std::string label;  // MakeLinkLabel of the path
    bool caseFile = false;  // type "2": the row's icon is the case-file one
    bool operator==(const Link&) const = default;
};

// "Unknown Path" for a path with fewer than two separators; otherwise the
// text after the second-to-last separator with the separators turned into
// "-" (".../123/Data1" gives "123-Data1").
std::string MakeLinkLabel(const std::string& path);

class Paging
{
public:
    // How many recent cases the screen pages through at most (the setting RecentFilesNum).
    explicit Paging(int recentFilesNum) : m_limit(recentFilesNum) {}
    void SetLimit(int recentFilesNum) { m_limit = recentFilesNum; }

    // The screen appears: from the newest entry, paging through
    // min(entries, limit) of them five at a time.
    void Refresh(const History& history);
    // After an entry went: the paging count again, the top entry moved back
    // so that the rows stay filled while the history allows.
    void Reload(const History& history);
    void Next(const History& history);
    void Previous(const History& history);
    // The screen is dismissed: back to the top.
    void Dismiss();

    int FirstShown() const { return m_first; }
    int PagingCount() const { return m_pagingCount; }
    int LastFirst() const { return m_lastFirst; }
    bool PagingShown() const { return m_pagingShown; }
    bool PreviousEnabled() const { return m_previousEnabled; }
    bool NextEnabled() const { return m_nextEnabled; }
    const std::vector<Link>& Links() const { return m_links; }

private:
    void UpdatePaging();
    void FillLinks(const History& history);

    int m_limit;
    int m_first = 0;
    int m_pagingCount = 0;
    int m_lastFirst = 0;
    bool m_pagingShown = false;
    bool m_previousEnabled = true;
    bool m_nextEnabled = true;
    std::vector<Link> m_links;
};

// What a click on link k does.
enum class LinkAction
{
    None,      // no such link
    Open,      // the main window opens the history entry
    Missing,   // nothing is at the entry's path (moved, or on a drive not there): told, kept
};
struct LinkClick
{
    LinkAction action = LinkAction::None;
    int historyIndex = -1;
};
// exists: whether a file or folder of a path exists.
LinkClick OnLink(Paging& paging, int k, const History& history, const std::function<bool(const std::string&)>& exists);
// The entry leaves the history (the user chose to remove a missing one) and
// the list is rebuilt.
void RemoveEntry(Paging& paging, const History& history, int historyIndex);
// What the user is told of a missing entry, and asked.
std::string MissingEntryQuestion(const std::string& path);

}  // namespace welcome
