#pragma once
// One result of the collision service (ZtCollisionDetectMgr.h): two meshes
// with a gap or a collision between them. The value is a magnitude, never
// negative: the gap's width or the collision's penetration depth; callers
// apply the sign themselves.
#include <vector>

#include "ZtMesh.h"
#include "ZtMeshCollision.h"

class ZtGapInfo
{
public:
    ZtGapInfo() = default;
    // The result of a measurement of mesh a (0) against mesh b (1).
    ZtGapInfo(ZtMesh* a, ZtMesh* b, const ZtMeshPairResult& r);
    // A result made directly (scripted services in tests): kind, value,
    // position and the contact faces of each mesh.
    ZtGapInfo(ZtMesh* a, ZtMesh* b, ZtContactKind kind, double value, const ZtPoint& pos = {},
              std::vector<int> facesA = {}, std::vector<int> facesB = {});

    bool IsCollision() const { return m_kind == ZtContactKind::Collision; }
    bool IsGap() const { return m_kind == ZtContactKind::Gap; }
    ZtContactKind GetKind() const { return m_kind; }
    double GetValue() const { return m_value; }
    const ZtPoint& GetValuePos() const { return m_pos; }
    // The two meshes (index 0 or 1; null for another index).
    ZtMesh* GetMesh(int i) const { return i == 0 || i == 1 ? m_mesh[i] : nullptr; }
    // The faces of mesh i that take part in the contact, ascending (none for a gap).
    const std::vector<ZtFace>& GetFaces(int i) const;
    // The same as ids, with the penetration depth at each face.
    const std::vector<int>& GetFaceIds(int i) const;
    const std::vector<float>& GetFaceDepths(int i) const;

private:
    ZtMesh* m_mesh[2] = {nullptr, nullptr};
    ZtContactKind m_kind = ZtContactKind::None;
    double m_value = 0;
    ZtPoint m_pos;
    std::vector<int> m_faceIds[2];
    std::vector<float> m_faceDepths[2];
    std::vector<ZtFace> m_faces[2];
};
