/*
 * Repairs a mesh in passes on a private copy, then optionally closes holes, and hands the result
 * back only if it checks clean. ZtMeshRepair builds a Repairer that holds a copy of the mesh,
 * references to the options and the result counters, and a per-face map to input faces. Each Pass
 * runs its steps in a fixed order, each rebuilding the faces and keeping that map index-aligned.
 * CloseHoles then works on the same copy and pads the map with -1 for added faces. The caller's
 * mesh receives geometry only on the last line of ZtMeshRepair; every failure returns before it.
 */
#include "ZtMeshRepair.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <sstream>
#include <vector>

#include "ZtFillHole.h"
#include "ZtSelfIntersection.h"
#include "internal/ZtDisjointSets.h"

namespace {

// Passes a caller may ask for at most: each pass mends what the one before
// it left, and a mesh that needs more is not mended by more.
constexpr int kMostPasses = 64;

// Owns the working copy of the mesh and feeds the step counters of the caller's result across all
// passes.
class Repairer
{
public:
    Repairer(const ZtMesh& mesh, const ZtMeshRepairOptions& options, ZtMeshRepairResult& result)
        : m_mesh(mesh), m_options(options), m_r(result), m_source(size_t(mesh.GetFaceCount()))
    {
        // Identity map at the start: face f came from input face f.
        std::iota(m_source.begin(), m_source.end(), 0);
    }

    const ZtMesh& Mesh() const { return m_mesh; }
    ZtMesh& Mesh() { return m_mesh; }
    // Per face now, the input face it came from.
    std::vector<int>& Source() { return m_source; }

    // One pass of every step; the number of faces taken out or turned (0
    // once the caller asked to stop).
    int Pass()
    {
        // Steps run in order, each on the mesh the one before left, so indices from one step are
        // never reused by the next.
        int changed = 0;
        const ZtCancelCheck& stop = m_options.cancelled;
        changed += Count(m_r.repeatedFaces, RepeatedFaces());
        changed += Count(m_r.nonManifoldFaces, NonManifoldEdges());
        changed += Count(m_r.flatFaces, FlatFaces());
        // Returning 0 makes the caller's loop stop. The counts of the steps already run are in
        // m_r, but the caller then fails on cancellation and discards the copy.
        if (ZtCancelled(stop)) return 0;
        changed += Count(m_r.intersectingFaces, Intersections());
        if (ZtCancelled(stop)) return 0;
        changed += Count(m_r.fanFaces, Fans());
        changed += Count(m_r.shellFaces, SmallShells());
        // Orientation adds to the result's counters itself, so it is not wrapped in Count.
        changed += Orientation();
        return changed;
    }

private:
    // Adds n to the step's running total, which grows over passes, and passes n through for the
    // pass's change count.
    static int Count(int& total, int n)
    {
        total += n;
        return n;
    }

    // Takes out the marked faces; how many.
    int Drop(const std::vector<char>& drop)
    {
        // drop must be sized to the current face count. Kept faces stay in their relative order,
        // and the style and source vectors are rebuilt in the same walk so all three stay aligned.
        // Positions are kept whole; unused vertices go at the end of the repair.
        const int n = int(std::count(drop.begin(), drop.end(), char(1)));
        if (n == 0) return 0;
        std::vector<ZtTriangle> tris;
        std::vector<int> styles, source;
        tris.reserve(m_mesh.GetTriangles().size() - size_t(n));
        styles.reserve(tris.capacity());
        source.reserve(tris.capacity());
        for (int f = 0; f < m_mesh.GetFaceCount(); ++f)
        {
            if (drop[size_t(f)]) continue;
            tris.push_back(m_mesh.GetFaceVtx(f));
            styles.push_back(m_mesh.GetFaceStyle(f));
            source.push_back(m_source[size_t(f)]);
        }
        m_mesh.SetGeometry(m_mesh.GetPositions(), std::move(tris), std::move(styles));
        m_source = std::move(source);
        return n;
    }

    // Sized to the face count now, so it must be made after any earlier step has changed the
    // faces.
    std::vector<char> NoFaces() const { return std::vector<char>(size_t(m_mesh.GetFaceCount()), 0); }

