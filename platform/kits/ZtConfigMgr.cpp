/*
 * Implements the settings store: registered items map ids to a section, key and default, and
 * stored texts live in a section-to-key-to-text map loaded from and saved to an INI-style file.
 * Public members other than the instance accessors lock the recursive mutex, directly or through
 * SetText; the Locked helpers and ValueText expect it held, which lets SetStoreFile, EnsureLoaded
 * and the setters call them without a second lock. Loading clears the stored texts, parses line by
 * line, passes over damaged lines and rewrites the file after copying it aside. An unreadable file
 * or a failed copy sets m_fileBlocked, and every later save then refuses.
 */
#include "ZtConfigMgr.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <sstream>

#include "ZtFileUtil.h"
#include "ZtLogger.h"

namespace fs = std::filesystem;

namespace {
// The store is built on first use; ResetInstance replaces the pointee, so GetInstance afterwards
// returns the new, empty store.
std::unique_ptr<ZtConfigMgr>& Instance()
{
    static std::unique_ptr<ZtConfigMgr> inst = std::make_unique<ZtConfigMgr>();
    return inst;
}

// Strips spaces, tabs and carriage returns at both ends, e.g. " \tab\r" gives "ab"; an all-blank
// string gives an empty one.
std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// from_chars rejects a leading '+', so one is skipped first. Trailing text, out-of-range numbers
// and the infinities or NaN it can parse are all refused: "+2.5" gives 2.5, while "2.5x" and
// "1e400" give false.
bool ParseDouble(const std::string& text, double& out)
{
    const std::string t = Trim(text);
    if (t.empty()) return false;
    const char* first = t.data();
    if (*first == '+') ++first;
    const auto [ptr, ec] = std::from_chars(first, t.data() + t.size(), out);
    return ec == std::errc() && ptr == t.data() + t.size() && std::isfinite(out);
}

// to_chars without a precision writes the shortest text that reads back to the same double, so a
// stored value survives ParseDouble unchanged; "0" is written only if the buffer were too small.
std::string FormatDouble(double v)
{
    char buf[64];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
}
}  // namespace

ZtConfigMgr& ZtConfigMgr::GetInstance() { return *Instance(); }

void ZtConfigMgr::ResetInstance() { Instance() = std::make_unique<ZtConfigMgr>(); }

void ZtConfigMgr::SetStoreFile(const fs::path& file)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_file = file;
    LoadLocked();
}

fs::path ZtConfigMgr::GetStoreFile() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_file;
}

void ZtConfigMgr::EnsureLoaded()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_loaded) return;
    // The default path is used only when no file was set; m_loaded keeps later calls from
    // reloading.
    if (m_file.empty()) m_file = ztfile::UserConfigFolder() / "Tandrel" / "Varnello.ini";
    LoadLocked();
}

bool ZtConfigMgr::Load()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return LoadLocked();
}

