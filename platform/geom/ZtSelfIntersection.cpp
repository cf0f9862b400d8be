#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/intersections.h>

#include "ZtSelfIntersection.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "ZtHugePages.h"
#include "ZtKeptScratch.h"
#include "ZtThreadPool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ztgeom {

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using P3 = K::Point_3;

P3 ToCgal(const ZtPoint& p) { return P3(p.x, p.y, p.z); }

struct Box
{
    double lo[3], hi[3];
};

// A box in floats holding the box in doubles: each side rounded outwards.
struct FloatBox
{
    float lo[3], hi[3];
};

FloatBox Widened(const Box& b)
{
    FloatBox w;
    for (int k = 0; k < 3; ++k)
    {
        if (std::isnan(b.lo[k]) || std::isnan(b.hi[k]))
        {
            // A box without order meets every other, as the test in doubles has it.
            w.lo[k] = -std::numeric_limits<float>::infinity();
            w.hi[k] = std::numeric_limits<float>::infinity();
            continue;
        }
        w.lo[k] = float(b.lo[k]);
        if (double(w.lo[k]) > b.lo[k]) w.lo[k] = std::nextafter(w.lo[k], -std::numeric_limits<float>::infinity());
        w.hi[k] = float(b.hi[k]);
        if (double(w.hi[k]) < b.hi[k]) w.hi[k] = std::nextafter(w.hi[k], std::numeric_limits<float>::infinity());
    }
    return w;
}

bool Overlap(const Box& a, const Box& b)
{
    for (int k = 0; k < 3; ++k)
        if (a.hi[k] < b.lo[k] || b.hi[k] < a.lo[k]) return false;
    return true;
}

// fn(t) for each part t of `parts`, on the program's worker threads.
template <class Fn>
void ForParts(int parts, Fn&& fn)
{
    ztpool::Run(parts, fn);
}

// The sign of the orientation of d against the plane through a, b, c when
// double arithmetic is sure of it (Shewchuk's static bound), else 0. Only
// used to rule pairs out: an unsure sign goes to the exact test.
int SureOrientation(const ZtPoint& a, const ZtPoint& b, const ZtPoint& c, const ZtPoint& d)
{
    const double adx = a.x - d.x, bdx = b.x - d.x, cdx = c.x - d.x;
    const double ady = a.y - d.y, bdy = b.y - d.y, cdy = c.y - d.y;
    const double adz = a.z - d.z, bdz = b.z - d.z, cdz = c.z - d.z;
    const double bc = bdy * cdz - bdz * cdy, ca = cdy * adz - cdz * ady, ab = ady * bdz - adz * bdy;
    const double det = adx * bc + bdx * ca + cdx * ab;
    const double permanent = (std::fabs(bdy * cdz) + std::fabs(bdz * cdy)) * std::fabs(adx) +
                             (std::fabs(cdy * adz) + std::fabs(cdz * ady)) * std::fabs(bdx) +
                             (std::fabs(ady * bdz) + std::fabs(adz * bdy)) * std::fabs(cdx);
    constexpr double kEps = 1.1102230246251565e-16;  // 2^-53
    constexpr double kBound = (7.0 + 56.0 * kEps) * kEps;
    if (det > kBound * permanent) return 1;
    if (det < -kBound * permanent) return -1;
    return 0;
}

// The plane of a face made ready for SureOrientation(a, b, c, d) against
// many points d: the same determinant, det[a - d, b - d, c - d] =
// (a - d) . ((b - a) x (c - a)), taken from the differences b - a and c - a
// once. Each of the three difference vectors is one rounded subtraction of
// the input, as in Shewchuk's evaluation, so his bound holds as it is.
struct Plane
{
    ZtPoint a;
    double n[3];     // (b - a) x (c - a), rounded
    double perm[3];  // the magnitudes of its terms, for the bound

    void Make(const ZtPoint& pa, const ZtPoint& b, const ZtPoint& c)
    {
        a = pa;
        const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        n[0] = uy * vz - uz * vy;
        n[1] = uz * vx - ux * vz;
        n[2] = ux * vy - uy * vx;
        perm[0] = std::fabs(uy * vz) + std::fabs(uz * vy);
        perm[1] = std::fabs(uz * vx) + std::fabs(ux * vz);
        perm[2] = std::fabs(ux * vy) + std::fabs(uy * vx);
    }
    // The view along axis k surely shows the face turning one way (Shewchuk's
    // bound for the 2D orientation): the face's normal surely has a
    // component along k.
    bool SurelyFaces(int k) const
    {
        constexpr double kEps = 1.1102230246251565e-16;  // 2^-53
        constexpr double kBound2 = (3.0 + 16.0 * kEps) * kEps;
        return std::fabs(n[k]) > kBound2 * perm[k];
    }
    // Some view surely shows an area: the corners are surely not on one line.
    bool SurelyHasArea() const { return SurelyFaces(0) || SurelyFaces(1) || SurelyFaces(2); }
    // SureOrientation(a, b, c, d).
    int Side(const ZtPoint& d) const
    {
        const double wx = a.x - d.x, wy = a.y - d.y, wz = a.z - d.z;
        const double det = wx * n[0] + wy * n[1] + wz * n[2];
        const double permanent = std::fabs(wx) * perm[0] + std::fabs(wy) * perm[1] + std::fabs(wz) * perm[2];
        constexpr double kEps = 1.1102230246251565e-16;  // 2^-53
        constexpr double kBound = (7.0 + 56.0 * kEps) * kEps;
        if (det > kBound * permanent) return 1;
        if (det < -kBound * permanent) return -1;
        return 0;
    }
};

