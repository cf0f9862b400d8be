#pragma once
// The triangle mesh of jaws, gums, teeth and every working mesh of the pages.
//
// Storage: flat indexed arrays, built for intraoral scans of a million
// triangles.
//   - Vertices: positions as ZtPoint (double). Vertex ids are 0..n-1 in
//     storage order. STL reading welds corners whose float coordinates are
//     equal (ZtStl.h), so positions read from a file are exact floats.
//   - Faces: three distinct vertex ids each, counter-clockwise seen from the
//     side the normal points to; face ids are 0..m-1 in storage order. Each
//     face has a style (0 crown, 1 filled, 4 root, ...; the mesh only stores
//     it) and a stored normal.
//   - Topology: an edge table (one edge per unordered vertex pair used by a
//     face) and per-vertex adjacency in compressed arrays. It is derived from
//     the faces and rebuilt lazily: any change of the face list drops it and the
//     next topology query rebuilds it (BuildTopology does it explicitly).
//     Moving vertices keeps it. Spans and references into the topology stay
//     valid until the face list changes. The rebuild is safe when several
//     threads read the same unchanged mesh; changing a mesh while another
//     thread reads it is not. Topology is never written to files: vertex and
//     face ids are all a file needs to keep.
//
// Orders (stable for the same face list, and relied upon by the callers that
// break ties by them):
//   - Edge ids: ascending by the smaller vertex id of the edge; edges of the
//     same smaller vertex in the order they are first met over that vertex's
//     faces (ascending face id; in a face, the edge to the next vertex before
//     the edge to the previous one).
//   - An edge's vertices (Get2VtxId): in the direction its first face (the
//     lowest face id on it) runs along it; a boundary edge therefore runs
//     with its face.
//   - An edge's faces: ascending face id. An edge with more than two faces is
//     non-manifold; it is kept and handled, never refused.
//   - Around a vertex: edges (GetNearEdgeId) in ascending edge id; adjacent
//     vertices in the same order (the other vertex of each edge); adjacent
//     faces in ascending face id.
//
// Undo: a copy (CopyGeometry, the copy constructor) holds everything a page
// needs to restore a mesh and shares the topology instead of copying it.
//
// Caches: the bounding box and the vertex normals follow the positions and
// faces by themselves. Face normals are those computed when a face is added,
// when a mesh is read or given its geometry whole (SetGeometry), and by
// CalculateFaceNormal; moving vertices (SetVertex, TransformGeoPos) leaves
// them as they were until the caller recomputes or transforms them. While
// every face's normal is the one its present positions give (a mesh read and
// not moved since), the normals are not kept but made when first asked for:
// a scan read from a file holds no array it does not need.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "ZtBBox.h"
#include "ZtLine.h"
#include "ZtMatrix.h"
#include "ZtPlane.h"
#include "ZtPoint.h"

class ZtMesh;
struct ZtMeshTopology;

// An allocator that leaves trivial elements uninitialised when a vector is
// sized, for large arrays that are filled right after (a scan pays for every
// page it touches).
template <class T>
struct ZtNoInitAllocator : std::allocator<T>
{
    template <class U>
    struct rebind
    {
        using other = ZtNoInitAllocator<U>;
    };
    ZtNoInitAllocator() = default;
    template <class U>
    ZtNoInitAllocator(const ZtNoInitAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};
template <class T>
using ZtArray = std::vector<T, ZtNoInitAllocator<T>>;

// Object types of mesh elements, as the scene's type filter numbers them.
enum ZtMeshElementType
{
    ZT_ELEMENT_VERTEX = 8,
    ZT_ELEMENT_EDGE = 16,
    ZT_ELEMENT_FACE = 32,
};

// Mesh elements are light handles: the mesh and an id. A default handle is
// null (IsValid false). A handle stays usable while the mesh keeps the element
// under that id; ids move when elements before them are removed, and edge ids
// are renumbered whenever the face list changes.
class ZtVertex
{
public:
    ZtVertex() = default;
    ZtVertex(const ZtMesh* mesh, int id) : m_mesh(mesh), m_id(id) {}

    bool IsValid() const;
    const ZtMesh* GetMesh() const { return m_mesh; }
    int GetVtxId() const { return m_id; }
    bool IsKindOf(int type) const { return type == ZT_ELEMENT_VERTEX; }

