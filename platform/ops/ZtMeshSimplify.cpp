#include "ZtMeshSimplify.h"

#include "ZtHugePages.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <sstream>
#include <vector>

namespace {

// A large array of n copies of a value, on huge pages where the system has
// them (a scan-sized mesh pays for every page it touches otherwise).
template <class V, class T>
void Fill(V& v, std::size_t n, const T& value)
{
    V().swap(v);
    zthuge::Reserve(v, n);
    v.assign(n, value);
}

struct V3
{
    double x = 0, y = 0, z = 0;
    V3() = default;
    V3(double a, double b, double c) : x(a), y(b), z(c) {}
    V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    V3 operator*(double s) const { return {x * s, y * s, z * s}; }
    double Dot(const V3& o) const { return x * o.x + y * o.y + z * o.z; }
    V3 Cross(const V3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double Norm() const { return std::sqrt(Dot(*this)); }
};

// The error quadric of a set of planes: the sum of w (n·x + d)^2, as the
// symmetric 4 x 4 matrix [A b; b^T c] (10 numbers).
struct Quadric
{
    double a00 = 0, a01 = 0, a02 = 0, a11 = 0, a12 = 0, a22 = 0, b0 = 0, b1 = 0, b2 = 0, c = 0;

    void AddPlane(const V3& n, double d, double w)
    {
        a00 += w * n.x * n.x, a01 += w * n.x * n.y, a02 += w * n.x * n.z;
        a11 += w * n.y * n.y, a12 += w * n.y * n.z, a22 += w * n.z * n.z;
        b0 += w * n.x * d, b1 += w * n.y * d, b2 += w * n.z * d;
        c += w * d * d;
    }
    Quadric& operator+=(const Quadric& q)
    {
        a00 += q.a00, a01 += q.a01, a02 += q.a02, a11 += q.a11, a12 += q.a12, a22 += q.a22;
        b0 += q.b0, b1 += q.b1, b2 += q.b2, c += q.c;
        return *this;
    }
    double Eval(const V3& p) const
    {
        const double ax = a00 * p.x + a01 * p.y + a02 * p.z;
        const double ay = a01 * p.x + a11 * p.y + a12 * p.z;
        const double az = a02 * p.x + a12 * p.y + a22 * p.z;
        return p.x * ax + p.y * ay + p.z * az + 2 * (b0 * p.x + b1 * p.y + b2 * p.z) + c;
    }
    // The point of least error, when A is well conditioned.
    bool Minimum(V3& p) const
    {
        const double c00 = a11 * a22 - a12 * a12, c01 = a02 * a12 - a01 * a22, c02 = a01 * a12 - a02 * a11;
        const double det = a00 * c00 + a01 * c01 + a02 * c02;
        const double scale = a00 * a00 + a11 * a11 + a22 * a22;
        if (!(std::fabs(det) > 1e-9 * scale * std::sqrt(scale))) return false;
        const double c11 = a00 * a22 - a02 * a02, c12 = a01 * a02 - a00 * a12, c22 = a00 * a11 - a01 * a01;
        const double inv = -1.0 / det;
        p = V3((c00 * b0 + c01 * b1 + c02 * b2) * inv, (c01 * b0 + c11 * b1 + c12 * b2) * inv,
               (c02 * b0 + c12 * b1 + c22 * b2) * inv);
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    }
};

// The faces around each vertex, in one pool: each list has a little room to
// grow in place and moves to the end of the pool when it outgrows it.
class FaceLists
{
public:
    void Build(int nv, const std::vector<ZtTriangle>& faces)
    {
        Fill(m_size, size_t(nv), 0);
        for (const ZtTriangle& t : faces)
            for (int v : t) ++m_size[size_t(v)];
        Fill(m_start, size_t(nv), std::size_t(0));
        Fill(m_cap, size_t(nv), 0);
        std::size_t at = 0;
        for (int v = 0; v < nv; ++v)
        {
            m_start[size_t(v)] = at;
            m_cap[size_t(v)] = m_size[size_t(v)] + 4;
            at += m_cap[size_t(v)];
        }
        Fill(m_pool, at + at / 2, 0);
        m_used = at;
        std::fill(m_size.begin(), m_size.end(), 0);
        for (int f = 0; f < int(faces.size()); ++f)
            for (int v : faces[size_t(f)]) m_pool[m_start[size_t(v)] + m_size[size_t(v)]++] = f;
    }
    const int* begin(int v) const { return m_pool.data() + m_start[size_t(v)]; }
    const int* end(int v) const { return begin(v) + m_size[size_t(v)]; }
    int Size(int v) const { return m_size[size_t(v)]; }
    // Takes face f out of v's list (the order is not kept).
    void Erase(int v, int f)
    {
        int* b = m_pool.data() + m_start[size_t(v)];
        int& n = m_size[size_t(v)];
        for (int i = 0; i < n; ++i)
            if (b[i] == f)
            {
                b[i] = b[--n];
                return;
            }
    }
    void Clear(int v) { m_size[size_t(v)] = 0; }
    void Assign(int v, const std::vector<int>& list)
    {
        if (int(list.size()) > m_cap[size_t(v)])
        {
            const int cap = int(list.size()) + 8;
            if (m_used + std::size_t(cap) > m_pool.size()) m_pool.resize((m_used + std::size_t(cap)) * 3 / 2);
            m_start[size_t(v)] = m_used;
            m_cap[size_t(v)] = cap;
            m_used += std::size_t(cap);
        }
        std::copy(list.begin(), list.end(), m_pool.begin() + std::ptrdiff_t(m_start[size_t(v)]));
        m_size[size_t(v)] = int(list.size());
    }

private:
    std::vector<int> m_pool;
    std::vector<std::size_t> m_start;
    std::vector<int> m_size, m_cap;
    std::size_t m_used = 0;
};

// A candidate collapse, valid while both vertices keep their stamps (small,
// so that the heap of millions of them stays in cache as far as it can).
struct Candidate
{
    float cost;
    int v0, v1;
    std::uint16_t s0, s1;
    bool operator>(const Candidate& o) const { return cost > o.cost; }
};
static_assert(sizeof(Candidate) == 16);

// Quadric edge collapse with optimal placement (Garland and Heckbert), on
// per-vertex face lists. Collapses keep the surface a manifold where it was
// one (the link condition), never turn a face over, and keep boundaries in
// place through heavily weighted planes along them.
class EdgeCollapse
{
public:
    EdgeCollapse(const ZtMesh& mesh)
    {
        const int nv = mesh.GetVertexCount();
        Fill(m_pos, size_t(nv), V3());
        zthuge::Reserve(m_faces, mesh.GetTriangles().size());
        m_faces.assign(mesh.GetTriangles().begin(), mesh.GetTriangles().end());
        // Positions about the box centre, so that quadrics keep their precision.
        const ZtBBox& box = mesh.GetBBox();
        m_origin = V3((box.GetMin().x + box.GetMax().x) / 2, (box.GetMin().y + box.GetMax().y) / 2,
                      (box.GetMin().z + box.GetMax().z) / 2);
        for (int v = 0; v < nv; ++v)
        {
            const ZtPoint& p = mesh.GetPos(v);
            m_pos[size_t(v)] = V3(p.x, p.y, p.z) - m_origin;
        }
        m_vf.Build(nv, m_faces);
        Fill(m_faceAlive, m_faces.size(), char(1));
        Fill(m_vertexAlive, size_t(nv), char(0));
        m_alive = 0;
        for (int v = 0; v < nv; ++v)
        {
            m_vertexAlive[size_t(v)] = m_vf.Size(v) > 0;
            m_alive += m_vertexAlive[size_t(v)];
        }
        Fill(m_stamp, size_t(nv), std::uint16_t(0));
        Fill(m_boundary, size_t(nv), char(0));
        Fill(m_q, size_t(nv), Quadric());
        Fill(m_mark, size_t(nv), 0u);
        BuildQuadrics();
    }

