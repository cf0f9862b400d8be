/*
 * Cuts a mesh by a plane and keeps one side, and can also build the other. ZtMeshCutByPlane checks
 * the plane, measures each vertex's offset along the unit normal, and classes the vertex as above,
 * below or on the plane within ZtTolerance::kLength. It then runs one SideBuilder per wanted side
 * over those shared arrays. Each builder keeps whole faces, splits crossed faces into fans around
 * new crossing vertices, and records each output face's source face. The kept side replaces the
 * mesh only when something changed.
 */
#include "ZtMeshPlaneCut.h"

#include <cmath>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "ZtTolerance.h"

namespace {

bool Finite(const ZtPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
bool Finite(const ZtVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// faces, styles and sources hold one entry per output face, in the same order.
struct Side
{
    std::vector<ZtPoint> positions;
    std::vector<ZtTriangle> faces;
    std::vector<int> styles;
    std::vector<int> sources;  // the face each came from
};

// One side of the cut: sign +1 (positive) or -1.
class SideBuilder
{
public:
    // dist and sign are held by reference and must outlive the builder. side is multiplied into
    // sign: sign*side > 0 is this side, < 0 the other, 0 the plane.
    SideBuilder(const ZtMesh& mesh, const std::vector<double>& dist, const std::vector<signed char>& sign, int side)
        : m_mesh(mesh), m_dist(dist), m_sign(sign), m_side(side)
    {
    }

    Side Build()
    {
        const int nv = m_mesh.GetVertexCount(), nf = m_mesh.GetFaceCount();
        // The old vertices this side uses, numbered in their old order.
        m_map.assign(size_t(nv), -1);
        std::vector<char> kind(size_t(nf), 0);  // 0 dropped, 1 whole, 2 cut
        for (int f = 0; f < nf; ++f)
        {
            const ZtTriangle& t = m_mesh.GetFaceVtx(f);
            int here = 0, there = 0;
            for (int v : t)
            {
                const int s = m_sign[size_t(v)] * m_side;
                here += s > 0;
                there += s < 0;
            }
            // A face whose corners all lie in the plane has here and there both zero, so it goes
            // whole only to the negative side and is never duplicated. A face with corners
            // strictly on the other side and none strictly here is dropped.
            if (there == 0 && (here > 0 || m_side < 0))
                kind[size_t(f)] = 1;
            else if (here > 0 && there > 0)
                kind[size_t(f)] = 2;
            // Only corners on this side or on the plane become vertices; a cut face's far corners
            // are replaced by crossings.
            if (kind[size_t(f)])
                for (int v : t)
                    if (m_sign[size_t(v)] * m_side >= 0) m_map[size_t(v)] = 0;
        }
        // Old vertices are numbered first, so crossings made later take ids after them.
        int next = 0;
        for (int v = 0; v < nv; ++v)
            if (m_map[size_t(v)] == 0) m_map[size_t(v)] = next++;
        m_out.positions.reserve(size_t(next));
        for (int v = 0; v < nv; ++v)
            if (m_map[size_t(v)] >= 0) m_out.positions.push_back(m_mesh.GetPos(v));
        m_out.faces.reserve(size_t(nf));
        m_out.styles.reserve(size_t(nf));
        for (int f = 0; f < nf; ++f)
        {
            if (!kind[size_t(f)]) continue;
            const ZtTriangle& t = m_mesh.GetFaceVtx(f);
            const int style = m_mesh.GetFaceStyle(f);
            if (kind[size_t(f)] == 1)
            {
                m_out.faces.push_back({m_map[size_t(t[0])], m_map[size_t(t[1])], m_map[size_t(t[2])]});
                m_out.styles.push_back(style);
                m_out.sources.push_back(f);
                continue;
            }
            // The piece on this side: the corners on it and the crossings, in
            // the face's order; three or four of them.
            int poly[4], n = 0;
            for (int k = 0; k < 3; ++k)
            {
                const int a = t[size_t(k)], b = t[size_t((k + 1) % 3)];
                if (m_sign[size_t(a)] * m_side >= 0) poly[n++] = m_map[size_t(a)];
                // An edge gets a crossing only when its corners are strictly on opposite sides; an
                // on-plane corner is added itself. Signs (+,-,-) give three points on the positive
                // side (corner, crossing, crossing) and four on the negative side (crossing,
                // corner, corner, crossing).
                if (m_sign[size_t(a)] * m_sign[size_t(b)] < 0 && n < 4) poly[n++] = Crossing(a, b);
            }
            // Fans from the first point: three points make one triangle, four make two, and the
            // face's winding is kept.
            for (int k = 1; k + 1 < n; ++k)
            {
                m_out.faces.push_back({poly[0], poly[k], poly[k + 1]});
                m_out.styles.push_back(style);
                m_out.sources.push_back(f);
            }
        }
        return std::move(m_out);
    }

private:
    // The new vertex where the plane crosses edge a-b (made once per edge).
    int Crossing(int a, int b)
    {
        // The lower id goes in the high 32 bits, so a-b and b-a share one entry and the
        // neighbouring piece reuses the vertex.
        const std::uint64_t key = (std::uint64_t(std::uint32_t(std::min(a, b))) << 32) | std::uint32_t(std::max(a, b));
        const auto it = m_crossings.find(key);
        if (it != m_crossings.end()) return it->second;
        // Computed from the lower id, so both sides place it alike.
        const int lo = std::min(a, b), hi = std::max(a, b);
        const double dl = m_dist[size_t(lo)], dh = m_dist[size_t(hi)];
        // Both corners are strictly off the plane on opposite sides, so dl-dh is nonzero and t
        // lies in (0,1). For example, dl = 2 and dh = -1 give t = 2/3, two thirds of the way from
        // lo to hi.
        const double t = dl / (dl - dh);
        const ZtPoint& pl = m_mesh.GetPos(lo);
        const ZtPoint p = pl + (m_mesh.GetPos(hi) - pl) * t;
        const int id = int(m_out.positions.size());
        m_out.positions.push_back(p);
        m_crossings.emplace(key, id);
        return id;
    }

    const ZtMesh& m_mesh;
    const std::vector<double>& m_dist;
    const std::vector<signed char>& m_sign;
    const int m_side;
    std::vector<int> m_map;
    std::unordered_map<std::uint64_t, int> m_crossings;
    Side m_out;
};

}  // namespace

ZtMeshPlaneCutResult ZtMeshCutByPlane(ZtMesh& mesh, const ZtMeshPlaneCutOptions& options)
{
    ZtMeshPlaneCutResult r;
    ZtVector n = options.normal;
    if (!Finite(options.point) || !Finite(n) || !n.Normalize())
    {
        r.status = ZtOpStatus::InvalidInput;
        r.log = "plane cut: no plane (zero or non-finite normal, or non-finite point)";
        return r;
    }
    const int nv = mesh.GetVertexCount();
    std::vector<double> dist(static_cast<size_t>(nv));
    std::vector<signed char> sign(static_cast<size_t>(nv));
    for (int v = 0; v < nv; ++v)
    {
        const double d = (mesh.GetPos(v) - options.point) % n;
        dist[size_t(v)] = d;
        // Offsets within kLength count as on the plane, so such vertices belong to both sides.
        sign[size_t(v)] = d > ZtTolerance::kLength ? 1 : (d < -ZtTolerance::kLength ? -1 : 0);
    }
    for (int f = 0; f < mesh.GetFaceCount(); ++f)
    {
        bool pos = false, neg = false;
        for (int v : mesh.GetFaceVtx(f))
        {
            pos |= sign[size_t(v)] > 0;
            neg |= sign[size_t(v)] < 0;
        }
        // Uses the same strict test as SideBuilder's cut case.
        r.facesCut += pos && neg;
    }
    const int keepSign = options.keep == ZtPlaneSide::Positive ? 1 : -1;
    Side kept = SideBuilder(mesh, dist, sign, keepSign).Build();
    if (options.keepOther)
    {
        Side other = SideBuilder(mesh, dist, sign, -keepSign).Build();
        r.other.SetGeometry(std::move(other.positions), std::move(other.faces), std::move(other.styles));
        r.otherFaceSource = std::move(other.sources);
    }
    const int before = mesh.GetFaceCount();
    r.facesKept = int(kept.faces.size());
    // With nothing cut, every face kept and every vertex kept, the renumbering is the identity.
    // The mesh is then left untouched, changes stays unset and faceSource stays empty.
    const bool unchanged = r.facesCut == 0 && r.facesKept == before && int(kept.positions.size()) == nv;
    if (!unchanged)
    {
        if (!mesh.SetGeometry(std::move(kept.positions), std::move(kept.faces), std::move(kept.styles)))
        {
            // Resetting the result keeps the failure from handing out the other side, counts or
            // sources.
            r = ZtMeshPlaneCutResult();
            r.status = ZtOpStatus::Failed;
            r.log = "plane cut: the pieces did not make a mesh";
            return r;
        }
        r.changes = ZT_MESH_FACES;
        r.faceSource = std::move(kept.sources);
    }
    std::ostringstream log;
    log << "plane cut: " << before << " faces, " << r.facesCut << " cut, " << r.facesKept << " kept on the "
        << (keepSign > 0 ? "positive" : "negative") << " side";
    r.log = log.str();
    return r;
}
