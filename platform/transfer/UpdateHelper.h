#pragma once
// The program's side of the self-update: starting the updater and clearing
// what an update left behind.
#include <filesystem>
#include <string>

struct UpdateHelper
{
    // The updater's program name, beside the executable.
    static constexpr const char* kUpdaterName = "ZTAutoUpdate";

    // Removes the folder ".update" in which the updater stages its files,
    // beside the executable (or in `programFolder`). True when nothing is left.
    static bool DeleteSelfUpdateFiles();
    static bool DeleteSelfUpdateFiles(const std::filesystem::path& programFolder);

    // Starts `updater` without a shell, with no argument but its own name, and
    // hands it the launch string as one line on its standard input (never on
    // its command line, which other users can read). Does not wait for it.
    // False when it could not be started.
    static bool StartUpdater(const std::filesystem::path& updater, const std::string& launchString,
                             std::string* error = nullptr);
};