    // 1. Faces on the same three vertices: the first stays.
    int RepeatedFaces()
    {
        const int n = m_mesh.GetFaceCount();
        std::vector<std::pair<ZtTriangle, int>> keys(static_cast<size_t>(n));
        for (int f = 0; f < n; ++f)
        {
            ZtTriangle t = m_mesh.GetFaceVtx(f);
            // Sorting the corners makes faces on the same vertices equal whatever their order or
            // winding.
            std::sort(t.begin(), t.end());
            keys[size_t(f)] = {t, f};
        }
        // Pairing the key with the face id makes the lowest id come first among equal keys.
        // Example: faces 3 and 7 both on {0,1,2} sort as (key,3),(key,7), and 7 goes.
        std::sort(keys.begin(), keys.end());
        std::vector<char> drop = NoFaces();
        for (size_t i = 1; i < keys.size(); ++i)
            if (keys[i].first == keys[i - 1].first) drop[size_t(keys[i].second)] = 1;
        return Drop(drop);
    }

    // 2. Every face on an edge with more than two faces.
    int NonManifoldEdges()
    {
        // The mesh's own count avoids the edge scan when there is nothing to drop.
        if (m_mesh.GetNonManifoldEdgeCount() == 0) return 0;
        std::vector<char> drop = NoFaces();
        for (const ZtEdge e : m_mesh.GetEdges())
            if (e.IsNonManifold())
                for (int f : e.GetFaceIds()) drop[size_t(f)] = 1;
        return Drop(drop);
    }

    // 3. Faces without area, mended without changing the surface's shape.
    int FlatFaces()
    {
        const int n = m_mesh.GetFaceCount();
        std::vector<int> flat;
        for (int f = 0; f < n; ++f)
            if (ztgeom::IsDegenerateFace(m_mesh, f)) flat.push_back(f);
        if (flat.empty()) return 0;
        const ZtMeshTopology& topo = m_mesh.GetTopology();
        // Vertex merges are only recorded here and applied when the faces are written out.
        ZtDisjointSets weld(m_mesh.GetVertexCount());
        // dead marks faces to leave out. touched marks faces already changed this pass; such faces
        // wait for the next pass, whose topology shows the change.
        std::vector<char> dead = NoFaces(), touched = NoFaces();
        // A neighbour split at a corner: its two pieces, in its place.
        std::vector<std::pair<int, std::array<ZtTriangle, 2>>> splits;
        int mended = 0;
        for (int f : flat)
        {
            if (touched[size_t(f)]) continue;  // a neighbour changed this pass: next pass
            const ZtTriangle& t = m_mesh.GetFaceVtx(f);
            const ZtPoint p[3] = {m_mesh.GetPos(t[0]), m_mesh.GetPos(t[1]), m_mesh.GetPos(t[2])};
            int same = -1;
            for (int k = 0; k < 3; ++k)
                if (p[k] == p[(k + 1) % 3]) same = k;
            if (same >= 0)
            {
                // Two corners at one place: one vertex. The faces on both go
                // when the ids are rewritten.
                weld.Join(t[size_t(same)], t[size_t((same + 1) % 3)]);
                dead[size_t(f)] = touched[size_t(f)] = 1;
                ++mended;
                continue;
            }
            // The corner between the other two, and the edge it lies on.
            int mid = 0;
            for (int k = 0; k < 3; ++k)
                if ((p[(k + 1) % 3] - p[k]) % (p[(k + 2) % 3] - p[k]) <= 0) mid = k;
            // a and b end the edge the middle corner c lies on.
            const int a = t[size_t((mid + 1) % 3)], b = t[size_t((mid + 2) % 3)], c = t[size_t(mid)];
            const int e = m_mesh.GetEdgeIdFromVertex(a, b);
            // No edge, or an edge without exactly two faces, leaves g at -1.
            const int faces = e >= 0 ? topo.EdgeFaceCount(e) : 0;
            int g = -1;
            if (faces == 2)
            {
                const auto& ef = topo.edgeFaces[size_t(e)];
                g = ef[0] == f ? ef[1] : ef[0];
            }
            // f stays unmarked, so it is tried again in the next pass.
            if (g >= 0 && (touched[size_t(g)] || dead[size_t(g)])) continue;
            dead[size_t(f)] = touched[size_t(f)] = 1;
            ++mended;
            if (g < 0) continue;  // on the boundary, or on a crowded edge: the face just goes
            const ZtTriangle& tg = m_mesh.GetFaceVtx(g);
            int k = 0;
            // g holds edge a-b, in one direction or the other, so the loop ends.
            while (!((tg[size_t(k)] == a && tg[size_t((k + 1) % 3)] == b) ||
                     (tg[size_t(k)] == b && tg[size_t((k + 1) % 3)] == a)))
                ++k;
            const int g0 = tg[size_t(k)], g1 = tg[size_t((k + 1) % 3)], d = tg[size_t((k + 2) % 3)];
            // The pieces keep g's winding: its edge g0→g1 becomes g0→c and c→g1. Example: g =
            // (a,b,d) gives (a,c,d) and (c,b,d).
            splits.push_back({g, {ZtTriangle{g0, c, d}, ZtTriangle{c, g1, d}}});
            touched[size_t(g)] = 1;
        }
        // Every flat face was deferred: the mesh is left as is.
        if (mended == 0) return 0;
        // Sorting by face id lets the walk below merge splits in with one cursor.
        std::sort(splits.begin(), splits.end());
        std::vector<ZtTriangle> tris;
        std::vector<int> styles, source;
        tris.reserve(size_t(n) + splits.size());
        size_t s = 0;
        // Maps corners through the weld and leaves out faces that repeat a vertex. Pieces take the
        // style and source of the face they replace.
        const auto emit = [&](ZtTriangle t, int f) {
            for (int& v : t) v = weld.Find(v);
            if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) return;
            tris.push_back(t);
            styles.push_back(m_mesh.GetFaceStyle(f));
            source.push_back(m_source[size_t(f)]);
        };
        for (int f = 0; f < n; ++f)
        {
            if (s < splits.size() && splits[s].first == f)
            {
                for (const ZtTriangle& piece : splits[s].second) emit(piece, f);
                ++s;
                continue;
            }
            if (!dead[size_t(f)]) emit(m_mesh.GetFaceVtx(f), f);
        }
        m_mesh.SetGeometry(m_mesh.GetPositions(), std::move(tris), std::move(styles));
        m_source = std::move(source);
        return mended;
    }