// Whether segment p-q surely misses triangle a, b, c (whose plane is given):
// both ends on one side of its plane, or crossing the plane surely outside
// the triangle.
bool SurelyMisses(const Plane& plane, const ZtPoint& a, const ZtPoint& b, const ZtPoint& c, const ZtPoint& p,
                  const ZtPoint& q)
{
    const int sp = plane.Side(p), sq = plane.Side(q);
    if (sp == 0 || sq == 0) return false;
    if (sp == sq) return true;
    const int o[3] = {SureOrientation(p, q, a, b), SureOrientation(p, q, b, c), SureOrientation(p, q, c, a)};
    bool pos = false, neg = false;
    for (int v : o)
    {
        pos |= v > 0;
        neg |= v < 0;
    }
    return pos && neg;
}

// What two faces that meet are: not meeting, an intersection or an overlap.
enum Meet
{
    kApart = 0,
    kIntersect = 1,
    kOverlap = 2,
    kUnsure = 3,  // for the exact test to say
};

// Two triangles sharing no corner, as far as sure signs tell: apart when one
// lies wholly on one side of the other's plane; otherwise each straddles the
// other's plane, and they cross exactly when one of the edges that cross a
// plane passes inside the triangle of that plane.
Meet SureDisjointPair(const Plane& planeA, const ZtPoint& a0, const ZtPoint& a1, const ZtPoint& a2,
                      const Plane& planeB, const ZtPoint& b0, const ZtPoint& b1, const ZtPoint& b2)
{
    const ZtPoint* const pa[3] = {&a0, &a1, &a2};
    const ZtPoint* const pb[3] = {&b0, &b1, &b2};
    int sa[3], sb[3];
    for (int i = 0; i < 3; ++i)
    {
        sa[i] = planeB.Side(*pa[i]);
        if (sa[i] == 0) return kUnsure;
    }
    // One face wholly on one side of the other's plane: apart.
    if (sa[0] == sa[1] && sa[1] == sa[2]) return kApart;
    for (int i = 0; i < 3; ++i)
    {
        sb[i] = planeA.Side(*pb[i]);
        if (sb[i] == 0) return kUnsure;
    }
    if ((sa[0] == sa[1] && sa[1] == sa[2]) || (sb[0] == sb[1] && sb[1] == sb[2])) return kApart;
    const auto crossing = [](const ZtPoint* const (&e)[3], const int (&s)[3], const ZtPoint* const (&t)[3]) {
        Meet m = kApart;
        for (int i = 0; i < 3; ++i)
        {
            if (s[i] == s[(i + 1) % 3]) continue;
            const ZtPoint& p = *e[i];
            const ZtPoint& q = *e[(i + 1) % 3];
            const int o[3] = {SureOrientation(p, q, *t[0], *t[1]), SureOrientation(p, q, *t[1], *t[2]),
                              SureOrientation(p, q, *t[2], *t[0])};
            if (o[0] == 0 || o[1] == 0 || o[2] == 0)
            {
                const bool mixed = (o[0] > 0 || o[1] > 0 || o[2] > 0) && (o[0] < 0 || o[1] < 0 || o[2] < 0);
                if (!mixed) m = kUnsure;
                continue;
            }
            if (o[0] == o[1] && o[1] == o[2]) return kIntersect;
        }
        return m;
    };
    const Meet ma = crossing(pa, sa, pb);
    if (ma == kIntersect) return kIntersect;
    const Meet mb = crossing(pb, sb, pa);
    if (mb == kIntersect) return kIntersect;
    return ma == kUnsure || mb == kUnsure ? kUnsure : kApart;
}

// Vertices around which no two faces meet anywhere but at the vertex: its
// faces form one fan, oriented alike, that seen along one coordinate axis
// turns once round the vertex with every face surely facing that axis. Seen
// so, the faces lie in sectors round the vertex that do not overlap, and two
// faces not side by side in the fan share only the vertex in the view, so
// in space too. (Faces side by side share an edge and are tested as such.)
// Per vertex, 1 for such a vertex.
//
// Per face, the coordinate axes it surely faces (Plane::SurelyFaces): bit
// 2k for the positive way of axis k, bit 2k + 1 for the negative; none for
// a face without area.
unsigned char Facing(const Plane& p)
{
    unsigned char m = 0;
    for (int k = 0; k < 3; ++k)
        if (p.SurelyFaces(k)) m |= static_cast<unsigned char>(p.n[k] > 0 ? 1u << (2 * k) : 2u << (2 * k));
    return m;
}