    int AliveVertices() const { return m_alive; }

    // The edges (vertex pairs of a face) with more than two of the faces
    // left, as the mesh's topology counts them, from the faces around each
    // vertex: no edge table is made for one number.
    int NonManifoldEdges() const
    {
        int count = 0;
        std::vector<std::pair<int, int>>& seen = m_pairs;
        for (int v = 0; v < int(m_pos.size()); ++v)
        {
            seen.clear();
            for (const int* f = m_vf.begin(v); f != m_vf.end(v); ++f)
                for (int u : m_faces[size_t(*f)])
                {
                    if (u <= v) continue;
                    auto it = std::find_if(seen.begin(), seen.end(), [u](const auto& e) { return e.first == u; });
                    if (it == seen.end()) seen.emplace_back(u, 1);
                    else ++it->second;
                }
            for (const auto& e : seen) count += e.second > 2;
        }
        return count;
    }

    // Collapses in passes. A pass takes every edge's cost and the cost below
    // which the cheapest edges lie, as many as twice the collapses still
    // wanted; it then goes through those edges in vertex order (the order the
    // memory holds them in: going in order of cost would jump across the
    // whole mesh at every collapse) and collapses each whose cost, made again
    // from its neighbourhood as it is now when a collapse nearby changed it,
    // is still below that bound. Ends at the target or when no edge can go.
    // False when `cancelled` answered true (asked before each pass).
    bool Run(int targetVertices, const ZtCancelCheck& cancelled)
    {
        std::vector<Candidate> edges;
        std::vector<float> costs;
        // The last few hundredths of a percent are not worth a pass over the whole mesh each.
        const int close = targetVertices + targetVertices / 1000;
        while (m_alive > close)
        {
            if (ZtCancelled(cancelled)) return false;
            CollectEdges(edges);
            const size_t wanted = size_t(m_alive - targetVertices);
            const size_t considered = std::min(edges.size(), 2 * wanted);
            if (considered == 0) break;
            costs.resize(edges.size());
            for (size_t i = 0; i < edges.size(); ++i) costs[i] = edges[i].cost;
            const auto nth = costs.begin() + std::ptrdiff_t(considered - 1);
            std::nth_element(costs.begin(), nth, costs.end());
            const float bound = *nth;
            size_t done = 0;
            for (const Candidate& c : edges)
            {
                if (m_alive <= targetVertices) break;
                if (c.cost > bound || !m_vertexAlive[size_t(c.v0)] || !m_vertexAlive[size_t(c.v1)]) continue;
                const auto [p, cost] = Place(c.v0, c.v1);
                const bool fresh = m_stamp[size_t(c.v0)] == c.s0 && m_stamp[size_t(c.v1)] == c.s1;
                if (!fresh && float(cost) > bound) continue;
                if (!Collapse(c.v0, c.v1, p)) continue;
                ++done;
            }
            if (done == 0) break;
        }
        return true;
    }

