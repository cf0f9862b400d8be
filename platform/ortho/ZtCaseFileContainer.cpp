/*
 * Frames a case model body between a text version line and a fixed 16-byte trailer, and takes such
 * bytes apart again. Writers build the line with FirstLine, stamping the current time when no
 * stamp is given, then write the body and a trailer holding its length and CRC-32; both go through
 * AtomicFileWriter, so only Commit replaces the file. Readers take the first line, read the
 * trailer from the last 16 bytes and accept the body only when magic, length and, unless deferred,
 * checksum agree.
 */
#include "ZtCaseFileContainer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstring>

#include "ZtBinaryIO.h"
#include "ZtFileUtil.h"

namespace ztcase {

namespace {
constexpr char kTrailerMagic[4] = {'Z', 'T', 'E', '1'};
// Magic, u64 body length and u32 CRC make 16 bytes, which the readers count back from the file's
// end to find the body.
constexpr std::size_t kTrailerSize = 4 + 8 + 4;
// A first newline further in than this refuses the bytes, so data without an early newline is
// never read as a version line.
constexpr std::size_t kMaxFirstLine = 256;

std::string Trailer(const std::string& body)
{
    ztbin::Writer w;
    w.PutBytes(kTrailerMagic, 4);
    w.Put<std::uint64_t>(body.size());
    w.Put<std::uint32_t>(ztbin::Crc32(body.data(), body.size()));
    return w.Buffer();
}
}  // namespace

std::string CurrentStamp()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    // Milliseconds within the second; a clock before the epoch gives a negative remainder here,
    // printed as 0 below.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&secs, &utc);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d%03d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec, int(ms < 0 ? 0 : ms));
    return buf;
}

std::string FirstLine(const std::string& versionName, int tag, const std::string& stamp)
{
    // For name 2.1, tag 7 and stamp 123 this gives "ZTM V2.1(7)@123\n", the pieces the parsers
    // below read back.
    return "ZTM V" + versionName + "(" + std::to_string(tag) + ")" + (stamp.empty() ? "" : "@" + stamp) + "\n";
}

std::string ParseStamp(const std::string& line)
{
    const auto at = line.find('@');
    return at == std::string::npos ? std::string() : line.substr(at + 1);
}

bool ParseVersionName(const std::string& line, std::string& name)
{
    const auto paren = line.find('(');
    const auto v = line.find('V');
    // With "ZTM V2.1(7)", v is 4 and paren is 8, so the name is the three characters between them,
    // "2.1".
    if (paren == std::string::npos || v == std::string::npos || v > paren) return false;
    name = line.substr(v + 1, paren - v - 1);
    return true;
}

bool ParseVersionTag(const std::string& line, int& tag)
{
    const auto open = line.find('(');
    if (open == std::string::npos) return false;
    const auto close = line.find(')', open);
    if (close == std::string::npos) return false;
    const char* b = line.data() + open + 1;
    const char* e = line.data() + close;
    const auto [p, ec] = std::from_chars(b, e, tag);
    // from_chars must consume everything up to ')': "(7)" gives 7, while "()", "(7a)" or a value
    // too large for int fail.
    return ec == std::errc() && p == e;
}

std::string SerializeEnvelope(const Envelope& env)
{
    std::string out = FirstLine(env.versionName, env.tag, env.stamp.empty() ? CurrentStamp() : env.stamp);
    out.reserve(out.size() + env.body.size() + kTrailerSize);
    out += env.body;
    out += Trailer(env.body);
    return out;
}

bool WriteEnvelope(const std::filesystem::path& file, const Envelope& env, std::string* error)
{
    ztfile::AtomicFileWriter w;
    const std::string head = FirstLine(env.versionName, env.tag, env.stamp.empty() ? CurrentStamp() : env.stamp);
    // Each step runs only if the ones before succeeded; on any failure Commit is never reached and
    // the writer's error is passed on.
    const bool ok = w.Open(file) && w.Write(head) && w.Write(env.body) && w.Write(Trailer(env.body)) && w.Commit();
    if (!ok && error) *error = w.Error();
    return ok;
}

