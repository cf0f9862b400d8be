/*
 * Maps the algorithm library's mesh, ray tree, cuts and checks onto the case model's ZtMesh and
 * this folder's operations. A Mesh wraps one ZtMesh, so vertex and face ids pass through
 * unchanged. MarkTriangle fills a per-face flag vector that DeleteSelectedTris uses up and clears,
 * recording which old face each remaining face came from. A KDTree reads its Mesh's ZtMesh both
 * when built and on each ray, so the mesh must not change between BuildTree and rayCollision.
 */
#include "NerithAlgo.h"

#include <algorithm>

#include "ZtMeshCheck.h"
#include "ZtMeshPlaneCut.h"
#include "ZtMeshPolygonCut.h"
#include "ZtSelfIntersection.h"
#include "ZtTriangleRayTree.h"

namespace Nerith {

std::vector<Vector> Mesh::getVertices() const
{
    std::vector<Vector> out;
    out.reserve(size_t(m_mesh.GetVertexCount()));
    for (const ZtPoint& p : m_mesh.GetPositions()) out.emplace_back(p);
    return out;
}

std::vector<Triangle> Mesh::GetTriangle() const
{
    std::vector<Triangle> out;
    out.reserve(size_t(m_mesh.GetFaceCount()));
    for (const ZtTriangle& t : m_mesh.GetTriangles()) out.emplace_back(t[0], t[1], t[2]);
    return out;
}

void Mesh::MarkTriangle(int t)
{
    if (t < 0 || t >= m_mesh.GetFaceCount()) return;
    // The flags grow to the face count on first use, so no setup call is needed before marking.
    if (m_marked.size() < size_t(m_mesh.GetFaceCount())) m_marked.resize(size_t(m_mesh.GetFaceCount()), 0);
    m_marked[size_t(t)] = 1;
}

int Mesh::DeleteSelectedTris()
{
    std::vector<int> faces;
    m_faceSource.clear();
    // Each unmarked face is appended in order, so remaining face i came from old face
    // m_faceSource[i]; with nothing marked it is the identity, e.g. {0,1,2} for three faces.
    for (int t = 0; t < m_mesh.GetFaceCount(); ++t)
        if (size_t(t) < m_marked.size() && m_marked[size_t(t)]) faces.push_back(t);
        else m_faceSource.push_back(t);
    m_marked.clear();
    if (faces.empty()) return 0;
    const int n = m_mesh.RemoveFaces(faces, false);
    // Runs after the face removal, since only then are the points that no face uses known.
    m_mesh.RemoveIsolatedVertices();
    return n;
}

KDTree::KDTree(const Mesh* mesh) : m_mesh(mesh) {}

KDTree::~KDTree() = default;

bool KDTree::BuildTree(int /*reserved*/, int leafSize, int maxDepth)
{
    if (!m_mesh || m_mesh->Data().IsEmpty()) return false;
    m_tree = std::make_unique<ZtTriangleRayTree>(m_mesh->Data(), leafSize, maxDepth);
    return true;
}

std::vector<std::pair<int, double>> KDTree::rayCollision(const Vector& point, const Vector& direction, bool /*sorted*/) const
{
    std::vector<std::pair<int, double>> out;
    if (!m_tree || !m_mesh) return out;
    const ZtLine line(point.ToPoint(), direction.ToVector());
    // Each hit becomes (face, t) in the order Collide returns them.
    for (const ZtTriangleRayTree::Hit& h : m_tree->Collide(m_mesh->Data(), line)) out.emplace_back(h.face, h.t);
    return out;
}

bool NerithAlgoProcessor::MeshCutByPlane(const Mesh& mesh, const Vector& point, const Vector& normal, bool closeCut,
                                         Mesh& first, Mesh& second)
{
    if (closeCut || mesh.Data().IsEmpty()) return false;
    ZtMesh work = mesh.Data();
    ZtMeshPlaneCutOptions o;
    o.point = point.ToPoint();
    o.normal = normal.ToVector();
    // The negative side stays in `work` and becomes `first`; the other side comes back in r.other
    // and becomes `second`.
    o.keep = ZtPlaneSide::Negative;
    o.keepOther = true;
    ZtMeshPlaneCutResult r = ZtMeshCutByPlane(work, o);
    if (!r.IsOk()) return false;
    // An unchanged mesh gets identity face sources sized to the copy, so `first` still maps face f
    // to face f.
    if (r.changes == ZT_MESH_UNCHANGED)
    {
        r.faceSource.resize(size_t(work.GetFaceCount()));
        for (size_t f = 0; f < r.faceSource.size(); ++f) r.faceSource[f] = int(f);
    }
    first.Assign(work, std::move(r.faceSource));
    second.Assign(r.other, std::move(r.otherFaceSource));
    return true;
}

bool NerithAlgoProcessor::MeshCutByPolyon(const Mesh& mesh, const std::vector<Vector>& polygon, Mesh& first,
                                          Mesh& second)
{
    ZtMesh work = mesh.Data();
    ZtMeshPolygonCutOptions o;
    for (const Vector& v : polygon) o.polygon.push_back(v.ToPoint());
    // The outside stays in `work` for `first`; the enclosed part comes back in r.other for
    // `second`.
    o.keep = ZtPolygonPart::Outside;
    o.keepOther = true;
    ZtMeshPolygonCutResult r = ZtMeshCutByPolygon(work, o);
    if (!r.IsOk()) return false;
    first.Assign(work, std::move(r.faceSource));
    second.Assign(r.other, std::move(r.otherFaceSource));
    return true;
}

bool ALGO_CheckIntersectAndOverlap(const Mesh* mesh, int& intersections, int& overlaps)
{
    if (!mesh) return false;
    const ztgeom::ZtSelfIntersections si = ztgeom::FindSelfIntersections(mesh->Data());
    intersections = si.IntersectionCount();
    // Degenerate faces are added to the overlap count.
    overlaps = si.OverlapCount() + int(si.degenerate.size());
    return true;
}

int ALGO_GetInvertedNormalNum(const Mesh* mesh) { return mesh ? int(ZtFindInvertedFaces(mesh->Data()).size()) : 0; }

int ALGO_CheckNoManifoldEdge(const Mesh* mesh) { return mesh ? mesh->Data().GetNonManifoldEdgeCount() : 0; }

int ALGO_CheckMeshHole(const Mesh* mesh)
{
    // Holes are counted as boundary loops; a null mesh gives zero.
    return mesh ? ZtCountBoundaryLoops(mesh->Data()) : 0;
}

}  // namespace Nerith