    const ZtPoint& GetPos() const;
    // The ids of the edges at the vertex, ascending.
    std::span<const int> GetNearEdgeId() const;
    // The ids of the faces at the vertex, ascending.
    std::span<const int> GetAdjacentFaceIds() const;
    // On at least one boundary edge.
    bool IsBoundary() const;

    bool operator==(const ZtVertex& o) const { return m_mesh == o.m_mesh && m_id == o.m_id; }
    bool operator!=(const ZtVertex& o) const { return !(*this == o); }
    bool operator<(const ZtVertex& o) const { return m_mesh != o.m_mesh ? m_mesh < o.m_mesh : m_id < o.m_id; }

private:
    const ZtMesh* m_mesh = nullptr;
    int m_id = -1;
};

class ZtEdge
{
public:
    ZtEdge() = default;
    ZtEdge(const ZtMesh* mesh, int id) : m_mesh(mesh), m_id(id) {}

    bool IsValid() const;
    const ZtMesh* GetMesh() const { return m_mesh; }
    int GetEdgeId() const { return m_id; }
    bool IsKindOf(int type) const { return type == ZT_ELEMENT_EDGE; }

    // First and second vertex (see the orders above).
    void Get2VtxId(int& a, int& b) const;
    std::array<int, 2> Get2VtxId() const;
    // The other end of the edge; -1 when v is not on it.
    int GetOtherVertexId(int v) const;
    // The first two faces, ascending; -1 where there is none.
    void Get2FaceId(int& f0, int& f1) const;
    int Get1stFaceId() const;
    // The face on the other side of f: the next face after f in the edge's face
    // list, cyclically (for an edge with two faces, the other one). -1 when the
    // edge has one face or f is not on it.
    int GetOtherFaceId(int f) const;
    // Every face on the edge, ascending.
    std::vector<int> GetFaceIds() const;
    int GetFaceCount() const;
    // Exactly one face.
    bool IsBoundary() const;
    // More than two faces.
    bool IsNonManifold() const;

    bool operator==(const ZtEdge& o) const { return m_mesh == o.m_mesh && m_id == o.m_id; }
    bool operator!=(const ZtEdge& o) const { return !(*this == o); }
    bool operator<(const ZtEdge& o) const { return m_mesh != o.m_mesh ? m_mesh < o.m_mesh : m_id < o.m_id; }

private:
    const ZtMesh* m_mesh = nullptr;
    int m_id = -1;
};

class ZtFace
{
public:
    ZtFace() = default;
    ZtFace(const ZtMesh* mesh, int id) : m_mesh(mesh), m_id(id) {}

    bool IsValid() const;
    const ZtMesh* GetMesh() const { return m_mesh; }
    int GetFaceId() const { return m_id; }
    bool IsKindOf(int type) const { return type == ZT_ELEMENT_FACE; }

    void Get3VtxId(int& a, int& b, int& c) const;
    const std::array<int, 3>& Get3VtxId() const;
    // Edge k joins vertex k and vertex (k + 1) mod 3.
    void Get3EdgeId(int& e0, int& e1, int& e2) const;
    std::array<int, 3> Get3EdgeId() const;
    // The third vertex of the face given two of its vertices; -1 when a or b is
    // not a vertex of the face or a equals b.
    int GetOtherVertexId(int a, int b) const;
    // The stored unit normal ((0, 0, 0) for a face without area).
    const ZtVector& GetNormal() const;
    int GetFaceStyle() const;

    bool operator==(const ZtFace& o) const { return m_mesh == o.m_mesh && m_id == o.m_id; }
    bool operator!=(const ZtFace& o) const { return !(*this == o); }
    bool operator<(const ZtFace& o) const { return m_mesh != o.m_mesh ? m_mesh < o.m_mesh : m_id < o.m_id; }

private:
    const ZtMesh* m_mesh = nullptr;
    int m_id = -1;
};

// One point of a plane section: the mesh element the plane passes there (a
// vertex, or an edge it crosses) and the point where it meets it.
class ZtEdgePoint
{
public:
    ZtEdgePoint() = default;
    ZtEdgePoint(const ZtVertex& v, const ZtPoint& pos) : m_mesh(v.GetMesh()), m_type(ZT_ELEMENT_VERTEX), m_id(v.GetVtxId()), m_pos(pos) {}
    ZtEdgePoint(const ZtEdge& e, const ZtPoint& pos) : m_mesh(e.GetMesh()), m_type(ZT_ELEMENT_EDGE), m_id(e.GetEdgeId()), m_pos(pos) {}