    // Every edge with its cost, in vertex order.
    void CollectEdges(std::vector<Candidate>& edges) const
    {
        const int nv = int(m_pos.size());
        if (edges.capacity() == 0) zthuge::Reserve(edges, std::size_t(nv) * 3 + 64);
        edges.clear();
        std::vector<int>& nb = m_neighbours;
        for (int v = 0; v < nv; ++v)
        {
            if (!m_vertexAlive[size_t(v)]) continue;
            Neighbours(v, nb);
            for (int u : nb)
                if (u > v) edges.push_back(Evaluate(v, u));
        }
    }

    // The kept vertices in their old order and the kept faces, with the id
    // each face had in the input (a kept face is the input face it was, its
    // corners moved).
    void Result(std::vector<ZtPoint>& positions, std::vector<ZtTriangle>& faces, std::vector<int>& source) const
    {
        std::vector<int> id(m_pos.size(), -1);
        positions.clear();
        for (size_t v = 0; v < m_pos.size(); ++v)
            if (m_vertexAlive[v])
            {
                id[v] = int(positions.size());
                const V3 p = m_pos[v] + m_origin;
                positions.emplace_back(p.x, p.y, p.z);
            }
        faces.clear();
        source.clear();
        for (size_t f = 0; f < m_faces.size(); ++f)
            if (m_faceAlive[f])
            {
                const ZtTriangle& t = m_faces[f];
                faces.push_back({id[size_t(t[0])], id[size_t(t[1])], id[size_t(t[2])]});
                source.push_back(int(f));
            }
    }

private:
    V3 FaceCross(const ZtTriangle& t) const
    {
        const V3& a = m_pos[size_t(t[0])];
        return (m_pos[size_t(t[1])] - a).Cross(m_pos[size_t(t[2])] - a);
    }

