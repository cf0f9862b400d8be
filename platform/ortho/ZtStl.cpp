#include "ZtStl.h"

#include "ZtFileUtil.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ZtCaseReach.h"
#include "ZtFileUtil.h"
#include "ZtHugePages.h"
#include "ZtMesh.h"
#include "ZtProgressMgr.h"

namespace {

constexpr std::size_t kHeader = 80;
constexpr std::size_t kBinaryStart = 84;
constexpr std::size_t kRecord = 50;
constexpr std::uint32_t kExponent = 0x7f800000u;

using Key = std::array<std::uint32_t, 3>;

ZtStlReadResult Fail(ZtStlStatus status, std::string message)
{
    ZtStlReadResult r;
    r.status = status;
    r.message = std::move(message);
    return r;
}

std::uint32_t LoadU32(const char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

void StoreU32(char* p, std::uint32_t v)
{
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

// Corner welding on the float bits of the coordinates.
class Welder
{
public:
    explicit Welder(std::size_t expected)
    {
        std::size_t cap = 16;
        while (cap < expected * 2) cap <<= 1;
        zthuge::Reserve(m_table, cap);
        m_table.assign(cap, -1);
        m_mask = cap - 1;
        zthuge::Reserve(m_keys, expected);
    }

    int Add(Key k)
    {
        for (auto& b : k)
            if (b == 0x80000000u) b = 0;  // -0 is +0
        if ((m_keys.size() + 1) * 2 > m_table.size()) Grow();
        std::size_t i = Hash(k) & m_mask;
        for (;;) {
            const int id = m_table[i];
            if (id < 0) {
                const int nid = int(m_keys.size());
                m_table[i] = nid;
                m_keys.push_back(k);
                return nid;
            }
            const Key& o = m_keys[size_t(id)];
            if (o[0] == k[0] && o[1] == k[1] && o[2] == k[2]) return id;
            i = (i + 1) & m_mask;
        }
    }

    const std::vector<Key>& Keys() const { return m_keys; }

private:
    static std::size_t Hash(const Key& k)
    {
        std::uint64_t h = std::uint64_t(k[0]) * 0x9E3779B97F4A7C15ull;
        h ^= std::uint64_t(k[1]) * 0xC2B2AE3D27D4EB4Full;
        h ^= std::uint64_t(k[2]) * 0x165667B19E3779F9ull;
        h ^= h >> 31;
        h *= 0xD6E8FEB86659FD93ull;
        return std::size_t(h ^ (h >> 32));
    }

    void Grow()
    {
        std::vector<int> bigger;
        zthuge::Reserve(bigger, m_table.size() * 2);
        bigger.assign(m_table.size() * 2, -1);
        m_mask = bigger.size() - 1;
        for (size_t id = 0; id < m_keys.size(); ++id) {
            std::size_t i = Hash(m_keys[id]) & m_mask;
            while (bigger[i] >= 0) i = (i + 1) & m_mask;
            bigger[i] = int(id);
        }
        m_table.swap(bigger);
    }

    std::vector<int> m_table;
    std::size_t m_mask = 0;
    std::vector<Key> m_keys;
};

class Progress
{
public:
    explicit Progress(unsigned id) : m_id(id) {}
    // False when the user asked to stop.
    bool At(std::size_t done, std::size_t total)
    {
        if (!m_id || total == 0) return true;
        const int pct = int(double(done) / double(total) * 100.0);
        if (pct != m_last) {
            m_last = pct;
            ZtProgressMgr::GetInstance().SetPos(m_id, pct);
        }
        return !ZtProgressMgr::GetInstance().IsCancelRequested(m_id);
    }

private:
    unsigned m_id;
    int m_last = -1;
};

// Collects the welded triangles and turns them into a mesh.
class Builder
{
public:
    explicit Builder(std::size_t triangles) : m_weld(triangles / 2 + 16) { zthuge::Reserve(m_faces, triangles); }

    enum class Corners
    {
        Ok,
        NotFinite,    // NaN or infinite
        BeyondReach,  // further from the origin than any scan lies (ztcase::kMaxCoordinate)
    };
    // The triangle is taken only when its corners are Ok; `bad` gets the
    // first coordinate that is not.
    Corners AddTriangle(const Key (&corners)[3], float& bad)
    {
        for (const auto& k : corners)
            for (std::uint32_t b : k) {
                bad = std::bit_cast<float>(b);
                if ((b & kExponent) == kExponent) return Corners::NotFinite;
                if (!ztcase::WithinReach(bad)) return Corners::BeyondReach;
            }
        ZtTriangle t{m_weld.Add(corners[0]), m_weld.Add(corners[1]), m_weld.Add(corners[2])};
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) m_skipped.push_back(m_index);
        else m_faces.push_back(t);
        ++m_index;
        return Corners::Ok;
    }

    int Count() const { return m_index; }

    // Completes the result and makes the mesh; refuses a file without a face.
    ZtStlReadResult Finish(ZtMesh& out, ZtStlReadResult r, Progress& progress)
    {
        r.fileTriangles = m_index;
        r.skipped = std::move(m_skipped);
        if (int(r.skipped.size()) == r.fileTriangles)
            return Fail(ZtStlStatus::NoTriangles, "STL文件中没有一个有面积的三角形。");
        MakeMesh(out, !r.skipped.empty());
        progress.At(1, 1);
        return r;
    }

private:
    void MakeMesh(ZtMesh& out, bool anySkipped)
    {
        const auto& keys = m_weld.Keys();
        std::vector<ZtPoint> pos;
        zthuge::Reserve(pos, keys.size());
        for (const auto& k : keys)
            pos.emplace_back(std::bit_cast<float>(k[0]), std::bit_cast<float>(k[1]), std::bit_cast<float>(k[2]));
        out.SetGeometry(std::move(pos), std::move(m_faces));
        // Corners of skipped triangles that no face uses are dropped.
        if (anySkipped) out.RemoveIsolatedVertices();
    }

    Welder m_weld;
    std::vector<ZtTriangle> m_faces;
    std::vector<int> m_skipped;
    int m_index = 0;
};

std::string TriangleText(long long i) { return "第 " + std::to_string(i + 1) + " 个三角形"; }

// A number as it is: the shortest text that reads back as the same value, so
// that a coordinate just past a bound never prints as the bound itself; in
// plain digits ("100000", "100000.01") unless it is far beyond any length.
template <typename T>
std::string ExactNumber(T value)
{
    char text[128];
    const bool plain = std::fabs(double(value)) < 1e15;
    const auto [end, ec] = plain ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                                 : std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("?");
}

// The refusal of a triangle whose corners Builder::AddTriangle did not take;
// `where` names the triangle (and the line of an ASCII file).
ZtStlReadResult BadCorner(Builder::Corners what, float value, const std::string& where)
{
    if (what == Builder::Corners::NotFinite)
        return Fail(ZtStlStatus::BadNumber, "STL文件中有一个坐标不是有限的数（" + where + "）。");
    return Fail(ZtStlStatus::BeyondReach, "STL文件中有一个坐标为 " + ExactNumber(value) +
                                              " 毫米，超出了任何牙颌扫描的范围（距原点 " +
                                              ExactNumber(ztcase::kMaxCoordinate) + " 毫米）（" + where + "）。");
}

ZtStlReadResult TooManyTriangles(const std::string& count)
{
    return Fail(ZtStlStatus::TooLarge, "STL文件含有 " + count + " 个三角形，一个扫描最多只能有 " +
                                           std::to_string(ztstl::kMaxTriangles) + " 个。");
}


// The binary file's declared triangle count against its size (and the
// largest mesh the program can hold); Ok when they agree.
ZtStlReadResult CheckBinaryCount(std::uint64_t count, std::uint64_t size)
{
    const std::uint64_t need = kBinaryStart + count * kRecord;
    if (size < need)
        return Fail(ZtStlStatus::Truncated, "STL文件不完整：文件头声明 " + std::to_string(count) + " 个三角形（" +
                                                std::to_string(need) + " 字节），但文件只有 " + std::to_string(size) +
                                                " 字节。");
    if (size > need)
        return Fail(ZtStlStatus::CountMismatch, "STL文件的三角形数（" + std::to_string(count) + " 个，" +
                                                    std::to_string(need) + " 字节）与文件大小 " + std::to_string(size) +
                                                    " 字节不符。");
    if (count == 0) return Fail(ZtStlStatus::NoTriangles, "STL文件中没有三角形。");
    if (count > std::uint64_t(ztstl::kMaxTriangles)) return TooManyTriangles(std::to_string(count));
    return {};
}

ZtStlReadResult ReadBinary(std::string_view bytes, ZtMesh& mesh, unsigned progressId)
{
    const std::uint64_t count = LoadU32(bytes.data() + kHeader);
    if (ZtStlReadResult bad = CheckBinaryCount(count, bytes.size()); !bad.Ok()) return bad;

    Builder b{size_t(count)};
    Progress progress(progressId);
    const char* p = bytes.data() + kBinaryStart;
    for (std::uint64_t i = 0; i < count; ++i, p += kRecord) {
        Key corners[3];
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) corners[c][size_t(k)] = LoadU32(p + 12 + 12 * c + 4 * k);
        float bad = 0;
        if (const Builder::Corners took = b.AddTriangle(corners, bad); took != Builder::Corners::Ok)
            return BadCorner(took, bad, TriangleText((long long)i));
        if ((i & 0xFFFF) == 0xFFFF && !progress.At(size_t(i), size_t(count)))
            return Fail(ZtStlStatus::Cancelled, "读取STL文件已取消。");
    }
    ZtStlReadResult r;
    r.binary = true;
    std::string_view header = bytes.substr(0, kHeader);
    header = header.substr(0, std::min(header.find('\0'), header.size()));
    while (!header.empty() && std::isspace((unsigned char)header.back())) header.remove_suffix(1);
    r.header = std::string(header);
    return b.Finish(mesh, std::move(r), progress);
}

// Whitespace-separated words of an ASCII file, with line numbers.
class Words
{
public:
    explicit Words(std::string_view s) : m_s(s) {}
    bool Next(std::string_view& w)
    {
        while (m_i < m_s.size() && std::isspace((unsigned char)m_s[m_i])) {
            if (m_s[m_i] == '\n') ++m_line;
            ++m_i;
        }
        if (m_i >= m_s.size()) return false;
        const size_t b = m_i;
        while (m_i < m_s.size() && !std::isspace((unsigned char)m_s[m_i])) ++m_i;
        w = m_s.substr(b, m_i - b);
        return true;
    }
    // The rest of the current line (the solid's name).
    std::string_view RestOfLine()
    {
        const size_t b = m_i;
        while (m_i < m_s.size() && m_s[m_i] != '\n') ++m_i;
        std::string_view r = m_s.substr(b, m_i - b);
        while (!r.empty() && std::isspace((unsigned char)r.front())) r.remove_prefix(1);
        while (!r.empty() && std::isspace((unsigned char)r.back())) r.remove_suffix(1);
        return r;
    }
    int Line() const { return m_line; }
    size_t Offset() const { return m_i; }

private:
    std::string_view m_s;
    size_t m_i = 0;
    int m_line = 1;
};

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

// Parses a float; NaN and infinity are parsed too and refused by the builder.
bool ParseFloat(std::string_view w, float& out)
{
    if (!w.empty() && w.front() == '+') w.remove_prefix(1);
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
    return ec == std::errc() && end == w.data() + w.size();
}

ZtStlReadResult ReadAscii(std::string_view bytes, ZtMesh& mesh, unsigned progressId)
{
    Words words(bytes);
    std::string_view w;
    auto bad = [&](const std::string& what) {
        return Fail(ZtStlStatus::BadAscii, "文本格式的STL文件在第 " + std::to_string(words.Line()) + " 行损坏：" + what +
                                               "。");
    };
    auto expect = [&](std::string_view word) { return words.Next(w) && EqualsNoCase(w, word); };

    if (!words.Next(w) || !EqualsNoCase(w, "solid")) return Fail(ZtStlStatus::NotStl, "该文件不是STL文件。");
    ZtStlReadResult r;
    r.header = std::string(words.RestOfLine());
    // A rough count for the reservations: an ASCII facet takes about 250 bytes.
    Builder b{bytes.size() / 250 + 16};
    Progress progress(progressId);
    bool inSolid = true;
    for (;;) {
        if (!words.Next(w)) {
            if (inSolid) return bad("文件在一个实体内结束（缺少“endsolid”）");
            break;
        }
        if (!inSolid) {
            if (!EqualsNoCase(w, "solid")) return bad("“endsolid”之后应为“solid”");
            words.RestOfLine();
            inSolid = true;
            continue;
        }
        if (EqualsNoCase(w, "endsolid")) {
            words.RestOfLine();
            inSolid = false;
            continue;
        }
        if (!EqualsNoCase(w, "facet")) return bad("此处应为“facet”或“endsolid”");
        if (!expect("normal")) return bad("“facet”之后应为“normal”");
        float dummy;
        for (int k = 0; k < 3; ++k)
            if (!words.Next(w) || !ParseFloat(w, dummy)) return bad("面的法向中应为数字");
        if (!expect("outer") || !expect("loop")) return bad("此处应为“outer loop”");
        Key corners[3];
        for (int c = 0; c < 3; ++c) {
            if (!expect("vertex")) return bad("此处应为“vertex”（每个面有三个顶点）");
            for (int k = 0; k < 3; ++k) {
                float f;
                if (!words.Next(w) || !ParseFloat(w, f)) return bad("“vertex”之后应为数字");
                corners[c][size_t(k)] = std::bit_cast<std::uint32_t>(f);
            }
        }
        if (!expect("endloop")) return bad("此处应为“endloop”");
        if (!expect("endfacet")) return bad("此处应为“endfacet”");
        if (b.Count() >= ztstl::kMaxTriangles) return TooManyTriangles("超过 " + std::to_string(b.Count()));
        float bad = 0;
        if (const Builder::Corners took = b.AddTriangle(corners, bad); took != Builder::Corners::Ok)
            return BadCorner(took, bad, TriangleText(b.Count()) + "，第 " + std::to_string(words.Line()) + " 行");
        if ((b.Count() & 0x3FFF) == 0 && !progress.At(words.Offset(), bytes.size()))
            return Fail(ZtStlStatus::Cancelled, "读取STL文件已取消。");
    }
    if (b.Count() == 0) return Fail(ZtStlStatus::NoTriangles, "STL文件中没有三角形。");
    return b.Finish(mesh, std::move(r), progress);
}

// ASCII files are text: no NUL and no control characters other than white space.
bool LooksLikeText(std::string_view bytes)
{
    const size_t n = std::min<size_t>(bytes.size(), 4096);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = (unsigned char)bytes[i];
        if (c == 0 || (c < 32 && !std::isspace(c))) return false;
    }
    return true;
}

