#include "ZtMeshCarve.h"

#include <cmath>
#include <sstream>

#include "ZtMeshSmooth.h"
#include "ZtVertexNeighbourhood.h"

namespace {

ZtCarveResult Refuse(const std::string& why)
{
    ZtCarveResult r;
    r.status = ZtOpStatus::InvalidInput;
    r.log = "carving: " + why;
    return r;
}

}  // namespace

ZtVector ZtDropDirection(const ZtMesh& mesh, const std::vector<int>& vertices, int centre)
{
    std::vector<int> faces = FacesAroundVertices(mesh, vertices);
    if (faces.empty()) faces = FacesAroundVertices(mesh, {centre});
    ZtVector sum(0, 0, 0);
    for (int f : faces)
    {
        const ZtTriangle& t = mesh.GetFaceVtx(f);
        sum += (mesh.GetPos(t[1]) - mesh.GetPos(t[0])) * (mesh.GetPos(t[2]) - mesh.GetPos(t[0]));
    }
    const double m = sum.Magnitude();
    return m > 0 ? sum / m : ZtVector(0, 0, 0);
}

ZtCarveResult ZtCalculateDropWax(const ZtMesh& mesh, const ZtCarveOptions& options)
{
    if (!mesh.IsValidVtx(options.centre)) return Refuse("the centre is not a vertex of the mesh");
    if (!(options.radius > 0) || !std::isfinite(options.radius)) return Refuse("the radius is not above 0");
    if (!std::isfinite(options.drop)) return Refuse("the drop height is not a number");
    for (int v : options.vertices)
        if (!mesh.IsValidVtx(v)) return Refuse("vertex " + std::to_string(v) + " is not in the mesh");
    ZtCarveResult r;
    const ZtVector dir = ZtDropDirection(mesh, options.vertices, options.centre);
    const ZtPoint& c = mesh.GetPos(options.centre);
    r.positions.reserve(options.vertices.size());
    for (int v : options.vertices)
    {
        const ZtPoint& p = mesh.GetPos(v);
        const double s = p.DistanceToPoint(c) / options.radius;
        const double w = s < 1 ? (1 - s * s) * (1 - s * s) : 0.0;
        r.positions.push_back(p + dir * (options.drop * w));
    }
    return r;
}

ZtCarveResult ZtCarveVertices(ZtMesh& mesh, const ZtCarveOptions& options)
{
    if (!(options.smoothFactor > 0 && options.smoothFactor <= 1)) return Refuse("the factor lies outside (0, 1]");
    ZtCarveResult r = ZtCalculateDropWax(mesh, options);
    if (!r.IsOk() || options.vertices.empty()) return r;
    auto place = [&](const std::vector<ZtPoint>& positions) {
        for (size_t k = 0; k < options.vertices.size(); ++k) mesh.SetVertex(options.vertices[k], positions[k]);
    };
    place(r.positions);
    ZtMeshSmoothResult smooth = ZtCalculateSmoothedVertices(mesh, {options.vertices, options.smoothFactor});
    place(smooth.positions);
    RecalculateFaceNormalsAround(&mesh, options.vertices);
    r.positions = std::move(smooth.positions);
    r.changes = ZT_MESH_POSITIONS;
    std::ostringstream log;
    log << "carving: " << options.vertices.size() << " vertices around " << options.centre << ", drop " << options.drop
        << " mm, radius " << options.radius << " mm, smoothing " << options.smoothFactor;
    r.log = log.str();
    return r;
}

bool ZtMeshCarve::CalculateVerticesAfterDropWax(const std::vector<int>& vertexIds, int centre, double radius,
                                                double drop, std::vector<ZtPoint>& newPositions) const
{
    newPositions.clear();
    if (!m_mesh) return false;
    ZtCarveOptions o;
    o.vertices = vertexIds;
    o.centre = centre;
    o.radius = radius;
    o.drop = drop;
    ZtCarveResult r = ZtCalculateDropWax(*m_mesh, o);
    if (!r.IsOk()) return false;
    newPositions = std::move(r.positions);
    return true;
}

bool ZtMeshCarve::CalculateVerticesAfterSmooth(const std::vector<int>& vertexIds, double factor,
                                               std::vector<ZtPoint>& newPositions) const
{
    ZtMeshSmoothCommand smooth;
    smooth.SetMesh(m_mesh);
    return smooth.CalculateVerticesAfterSmooth(vertexIds, factor, newPositions);
}
