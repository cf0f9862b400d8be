#include "ZtMeshCheck.h"

#include <algorithm>
#include <sstream>

#include "ZtKeptScratch.h"
#include "ZtSelfIntersection.h"
#include "ZtThreadPool.h"
#include "internal/ZtBoundaryLoops.h"
#include "internal/ZtDisjointSets.h"

namespace {

// Whether face f runs along its edge from u to v.
bool RunsFrom(const ZtTriangle& t, int u, int v)
{
    for (int k = 0; k < 3; ++k)
        if (t[size_t(k)] == u) return t[size_t((k + 1) % 3)] == v;
    return false;
}

// The face's corners are three different vertices.
bool ThreeCorners(const ZtTriangle& t) { return t[0] != t[1] && t[1] != t[2] && t[0] != t[2]; }

}  // namespace

namespace ztops::internal {

// The checks' arrays, kept between calls (the mesh doctor checks again
// after each repair); each check uses its own, so they can run side by side.
struct CheckScratch
{
    ZtDisjointSets parts;
    std::vector<signed char> side;
    std::vector<int> part, queue;
    std::vector<int> leaving, into;
};

}  // namespace ztops::internal

namespace {

using ztops::internal::CheckScratch;

// The connected parts of the faces (joined through shared edges, every face
// of a non-manifold edge with the others), as ZtMesh::GroupByFace makes
// them; only their number is wanted, so no part is listed.
int CountParts(const ZtMesh& mesh, ZtDisjointSets& parts)
{
    const ZtMeshTopology& topo = mesh.GetTopology();
    parts.Reset(mesh.GetFaceCount());
    for (int e = 0; e < int(topo.edgeFaces.size()); ++e)
    {
        const auto& two = topo.edgeFaces[size_t(e)];
        if (two[1] < 0) continue;
        parts.Join(two[0], two[1]);
        if (topo.HasExtraFaces(e))
            for (int f : topo.extraEdgeFaces.at(e)) parts.Join(two[0], f);
    }
    int count = 0;
    for (int f = 0; f < mesh.GetFaceCount(); ++f) count += parts.Find(f) == f;
    return count;
}

}  // namespace

bool ZtMeshCheckResult::IsClean() const
{
    for (int n : {intersections, overlaps, invertedNormals, nonManifoldEdges, smallShells})
        if (n > 0) return false;
    return true;
}

namespace {

// The inverted faces, into `out`; only counted when `out` is null.
int FindInvertedFaces(const ZtMesh& mesh, CheckScratch& scratch, std::vector<int>* out)
{
    const int n = mesh.GetFaceCount();
    if (n == 0) return 0;
    int count = 0;
    const ZtMeshTopology& topo = mesh.GetTopology();
    std::vector<signed char>& side = scratch.side;
    side.assign(size_t(n), -1);
    std::vector<int>& part = scratch.part;
    std::vector<int>& queue = scratch.queue;
    for (int start = 0; start < n; ++start)
    {
        if (side[size_t(start)] >= 0) continue;
        // One part: the faces reached through edges of exactly two faces, each
        // given the side it must take to agree with the first.
        part.clear();
        queue.assign(1, start);
        side[size_t(start)] = 0;
        bool closed = true;
        for (size_t q = 0; q < queue.size(); ++q)
        {
            const int f = queue[q];
            part.push_back(f);
            const ZtTriangle& tf = mesh.GetFaceVtx(f);
            const auto& fe = topo.faceEdges[size_t(f)];
            const bool plainF = ThreeCorners(tf);
            for (int k = 0; k < 3; ++k)
            {
                // Not an edge of exactly two faces.
                const int e = fe[size_t(k)];
                const auto& ef = topo.edgeFaces[size_t(e)];
                if (ef[1] < 0 || topo.HasExtraFaces(e))
                {
                    closed = false;
                    continue;
                }
                const int g = ef[0] == f ? ef[1] : ef[0];
                const ZtTriangle& tg = mesh.GetFaceVtx(g);
                // Side k runs from corner k to corner k + 1; between faces
                // on three corners each, the other face agrees when it runs
                // the other way along it.
                bool agree;
                if (plainF && ThreeCorners(tg))
                    agree = !RunsFrom(tg, tf[size_t(k)], tf[size_t((k + 1) % 3)]);
                else
                {
                    const auto& ev = topo.edgeVertices[size_t(e)];
                    agree = RunsFrom(tf, ev[0], ev[1]) != RunsFrom(tg, ev[0], ev[1]);
                }
                const signed char want = static_cast<signed char>(side[size_t(f)] ^ (agree ? 0 : 1));
                if (side[size_t(g)] < 0)
                {
                    side[size_t(g)] = want;
                    queue.push_back(g);
                }
            }
        }
        size_t ones = 0;
        for (int f : part) ones += size_t(side[size_t(f)]);
        signed char minority = ones < part.size() - ones ? 1 : (ones > part.size() - ones ? 0 : 1);
        if (closed)
        {
            // A closed part faces outwards when its volume, taken with the
            // kept orientation, is positive.
            double volume = 0;
            for (int f : part)
            {
                const ZtTriangle& t = mesh.GetFaceVtx(f);
                const ZtVector a = mesh.GetPos(t[0]).ToVector(), b = mesh.GetPos(t[1]).ToVector(),
                               c = mesh.GetPos(t[2]).ToVector();
                const double v = a % (b * c);
                volume += side[size_t(f)] == minority ? -v : v;
            }
            if (volume < 0) minority = static_cast<signed char>(1 - minority);
        }
        for (int f : part)
            if (side[size_t(f)] == minority) {
                ++count;
                if (out) out->push_back(f);
            }
    }
    if (out) std::sort(out->begin(), out->end());
    return count;
}

}  // namespace

