/*
 * Cuts a mesh along a closed loop of edges traced from a polygon's points, and keeps one part.
 * ZtMeshCutByPolygon snaps each point to the nearest vertex that a face uses, joins consecutive
 * vertices with EdgePath, and marks the loop's edges. Disjoint sets then group faces across every
 * edge off the loop, and the groups touching the loop are ranked by face count to pick the
 * outside. Part copies a face mask into a new mesh. Every refusal returns before the mesh is
 * written.
 */
#include "ZtMeshPolygonCut.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <queue>
#include <sstream>
#include <unordered_map>

#include "ZtKDTree.h"
#include "internal/ZtDisjointSets.h"

namespace {

ZtMeshPolygonCutResult Refuse(ZtOpStatus status, const std::string& why)
{
    ZtMeshPolygonCutResult r;
    r.status = status;
    r.log = "polygon cut: " + why;
    return r;
}

// A shortest path along the edges from a to b (A* with the straight-line
// distance as its estimate; ties by vertex id); the vertices after a up to b.
bool EdgePath(const ZtMesh& mesh, int a, int b, std::vector<int>& out)
{
    struct Entry
    {
        double f;
        int v;
        // Orders by estimate, then by vertex id, so the min-heap breaks ties the same way on every
        // run.
        bool operator>(const Entry& o) const { return f > o.f || (f == o.f && v > o.v); }
    };
    const ZtPoint& target = mesh.GetPos(b);
    std::unordered_map<int, std::pair<double, int>> best;  // vertex -> (length so far, previous)
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    best[a] = {0.0, -1};
    open.push({mesh.GetPos(a).DistanceToPoint(target), a});
    std::vector<int> around;
    while (!open.empty())
    {
        const Entry e = open.top();
        open.pop();
        const double g = best[e.v].first;
        // A vertex is pushed again when a shorter route to it is found, not updated. An entry
        // whose estimate exceeds the vertex's current best plus its straight-line distance belongs
        // to a longer route and is skipped.
        if (e.f > g + mesh.GetPos(e.v).DistanceToPoint(target) + 1e-12) continue;  // a stale entry
        // The straight-line estimate never exceeds a route along straight edges, so the first
        // current pop of b gives a shortest path.
        if (e.v == b)
        {
            out.clear();
            // Follows the previous links back from b to a, so out ends with b and leaves out a.
            // The route a,5,9,b gives 5,9,b.
            for (int v = b; v != a; v = best[v].second) out.push_back(v);
            std::reverse(out.begin(), out.end());
            return true;
        }
        mesh.GetAdjacentVertices(e.v, around);
        for (int w : around)
        {
            const double gw = g + mesh.GetPos(e.v).DistanceToPoint(mesh.GetPos(w));
            const auto it = best.find(w);
            if (it != best.end() && it->second.first <= gw) continue;
            best[w] = {gw, e.v};
            open.push({gw + mesh.GetPos(w).DistanceToPoint(target), w});
        }
    }
    return false;
}

// The faces of the mask as a mesh of their own, vertices and faces in their old order.
ZtMesh Part(const ZtMesh& mesh, const std::vector<char>& mask, std::vector<int>& sources)
{
    sources.clear();
    // -1 marks unused vertices and 0 marks used ones, until the next pass numbers them in old
    // order.
    std::vector<int> map(size_t(mesh.GetVertexCount()), -1);
    for (int f = 0; f < mesh.GetFaceCount(); ++f)
        if (mask[size_t(f)])
            for (int v : mesh.GetFaceVtx(f)) map[size_t(v)] = 0;
    std::vector<ZtPoint> pos;
    for (int v = 0; v < mesh.GetVertexCount(); ++v)
        if (map[size_t(v)] == 0)
        {
            map[size_t(v)] = int(pos.size());
            pos.push_back(mesh.GetPos(v));
        }
    std::vector<ZtTriangle> tris;
    std::vector<int> styles;
    for (int f = 0; f < mesh.GetFaceCount(); ++f)
        if (mask[size_t(f)])
        {
            const ZtTriangle& t = mesh.GetFaceVtx(f);
            tris.push_back({map[size_t(t[0])], map[size_t(t[1])], map[size_t(t[2])]});
            styles.push_back(mesh.GetFaceStyle(f));
            sources.push_back(f);
        }
    ZtMesh out;
    out.SetGeometry(std::move(pos), std::move(tris), std::move(styles));
    return out;
}

}  // namespace

