#pragma once
// Little-endian binary writing and bounds-checked reading, with typed,
// length-prefixed blocks: a block is a four-character tag, a 64-bit payload
// length and the payload, so a reader can skip a block it does not know and
// a damaged length never sends it past the end of its input.
#include <algorithm>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ZtHugePages.h"

namespace ztbin {

// CRC-32 (IEEE 802.3, as zip and PNG use), continued from `crc`.
std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc = 0);
// The CRC-32 of two runs of bytes one after the other, from the CRC of each
// and the length of the second.
std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondSize);

// A four-character block tag as a number.
constexpr std::uint32_t Tag(const char (&s)[5])
{
    return std::uint32_t(std::uint8_t(s[0])) | (std::uint32_t(std::uint8_t(s[1])) << 8) |
           (std::uint32_t(std::uint8_t(s[2])) << 16) | (std::uint32_t(std::uint8_t(s[3])) << 24);
}
std::string TagName(std::uint32_t tag);

static_assert(std::endian::native == std::endian::little, "the file formats are written on little-endian machines");

class Writer
{
public:
    std::string& Buffer() { return m_buf; }
    const std::string& Buffer() const { return m_buf; }
    std::size_t Size() const { return m_buf.size(); }
    // Room for n bytes, on huge pages where the system offers them (a
    // scan-sized buffer then costs a few page faults instead of thousands).
    void Reserve(std::size_t n) { zthuge::Reserve(m_buf, n); }

    template <class T>
    void Put(T v)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        m_buf.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void PutBool(bool b) { Put<std::uint8_t>(b ? 1 : 0); }
    // A UTF-8 string: 32-bit byte count, then the bytes.
    void PutString(std::string_view s)
    {
        Put<std::uint32_t>(std::uint32_t(s.size()));
        m_buf.append(s.data(), s.size());
    }
    void PutBytes(const void* p, std::size_t n) { m_buf.append(static_cast<const char*>(p), n); }
    // An array of plain values: 64-bit element count, then the elements.
    template <class T>
    void PutArray(const std::vector<T>& v)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        Put<std::uint64_t>(v.size());
        if (!v.empty()) PutBytes(v.data(), v.size() * sizeof(T));
    }

    // Starts a block; returns a mark that EndBlock fills in with the length.
    std::size_t BeginBlock(std::uint32_t tag)
    {
        Put(tag);
        const std::size_t mark = m_buf.size();
        Put<std::uint64_t>(0);
        m_marks.emplace_back(mark, m_sharedBytes);
        return mark;
    }
    void EndBlock(std::size_t mark)
    {
        std::size_t sharedSince = 0;
        for (auto it = m_marks.rbegin(); it != m_marks.rend(); ++it)
            if (it->first == mark) {
                sharedSince = m_sharedBytes - it->second;
                m_marks.erase(std::next(it).base());
                break;
            }
        const std::uint64_t len = m_buf.size() + sharedSince - mark - sizeof(std::uint64_t);
        std::memcpy(m_buf.data() + mark, &len, sizeof len);
    }

    // Bytes kept elsewhere, written by reference rather than copied (a
    // mesh's arrays as an earlier body held them): from then on the body is
    // in pieces, which Pieces gives in order. A block begun before holds
    // them in its length.
    void PutShared(std::shared_ptr<const std::string> bytes)
    {
        if (!bytes || bytes->empty()) return;
        const std::string_view view(*bytes);
        AddRun(view, bytes.get(), std::move(bytes));
    }
    // The same for bytes the writer neither owns nor keeps alive (the
    // arrays of a mesh that outlives the writer and stays unchanged while
    // its pieces are used).
    void PutView(const void* p, std::size_t n)
    {
        if (n) AddRun(std::string_view(static_cast<const char*>(p), n), nullptr, nullptr);
    }
    // An array of plain values as PutArray writes it, its elements by reference.
    template <class T>
    void PutArrayView(const std::vector<T>& v)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        Put<std::uint64_t>(v.size());
        PutView(v.data(), v.size() * sizeof(T));
    }
    bool HasShared() const { return !m_shared.empty(); }
    // The whole body in order: the writer's own bytes between the shared
    // runs. Valid while the writer lives and is not written to.
    // With `shared`, the string behind each piece given by PutShared (null
    // for the writer's own bytes and for PutView's), piece by piece.
    std::vector<std::string_view> Pieces(std::vector<const std::string*>* shared = nullptr) const
    {
        std::vector<std::string_view> out;
        if (shared) shared->clear();
        std::size_t from = 0;
        for (const Shared& s : m_shared) {
            if (s.at > from) {
                out.emplace_back(m_buf.data() + from, s.at - from);
                if (shared) shared->push_back(nullptr);
            }
            out.push_back(s.view);
            if (shared) shared->push_back(s.owner);
            from = s.at;
        }
        if (m_buf.size() > from) {
            out.emplace_back(m_buf.data() + from, m_buf.size() - from);
            if (shared) shared->push_back(nullptr);
        }
        return out;
    }
    // The length of the whole body, shared runs included.
    std::size_t TotalSize() const { return m_buf.size() + m_sharedBytes; }

