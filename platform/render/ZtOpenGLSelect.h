#pragma once
// Picking on the CPU: the line through the cursor against the meshes of the
// case model, each with its triangle tree (ZtMeshTree.h). Deleted and
// hidden entities are never picked.
//
// What a pick answers follows the render status's picking filter
// (ZtRenderStatus::SetSelectType, ZtSelectFilter):
//   - a filter holding 0 picks nothing;
//   - with vertices (8), edges (16) or faces (32) in it, the nearest surface
//     under the cursor gives its vertex or edge nearest to the cursor on the
//     screen when that lies within the hit precision (ZtSystemOption, pixels),
//     or the face under the cursor; vertices before edges before faces. When
//     the filter also names entity kinds, only meshes of those kinds give
//     elements;
//   - otherwise, or when no element qualifies, the nearest mesh entity of a
//     kind the filter accepts (an empty filter accepts every kind).
//
// Mesh elements are handed out as element objects (ZtVertexObject and its
// siblings): scene objects of kind 8, 16 or 32 that carry the element and the
// entity it belongs to, and a selected and highlight state of their own. The
// picker owns them. An element object stays valid while its mesh is in the
// picker (ForgetMesh, Clear) and is not among the oldest unselected ones
// dropped when more than kMaxElementObjects exist (the newest kKeepRecent
// handed out are always kept).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include <QPoint>

#include "ZtEntity.h"
#include "ZtTriangleTree.h"
#include "ZtObjectType.h"

class ZtModel;
class ZtViewRegion;

// The hit precision (pixels) the 3D view sets at a scale, where `fitScale`
// fits the scene into the view: 10 pixels up to the fit, more as the view is
// zoomed in beyond it (4 pixels per fit).
int HitPrecisionAtScale(double scale, double fitScale);

// A vertex, edge or face of a mesh entity, as a scene object.
class ZtMeshElementObject : public ZtObject
{
public:
    ZtMeshElementObject(ZtMeshEntity* owner, int id) : m_owner(owner), m_id(id) {}
    ZtMeshEntity* GetOwner() const { return m_owner; }
    const ZtMesh* GetMesh() const { return m_owner; }
    int GetElementId() const { return m_id; }

private:
    ZtMeshEntity* m_owner;
    int m_id;
};

class ZtVertexObject : public ZtMeshElementObject
{
public:
    using ZtMeshElementObject::ZtMeshElementObject;
    std::uint64_t GetObjectType() const override { return ZT_OBJ_VERTEX; }
    ZtVertex GetVertex() const { return ZtVertex(GetMesh(), GetElementId()); }
    const ZtPoint& GetPos() const { return GetMesh()->GetPos(GetElementId()); }
};

class ZtEdgeObject : public ZtMeshElementObject
{
public:
    using ZtMeshElementObject::ZtMeshElementObject;
    std::uint64_t GetObjectType() const override { return ZT_OBJ_EDGE; }
    ZtEdge GetEdge() const { return ZtEdge(GetMesh(), GetElementId()); }
};

class ZtFaceObject : public ZtMeshElementObject
{
public:
    using ZtMeshElementObject::ZtMeshElementObject;
    std::uint64_t GetObjectType() const override { return ZT_OBJ_FACE; }
    ZtFace GetFace() const { return ZtFace(GetMesh(), GetElementId()); }
};

class ZtOpenGLSelect
{
public:
    static constexpr int kMaxElementObjects = 16384;
    static constexpr int kKeepRecent = 4096;

    ZtOpenGLSelect() = default;
    ~ZtOpenGLSelect();

    void SetModel(ZtModel* model) { m_model = model; }
    ZtModel* GetModel() const { return m_model; }

    // The object at a client point of the active view by the render status's
    // filter; null for none.
    ZtObject* DoSelect(const QPoint& point);
    // The same with a filter and a view region of the caller's.
    ZtObject* DoSelect(const QPoint& point, const ZtSelectFilter& filter, const ZtViewRegion* view);

    struct SurfaceHit
    {
        ZtMeshEntity* entity = nullptr;
        ZtRayHit hit;
        bool IsHit() const { return entity != nullptr; }
    };
    // The nearest visible, undeleted mesh entity along the line (the smallest
    // line parameter), optionally only entities the test accepts.
    SurfaceHit PickSurface(const ZtLine& line, const std::function<bool(const ZtMeshEntity&)>& accept = {}) const;
    // The same by testing every triangle of every mesh (tests, benchmarks).
    SurfaceHit PickSurfaceBruteForce(const ZtLine& line,
                                     const std::function<bool(const ZtMeshEntity&)>& accept = {}) const;

    // The vertex (or edge) of the surface around a hit that lies nearest to
    // the client point on the screen, within `pixels`; -1 when none.
    int NearestVertex(const SurfaceHit& hit, const QPointF& point, const ZtViewRegion& view, double pixels) const;
    int NearestEdge(const SurfaceHit& hit, const QPointF& point, const ZtViewRegion& view, double pixels) const;

    // The element objects (made on first use).
    ZtVertexObject* GetVertexObject(ZtMeshEntity* owner, int id);
    ZtEdgeObject* GetEdgeObject(ZtMeshEntity* owner, int id);
    ZtFaceObject* GetFaceObject(ZtMeshEntity* owner, int id);
    // Every element object of a mesh (for drawing the selected ones).
    std::vector<ZtMeshElementObject*> GetElementObjects(const ZtMesh* mesh) const;
    int ElementObjectCount() const { return int(m_elements.size()); }
    // Clears the selected and highlight states of a mesh's element objects.
    void ResetElementStates(const ZtMesh* mesh);
    // Drops the element objects of a mesh (it is going away).
    void ForgetMesh(const ZtMesh* mesh);
    void Clear();

private:
    using Key = std::tuple<const ZtMesh*, int, int>;  // mesh, kind, id
    template <class T>
    T* Element(ZtMeshEntity* owner, int kind, int id);
    std::vector<ZtMeshEntity*> Candidates(const std::function<bool(const ZtMeshEntity&)>& accept) const;
    // The vertices of the front-facing surface around the hit within `pixels`
    // of the point, with the faces visited.
    void Neighbourhood(const SurfaceHit& hit, const QPointF& point, const ZtViewRegion& view, double pixels,
                       std::vector<int>& faces) const;
    void Prune();

    ZtModel* m_model = nullptr;
    struct Slot
    {
        std::unique_ptr<ZtMeshElementObject> object;
        std::uint64_t stamp = 0;
    };
    std::map<Key, Slot> m_elements;
    std::uint64_t m_stamp = 0;
};
