/*
 * Deletes the update staging folder and starts the updater as a detached process, through the
 * platform helpers for file locations and processes.
 */
#include "UpdateHelper.h"

#include "ZtFileUtil.h"
#include "ZtProcess.h"

bool UpdateHelper::DeleteSelfUpdateFiles()
{
    return DeleteSelfUpdateFiles(ztfile::ExecutableFolder());
}

bool UpdateHelper::DeleteSelfUpdateFiles(const std::filesystem::path& programFolder)
{
    const std::filesystem::path staging = programFolder / ".update";
    std::error_code ec;
    if (!std::filesystem::exists(staging, ec)) return true;
    std::filesystem::remove_all(staging, ec);
    // True only when removal raised no error and the folder is really gone afterwards.
    return !ec && !std::filesystem::exists(staging, ec);
}

bool UpdateHelper::StartUpdater(const std::filesystem::path& updater, const std::string& launchString,
                                std::string* error)
{
    return ztproc::StartDetached(updater, launchString, {}, error);
}