    void BuildQuadrics()
    {
        for (size_t f = 0; f < m_faces.size(); ++f)
        {
            const ZtTriangle& t = m_faces[f];
            const V3 cr = FaceCross(t);
            const double len = cr.Norm();
            if (!(len > 0)) continue;
            const V3 n = cr * (1.0 / len);
            const double d = -n.Dot(m_pos[size_t(t[0])]);
            Quadric q;
            q.AddPlane(n, d, len / 2);  // area-weighted
            for (int v : t) m_q[size_t(v)] += q;
        }
        // Boundary edges: the plane through the edge across its face, weighted
        // heavily, holds the boundary where it is.
        for (size_t f = 0; f < m_faces.size(); ++f)
        {
            const ZtTriangle& t = m_faces[f];
            const V3 cr = FaceCross(t);
            const double len = cr.Norm();
            if (!(len > 0)) continue;
            for (int k = 0; k < 3; ++k)
            {
                const int a = t[size_t(k)], b = t[size_t((k + 1) % 3)];
                if (SharedFaces(a, b) != 1) continue;
                m_boundary[size_t(a)] = m_boundary[size_t(b)] = 1;
                const V3 e = m_pos[size_t(b)] - m_pos[size_t(a)];
                V3 n = e.Cross(cr * (1.0 / len));
                const double nl = n.Norm();
                if (!(nl > 0)) continue;
                n = n * (1.0 / nl);
                Quadric q;
                q.AddPlane(n, -n.Dot(m_pos[size_t(a)]), kBoundaryWeight * e.Dot(e));
                m_q[size_t(a)] += q;
                m_q[size_t(b)] += q;
            }
        }
    }

    // Faces holding both a and b.
    int SharedFaces(int a, int b) const
    {
        int n = 0;
        for (const int* f = m_vf.begin(a); f != m_vf.end(a); ++f)
        {
            const ZtTriangle& t = m_faces[size_t(*f)];
            n += t[0] == b || t[1] == b || t[2] == b;
        }
        return n;
    }

    // The vertices that share a face with v, each once.
    void Neighbours(int v, std::vector<int>& out) const
    {
        out.clear();
        for (const int* f = m_vf.begin(v); f != m_vf.end(v); ++f)
            for (int u : m_faces[size_t(*f)])
                if (u != v && std::find(out.begin(), out.end(), u) == out.end()) out.push_back(u);
    }

    Candidate Evaluate(int a, int b) const
    {
        const int v0 = std::min(a, b), v1 = std::max(a, b);
        const double cost = Place(v0, v1).second;
        return {float(cost), v0, v1, m_stamp[size_t(v0)], m_stamp[size_t(v1)]};
    }

    // Where the pair goes and what it costs.
    std::pair<V3, double> Place(int v0, int v1) const
    {
        Quadric q = m_q[size_t(v0)];
        q += m_q[size_t(v1)];
        V3 p;
        double cost;
        if (q.Minimum(p))
            cost = q.Eval(p);
        else
        {
            // Along a flat or straight stretch: the best of the ends and the middle.
            const V3 cand[3] = {m_pos[size_t(v0)], m_pos[size_t(v1)], (m_pos[size_t(v0)] + m_pos[size_t(v1)]) * 0.5};
            p = cand[0];
            cost = q.Eval(p);
            for (int i = 1; i < 3; ++i)
                if (const double e = q.Eval(cand[i]); e < cost) cost = e, p = cand[i];
        }
        return {p, std::max(cost, 0.0)};
    }

