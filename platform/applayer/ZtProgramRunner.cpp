#include "ZtProgramRunner.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(5);
constexpr auto kGrace = std::chrono::milliseconds(1000);

bool IsExecutableFile(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// Waits for the child; true when it ended (status filled).
bool Reap(pid_t pid, int& status, bool block)
{
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
        if (r == pid) return true;
        if (r == 0) return false;
        if (errno != EINTR) return true;  // gone (ECHILD): nothing left to wait for
    }
}

void EndGroup(pid_t pid, int& status)
{
    ::kill(-pid, SIGTERM);
    const auto until = Clock::now() + kGrace;
    while (Clock::now() < until) {
        if (Reap(pid, status, false)) return;
        std::this_thread::sleep_for(kPoll);
    }
    ::kill(-pid, SIGKILL);
    Reap(pid, status, true);
}

}  // namespace

ZtProgramResult ZtRunProgram(const ZtProgramRun& run)
{
    ZtProgramResult result;
    if (!run.program.is_absolute() || !IsExecutableFile(run.program)) {
        result.message = "not an executable file: " + run.program.string();
        return result;
    }
    // Everything the child needs is made before the fork.
    const std::string program = run.program.string();
    const std::string folder = run.workingFolder.string();
    std::vector<std::string> args{program};
    args.insert(args.end(), run.arguments.begin(), run.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The child reports a failed exec through a pipe closed on exec.
    int pipeFd[2];
    if (::pipe2(pipeFd, O_CLOEXEC) != 0) {
        result.message = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFd[0]);
        ::close(pipeFd[1]);
        result.message = std::string("fork: ") + std::strerror(errno);
        return result;
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        int err = 0;
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            err = errno;
        else {
            ::execv(argv[0], argv.data());
            err = errno;
        }
        [[maybe_unused]] const ssize_t n = ::write(pipeFd[1], &err, sizeof err);
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    ::close(pipeFd[1]);
    int childErr = 0;
    ssize_t got = 0;
    do got = ::read(pipeFd[0], &childErr, sizeof childErr);
    while (got < 0 && errno == EINTR);
    ::close(pipeFd[0]);
    int status = 0;
    if (got == ssize_t(sizeof childErr)) {
        Reap(pid, status, true);
        result.message = std::string("cannot start ") + program + ": " + std::strerror(childErr);
        return result;
    }

    const auto start = Clock::now();
    for (;;) {
        if (Reap(pid, status, false)) {
            result.status = ZtProgramStatus::Finished;
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
            result.message = "ended with " + std::to_string(result.exitCode);
            return result;
        }
        if (run.cancelled && run.cancelled()) {
            EndGroup(pid, status);
            result.status = ZtProgramStatus::Cancelled;
            result.message = "cancelled";
            return result;
        }
        if (run.timeout.count() > 0 && Clock::now() - start >= run.timeout) {
            EndGroup(pid, status);
            result.status = ZtProgramStatus::TimedOut;
            result.message = "no answer within " + std::to_string(run.timeout.count()) + " ms";
            return result;
        }
        std::this_thread::sleep_for(kPoll);
    }
}
