#pragma once
// The rules of the program's file dialogs, without a window: the patterns of
// a filter text ("ZTM Files (*.ZTM)|*.ZTM||"), whether an open dialog accepts
// a chosen file, the name filter that matches an extension in any letter
// case, and the import dialog of the jaw scans.
#include <filesystem>
#include <string>
#include <vector>

extern const char* const kMsgUnsupportedFileType;  // "尝试打开的文件为系统不支持的类型!"
extern const char* const kMsgFileMissingFormat;    // "文件 %s 不存在!"
extern const char* const kMsgChooseStlToImport;    // "请选择需要导入的STL文件"
extern const char* const kMsgJawExistsNoReimport;  // "牙颌模型已存在，不能重复导入！"

// The pattern of every entry of a filter, in order ("*.stl"); empty without '|'.
std::vector<std::string> ParseFilterPatterns(const std::string& filter);

enum class FileNameCheck
{
    Accept,
    WrongType,  // the extension is not one the pattern names
    Missing,    // no file or folder of that name
};
// An open dialog's check of a chosen file against the pattern of the chosen
// filter: a pattern with "all" accepts anything; else the file's extension
// must be one of the pattern's ("*.stl;*.ztm"), whole and in any letter case
// ("scan.st" is no STL scan), and the file must exist.
FileNameCheck CheckOpenFileName(const std::string& path, const std::string& pattern);
// The text of the box for a refused name.
std::string FileNameCheckMessage(FileNameCheck check, const std::string& path);

// The folder the program's file dialogs start in: the case folder of the
// settings (the ServerPath setting) when it is a folder, else the user's
// documents, else the home folder. Never the program's own folder, nor the
// folder of the scans last read.
std::filesystem::path CaseDialogFolder(const std::string& caseFolderSetting, const std::filesystem::path& documents,
                                       const std::filesystem::path& home);

// A name filter for the dialog that matches the pattern's extensions in any
// letter case: "*.ZTM" becomes "*.[zZ][tT][mM]".
std::string AnyCaseNamePattern(const std::string& pattern);

// The import dialog of the jaw scans.
enum JawImportMode : int
{
    JAW_IMPORT_ANY = 0,    // the case has no jaw: either or both scans
    JAW_IMPORT_UPPER = 1,  // the case has a lower jaw: only the upper scan
    JAW_IMPORT_LOWER = 2,  // the case has an upper jaw: only the lower scan
};
// Whether "导入" may close the dialog with these paths.
bool ImportAccepts(int mode, const std::string& upper, const std::string& lower);
// The mode for a case with these live jaws.
int ImportModeFor(bool hasUpper, bool hasLower);