    // ZT_ELEMENT_VERTEX or ZT_ELEMENT_EDGE; a point without element is neither.
    bool IsKindOf(int type) const { return m_type != 0 && type == m_type; }
    bool HasElement() const { return m_type != 0; }
    int GetElementType() const { return m_type; }
    // The vertex or edge id; -1 without element.
    int GetElementId() const { return m_id; }
    // The element as a handle; a null handle when the point is on the other kind.
    ZtVertex GetVertex() const { return m_type == ZT_ELEMENT_VERTEX ? ZtVertex(m_mesh, m_id) : ZtVertex(); }
    ZtEdge GetEdge() const { return m_type == ZT_ELEMENT_EDGE ? ZtEdge(m_mesh, m_id) : ZtEdge(); }
    const ZtMesh* GetMesh() const { return m_mesh; }

    const ZtPoint& GetPos() const { return m_pos; }
    void SetPos(const ZtPoint& p) { m_pos = p; }
    void SetElement(const ZtVertex& v) { m_mesh = v.GetMesh(); m_type = ZT_ELEMENT_VERTEX; m_id = v.GetVtxId(); }
    void SetElement(const ZtEdge& e) { m_mesh = e.GetMesh(); m_type = ZT_ELEMENT_EDGE; m_id = e.GetEdgeId(); }

    // Both points lie on the same element of the same mesh.
    bool IsSameElement(const ZtEdgePoint& o) const
    {
        return m_type != 0 && m_mesh == o.m_mesh && m_type == o.m_type && m_id == o.m_id;
    }

private:
    const ZtMesh* m_mesh = nullptr;
    int m_type = 0;
    int m_id = -1;
    ZtPoint m_pos;
};

// A section loop or chain, in order along the section.
using ZtSectionLoop = std::vector<ZtEdgePoint>;

// The elements of a mesh as a random-access range of handles.
template <class Handle>
class ZtElementRange
{
public:
    class Iterator
    {
    public:
        using value_type = Handle;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(const ZtMesh* m, int i) : m_mesh(m), m_i(i) {}
        Handle operator*() const { return Handle(m_mesh, m_i); }
        Iterator& operator++() { ++m_i; return *this; }
        Iterator operator++(int) { Iterator t = *this; ++m_i; return t; }
        bool operator==(const Iterator& o) const { return m_i == o.m_i; }
        bool operator!=(const Iterator& o) const { return m_i != o.m_i; }

    private:
        const ZtMesh* m_mesh = nullptr;
        int m_i = 0;
    };

    ZtElementRange(const ZtMesh* m, int n) : m_mesh(m), m_n(n) {}
    int size() const { return m_n; }
    bool empty() const { return m_n == 0; }
    Handle operator[](int i) const { return Handle(m_mesh, i); }
    Iterator begin() const { return Iterator(m_mesh, 0); }
    Iterator end() const { return Iterator(m_mesh, m_n); }

private:
    const ZtMesh* m_mesh;
    int m_n;
};

using ZtTriangle = std::array<int, 3>;

class ZtMesh
{
public:
    ZtMesh();
    virtual ~ZtMesh();
    // Copies are complete (geometry, styles, normals) and cheap: the topology,
    // which never changes once built, is shared between copies.
    ZtMesh(const ZtMesh& o);
    ZtMesh(ZtMesh&& o) noexcept;
    ZtMesh& operator=(const ZtMesh& o);
    ZtMesh& operator=(ZtMesh&& o) noexcept;