private:
    void AddRun(std::string_view view, const std::string* owner, std::shared_ptr<const std::string> keep)
    {
        m_sharedBytes += view.size();
        m_shared.push_back({m_buf.size(), view, owner, std::move(keep)});
    }
    struct Shared
    {
        std::size_t at;  // where in the own bytes the run stands
        std::string_view view;
        const std::string* owner;  // PutShared's string, null for PutView's bytes
        std::shared_ptr<const std::string> keep;
    };
    std::string m_buf;
    std::vector<Shared> m_shared;
    std::size_t m_sharedBytes = 0;
    std::vector<std::pair<std::size_t, std::size_t>> m_marks;  // open blocks: mark, shared bytes then
};

// Reads from a byte range it does not own. Every read past the end, and every
// count that could not fit in what is left, sets the failed flag and yields a
// zero value; a reader tests Ok() once at the end of a unit.
// The elements of type T stored one after another from a byte position that
// need not be aligned for T, as a random-access range of values.
template <class T>
class Elements
{
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = T;

    Elements() = default;
    explicit Elements(const char* p) : m_p(p) {}
    T operator*() const
    {
        T v;
        std::memcpy(&v, m_p, sizeof v);
        return v;
    }
    T operator[](difference_type i) const { return *(*this + i); }
    Elements& operator++() { m_p += sizeof(T); return *this; }
    Elements operator++(int) { Elements t = *this; ++*this; return t; }
    Elements& operator--() { m_p -= sizeof(T); return *this; }
    Elements operator--(int) { Elements t = *this; --*this; return t; }
    Elements& operator+=(difference_type d) { m_p += d * difference_type(sizeof(T)); return *this; }
    Elements& operator-=(difference_type d) { m_p -= d * difference_type(sizeof(T)); return *this; }
    friend Elements operator+(Elements a, difference_type d) { return a += d; }
    friend Elements operator+(difference_type d, Elements a) { return a += d; }
    friend Elements operator-(Elements a, difference_type d) { return a -= d; }
    friend difference_type operator-(const Elements& a, const Elements& b)
    {
        return (a.m_p - b.m_p) / difference_type(sizeof(T));
    }
    friend bool operator==(const Elements& a, const Elements& b) { return a.m_p == b.m_p; }
    friend auto operator<=>(const Elements& a, const Elements& b) { return a.m_p <=> b.m_p; }

private:
    const char* m_p = nullptr;
};

// The CRC-32 of an input made while it is read: Advance sums what lies
// before a position and was not summed yet. A reader that follows one
// (Reader::Follow) sums each large array a stretch at a time just before it
// copies it, so that the input is read from memory once for both.
class CrcTrail
{
public:
    CrcTrail(const char* begin, const char* end) : m_done(begin), m_end(end) {}
    void Advance(const char* to)
    {
        if (to > m_end) to = m_end;
        if (to <= m_done) return;
        m_crc = Crc32(m_done, std::size_t(to - m_done), m_crc);
        m_done = to;
    }
    // The CRC of the whole input (what is left summed now).
    std::uint32_t Finish()
    {
        Advance(m_end);
        return m_crc;
    }

private:
    const char* m_done;
    const char* m_end;
    std::uint32_t m_crc = 0;
};

class Reader
{
public:
    Reader() = default;
    Reader(const char* data, std::size_t size) : m_p(data), m_end(data + size) {}
    explicit Reader(std::string_view s) : Reader(s.data(), s.size()) {}

    // Sums the input into `trail` as large arrays are read (the readers of
    // its blocks follow it too).
    void Follow(CrcTrail* trail) { m_trail = trail; }

    bool Ok() const { return !m_failed; }
    void Fail() { m_failed = true; }
    std::size_t Left() const { return m_failed ? 0 : std::size_t(m_end - m_p); }
    bool AtEnd() const { return m_p == m_end; }
    const char* Position() const { return m_p; }

