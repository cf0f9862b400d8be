/*
 * Builds a jaw's parameter data once and keeps it in the jaw's derived-data store, keyed by the
 * jaw's geometry stamp. ZtJawParameters builds it on demand through Make, ZtFindJawParameters only
 * looks it up, and ZtDropJawParameters takes it out of the store.
 */
#include "ZtParameterData.h"

#include "ZtCurvature.h"
#include "ZtModelEntities.h"
#include "ZtThreadPool.h"

namespace {
std::shared_ptr<const ZtMeshParameters> Make(const ZtMesh& mesh) { return std::make_shared<const ZtMeshParameters>(mesh); }
}  // namespace

ZtMeshParameters::ZtMeshParameters(const ZtMesh& mesh)
    : m_vertexCount(mesh.GetVertexCount()), m_faceCount(mesh.GetFaceCount()), m_box(mesh.GetBBox()),
      m_barycentre(mesh.GetBaryCentre())
{
    ZtCurvatureOptions options;
    // Requests the normalised curvature, so that curvature.normalised is filled for the move
    // below.
    options.normalise = true;
    ZtCurvatureResult curvature = ZtComputeCurvature(mesh, options);
    m_meanEdge = curvature.meanEdge;
    m_curvature = std::move(curvature.normalised);
    m_normals = std::move(curvature.normals);
    m_areas = std::move(curvature.areas);
    m_cotangents = std::move(curvature.cotangents);
    // The tree is built over the positions in vertex order, so a nearest-point search returns a
    // vertex id.
    m_tree = std::make_unique<ZtKDTree>(mesh.GetPositions());
}

std::shared_ptr<const ZtMeshParameters> ZtJawParameters(const ZtJaw& jaw)
{
    return jaw.GetDerivedData().Get<ZtMeshParameters>(jaw.GetGeometryStamp(), [&jaw] { return Make(jaw); });
}

std::shared_ptr<const ZtMeshParameters> ZtFindJawParameters(const ZtJaw& jaw)
{
    // A value stored under an older stamp does not count as found.
    return jaw.GetDerivedData().Find<ZtMeshParameters>(jaw.GetGeometryStamp());
}

void ZtDropJawParameters(const ZtJaw& jaw)
{
    // Memory of the jaw's size: handed back on a worker, not by the caller
    // (a page closing on the user-interface thread).
    ztpool::ReleaseLater(jaw.GetDerivedData().Take<ZtMeshParameters>());
}
