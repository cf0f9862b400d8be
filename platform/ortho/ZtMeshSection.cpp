// Plane sections and line hits of ZtMesh.
#include <algorithm>
#include <cmath>

#include "ZtMesh.h"
#include "ZtTolerance.h"

namespace {

// One segment of the section inside a crossing face: it runs from the node on the side where the
// face's outline passes from the positive to the negative side of the plane, to the node on the
// side where it comes back.
struct Link
{
    int from, to;  // section nodes, in the faces' direction
};

}  // namespace

// Clears loops first. Returns false when there are no faces, no face crosses the plane, or every
// piece collapses to a single touching point.
bool ZtMesh::Intersect(const ZtPlane& plane, std::vector<ZtSectionLoop>& loops) const
{
    loops.clear();
    const int nv = GetVertexCount();
    if (m_faces.empty()) return false;
    const auto& topo = GetTopology();

    // Signed distances; a vertex on the plane counts as positive, so every
    // crossing edge joins a positive and a negative vertex.
    std::vector<double> dist(static_cast<size_t>(nv));
    std::vector<char> pos(static_cast<size_t>(nv));
    for (int v = 0; v < nv; ++v) {
        double d = plane.DistanceToPoint(m_pos[size_t(v)]);
        // Distances within tolerance are snapped to exactly 0.0, so pointOf below can test a
        // vertex lying on the plane with ==.
        if (ZtTolerance::IsZero(d)) d = 0.0;
        dist[size_t(v)] = d;
        pos[size_t(v)] = d >= 0.0;
    }

    // One node per crossing edge, one link per crossing face.
    std::vector<int> nodeOfEdge(topo.edgeVertices.size(), -1);
    std::vector<int> edgeOfNode;
    std::vector<Link> links;
    std::vector<std::vector<int>> nodeLinks;
    // Makes the node of a crossing edge on first use (-1 means none yet). Two crossing faces that
    // share an edge get the same node, which is how their links join into a chain.
    auto node = [&](int e) {
        int& n = nodeOfEdge[size_t(e)];
        if (n < 0) {
            n = int(edgeOfNode.size());
            edgeOfNode.push_back(e);
            nodeLinks.emplace_back();
        }
        return n;
    };
    for (size_t f = 0; f < m_faces.size(); ++f) {
        const auto& t = m_faces[f];
        const bool s0 = pos[size_t(t[0])], s1 = pos[size_t(t[1])], s2 = pos[size_t(t[2])];
        // A face with mixed signs has exactly two sign changes around it. The loop below therefore
        // sets out and in once each.
        if (s0 == s1 && s1 == s2) continue;
        const bool s[3] = {s0, s1, s2};
        int out = -1, in = -1;
        for (int k = 0; k < 3; ++k) {
            const bool a = s[k], b = s[(k + 1) % 3];
            // Side k is the edge from corner k to corner k+1. Example: signs {+,-,-} give out =
            // side 0 (+ to -) and in = side 2 (- back to +).
            if (a && !b) out = topo.faceEdges[f][size_t(k)];
            if (!a && b) in = topo.faceEdges[f][size_t(k)];
        }
        const int from = node(out), to = node(in);
        const int id = int(links.size());
        links.push_back({from, to});
        nodeLinks[size_t(from)].push_back(id);
        nodeLinks[size_t(to)].push_back(id);
    }
    if (links.empty()) return false;

    // The point of a node: on a vertex lying on the plane, or on the edge.
    auto pointOf = [&](int n) {
        const int e = edgeOfNode[size_t(n)];
        const auto& ev = topo.edgeVertices[size_t(e)];
        const double da = dist[size_t(ev[0])], db = dist[size_t(ev[1])];
        if (da == 0.0) return ZtEdgePoint(ZtVertex(this, ev[0]), m_pos[size_t(ev[0])]);
        if (db == 0.0) return ZtEdgePoint(ZtVertex(this, ev[1]), m_pos[size_t(ev[1])]);
        const ZtPoint& a = m_pos[size_t(ev[0])];
        const ZtPoint& b = m_pos[size_t(ev[1])];
        return ZtEdgePoint(ZtEdge(this, e), a + (b - a) * (da / (da - db)));
    };

    std::vector<char> linkUsed(links.size(), 0);
    // First unused link at node n that leaves it (outgoing) or enters it (!outgoing), or -1 if
    // there is none.
    auto unused = [&](int n, bool outgoing) {
        for (int l : nodeLinks[size_t(n)])
            if (!linkUsed[size_t(l)] && (links[size_t(l)].from == n) == outgoing) return l;
        return -1;
    };
    auto unusedCount = [&](int n) {
        int c = 0;
        for (int l : nodeLinks[size_t(n)]) c += !linkUsed[size_t(l)];
        return c;
    };

    struct Piece
    {
        std::vector<int> nodes;
        int minEdge;
    };
    std::vector<Piece> chains, cycles;
    auto walk = [&](int start) {
        // minEdge is the smallest edge id visited. It orders the pieces so the output does not
        // depend on the walk order.
        Piece p{{start}, edgeOfNode[size_t(start)]};
        int cur = start;
        for (;;) {
            // Prefers leaving along the faces' direction and only then goes against it. This way a
            // piece keeps one orientation as long as the links allow.
            int l = unused(cur, true);
            if (l < 0) l = unused(cur, false);
            if (l < 0) break;
            linkUsed[size_t(l)] = 1;
            cur = links[size_t(l)].from == cur ? links[size_t(l)].to : links[size_t(l)].from;
            p.nodes.push_back(cur);
            p.minEdge = std::min(p.minEdge, edgeOfNode[size_t(cur)]);
            // Returning to the start does not end the walk while the start still has unused links.
            // A node shared by several pieces, such as on a non-manifold edge, is passed through
            // again.
            if (cur == start && unusedCount(cur) == 0) break;
        }
        if (p.nodes.size() > 1 && p.nodes.front() == p.nodes.back()) cycles.push_back(std::move(p));
        else chains.push_back(std::move(p));
    };

    // Nodes in ascending edge id.
    std::vector<int> order(edgeOfNode.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return edgeOfNode[size_t(a)] < edgeOfNode[size_t(b)]; });
    // Chains start at an end, preferably one that leaves along the faces'
    // direction; what remains are cycles.
    for (int n : order)
        while (unusedCount(n) % 2 == 1 && unused(n, true) >= 0) walk(n);
    for (int n : order)
        while (unusedCount(n) % 2 == 1) walk(n);
    for (int n : order)
        while (unusedCount(n) > 0) walk(n);

    auto byEdge = [](const Piece& a, const Piece& b) { return a.minEdge < b.minEdge; };
    // Stable, so pieces with equal minEdge keep the order in which they were walked.
    std::stable_sort(chains.begin(), chains.end(), byEdge);
    std::stable_sort(cycles.begin(), cycles.end(), byEdge);

    auto emit = [&](const Piece& p, bool closed) {
        ZtSectionLoop loop;
        for (int n : p.nodes) {
            ZtEdgePoint q = pointOf(n);
            // Consecutive nodes can map to the same element, for example two edges meeting at a
            // vertex on the plane. They are kept once.
            if (!loop.empty() && loop.back().IsSameElement(q)) continue;
            loop.push_back(q);
        }
        // A closed walk whose start merged into its neighbours still closes
        // on its first element.
        if (closed && loop.size() > 1 && !loop.front().IsSameElement(loop.back())) loop.push_back(loop.front());
        // Only one element: the plane touches the mesh at a point.
        size_t distinct = loop.size();
        // In a closed loop the repeated first element is not counted. A cycle collapsed to [v, v]
        // has one distinct element and is dropped.
        if (closed && distinct > 1) --distinct;
        if (distinct < 2) return;
        loops.push_back(std::move(loop));
    };
    for (const auto& p : chains) emit(p, false);
    for (const auto& p : cycles) emit(p, true);
    return !loops.empty();
}

