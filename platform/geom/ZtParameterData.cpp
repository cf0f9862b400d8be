#include "ZtParameterData.h"

#include "ZtCurvature.h"

namespace {
std::shared_ptr<const ZtMeshParameters> Make(const ZtMesh& mesh) { return std::make_shared<const ZtMeshParameters>(mesh); }
}  // namespace

ZtMeshParameters::ZtMeshParameters(const ZtMesh& mesh)
    : m_vertexCount(mesh.GetVertexCount()), m_faceCount(mesh.GetFaceCount()), m_box(mesh.GetBBox()),
      m_barycentre(mesh.GetBaryCentre())
{
    ZtCurvatureOptions options;
    options.normalise = true;
    ZtCurvatureResult curvature = ZtComputeCurvature(mesh, options);
    m_meanEdge = curvature.meanEdge;
    m_curvature = std::move(curvature.normalised);
    m_normals = std::move(curvature.normals);
    m_areas = std::move(curvature.areas);
    m_cotangents = std::move(curvature.cotangents);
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
