/*
 * Checks a typed case number against the server folder and lists its stage folders, sorted, for
 * the case-selection dialog. FindCaseStages also accepts the launched case before its folder
 * exists, adding its stage to the list. ChosenPhaseFolder turns the chosen number and stage into a
 * path, refusing anything that is not one plain name.
 */
#include "CaseSelection.h"

#include <algorithm>

#include "ZtFileUtil.h"

namespace fs = std::filesystem;

const char* const kMsgEnterCaseNumber = "请输入病历编号";
const char* const kMsgCaseNotFound = "没有找到该病历，请重新输入";
const char* const kMsgChooseStage = "请选择要打开的矫治方案";

namespace {

// Returns "" for empty or all-white-space text.
std::string Trim(const std::string& s)
{
    const char* ws = " \t\r\n\v\f";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

CaseLookup FindCaseStages(const fs::path& serverFolder, const std::string& typed, const LaunchedCase* launched)
{
    CaseLookup r;
    r.number = Trim(typed);
    if (r.number.empty()) {
        r.error = kMsgEnterCaseNumber;
        return r;
    }
    const auto folder = ztfile::JoinOutsideName(serverFolder, r.number);
    // The launched case counts only when its number matches exactly and its stage is itself a
    // plain name.
    const bool isLaunched = launched && !launched->number.empty() && launched->number == r.number &&
                            ztfile::IsSafeOutsideName(launched->stage);
    std::error_code ec;
    // An empty server folder, a number that is no plain name, or a missing folder that is not the
    // launched case all give the not-found message.
    if (serverFolder.empty() || !folder || (!fs::is_directory(*folder, ec) && !isLaunched)) {
        r.error = kMsgCaseNotFound;
        return r;
    }
    // Listing errors end the loop quietly; a missing folder of the launched case yields only its
    // stage.
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (!it->is_directory(e2)) continue;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;  // hidden, "." and ".."
        r.stages.push_back(name);
    }
    // Added only when absent, then sorted with the rest by byte order.
    if (isLaunched && std::find(r.stages.begin(), r.stages.end(), launched->stage) == r.stages.end())
        r.stages.push_back(launched->stage);
    std::sort(r.stages.begin(), r.stages.end());
    r.found = true;
    return r;
}

std::optional<fs::path> ChosenPhaseFolder(const fs::path& serverFolder, const std::string& number,
                                          const std::string& stage)
{
    // Both parts are checked separately, so a stage such as "../x" yields nullopt.
    const auto folder = ztfile::JoinOutsideName(serverFolder, number);
    if (!folder) return std::nullopt;
    return ztfile::JoinOutsideName(*folder, stage);
}
