/*
 * Reads and writes a file of standard tooth roots and keeps the loaded set for lookup by tooth
 * number. The file is the head "VRT V1\n", then one ROOT block per root holding its measures and
 * mesh, then a trailer of magic, body length and CRC-32 of the body. Decode checks the trailer
 * before it parses any block, checks each root with ZtStdRoot::Check, and refuses two roots with
 * the same jaw and position. ZtStdRootMgr is one process-wide instance that loads such a file
 * under its mutex and answers GetRoot by mapping an FDI number to a jaw and position.
 */
#include "ZtStdRoot.h"

#include <cmath>
#include <cstring>
#include <set>

#include "ZtBinaryIO.h"
#include "ZtFileUtil.h"

namespace {

constexpr char kHead[] = "VRT V1\n";
// The head's 7 bytes, without the array's terminating NUL.
constexpr std::size_t kHeadSize = sizeof kHead - 1;
constexpr char kTrailerMagic[4] = {'V', 'R', 'T', 'E'};
// 4 magic bytes, a 64-bit body length and a 32-bit CRC: 16 bytes.
constexpr std::size_t kTrailerSize = 4 + 8 + 4;
constexpr std::uint32_t kRootTag = ztbin::Tag("ROOT");
// Far more than any root needs: a bound on what a damaged count may ask for.
constexpr std::uint32_t kMaxElements = 2'000'000;
// Every coordinate of a root lies within this many millimetres of its frame's origin.
constexpr double kMaxCoordinate = 100.0;

// Returns false so that a caller can return its result directly; the reason is stored only when
// `error` is given.
bool Fail(std::string* error, const std::string& why)
{
    if (error) *error = why;
    return false;
}

// For example, upper true and position 3 give "upper position 3", the prefix of a root's refusals.
std::string Name(const ZtStdRoot& r)
{
    return std::string(r.upper ? "upper" : "lower") + " position " + std::to_string(r.position);
}

}  // namespace

// Returns the first reason found, or an empty string when the root is sound. The negated test on
// the measures also refuses NaN, since every comparison with NaN is false.
std::string ZtStdRoot::Check() const
{
    if (position < 1 || position > 8) return "position out of 1 to 8";
    if (rootCount < 1 || rootCount > 3) return "root count out of 1 to 3";
    for (double d : {rootLength, cervicalWidth, cervicalDepth, trunkLength})
        if (!(d > 0 && d < kMaxCoordinate)) return "a measure is not a length in (0, 100) mm";
    if (trunkLength > rootLength + 1e-9) return "the trunk is longer than the root";
    // The loop needs at least 8 vertices, and at least one vertex must lie beyond it.
    if (cervicalCount < 8 || cervicalCount >= mesh.GetVertexCount()) return "too few cervical or root vertices";
    for (const ZtPoint& p : mesh.GetPositions())
        if (!(std::abs(p.x) < kMaxCoordinate && std::abs(p.y) < kMaxCoordinate && std::abs(p.z) < kMaxCoordinate))
            return "a vertex lies outside the root's bounds";
    // The cervical loop on the ellipse of the plane z = 0.
    const double a = cervicalWidth / 2, b = cervicalDepth / 2;
    for (int k = 0; k < cervicalCount; ++k) {
        const ZtPoint& p = mesh.GetPos(k);
        // With width 10 and depth 8, a = 5 and b = 4, so the point (5, 0, 0) gives e = 1. Each of
        // the first cervicalCount vertices must be within 1e-3 of that and within 1e-4 of z = 0.
        const double e = (p.x / a) * (p.x / a) + (p.y / b) * (p.y / b);
        if (std::abs(p.z) > 1e-4 || std::abs(e - 1) > 1e-3) return "a cervical vertex is off the cervical ellipse";
    }
    // That loop, and nothing else, is the boundary; every other edge has two faces.
    if (mesh.GetNonManifoldEdgeCount() != 0) return "the root has edges of more than two faces";
    // A boundary count equal to the loop size, together with the check below that each loop edge
    // is a boundary, makes the loop the whole boundary.
    if (mesh.GetBoundaryEdgeCount() != cervicalCount) return "the root is open elsewhere than at the cervical loop";
    for (int k = 0; k < cervicalCount; ++k) {
        // The loop closes on itself: with 8 cervical vertices, vertex 7 pairs with vertex 0.
        const int e = mesh.GetEdgeIdFromVertex(k, (k + 1) % cervicalCount);
        if (e < 0 || !mesh.GetEdge(e).IsBoundary()) return "the cervical loop is not the root's boundary";
    }
    return {};
}