    // The faces around v0 and v1 that do not hold both keep their side up
    // with the vertex moved to p.
    bool KeepsOrientation(int v0, int v1, const V3& p) const
    {
        for (int moving : {v0, v1})
            for (const int* fp = m_vf.begin(moving); fp != m_vf.end(moving); ++fp)
            {
                const ZtTriangle& t = m_faces[size_t(*fp)];
                const bool both = (t[0] == v0 || t[1] == v0 || t[2] == v0) && (t[0] == v1 || t[1] == v1 || t[2] == v1);
                if (both) continue;
                V3 q[3];
                for (int k = 0; k < 3; ++k) q[k] = t[size_t(k)] == moving ? p : m_pos[size_t(t[size_t(k)])];
                const V3 before = FaceCross(t);
                const V3 after = (q[1] - q[0]).Cross(q[2] - q[0]);
                const double nb = before.Norm(), na = after.Norm();
                if (!(na > 1e-12 * (nb + 1e-30))) return false;
                if (after.Dot(before) < kMinCos * na * nb) return false;
            }
        return true;
    }

    bool Collapse(int v0, int v1, const V3& p)
    {
        // The link condition: the common neighbours are the opposite corners
        // of the faces on the edge, and no more.
        const unsigned g0 = ++m_generation, g1 = ++m_generation;
        int n0 = 0, n1 = 0, common = 0, shared = 0;
        for (const int* f = m_vf.begin(v0); f != m_vf.end(v0); ++f)
        {
            const ZtTriangle& t = m_faces[size_t(*f)];
            shared += t[0] == v1 || t[1] == v1 || t[2] == v1;
            for (int u : t)
                if (u != v0 && m_mark[size_t(u)] != g0) m_mark[size_t(u)] = g0, ++n0;
        }
        for (const int* f = m_vf.begin(v1); f != m_vf.end(v1); ++f)
            for (int u : m_faces[size_t(*f)])
                if (u != v1 && m_mark[size_t(u)] != g1)
                {
                    common += m_mark[size_t(u)] == g0;
                    m_mark[size_t(u)] = g1, ++n1;
                }
        if (shared == 0 || shared > 2 || common != shared) return false;
        // Two boundary vertices joined across the inside would pinch the surface.
        if (m_boundary[size_t(v0)] && m_boundary[size_t(v1)] && shared != 1) return false;
        if (n0 + n1 <= 4) return false;  // a tetrahedron or a lone pair of faces
        if (!KeepsOrientation(v0, v1, p)) return false;

        std::vector<int>& kept = m_kept;
        kept.clear();
        for (const int* fp = m_vf.begin(v0); fp != m_vf.end(v0); ++fp)
        {
            const int f = *fp;
            const ZtTriangle& t = m_faces[size_t(f)];
            if (t[0] == v1 || t[1] == v1 || t[2] == v1)
            {
                m_faceAlive[size_t(f)] = 0;
                for (int u : t)
                    if (u != v0 && u != v1) m_vf.Erase(u, f);
            }
            else
                kept.push_back(f);
        }
        for (const int* fp = m_vf.begin(v1); fp != m_vf.end(v1); ++fp)
        {
            const int f = *fp;
            if (!m_faceAlive[size_t(f)]) continue;
            ZtTriangle& t = m_faces[size_t(f)];
            for (int& u : t)
                if (u == v1) u = v0;
            kept.push_back(f);
        }
        m_vf.Assign(v0, kept);
        m_vf.Clear(v1);
        m_vertexAlive[size_t(v1)] = 0;
        --m_alive;
        m_q[size_t(v0)] += m_q[size_t(v1)];
        m_boundary[size_t(v0)] = m_boundary[size_t(v0)] || m_boundary[size_t(v1)];
        m_pos[size_t(v0)] = p;
        ++m_stamp[size_t(v0)];
        ++m_stamp[size_t(v1)];
        return true;
    }

    static constexpr double kBoundaryWeight = 100.0;
    static constexpr double kMinCos = 0.2;  // faces may turn by up to about 78 degrees in one collapse