bool ZtConfigMgr::LoadLocked()
{
    // Set before anything can fail, so a failed load is not retried by EnsureLoaded; an empty path
    // or a missing file leaves an empty store and returns true.
    m_loaded = true;
    m_fileBlocked = false;
    m_values.clear();
    if (m_file.empty()) return true;
    std::error_code ec;
    if (!fs::exists(m_file, ec)) return true;

    std::string error;
    const auto text = ztfile::ReadWholeFile(m_file, &error);
    // m_values stays empty, so every default is in force, and the blocked flag keeps SaveLocked
    // from overwriting the unreadable file.
    if (!text) {
        m_fileBlocked = true;
        ZT_LOG_ERROR(ztlog::Kits(), "settings store unreadable, defaults in force and the file left alone: " << error);
        return false;
    }

    // A damaged line costs that line only: a line that is not UTF-8, neither
    // a section, a key=value pair, a comment nor blank, or a pair outside a
    // good section is passed over; the rest of the file is in force.
    std::map<std::string, std::map<std::string, std::string>> values;
    std::vector<int> damagedLines;
    std::string section;
    std::istringstream in(*text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // getline removes only the '\n', so a CRLF file leaves a '\r' here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = Trim(line);
        // Comments and blanks are passed over before the UTF-8 test, so a comment that is not
        // UTF-8 is not counted as damaged.
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (!ztfile::IsValidUtf8(line)) {
            damagedLines.push_back(lineNo);
            continue;
        }
        if (t.front() == '[') {
            // "[]" has size 2 and is damaged, "[a]" is accepted; clearing the section makes each
            // pair under a bad header damaged until the next good one.
            if (t.back() != ']' || t.size() < 3) {
                damagedLines.push_back(lineNo);
                section.clear();  // the pairs under it belong to no known section
                continue;
            }
            section = t.substr(1, t.size() - 2);
            continue;
        }
        // The key is what stands before the first '='; a line without one gives an empty key and
        // counts as damaged. For "a = b " the key is "a" and the value " b "; a repeated key keeps
        // its last value.
        const auto eq = line.find('=');
        const std::string key = eq == std::string::npos ? std::string() : Trim(line.substr(0, eq));
        if (key.empty() || section.empty()) {
            damagedLines.push_back(lineNo);
            continue;
        }
        // The value as it stands, its blanks included: what was stored comes back.
        values[section][key] = line.substr(eq + 1);
    }
    // The stored texts are replaced only after the whole file is parsed.
    m_values = std::move(values);
    if (damagedLines.empty()) return true;

    std::string lines;
    for (int n : damagedLines) lines += (lines.empty() ? "" : ", ") + std::to_string(n);
    // The file as it was is kept beside it; the store is written again
    // without the damaged lines.
    const fs::path copy = ztfile::CopyAside(m_file);
    // An empty path from CopyAside means no copy was made; the file is then blocked, so the
    // damaged original stays untouched.
    if (copy.empty()) {
        m_fileBlocked = true;
        ZT_LOG_ERROR(ztlog::Kits(), "settings store " << m_file.string() << " has damaged lines (" << lines
                                                       << ") and could not be copied aside; they are passed over");
        return false;
    }
    ZT_LOG_WARN(ztlog::Kits(), "settings store " << m_file.string() << ": damaged lines passed over (" << lines
                                                  << "); the file as it was is kept as " << copy.string());
    // The result of the rewrite is not returned: a load that found damaged lines reports false
    // either way.
    SaveLocked();
    return false;
}

bool ZtConfigMgr::Save()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return SaveLocked();
}

bool ZtConfigMgr::SaveLocked()
{
    // With no file the values live in memory only, and saving always succeeds.
    if (m_file.empty()) return true;  // an in-memory store
    if (m_fileBlocked) {
        ZT_LOG_ERROR(ztlog::Kits(), "settings not saved: the store file " << m_file.string()
                                                                           << " could not be read and is kept as it is");
        return false;
    }
    std::ostringstream out;
    out << "; Varnello settings\n";
    // Sections and keys come out in map order, sorted by name, not in the order the file had them;
    // keys no item registers are written too.
    for (const auto& [section, keys] : m_values) {
        out << '[' << section << "]\n";
        for (const auto& [key, value] : keys) out << key << '=' << value << '\n';
    }
    std::error_code ec;
    // A failure here is left for WriteFileAtomically to report.
    fs::create_directories(m_file.parent_path(), ec);
    std::string error;
    if (!ztfile::WriteFileAtomically(m_file, out.str(), &error)) {
        ZT_LOG_ERROR(ztlog::Kits(), "settings not saved: " << error);
        return false;
    }
    return true;
}

void ZtConfigMgr::AddItem(int id, const ConfigurationItem& item)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Re-registering an id replaces its record but keeps its first place in m_order.
    if (m_items.find(id) == m_items.end()) m_order.push_back(id);
    m_items[id] = item;
}

bool ZtConfigMgr::HasItem(int id) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_items.count(id) != 0;
}