    // ----- Geometry as a whole -----------------------------------------------
    // Replaces vertices, faces, face styles and normals with the source's and
    // marks the vertex buffer for update. What a derived class adds is kept.
    void CopyGeometry(const ZtMesh& src);
    void CopyGeometry(ZtMesh&& src);
    // Removes every vertex and face.
    void ClearData();
    // Reserves room for that many vertices and faces; the content is kept. The
    // edge count is a hint and may be -1 (edges are derived from the faces).
    void AllocateMemory(int vertexCount, int faceCount, int edgeCount = -1);
    // Replaces the whole geometry in one step. False, and nothing changed, when
    // a face uses an id out of range or repeats a vertex, or when the style list
    // is neither empty (all 0) nor one per face.
    bool SetGeometry(std::vector<ZtPoint> positions, std::vector<ZtTriangle> faces, std::vector<int> styles = {});
    // Whether every face is three distinct vertex ids below `vertices` (no
    // branch per face: a pass at the speed of memory).
    static bool FacesSound(const ZtTriangle* faces, std::size_t n, std::size_t vertices);
    // The faces of a geometry checked and counted per vertex as they arrive
    // a stretch at a time (a reader's, while each stretch is in the cache),
    // for the SetGeometry below, which then makes no pass of its own over them.
    class FaceCount
    {
    public:
        explicit FaceCount(std::size_t vertices);
        // False once a face uses an id out of range or repeats a vertex.
        bool Add(const ZtTriangle* faces, std::size_t n);
        bool Ok() const { return m_ok; }
        // The box of the positions, when the reader made it as it read them.
        void KnowBox(const ZtBBox& box)
        {
            m_box = box;
            m_boxKnown = true;
        }

    private:
        friend class ZtMesh;
        std::vector<int> m_use;
        std::size_t m_faces = 0;
        bool m_ok = true;
        ZtBBox m_box;
        bool m_boxKnown = false;
    };
    // The same with the faces counted already: false, nothing changed, when
    // the count found a fault or did not see as many faces and vertices.
    bool SetGeometry(std::vector<ZtPoint> positions, std::vector<ZtTriangle> faces, std::vector<int> styles,
                     FaceCount&& counted);
    // No face.
    bool IsEmpty() const { return m_faces.empty(); }

    // ----- Vertices ------------------------------------------------------------
    int GetVertexCount() const { return int(m_pos.size()); }
    bool IsValidVtx(int v) const { return v >= 0 && v < GetVertexCount(); }
    ZtVertex GetVertex(int v) const { return ZtVertex(this, v); }
    ZtElementRange<ZtVertex> GetVertices() const { return {this, GetVertexCount()}; }
    const ZtPoint& GetPos(int v) const { return m_pos[size_t(v)]; }
    const std::vector<ZtPoint>& GetPositions() const { return m_pos; }
    // Appends a vertex; its id.
    int AddVertex(const ZtPoint& p);
    // The id of a vertex at exactly this position when there is one (the
    // lowest such id), else the id of a new vertex there.
    int AddVertexUnique(const ZtPoint& p);
    // Moves a vertex; false for an id out of range.
    bool SetVertex(int v, const ZtPoint& p);
    // Removes vertex v when no face uses it; the vertices after it move down
    // by one id and the faces follow. False (nothing changed) otherwise.
    bool RemoveIsolatedVtx(int v);
    // Removes every vertex that no face uses, keeping the order of the others;
    // the number removed. The same as RemoveIsolatedVtx from the last id down.
    int RemoveIsolatedVertices();
    // The number of faces using vertex v (0 for an isolated vertex).
    int GetVertexFaceCount(int v) const { return m_use[size_t(v)]; }

    // ----- Faces ---------------------------------------------------------------
    int GetFaceCount() const { return int(m_faces.size()); }
    bool IsValidFace(int f) const { return f >= 0 && f < GetFaceCount(); }
    ZtFace GetFace(int f) const { return ZtFace(this, f); }
    ZtElementRange<ZtFace> GetFaces() const { return {this, GetFaceCount()}; }
    const ZtTriangle& GetFaceVtx(int f) const { return m_faces[size_t(f)]; }
    const std::vector<ZtTriangle>& GetTriangles() const { return m_faces; }
    // Appends a face of three existing, distinct vertices with its style and
    // computes its normal. False (nothing added) otherwise. A face that repeats
    // an existing one is added like any other.
    bool AddFace(int a, int b, int c, int style = 0);
    // Removes face f; the faces after it move down by one id. With
    // removeIsolated, the face's vertices that no other face uses are removed
    // too (RemoveIsolatedVtx). False for an id out of range.
    bool RemoveFace(int f, bool removeIsolated);
    // Removes the listed faces (ids out of range and repeats are ignored) in one
    // pass; the same result as removing them one by one from the highest id
    // down. The number removed.
    int RemoveFaces(const std::vector<int>& faces, bool removeIsolated);
    int GetFaceStyle(int f) const { return m_styles[size_t(f)]; }
    // Styles are no geometry: the stamp stays (they are read where drawn).
    void SetFaceStyle(int f, int style) { m_styles[size_t(f)] = style; }
    const std::vector<int>& GetFaceStyles() const { return m_styles; }

