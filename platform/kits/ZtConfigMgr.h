#pragma once
// The settings store. Every setting is registered once under a numeric id with
// its section, key, default text and type; readers ask for it by id. Stored
// values persist in an INI-style UTF-8 file ("[Section]" lines and
// "key=value" lines), written through a temporary file and rename.
//
// A damaged line of the store file (one that is neither a section, a
// key=value pair, a comment nor blank; a pair before any good section; text
// that is not UTF-8) costs that line only: it is passed over, the file as it
// was is copied aside as "<file>.damaged-<time>" and the store is written
// again without it. A value is read back exactly as it was stored (its
// blanks included); a value that is not one line of UTF-8 is refused when
// stored. A file that exists but cannot be read keeps the defaults in force
// and is never overwritten: saving then fails until the file can be read.
//
// Safe from any thread.
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

enum ConfigValueType : int
{
    CFG_TYPE_INT = 0,
    CFG_TYPE_BOOL = 1,
    CFG_TYPE_DOUBLE = 2,
    CFG_TYPE_STRING = 3,
};

// One setting: section, key, default text, type and the settings-dialog
// control bound to it (-1 none).
struct ConfigurationItem
{
    std::string section;
    std::string key;
    std::string defaultValue;
    ConfigValueType type = CFG_TYPE_STRING;
    int control = -1;

    ConfigurationItem() = default;
    ConfigurationItem(std::string sec, std::string k, std::string def, int t, int ctrl)
        : section(std::move(sec)), key(std::move(k)), defaultValue(std::move(def)),
          type(static_cast<ConfigValueType>(t)), control(ctrl)
    {
    }
};

class ZtConfigMgr
{
public:
    static ZtConfigMgr& GetInstance();
    // A fresh store with nothing registered and no file (tests).
    static void ResetInstance();

    // The file the store persists to: by default "Varnello.ini" in the folder
    // "Tandrel" of the user's configuration folder. Setting it loads it.
    void SetStoreFile(const std::filesystem::path& file);
    std::filesystem::path GetStoreFile() const;
    // Loads the default store file when no file was set or loaded yet.
    void EnsureLoaded();
    // Reloads from the store file. False when it had damaged lines (the others
    // are in force) or was unreadable (the defaults are in force); a missing
    // file is no failure.
    bool Load();
    // Writes every stored value; false (and the old file kept) on failure.
    bool Save();

    // Registers (or re-registers) a setting under an id.
    void AddItem(int id, const ConfigurationItem& item);
    bool HasItem(int id) const;
    // Copy of the registered record; an empty record for an unknown id.
    ConfigurationItem GetItem(int id) const;
    // Registered ids in registration order.
    std::vector<int> GetItemIds() const;

    // Value last stored, else the registered default, converted to the type asked
    // for. An unknown id gives 0, false, 0.0 or "".
    bool GetBoolValue(int id) const;
    int GetIntValue(int id) const;
    double GetDoubleValue(int id) const;
    std::string GetStringValue(int id) const;
    // True when a value is stored for the setting (not only its default).
    bool IsStored(int id) const;

    // Store a value and persist the store; false when the id is unknown, the
    // value is not one line of UTF-8 (nothing changes) or the store could not
    // be written (the value stays in force for this run).
    bool SetBoolValue(int id, bool v);
    bool SetIntValue(int id, int v);
    bool SetDoubleValue(int id, double v);
    bool SetStringValue(int id, const std::string& v);
    // Drops the stored value, so the default is in force again.
    bool ResetValue(int id);

    // The install folder: the executable's folder unless set.
    std::string GetInstallPath() const;
    void SetInstallPath(const std::string& path);

private:
    bool SetText(int id, const std::string& text);
    std::string ValueText(int id) const;  // caller holds the lock
    bool LoadLocked();
    bool SaveLocked();

    mutable std::recursive_mutex m_mutex;
    std::map<int, ConfigurationItem> m_items;
    std::vector<int> m_order;
    // section -> key -> text; kept for keys not registered too, so nothing is lost.
    std::map<std::string, std::map<std::string, std::string>> m_values;
    std::filesystem::path m_file;
    bool m_loaded = false;
    bool m_fileBlocked = false;  // exists but unreadable: never overwrite it
    std::string m_installPath;
};
