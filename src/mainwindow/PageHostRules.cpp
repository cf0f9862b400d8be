/*
 * Turns the server-folder setting into a folder path ending in '/', and picks the alphabetically
 * first XML file of a folder. The folder scan does not throw: an error simply ends it.
 */
#include "PageHostRules.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

std::string ServerPathWithSeparator(const std::string& setting)
{
    if (setting.empty()) return {};
    if (setting.back() == '/') return setting;
    return setting + '/';
}

bool FindFirstXmlFile(const std::string& folder, std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || it->is_directory(ec)) continue;
        std::string ext = it->path().extension().string();
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".xml") names.push_back(name);
    }
    if (names.empty()) return false;
    // Sorting byte-wise makes the choice independent of the directory's order; "B.xml" comes
    // before "a.xml".
    std::sort(names.begin(), names.end());
    path = (fs::path(folder) / names.front()).string();
    return true;
}