namespace ztstdroot {

// Encode checks nothing itself; WriteFile checks the roots before it calls this. Positions are
// stored as float, so the double coordinates lose precision on the way.
std::string Encode(const std::vector<ZtStdRoot>& roots)
{
    ztbin::Writer body;
    for (const ZtStdRoot& r : roots) {
        const std::size_t mark = body.BeginBlock(kRootTag);
        body.Put<std::uint8_t>(r.upper ? 1 : 0);
        body.Put<std::uint8_t>(std::uint8_t(r.position));
        body.Put<std::uint8_t>(std::uint8_t(r.rootCount));
        body.Put<double>(r.rootLength);
        body.Put<double>(r.cervicalWidth);
        body.Put<double>(r.cervicalDepth);
        body.Put<double>(r.trunkLength);
        body.Put<std::uint32_t>(std::uint32_t(r.cervicalCount));
        body.Put<std::uint32_t>(std::uint32_t(r.mesh.GetVertexCount()));
        for (const ZtPoint& p : r.mesh.GetPositions())
            for (double c : {p.x, p.y, p.z}) body.Put<float>(float(c));
        body.Put<std::uint32_t>(std::uint32_t(r.mesh.GetFaceCount()));
        for (const ZtTriangle& t : r.mesh.GetTriangles())
            for (int v : t) body.Put<std::uint32_t>(std::uint32_t(v));
        body.EndBlock(mark);
    }
    std::string out(kHead, kHeadSize);
    out += body.Buffer();
    ztbin::Writer trailer;
    trailer.PutBytes(kTrailerMagic, 4);
    // The length and the CRC cover the body alone, not the head.
    trailer.Put<std::uint64_t>(body.Size());
    trailer.Put<std::uint32_t>(ztbin::Crc32(body.Buffer().data(), body.Size()));
    out += trailer.Buffer();
    return out;
}

// `roots` is cleared first and assigned only once every block passes, so on any failure it stays
// empty.
bool Decode(const std::string& bytes, std::vector<ZtStdRoot>& roots, std::string* error)
{
    roots.clear();
    if (bytes.size() < kHeadSize || bytes.compare(0, kHeadSize, kHead) != 0)
        return Fail(error, "not a root data file");
    if (bytes.size() < kHeadSize + kTrailerSize) return Fail(error, "the root data file is truncated");
    // For example, 1000 bytes give a body of 1000 - 7 - 16 = 977 bytes.
    const std::size_t bodyLen = bytes.size() - kHeadSize - kTrailerSize;
    ztbin::Reader tr(bytes.data() + bytes.size() - kTrailerSize, kTrailerSize);
    char magic[4] = {};
    tr.GetBytes(magic, 4);
    const auto len = tr.Get<std::uint64_t>();
    const auto crc = tr.Get<std::uint32_t>();
    // A wrong magic or a length that does not match is reported as truncation.
    if (std::memcmp(magic, kTrailerMagic, 4) != 0 || len != bodyLen)
        return Fail(error, "the root data file is truncated");
    if (ztbin::Crc32(bytes.data() + kHeadSize, bodyLen) != crc) return Fail(error, "the root data file is damaged (checksum)");

    std::vector<ZtStdRoot> out;
    std::set<std::pair<bool, int>> seen;
    ztbin::Reader body(bytes.data() + kHeadSize, bodyLen);
    while (!body.AtEnd()) {
        std::uint32_t tag = 0;
        ztbin::Reader block;
        if (!body.NextBlock(tag, block)) return Fail(error, "the root data file has a damaged block");
        // Blocks with other tags are skipped, not refused.
        if (tag != kRootTag) continue;  // a block of a later version
        ZtStdRoot r;
        r.upper = block.Get<std::uint8_t>() != 0;
        r.position = block.Get<std::uint8_t>();
        r.rootCount = block.Get<std::uint8_t>();
        r.rootLength = block.Get<double>();
        r.cervicalWidth = block.Get<double>();
        r.cervicalDepth = block.Get<double>();
        r.trunkLength = block.Get<double>();
        r.cervicalCount = int(block.Get<std::uint32_t>());
        const std::uint32_t nv = block.Get<std::uint32_t>();
        // Each vertex takes 12 bytes (three floats), so a count larger than the bytes left can
        // hold is refused before anything is allocated. With 120 bytes left, at most 10 vertices
        // pass.
        if (!block.Ok() || nv > kMaxElements || nv > block.Left() / 12) return Fail(error, "a root's vertex count is damaged");
        std::vector<ZtPoint> pos(nv);
        for (ZtPoint& p : pos) {
            p.x = block.Get<float>();
            p.y = block.Get<float>();
            p.z = block.Get<float>();
        }
        const std::uint32_t nf = block.Get<std::uint32_t>();
        // A face also takes 12 bytes, three 32-bit vertex ids.
        if (!block.Ok() || nf > kMaxElements || nf > block.Left() / 12) return Fail(error, "a root's face count is damaged");
        std::vector<ZtTriangle> faces(nf);
        for (ZtTriangle& t : faces)
            for (int& v : t) {
                const std::uint32_t id = block.Get<std::uint32_t>();
                // Every id is checked against the vertex count before the mesh is built.
                if (id >= nv) return Fail(error, "a root's face names a vertex it does not have");
                v = int(id);
            }
        // A read that ran past the block's bytes shows here, after both loops.
        if (!block.Ok()) return Fail(error, "a root block is truncated");
        for (const ZtTriangle& t : faces)
            if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) return Fail(error, "a root's face repeats a vertex");
        if (!r.mesh.SetGeometry(std::move(pos), std::move(faces))) return Fail(error, "a root's mesh is damaged");
        if (const std::string why = r.Check(); !why.empty()) return Fail(error, Name(r) + ": " + why);
        // This check comes after Check, so a duplicate that is also unsound reports the unsound
        // part.
        if (!seen.insert({r.upper, r.position}).second) return Fail(error, Name(r) + " is given twice");
        out.push_back(std::move(r));
    }
    roots = std::move(out);
    return true;
}

