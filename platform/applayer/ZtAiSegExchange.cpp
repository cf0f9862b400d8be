/*
 * Reads and writes the exchange of a jaw's tooth segmentation: a binary STL whose per-triangle
 * attribute word carries a tooth label, and a ".seg" JSON text holding each label's outline and
 * landmarks. WriteAnswer writes both files atomically into a result folder, named by the stem of
 * the jaw's name. ReadAnswer reads the labelled jaw first, splitting it into one submesh per
 * nonzero label, then the .seg text through a streaming reader that bounds sizes and polls a
 * cancel callback. Labels up to 8 map to the first or third FDI quadrant, higher ones to the
 * second or fourth. FuncOutPutCutToothData writes the model's jaws for the exchange and reads an
 * answer back.
 */
#include "ZtAiSegExchange.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

#include <json/value.h>
#include <json/writer.h>

#include "ZtFileUtil.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"
#include "ZtStl.h"

namespace ztai {

namespace {

// Every .seg written carries kFormat and kVersion, and Read refuses any other value; kStlHeader
// and kStlRecord give the binary STL layout: an 80-byte header, a 4-byte triangle count, then
// 50-byte records whose last two bytes (offset 48) hold the label.
constexpr const char* kFormat = "varnello-aiseg";
constexpr int kVersion = 1;
constexpr size_t kStlHeader = 80;
constexpr size_t kStlRecord = 50;

// Only the last extension is cut: "jaw.up.stl" gives "jaw.up", and a name without a dot is kept
// whole.
std::string Stem(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Each point becomes a three-number array [x, y, z], the one shape SegReader::PointList accepts
// back.
Json::Value PointList(const std::vector<ZtPoint>& pts)
{
    Json::Value list(Json::arrayValue);
    for (const ZtPoint& p : pts) {
        Json::Value xyz(Json::arrayValue);
        for (int k = 0; k < 3; ++k) xyz.append(p[k]);
        list.append(xyz);
    }
    return list;
}

// The ".seg" text read straight into its point lists, without a tree of
// values (a tree of a 64 MiB answer takes gigabytes and half a minute): a
// JSON reader that knows the answer's few members, skips any other, polls
// `cancelled` as it goes and resamples each outline as soon as it is read,
// so that no more than one list's points are held beyond what a tooth needs.
class SegReader
{
public:
    SegReader(std::string_view text, const std::function<bool()>& cancelled) : m_s(text), m_cancelled(cancelled) {}

    bool Read(Outlines& outlines, Landmarks& landmarks)
    {
        bool format = false, version = false, teeth = false;
        // Each flag is set inside the && chain before its value is read, so a second "format",
        // "version" or "teeth" member fails at its own `!flag` test; members with any other key
        // are skipped.
        const bool ok = Object([&](const std::string& key) {
            if (key == "format") {
                std::string f;
                return !format && (format = true) && String(f) && f == kFormat;
            }
            if (key == "version") {
                int v = 0;
                return !version && (version = true) && Int(v) && v == kVersion;
            }
            if (key == "teeth") return !teeth && (teeth = true) && Teeth(outlines, landmarks);
            return Skip(0);
        });
        // Only whitespace may follow the top-level object; any other trailing byte leaves m_i
        // short of the end and refuses the text.
        SkipSpace();
        return ok && format && version && teeth && m_i == m_s.size();
    }
    bool Cancelled() const { return m_cancel; }

private:
    static constexpr int kMaxDepth = 64;

    bool Teeth(Outlines& outlines, Landmarks& landmarks)
    {
        // Each element is one tooth object, and a label may appear only once across the whole
        // array (outlines.count). Label 0 keeps its outline but its landmarks are dropped; label
        // n's landmarks go to landmarks[n - 1].
        return Array([&] {
            int label = -1;
            bool hasOutline = false, hasMarks = false;
            std::vector<ZtPoint> outline, marks;
            const bool ok = Object([&](const std::string& key) {
                // label starts at -1, so a second "label" key fails at `label < 0`; a negative
                // value read by Int fails the range test.
                if (key == "label") return label < 0 && Int(label) && label >= 0 && label <= kMaxLabel;
                if (key == "outline") {
                    if (hasOutline || !PointList(outline, kMaxPointsPerList)) return false;
                    hasOutline = true;
                    // Resampling right after each list is read keeps at most one full-size list in
                    // memory: an outline longer than kMaxOutlinePoints is replaced by exactly that
                    // many points, spread evenly by arc length.
                    if (outline.size() > kMaxOutlinePoints) outline = ResampleClosedPolyline(outline, kMaxOutlinePoints);
                    return true;
                }
                if (key == "landmarks") return !hasMarks && (hasMarks = true) && PointList(marks, kMaxLandmarks);
                return Skip(0);
            });
            if (!ok || label < 0 || !hasOutline || !hasMarks || outlines.count(label)) return false;
            outlines[label] = std::move(outline);
            if (label >= 1) landmarks[label - 1] = std::move(marks);
            return true;
        });
    }

    // Asks whether the user cancelled, once for every megabyte read.
    bool Poll()
    {
        // m_nextPoll starts at 0, so the first call asks at once; later calls ask only once the
        // position passes the next megabyte mark. After a cancel, every later call returns false,
        // so each Object and Array loop unwinds with failure and Cancelled() tells the caller why.
        if (m_i < m_nextPoll) return true;
        m_nextPoll = m_i + (1u << 20);
        if (m_cancelled && m_cancelled()) m_cancel = true;
        return !m_cancel;
    }
    void SkipSpace()
    {
        while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\t' || m_s[m_i] == '\n' || m_s[m_i] == '\r')) ++m_i;
    }
    bool Take(char c)
    {
        SkipSpace();
        if (m_i >= m_s.size() || m_s[m_i] != c) return false;
        ++m_i;
        return true;
    }
    // "{" member ("," member)* "}", each member a string key, ":" and a
    // value that `member` reads.
    template <class Member>
    bool Object(Member&& member)
    {
        // A '}' straight after '{' accepts the empty object. A trailing comma fails, because
        // String then needs a '"'.
        if (!Take('{')) return false;
        if (Take('}')) return true;
        do {
            std::string key;
            if (!Poll() || !String(key) || !Take(':') || !member(key)) return false;
        } while (Take(','));
        return Take('}');
    }
    template <class Element>
    bool Array(Element&& element)
    {
        if (!Take('[')) return false;
        if (Take(']')) return true;
        do {
            if (!Poll() || !element()) return false;
        } while (Take(','));
        return Take(']');
    }
    // Raw bytes are copied as they come and escapes are decoded to UTF-8, so invalid UTF-8 is
    // caught only by the check at the closing quote. Raw control bytes below 0x20 and unknown
    // escapes fail.
    bool String(std::string& out)
    {
        out.clear();
        if (!Take('"')) return false;
        while (m_i < m_s.size()) {
            const unsigned char c = static_cast<unsigned char>(m_s[m_i++]);
            if (c == '"') return ztfile::IsValidUtf8(out);
            if (c < 0x20) return false;
            if (c != '\\') {
                out += char(c);
                continue;
            }
            if (m_i >= m_s.size()) return false;
            const char e = m_s[m_i++];
            switch (e) {
            case '"': case '\\': case '/': out += e; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned cp = 0;
                if (!Hex4(cp)) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    unsigned low = 0;
                    if (m_i + 2 > m_s.size() || m_s[m_i] != '\\' || m_s[m_i + 1] != 'u') return false;
                    m_i += 2;
                    if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return false;
                }
                AppendUtf8(out, cp);
                break;
            }
            default: return false;
            }
        }
        return false;
    }
    // Hex4 accumulates into cp, so callers pass it at zero; both letter cases are accepted.
    bool Hex4(unsigned& cp)
    {
        if (m_i + 4 > m_s.size()) return false;
        for (int k = 0; k < 4; ++k) {
            const char h = m_s[m_i++];
            const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (d < 0) return false;
            cp = cp * 16 + unsigned(d);
        }
        return true;
    }
    // Standard UTF-8 encoding by range, for example 0xE9 becomes 0xC3 0xA9.
    static void AppendUtf8(std::string& out, unsigned cp)
    {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    // A JSON number, which must be finite as a double.
    bool Number(double& v)
    {
        // The JSON grammar is scanned first (optional minus, a lone 0 or digits, optional
        // fraction, optional exponent), and from_chars converts exactly that span. A leading zero
        // ends the integer part, so "01" leaves "1" unread and the caller's next Take fails.
        SkipSpace();
        const size_t b = m_i;
        const auto digits = [&] {
            const size_t d = m_i;
            while (m_i < m_s.size() && m_s[m_i] >= '0' && m_s[m_i] <= '9') ++m_i;
            return m_i > d;
        };
        if (m_i < m_s.size() && m_s[m_i] == '-') ++m_i;
        if (m_i < m_s.size() && m_s[m_i] == '0')
            ++m_i;
        else if (!digits())
            return false;
        if (m_i < m_s.size() && m_s[m_i] == '.') {
            ++m_i;
            if (!digits()) return false;
        }
        if (m_i < m_s.size() && (m_s[m_i] == 'e' || m_s[m_i] == 'E')) {
            ++m_i;
            if (m_i < m_s.size() && (m_s[m_i] == '+' || m_s[m_i] == '-')) ++m_i;
            if (!digits()) return false;
        }
        const auto [end, ec] = std::from_chars(m_s.data() + b, m_s.data() + m_i, v);
        // from_chars reports out of range for values such as 1e-400 or 1e400. strtod then yields
        // about zero or infinity, and isfinite rejects the latter.
        if (ec == std::errc::result_out_of_range) {
            // Too small rounds to (nearly) zero; too large is no coordinate.
            v = std::strtod(std::string(m_s.substr(b, m_i - b)).c_str(), nullptr);
        } else if (ec != std::errc() || end != m_s.data() + m_i) {
            return false;
        }
        return std::isfinite(v);
    }
    // Any integral double in range is accepted, so "3.0" and "3e0" give 3, while "3.5" fails.
    bool Int(int& out)
    {
        double v = 0;
        if (!Number(v) || v != std::floor(v) || v < INT_MIN || v > INT_MAX) return false;
        out = int(v);
        return true;
    }
    // Each element must be exactly three numbers in brackets. A list reaching max points fails at
    // the element that would exceed it, before that element is parsed.
    bool PointList(std::vector<ZtPoint>& out, size_t max)
    {
        out.clear();
        return Array([&] {
            double c[3];
            if (out.size() >= max || !Take('[') || !Number(c[0]) || !Take(',') || !Number(c[1]) || !Take(',') ||
                !Number(c[2]) || !Take(']'))
                return false;
            out.emplace_back(c[0], c[1], c[2]);
            return true;
        });
    }
    // Any value, nested no deeper than kMaxDepth.
    bool Skip(int depth)
    {
        if (depth > kMaxDepth) return false;
        SkipSpace();
        if (m_i >= m_s.size()) return false;
        const char c = m_s[m_i];
        if (c == '{') return Object([&](const std::string&) { return Skip(depth + 1); });
        if (c == '[') return Array([&] { return Skip(depth + 1); });
        if (c == '"') {
            std::string ignored;
            return String(ignored);
        }
        for (const std::string_view word : {"true", "false", "null"})
            if (m_s.substr(m_i, word.size()) == word) {
                m_i += word.size();
                return true;
            }
        double ignored = 0;
        return Number(ignored);
    }

    // The text and the cancel callback are held by reference, so the reader must not outlive them;
    // ReadSeg keeps both alive for its whole use.
    std::string_view m_s;
    size_t m_i = 0;
    size_t m_nextPoll = 0;
    const std::function<bool()>& m_cancelled;
    bool m_cancel = false;
};

// Why reading stopped: a damaged answer or the user's cancel.
enum class ReadStatus { Ok, Refused, Cancelled };

ReadStatus ReadSeg(const fs::path& file, Outlines& outlines, Landmarks& landmarks,
                   const std::function<bool()>& cancelled)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    // The size is checked before reading, so an oversized file is refused without loading it, and
    // again on the text actually read.
    if (ec || size > kMaxSegFileBytes) return ReadStatus::Refused;
    const auto text = ztfile::ReadWholeFile(file);
    if (!text || text->size() > kMaxSegFileBytes) return ReadStatus::Refused;
    SegReader reader(*text, cancelled);
    if (reader.Read(outlines, landmarks)) return ReadStatus::Ok;
    return reader.Cancelled() ? ReadStatus::Cancelled : ReadStatus::Refused;
}

// The labelled jaw: the geometry through the STL reader, the labels from the
// attribute word of each triangle record (a triangle the reader skipped has
// no face and its label is dropped with it).
ReadStatus ReadLabelledJaw(const fs::path& file, ToothMeshes& meshes, const std::function<bool()>& cancelled,
                           size_t maxTriangles)
{
    const auto cancel = [&] { return cancelled && cancelled(); };
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > kMaxLabelledJawBytes) return ReadStatus::Refused;
    // A binary STL's size tells its triangles: more than the jaw sent has
    // are refused before anything is read.
    if (size < kStlHeader + 4 || (size - kStlHeader - 4) / kStlRecord > std::min(maxTriangles, kMaxLabelledJawTriangles))
        return ReadStatus::Refused;
    const auto bytes = ztfile::ReadWholeFile(file);
    if (!bytes) return ReadStatus::Refused;
    if (cancel()) return ReadStatus::Cancelled;
    ZtMesh jaw;
    const ZtStlReadResult read = ztstl::ReadFromMemory(*bytes, jaw);
    // ASCII STL is refused, because labels exist only in binary records.
    if (!read.Ok() || !read.binary) return ReadStatus::Refused;
    const size_t triangles = size_t(read.fileTriangles);
    // The count in the header must also fit both the limit and the bytes read, so every record
    // offset used below lies inside the buffer.
    if (triangles > maxTriangles || bytes->size() < kStlHeader + 4 + triangles * kStlRecord) return ReadStatus::Refused;
    std::map<int, std::vector<int>> facesOf;
    size_t skip = 0;
    int face = 0;
    for (size_t t = 0; t < triangles; ++t) {
        // read.skipped is walked in step with t, in ascending order. face advances only for
        // triangles that are kept, so it numbers the faces the reader put in the mesh.
        if (skip < read.skipped.size() && size_t(read.skipped[skip]) == t) {
            ++skip;
            continue;
        }
        std::uint16_t label = 0;
        // The attribute word is copied in the machine's byte order. Label 0 means no tooth and is
        // not collected; any label above kMaxLabel refuses the whole jaw.
        std::memcpy(&label, bytes->data() + kStlHeader + 4 + t * kStlRecord + 48, 2);
        if (label > kMaxLabel) return ReadStatus::Refused;
        if (label > 0) facesOf[label].push_back(face);
        ++face;
    }
    // facesOf is ordered by label, and cancel is checked before each submesh; a label whose
    // submesh comes back null is left out of meshes.
    for (const auto& [label, faces] : facesOf) {
        if (cancel()) return ReadStatus::Cancelled;
        std::vector<int> subToJaw;
        std::shared_ptr<ZtMesh> tooth = jaw.CreateSubMesh(faces, subToJaw);
        if (tooth) meshes[label] = std::move(tooth);
    }
    return ReadStatus::Ok;
}

}  // namespace