    V3 m_origin;
    std::vector<V3> m_pos;
    std::vector<ZtTriangle> m_faces;
    std::vector<char> m_faceAlive;
    FaceLists m_vf;
    std::vector<char> m_vertexAlive;
    std::vector<std::uint16_t> m_stamp;
    std::vector<char> m_boundary;
    std::vector<Quadric> m_q;
    int m_alive = 0;
    std::vector<int> m_kept;
    // Vertex marks of the link test: a mark per test, by generation.
    std::vector<unsigned> m_mark;
    unsigned m_generation = 0;
    mutable std::vector<int> m_neighbours;
    mutable std::vector<std::pair<int, int>> m_pairs;
};

ZtMeshSimplifyResult Refuse(ZtMeshSimplifyResult r, ZtOpStatus status, const std::string& why)
{
    r.status = status;
    r.changes = ZT_MESH_UNCHANGED;
    r.log = "simplification: " + why;
    return r;
}

}  // namespace

ZtMeshSimplifyResult ZtMeshSimplify(ZtMesh& mesh, const ZtMeshSimplifyOptions& options)
{
    ZtMeshSimplifyResult r;
    r.verticesBefore = r.verticesAfter = mesh.GetVertexCount();
    r.facesBefore = r.facesAfter = mesh.GetFaceCount();
    const double ratio = options.keepRatio;
    if (!(ratio > 0.0 && ratio <= 1.0))
    {
        std::ostringstream why;
        why << "keep ratio " << ratio << " is not in (0, 1]";
        return Refuse(r, ZtOpStatus::InvalidInput, why.str());
    }
    if (mesh.IsEmpty()) return Refuse(r, ZtOpStatus::InvalidInput, "the mesh has no faces");
    if (ratio == 1.0)
    {
        r.log = "simplification: keep ratio 1, nothing to do";
        return r;
    }

    EdgeCollapse collapse(mesh);
    // The input's count from its own topology when it has one at hand.
    const int nonManifoldBefore = mesh.HasTopology() ? mesh.GetNonManifoldEdgeCount() : collapse.NonManifoldEdges();
    const int target = std::max(3, int(std::ceil(ratio * collapse.AliveVertices())));
    if (!collapse.Run(target, options.cancelled)) return Refuse(r, ZtOpStatus::Failed, "cancelled");
    std::vector<ZtPoint> positions;
    std::vector<ZtTriangle> faces;
    std::vector<int> source;
    collapse.Result(positions, faces, source);
    if (faces.empty()) return Refuse(r, ZtOpStatus::Failed, "no face was left");

    const std::vector<int>& oldStyles = mesh.GetFaceStyles();
    const bool oneStyle = std::all_of(oldStyles.begin(), oldStyles.end(), [&](int s) { return s == oldStyles[0]; });
    std::vector<int> styles(faces.size(), oneStyle && !oldStyles.empty() ? oldStyles[0] : 0);
    const int keptVertices = int(positions.size());
    // Collapses keep a manifold surface manifold; around faces repeated in
    // the input they cannot tell, so the result is checked.
    if (collapse.NonManifoldEdges() > nonManifoldBefore)
        return Refuse(r, ZtOpStatus::Failed, "the simplification would give edges more than two faces (repair the mesh first)");
    ZtMesh simplified;
    if (!simplified.SetGeometry(std::move(positions), std::move(faces), std::move(styles)))
        return Refuse(r, ZtOpStatus::Failed, "the simplified faces were refused by the mesh");
    mesh.CopyGeometry(std::move(simplified));
    r.verticesAfter = keptVertices;
    r.facesAfter = mesh.GetFaceCount();
    r.changes = ZT_MESH_FACES;
    r.faceSource = std::move(source);
    r.verticesMoved = true;
    std::ostringstream log;
    log << "simplification: " << r.verticesBefore << " -> " << r.verticesAfter << " vertices, " << r.facesBefore
        << " -> " << r.facesAfter << " faces";
    r.log = log.str();
    return r;
}