// The flags go to `plain` (sized to the vertices here).
const char* PlainFans(const ZtMesh& mesh, const unsigned char* facing, int threads, zthuge::Vector<char>& plainFlags)
{
    const ZtMeshTopology& topo = mesh.GetTopology();
    const int nv = mesh.GetVertexCount();
    plainFlags.resize(size_t(nv));
    char* const plain = plainFlags.data();
    const auto fan = [&](int v) -> bool {
        const int begin = topo.vertexFaceStart[size_t(v)], end = topo.vertexFaceStart[size_t(v) + 1];
        const int count = end - begin;
        if (count < 3) return false;
        const int* faces = topo.vertexFaces.data() + begin;
        // The axis every face surely faces, one way for all: the first
        // such axis.
        unsigned all = 63;
        for (int i = 0; i < count; ++i) all &= facing[size_t(faces[i])];
        if (!all) return false;
        const int axis = (all & 3) ? 0 : ((all & 12) ? 1 : 2);
        const int sign = (all >> (2 * axis)) & 1 ? 1 : -1;
        // Face (v, a, b) gives the ring round v its side from a to b. The
        // faces make one fan when every edge v-b has exactly two faces, one
        // running into b and one out of it (each b once among the sides'
        // ends and once among their starts), and the sides close into one
        // loop. Seen along the axis, every side turns the same way round v
        // (its face surely faces the axis), so each loop winds round v at
        // least once: a ring that crosses the ray from v once is one loop.
        int after[64], before[64];
        if (count > 64) return false;
        for (int i = 0; i < count; ++i)
        {
            const ZtTriangle& t = mesh.GetFaceVtx(faces[i]);
            const int k = t[0] == v ? 0 : (t[1] == v ? 1 : 2);
            after[i] = t[size_t((k + 1) % 3)];
            before[i] = t[size_t((k + 2) % 3)];
        }
        bool once = true;
        for (int i = 0; i < count; ++i)
        {
            int starts = 0, ends = 0;
            for (int j = 0; j < count; ++j)
            {
                starts += after[j] == before[i];
                ends += before[j] == before[i];
            }
            once &= starts == 1 && ends == 1;
        }
        if (!once) return false;
        // The crossings of the ray from the vertex along the first axis of
        // the view (exact signs of differences).
        const int q = (axis + 2) % 3;  // the view's second axis: y for z, z for x, x for y
        const double vq = mesh.GetPos(v)[q];
        int crossings = 0;
        for (int i = 0; i < count; ++i)
        {
            const double from = mesh.GetPos(after[i])[q] - vq, to = mesh.GetPos(before[i])[q] - vq;
            crossings += sign > 0 ? (from < 0 && to >= 0) : (to < 0 && from >= 0);
        }
        return crossings == 1;
    };
    ForParts(threads, [&](int t) {
        for (int v = int(int64_t(nv) * t / threads); v < int(int64_t(nv) * (t + 1) / threads); ++v)
            plain[size_t(v)] = fan(v) ? 1 : 0;
    });
    return plain;
}

class PairTest
{
public:
    PairTest(const ZtMesh& mesh, const Plane* planes) : m_mesh(mesh), m_planes(planes) {}
    // Without the faces' planes made beforehand (a few faces checked): each
    // test makes the two it needs.
    explicit PairTest(const ZtMesh& mesh) : m_mesh(mesh), m_planes(nullptr) {}

    Meet operator()(int fa, int fb) const
    {
        const ZtTriangle& a = m_mesh.GetFaceVtx(fa);
        const ZtTriangle& b = m_mesh.GetFaceVtx(fb);
        int shared = 0, ia = -1, ib = -1;
        int sa[3] = {0, 0, 0}, sb[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (a[size_t(i)] == b[size_t(j)])
                {
                    ++shared;
                    sa[i] = sb[j] = 1;
                    ia = i;
                    ib = j;
                }
        if (shared == 3) return kOverlap;
        const ZtPoint& a0 = m_mesh.GetPos(a[0]);
        const ZtPoint& a1 = m_mesh.GetPos(a[1]);
        const ZtPoint& a2 = m_mesh.GetPos(a[2]);
        const ZtPoint& b0 = m_mesh.GetPos(b[0]);
        const ZtPoint& b1 = m_mesh.GetPos(b[1]);
        const ZtPoint& b2 = m_mesh.GetPos(b[2]);
        // Most pairs a box test lets through are ruled out here: a face wholly
        // on one side of the other's plane (beyond a shared corner) meets it
        // nowhere else.
        Plane ownA, ownB;
        if (!m_planes)
        {
            ownA.Make(a0, a1, a2);
            ownB.Make(b0, b1, b2);
        }
        const Plane& planeA = m_planes ? m_planes[size_t(fa)] : ownA;
        const Plane& planeB = m_planes ? m_planes[size_t(fb)] : ownB;
        if (shared == 0)
        {
            const Meet sure = SureDisjointPair(planeA, a0, a1, a2, planeB, b0, b1, b2);
            if (sure != kUnsure) return sure;
        }
        else if (shared == 2)
        {
            // Neighbours across an edge surely not in one plane only touch.
            for (int i = 0; i < 3; ++i)
                if (!sb[i] && planeA.Side(m_mesh.GetPos(b[size_t(i)])) != 0) return kApart;
        }
        else if (shared == 1)
        {
            if (SurelyMisses(planeA, a0, a1, a2, m_mesh.GetPos(b[size_t((ib + 1) % 3)]),
                             m_mesh.GetPos(b[size_t((ib + 2) % 3)])) &&
                SurelyMisses(planeB, b0, b1, b2, m_mesh.GetPos(a[size_t((ia + 1) % 3)]),
                             m_mesh.GetPos(a[size_t((ia + 2) % 3)])))
                return kApart;
        }
        const P3 pa[3] = {ToCgal(a0), ToCgal(a1), ToCgal(a2)};
        const P3 pb[3] = {ToCgal(b0), ToCgal(b1), ToCgal(b2)};
        if (shared == 2)
        {
            // Neighbours across an edge meet only when folded onto each other.
            int ra = 0, rb = 0;
            for (int i = 0; i < 3; ++i)
            {
                if (!sa[i]) ra = i;
                if (!sb[i]) rb = i;
            }
            const P3& u = pa[(ra + 1) % 3];
            const P3& v = pa[(ra + 2) % 3];
            if (CGAL::coplanar(u, v, pa[ra], pb[rb]) &&
                CGAL::coplanar_orientation(u, v, pa[ra], pb[rb]) == CGAL::POSITIVE)
                return kOverlap;
            return kApart;
        }
        const K::Triangle_3 ta(pa[0], pa[1], pa[2]);
        const K::Triangle_3 tb(pb[0], pb[1], pb[2]);
        bool meet = false;
        if (shared == 1)
        {
            const K::Segment_3 sA(pa[(ia + 1) % 3], pa[(ia + 2) % 3]);
            const K::Segment_3 sB(pb[(ib + 1) % 3], pb[(ib + 2) % 3]);
            meet = CGAL::do_intersect(ta, sB) || CGAL::do_intersect(tb, sA);
        }
        else
        {
            meet = CGAL::do_intersect(ta, tb);
        }
        if (!meet) return kApart;
        for (const P3& q : pb)
            if (CGAL::orientation(pa[0], pa[1], pa[2], q) != CGAL::COPLANAR) return kIntersect;
        return kOverlap;
    }

private:
    const ZtMesh& m_mesh;
    const Plane* m_planes;
};

// The faces' boxes sorted into a grid of cubes, each face listed in every
// cell its box touches, with the range of cells it touches.
class Grid
{
public:
    struct Range
    {
        int lo[3], hi[3];
    };