    template <class T>
    T Get()
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        T v{};
        if (!Need(sizeof v)) return v;
        std::memcpy(&v, m_p, sizeof v);
        m_p += sizeof v;
        return v;
    }
    bool GetBool() { return Get<std::uint8_t>() != 0; }
    std::string GetString()
    {
        const auto n = Get<std::uint32_t>();
        if (!Need(n)) return {};
        std::string s(m_p, n);
        m_p += n;
        return s;
    }
    bool GetBytes(void* out, std::size_t n)
    {
        if (!Need(n)) return false;
        std::memcpy(out, m_p, n);
        m_p += n;
        return true;
    }
    // An array written by PutArray; its count is bounded by what is left and by
    // `maxCount`.
    template <class T>
    std::vector<T> GetArray(std::uint64_t maxCount = ~std::uint64_t(0))
    {
        return GetArray<T>(maxCount, [](const T*, std::size_t) {});
    }
    // The same, `each(first, count)` called on every stretch of the array as
    // it is copied (the stretch still in the processor's cache).
    template <class T, class Each>
    std::vector<T> GetArray(std::uint64_t maxCount, Each&& each)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto n = Get<std::uint64_t>();
        std::vector<T> v;
        if (!m_failed && (n > maxCount || n > Left() / sizeof(T))) {
            m_failed = true;
            return v;
        }
        if (n == 0 || m_failed) return v;
        zthuge::Reserve(v, std::size_t(n));
        // Built from the input a stretch at a time (sizing the whole array
        // first would clear it first: a second pass over a scan-sized
        // array): summed, copied and handed to `each` while in the cache.
        constexpr std::size_t kStretch = (std::size_t(256) << 10) / sizeof(T);
        for (std::size_t at = 0; at < std::size_t(n); at += kStretch) {
            const std::size_t count = std::min<std::size_t>(kStretch, std::size_t(n) - at);
            const char* from = m_p + at * sizeof(T);
            if (m_trail) m_trail->Advance(from + count * sizeof(T));
            AppendBytes(v, from, count);
            each(v.data() + at, count);
        }
        m_p += std::size_t(n) * sizeof(T);
        return v;
    }
    // A count that is followed by at least `minBytesEach` bytes per element.
    std::uint64_t GetCount(std::size_t minBytesEach, std::uint64_t maxCount)
    {
        const auto n = Get<std::uint64_t>();
        if (m_failed) return 0;
        if (n > maxCount || (minBytesEach && n > Left() / minBytesEach)) {
            m_failed = true;
            return 0;
        }
        return n;
    }
    bool Skip(std::size_t n)
    {
        if (!Need(n)) return false;
        m_p += n;
        return true;
    }

    // Reads a block header; `body` gets a reader over exactly its payload and
    // this reader moves past it. False (and failed) when the length runs past
    // the end.
    bool NextBlock(std::uint32_t& tag, Reader& body)
    {
        tag = Get<std::uint32_t>();
        const auto len = Get<std::uint64_t>();
        if (m_failed || len > Left()) {
            m_failed = true;
            return false;
        }
        body = Reader(m_p, std::size_t(len));
        body.m_trail = m_trail;
        m_p += len;
        return true;
    }

private:
    // Appends `count` elements stored from `from`, which need not be aligned
    // for T: copied whole (an unaligned run goes through an aligned buffer
    // first; both copies stay in the cache), not element by element.
    template <class T>
    static void AppendBytes(std::vector<T>& v, const char* from, std::size_t count)
    {
        if (reinterpret_cast<std::uintptr_t>(from) % alignof(T) == 0) {
            const T* first = reinterpret_cast<const T*>(from);
            v.insert(v.end(), first, first + count);
            return;
        }
        static_assert(alignof(T) <= alignof(std::max_align_t));
        thread_local std::vector<std::max_align_t> bounce;
        const std::size_t bytes = count * sizeof(T);
        if (bounce.size() * sizeof(std::max_align_t) < bytes) bounce.resize(bytes / sizeof(std::max_align_t) + 1);
        std::memcpy(bounce.data(), from, bytes);
        const T* first = reinterpret_cast<const T*>(bounce.data());
        v.insert(v.end(), first, first + count);
    }

    bool Need(std::size_t n)
    {
        if (m_failed || n > std::size_t(m_end - m_p)) {
            m_failed = true;
            return false;
        }
        return true;
    }

    const char* m_p = nullptr;
    const char* m_end = nullptr;
    bool m_failed = false;
    CrcTrail* m_trail = nullptr;
};

}  // namespace ztbin