bool StartsWithSolid(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size() && std::isspace((unsigned char)bytes[i])) ++i;
    return bytes.size() - i >= 5 && EqualsNoCase(bytes.substr(i, 5), "solid");
}

void PutFloat(char*& p, double v)
{
    StoreU32(p, std::bit_cast<std::uint32_t>(float(v)));
    p += 4;
}

void PutRecord(char* p, const ZtMesh& mesh, int f)
{
    const auto& t = mesh.GetFaceVtx(f);
    const ZtPoint& a = mesh.GetPos(t[0]);
    const ZtPoint& b = mesh.GetPos(t[1]);
    const ZtPoint& c = mesh.GetPos(t[2]);
    ZtVector n = (b - a) * (c - a);
    n.Normalize();
    for (double v : {n.x, n.y, n.z, a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z}) PutFloat(p, v);
    p[0] = p[1] = 0;
}

void PutHeader(char* p, std::uint32_t count)
{
    // Must not start with "solid", or readers take the file for ASCII.
    static constexpr char kText[] = "Varnello binary STL";
    std::memset(p, ' ', kHeader);
    std::memcpy(p, kText, sizeof(kText) - 1);
    StoreU32(p + kHeader, count);
}

enum class Format { Ascii, Binary, TooShort, NotStl };

