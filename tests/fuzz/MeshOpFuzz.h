#pragma once
// What the fuzz targets of the mesh operations share: the input format (a
// mesh, hostile edits of it, then the operation's parameters), the seed
// writer of that format, and the contract every operation keeps
// (OpContract.h, shared with the unit tests). A broken contract aborts with
// a line on standard error, which libFuzzer reports as a crash and keeps the
// input.
//
// Input format (little-endian; a reader past the end reads zeros, so any
// byte string is an input and a seed may stop after its mesh):
//   u16 vertex count (kMaxVertices at most: more are not read), then x, y, z as f32 each
//   u16 face count (at most kMaxFaces), then three u16 vertex ids each
//       (taken modulo the vertex count; faces repeating a vertex are skipped)
//   u8  edit count (at most kMaxEdits), each: u8 kind, u16 a, b, c
//   the operation's parameters (Param, IntParam, Byte ...)
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "OpContract.h"
#include "ZtMesh.h"
#include "ZtOpResult.h"

namespace fuzz {

constexpr int kMaxVertices = 3000;
constexpr int kMaxFaces = 6000;
constexpr int kMaxEdits = 12;

[[noreturn]] inline void Broken(const char* op, const std::string& what)
{
    std::fprintf(stderr, "contract broken by %s: %s\n", op, what.c_str());
    std::abort();
}

// ---------------------------------------------------------------- reading

class Reader
{
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool AtEnd() const { return m_pos >= m_size; }
    std::uint8_t U8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::uint16_t U16()
    {
        const std::uint16_t lo = U8();
        return std::uint16_t(lo | (std::uint16_t(U8()) << 8));
    }
    std::uint32_t U32()
    {
        const std::uint32_t lo = U16();
        return lo | (std::uint32_t(U16()) << 16);
    }
    float F32() { return std::bit_cast<float>(U32()); }
    double F64()
    {
        const std::uint64_t lo = U32();
        return std::bit_cast<double>(lo | (std::uint64_t(U32()) << 32));
    }
    bool Bool() { return U8() & 1; }