// The write stops at the first root that fails Check, and nothing is written then.
bool WriteFile(const std::filesystem::path& file, const std::vector<ZtStdRoot>& roots, std::string* error)
{
    for (const ZtStdRoot& r : roots)
        if (const std::string why = r.Check(); !why.empty()) return Fail(error, Name(r) + ": " + why);
    return ztfile::WriteFileAtomically(file, Encode(roots), error);
}

// Every reason given is prefixed with the file's path.
bool ReadFile(const std::filesystem::path& file, std::vector<ZtStdRoot>& roots, std::string* error)
{
    roots.clear();
    std::string why;
    const auto bytes = ztfile::ReadWholeFile(file, &why);
    if (!bytes) return Fail(error, file.string() + ": " + why);
    if (!Decode(*bytes, roots, &why)) return Fail(error, file.string() + ": " + why);
    return true;
}

// Maps an FDI tooth number to a root position. In quadrants 1 to 4, teeth 1 to 8 keep their
// number. In quadrants 5 to 8, teeth 1 to 3 keep theirs and teeth 4 and 5 take position 6.
// Anything else gives 0; for example, 55 gives 6, 13 gives 3 and 19 gives 0.
int StdRootPosition(int fdi)
{
    const int q = fdi / 10, r = fdi % 10;
    if (q >= 1 && q <= 4) return r >= 1 && r <= 8 ? r : 0;
    if (q >= 5 && q <= 8) return r >= 1 && r <= 3 ? r : (r == 4 || r == 5 ? 6 : 0);
    return 0;
}

}  // namespace ztstdroot

namespace {

// ResetInstance destroys the manager that this holds, so a reference from GetInstance must not be
// kept across a reset.
std::unique_ptr<ZtStdRootMgr>& MgrInstance()
{
    static std::unique_ptr<ZtStdRootMgr> instance = std::make_unique<ZtStdRootMgr>();
    return instance;
}

}  // namespace

ZtStdRootMgr& ZtStdRootMgr::GetInstance() { return *MgrInstance(); }

void ZtStdRootMgr::ResetInstance() { MgrInstance() = std::make_unique<ZtStdRootMgr>(); }

// The file is read outside the lock, and then the map, path and error are replaced under it. A
// failed read leaves the map empty and the reason in GetError.
bool ZtStdRootMgr::Read(const std::filesystem::path& file)
{
    std::vector<ZtStdRoot> roots;
    std::string error;
    const bool ok = ztstdroot::ReadFile(file, roots, &error);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_roots.clear();
    m_path = file;
    m_error = ok ? std::string() : error;
    for (ZtStdRoot& r : roots) {
        const std::pair<bool, int> key{r.upper, r.position};
        // Keys are unique because Decode refuses duplicates. Roots are shared as const, so a root
        // handed out by GetRoot outlives a later Read.
        m_roots[key] = std::make_shared<const ZtStdRoot>(std::move(r));
    }
    return ok;
}

// A file that reads without error but holds no roots still counts as not loaded.
bool ZtStdRootMgr::IsLoaded() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_roots.empty();
}

std::string ZtStdRootMgr::GetError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

std::filesystem::path ZtStdRootMgr::GetPath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}

// For example, 24 gives upper position 4, and 75 gives lower position 6. A number that maps to
// position 0, or a root that was not loaded, gives null.
std::shared_ptr<const ZtStdRoot> ZtStdRootMgr::GetRoot(int fdi) const
{
    const int position = ztstdroot::StdRootPosition(fdi);
    if (position == 0) return nullptr;
    const int q = fdi / 10;
    // Quadrants 1, 2, 5 and 6 are the upper jaw.
    const bool upper = q == 1 || q == 2 || q == 5 || q == 6;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_roots.find({upper, position});
    return it == m_roots.end() ? nullptr : it->second;
}

int ZtStdRootMgr::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_roots.size());
}
