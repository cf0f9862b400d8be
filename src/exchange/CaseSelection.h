#pragma once
// The rules of the case-selection dialog: looking a typed case number up in
// the server folder and listing its treatment stages, and the phase folder
// and file type the chosen entries name. The case number is typed by the
// technician and the stages are folder names: each must be one plain name
// inside the server folder.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern const char* const kMsgEnterCaseNumber;    // "请输入病历编号"
extern const char* const kMsgCaseNotFound;       // "没有找到该病历，请重新输入"
extern const char* const kMsgChooseStage;        // "请选择要打开的矫治方案"

struct CaseLookup
{
    bool found = false;
    std::string number;              // the typed text trimmed of white space
    std::string error;               // the message to show when not found
    std::vector<std::string> stages; // the case folder's visible sub-folders, by name
};

// The case the web link launched the program with: it is fetched from the
// web service when it loads, so it is found, with its stage, before its
// folder exists in the server folder.
struct LaunchedCase
{
    std::string number;
    std::string stage;
};

CaseLookup FindCaseStages(const std::filesystem::path& serverFolder, const std::string& typed,
                          const LaunchedCase* launched = nullptr);

// The phase folder of a case number and a stage; nullopt when either is not
// a plain name.
std::optional<std::filesystem::path> ChosenPhaseFolder(const std::filesystem::path& serverFolder,
                                                       const std::string& number, const std::string& stage);

// "STL" to start from the original scans, else "ZTM".
inline const char* CaseTypeFor(bool originalModel) { return originalModel ? "STL" : "ZTM"; }