    // ----- Normals, box, centre -----------------------------------------------
    // Recomputes every face normal (unit; zero for a face without area).
    void CalculateFaceNormal();
    // Recomputes the normals of the listed faces (ids out of range ignored).
    void CalculateFaceNormal(const std::vector<int>& faces);
    const ZtVector& GetFaceNormal(int f) const { return GetFaceNormals()[size_t(f)]; }
    const std::vector<ZtVector>& GetFaceNormals() const
    {
        if (!m_faceNormalsKept.load(std::memory_order_acquire)) KeepFaceNormals();
        return m_faceNormals;
    }
    // The normal of vertex v: the area-weighted mean of its faces' normals from
    // the current positions, unit length; zero for an isolated vertex.
    const ZtVector& GetVertexNormal(int v) const { return GetVertexNormals()[size_t(v)]; }
    const std::vector<ZtVector>& GetVertexNormals() const;
    // The box of all vertex positions, always current; CalculateBBox recomputes
    // it at once and returns it.
    const ZtBBox& GetBBox() const;
    const ZtBBox& CalculateBBox();
    // The mean of the vertex positions; the origin for a mesh without vertices.
    ZtPoint GetBaryCentre() const;
    // Moves every vertex by m (vertexId -1), or only vertex vertexId. Face
    // normals are not changed (TransformFaceNormal or CalculateFaceNormal).
    void TransformGeoPos(const ZtMatrix& m, int vertexId = -1);
    // Turns every face normal by m (faceId -1), or only face faceId: by the
    // inverse transpose of m's linear part, normalised.
    void TransformFaceNormal(const ZtMatrix& m, int faceId = -1);
    // A move of the whole mesh made ahead, on a thread that may read the mesh
    // while nothing changes it (a worker while the window waits): the
    // positions and face normals TransformGeoPos(m) and TransformFaceNormal(m)
    // would give. Handed back with PrepareMove, the next whole-mesh transform
    // of an entity by the same matrix (ZtMeshEntity::Transform) takes the
    // arrays instead of computing them; any other change of the geometry
    // makes it stale. A move not taken is dropped by the next transform or by
    // DropPreparedMove.
    struct PreparedMove
    {
        std::vector<double> matrix;  // the coefficients of m, row by row
        std::uint64_t stamp = 0;    // the geometry it was made from
        std::vector<ZtPoint> positions;
        std::vector<ZtVector> faceNormals;
    };
    PreparedMove MakeMove(const ZtMatrix& m) const;
    void PrepareMove(PreparedMove move);
    void DropPreparedMove();
    // Takes the prepared move when it was made by `m` from the geometry as it
    // is (false, the move dropped, otherwise).
    bool TakePreparedMove(const ZtMatrix& m);

    // ----- Geometry stamp: the one change signal of derived data --------------
    // A number unique in the process, taken anew whenever the positions or the
    // faces change (and by every copy or move into the mesh): equal stamps of
    // the same mesh mean the same geometry. Every cache of data derived from a
    // mesh (GPU buffers, search trees, path graphs, per-jaw parameters,
    // collision results) is keyed by the mesh and this stamp and checks it
    // where the data are used, so no edit has to tell the caches; a mesh that
    // dies tells them once (ZtMeshDeath.h).
    std::uint64_t GetGeometryStamp() const { return m_stamp; }
    // The same for the face list alone: taken anew whenever faces are added,
    // removed or replaced (and by every copy or move), not when vertices only
    // move. Data that follow moved vertices cheaply (a search tree's boxes)
    // compare it to tell a move from a new face list.
    std::uint64_t GetFaceListStamp() const { return m_faceStamp; }
    // Takes the geometry as changed (a new stamp), so that the GPU buffers and
    // every cache are made again at their next use. With false, nothing.
    // Edits through the mesh need no call: they take a new stamp themselves.
    void SetUpdateVBO(bool update);