std::vector<int> ZtFindInvertedFaces(const ZtMesh& mesh)
{
    ztscratch::Kept<CheckScratch> scratch;
    std::vector<int> out;
    FindInvertedFaces(mesh, *scratch, &out);
    return out;
}

ZtMeshCheckResult ZtMeshCheck(const ZtMesh& mesh, const ZtMeshCheckOptions& options)
{
    ZtMeshCheckResult r;
    ztscratch::Kept<CheckScratch> scratch;
    // The intersection test reads positions and faces only: it runs beside
    // the checks that need the topology, and those beside each other on a
    // large mesh (on the program's worker threads).
    ztgeom::ZtSelfIntersections si;
    ztgeom::ZtSelfIntersectionOptions siOptions;
    siOptions.threads = options.threads;
    const bool beside = options.threads != 1 && mesh.GetFaceCount() >= 50000;
    const bool topology = options.invertedNormals || options.nonManifoldEdges || options.holes || options.smallShells;
    const auto intersections = [&] {
        if (options.intersections) si = ztgeom::FindSelfIntersections(mesh, siOptions);
    };
    const auto holes = [&] {
        if (options.holes) r.holes = ztops::internal::CountBoundaryLoops(mesh, *scratch);
    };
    const auto others = [&] {
        if (options.nonManifoldEdges) r.nonManifoldEdges = mesh.GetNonManifoldEdgeCount();
        if (options.smallShells) r.smallShells = CountParts(mesh, scratch->parts) - 1;
        if (options.invertedNormals) r.invertedNormals = FindInvertedFaces(mesh, *scratch, nullptr);
    };
    if (beside) {
        ztpool::Run(2, [&](int part) {
            if (part == 0) {
                intersections();
                return;
            }
            if (topology) mesh.BuildTopology();
            ztpool::Run(2, [&](int check) { check == 0 ? holes() : others(); });
        });
    } else {
        intersections();
        if (topology) mesh.BuildTopology();
        holes();
        others();
    }
    if (options.intersections)
    {
        r.intersections = si.IntersectionCount();
        r.overlaps = si.OverlapCount() + int(si.degenerate.size());
    }
    std::ostringstream log;
    log << "mesh check: " << mesh.GetFaceCount() << " faces; intersections " << r.intersections << ", overlaps "
        << r.overlaps << ", inverted normals " << r.invertedNormals << ", non-manifold edges " << r.nonManifoldEdges
        << ", holes " << r.holes << ", small shells " << r.smallShells;
    r.log = log.str();
    return r;
}

namespace {

// A halfedge mesh built one face at a time, linking each face into the
// boundary where it meets it, the way halfedge libraries build their meshes
// from a face list: a face that would make a vertex or an edge non-manifold
// is left out. Halfedge 2e and 2e + 1 are the two sides of edge e; a side
// without face is a boundary side.
class HalfedgeBuilder
{
public:
    // With the mesh's topology at hand, a side is looked for only where its
    // edge was made already: half the look-ups, those of new edges, then
    // need no turn round the vertex.
    explicit HalfedgeBuilder(const ZtMesh& mesh)
        : m_topo(mesh.GetTopology()), m_in(size_t(mesh.GetVertexCount()), -1), m_made(m_topo.edgeVertices.size(), 0)
    {
    }