// Which reader a file goes to, from its first bytes (kSniffBytes are enough:
// the text checks look at 4096 bytes) and its size.
constexpr std::size_t kSniffBytes = kBinaryStart + 4096;
Format Sniff(std::string_view head, std::uint64_t size)
{
    const bool solid = StartsWithSolid(head);
    const bool binarySize =
        head.size() >= kBinaryStart && size == kBinaryStart + std::uint64_t(LoadU32(head.data() + kHeader)) * kRecord;
    if (solid && LooksLikeText(head) && !(binarySize && !LooksLikeText(head.substr(kBinaryStart)))) return Format::Ascii;
    if (size < kBinaryStart) return Format::TooShort;
    if (!binarySize && !solid && LooksLikeText(head)) return Format::NotStl;
    return Format::Binary;
}

ZtStlReadResult NotStl(Format f)
{
    return f == Format::TooShort
               ? Fail(ZtStlStatus::NotStl, "该文件不是STL文件（长度不足一个二进制STL文件头）。")
               : Fail(ZtStlStatus::NotStl, "该文件不是STL文件。");
}

}  // namespace

namespace ztstl {

ZtStlReadResult ReadFromMemory(std::string_view bytes, ZtMesh& mesh, unsigned progressId)
{
    if (bytes.empty()) return Fail(ZtStlStatus::Empty, "STL文件是空的。");
    ZtMesh tmp;
    ZtStlReadResult r;
    const Format format = Sniff(bytes, bytes.size());
    if (format == Format::Ascii)
        r = ReadAscii(bytes, tmp, progressId);
    else if (format == Format::Binary)
        r = ReadBinary(bytes, tmp, progressId);
    else
        return NotStl(format);
    if (r.Ok()) mesh.CopyGeometry(std::move(tmp));
    return r;
}

namespace {

// The header and size check of a file on disk, before anything is mapped:
// its size within the largest file read, a binary file's declared triangle
// count against its size, text that is no STL. `format` tells the reader
// to use when it passes.
ZtStlReadResult CheckHead(const std::filesystem::path& file, Format* format)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(ZtStlStatus::CannotOpen, "无法打开STL文件：" + file.string());
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail(ZtStlStatus::CannotOpen, "无法读取STL文件：" + file.string());
    }
    // A refusal of what the file holds names the file before the reason.
    const auto named = [&file](ZtStlReadResult r) {
        if (!r.Ok()) r.message = file.string() + "：" + r.message;
        return r;
    };
    const std::uint64_t size = std::uint64_t(st.st_size);
    if (size == 0) {
        ::close(fd);
        return named(Fail(ZtStlStatus::Empty, "STL文件是空的。"));
    }
    std::string head(std::min<std::uint64_t>(size, kSniffBytes), '\0');
    size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    if (got < head.size()) return Fail(ZtStlStatus::CannotOpen, "无法读取STL文件：" + file.string());
    const Format f = Sniff(head, size);
    if (format) *format = f;
    if (f == Format::TooShort || f == Format::NotStl) return named(NotStl(f));
    // A binary file is bounded by its triangle count, a text file by its size.
    if (f == Format::Binary) return named(CheckBinaryCount(LoadU32(head.data() + kHeader), size));
    if (size > ztstl::kMaxFileBytes)
        return named(Fail(ZtStlStatus::TooLarge, "STL文件有 " + std::to_string(size) + " 字节，超过了可读取的上限 " +
                                                     std::to_string(ztstl::kMaxFileBytes) + " 字节。"));
    return {};
}

}  // namespace

