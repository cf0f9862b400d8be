#include "ZtFileUtil.h"

#include "ZtHugePages.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <random>
#include <set>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ztfile {

namespace {
std::string Errno(const std::string& what, const fs::path& p)
{
    return what + " " + p.string() + ": " + std::strerror(errno);
}

// The names of the temporary files this process's writers have open, so
// that a scan of their folder (from any thread) never takes one of them for
// a stale one.
std::mutex g_liveMutex;
std::set<std::string>& LiveTempFiles()
{
    static std::set<std::string> live;
    return live;
}

bool IsTempAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// This machine's name as it goes into temporary file names: letters, digits
// and '-' only (a case folder may be shared by several machines).
const std::string& HostTag()
{
    static const std::string tag = [] {
        char buf[256] = {0};
        std::string t;
        if (::gethostname(buf, sizeof buf - 1) == 0)
            for (const char* p = buf; *p; ++p)
                if (IsTempAlnum(*p) || *p == '-') t += *p;
        return t.empty() ? std::string("host") : t;
    }();
    return tag;
}

constexpr char kBase62[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

bool IsDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The three check characters that end a temporary file name: a hash of
// everything before them, so that a file of the user whose name merely
// looks like ours ("report.tmp-12@nas-backup") is never taken for one.
std::string CheckCharacters(std::string_view head)
{
    std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    for (const char c : std::string_view("varnello temporary file:")) h = (h ^ std::uint8_t(c)) * 0x100000001b3ull;
    for (const char c : head) h = (h ^ std::uint8_t(c)) * 0x100000001b3ull;
    std::string out;
    for (int i = 0; i < 3; ++i, h /= 62) out += kBase62[h % 62];
    return out;
}

// Who wrote a temporary file, from its name.
struct TempOwner
{
    bool ours = false;
    long pid = 0;
    std::string host;
};

// Ours only when the name is exactly "<name>.tmp-<pid>@<host>-<3 random
// characters><3 check characters>" and the check characters agree.
TempOwner TempFileOwner(const std::string& name)
{
    TempOwner owner;
    const auto at = name.rfind(".tmp-");
    if (at == std::string::npos || at == 0) return owner;
    const std::string rest = name.substr(at + 5);
    const auto dash = rest.rfind('-');
    if (dash == std::string::npos) return owner;
    const std::string tail = rest.substr(dash + 1);
    if (tail.size() != 6 || !std::all_of(tail.begin(), tail.end(), IsTempAlnum)) return owner;
    if (CheckCharacters(std::string_view(name).substr(0, name.size() - 3)) != tail.substr(3)) return owner;
    const std::string who = rest.substr(0, dash);
    const auto atSign = who.find('@');
    if (atSign == std::string::npos || atSign > 9) return owner;
    const std::string pid = who.substr(0, atSign);
    if (!IsDigits(pid) || pid[0] == '0') return owner;
    owner.pid = std::stol(pid);
    owner.host = who.substr(atSign + 1);
    if (owner.host.empty() || !std::all_of(owner.host.begin(), owner.host.end(),
                                           [](char c) { return IsTempAlnum(c) || c == '-'; }))
        return owner;
    owner.ours = true;
    return owner;
}

bool SyncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
}  // namespace

bool WriteFileAtomically(const fs::path& target, std::string_view bytes, std::string* error)
{
    AtomicFileWriter w;
    const bool ok = w.Open(target) && w.Write(bytes) && w.Commit();
    if (!ok && error) *error = w.Error();
    return ok;
}

AtomicFileWriter::~AtomicFileWriter() { Abort(); }

bool AtomicFileWriter::Fail(const std::string& what)
{
    if (!m_failed) m_error = what;
    m_failed = true;
    return false;
}

bool AtomicFileWriter::Open(const fs::path& target)
{
    Abort();
    m_failed = false;
    m_error.clear();
    m_target = target;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    RemoveStaleTempFiles(folder);
    static std::mutex randomMutex;
    static std::mt19937_64 random{std::random_device{}() ^ std::uint64_t(::getpid())};
    const std::string mark = TempFileMark();
    fs::path tmp;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        std::string salt;
        {
            std::lock_guard<std::mutex> lock(randomMutex);
            for (int i = 0; i < 3; ++i) salt += kBase62[random() % 62];
        }
        tmp = folder / TempFileName(target.filename().string(), mark, salt);
        // Created and listed as one step: a scan never sees it unlisted.
        std::lock_guard<std::mutex> lock(g_liveMutex);
        // A case file is as readable as any file the user makes (the umask applies).
        m_fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            LiveTempFiles().insert(tmp.filename().string());
        else if (errno != EEXIST)
            break;
    }
    if (m_fd < 0) return Fail(Errno("cannot create a temporary file in", folder));
    m_tmp = tmp;
    m_buffer.reserve(1 << 20);
    return true;
}

bool AtomicFileWriter::FlushBuffer()
{
    const char* p = m_buffer.data();
    size_t left = m_buffer.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(Errno("cannot write", m_tmp));
        }
        p += n;
        left -= size_t(n);
    }
    m_buffer.clear();
    return true;
}

