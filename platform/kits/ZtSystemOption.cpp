/*
 * Holds process-wide options behind one mutex, chiefly the recent-file list. ReadFromRecentFile
 * loads the list from disk; AddToRecentFiles and DeleteRecordFromHistory change it in memory and
 * write it back through SaveLocked; the getters read it. The file location is m_recentFile when
 * set, otherwise a name built from m_exeName in the user configuration folder. m_fileBlocked, set
 * when the file could not be read or a damaged file could not be moved aside, stops every later
 * save so the file on disk is not overwritten.
 */
#include "ZtSystemOption.h"

#include <algorithm>
#include <memory>
#include <sstream>

#include "ZtConfigMgr.h"
#include "ZtFileUtil.h"
#include "ZtLogger.h"

namespace fs = std::filesystem;

namespace {
std::unique_ptr<ZtSystemOption>& Instance()
{
    static std::unique_ptr<ZtSystemOption> inst = std::make_unique<ZtSystemOption>();
    return inst;
}

// Entries must be non-empty UTF-8 with no CR, LF or NUL. The file holds one entry per line and is
// rejected on read when it contains NUL or invalid UTF-8.
bool IsStorableEntry(const std::string& e)
{
    return !e.empty() && e.find_first_of("\r\n", 0) == std::string::npos && e.find('\0') == std::string::npos &&
           ztfile::IsValidUtf8(e);
}
}  // namespace

ZtSystemOption& ZtSystemOption::GetInstance() { return *Instance(); }
void ZtSystemOption::ResetInstance() { Instance() = std::make_unique<ZtSystemOption>(); }

std::string ZtSystemOption::GetInstallPath() const { return ZtConfigMgr::GetInstance().GetInstallPath(); }

void ZtSystemOption::SetExeName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A name failing ztfile::IsSafeOutsideName is ignored, and the previous name stays.
    if (ztfile::IsSafeOutsideName(name)) m_exeName = name;
}

void ZtSystemOption::SetRecentFilePath(const fs::path& file)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recentFile = file;
}

fs::path ZtSystemOption::GetRecentFilePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_recentFile.empty()) return m_recentFile;
    return ztfile::UserConfigFolder() / "Tandrel" / (m_exeName + ".recent");
}

bool ZtSystemOption::ReadFromRecentFile()
{
    // Taken before locking, because GetRecentFilePath locks the same non-recursive mutex.
    const fs::path file = GetRecentFilePath();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recent.clear();
    m_fileBlocked = false;
    std::error_code ec;
    // A missing file is not an error: the list stays empty and saves stay allowed.
    if (!fs::exists(file, ec)) return true;
    std::string error;
    const auto text = ztfile::ReadWholeFile(file, &error);
    if (!text) {
        m_fileBlocked = true;
        ZT_LOG_ERROR(ztlog::Kits(), "recent-file list unreadable, kept as it is: " << error);
        return false;
    }
    if (!ztfile::IsValidUtf8(*text) || text->find('\0') != std::string::npos) {
        const fs::path aside = ztfile::MoveAside(file);
        // Saving is blocked only when the move failed; once the file is moved aside, the next save
        // writes a fresh one.
        if (aside.empty()) m_fileBlocked = true;
        ZT_LOG_WARN(ztlog::Kits(), "recent-file list " << file.string() << " is damaged; "
                                                       << (aside.empty() ? "it could not be moved aside"
                                                                         : "moved aside to " + aside.string()));
        return false;
    }
    std::istringstream in(*text);
    std::string line;
    // Blank lines and repeats are dropped, reading stops at kMaxRecentFiles entries, and a CRLF
    // line loses its trailing CR. Example: lines a, b, a, c give a, b, c.
    while (std::getline(in, line) && int(m_recent.size()) < kMaxRecentFiles) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || std::find(m_recent.begin(), m_recent.end(), line) != m_recent.end()) continue;
        m_recent.push_back(line);
    }
    return true;
}

bool ZtSystemOption::SaveLocked()
{
    // Same location rule as GetRecentFilePath, repeated here because the caller already holds the
    // mutex.
    const fs::path file = m_recentFile.empty() ? ztfile::UserConfigFolder() / "Tandrel" / (m_exeName + ".recent")
                                               : m_recentFile;
    if (m_fileBlocked) {
        ZT_LOG_ERROR(ztlog::Kits(), "recent-file list not saved: " << file.string() << " could not be read");
        return false;
    }
    std::string text;
    for (const auto& e : m_recent) text += e + '\n';
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::string error;
    if (!ztfile::WriteFileAtomically(file, text, &error)) {
        ZT_LOG_ERROR(ztlog::Kits(), "recent-file list not saved: " << error);
        return false;
    }
    return true;
}

bool ZtSystemOption::AddToRecentFiles(const std::string& entry)
{
    if (!IsStorableEntry(entry)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recent.erase(std::remove(m_recent.begin(), m_recent.end(), entry), m_recent.end());
    m_recent.insert(m_recent.begin(), entry);
    // Example: adding a new entry to a full list of 20 pushes the oldest to index 20, where it is
    // cut off.
    if (int(m_recent.size()) > kMaxRecentFiles) m_recent.resize(kMaxRecentFiles);
    return SaveLocked();
}

std::string ZtSystemOption::GetRecentFile(int index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= int(m_recent.size())) return {};
    return m_recent[size_t(index)];
}

int ZtSystemOption::GetAvailableRecordNum() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_recent.size());
}

bool ZtSystemOption::DeleteRecordFromHistory(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= int(m_recent.size())) return false;
    m_recent.erase(m_recent.begin() + index);
    return SaveLocked();
}