    void Reserve(size_t faces)
    {
        m_next.reserve(faces * 4);
        m_prev.reserve(faces * 4);
        m_to.reserve(faces * 4);
        m_face.reserve(faces * 4);
    }

    // Face f, whose side k lies on edge faceEdges[f][k].
    bool AddFace(int f, const ZtTriangle& t)
    {
        const auto& sides = m_topo.faceEdges[size_t(f)];
        const int v[3] = {t[0], t[1], t[2]};
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) return false;
        int h[3];
        bool fresh[3];
        for (int i = 0; i < 3; ++i)
        {
            if (!IsBoundaryVertex(v[i])) return false;
            h[i] = m_made[size_t(sides[size_t(i)])] ? Find(v[i], v[(i + 1) % 3]) : -1;
            fresh[i] = h[i] < 0;
            if (!fresh[i] && m_face[size_t(h[i])]) return false;
        }
        m_links.clear();
        // Where two sides of the face already exist but are not linked, the
        // faces between them move to another gap around their vertex.
        for (int i = 0; i < 3; ++i)
        {
            const int ii = (i + 1) % 3;
            if (fresh[i] || fresh[ii]) continue;
            const int innerPrev = h[i], innerNext = h[ii];
            if (m_next[size_t(innerPrev)] == innerNext) continue;
            int boundaryPrev = Opp(innerNext);
            do
                boundaryPrev = Opp(m_next[size_t(boundaryPrev)]);
            while (m_face[size_t(boundaryPrev)] || boundaryPrev == innerPrev);
            const int boundaryNext = m_next[size_t(boundaryPrev)];
            if (boundaryNext == innerNext) return false;
            m_links.push_back({boundaryPrev, m_next[size_t(innerPrev)]});
            m_links.push_back({m_prev[size_t(innerNext)], boundaryNext});
            m_links.push_back({innerPrev, innerNext});
        }
        for (int i = 0; i < 3; ++i)
            if (fresh[i])
            {
                h[i] = NewEdge(v[i], v[(i + 1) % 3]);
                m_made[size_t(sides[size_t(i)])] = 1;
            }
        bool adjust[3] = {false, false, false};
        for (int i = 0; i < 3; ++i)
        {
            const int ii = (i + 1) % 3;
            const int vh = v[ii];
            const int innerPrev = h[i], innerNext = h[ii];
            const int kind = (fresh[i] ? 1 : 0) | (fresh[ii] ? 2 : 0);
            if (kind)
            {
                const int outerPrev = Opp(innerNext), outerNext = Opp(innerPrev);
                if (kind == 1)
                {
                    const int boundaryPrev = m_prev[size_t(innerNext)];
                    m_links.push_back({boundaryPrev, outerNext});
                    m_in[size_t(vh)] = boundaryPrev;
                }
                else if (kind == 2)
                {
                    const int boundaryNext = m_next[size_t(innerPrev)];
                    m_links.push_back({outerPrev, boundaryNext});
                    m_in[size_t(vh)] = outerPrev;
                }
                else if (m_in[size_t(vh)] < 0)
                {
                    m_in[size_t(vh)] = outerPrev;
                    m_links.push_back({outerPrev, outerNext});
                }
                else
                {
                    const int boundaryPrev = m_in[size_t(vh)];
                    const int boundaryNext = m_next[size_t(boundaryPrev)];
                    m_links.push_back({boundaryPrev, outerNext});
                    m_links.push_back({outerPrev, boundaryNext});
                }
                m_links.push_back({innerPrev, innerNext});
            }
            else
                adjust[ii] = m_in[size_t(vh)] == innerPrev;
            m_face[size_t(h[i])] = 1;
        }
        for (const auto& [a, b] : m_links)
        {
            m_next[size_t(a)] = b;
            m_prev[size_t(b)] = a;
        }
        // A boundary vertex keeps a boundary side coming into it.
        for (int i = 0; i < 3; ++i)
            if (adjust[i]) m_in[size_t(v[i])] = BoundaryInto(v[i]);
        return true;
    }

    // Where the boundary side from u to v goes on: the vertex after v, -1
    // when u to v is no boundary side.
    int BoundaryAfter(int u, int v) const
    {
        const int h = Find(u, v);
        if (h < 0 || m_face[size_t(h)] || m_next[size_t(h)] < 0) return -1;
        return m_to[size_t(m_next[size_t(h)])];
    }

