/*
 * Checks the files picked in the open and import dialogs: it splits a dialog filter into its
 * patterns, tests a chosen path's extension and existence against one pattern, words the result
 * for the user, and builds glob patterns that ignore letter case. It also chooses which jaw an STL
 * import may fill and the folder the case dialog opens in.
 */
#include "FileDialogRules.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

const char* const kMsgUnsupportedFileType = "尝试打开的文件为系统不支持的类型!";
const char* const kMsgFileMissingFormat = "文件 %s 不存在!";
const char* const kMsgChooseStlToImport = "请选择需要导入的STL文件";
const char* const kMsgJawExistsNoReimport = "牙颌模型已存在，不能重复导入！";

namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : text)
    {
        if (c == sep)
        {
            parts.push_back(part);
            part.clear();
        }
        else
        {
            part += c;
        }
    }
    // The last part is always added, so "a|b|" yields "a", "b" and an empty part.
    parts.push_back(part);
    return parts;
}

}  // namespace

std::vector<std::string> ParseFilterPatterns(const std::string& filter)
{
    std::vector<std::string> patterns;
    // Odd-numbered pieces are the patterns: "STL (*.stl)|*.stl|All (*.*)|*.*||" gives "*.stl" and
    // "*.*", and the empty tail is dropped. Text without '|' gives no patterns.
    if (filter.find('|') == std::string::npos) return patterns;
    const std::vector<std::string> pieces = Split(filter, '|');
    for (std::size_t i = 1; i < pieces.size(); i += 2)
        if (!pieces[i].empty()) patterns.push_back(pieces[i]);
    return patterns;
}

FileNameCheck CheckOpenFileName(const std::string& path, const std::string& pattern)
{
    const std::string p = Lower(pattern);
    // A pattern that mentions "all" accepts any path at once, without the existence check.
    if (p.find("all") != std::string::npos) return FileNameCheck::Accept;
    const auto dot = path.rfind('.');
    const auto slash = path.find_last_of("/\\");
    // Only a dot after the last separator starts an extension, so "C:\a.b\file" has none.
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string ext = hasExt ? Lower(path.substr(dot + 1)) : std::string();
    bool named = false;
    for (const std::string& one : Split(p, ';'))
    {
        const auto d = one.rfind('.');
        if (d == std::string::npos) continue;
        const std::string want = one.substr(d + 1);
        // Each ';'-separated pattern is compared by the text after its last dot, so "*.stl;*.ply"
        // accepts "x.STL". A "*" there accepts even a path with no extension.
        if (want == "*" || (hasExt && want == ext)) named = true;
    }
    if (!named) return FileNameCheck::WrongType;
    std::error_code ec;
    // A failing existence query counts as a missing file.
    if (!std::filesystem::exists(path, ec)) return FileNameCheck::Missing;
    return FileNameCheck::Accept;
}

std::string FileNameCheckMessage(FileNameCheck check, const std::string& path)
{
    switch (check)
    {
    case FileNameCheck::WrongType: return kMsgUnsupportedFileType;
    case FileNameCheck::Missing:
    {
        std::string text = kMsgFileMissingFormat;
        // The path replaces the first "%s" in the message.
        text.replace(text.find("%s"), 2, path);
        return text;
    }
    case FileNameCheck::Accept: break;
    }
    return {};
}

std::string AnyCaseNamePattern(const std::string& pattern)
{
    std::string out;
    for (char c : pattern)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        // "*.stl" becomes "*.[sS][tT][lL]", so a case-sensitive glob matches any letter case.
        if (std::isalpha(u))
        {
            out += '[';
            out += char(std::tolower(u));
            out += char(std::toupper(u));
            out += ']';
        }
        else
        {
            out += c;
        }
    }
    return out;
}

bool ImportAccepts(int mode, const std::string& upper, const std::string& lower)
{
    if (mode == JAW_IMPORT_UPPER) return !upper.empty();
    if (mode == JAW_IMPORT_LOWER) return !lower.empty();
    return !upper.empty() || !lower.empty();
}

int ImportModeFor(bool hasUpper, bool hasLower)
{
    // The mode names the jaw still missing: with only a lower jaw present the import is
    // upper-only, and with only an upper it is lower-only. With both or neither present, either
    // jaw may be imported.
    if (!hasUpper && hasLower) return JAW_IMPORT_UPPER;
    if (hasUpper && !hasLower) return JAW_IMPORT_LOWER;
    return JAW_IMPORT_ANY;
}

std::filesystem::path CaseDialogFolder(const std::string& caseFolderSetting, const std::filesystem::path& documents,
                                       const std::filesystem::path& home)
{
    std::error_code ec;
    // The setting is tried before documents, and the first non-empty existing directory wins; home
    // is returned without a check.
    for (const std::filesystem::path& folder : {std::filesystem::path(caseFolderSetting), documents})
        if (!folder.empty() && std::filesystem::is_directory(folder, ec)) return folder;
    return home;
}
