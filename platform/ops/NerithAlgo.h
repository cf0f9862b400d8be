#pragma once
// The algorithm library's side of the pages, as the mesh doctor and the
// trimming page call it: its mesh type, its vector, its triangle, its ray
// tree, its cuts and its four mesh checks. Everything here is a thin shell
// over the case model's ZtMesh and the operations of this folder:
//
//   Mesh::MarkTriangle / DeleteSelectedTris      ZtMesh::RemoveFaces
//   KDTree::rayCollision                         ZtTriangleRayTree (platform/geom)
//   NerithAlgoProcessor::MeshCutByPlane          ZtMeshCutByPlane
//   NerithAlgoProcessor::MeshCutByPolyon         ZtMeshCutByPolygon
//   ALGO_CheckIntersectAndOverlap, ALGO_GetInvertedNormalNum,
//   ALGO_CheckNoManifoldEdge, ALGO_CheckMeshHole ZtMeshCheck's counts
//
// A Mesh holds a ZtMesh: point i is vertex i and triangle j face j, so ids
// found in one are ids of the other. Faces keep their style through it.
#include <memory>
#include <utility>
#include <vector>

#include "ZtMesh.h"

class ZtTriangleRayTree;

namespace Nerith {

struct Vector
{
    double x = 0, y = 0, z = 0;
    Vector() = default;
    Vector(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    explicit Vector(const ZtPoint& p) : x(p.x), y(p.y), z(p.z) {}
    explicit Vector(const ZtVector& v) : x(v.x), y(v.y), z(v.z) {}
    ZtPoint ToPoint() const { return {x, y, z}; }
    ZtVector ToVector() const { return {x, y, z}; }
};

class Triangle
{
public:
    Triangle() = default;
    Triangle(int a, int b, int c) : m_v{a, b, c} {}
    int GetVerIndex(int i) const { return m_v[size_t(i)]; }

private:
    ZtTriangle m_v{0, 0, 0};
};

class Mesh
{
public:
    Mesh() = default;

    // The per-vertex adjacency is the mesh's own and built when asked: these
    // only forget it.
    void ClearAdjTriPerVer() { m_mesh.BuildTopology(); }
    void ClearAdjVerPerVer() {}
    void AddPoint(const Vector& p) { m_mesh.AddVertex(p.ToPoint()); }
    // False (nothing added) for a triangle of missing or repeated points.
    bool AddTri(const Triangle& t, int style = 0)
    {
        return m_mesh.AddFace(t.GetVerIndex(0), t.GetVerIndex(1), t.GetVerIndex(2), style);
    }
    bool CalBoundingBox() { return !m_mesh.CalculateBBox().IsEmpty(); }
    void CalcMeshNormal() { m_mesh.CalculateFaceNormal(); }
    std::vector<Vector> getVertices() const;
    std::vector<Triangle> GetTriangle() const;
    int GetVertexCount() const { return m_mesh.GetVertexCount(); }
    int GetTriangleCount() const { return m_mesh.GetFaceCount(); }

    // Marks a triangle for DeleteSelectedTris (ids out of range are ignored).
    void MarkTriangle(int t);
    bool IsMarked(int t) const { return t >= 0 && t < int(m_marked.size()) && m_marked[size_t(t)]; }
    // Removes the marked triangles and the points no triangle uses any more;
    // the others keep their order. The number removed.
    int DeleteSelectedTris();

    // For every triangle, the triangle of the mesh it was made from by the
    // last cut or deletion that made this mesh (ZtOpResult::faceSource);
    // empty for a mesh filled otherwise.
    const std::vector<int>& FaceSource() const { return m_faceSource; }

    // The whole mesh at once (the conversions of the pages).
    void Assign(const ZtMesh& mesh, std::vector<int> faceSource = {})
    {
        m_mesh.CopyGeometry(mesh);
        m_marked.clear();
        m_faceSource = std::move(faceSource);
    }
    const ZtMesh& Data() const { return m_mesh; }
    ZtMesh& Data() { return m_mesh; }

private:
    ZtMesh m_mesh;
    std::vector<char> m_marked;
    std::vector<int> m_faceSource;
};

// Rays against the triangles of one mesh, which must not change meanwhile.
class KDTree
{
public:
    explicit KDTree(const Mesh* mesh);
    virtual ~KDTree();
    // Builds the tree: (unused, most triangles per leaf, deepest level). False
    // for a mesh without triangles.
    virtual bool BuildTree(int reserved, int leafSize, int maxDepth);
    // The triangles the line through `point` along `direction` passes, as
    // (triangle, signed distance along the direction), nearest first when
    // `sorted` (else in no particular order).
    std::vector<std::pair<int, double>> rayCollision(const Vector& point, const Vector& direction, bool sorted) const;

private:
    const Mesh* m_mesh;
    std::unique_ptr<ZtTriangleRayTree> m_tree;
};

class NerithAlgoProcessor
{
public:
    // The mesh cut by the plane through `point` with `normal`: first the side
    // behind the plane, second the side its normal points to; the cut edge is
    // left open (closeCut must be false: closing it is the hole page's). False
    // when there is no plane or the mesh has no triangles.
    static bool MeshCutByPlane(const Mesh& mesh, const Vector& point, const Vector& normal, bool closeCut, Mesh& first,
                               Mesh& second);
    // The mesh cut along a closed curve (ZtMeshCutByPolygon): first the
    // outside, second what the curve encloses. False when the curve splits
    // nothing off (the outputs are then left empty).
    static bool MeshCutByPolyon(const Mesh& mesh, const std::vector<Vector>& polygon, Mesh& first, Mesh& second);
};

// The mesh checks (ZtMeshCheck.h). The first answers whether it could check
// (false only without a mesh), with the crossing pairs and the overlapping
// pairs (faces without area among them).
bool ALGO_CheckIntersectAndOverlap(const Mesh* mesh, int& intersections, int& overlaps);
int ALGO_GetInvertedNormalNum(const Mesh* mesh);
int ALGO_CheckNoManifoldEdge(const Mesh* mesh);
int ALGO_CheckMeshHole(const Mesh* mesh);

}  // namespace Nerith
