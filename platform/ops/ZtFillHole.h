#pragma once
// Hole filling and bridging.
//
// A fill closes one boundary loop with new faces appended at the end of the
// mesh's face list (and new vertices at the end of its vertex list), so that
// cutting the face list back to its old length takes the fill away again:
//   1. the loop is triangulated by cutting ears, always the one with the
//      smallest inner angle measured about the surface normal there, never
//      one whose new edge exists already;
//   2. the patch is refined to the density of the mesh around the hole:
//      triangles are split at their centroid while that lies farther than
//      about an edge length (of the nearby mesh) from their corners, and
//      edges are flipped to the Delaunay side (Liepa's refinement);
//   3. a smooth fill then fairs the new vertices: their positions minimise
//      the squared umbrella Laplacian of every new and every loop vertex,
//      with the loop and the mesh around it held, so the patch continues the
//      surface around the hole with matching slope.
// Where this cannot triangulate the loop (a loop through a vertex twice, or
// no ear left), or a smooth patch folds (two neighbouring new faces facing
// against each other), CGAL's triangulate-refine-and-fair (or
// triangulate-and-refine) takes over when allowed (ZtHoleFillCgal.h: it
// refuses a hole beside a face without area, and works within bounds).
// Every patch, ours or CGAL's, is checked before it goes in: finite new
// positions, faces on real vertices, no edge given a third face; the
// refinement stops at a number of triangles bounded by the hole's size.
//
// A bridge joins two border edges of the same hole with a band of triangles,
// straight or along a cubic curve that leaves each edge across the hole in
// the plane of its face, and so splits the hole in two. It has about as many
// rows as an edge length of the two edges fits into its length.
#include <array>
#include <string>
#include <vector>

#include "ZtMesh.h"
#include "ZtOpResult.h"

enum class ZtHoleFillKind
{
    Flat,    // ear cutting with subdivision: the new vertices lie on the first triangulation
    Smooth,  // the same, then faired
};

struct ZtFillHoleOptions
{
    // The hole's vertex ids in boundary order, either direction (as
    // ZtMesh::FindHoles gives them); consecutive ids (the last with the
    // first too) are joined by boundary edges.
    std::vector<int> hole;
    ZtHoleFillKind kind = ZtHoleFillKind::Flat;
    int faceStyle = 1;      // style of the new faces
    bool allowCgal = true;  // CGAL takes over where ours cannot (see above)
    ZtCancelCheck cancelled;  // asked between the steps (ZtOpResult.h)
};

struct ZtFillHoleResult : ZtOpResult
{
    int firstNewFace = -1;  // the first face added (the old face count)
    int facesAdded = 0;
    int verticesAdded = 0;
    bool byCgal = false;    // CGAL made the patch
};

// What a fill would add, without changing the mesh: new positions (the k-th
// gets id mesh.GetVertexCount() + k) and faces on old and new ids.
struct ZtHolePatch
{
    std::vector<ZtPoint> newPoints;
    std::vector<ZtTriangle> faces;
    bool byCgal = false;
};
struct ZtHolePatchResult : ZtOpResult
{
    ZtHolePatch patch;  // empty unless Ok
};
// The patch ZtFillMeshHole would add (ZtOpResult.h; the mesh is never
// changed, so `changes` is none): InvalidInput and Failed as there.
ZtHolePatchResult ZtComputeHolePatch(const ZtMesh& mesh, const ZtFillHoleOptions& options);

// Fills the hole (ZtOpResult.h: on failure the mesh is unchanged).
// InvalidInput for a loop that is not a closed chain of boundary edges of
// the mesh (or has fewer than three vertices); Failed when no fill is found.
ZtFillHoleResult ZtFillMeshHole(ZtMesh& mesh, const ZtFillHoleOptions& options);

// Whether a loop of ZtMesh::FindHoles is a closed hole a fill can take: at
// least three vertices, each joined to the next and the last to the first by
// a boundary edge. FindHoles also gives the chains that cannot close beside
// non-manifold edges: those are no holes.
bool ZtIsClosedHole(const ZtMesh& mesh, const std::vector<int>& loop);
// Whether the surface around the loop is not a manifold: an edge at one of
// its vertices with more than two faces, or a vertex of it where more than
// two boundary edges meet. The repair mends such a place; a fill does not.
bool ZtHoleBesideNonManifold(const ZtMesh& mesh, const std::vector<int>& loop);

// Pairs of faces among `faces` that share an edge and whose normals point
// against each other (a fold).
int ZtCountFolds(const ZtMesh& mesh, const std::vector<int>& faces);
// The same over a patch's faces, as if appended to the mesh.
int ZtCountFolds(const ZtMesh& mesh, const ZtHolePatch& patch);

struct ZtBridgeOptions
{
    // Two boundary edges of the same hole, each as its two vertex ids (in
    // either order); they must not share a vertex.
    std::array<int, 2> edgeA{-1, -1};
    std::array<int, 2> edgeB{-1, -1};
    bool curved = false;
    int faceStyle = 1;
};

struct ZtBridgeResult : ZtOpResult
{
    int facesAdded = 0;
    int verticesAdded = 0;
};

// Builds the bridge into the mesh: new vertices and faces appended
// (ZtOpResult.h). InvalidInput when the edges are not two border edges of
// one hole without a common vertex; Failed when the band would repeat an
// edge of the mesh.
ZtBridgeResult ZtBridgeHole(ZtMesh& mesh, const ZtBridgeOptions& options);
// The band alone, as the whole content of `band` (its own vertices), for a
// preview; the mesh is not changed. On failure `band` is left empty.
ZtBridgeResult ZtBridgePreview(const ZtMesh& mesh, const ZtBridgeOptions& options, ZtMesh& band);

// The hole filler the pages call: aimed at a mesh with SetMesh; each call answers
// whether it succeeded, GetLastResult tells the rest. Fills take a hole's
// vertex ids and the style of the new faces. Bridges take two border edges
// of the filler's mesh and a target: without preview the band goes into the
// filler's mesh itself (the target must be that mesh), with preview into the
// target, which it replaces.
class ZtFillHole
{
public:
    void SetMesh(ZtMesh* mesh) { m_mesh = mesh; }
    ZtMesh* GetMesh() const { return m_mesh; }

    bool FillHoleByCuttingEarWithSubdivision(const std::vector<int>& hole, int faceStyle);
    // The smooth fill (the maker named it after radial basis functions).
    bool FillHoleByRBF(const std::vector<int>& hole, int faceStyle);
    bool CreateBridgeWithLine(const ZtEdge& first, const ZtEdge& second, ZtMesh* target, bool preview);
    bool CreateBridgeWithBspline(const ZtEdge& first, const ZtEdge& second, ZtMesh* target, bool preview);

    const ZtOpResult& GetLastResult() const { return m_last; }

private:
    bool Fill(const std::vector<int>& hole, int faceStyle, ZtHoleFillKind kind);
    bool Bridge(const ZtEdge& first, const ZtEdge& second, ZtMesh* target, bool preview, bool curved);

    ZtMesh* m_mesh = nullptr;
    ZtOpResult m_last;
};