    // A parameter the way a hostile caller gives it: mostly the typical
    // value (always, past the end), else a scaled, negative, zero, NaN,
    // infinite, huge or tiny one, or any double.
    double Param(double typical)
    {
        switch (U8() % 16) {
        case 1: return typical * (double(U8()) / 32.0);
        case 2: return -typical;
        case 3: return 0.0;
        case 4: return std::numeric_limits<double>::quiet_NaN();
        case 5: return std::numeric_limits<double>::infinity();
        case 6: return -std::numeric_limits<double>::infinity();
        case 7: return 4.7e96;
        case 8: return 5e9;
        case 9: return 1e-300;
        case 10: return F64();
        case 11: return typical * std::ldexp(1.0, int(std::int8_t(U8())) / 4);
        default: return typical;
        }
    }
    int IntParam(int typical)
    {
        switch (U8() % 8) {
        case 1: return int(U8());
        case 2: return -typical - 1;
        case 3: return std::numeric_limits<int>::max();
        case 4: return std::numeric_limits<int>::min();
        case 5: return int(U16());
        default: return typical;
        }
    }
    // A point: mostly `typical`, else one of hostile coordinates.
    ZtPoint PointParam(const ZtPoint& typical) { return {Param(typical.x), Param(typical.y), Param(typical.z)}; }
    ZtVector VectorParam(const ZtVector& typical) { return {Param(typical.x), Param(typical.y), Param(typical.z)}; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// The hostile edits of a decoded mesh.
enum EditKind : std::uint8_t
{
    kWeld = 0,        // vertex a moves onto vertex b (two vertices at one place)
    kSplit = 1,       // face b's corner a goes to a new vertex at the same place
    kScale = 2,       // every position times 2^(int8 a): huge or tiny coordinates
    kAddFace = 3,     // a face (a, b, c): fans on an edge, repeated faces
    kRemoveFace = 4,  // face a goes
    kFlatten = 5,     // vertex a moves to the middle of b and c: faces without area
    kApart = 6,       // a copy of the whole mesh 2^(a % 40) mm along x: pieces apart
    kStyle = 7,       // face a takes style b % 5
    kNudge = 8,       // vertex a moves to 1e-9 mm from vertex b
    kEditKinds = 9,
};

// The start of every target: logs off once, a reader on the input.
inline Reader Begin(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (QuietLogs(), true);
    (void)quiet;
    return Reader(data, size);
}

// Decodes a mesh and its edits; false for an input whose positions are not
// finite (no reader hands such a mesh on).
inline bool ReadMesh(Reader& in, ZtMesh& mesh)
{
    const int nv = std::min<int>(in.U16(), kMaxVertices);
    std::vector<ZtPoint> pos;
    pos.reserve(size_t(nv));
    for (int v = 0; v < nv; ++v) {
        const double x = in.F32(), y = in.F32(), z = in.F32();
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
        pos.emplace_back(x, y, z);
    }
    const int nf = std::min<int>(in.U16(), kMaxFaces);
    std::vector<ZtTriangle> faces;
    std::vector<int> styles;
    for (int f = 0; f < nf; ++f) {
        ZtTriangle t{};
        for (int& v : t) v = nv ? int(in.U16() % nv) : 0;
        if (nv && t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) faces.push_back(t);
    }
    styles.assign(faces.size(), 0);
    const int edits = in.U8() % (kMaxEdits + 1);
    for (int k = 0; k < edits; ++k) {
        const int kind = in.U8() % kEditKinds;
        const int a = in.U16(), b = in.U16(), c = in.U16();
        const int n = int(pos.size()), m = int(faces.size());
        switch (kind) {
        case kWeld:
            if (n) pos[size_t(a % n)] = pos[size_t(b % n)];
            break;
        case kSplit:
            if (n && m) {
                ZtTriangle& t = faces[size_t(b % m)];
                int& corner = t[size_t(a % 3)];
                pos.push_back(pos[size_t(corner)]);
                corner = n;
            }
            break;
        case kScale: {
            const double s = std::ldexp(1.0, int(std::int8_t(a & 0xff)));
            for (ZtPoint& p : pos) p = ZtPoint(p.x * s, p.y * s, p.z * s);
            break;
        }
        case kAddFace:
            if (n >= 3 && a % n != b % n && b % n != c % n && a % n != c % n && m < kMaxFaces) {
                faces.push_back({a % n, b % n, c % n});
                styles.push_back(0);
            }
            break;
        case kRemoveFace:
            if (m) {
                faces.erase(faces.begin() + a % m);
                styles.erase(styles.begin() + a % m);
            }
            break;
        case kFlatten:
            if (n) {
                const ZtPoint& p = pos[size_t(b % n)];
                const ZtPoint& q = pos[size_t(c % n)];
                pos[size_t(a % n)] = ZtPoint((p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2);
            }
            break;
        case kApart:
            if (n && 2 * n <= kMaxVertices && 2 * m <= kMaxFaces) {
                const double d = std::ldexp(1.0, a % 40);
                for (int v = 0; v < n; ++v) pos.emplace_back(pos[size_t(v)].x + d, pos[size_t(v)].y, pos[size_t(v)].z);
                for (int f = 0; f < m; ++f) {
                    const ZtTriangle& t = faces[size_t(f)];
                    faces.push_back({t[0] + n, t[1] + n, t[2] + n});
                    styles.push_back(styles[size_t(f)]);
                }
            }
            break;
        case kStyle:
            if (m) styles[size_t(a % m)] = b % 5;
            break;
        case kNudge:
            if (n) {
                const ZtPoint& p = pos[size_t(b % n)];
                pos[size_t(a % n)] = ZtPoint(p.x + 1e-9, p.y, p.z - 1e-9);
            }
            break;
        }
    }
    for (const ZtPoint& p : pos)
        if (!p.IsFinite()) return false;
    // VARNELLO_FUZZ_DUMP=1 writes each mesh read as OBJ lines on standard
    // error (running one input by hand).
    static const bool dump = std::getenv("VARNELLO_FUZZ_DUMP") != nullptr;
    if (dump) {
        for (const ZtPoint& p : pos) std::fprintf(stderr, "v %.17g %.17g %.17g\n", p.x, p.y, p.z);
        for (const ZtTriangle& t : faces) std::fprintf(stderr, "f %d %d %d\n", t[0] + 1, t[1] + 1, t[2] + 1);
    }
    return mesh.SetGeometry(std::move(pos), std::move(faces), std::move(styles));
}

// ---------------------------------------------------------------- seeds

inline void PutU8(std::string& out, int v) { out.push_back(char(std::uint8_t(v))); }
inline void PutU16(std::string& out, int v)
{
    PutU8(out, v & 0xff);
    PutU8(out, (v >> 8) & 0xff);
}
inline void PutF32(std::string& out, double v)
{
    const std::uint32_t b = std::bit_cast<std::uint32_t>(float(v));
    PutU16(out, int(b & 0xffff));
    PutU16(out, int(b >> 16));
}
// The mesh in the input format, without edits (its styles are not written).
inline void PutMesh(std::string& out, const ZtMesh& mesh)
{
    PutU16(out, mesh.GetVertexCount());
    for (const ZtPoint& p : mesh.GetPositions()) {
        PutF32(out, p.x);
        PutF32(out, p.y);
        PutF32(out, p.z);
    }
    PutU16(out, mesh.GetFaceCount());
    for (const ZtTriangle& t : mesh.GetTriangles())
        for (int v : t) PutU16(out, v);
    PutU8(out, 0);
}

// A parameter written as itself (Reader::Param's "any double"), and one
// left at its typical value.
inline void PutParam(std::string& out, double v)
{
    PutU8(out, 10);
    const std::uint64_t b = std::bit_cast<std::uint64_t>(v);
    for (int k = 0; k < 8; ++k) PutU8(out, int((b >> (8 * k)) & 0xff));
}
inline void PutTypical(std::string& out) { PutU8(out, 0); }

// ---------------------------------------------------------------- the contract
// (OpContract.h), broken: an abort with the reason.

using contract::Capture;
using contract::MeshBytes;
using contract::MeshImage;

inline void CheckSound(const char* op, const ZtMesh& after, const MeshImage* before = nullptr)
{
    if (std::string why = contract::Unsound(after, before); !why.empty()) Broken(op, why);
}

inline void CheckOp(const char* op, const MeshImage& before, const ZtMesh& after, const ZtOpResult& r)
{
    // VARNELLO_FUZZ_VERBOSE=1 tells what each operation came to (running one input by hand).
    static const bool verbose = std::getenv("VARNELLO_FUZZ_VERBOSE") != nullptr;
    if (verbose) std::fprintf(stderr, "%s: %s, %s\n", op, ZtOpStatusName(r.status), r.log.c_str());
    if (std::string why = contract::Broken(before, after, r); !why.empty()) Broken(op, why);
}

// Positions a headless query handed out: all finite.
inline void CheckFinite(const char* op, const std::vector<ZtPoint>& pts)
{
    for (const ZtPoint& p : pts)
        if (!p.IsFinite()) Broken(op, "a position that is not finite");
}

}  // namespace fuzz
