#include "ZtProgramRunner.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ZtFileUtil.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(5);
constexpr auto kGrace = std::chrono::milliseconds(1000);
// The last bytes of a long output kept after the dropped part.
constexpr std::size_t kOutputTail = 64u << 10;

// The program's output, read from its pipe as it comes: the first bytes up
// to the limit, then only the last kOutputTail bytes; the pipe is always
// drained, so a program that floods its output is never held up by it.
class OutputCapture
{
public:
    OutputCapture(int fd, std::size_t limit) : m_fd(fd), m_limit(limit) {}
    ~OutputCapture()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Reads what the pipe holds now.
    void Drain()
    {
        if (m_fd < 0) return;
        char buffer[64 << 10];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0) {
                Keep(buffer, std::size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) {  // every writer has gone
                ::close(m_fd);
                m_fd = -1;
            }
            return;
        }
    }
    // Waits at most `timeout` for output (or only sleeps once the pipe is closed).
    void Wait(std::chrono::milliseconds timeout) const
    {
        if (m_fd < 0) {
            std::this_thread::sleep_for(timeout);
            return;
        }
        pollfd p{m_fd, POLLIN, 0};
        ::poll(&p, 1, int(timeout.count()));
    }
    std::uint64_t Total() const { return m_total; }
    // The log: the head, and after a long output a line on what was dropped and the tail.
    std::string Text() const
    {
        std::string text = m_head;
        if (m_total > m_head.size() + m_tail.size()) {
            const std::uint64_t dropped = m_total - m_head.size() - m_tail.size();
            text += "\n[... " + std::to_string(dropped) + " bytes of output dropped ...]\n";
        }
        text += m_tail;
        return text;
    }

private:
    void Keep(const char* data, std::size_t n)
    {
        m_total += n;
        const std::size_t toHead = std::min(n, m_limit - std::min(m_limit, m_head.size()));
        m_head.append(data, toHead);
        data += toHead;
        n -= toHead;
        if (n == 0) return;
        if (n >= kOutputTail) {
            m_tail.assign(data + n - kOutputTail, kOutputTail);
            return;
        }
        m_tail.append(data, n);
        if (m_tail.size() > kOutputTail) m_tail.erase(0, m_tail.size() - kOutputTail);
    }

    int m_fd;
    std::size_t m_limit;
    std::string m_head, m_tail;
    std::uint64_t m_total = 0;
};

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

    // The child reports a failed exec through a pipe closed on exec; its
    // output and error go into a second pipe, its input is empty.
    int pipeFd[2];
    if (::pipe2(pipeFd, O_CLOEXEC) != 0) {
        result.message = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    int outFd[2];
    if (::pipe2(outFd, O_CLOEXEC) != 0) {
        result.message = std::string("pipe: ") + std::strerror(errno);
        ::close(pipeFd[0]);
        ::close(pipeFd[1]);
        return result;
    }
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const auto closeAll = [&] {
        for (int fd : {pipeFd[0], pipeFd[1], outFd[0], outFd[1], nullFd})
            if (fd >= 0) ::close(fd);
    };
    if (nullFd < 0) {
        result.message = std::string("/dev/null: ") + std::strerror(errno);
        closeAll();
        return result;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        result.message = std::string("fork: ") + std::strerror(errno);
        closeAll();
        return result;
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        int err = 0;
        if (::dup2(nullFd, 0) < 0 || ::dup2(outFd[1], 1) < 0 || ::dup2(outFd[1], 2) < 0)
            err = errno;
        else if (!folder.empty() && ::chdir(folder.c_str()) != 0)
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
    ::close(outFd[1]);
    ::close(nullFd);
    ::fcntl(outFd[0], F_SETFL, ::fcntl(outFd[0], F_GETFL) | O_NONBLOCK);
    OutputCapture output(outFd[0], run.outputLimit);
    // The log of the output is written however the run ends.
    struct LogOnReturn
    {
        const ZtProgramRun& run;
        OutputCapture& output;
        ZtProgramResult& result;
        ~LogOnReturn()
        {
            output.Drain();
            result.outputBytes = output.Total();
            if (run.outputLog.empty()) return;
            std::string error;
            if (!ztfile::WriteFileAtomically(run.outputLog, output.Text(), &error))
                result.message += " (its output not kept: " + error + ")";
        }
    } logOnReturn{run, output, result};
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
        output.Drain();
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
        output.Wait(kPoll);
    }
}
