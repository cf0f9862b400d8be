#include "ZtMeshCheck.h"

#include <algorithm>
#include <sstream>
#include <thread>

#include "ZtSelfIntersection.h"

namespace {

// Whether face f runs along its edge from u to v.
bool RunsFrom(const ZtTriangle& t, int u, int v)
{
    for (int k = 0; k < 3; ++k)
        if (t[size_t(k)] == u) return t[size_t((k + 1) % 3)] == v;
    return false;
}

}  // namespace

bool ZtMeshCheckResult::IsClean() const
{
    for (int n : {intersections, overlaps, invertedNormals, nonManifoldEdges, smallShells})
        if (n > 0) return false;
    return true;
}

std::vector<int> ZtFindInvertedFaces(const ZtMesh& mesh)
{
    const int n = mesh.GetFaceCount();
    std::vector<int> out;
    if (n == 0) return out;
    const ZtMeshTopology& topo = mesh.GetTopology();
    std::vector<signed char> side(size_t(n), -1);
    std::vector<int> part, queue;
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
            for (int e : topo.faceEdges[size_t(f)])
            {
                if (topo.EdgeFaceCount(e) != 2)
                {
                    closed = false;
                    continue;
                }
                const auto& ef = topo.edgeFaces[size_t(e)];
                const int g = ef[0] == f ? ef[1] : ef[0];
                const auto& ev = topo.edgeVertices[size_t(e)];
                const bool agree = RunsFrom(tf, ev[0], ev[1]) != RunsFrom(mesh.GetFaceVtx(g), ev[0], ev[1]);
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
            if (side[size_t(f)] == minority) out.push_back(f);
    }
    std::sort(out.begin(), out.end());
    return out;
}

ZtMeshCheckResult ZtMeshCheck(const ZtMesh& mesh, const ZtMeshCheckOptions& options)
{
    ZtMeshCheckResult r;
    // The intersection test reads positions and faces only: it runs beside
    // the checks that need the topology.
    ztgeom::ZtSelfIntersections si;
    ztgeom::ZtSelfIntersectionOptions siOptions;
    siOptions.threads = options.threads;
    std::thread intersections;
    if (options.intersections)
        intersections = std::thread([&] { si = ztgeom::FindSelfIntersections(mesh, siOptions); });
    if (options.invertedNormals || options.nonManifoldEdges || options.holes || options.smallShells)
        mesh.BuildTopology();
    if (options.nonManifoldEdges) r.nonManifoldEdges = mesh.GetNonManifoldEdgeCount();
    if (options.holes)
    {
        std::vector<std::vector<int>> holes;
        mesh.FindHoles(holes);
        r.holes = int(holes.size());
    }
    if (options.smallShells)
    {
        std::vector<int> all(size_t(mesh.GetFaceCount()));
        for (int f = 0; f < mesh.GetFaceCount(); ++f) all[size_t(f)] = f;
        std::vector<std::vector<int>> groups;
        mesh.GroupByFace(all, groups);
        r.smallShells = int(groups.size()) - 1;
    }
    if (options.invertedNormals) r.invertedNormals = int(ZtFindInvertedFaces(mesh).size());
    if (intersections.joinable())
    {
        intersections.join();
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