bool WriteEnvelope(const std::filesystem::path& file, const std::string& versionName, int tag,
                   const std::vector<std::string_view>& body, std::string* error, const PieceCheck& before,
                   std::vector<std::uint32_t>* pieceCrcs)
{
    // Stretches the writer hands to the system whole (AtomicFileWriter
    // copies nothing of that size), each summed just before.
    constexpr std::size_t kStretch = std::size_t(1) << 20;
    ztfile::AtomicFileWriter w;
    bool ok = w.Open(file) && w.Write(FirstLine(versionName, tag, CurrentStamp()));
    std::uint32_t crc = 0;
    std::uint64_t length = 0;
    if (pieceCrcs) pieceCrcs->clear();
    for (std::string_view piece : body) {
        // A refusal returns at once, with no Commit and no error text set.
        if (ok && before && !before(piece)) return false;
        length += piece.size();
        // Each piece summed on its own when asked for (joined to the whole's after).
        std::uint32_t own = pieceCrcs ? 0 : crc;
        for (std::size_t at = 0; ok && at < piece.size(); at += kStretch) {
            const std::size_t n = std::min(kStretch, piece.size() - at);
            // Crc32's third argument continues a sum, so the stretches give the piece's CRC as one
            // call would; without pieceCrcs the sum runs on across pieces.
            own = ztbin::Crc32(piece.data() + at, n, own);
            ok = w.Write(piece.data() + at, n);
        }
        if (pieceCrcs) {
            pieceCrcs->push_back(own);
            // Combining with the piece's length yields the CRC of the whole body as if summed in
            // one pass, so the trailer is the same either way.
            crc = ztbin::Crc32Combine(crc, own, piece.size());
        } else {
            crc = own;
        }
    }
    // This last check comes after every piece is written but before the trailer and Commit, the
    // last point where the write can be abandoned.
    if (ok && before && !before({})) return false;
    if (ok) {
        ztbin::Writer trailer;
        trailer.PutBytes(kTrailerMagic, 4);
        trailer.Put<std::uint64_t>(length);
        trailer.Put<std::uint32_t>(crc);
        ok = w.Write(trailer.Buffer()) && w.Commit();
    }
    if (!ok && error) *error = w.Error();
    return ok;
}

bool ParseEnvelopeView(std::string_view bytes, std::string& versionName, int& tag, std::string_view& body,
                       std::string* error, std::uint32_t* crcToCheck)
{
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    const auto nl = bytes.find('\n');
    if (nl == std::string_view::npos || nl > kMaxFirstLine) return fail("not a case model file (no version line)");
    const std::string line(bytes.substr(0, nl));
    if (line.rfind("ZTM V", 0) != 0) return fail("not a case model file");
    std::string name;
    int t = 0;
    if (!ParseVersionName(line, name) || !ParseVersionTag(line, t))
        return fail("the version line of the case model file is damaged");
    const std::size_t bodyStart = nl + 1;
    if (bytes.size() < bodyStart + kTrailerSize) return fail("the case model file is truncated");
    const std::size_t bodyLen = bytes.size() - bodyStart - kTrailerSize;
    ztbin::Reader tr(bytes.data() + bytes.size() - kTrailerSize, kTrailerSize);
    char magic[4];
    tr.GetBytes(magic, 4);
    const auto len = tr.Get<std::uint64_t>();
    const auto crc = tr.Get<std::uint32_t>();
    // The trailer's length must equal what lies between line and trailer, which catches a file cut
    // short or with bytes added.
    if (std::memcmp(magic, kTrailerMagic, 4) != 0 || len != bodyLen)
        return fail("the case model file is truncated or damaged");
    if (crcToCheck)
        *crcToCheck = crc;
    else if (ztbin::Crc32(bytes.data() + bodyStart, bodyLen) != crc)
        return fail("the case model file is damaged (checksum)");
    // Outputs are set only after every check passes, so on failure the caller's values are
    // untouched; body views bytes and is valid only while bytes lives.
    versionName = std::move(name);
    tag = t;
    body = bytes.substr(bodyStart, bodyLen);
    return true;
}

bool ParseEnvelope(const std::string& bytes, Envelope& env, std::string* error)
{
    std::string_view body;
    Envelope e;
    // Parsed into a local envelope and moved in at the end, leaving env unchanged on failure.
    if (!ParseEnvelopeView(bytes, e.versionName, e.tag, body, error)) return false;
    e.body.assign(body);
    env = std::move(e);
    return true;
}

bool ReadEnvelope(const std::filesystem::path& file, Envelope& env, std::string* error)
{
    const auto bytes = ztfile::ReadWholeFile(file, error);
    if (!bytes) return false;
    return ParseEnvelope(*bytes, env, error);
}

}  // namespace ztcase