// The arc length is cut into count equal steps, with one sample at the start of each. For a unit
// square of 4 points and count 8, total is 4; k = 1 gives s = 0.5, which stays on seg 0 with t =
// 0.5, the midpoint of the first edge. seg only moves forward, so the pass costs n + count steps.
// Fewer than 2 points or a count of 0 returns the input; a zero or non-finite length returns the
// first min(n, count) points.
std::vector<ZtPoint> ResampleClosedPolyline(const std::vector<ZtPoint>& points, size_t count)
{
    const size_t n = points.size();
    if (n < 2 || count == 0) return points;
    // Arc length at each point, the closing segment last.
    std::vector<double> at(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i) at[i + 1] = at[i] + points[i].DistanceToPoint(points[(i + 1) % n]);
    const double total = at[n];
    if (!(total > 0) || !std::isfinite(total)) return std::vector<ZtPoint>(points.begin(), points.begin() + std::min(n, count));
    std::vector<ZtPoint> out;
    out.reserve(count);
    size_t seg = 0;
    for (size_t k = 0; k < count; ++k) {
        const double s = total * double(k) / double(count);
        while (seg + 1 < n && at[seg + 1] <= s) ++seg;
        const double len = at[seg + 1] - at[seg];
        const double t = len > 0 ? (s - at[seg]) / len : 0.0;
        const ZtPoint& a = points[seg];
        const ZtPoint& b = points[(seg + 1) % n];
        out.emplace_back(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    }
    return out;
}

bool ReadAnswer(const fs::path& labelledJaw, const fs::path& seg, JawAnswerRead& out,
                const std::function<bool()>& cancelled, size_t maxTriangles)
{
    // The answer is built in a local and moved into out only on success; a failure or cancel
    // changes nothing in out but its cancelled flag. The .seg file is read only if the jaw was
    // read.
    JawAnswerRead read;
    ReadStatus status = ReadLabelledJaw(labelledJaw, read.meshes, cancelled, maxTriangles);
    if (status == ReadStatus::Ok) status = ReadSeg(seg, read.outlines, read.landmarks, cancelled);
    out.cancelled = status == ReadStatus::Cancelled;
    if (status != ReadStatus::Ok) return false;
    out = std::move(read);
    return true;
}

// For example, label 3 of an upper jaw gives 13, and label 11 of a lower jaw gives 43; a label out
// of range gives -1.
int LabelToFdi(int label, bool upper)
{
    if (label < 1 || label > kMaxLabel) return -1;
    const int quadrant = label <= 8 ? (upper ? 1 : 3) : (upper ? 2 : 4);
    return quadrant * 10 + (label <= 8 ? label : label - 8);
}

// The inverse of LabelToFdi for quadrants 1 to 4: 23 gives 11 and 48 gives 16. Other quadrants, or
// positions 0 and 9, give 0.
int FdiToLabel(int fdi)
{
    const int quadrant = fdi / 10, position = fdi % 10;
    if (position < 1 || position > 8) return 0;
    switch (quadrant) {
    case 1:
    case 3: return position;
    case 2:
    case 4: return position + 8;
    default: return 0;
    }
}

fs::path LabelledJawPath(const fs::path& resultFolder, const std::string& name)
{
    return resultFolder / (Stem(name) + ".stl");
}

fs::path SegPath(const fs::path& resultFolder, const std::string& name) { return resultFolder / (Stem(name) + ".seg"); }

bool WriteAnswer(const fs::path& resultFolder, const std::string& name, const ZtMesh& jaw, const JawAnswer& answer,
                 std::string* error)
{
    std::error_code ec;
    fs::create_directories(resultFolder, ec);
    std::string stl = ztstl::ToBinary(jaw);
    const size_t n = size_t(jaw.GetFaceCount());
    // There must be exactly one label per face. Each label is cut to 16 bits and written at offset
    // 48 of its record.
    if (answer.faceLabels.size() != n || stl.size() < kStlHeader + 4 + n * kStlRecord) {
        if (error) *error = "one label per face is needed";
        return false;
    }
    for (size_t t = 0; t < n; ++t) {
        const std::uint16_t label = std::uint16_t(answer.faceLabels[t]);
        std::memcpy(stl.data() + kStlHeader + 4 + t * kStlRecord + 48, &label, 2);
    }
    // The STL is written before the .seg, so if the .seg write fails the new STL stays in place.
    // Errors from create_directories are not checked and surface here as a failed write.
    if (!ztfile::WriteFileAtomically(LabelledJawPath(resultFolder, name), stl, error)) return false;

    Json::Value root(Json::objectValue);
    root["format"] = kFormat;
    root["version"] = kVersion;
    Json::Value teeth(Json::arrayValue);
    // Only labels that have an outline produce an entry, in the map's order; a label without
    // landmarks writes an empty list, which Read accepts.
    for (const auto& [label, outline] : answer.outlines) {
        Json::Value t(Json::objectValue);
        t["label"] = label;
        t["outline"] = PointList(outline);
        const auto marks = answer.landmarksByLabel.find(label);
        t["landmarks"] = PointList(marks == answer.landmarksByLabel.end() ? std::vector<ZtPoint>{} : marks->second);
        teeth.append(t);
    }
    root["teeth"] = teeth;
    Json::StreamWriterBuilder builder;
    // An empty indentation writes the JSON without line breaks or padding.
    builder["indentation"] = "";
    return ztfile::WriteFileAtomically(SegPath(resultFolder, name), Json::writeString(builder, root), error);
}

}  // namespace ztai