    Grid() = default;
    // Boxes of doubles or floats, in a vector or a span.
    template <class Boxes, class Faces>
    Grid(const Boxes& boxes, const Faces& faces)
    {
        Make(boxes, faces);
    }
    // Made anew for these boxes (the arrays keep their room).
    template <class Boxes, class Faces>
    void Make(const Boxes& boxes, const Faces& faces)
    {
        m_ranges.resize(boxes.size());  // read only where written
        m_start.clear();
        m_items.clear();
        m_lo[0] = m_lo[1] = m_lo[2] = 0;
        m_cell = 1;
        m_n[0] = m_n[1] = m_n[2] = 1;
        if (faces.empty()) return;
        double extent[3], hi[3];
        for (int k = 0; k < 3; ++k)
        {
            m_lo[k] = std::numeric_limits<double>::infinity();
            hi[k] = -m_lo[k];
        }
        // Cells about twice the mean face size: a face touches a few cells
        // and a cell holds a few faces.
        double mean = 0;
        for (int f : faces)
        {
            const auto& b = boxes[size_t(f)];
            for (int k = 0; k < 3; ++k)
            {
                m_lo[k] = std::min(m_lo[k], double(b.lo[k]));
                hi[k] = std::max(hi[k], double(b.hi[k]));
            }
            mean += std::max({double(b.hi[0]) - double(b.lo[0]), double(b.hi[1]) - double(b.lo[1]),
                              double(b.hi[2]) - double(b.lo[2])});
        }
        for (int k = 0; k < 3; ++k) extent[k] = hi[k] - m_lo[k];
        mean /= double(faces.size());
        const double diag = std::sqrt(extent[0] * extent[0] + extent[1] * extent[1] + extent[2] * extent[2]);
        m_cell = std::max({2.0 * mean, diag * 1e-6, 1e-12});
        // At most about two cells per face: a scan is a surface, most cells of
        // its box stay empty.
        const double limit = 2.0 * double(faces.size()) + 64.0;
        for (;;)
        {
            double cells = 1;
            for (int k = 0; k < 3; ++k)
            {
                m_n[k] = std::max(1, int(std::min(extent[k] / m_cell, 1e6)) + 1);
                cells *= m_n[k];
            }
            if (cells <= limit) break;
            m_cell *= std::cbrt(cells / limit) * 1.01;
        }
        const size_t cellCount = size_t(m_n[0]) * size_t(m_n[1]) * size_t(m_n[2]);
        m_start.assign(cellCount + 1, 0);
        for (int f : faces)
        {
            Range& r = m_ranges[size_t(f)];
            for (int k = 0; k < 3; ++k)
            {
                r.lo[k] = Index(double(boxes[size_t(f)].lo[k]), k);
                r.hi[k] = Index(double(boxes[size_t(f)].hi[k]), k);
            }
            ForCells(r, [&](size_t c) { ++m_start[c + 1]; });
        }
        for (size_t c = 0; c < cellCount; ++c) m_start[c + 1] += m_start[c];
        m_items.resize(m_start[cellCount]);
        m_fill.assign(m_start.begin(), m_start.end() - 1);
        for (int f : faces)
            ForCells(m_ranges[size_t(f)], [&](size_t c) { m_items[m_fill[c]++] = f; });
    }

    size_t CellCount() const { return m_start.empty() ? 0 : m_start.size() - 1; }
    // The cells a box outside the grid's faces reaches, clamped to the grid.
    void CellRange(const Box& b, int lo[3], int hi[3]) const
    {
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = Index(b.lo[k], k);
            hi[k] = Index(b.hi[k], k);
        }
    }
    size_t Cell(int x, int y, int z) const
    {
        const int i[3] = {x, y, z};
        return Linear(i);
    }
    const int* Begin(size_t c) const { return m_items.data() + m_start[c]; }
    const int* End(size_t c) const { return m_items.data() + m_start[c + 1]; }
    const Range& RangeOf(int f) const { return m_ranges[size_t(f)]; }
    // The cell's place along each axis.
    void Place(size_t c, int i[3]) const
    {
        i[0] = int(c % size_t(m_n[0]));
        c /= size_t(m_n[0]);
        i[1] = int(c % size_t(m_n[1]));
        i[2] = int(c / size_t(m_n[1]));
    }

private:
    int Index(double x, int k) const
    {
        const double t = (x - m_lo[k]) / m_cell;
        return std::clamp(int(t), 0, m_n[k] - 1);
    }
    size_t Linear(const int i[3]) const
    {
        return (size_t(i[2]) * size_t(m_n[1]) + size_t(i[1])) * size_t(m_n[0]) + size_t(i[0]);
    }
    template <class F>
    void ForCells(const Range& r, F&& f) const
    {
        int i[3];
        for (i[2] = r.lo[2]; i[2] <= r.hi[2]; ++i[2])
            for (i[1] = r.lo[1]; i[1] <= r.hi[1]; ++i[1])
                for (i[0] = r.lo[0]; i[0] <= r.hi[0]; ++i[0]) f(Linear(i));
    }