// Ray–triangle test in the Möller–Trumbore form: the vector * and % act as cross and dot products
// in the determinant and barycentric steps. Every face is tested, and hits come back ordered along
// the line's direction.
bool ZtMesh::IntersectMeshWithLine(const ZtLine& line, std::vector<ZtPoint>& points, std::vector<int>& faces) const
{
    points.clear();
    faces.clear();
    const ZtPoint& o = line.Point();
    const ZtVector& d = line.Direction();
    struct Hit
    {
        double t;
        int face;
    };
    std::vector<Hit> hits;
    // The slack lets a line through a shared edge or vertex register on each face around it, so
    // the same point can appear more than once.
    constexpr double kEdge = 1e-12;
    for (size_t f = 0; f < m_faces.size(); ++f) {
        const auto& tri = m_faces[f];
        const ZtPoint& a = m_pos[size_t(tri[0])];
        const ZtVector e1 = m_pos[size_t(tri[1])] - a;
        const ZtVector e2 = m_pos[size_t(tri[2])] - a;
        const ZtVector p = d * e2;
        const double det = e1 % p;
        const double scale = e1.Magnitude() * e2.Magnitude();
        // The threshold is relative to |e1||e2|, so it does not depend on the mesh's scale. The
        // negated comparison also skips a NaN determinant.
        if (!(std::fabs(det) > 1e-14 * scale)) continue;  // parallel, or no area
        const double inv = 1.0 / det;
        const ZtVector s = o - a;
        const double u = (s % p) * inv;
        if (u < -kEdge || u > 1.0 + kEdge) continue;
        const ZtVector q = s * e1;
        const double v = (d % q) * inv;
        if (v < -kEdge || u + v > 1.0 + kEdge) continue;
        // t is not limited to be positive: hits on both sides of line.Point() are kept.
        hits.push_back({(e2 % q) * inv, int(f)});
    }
    // Stable, so hits with equal t keep ascending face order.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.t < b.t; });
    for (const auto& h : hits) {
        points.push_back(line.Evaluate(h.t));
        faces.push_back(h.face);
    }
    return !faces.empty();
}