    // ----- Topology --------------------------------------------------------------
    // Builds the edge table and adjacency now (they are otherwise built on the
    // first query after a change of the face list).
    void BuildTopology() const;
    bool HasTopology() const { return m_topoFast.load(std::memory_order_acquire) != nullptr; }
    int GetEdgeCount() const;
    ZtEdge GetEdge(int e) const { return ZtEdge(this, e); }
    ZtElementRange<ZtEdge> GetEdges() const { return {this, GetEdgeCount()}; }
    // The edge joining a and b, or -1.
    int GetEdgeIdFromVertex(int a, int b) const;
    // The neighbours of v in GetNearEdgeId order (replaces out).
    void GetAdjacentVertices(int v, std::vector<int>& out) const;
    // The faces at v, ascending; out is replaced, or appended to with append.
    void GetAdjacentFaces(int v, std::vector<int>& out, bool append = false) const;
    std::span<const int> GetVertexEdgeIds(int v) const;
    std::span<const int> GetVertexFaceIds(int v) const;
    // On at least one boundary edge (an edge with one face).
    bool IsBoundaryVertex(int v) const;
    int GetBoundaryEdgeCount() const;
    int GetNonManifoldEdgeCount() const;
    const ZtMeshTopology& GetTopology() const;

    // ----- Holes, groups, sub-meshes ------------------------------------------
    // The boundary loops, each as vertex ids in boundary order: along the
    // direction of the boundary edges (the mesh to the left, seen from the side
    // the normals point to), the first vertex not repeated at the end; the last
    // vertex of a closed loop is joined to its first by a boundary edge. Where
    // several boundary edges leave one vertex the loop takes the first unused
    // one in that vertex's edge order, so a loop may pass a vertex twice; where
    // the faces' orientation flips along the boundary the walk goes on against
    // the edge direction. Where an odd number of boundary edges meets at a
    // vertex (next to non-manifold edges) a boundary cannot close: such chains
    // come first, walked from the lowest boundary edge that leaves such a
    // vertex, and end where no unused boundary edge goes on. Then the closed
    // loops, by their lowest boundary edge id, from that edge's first vertex.
    void FindHoles(std::vector<std::vector<int>>& holes) const;
    // The loops of FindHoles that pass vertex v (none for a vertex off the boundary).
    void FindHolesByIndex(int v, std::vector<std::vector<int>>& holes) const;
    // Splits the listed faces into groups connected through shared edges
    // (every face of a non-manifold edge joins the others); ids out of range
    // and repeats are ignored. Largest group first, equal sizes by their lowest
    // face id; the faces of a group ascending.
    void GroupByFace(const std::vector<int>& faces, std::vector<std::vector<int>>& groups) const;
    // A new mesh of the listed faces (in the listed order, repeats and ids out
    // of range skipped) with their styles and normals. Its vertices are
    // numbered in order of first use over those faces; subToMesh receives, per
    // new vertex id, the id it has in this mesh. Null for an empty list.
    std::unique_ptr<ZtMesh> CreateSubMesh(const std::vector<int>& faces, std::map<int, int>& subToMesh) const;
    std::unique_ptr<ZtMesh> CreateSubMesh(const std::vector<int>& faces, std::vector<int>& subToMesh) const;

    // ----- Sections and lines --------------------------------------------------
    // The plane's section of the mesh. A vertex within ZtTolerance::kLength of
    // the plane lies on it; the others are on the positive or the negative side.
    // Each point lies on a vertex (that vertex, its position) or on an edge the
    // plane crosses (that edge, the crossing point); consecutive points never lie
    // on the same element. A closed loop starts and ends on the same element,
    // its first point repeated at its end; an open chain ends on the boundary.
    // For an outward-oriented surface a loop runs counter-clockwise about the
    // plane normal. Open chains come first, then closed loops, each group by the
    // lowest edge id it crosses. A section that only touches the mesh at a
    // single vertex is left out. False when there is no section.
    bool Intersect(const ZtPlane& plane, std::vector<ZtSectionLoop>& loops) const;
    // The faces the infinite line passes through, in order along the line
    // direction, with the points where it passes; a line through an edge or a
    // vertex lists every face there. False when it meets no face.
    bool IntersectMeshWithLine(const ZtLine& line, std::vector<ZtPoint>& points, std::vector<int>& faces) const;

