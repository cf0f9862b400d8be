#pragma once
// System options: the install folder, the recent-file list and the picking
// precision. The recent-file list keeps at most kMaxRecentFiles entries,
// newest first (index 0); adding an entry that is already there moves it to
// the top. It persists, one UTF-8 entry a line, in "<exe name>.recent" in the
// folder "Tandrel" of the user's configuration folder, written through a
// temporary file and rename. A damaged list file is moved aside and the list
// starts empty. Safe from any thread.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

class ZtSystemOption
{
public:
    static constexpr int kMaxRecentFiles = 20;

    static ZtSystemOption& GetInstance();
    static void ResetInstance();

    std::string GetInstallPath() const;

    // Names the program; the recent-file list lives in a file of that name.
    void SetExeName(const std::string& name);
    // Overrides where the recent-file list lives (tests).
    void SetRecentFilePath(const std::filesystem::path& file);
    std::filesystem::path GetRecentFilePath() const;

    // Reads the stored list; false when the file was damaged or unreadable (the
    // list is then empty). A missing file gives an empty list and true.
    bool ReadFromRecentFile();
    // Makes the entry the newest; empty entries and entries with line breaks are
    // refused. False when the list could not be written.
    bool AddToRecentFiles(const std::string& entry);
    // Entry i (0 the newest); "" when out of range.
    std::string GetRecentFile(int index) const;
    int GetAvailableRecordNum() const;
    bool DeleteRecordFromHistory(int index);

    void SetHitPrecision(int pixels) { m_hitPrecision = pixels; }
    int GetHitPrecision() const { return m_hitPrecision; }

private:
    bool SaveLocked();

    mutable std::mutex m_mutex;
    std::string m_exeName = "Varnello";
    std::filesystem::path m_recentFile;
    std::vector<std::string> m_recent;
    bool m_fileBlocked = false;
    int m_hitPrecision = 5;
};