    // 4. Faces crossing or lying on others.
    int Intersections()
    {
        ztgeom::ZtSelfIntersectionOptions o;
        o.threads = m_options.threads;
        // Threads are passed through. Every face the finder lists goes, on both sides of each
        // crossing.
        const ztgeom::ZtSelfIntersections si = ztgeom::FindSelfIntersections(m_mesh, o);
        if (si.Empty()) return 0;
        std::vector<char> drop = NoFaces();
        for (int f : si.Faces()) drop[size_t(f)] = 1;
        return Drop(drop);
    }

    // 5. Where fans of faces meet at a vertex, all but the largest go.
    int Fans()
    {
        const ZtMeshTopology& topo = m_mesh.GetTopology();
        std::vector<char> drop = NoFaces();
        std::vector<int> local;
        for (int v = 0; v < m_mesh.GetVertexCount(); ++v)
        {
            const std::span<const int> faces = m_mesh.GetVertexFaceIds(v);
            if (faces.size() < 2) continue;
            ZtDisjointSets fans(int(faces.size()));
            // Finds a face's local index by binary search, so it relies on the vertex's face ids
            // being in ascending order.
            const auto at = [&](int f) { return int(std::lower_bound(faces.begin(), faces.end(), f) - faces.begin()); };
            for (int e : m_mesh.GetVertexEdgeIds(v))
                if (topo.EdgeFaceCount(e) == 2) fans.Join(at(topo.edgeFaces[size_t(e)][0]), at(topo.edgeFaces[size_t(e)][1]));
            local.assign(faces.size(), 0);
            int roots = 0;
            for (size_t i = 0; i < faces.size(); ++i)
                if (local[size_t(fans.Find(int(i)))]++ == 0) ++roots;
            if (roots < 2) continue;
            // The largest fan stays; on a tie the one with the lowest face
            // (roots are the lowest index of their fan).
            int best = -1;
            for (size_t i = 0; i < faces.size(); ++i)
                if (fans.Find(int(i)) == int(i) && (best < 0 || local[i] > local[size_t(best)])) best = int(i);
            for (size_t i = 0; i < faces.size(); ++i)
                if (fans.Find(int(i)) != best) drop[size_t(faces[i])] = 1;
        }
        return Drop(drop);
    }

    // 6. Every part but the largest.
    int SmallShells()
    {
        std::vector<int> all(size_t(m_mesh.GetFaceCount()));
        std::iota(all.begin(), all.end(), 0);
        std::vector<std::vector<int>> groups;
        // GroupByFace over every face splits the mesh into its connected groups.
        m_mesh.GroupByFace(all, groups);
        if (groups.size() < 2) return 0;
        // Every face starts marked; only the faces of groups.front() are kept.
        std::vector<char> drop(size_t(m_mesh.GetFaceCount()), 1);
        for (int f : groups.front()) drop[size_t(f)] = 0;
        return Drop(drop);
    }

