#pragma once
// Scene objects and the entities of a case model.
//
// ZtObject carries what every scene object has: its kind (ObjectType_e),
// visibility, selection and highlight. ZtEntity adds the id that is unique in
// its model and the deleted (recycle-bin) flag; a deleted entity stays in the
// model and in every getter until it is removed.
#include <cstdint>
#include <memory>

#include "ZtBBox.h"
#include "ZtMesh.h"
#include "ZtObjectType.h"

class ZtObject
{
public:
    ZtObject() = default;
    virtual ~ZtObject() = default;

    virtual std::uint64_t GetObjectType() const = 0;
    bool IsKindOf(std::uint64_t kind) const { return ZtIsKindOf(GetObjectType(), kind); }

    bool IsVisible() const { return m_visible; }
    void SetVisible(bool v) { m_visible = v; }
    bool IsSelected() const { return m_selected; }
    void SetSelected(bool s) { m_selected = s; }
    int GetHighLight() const { return m_highlight; }
    void SetHighLight(int h) { m_highlight = h; }

protected:
    ZtObject(const ZtObject&) = default;
    ZtObject& operator=(const ZtObject&) = default;

private:
    bool m_visible = true;
    bool m_selected = false;
    int m_highlight = 0;
};

class ZtEntity : public ZtObject
{
public:
    ZtEntity() = default;

    // The id, unique in the model that holds the entity; 0 until the model gives one.
    int GetID() const { return m_id; }
    void SetID(int id) { m_id = id; }
    // In the recycle bin.
    bool IsDeleted() const { return m_deleted; }
    void SetDeleted(bool d) { m_deleted = d; }

    // The box of the entity's geometry (empty for an entity without geometry).
    virtual ZtBBox GetBBox() const { return ZtBBox(); }
    virtual void CalculateBBox() {}
    // A copy of the same class; references to other entities (parents) are
    // copied as they are and remapped by the model that clones.
    virtual std::unique_ptr<ZtEntity> Clone() const = 0;

protected:
    ZtEntity(const ZtEntity&) = default;
    ZtEntity& operator=(const ZtEntity&) = default;
    ZtEntity(ZtEntity&&) = default;
    ZtEntity& operator=(ZtEntity&&) = default;

private:
    int m_id = 0;
    bool m_deleted = false;
};

// An entity that is a triangle mesh. Plain instances are the attachment meshes
// of a case (kind ZT_OBJ_MESH); jaws, teeth, gums and the skull derive from it.
class ZtMeshEntity : public ZtEntity, public ZtMesh
{
public:
    ZtMeshEntity() = default;
    ZtMeshEntity(const ZtMeshEntity&) = default;
    ZtMeshEntity& operator=(const ZtMeshEntity&) = default;
    // Takes the other's arrays (a tooth made on a worker swapped in).
    ZtMeshEntity(ZtMeshEntity&&) = default;
    ZtMeshEntity& operator=(ZtMeshEntity&&) = default;

    std::uint64_t GetObjectType() const override { return ZT_OBJ_MESH; }
    ZtBBox GetBBox() const override { return ZtMesh::GetBBox(); }
    void CalculateBBox() override { ZtMesh::CalculateBBox(); }
    std::unique_ptr<ZtEntity> Clone() const override { return std::make_unique<ZtMeshEntity>(*this); }

    // Moves the geometry (positions and face normals) by a rigid transform;
    // derived entities move their frames and points with it.
    virtual void Transform(const ZtMatrix& m);
};
