/*
 * Starts a program through posix_spawn with one line on its standard input and returns without
 * waiting for it. The program and folder are checked first so those failures come back as readable
 * reasons. The pipe is close-on-exec, so only the read end duplicated onto standard input reaches
 * the child. The parent then closes its read end, writes the line, and closes the write end so the
 * child sees end of input. A detached thread reaps the child.
 */
#include "ZtProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ztproc {

bool StartDetached(const std::filesystem::path& program, const std::string& inputLine,
                   const std::filesystem::path& workingFolder, std::string* error)
{
    const auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (::access(program.c_str(), X_OK) != 0) return fail(program.string() + ": " + std::strerror(errno));
    std::error_code ec;
    if (!workingFolder.empty() && !std::filesystem::is_directory(workingFolder, ec))
        return fail(workingFolder.string() + ": no such folder");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    const std::string path = program.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (rc != 0)
    {
        ::close(fds[1]);
        return fail(path + ": " + std::strerror(rc));
    }
    // The pipe does not block (a launch line is far below its capacity), and
    // a write to a program that already ended is not an error here.
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const std::string line = inputLine + "\n";
    // SIGPIPE is ignored only around the write loop and the old action is put back after it, so a
    // child that ended before reading makes write return an error instead of ending this process.
    struct sigaction ignore{}, old{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0)
    {
        const ssize_t n = ::write(fds[1], p, left);
        if (n < 0 && errno == EINTR) continue;
        // Any other error, such as EAGAIN from the non-blocking pipe, or a zero write drops the
        // rest of the line, and the launch still counts as started.
        if (n <= 0) break;
        p += n;
        left -= std::size_t(n);
    }
    ::sigaction(SIGPIPE, &old, nullptr);
    ::close(fds[1]);
    // Reaped when it ends, so that no finished program lingers.
    std::thread([pid] {
        int status = 0;
        // waitpid is retried only on EINTR; the exit status is not used.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace ztproc