    // 7. One orientation throughout.
    int Orientation()
    {
        const std::vector<int> turn = ZtFindInvertedFaces(m_mesh);
        int changed = 0;
        if (!turn.empty())
        {
            std::vector<ZtTriangle> tris = m_mesh.GetTriangles();
            // Swapping corners 1 and 2 reverses a face's winding. The ids in turn index the
            // current faces.
            for (int f : turn) std::swap(tris[size_t(f)][1], tris[size_t(f)][2]);
            m_mesh.SetGeometry(m_mesh.GetPositions(), std::move(tris), m_mesh.GetFaceStyles());
            m_r.turnedFaces += int(turn.size());
            changed += int(turn.size());
        }
        // Where a part cannot be oriented, neighbours still run the same way
        // along their edge: both go.
        const ZtMeshTopology& topo = m_mesh.GetTopology();
        std::vector<char> drop = NoFaces();
        bool any = false;
        for (int e = 0; e < m_mesh.GetEdgeCount(); ++e)
        {
            if (topo.EdgeFaceCount(e) != 2) continue;
            const auto& ev = topo.edgeVertices[size_t(e)];
            const auto& ef = topo.edgeFaces[size_t(e)];
            // Faces that agree cross their shared edge in opposite directions. Example: (0,1,2)
            // runs 0→1 and (1,0,3) does not, so they agree.
            if (RunsFrom(m_mesh.GetFaceVtx(ef[0]), ev[0], ev[1]) == RunsFrom(m_mesh.GetFaceVtx(ef[1]), ev[0], ev[1]))
            {
                drop[size_t(ef[0])] = drop[size_t(ef[1])] = 1;
                any = true;
            }
        }
        // Both faces of each disagreeing edge go, counted once each by Drop.
        if (any) changed += Count(m_r.unorientableFaces, Drop(drop));
        return changed;
    }

    static bool RunsFrom(const ZtTriangle& t, int u, int v)
    {
        // True when v directly follows u in t's cyclic order. Both corners of an edge are in each
        // of its faces.
        for (int k = 0; k < 3; ++k)
            if (t[size_t(k)] == u) return t[size_t((k + 1) % 3)] == v;
        return false;
    }

    // A copy, not a reference, so the caller's mesh stays untouched until the result is copied
    // back.
    ZtMesh m_mesh;
    // Both references point at ZtMeshRepair's parameter and local, which outlive the Repairer.
    const ZtMeshRepairOptions& m_options;
    ZtMeshRepairResult& m_r;
    // Index-aligned with m_mesh's faces after every step.
    std::vector<int> m_source;
};

}  // namespace

namespace {

double LoopLength(const ZtMesh& mesh, const std::vector<int>& loop)
{
    double length = 0;
    // Sums the edge lengths, the last vertex joining the first. Example: a unit square loop gives
    // 4. An empty loop gives 0.
    for (size_t k = 0; k < loop.size(); ++k)
        length += mesh.GetPos(loop[k]).DistanceToPoint(mesh.GetPos(loop[(k + 1) % loop.size()]));
    return length;
}

// Every hole of the repaired mesh but the longest (the scan's open rim)
// closed with the smooth fill; the faces added. When the fills leave a
// defect the repair would not (a fill crossing the surface beside it), the
// mesh goes back to the repair's, with its holes.
int CloseHoles(Repairer& work, const ZtMeshRepairOptions& options, ZtMeshRepairResult& r)
{
    ZtMesh& mesh = work.Mesh();
    std::vector<std::vector<int>> holes;
    mesh.FindHoles(holes);
    // With no holes or only one, that hole is taken as the rim: nothing to fill, and no counts are
    // set.
    if (holes.size() < 2) return 0;
    std::vector<double> lengths;
    for (const auto& h : holes) lengths.push_back(LoopLength(mesh, h));
    // The longest loop is the rim; on a tie, the first.
    const size_t rim = size_t(std::max_element(lengths.begin(), lengths.end()) - lengths.begin());
    // Kept to restore the mesh if the fills leave a defect.
    const ZtMesh repaired = mesh;
    const int facesBefore = mesh.GetFaceCount();
    int closed = 0, left = 0;
    for (size_t h = 0; h < holes.size(); ++h)
    {
        if (h == rim) continue;
        // Holes not reached after cancellation count neither as closed nor as left.
        if (ZtCancelled(options.cancelled)) break;
        ZtFillHoleOptions fill;
        fill.hole = holes[h];
        fill.kind = ZtHoleFillKind::Smooth;
        fill.cancelled = options.cancelled;
        if (ZtFillMeshHole(mesh, fill).IsOk())
            ++closed;
        else
            ++left;
    }
    if (closed == 0)
    {
        r.holesLeft = left;
        return 0;
    }
    ZtMeshCheckOptions check;
    check.threads = options.threads;
    const ZtMeshCheckResult after = ZtMeshCheck(mesh, check);
    if (!after.IsClean())
    {
        // Every hole tried counts as left, and r.after keeps the repair's check.
        mesh.CopyGeometry(repaired);
        r.holesLeft = closed + left;
        return 0;
    }
    r.after = after;
    r.holesClosed = closed;
    r.holesLeft = left;
    const int added = mesh.GetFaceCount() - facesBefore;
    // Fill faces come after the repaired ones, so padding with -1 marks them as having no input
    // face.
    work.Source().resize(size_t(mesh.GetFaceCount()), -1);
    return added;
}

}  // namespace