    // ----- Files -----------------------------------------------------------------
    // Writes the mesh as a binary STL file through a temporary file; the old file
    // stays when writing fails. Error text in `error` when given.
    bool SaveAsStlFile(const std::filesystem::path& file, std::string* error = nullptr) const;

    // ----- Memory -----------------------------------------------------------------
    // Bytes held by the mesh's arrays (capacity), the topology included when built.
    std::size_t GetMemoryUsage() const;

private:
    void PositionsChanged();
    void FacesChanged();
    void CopyFrom(const ZtMesh& o);
    void MoveFrom(ZtMesh&& o);
    void AdoptTopology(std::shared_ptr<const ZtMeshTopology> topo);
    void EraseVertices(const std::vector<char>& drop);
    ZtVector ComputeFaceNormal(const ZtTriangle& t) const;
    // Makes the face normals from the present positions and keeps them (they
    // followed the positions until now); safe from several readers at once.
    void KeepFaceNormals() const;
    // Every face's normal is the one the present positions give: none is kept.
    void FaceNormalsFollowPositions();
    friend bool ZtIsSoundMesh(const ZtMesh& mesh, std::string* why);

    std::vector<ZtPoint> m_pos;
    std::vector<int> m_use;  // faces per vertex
    std::vector<ZtTriangle> m_faces;
    std::vector<int> m_styles;
    // The face normals, one per face while kept (m_faceNormalsKept); empty
    // while they follow the positions.
    mutable std::vector<ZtVector> m_faceNormals;
    std::unique_ptr<PreparedMove> m_preparedMove;
    mutable std::atomic<bool> m_faceNormalsKept{true};
    std::uint64_t m_stamp;
    std::uint64_t m_faceStamp;
    // Some cache keeps data of this mesh: its death is told (ZtMeshDeath.h).
    mutable std::atomic<bool> m_watched{false};
    friend class ZtMeshDeathListener;

    // Position -> lowest vertex id, for AddVertexUnique; built on first use.
    struct PosHash
    {
        std::size_t operator()(const ZtPoint& p) const;
    };
    std::unordered_map<ZtPoint, int, PosHash> m_unique;
    bool m_uniqueValid = false;

    // Lazily derived data, guarded by m_cacheMutex.
    mutable std::mutex m_cacheMutex;
    mutable std::shared_ptr<const ZtMeshTopology> m_topo;
    mutable std::atomic<const ZtMeshTopology*> m_topoFast{nullptr};
    mutable std::vector<ZtVector> m_vtxNormals;
    mutable std::atomic<bool> m_vtxNormalsValid{false};
    mutable ZtBBox m_bbox;
    mutable std::atomic<bool> m_bboxValid{false};
};

// Whether the mesh's arrays are whole: every position finite, every face of
// three distinct vertex ids of the mesh, one style and one normal per face.
// False with the first fault in `why`. Every operation's result and every mesh
// written to a file must be sound.
bool ZtIsSoundMesh(const ZtMesh& mesh, std::string* why = nullptr);

// The derived adjacency of a mesh. Read-only; shared between copies.
struct ZtMeshTopology
{
    // Vertex -> faces (ascending), compressed: faces of v are
    // vertexFaces[vertexFaceStart[v] .. vertexFaceStart[v + 1]).
    ZtArray<int> vertexFaceStart, vertexFaces;
    // Vertex -> edges (ascending), compressed the same way.
    ZtArray<int> vertexEdgeStart, vertexEdges;
    // Per edge: first and second vertex; first two faces (-1 where none).
    ZtArray<std::array<int, 2>> edgeVertices;
    ZtArray<std::array<int, 2>> edgeFaces;
    // Faces beyond the second of the non-manifold edges, ascending.
    std::unordered_map<int, std::vector<int>> extraEdgeFaces;
    // Bit e set when edge e has such faces (empty when no edge has): a test
    // that costs no look-up in the map for the edges of two faces.
    std::vector<std::uint64_t> extraEdgeBits;
    bool HasExtraFaces(int e) const
    {
        return !extraEdgeBits.empty() && ((extraEdgeBits[size_t(e) >> 6] >> (size_t(e) & 63)) & 1u);
    }
    // Per face: edge k joins vertex k and vertex (k + 1) mod 3.
    ZtArray<std::array<int, 3>> faceEdges;
    int boundaryEdges = 0;
    int nonManifoldEdges = 0;