ZtMeshPolygonCutResult ZtMeshCutByPolygon(ZtMesh& mesh, const ZtMeshPolygonCutOptions& options)
{
    if (options.polygon.size() < 3) return Refuse(ZtOpStatus::InvalidInput, "fewer than three points");
    for (const ZtPoint& p : options.polygon)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return Refuse(ZtOpStatus::InvalidInput, "a point is not finite");
    if (mesh.IsEmpty()) return Refuse(ZtOpStatus::InvalidInput, "the mesh has no faces");

    // The vertices under the points; repeats in a row are one.
    std::vector<char> used(size_t(mesh.GetVertexCount()), 0);
    // Only vertices of some face are candidates, so every corner has edges to trace a path along.
    for (const ZtTriangle& t : mesh.GetTriangles())
        for (int v : t) used[size_t(v)] = 1;
    std::vector<ZtPoint> usedPos;
    std::vector<int> usedId;
    for (int v = 0; v < mesh.GetVertexCount(); ++v)
        if (used[size_t(v)])
        {
            usedPos.push_back(mesh.GetPos(v));
            usedId.push_back(v);
        }
    const ZtKDTree tree(usedPos);
    std::vector<int> corners;
    for (const ZtPoint& p : options.polygon)
    {
        // SearchNearest indexes usedPos; usedId maps that index back to the mesh id.
        const int v = usedId[size_t(tree.SearchNearest(p))];
        // Consecutive points on one vertex collapse to one. Trailing repeats of the first are then
        // dropped, since the loop closes on it anyway: 5,7,7,9,5 gives 5,7,9.
        if (corners.empty() || corners.back() != v) corners.push_back(v);
    }
    while (corners.size() > 1 && corners.back() == corners.front()) corners.pop_back();
    {
        std::vector<int> distinct = corners;
        std::sort(distinct.begin(), distinct.end());
        // Non-adjacent repeats are allowed, but fewer than three distinct vertices cannot enclose
        // anything.
        if (std::unique(distinct.begin(), distinct.end()) - distinct.begin() < 3)
            return Refuse(ZtOpStatus::Failed, "the points fall on fewer than three vertices");
    }

    // The loop along the edges.
    ZtMeshPolygonCutResult r;
    std::vector<char> onLoop(size_t(mesh.GetEdgeCount()), 0);
    std::vector<int> path;
    for (size_t i = 0; i < corners.size(); ++i)
    {
        const int a = corners[i], b = corners[(i + 1) % corners.size()];
        if (!EdgePath(mesh, a, b, path)) return Refuse(ZtOpStatus::Failed, "no path along the mesh joins two points");
        int from = a;
        for (int v : path)
        {
            // Each step marks the edge it crosses and records its start vertex, so loop holds one
            // vertex per edge and does not repeat the first at the end.
            onLoop[size_t(mesh.GetEdgeIdFromVertex(from, v))] = 1;
            r.loop.push_back(from);
            from = v;
        }
    }

    // Parts: faces joined through the edges off the loop.
    const int nf = mesh.GetFaceCount();
    ZtDisjointSets parts(nf);
    // Loop edges are skipped so parts never join across the curve. An edge with more than two
    // faces joins all of them to its first.
    for (const ZtEdge e : mesh.GetEdges())
    {
        if (onLoop[size_t(e.GetEdgeId())]) continue;
        const std::vector<int> faces = e.GetFaceIds();
        for (size_t k = 1; k < faces.size(); ++k) parts.Join(faces[0], faces[k]);
    }
    std::map<int, int> touched;  // root -> faces
    // Only parts that border a loop edge are candidates; the next loop counts their faces.
    for (const ZtEdge e : mesh.GetEdges())
        if (onLoop[size_t(e.GetEdgeId())])
            for (int f : e.GetFaceIds()) touched[parts.Find(f)] = 0;
    for (int f = 0; f < nf; ++f)
    {
        const auto it = touched.find(parts.Find(f));
        if (it != touched.end()) ++it->second;
    }
    // If the faces on both sides of the loop stay connected around it, only one part is touched.
    if (touched.size() < 2) return Refuse(ZtOpStatus::Failed, "the curve splits nothing off");
    int outside = touched.begin()->first;
    for (const auto& [root, count] : touched)
        if (count > touched[outside]) outside = root;  // roots are the lowest face of their part: ties keep the first
    std::vector<char> inside(size_t(nf), 0), keep(size_t(nf), 0);
    for (int f = 0; f < nf; ++f)
    {
        const int root = parts.Find(f);
        // Parts the loop never touches count as outside.
        inside[size_t(f)] = root != outside && touched.count(root);
        r.insideFaces += inside[size_t(f)];
    }
    r.outsideFaces = nf - r.insideFaces;
    const bool keepInside = options.keep == ZtPolygonPart::Inside;
    for (int f = 0; f < nf; ++f) keep[size_t(f)] = char(inside[size_t(f)] == char(keepInside));
    // Built before the kept part is copied in, because Part reads the mesh as it was.
    if (options.keepOther)
    {
        std::vector<char> other(static_cast<size_t>(nf));
        for (int f = 0; f < nf; ++f) other[size_t(f)] = char(!keep[size_t(f)]);
        r.other = Part(mesh, other, r.otherFaceSource);
    }
    mesh.CopyGeometry(Part(mesh, keep, r.faceSource));
    r.changes = ZT_MESH_FACES;
    std::ostringstream log;
    log << "polygon cut: loop of " << r.loop.size() << " edges; outside " << r.outsideFaces << " faces, inside "
        << r.insideFaces << "; kept the " << (keepInside ? "inside" : "outside");
    r.log = log.str();
    return r;
}