ZtMeshRepairResult ZtMeshRepair(ZtMesh& mesh, const ZtMeshRepairOptions& options)
{
    ZtMeshRepairResult r;
    r.facesBefore = mesh.GetFaceCount();
    r.verticesBefore = mesh.GetVertexCount();
    if (mesh.IsEmpty())
    {
        r.status = ZtOpStatus::InvalidInput;
        r.log = "repair: the mesh has no faces";
        return r;
    }
    // Values of zero or below still run one pass through max(1, ...).
    if (options.maxPasses > kMostPasses)
    {
        r.status = ZtOpStatus::InvalidInput;
        r.log = "repair: more passes than " + std::to_string(kMostPasses) + " asked for";
        return r;
    }
    Repairer work(mesh, options, r);
    int changed = 0;
    // A pass that returns 0 leaves r.passes at that pass. Running out leaves it one past the
    // limit, as 9 for maxPasses 8.
    for (r.passes = 1; r.passes <= std::max(1, options.maxPasses); ++r.passes)
    {
        const int n = work.Pass();
        changed += n;
        // No change means no step has anything left to do.
        if (n == 0) break;
        if (work.Mesh().IsEmpty()) break;
    }
    r.passes = std::min(r.passes, std::max(1, options.maxPasses));
    // The working copy is thrown away, so the caller's mesh is unchanged.
    if (ZtCancelled(options.cancelled))
    {
        r.status = ZtOpStatus::Failed;
        r.log = "repair: cancelled, the mesh stays as it was";
        return r;
    }
    // Runs before the check and counts, so they describe the mesh that would be handed back.
    const int isolated = work.Mesh().RemoveIsolatedVertices();
    ZtMeshCheckOptions check;
    check.threads = options.threads;
    r.after = ZtMeshCheck(work.Mesh(), check);
    r.facesAfter = work.Mesh().GetFaceCount();
    r.verticesAfter = work.Mesh().GetVertexCount();
    std::ostringstream log;
    log << "repair: " << r.facesBefore << " faces -> " << r.facesAfter << " in " << r.passes << " passes; removed "
        << r.repeatedFaces << " repeated, " << r.nonManifoldFaces << " on non-manifold edges, " << r.flatFaces
        << " flat, " << r.intersectingFaces << " intersecting, " << r.fanFaces << " in touching fans, " << r.shellFaces
        << " in small shells, " << r.unorientableFaces << " unorientable; turned " << r.turnedFaces;
    if (work.Mesh().IsEmpty())
    {
        r.status = ZtOpStatus::Failed;
        r.log = log.str() + "; nothing would be left, the mesh stays as it was";
        return r;
    }
    // Passes that ran out still count when they reached a clean mesh.
    if (!r.after.IsClean())
    {
        r.status = ZtOpStatus::Failed;
        r.log = log.str() + "; defects remain (" + r.after.log + "), the mesh stays as it was";
        return r;
    }
    // Holes are closed only after the repaired mesh has checked clean.
    const int filled = options.closeHoles ? CloseHoles(work, options, r) : 0;
    if (options.closeHoles)
    {
        log << "; " << r.holesClosed << " holes closed, " << r.holesLeft << " left open besides the rim";
        r.facesAfter = work.Mesh().GetFaceCount();
        r.verticesAfter = work.Mesh().GetVertexCount();
    }
    // Returns without touching the caller's mesh; faceSource stays empty.
    if (changed == 0 && isolated == 0 && filled == 0)
    {
        r.log = log.str() + "; nothing to repair";
        return r;
    }
    std::string why;
    // The last check before the caller's mesh is overwritten; its message goes into the log.
    if (!ZtIsSoundMesh(work.Mesh(), &why))
    {
        r.status = ZtOpStatus::Failed;
        r.log = log.str() + "; " + why + ", the mesh stays as it was";
        return r;
    }
    mesh.CopyGeometry(std::move(work.Mesh()));
    r.changes = ZT_MESH_FACES;
    // Aligned with the faces now in the caller's mesh.
    r.faceSource = std::move(work.Source());
    r.log = log.str();
    return r;
}