ZtStlReadResult CheckFile(const std::filesystem::path& file) { return CheckHead(file, nullptr); }

std::uint64_t FileBoundFromHead(std::string_view head, std::uint64_t size)
{
    static_assert(kHeadBytes == kSniffBytes);
    if (head.size() < kBinaryStart) return kMaxFileBytes;
    const std::uint64_t count = LoadU32(head.data() + kHeader);
    const std::uint64_t binarySize = kBinaryStart + count * kRecord;
    // Without a declared size, the one its count asks for: the text checks
    // then decide, as they do for a file of that size.
    if (Sniff(head, size ? size : binarySize) != Format::Binary) return kMaxFileBytes;
    if (count > std::uint64_t(kMaxTriangles)) return kBinaryStart + std::uint64_t(kMaxTriangles) * kRecord;
    return binarySize;
}

ZtStlReadResult Read(const std::filesystem::path& file, ZtMesh& mesh, unsigned progressId)
{
    if (ZtStlReadResult bad = CheckHead(file, nullptr); !bad.Ok()) return bad;
    // Mapped rather than copied: a scan file is read once, front to back. A
    // file shortened on disk meanwhile (a scanner still writing it, a stick
    // pulled out) is refused rather than read in part.
    ztfile::WholeFile mapped;
    if (!mapped.Open(file)) return Fail(ZtStlStatus::CannotOpen, "无法读取STL文件：" + file.string());
    ZtMesh tmp;
    ZtStlReadResult r = ReadFromMemory(mapped.Bytes(), tmp, progressId);
    if (r.Ok() && !mapped.Intact())
        return Fail(ZtStlStatus::Truncated, "读取时STL文件在磁盘上被截短：" + file.string());
    if (r.Ok()) mesh.CopyGeometry(std::move(tmp));
    if (!r.Ok()) r.message = file.string() + "：" + r.message;
    return r;
}