    double m_lo[3] = {0, 0, 0};
    double m_cell = 1;
    int m_n[3] = {1, 1, 1};
    zthuge::Vector<Range> m_ranges;
    zthuge::Vector<std::uint32_t> m_start, m_fill;
    zthuge::Vector<int> m_items;
};

// The faces of one grid cell side by side, one array per field, four at a
// time: their boxes widened to floats (a pair the wider boxes let through
// more goes to the exact test, which rules it out), their plain corner
// numbers, and which of the cell's axes their boxes start on (bit k).
class CellItems
{
public:
    void Clear() { m_count = 0; }
    void Add(const FloatBox& b, const std::array<int, 3>& corners, int face, int startsHere)
    {
        // Room for this item and four lanes past the last.
        if (m_count + 5 > m_face.size()) Grow(m_count + 5);
        const size_t i = m_count++;
        for (int k = 0; k < 3; ++k)
        {
            m_lo[k][i] = b.lo[k];
            m_hi[k][i] = b.hi[k];
            m_corner[k][i] = corners[size_t(k)];
        }
        m_face[i] = face;
        m_starts[i] = startsHere;
    }
    // fn(face a, face b) for every pair whose boxes meet, that starts here
    // along every axis and shares no plain corner; stops when fn says so
    // and returns true then.
    template <class Fn>
    bool ForPairs(Fn&& fn)
    {
        // Lanes past the last item never pass: an empty box, no start.
        for (size_t i = m_count; i < m_count + 4; ++i)
        {
            for (int k = 0; k < 3; ++k)
            {
                m_lo[k][i] = std::numeric_limits<float>::infinity();
                m_hi[k][i] = -std::numeric_limits<float>::infinity();
                m_corner[k][i] = -1;
            }
            m_starts[i] = 0;
        }
        for (size_t i = 0; i + 1 < m_count; ++i)
        {
#if defined(__SSE2__)
            const __m128 alo0 = _mm_set1_ps(m_lo[0][i]), alo1 = _mm_set1_ps(m_lo[1][i]), alo2 = _mm_set1_ps(m_lo[2][i]);
            const __m128 ahi0 = _mm_set1_ps(m_hi[0][i]), ahi1 = _mm_set1_ps(m_hi[1][i]), ahi2 = _mm_set1_ps(m_hi[2][i]);
            const __m128i ac0 = _mm_set1_epi32(m_corner[0][i]), ac1 = _mm_set1_epi32(m_corner[1][i]),
                          ac2 = _mm_set1_epi32(m_corner[2][i]);
            const __m128i ast = _mm_set1_epi32(m_starts[i]), all = _mm_set1_epi32(7);
            for (size_t j = i + 1; j < m_count; j += 4)
            {
                __m128 box = _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(&m_lo[0][j]), ahi0),
                                        _mm_cmple_ps(alo0, _mm_loadu_ps(&m_hi[0][j])));
                box = _mm_and_ps(box, _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(&m_lo[1][j]), ahi1),
                                                 _mm_cmple_ps(alo1, _mm_loadu_ps(&m_hi[1][j]))));
                box = _mm_and_ps(box, _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(&m_lo[2][j]), ahi2),
                                                 _mm_cmple_ps(alo2, _mm_loadu_ps(&m_hi[2][j]))));
                const __m128i starts = _mm_cmpeq_epi32(
                    _mm_or_si128(ast, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&m_starts[j]))), all);
                int mask = _mm_movemask_ps(_mm_and_ps(box, _mm_castsi128_ps(starts)));
                if (!mask) continue;
                __m128i shared = _mm_setzero_si128();
                for (int k = 0; k < 3; ++k)
                {
                    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&m_corner[k][j]));
                    shared = _mm_or_si128(shared, _mm_or_si128(_mm_cmpeq_epi32(b, ac0),
                                                               _mm_or_si128(_mm_cmpeq_epi32(b, ac1), _mm_cmpeq_epi32(b, ac2))));
                }
                mask &= ~_mm_movemask_ps(_mm_castsi128_ps(shared));
                while (mask)
                {
                    const int lane = __builtin_ctz(unsigned(mask));
                    mask &= mask - 1;
                    if (fn(m_face[i], m_face[j + size_t(lane)])) return true;
                }
            }
#else
            for (size_t j = i + 1; j < m_count; ++j)
            {
                bool hit = (m_starts[i] | m_starts[j]) == 7;
                for (int k = 0; k < 3; ++k)
                    hit &= m_lo[k][j] <= m_hi[k][i] && m_lo[k][i] <= m_hi[k][j];
                if (!hit) continue;
                bool shared = false;
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 3; ++l) shared |= m_corner[k][j] == m_corner[l][i];
                if (!shared && fn(m_face[i], m_face[j])) return true;
            }
#endif
        }
        return false;
    }

