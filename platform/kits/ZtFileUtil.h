#pragma once
// File helpers every writer and every reader of outside names uses.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ztfile {

namespace fs = std::filesystem;

// Writes a file so that it is never half-written: the bytes go to a temporary
// file in the same folder, which is flushed to disk and then renamed over the
// target. On failure the old file stays, the temporary file is removed, false
// is returned and `error` (when given) says why.
bool WriteFileAtomically(const fs::path& target, std::string_view bytes, std::string* error = nullptr);

// The temporary file is named "<target name>.tmp-<process id>@<host>-<6
// characters>": three random characters and three that check the rest of the
// name. A writer that is killed leaves it behind; the next write into the
// same folder (Open) removes every such file of the folder whose writer is
// gone: a process of this machine that is no longer running, this process
// when no writer of it has the file open, or (a folder shared by several
// machines) a file of another machine untouched for a day. Only a plain file
// of this user whose whole name has this form and checks is ever removed:
// the folder may be one the user picked, holding files of their own whose
// names merely look alike ("report.tmp-backup").
//
// The streaming form for large files: Open, Write as often as needed, then
// Commit. Destroying it without Commit leaves the old file as it was.
class AtomicFileWriter
{
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool Open(const fs::path& target);
    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view s) { return Write(s.data(), s.size()); }
    // Writes what is buffered to the temporary file (TempPath), so that it
    // can be read there before the commit; false when writing failed.
    bool Flush() { return !m_failed && m_fd >= 0 && FlushBuffer(); }
    // Flushes, syncs and renames; false when any step (or an earlier Write) failed.
    bool Commit();
    void Abort();
    const std::string& Error() const { return m_error; }
    const fs::path& TempPath() const { return m_tmp; }

private:
    bool Fail(const std::string& what);
    bool FlushBuffer();

    fs::path m_target;
    fs::path m_tmp;
    int m_fd = -1;
    bool m_failed = false;
    std::string m_error;
    std::string m_buffer;
};

// The mark of a process's temporary files: "<process id>@<host>" (this
// process when `pid` is 0).
std::string TempFileMark(long pid = 0);

// The name of a temporary file of `targetName` written by the process of
// `mark` (TempFileMark), with three random characters `salt`.
std::string TempFileName(const std::string& targetName, const std::string& mark, std::string_view salt);

// Removes the temporary files of atomic writes in `folder` (not below it)
// whose writer is gone, as Open does. Returns how many it removed.
int RemoveStaleTempFiles(const fs::path& folder);

// Joins a folder and a name that came from outside (a launch URL, the web
// service, a zip entry, a recent-file entry, a patient number). The name must
// be one plain path component: not empty, not "." or "..", no '/', '\\', ':'
// or NUL, not absolute. Anything else gives nullopt.
std::optional<fs::path> JoinOutsideName(const fs::path& folder, std::string_view name);
bool IsSafeOutsideName(std::string_view name);

// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config.
fs::path UserConfigFolder();
// The folder of the running executable.
fs::path ExecutableFolder();

// Moves a damaged file aside as "<name>.damaged-<seconds since epoch>"
// (numbered further when that exists); returns the new path, empty on failure.
fs::path MoveAside(const fs::path& file);
// The same, but the file stays where it is and a copy goes aside.
fs::path CopyAside(const fs::path& file);

// Reads a whole file; nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const fs::path& file, std::string* error = nullptr);

// A whole file to read from, mapped into memory where it is a regular file
// (no copy: the pages come from the system's file cache), read into memory
// otherwise. The program's own writers replace files by renaming, which
// leaves an open file's pages as they were; a file another program shortens
// in place while it is open reads as zeros past its new end (instead of a
// bus error), and Intact() is false from then on: what was read is not to
// be trusted.
class WholeFile
{
public:
    WholeFile() = default;
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
    ~WholeFile();
    // False, with the reason in `error` when given, when it cannot be read.
    bool Open(const fs::path& file, std::string* error = nullptr);
    std::string_view Bytes() const { return m_bytes; }
    // False once part of the mapped file went away while it was read.
    bool Intact() const;

private:
    void Close();
    int m_guard = -1;
    void* m_map = nullptr;
    std::size_t m_mapSize = 0;
    std::string m_copy;
    std::string_view m_bytes;
};

// True when s is valid UTF-8.
bool IsValidUtf8(std::string_view s);

}  // namespace ztfile