std::string ToBinary(const ZtMesh& mesh)
{
    const int n = mesh.GetFaceCount();
    std::string out(kBinaryStart + size_t(n) * kRecord, '\0');
    PutHeader(out.data(), std::uint32_t(n));
    for (int f = 0; f < n; ++f) PutRecord(out.data() + kBinaryStart + size_t(f) * kRecord, mesh, f);
    return out;
}

bool WriteBinary(const std::filesystem::path& file, const ZtMesh& mesh, std::string* error)
{
    ztfile::AtomicFileWriter w;
    auto fail = [&]() {
        if (error) *error = w.Error();
        w.Abort();
        return false;
    };
    if (!w.Open(file)) return fail();
    const int n = mesh.GetFaceCount();
    std::string chunk(kBinaryStart, '\0');
    PutHeader(chunk.data(), std::uint32_t(n));
    if (!w.Write(chunk)) return fail();
    constexpr int kChunk = 16384;
    chunk.resize(size_t(kChunk) * kRecord);
    for (int f0 = 0; f0 < n; f0 += kChunk) {
        const int m = std::min(kChunk, n - f0);
        for (int i = 0; i < m; ++i) PutRecord(chunk.data() + size_t(i) * kRecord, mesh, f0 + i);
        if (!w.Write(chunk.data(), size_t(m) * kRecord)) return fail();
    }
    if (!w.Commit()) return fail();
    return true;
}

}  // namespace ztstl
