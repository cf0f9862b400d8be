#pragma once
// Runs an outside program and waits for it, with a time limit and a cancel
// request. The program is named by its full path (never looked up on a search
// path) and gets its arguments as they are (no shell); it runs in its own
// process group, in a given working folder, with the caller's environment.
// When the time runs out or a cancel is requested, the group is asked to
// end (SIGTERM) and, a second later, made to (SIGKILL); the call returns
// once the program has ended either way.
//
// The program never writes into this program's own output: its standard
// output and error go through a pipe that is read while it runs, into a log
// file of bounded size (the first `outputLimit` bytes, then a line telling
// how much was dropped and the last bytes it wrote); its standard input is
// empty.
#include <chrono>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

struct ZtProgramRun
{
    std::filesystem::path program;  // absolute path of an executable file
    std::vector<std::string> arguments;
    std::filesystem::path workingFolder;  // empty: the caller's
    std::chrono::milliseconds timeout{0};  // 0: no limit
    std::function<bool()> cancelled;  // polled while the program runs; true ends it
    // Where the program's output is kept (replaced at each run); empty: it is
    // read and dropped.
    std::filesystem::path outputLog;
    std::size_t outputLimit = 1u << 20;  // bytes of output kept from its start
};

enum class ZtProgramStatus
{
    Finished,     // the program ended by itself (exitCode tells how)
    CannotStart,  // not an absolute path, not an executable file, or the start failed
    TimedOut,
    Cancelled,
};

struct ZtProgramResult
{
    ZtProgramStatus status = ZtProgramStatus::CannotStart;
    int exitCode = -1;  // Finished: the exit code, or 128 + the signal that ended it
    std::string message;  // for the log
    std::uint64_t outputBytes = 0;  // all the program wrote to its output and error
};

ZtProgramResult ZtRunProgram(const ZtProgramRun& run);