ConfigurationItem ZtConfigMgr::GetItem(int id) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = m_items.find(id);
    return it == m_items.end() ? ConfigurationItem() : it->second;
}

std::vector<int> ZtConfigMgr::GetItemIds() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_order;
}

std::string ZtConfigMgr::ValueText(int id) const
{
    // A stored text wins even when empty: a key stored as "" gives "" rather than the default.
    const auto it = m_items.find(id);
    if (it == m_items.end()) return {};
    const auto s = m_values.find(it->second.section);
    if (s != m_values.end()) {
        const auto k = s->second.find(it->second.key);
        if (k != s->second.end()) return k->second;
    }
    return it->second.defaultValue;
}

bool ZtConfigMgr::IsStored(int id) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto it = m_items.find(id);
    if (it == m_items.end()) return false;
    const auto s = m_values.find(it->second.section);
    return s != m_values.end() && s->second.count(it->second.key) != 0;
}

bool ZtConfigMgr::GetBoolValue(int id) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_items.count(id)) return false;
    const std::string t = Trim(ValueText(id));
    // Only these spellings count as true words; numbers compare against zero, so "0.0" is false
    // and "2" true.
    if (t == "true" || t == "TRUE" || t == "True" || t == "yes") return true;
    double d = 0;
    if (ParseDouble(t, d)) return d != 0.0;
    // An unreadable stored value falls back to the default.
    ParseDouble(m_items.at(id).defaultValue, d);
    return d != 0.0;
}

int ZtConfigMgr::GetIntValue(int id) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_items.count(id)) return 0;
    double d = 0;
    if (!ParseDouble(ValueText(id), d)) ParseDouble(m_items.at(id).defaultValue, d);
    // Clamped before lround so the conversion stays in range, e.g. 3e9 gives 2147483647; lround
    // rounds halves away from zero, "2.5" to 3 and "-2.5" to -3.
    if (d > 2147483647.0) return 2147483647;
    if (d < -2147483648.0) return -2147483647 - 1;
    return int(std::lround(d));
}

double ZtConfigMgr::GetDoubleValue(int id) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_items.count(id)) return 0.0;
    double d = 0;
    if (!ParseDouble(ValueText(id), d)) ParseDouble(m_items.at(id).defaultValue, d);
    return d;
}

std::string ZtConfigMgr::GetStringValue(int id) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return ValueText(id);
}

bool ZtConfigMgr::SetText(int id, const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto it = m_items.find(id);
    if (it == m_items.end()) return false;
    // A value the file could not hold as one UTF-8 line is refused.
    if (text.find('\n') != std::string::npos || text.find('\r') != std::string::npos || !ztfile::IsValidUtf8(text))
        return false;
    // The value is in force for this run even when the save below fails.
    m_values[it->second.section][it->second.key] = text;
    return SaveLocked();
}

bool ZtConfigMgr::SetBoolValue(int id, bool v) { return SetText(id, v ? "1" : "0"); }
bool ZtConfigMgr::SetIntValue(int id, int v) { return SetText(id, std::to_string(v)); }
// NaN and the infinities are refused, since ParseDouble would not read them back.
bool ZtConfigMgr::SetDoubleValue(int id, double v) { return std::isfinite(v) && SetText(id, FormatDouble(v)); }
bool ZtConfigMgr::SetStringValue(int id, const std::string& v) { return SetText(id, v); }

bool ZtConfigMgr::ResetValue(int id)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto it = m_items.find(id);
    if (it == m_items.end()) return false;
    auto s = m_values.find(it->second.section);
    // The section's map may be left empty; SaveLocked then still writes its header with no keys.
    if (s != m_values.end()) s->second.erase(it->second.key);
    return SaveLocked();
}

std::string ZtConfigMgr::GetInstallPath() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // An empty path counts as unset.
    return m_installPath.empty() ? ztfile::ExecutableFolder().string() : m_installPath;
}

void ZtConfigMgr::SetInstallPath(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_installPath = path;
}
