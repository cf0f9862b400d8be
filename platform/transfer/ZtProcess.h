#pragma once
// Starting an outside program: without a shell, with no argument but its own
// name, its standard input a pipe that carries one line (the launch string:
// never on a command line, which other users can read), in a working folder
// of the caller's choice. The caller does not wait for it; the program is
// reaped in the background when it ends.
#include <filesystem>
#include <string>

namespace ztproc {

// False, with the reason, when the program cannot be started (missing, not
// executable, no such working folder).
bool StartDetached(const std::filesystem::path& program, const std::string& inputLine,
                   const std::filesystem::path& workingFolder = {}, std::string* error = nullptr);

}  // namespace ztproc