bool AtomicFileWriter::Write(const void* data, std::size_t size)
{
    if (m_failed) return false;
    if (m_fd < 0) return Fail("the file is not open");
    // Small writes gather in the buffer; a block of 64 KiB or more goes
    // straight to the file (a copy into the buffer would cost as much as
    // the system's own copy, and the system call is cheap at that size).
    constexpr std::size_t kDirect = std::size_t(64) << 10;
    if (size < kDirect) {
        if (m_buffer.size() + size > (1u << 20) && !FlushBuffer()) return false;
        m_buffer.append(static_cast<const char*>(data), size);
        return true;
    }
    if (!FlushBuffer()) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(Errno("cannot write", m_tmp));
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool AtomicFileWriter::Commit()
{
    if (m_fd < 0) return Fail("the file is not open");
    if (!m_failed) FlushBuffer();
    if (!m_failed && ::fsync(m_fd) != 0) Fail(Errno("cannot flush", m_tmp));
    if (::close(m_fd) != 0 && !m_failed) Fail(Errno("cannot close", m_tmp));
    m_fd = -1;
    if (!m_failed && ::rename(m_tmp.c_str(), m_target.c_str()) != 0) Fail(Errno("cannot replace", m_target));
    if (m_failed) ::unlink(m_tmp.c_str());
    {
        std::lock_guard<std::mutex> lock(g_liveMutex);
        LiveTempFiles().erase(m_tmp.filename().string());
    }
    m_tmp.clear();
    if (m_failed) return false;
    SyncFolder(m_target.has_parent_path() ? m_target.parent_path() : fs::path("."));
    return true;
}

void AtomicFileWriter::Abort()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tmp.empty()) {
        ::unlink(m_tmp.c_str());
        std::lock_guard<std::mutex> lock(g_liveMutex);
        LiveTempFiles().erase(m_tmp.filename().string());
        m_tmp.clear();
    }
    m_buffer.clear();
}

std::string TempFileMark(long pid)
{
    return std::to_string(pid > 0 ? pid : long(::getpid())) + "@" + HostTag();
}

std::string TempFileName(const std::string& targetName, const std::string& mark, std::string_view salt)
{
    const std::string head = targetName + ".tmp-" + mark + "-" + std::string(salt);
    return head + CheckCharacters(head);
}

int RemoveStaleTempFiles(const fs::path& folder)
{
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
    if (ec) return 0;
    const long self = long(::getpid());
    // A writer on another machine can not be asked: a day untouched is gone.
    const auto otherHostAge = std::chrono::hours(24);
    int removed = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        const TempOwner owner = TempFileOwner(name);
        if (!owner.ours) continue;
        // A plain file of this user, never a link or a folder.
        struct stat st{};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        bool stale = false;
        if (owner.host != HostTag()) {
            std::error_code fec;
            const auto written = fs::last_write_time(it->path(), fec);
            stale = !fec && fs::file_time_type::clock::now() - written > otherHostAge;
        } else if (owner.pid == self) {
            std::lock_guard<std::mutex> lock(g_liveMutex);
            if (LiveTempFiles().count(name) == 0 && ::unlink(it->path().c_str()) == 0) ++removed;
            continue;
        } else {
            stale = ::kill(pid_t(owner.pid), 0) != 0 && errno == ESRCH;
        }
        if (stale && ::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

bool IsSafeOutsideName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    return IsValidUtf8(name);
}

std::optional<fs::path> JoinOutsideName(const fs::path& folder, std::string_view name)
{
    if (!IsSafeOutsideName(name)) return std::nullopt;
    return folder / fs::path(std::string(name));
}

fs::path UserConfigFolder()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg);
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        if (const passwd* pw = ::getpwuid(::getuid())) home = pw->pw_dir;
    }
    return fs::path(home ? home : "/tmp") / ".config";
}

fs::path ExecutableFolder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec);
    return exe.parent_path();
}

namespace {
// "<file>.damaged-<seconds since epoch>", numbered further when taken; empty when none is free.
fs::path FreeDamagedName(const fs::path& file)
{
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    for (int i = 0; i < 1000; ++i) {
        std::string suffix = ".damaged-" + std::to_string(secs);
        if (i) suffix += "-" + std::to_string(i);
        fs::path dest = file;
        dest += suffix;
        std::error_code ec;
        if (!fs::exists(dest, ec)) return dest;
    }
    return {};
}
}  // namespace

fs::path MoveAside(const fs::path& file)
{
    const fs::path dest = FreeDamagedName(file);
    if (dest.empty()) return {};
    std::error_code ec;
    fs::rename(file, dest, ec);
    return ec ? fs::path() : dest;
}

fs::path CopyAside(const fs::path& file)
{
    const fs::path dest = FreeDamagedName(file);
    if (dest.empty()) return {};
    std::error_code ec;
    fs::copy_file(file, dest, ec);
    return ec ? fs::path() : dest;
}