    // The loops the boundary sides make, following their links.
    int BoundaryLoops() const
    {
        std::vector<char> seen(m_next.size(), 0);
        int loops = 0;
        for (size_t h = 0; h < m_next.size(); ++h)
        {
            if (m_face[h] || seen[h]) continue;
            ++loops;
            for (int g = int(h); g >= 0 && !seen[size_t(g)]; g = m_next[size_t(g)]) seen[size_t(g)] = 1;
        }
        return loops;
    }

private:
    static int Opp(int h) { return h ^ 1; }
    int From(int h) const { return m_to[size_t(Opp(h))]; }

    // The sides coming into v, turning around it.
    template <class F>
    bool AnyInto(int v, F&& f) const
    {
        const int start = m_in[size_t(v)];
        if (start < 0) return false;
        int h = start;
        do
        {
            if (f(h)) return true;
            h = Opp(m_next[size_t(h)]);
        } while (h != start && h >= 0);
        return false;
    }
    bool IsBoundaryVertex(int v) const
    {
        return m_in[size_t(v)] < 0 || AnyInto(v, [&](int h) { return !m_face[size_t(h)]; });
    }
    int BoundaryInto(int v) const
    {
        int found = m_in[size_t(v)];
        AnyInto(v, [&](int h) {
            if (m_face[size_t(h)]) return false;
            found = h;
            return true;
        });
        return found;
    }
    // The side from u to v, -1 when there is none.
    int Find(int u, int v) const
    {
        int found = -1;
        AnyInto(v, [&](int h) {
            if (From(h) != u) return false;
            found = h;
            return true;
        });
        return found;
    }
    int NewEdge(int u, int v)
    {
        const int h = int(m_to.size());
        for (int to : {v, u})
        {
            m_to.push_back(to);
            m_next.push_back(-1);
            m_prev.push_back(-1);
            m_face.push_back(0);
        }
        return h;
    }

    const ZtMeshTopology& m_topo;
    std::vector<int> m_in;  // per vertex: a side coming into it, -1 for none
    std::vector<char> m_made;  // per edge of the topology: its sides were made
    std::vector<int> m_next, m_prev, m_to;
    std::vector<char> m_face;
    std::vector<std::pair<int, int>> m_links;
};

}  // namespace

bool ztops::internal::CountSimpleBoundaryLoops(const ZtMesh& mesh, int& loops)
{
    ztscratch::Kept<CheckScratch> scratch;
    return CountSimpleBoundaryLoops(mesh, loops, *scratch);
}

bool ztops::internal::CountSimpleBoundaryLoops(const ZtMesh& mesh, int& loops, CheckScratch& scratch)
{
    const ZtMeshTopology& topo = mesh.GetTopology();
    const int vertices = mesh.GetVertexCount();
    // Per vertex: the boundary edge leaving it (-1 none, -2 more than one)
    // and how many enter it.
    std::vector<int>& leaving = scratch.leaving;
    std::vector<int>& into = scratch.into;
    leaving.assign(size_t(vertices), -1);
    into.assign(size_t(vertices), -1);
    int boundary = 0;
    const int edges = int(topo.edgeVertices.size());
    for (int e = 0; e < edges; ++e)
    {
        const auto& two = topo.edgeFaces[size_t(e)];
        if (two[1] >= 0 || two[0] < 0) continue;
        // Run against its face: along face f's edge k, from corner k + 1 into corner k.
        const int f = two[0];
        const auto& fe = topo.faceEdges[size_t(f)];
        const int k = fe[0] == e ? 0 : (fe[1] == e ? 1 : 2);
        const ZtTriangle& t = mesh.GetFaceVtx(f);
        const int from = t[size_t((k + 1) % 3)], to = t[size_t(k)];
        if (leaving[size_t(from)] != -1 || into[size_t(to)] != -1) return false;
        leaving[size_t(from)] = to;
        into[size_t(to)] = from;
        ++boundary;
    }
    // As many in as out at every vertex: each boundary edge goes on into the
    // one leaving its end, and the boundary is made of cycles.
    for (int v = 0; v < vertices; ++v)
        if ((leaving[size_t(v)] < 0) != (into[size_t(v)] < 0)) return false;
    loops = 0;
    if (boundary == 0) return true;
    for (int v = 0; v < vertices; ++v)
    {
        if (leaving[size_t(v)] < 0) continue;
        ++loops;
        for (int w = v; leaving[size_t(w)] >= 0;)
        {
            const int next = leaving[size_t(w)];
            leaving[size_t(w)] = -1;
            w = next;
        }
    }
    return true;
}

