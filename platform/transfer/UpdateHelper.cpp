#include "UpdateHelper.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include "ZtFileUtil.h"

extern char** environ;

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
    return !ec && !std::filesystem::exists(staging, ec);
}

bool UpdateHelper::StartUpdater(const std::filesystem::path& updater, const std::string& launchString,
                                std::string* error)
{
    const auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (::access(updater.c_str(), X_OK) != 0) return fail(updater.string() + ": " + std::strerror(errno));
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    const std::string program = updater.string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        return fail(program + ": " + std::strerror(rc));
    }
    // Never waits for the updater: the pipe does not block (a launch line is
    // far below its capacity), and a write to an updater that already ended
    // is not an error here.
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const std::string line = launchString + "\n";
    struct sigaction ignore{}, old{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fds[1], p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= std::size_t(n);
    }
    ::sigaction(SIGPIPE, &old, nullptr);
    ::close(fds[1]);
    return true;
}