std::optional<std::string> ReadWholeFile(const fs::path& file, std::string* error)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = Errno("cannot open", file);
        return std::nullopt;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        if (error) *error = S_ISDIR(st.st_mode) ? "cannot read " + file.string() + ": it is a folder" : Errno("cannot read", file);
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    zthuge::Reserve(out, size_t(st.st_size) + 1);
    out.resize(size_t(st.st_size));
    size_t got = 0;
    for (;;) {
        if (got == out.size()) out.resize(out.size() + 65536);  // the file grew, or has no size (a pipe)
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = Errno("cannot read", file);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        got += size_t(n);
    }
    ::close(fd);
    out.resize(got);
    return out;
}

namespace {

// Mapped files being read. A page of one that goes away because the file was
// shortened on disk while it was open would end the process with a bus
// error; instead the reader finds zeros from there on, and the file is
// marked as no longer the one that was opened.
struct MapGuard
{
    std::atomic<int> taken{0};
    std::atomic<std::uintptr_t> begin{0}, end{0};
    std::atomic<int> lost{0};
};
constexpr int kMapGuards = 64;
MapGuard g_mapGuards[kMapGuards];
struct sigaction g_previousBusAction;
std::uintptr_t g_pageSize = 4096;
std::once_flag g_busHandlerOnce;

void OnBusError(int sig, siginfo_t* info, void* context)
{
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (MapGuard& g : g_mapGuards) {
        const std::uintptr_t begin = g.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = g.end.load(std::memory_order_acquire);
        if (!begin || at < begin || at >= end) continue;
        // Zeros in place of the rest of the mapping; the faulting read runs again on them.
        const std::uintptr_t from = at & ~(g_pageSize - 1);
        if (::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                   0) == MAP_FAILED)
            break;
        g.lost.store(1, std::memory_order_release);
        return;
    }
    // Not a file being read: whatever was there before.
    if ((g_previousBusAction.sa_flags & SA_SIGINFO) && g_previousBusAction.sa_sigaction) {
        g_previousBusAction.sa_sigaction(sig, info, context);
        return;
    }
    if (!(g_previousBusAction.sa_flags & SA_SIGINFO) && g_previousBusAction.sa_handler != SIG_DFL &&
        g_previousBusAction.sa_handler != SIG_IGN) {
        g_previousBusAction.sa_handler(sig);
        return;
    }
    // The default: the fault comes again and ends the process as it would have.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGBUS, &dfl, nullptr);
}

void InstallBusHandler()
{
    std::call_once(g_busHandlerOnce, [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page > 0) g_pageSize = std::uintptr_t(page);
        struct sigaction a{};
        a.sa_sigaction = OnBusError;
        a.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&a.sa_mask);
        ::sigaction(SIGBUS, &a, &g_previousBusAction);
    });
}

// A guard for the mapping [map, map + size); -1 when all are taken.
int GuardMapping(const void* map, std::size_t size)
{
    InstallBusHandler();
    const auto begin = reinterpret_cast<std::uintptr_t>(map);
    const std::uintptr_t end = (begin + size + g_pageSize - 1) & ~(g_pageSize - 1);
    for (int i = 0; i < kMapGuards; ++i) {
        int expected = 0;
        MapGuard& g = g_mapGuards[i];
        // The handler looks at a guard once its beginning is set.
        if (!g.taken.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) continue;
        g.lost.store(0, std::memory_order_relaxed);
        g.end.store(end, std::memory_order_release);
        g.begin.store(begin, std::memory_order_release);
        return i;
    }
    return -1;
}

}  // namespace

WholeFile::~WholeFile() { Close(); }

void WholeFile::Close()
{
    if (m_guard >= 0) {
        MapGuard& g = g_mapGuards[m_guard];
        g.begin.store(0, std::memory_order_release);
        g.end.store(0, std::memory_order_release);
        g.taken.store(0, std::memory_order_release);
        m_guard = -1;
    }
    if (m_map) ::munmap(m_map, m_mapSize);
    m_map = nullptr;
    m_mapSize = 0;
    std::string().swap(m_copy);
    m_bytes = {};
}

bool WholeFile::Intact() const
{
    return m_guard < 0 || g_mapGuards[m_guard].lost.load(std::memory_order_acquire) == 0;
}

bool WholeFile::Open(const fs::path& file, std::string* error)
{
    Close();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = Errno("cannot open", file);
        return false;
    }
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (map != MAP_FAILED) {
            const int guard = GuardMapping(map, size_t(st.st_size));
            if (guard >= 0) {
                ::close(fd);
                m_map = map;
                m_mapSize = size_t(st.st_size);
                m_guard = guard;
                m_bytes = std::string_view(static_cast<const char*>(map), m_mapSize);
                return true;
            }
            // Every guard taken: read it instead.
            ::munmap(map, size_t(st.st_size));
        }
    }
    ::close(fd);
    // Not mappable (empty, a pipe, a file system without mapping): read it.
    auto bytes = ReadWholeFile(file, error);
    if (!bytes) return false;
    m_copy = std::move(*bytes);
    m_bytes = m_copy;
    return true;
}

bool IsValidUtf8(std::string_view s)
{
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int len;
        unsigned cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        if (i + size_t(len) > n) return false;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += size_t(len);
    }
    return true;
}

}  // namespace ztfile
