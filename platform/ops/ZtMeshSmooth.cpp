#include "ZtMeshSmooth.h"

#include <cmath>
#include <sstream>

#include "ZtVertexNeighbourhood.h"

ZtSmoothVerticesResult ZtCalculateSmoothedVertices(const ZtMesh& mesh, const ZtSmoothVerticesOptions& options)
{
    ZtSmoothVerticesResult r;
    if (!(options.factor >= 0.0 && options.factor <= 1.0))
    {
        r.status = ZtOpStatus::InvalidInput;
        r.log = "smoothing: the factor lies outside [0, 1]";
        return r;
    }
    for (int v : options.vertices)
        if (!mesh.IsValidVtx(v))
        {
            r.status = ZtOpStatus::InvalidInput;
            r.log = "smoothing: vertex " + std::to_string(v) + " is not in the mesh";
            return r;
        }
    r.positions.reserve(options.vertices.size());
    for (int v : options.vertices)
    {
        const ZtPoint& p = mesh.GetPos(v);
        ZtVector sum(0, 0, 0);
        int n = 0;
        for (int e : mesh.GetVertexEdgeIds(v))
        {
            const int w = mesh.GetEdge(e).GetOtherVertexId(v);
            sum += mesh.GetPos(w) - ZtPoint(0, 0, 0);
            ++n;
        }
        if (n == 0)
        {
            r.positions.push_back(p);
            continue;
        }
        const ZtPoint mean = ZtPoint(0, 0, 0) + sum / double(n);
        r.positions.push_back(p + (mean - p) * options.factor);
    }
    return r;
}

void ZtSetVertexPositions(ZtMesh& mesh, const std::vector<int>& ids, const std::vector<ZtPoint>& positions)
{
    for (size_t k = 0; k < ids.size() && k < positions.size(); ++k) mesh.SetVertex(ids[k], positions[k]);
}

ZtSmoothVerticesResult ZtSmoothVertices(ZtMesh& mesh, const ZtSmoothVerticesOptions& options)
{
    ZtSmoothVerticesResult r = ZtCalculateSmoothedVertices(mesh, options);
    if (!r.IsOk() || options.vertices.empty()) return r;
    ZtSetVertexPositions(mesh, options.vertices, r.positions);
    RecalculateFaceNormalsAround(&mesh, options.vertices);
    r.changes = ZT_MESH_POSITIONS;
    std::ostringstream log;
    log << "smoothing: " << options.vertices.size() << " vertices, factor " << options.factor;
    r.log = log.str();
    return r;
}

bool ZtMeshSmoothCommand::CalculateVerticesAfterSmooth(const std::vector<int>& vertexIds, double factor,
                                                       std::vector<ZtPoint>& newPositions) const
{
    newPositions.clear();
    if (!m_mesh) return false;
    ZtSmoothVerticesResult r = ZtCalculateSmoothedVertices(*m_mesh, {vertexIds, factor});
    if (!r.IsOk()) return false;
    newPositions = std::move(r.positions);
    return true;
}