private:
    void Grow(size_t size)
    {
        const size_t room = std::max<size_t>(64, size * 2);
        for (int k = 0; k < 3; ++k)
        {
            m_lo[k].resize(room);
            m_hi[k].resize(room);
            m_corner[k].resize(room);
        }
        m_face.resize(room);
        m_starts.resize(room);
    }

    size_t m_count = 0;
    std::vector<float> m_lo[3], m_hi[3];
    std::vector<int> m_corner[3];
    std::vector<int> m_face, m_starts;
};

// The pairs one thread found.
struct Found
{
    std::vector<std::pair<int, int>> pairs;
    std::vector<char> overlap;
};

// The arrays of a whole-mesh search, kept between searches.
struct Scratch
{
    zthuge::Vector<FloatBox> boxes;
    zthuge::Vector<Plane> planes;
    zthuge::Vector<char> degenerate;
    zthuge::Vector<unsigned char> facing;
    zthuge::Vector<int> faces;
    zthuge::Vector<char> plainFans;
    zthuge::Vector<std::array<int, 3>> plainCorners;
    Grid grid;
};

int ThreadCount(int asked) { return asked > 0 ? asked : ztpool::MaxThreads(); }

}  // namespace

int ZtSelfIntersections::IntersectionCount() const
{
    return int(std::count(overlap.begin(), overlap.end(), char(0)));
}

int ZtSelfIntersections::OverlapCount() const { return int(overlap.size()) - IntersectionCount(); }