int ZtCountBoundaryLoops(const ZtMesh& mesh)
{
    ztscratch::Kept<CheckScratch> scratch;
    return ztops::internal::CountBoundaryLoops(mesh, *scratch);
}

int ztops::internal::CountBoundaryLoops(const ZtMesh& mesh, CheckScratch& scratch)
{
    // Where each boundary vertex has one boundary edge in and one out, the
    // halfedge mesh would link them just so: its loops are the cycles.
    int loops = 0;
    if (CountSimpleBoundaryLoops(mesh, loops, scratch)) return loops;
    return CountBoundaryLoopsByHalfedges(mesh);
}

int ztops::internal::CountBoundaryLoopsByHalfedges(const ZtMesh& mesh)
{
    const ZtMeshTopology& topo = mesh.GetTopology();
    HalfedgeBuilder builder(mesh);
    builder.Reserve(size_t(mesh.GetFaceCount()));
    bool all = true;
    for (int f = 0; f < mesh.GetFaceCount(); ++f) all &= builder.AddFace(f, mesh.GetFaceVtx(f));
    // Every face taken: the halfedge mesh's own loops (an edge its
    // turning around a vertex did not find is made twice, as such libraries do).
    if (all) return builder.BoundaryLoops();

    // The boundary of the whole mesh: each edge of one face, run against its
    // face (along face f's edge k, from corner k + 1 into corner k). The
    // halfedge mesh links them; where it left a face out, a side goes on by
    // a boundary edge out of its end that no other side took, in edge order.
    const int edges = int(topo.edgeVertices.size());
    std::vector<int> from(size_t(edges), -1), to(size_t(edges), -1), boundary;
    for (int e = 0; e < edges; ++e)
    {
        if (topo.EdgeFaceCount(e) != 1) continue;
        const int f = topo.edgeFaces[size_t(e)][0];
        const auto& fe = topo.faceEdges[size_t(f)];
        const int k = fe[0] == e ? 0 : (fe[1] == e ? 1 : 2);
        const ZtTriangle& t = mesh.GetFaceVtx(f);
        from[size_t(e)] = t[size_t((k + 1) % 3)];
        to[size_t(e)] = t[size_t(k)];
        boundary.push_back(e);
    }
    if (boundary.empty()) return 0;
    // The boundary edge running from u to w, -1 when none.
    const auto sideFrom = [&](int u, int w) {
        for (int i = topo.vertexEdgeStart[size_t(u)]; i < topo.vertexEdgeStart[size_t(u) + 1]; ++i)
        {
            const int e = topo.vertexEdges[size_t(i)];
            if (from[size_t(e)] == u && to[size_t(e)] == w) return e;
        }
        return -1;
    };
    std::vector<int> next(size_t(edges), -1);
    std::vector<char> taken(size_t(edges), 0);
    std::vector<int> blocked;
    for (int e : boundary)
    {
        const int w = builder.BoundaryAfter(from[size_t(e)], to[size_t(e)]);
        const int n = w < 0 ? -1 : sideFrom(to[size_t(e)], w);
        if (n >= 0 && !taken[size_t(n)])
        {
            next[size_t(e)] = n;
            taken[size_t(n)] = 1;
        }
        else
            blocked.push_back(e);
    }
    if (!blocked.empty())
    {
        std::vector<std::pair<int, int>> free;  // (vertex, boundary edge out of it)
        for (int e : boundary)
            if (!taken[size_t(e)]) free.emplace_back(from[size_t(e)], e);
        std::sort(free.begin(), free.end());
        for (int e : blocked)
        {
            const int v = to[size_t(e)];
            auto it = std::lower_bound(free.begin(), free.end(), std::make_pair(v, -1));
            while (it != free.end() && it->first == v && taken[size_t(it->second)]) ++it;
            if (it == free.end() || it->first != v) continue;
            next[size_t(e)] = it->second;
            taken[size_t(it->second)] = 1;
        }
    }
    // Each side has at most one successor and one predecessor: the loops are
    // the cycles, and the runs that do not close.
    int loops = 0;
    std::vector<char> seen(size_t(edges), 0);
    const auto walk = [&](int e) {
        while (e >= 0 && !seen[size_t(e)])
        {
            seen[size_t(e)] = 1;
            e = next[size_t(e)];
        }
    };
    for (int e : boundary)
        if (!taken[size_t(e)])
        {
            ++loops;
            walk(e);
        }
    for (int e : boundary)
        if (!seen[size_t(e)])
        {
            ++loops;
            walk(e);
        }
    return loops;
}