// The last non-deleted jaw of each side wins. names lists the files written, upper first, and is
// left unchanged if nothing was written or a write fails.
bool FuncOutPutCutToothData::OutPutData(ZtModel* model, std::string folder, std::vector<std::string>& names, bool)
{
    if (!model) return false;
    const ZtJaw* upper = nullptr;
    const ZtJaw* lower = nullptr;
    for (const ZtJaw* jaw : model->GetJaws()) {
        if (!jaw || jaw->IsDeleted()) continue;
        (jaw->IsUp() ? upper : lower) = jaw;
    }
    if (!upper && !lower) return false;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::vector<std::string> written;
    for (const auto& [jaw, name] : {std::pair{upper, ztai::kUpperName}, std::pair{lower, ztai::kLowerName}}) {
        if (!jaw) continue;
        if (!ztstl::WriteBinary(std::filesystem::path(folder) / name, *jaw)) return false;
        written.push_back(name);
    }
    names = std::move(written);
    return true;
}

// ReadAnswer's remaining arguments are left at their defaults. The three outputs are replaced only
// when the whole answer reads.
bool FuncOutPutCutToothData::InPutData(const std::string& firstPath, const std::string& secondPath,
                                       ztai::Outlines& outlines, ztai::Landmarks& landmarks,
                                       ztai::ToothMeshes& toothMeshes)
{
    ztai::JawAnswerRead read;
    if (!ztai::ReadAnswer(firstPath, secondPath, read)) return false;
    outlines = std::move(read.outlines);
    landmarks = std::move(read.landmarks);
    toothMeshes = std::move(read.meshes);
    return true;
}