std::vector<int> ZtSelfIntersections::Faces() const
{
    std::vector<int> out = degenerate;
    for (const auto& [a, b] : pairs)
    {
        out.push_back(a);
        out.push_back(b);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool IsDegenerateFace(const ZtMesh& mesh, int f)
{
    const ZtTriangle& t = mesh.GetFaceVtx(f);
    const ZtPoint& a = mesh.GetPos(t[0]);
    const ZtPoint& b = mesh.GetPos(t[1]);
    const ZtPoint& c = mesh.GetPos(t[2]);
    // Three points are on one line when each projection onto a coordinate
    // plane is; one projection surely turning (Shewchuk's bound for the 2D
    // orientation) settles it, otherwise the exact test does.
    const ZtVector u = b - a, v = c - a;
    constexpr double kEps = 1.1102230246251565e-16;
    constexpr double kBound = (3.0 + 16.0 * kEps) * kEps;
    const double xy = u.x * v.y - u.y * v.x, xyPermanent = std::fabs(u.x * v.y) + std::fabs(u.y * v.x);
    const double yz = u.y * v.z - u.z * v.y, yzPermanent = std::fabs(u.y * v.z) + std::fabs(u.z * v.y);
    const double zx = u.z * v.x - u.x * v.z, zxPermanent = std::fabs(u.z * v.x) + std::fabs(u.x * v.z);
    if (std::fabs(xy) > kBound * xyPermanent || std::fabs(yz) > kBound * yzPermanent ||
        std::fabs(zx) > kBound * zxPermanent)
        return false;
    return CGAL::collinear(ToCgal(a), ToCgal(b), ToCgal(c));
}

ZtSelfIntersections FindSelfIntersections(const ZtMesh& mesh, const ZtSelfIntersectionOptions& options)
{
    ZtSelfIntersections out;
    const int n = mesh.GetFaceCount();
    const int threads = std::min(ThreadCount(options.threads), std::max(1, n / 20000));

    // Every array of the search kept from the call before (the mesh doctor
    // checks again after each repair); each filled below before it is read.
    ztscratch::Kept<Scratch> scratch;
    // Boxes, and the faces with area; the degenerate ones are listed apart.
    scratch->boxes.resize(size_t(n));
    scratch->planes.resize(size_t(n));
    scratch->degenerate.resize(size_t(n));
    scratch->facing.resize(size_t(n));
    const std::span<FloatBox> floatBoxes(scratch->boxes.data(), size_t(n));
    Plane* const planes = scratch->planes.data();
    char* const degenerate = scratch->degenerate.data();
    unsigned char* const facing = scratch->facing.data();
    ForParts(threads, [&](int t) {
        for (int f = int(int64_t(n) * t / threads); f < int(int64_t(n) * (t + 1) / threads); ++f)
        {
            const ZtTriangle& tri = mesh.GetFaceVtx(f);
            Box b;
            for (int k = 0; k < 3; ++k)
            {
                b.lo[k] = std::min({mesh.GetPos(tri[0])[k], mesh.GetPos(tri[1])[k], mesh.GetPos(tri[2])[k]});
                b.hi[k] = std::max({mesh.GetPos(tri[0])[k], mesh.GetPos(tri[1])[k], mesh.GetPos(tri[2])[k]});
            }
            floatBoxes[size_t(f)] = Widened(b);
            Plane& plane = planes[size_t(f)];
            plane.Make(mesh.GetPos(tri[0]), mesh.GetPos(tri[1]), mesh.GetPos(tri[2]));
            degenerate[size_t(f)] = !plane.SurelyHasArea() && IsDegenerateFace(mesh, f) ? 1 : 0;
            facing[size_t(f)] = Facing(plane);
        }
    });
    zthuge::Vector<int>& faces = scratch->faces;
    faces.clear();
    faces.reserve(size_t(n));
    for (int f = 0; f < n; ++f)
    {
        if (degenerate[size_t(f)])
            out.degenerate.push_back(f);
        else
            faces.push_back(f);
    }
    if (options.stopAtFirst && !out.degenerate.empty())
    {
        out.degenerate.resize(1);
        return out;
    }

    Grid& grid = scratch->grid;
    grid.Make(floatBoxes, faces);
    const size_t cells = grid.CellCount();
    const char* const plainFans = PlainFans(mesh, facing, threads, scratch->plainFans);
    const PairTest test(mesh, planes);
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    constexpr size_t kChunk = 2048;
    std::vector<Found> found(static_cast<size_t>(threads));
    // Per face corner: the vertex where its fan is plain, else a number of
    // its own (no other corner of any face has it). Two faces sharing a
    // corner number meet at a plain fan.
    scratch->plainCorners.resize(size_t(n));
    std::array<int, 3>* const plainCorners = scratch->plainCorners.data();
    ForParts(threads, [&](int t) {
        for (int f = int(int64_t(n) * t / threads); f < int(int64_t(n) * (t + 1) / threads); ++f)
        {
            const ZtTriangle& tri = mesh.GetFaceVtx(f);
            for (int k = 0; k < 3; ++k)
                plainCorners[size_t(f)][size_t(k)] = plainFans[size_t(tri[size_t(k)])] ? tri[size_t(k)] : -2 - (3 * f + k);
        }
    });
    auto work = [&](int t) {
        Found& mine = found[size_t(t)];
        CellItems items;
        for (;;)
        {
            const size_t c0 = next.fetch_add(kChunk);
            if (c0 >= cells || stop.load(std::memory_order_relaxed)) return;
            const size_t c1 = std::min(cells, c0 + kChunk);
            for (size_t c = c0; c < c1; ++c)
            {
                const int* begin = grid.Begin(c);
                const int* end = grid.End(c);
                if (end - begin < 2) continue;
                int at[3];
                grid.Place(c, at);
                items.Clear();
                for (const int* i = begin; i != end; ++i)
                {
                    const Grid::Range& r = grid.RangeOf(*i);
                    items.Add(floatBoxes[size_t(*i)], plainCorners[size_t(*i)], *i,
                              int(r.lo[0] == at[0]) | int(r.lo[1] == at[1]) << 1 | int(r.lo[2] == at[2]) << 2);
                }
                // Each pair is tested in one cell only: the first cell both
                // touch (the one of the lower corner of the two boxes'
                // overlap), where along every axis one of the two boxes
                // starts. Faces that meet at a vertex of a plain fan meet
                // nowhere else (PlainFans).
                const bool stopped = items.ForPairs([&](int fa, int fb) {
                    const Meet m = test(fa, fb);
                    if (m == kApart) return false;
                    mine.pairs.emplace_back(std::min(fa, fb), std::max(fa, fb));
                    mine.overlap.push_back(m == kOverlap ? 1 : 0);
                    return options.stopAtFirst;
                });
                if (stopped)
                {
                    stop = true;
                    return;
                }
            }
        }
    };
    ForParts(threads, work);

    std::vector<std::pair<std::pair<int, int>, char>> all;
    for (const Found& f : found)
        for (size_t k = 0; k < f.pairs.size(); ++k) all.emplace_back(f.pairs[k], f.overlap[k]);
    std::sort(all.begin(), all.end());
    if (options.stopAtFirst && all.size() > 1) all.erase(all.begin() + 1, all.end());
    out.pairs.reserve(all.size());
    out.overlap.reserve(all.size());
    for (const auto& [p, o] : all)
    {
        out.pairs.push_back(p);
        out.overlap.push_back(o);
    }
    return out;
}

ZtSelfIntersections FindIntersectionsOfNewFaces(const ZtMesh& mesh, int first, bool stopAtFirst)
{
    std::vector<int> faces;
    for (int f = std::max(first, 0); f < mesh.GetFaceCount(); ++f) faces.push_back(f);
    return FindIntersectionsOfFaces(mesh, faces, stopAtFirst);
}

namespace {
Box BoxOf(const ZtMesh& mesh, int f)
{
    const ZtTriangle& tri = mesh.GetFaceVtx(f);
    Box b;
    for (int k = 0; k < 3; ++k)
    {
        b.lo[k] = std::min({mesh.GetPos(tri[0])[k], mesh.GetPos(tri[1])[k], mesh.GetPos(tri[2])[k]});
        b.hi[k] = std::max({mesh.GetPos(tri[0])[k], mesh.GetPos(tri[1])[k], mesh.GetPos(tri[2])[k]});
    }
    return b;
}
}  // namespace

struct ZtFaceIndex::Impl
{
    int count = 0;
    std::vector<Box> boxes;
    std::unique_ptr<Grid> grid;
};

ZtFaceIndex::ZtFaceIndex(const ZtMesh& mesh) : m_impl(std::make_unique<Impl>())
{
    Impl& d = *m_impl;
    d.count = mesh.GetFaceCount();
    d.boxes.resize(size_t(d.count));
    std::vector<int> faces(size_t(d.count));
    for (int f = 0; f < d.count; ++f)
    {
        d.boxes[size_t(f)] = BoxOf(mesh, f);
        faces[size_t(f)] = f;
    }
    d.grid = std::make_unique<Grid>(d.boxes, faces);
}

ZtFaceIndex::~ZtFaceIndex() = default;

ZtSelfIntersections FindIntersectionsOfFaces(const ZtMesh& mesh, const std::vector<int>& faces, bool stopAtFirst,
                                             const ZtFaceIndex* index)
{
    ZtSelfIntersections out;
    const int n = mesh.GetFaceCount();
    const auto boxOf = [&](int f) { return BoxOf(mesh, f); };
    // The checked faces with area in a grid of their boxes (by their place in `faces`).
    std::vector<int> slot(size_t(n), -1);
    std::vector<Box> boxes(faces.size());
    std::vector<int> inGrid;
    Box all;
    for (int k = 0; k < 3; ++k)
    {
        all.lo[k] = std::numeric_limits<double>::infinity();
        all.hi[k] = -all.lo[k];
    }
    for (size_t i = 0; i < faces.size(); ++i)
    {
        const int f = faces[i];
        if (f < 0 || f >= n || slot[size_t(f)] >= 0) continue;
        slot[size_t(f)] = int(i);
        if (IsDegenerateFace(mesh, f))
        {
            out.degenerate.push_back(f);
            continue;
        }
        boxes[i] = boxOf(f);
        inGrid.push_back(int(i));
        for (int k = 0; k < 3; ++k)
        {
            all.lo[k] = std::min(all.lo[k], boxes[i].lo[k]);
            all.hi[k] = std::max(all.hi[k], boxes[i].hi[k]);
        }
    }
    std::sort(out.degenerate.begin(), out.degenerate.end());
    if (stopAtFirst && !out.degenerate.empty())
    {
        out.degenerate.resize(1);
        return out;
    }
    if (inGrid.empty()) return out;
    const Grid grid(boxes, inGrid);
    const PairTest test(mesh);
    std::vector<std::pair<std::pair<int, int>, char>> found;
    const auto record = [&](int a, int b, Meet m) {
        found.push_back({{std::min(a, b), std::max(a, b)}, char(m == kOverlap ? 1 : 0)});
    };
    // Checked against checked: each pair in the first cell both touch.
    for (size_t c = 0; c < grid.CellCount() && !(stopAtFirst && !found.empty()); ++c)
    {
        int at[3];
        grid.Place(c, at);
        for (const int* i = grid.Begin(c); i != grid.End(c); ++i)
        {
            const Grid::Range& ri = grid.RangeOf(*i);
            for (const int* j = i + 1; j != grid.End(c); ++j)
            {
                const Grid::Range& rj = grid.RangeOf(*j);
                if (std::max(ri.lo[0], rj.lo[0]) != at[0] || std::max(ri.lo[1], rj.lo[1]) != at[1] ||
                    std::max(ri.lo[2], rj.lo[2]) != at[2])
                    continue;
                if (!Overlap(boxes[size_t(*i)], boxes[size_t(*j)])) continue;
                const Meet m = test(faces[size_t(*i)], faces[size_t(*j)]);
                if (m != kApart) record(faces[size_t(*i)], faces[size_t(*j)], m);
            }
        }
    }
    // The others against the checked ones they share a cell with: those the
    // index finds near the checked ones, and the faces added since, or all.
    std::vector<int> others;
    int from = 0;
    if (index && index->Get().grid->CellCount() > 0)
    {
        const ZtFaceIndex::Impl& d = index->Get();
        from = std::min(d.count, n);
        std::vector<char> taken(size_t(from), 0);
        for (int i : inGrid)
        {
            int lo[3], hi[3];
            d.grid->CellRange(boxes[size_t(i)], lo, hi);
            for (int z = lo[2]; z <= hi[2]; ++z)
                for (int y = lo[1]; y <= hi[1]; ++y)
                    for (int x = lo[0]; x <= hi[0]; ++x)
                    {
                        const size_t c = d.grid->Cell(x, y, z);
                        for (const int* g = d.grid->Begin(c); g != d.grid->End(c); ++g)
                            if (*g < from && !taken[size_t(*g)] && Overlap(d.boxes[size_t(*g)], boxes[size_t(i)]))
                            {
                                taken[size_t(*g)] = 1;
                                others.push_back(*g);
                            }
                    }
        }
        std::sort(others.begin(), others.end());
    }
    for (int f = from; f < n; ++f) others.push_back(f);
    std::vector<int> seen(boxes.size(), -1);
    for (int f : others)
    {
        if (stopAtFirst && !found.empty()) break;
        if (slot[size_t(f)] >= 0) continue;
        const Box b = boxOf(f);
        if (!Overlap(b, all) || IsDegenerateFace(mesh, f)) continue;
        int lo[3], hi[3];
        grid.CellRange(b, lo, hi);
        for (int z = lo[2]; z <= hi[2]; ++z)
            for (int y = lo[1]; y <= hi[1]; ++y)
                for (int x = lo[0]; x <= hi[0]; ++x)
                {
                    const size_t c = grid.Cell(x, y, z);
                    for (const int* i = grid.Begin(c); i != grid.End(c); ++i)
                    {
                        if (seen[size_t(*i)] == f) continue;
                        seen[size_t(*i)] = f;
                        if (!Overlap(b, boxes[size_t(*i)])) continue;
                        const Meet m = test(f, faces[size_t(*i)]);
                        if (m != kApart) record(f, faces[size_t(*i)], m);
                    }
                }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    if (stopAtFirst && found.size() > 1) found.resize(1);
    for (const auto& [p, o] : found)
    {
        out.pairs.push_back(p);
        out.overlap.push_back(o);
    }
    return out;
}

bool DoesSelfIntersect(const ZtMesh& mesh)
{
    ZtSelfIntersectionOptions o;
    o.stopAtFirst = true;
    return !FindSelfIntersections(mesh, o).Empty();
}

}  // namespace ztgeom

int ZtCountSelfIntersections(const ZtMesh& mesh)
{
    if (mesh.GetNonManifoldEdgeCount() > 0) return -1;
    std::vector<ZtTriangle> sorted = mesh.GetTriangles();
    for (ZtTriangle& t : sorted) std::sort(t.begin(), t.end());
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return -1;
    const ztgeom::ZtSelfIntersections found = ztgeom::FindSelfIntersections(mesh);
    return int(found.pairs.size() + found.degenerate.size());
}