    int EdgeFaceCount(int e) const;
    std::size_t MemoryUsage() const;
};

// ----- Inline handle members -------------------------------------------------------

inline bool ZtVertex::IsValid() const { return m_mesh && m_mesh->IsValidVtx(m_id); }
inline const ZtPoint& ZtVertex::GetPos() const { return m_mesh->GetPos(m_id); }
inline std::span<const int> ZtVertex::GetNearEdgeId() const { return m_mesh->GetVertexEdgeIds(m_id); }
inline std::span<const int> ZtVertex::GetAdjacentFaceIds() const { return m_mesh->GetVertexFaceIds(m_id); }
inline bool ZtVertex::IsBoundary() const { return m_mesh->IsBoundaryVertex(m_id); }

inline bool ZtEdge::IsValid() const { return m_mesh && m_id >= 0 && m_id < m_mesh->GetEdgeCount(); }
inline std::array<int, 2> ZtEdge::Get2VtxId() const { return m_mesh->GetTopology().edgeVertices[size_t(m_id)]; }
inline void ZtEdge::Get2VtxId(int& a, int& b) const
{
    const auto& v = m_mesh->GetTopology().edgeVertices[size_t(m_id)];
    a = v[0];
    b = v[1];
}
inline int ZtEdge::GetOtherVertexId(int v) const
{
    const auto& e = m_mesh->GetTopology().edgeVertices[size_t(m_id)];
    return e[0] == v ? e[1] : (e[1] == v ? e[0] : -1);
}
inline void ZtEdge::Get2FaceId(int& f0, int& f1) const
{
    const auto& f = m_mesh->GetTopology().edgeFaces[size_t(m_id)];
    f0 = f[0];
    f1 = f[1];
}
inline int ZtEdge::Get1stFaceId() const { return m_mesh->GetTopology().edgeFaces[size_t(m_id)][0]; }
inline int ZtEdge::GetFaceCount() const { return m_mesh->GetTopology().EdgeFaceCount(m_id); }
inline bool ZtEdge::IsBoundary() const { return GetFaceCount() == 1; }
inline bool ZtEdge::IsNonManifold() const { return GetFaceCount() > 2; }

inline bool ZtFace::IsValid() const { return m_mesh && m_mesh->IsValidFace(m_id); }
inline const std::array<int, 3>& ZtFace::Get3VtxId() const { return m_mesh->GetFaceVtx(m_id); }
inline void ZtFace::Get3VtxId(int& a, int& b, int& c) const
{
    const auto& t = m_mesh->GetFaceVtx(m_id);
    a = t[0];
    b = t[1];
    c = t[2];
}
inline std::array<int, 3> ZtFace::Get3EdgeId() const { return m_mesh->GetTopology().faceEdges[size_t(m_id)]; }
inline void ZtFace::Get3EdgeId(int& e0, int& e1, int& e2) const
{
    const auto& e = m_mesh->GetTopology().faceEdges[size_t(m_id)];
    e0 = e[0];
    e1 = e[1];
    e2 = e[2];
}
inline int ZtFace::GetOtherVertexId(int a, int b) const
{
    const auto& t = m_mesh->GetFaceVtx(m_id);
    if (a == b) return -1;
    int found = 0;
    int other = -1;
    for (int v : t) {
        if (v == a || v == b) ++found;
        else other = v;
    }
    return found == 2 ? other : -1;
}
inline const ZtVector& ZtFace::GetNormal() const { return m_mesh->GetFaceNormal(m_id); }
inline int ZtFace::GetFaceStyle() const { return m_mesh->GetFaceStyle(m_id); }
