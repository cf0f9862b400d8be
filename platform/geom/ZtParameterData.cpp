#include "ZtParameterData.h"

#include "ZtCurvature.h"

namespace {
std::shared_ptr<const ZtMeshParameters> Make(const ZtMesh& mesh) { return std::make_shared<const ZtMeshParameters>(mesh); }
}  // namespace

ZtMeshParameters::ZtMeshParameters(const ZtMesh& mesh)
    : m_vertexCount(mesh.GetVertexCount()), m_faceCount(mesh.GetFaceCount()), m_box(mesh.GetBBox()),
      m_barycentre(mesh.GetBaryCentre())
{
    const ZtCurvature curvature(mesh);
    m_meanEdge = curvature.GetMeanEdgeLength();
    curvature.NormalizeMeanCurvature(m_curvature);
    m_normals = curvature.GetNormalVectors();
    m_tree = std::make_unique<ZtKDTree>(mesh.GetPositions());
}

ZtParameterData* ZtParameterData::GetInstance()
{
    static ZtParameterData instance;
    return &instance;
}

void ZtParameterData::ResetInstance() { GetInstance()->Clear(); }

void ZtParameterData::AddItem(const ZtMesh* mesh)
{
    if (mesh) Add(*mesh, Make);
}

std::shared_ptr<const ZtMeshParameters> ZtParameterData::GetItem(const ZtMesh* mesh) const { return Get(mesh, Make); }
