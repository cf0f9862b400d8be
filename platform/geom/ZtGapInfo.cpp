/*
 * Builds a gap or collision record from a mesh-pair measurement or from given values, keeping per
 * mesh its contact face ids, their depths and a ZtFace for each id on that mesh; the accessors
 * give shared empty vectors for any index other than 0 or 1.
 */
#include "ZtGapInfo.h"

namespace {
// Static empties so an out-of-range index still gets a valid reference.
const std::vector<ZtFace> kNoFaces;
const std::vector<int> kNoIds;
const std::vector<float> kNoDepths;
}  // namespace

ZtGapInfo::ZtGapInfo(ZtMesh* a, ZtMesh* b, const ZtMeshPairResult& r)
    : m_mesh{a, b}, m_kind(r.kind), m_value(r.value), m_pos(r.position)
{
    for (int i = 0; i < 2; ++i) {
        m_faceIds[i] = r.faces[i];
        m_faceDepths[i] = r.faceDepths[i];
        m_faces[i].reserve(m_faceIds[i].size());
        for (int f : m_faceIds[i]) m_faces[i].emplace_back(m_mesh[i], f);
    }
}

ZtGapInfo::ZtGapInfo(ZtMesh* a, ZtMesh* b, ZtContactKind kind, double value, const ZtPoint& pos,
                     std::vector<int> facesA, std::vector<int> facesB)
    : m_mesh{a, b}, m_kind(kind), m_value(value), m_pos(pos)
{
    m_faceIds[0] = std::move(facesA);
    m_faceIds[1] = std::move(facesB);
    for (int i = 0; i < 2; ++i) {
        // With no per-face depths given, each face takes the result's value.
        m_faceDepths[i].assign(m_faceIds[i].size(), float(value));
        for (int f : m_faceIds[i]) m_faces[i].emplace_back(m_mesh[i], f);
    }
}

const std::vector<ZtFace>& ZtGapInfo::GetFaces(int i) const { return i == 0 || i == 1 ? m_faces[i] : kNoFaces; }
const std::vector<int>& ZtGapInfo::GetFaceIds(int i) const { return i == 0 || i == 1 ? m_faceIds[i] : kNoIds; }
const std::vector<float>& ZtGapInfo::GetFaceDepths(int i) const
{
    return i == 0 || i == 1 ? m_faceDepths[i] : kNoDepths;
}
