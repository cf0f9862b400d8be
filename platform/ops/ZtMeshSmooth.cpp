/*
 * Computes umbrella-smoothed positions for listed vertices and, separately, writes them into the
 * mesh. ZtCalculateSmoothedVertices only reads the mesh, so every new position comes from the old
 * ones. ZtSmoothVertices calls it first and only then moves vertices and recomputes the face
 * normals around them.
 */
#include "ZtMeshSmooth.h"

#include <sstream>

#include "ZtVertexNeighbourhood.h"

ZtMeshSmoothResult ZtCalculateSmoothedVertices(const ZtMesh& mesh, const ZtMeshSmoothOptions& options)
{
    ZtMeshSmoothResult r;
    if (!(options.factor > 0.0 && options.factor <= 1.0)) {
        r.status = ZtOpStatus::InvalidInput;
        r.log = "smoothing: factor out of (0, 1]";
        return r;
    }
    // Every id is checked before any position is computed, so a bad id never yields a partial
    // result.
    for (int v : options.vertices)
        if (!mesh.IsValidVtx(v)) {
            r.status = ZtOpStatus::InvalidInput;
            r.log = "smoothing: vertex " + std::to_string(v) + " is not in the mesh";
            return r;
        }
    r.positions.reserve(options.vertices.size());
    std::vector<int> around;
    for (int v : options.vertices) {
        const ZtPoint& p = mesh.GetPos(v);
        mesh.GetAdjacentVertices(v, around);
        if (around.empty()) {
            r.positions.push_back(p);
            continue;
        }
        // Example with factor 0.5: p=(0,0,0) with neighbours (2,0,0) and (0,2,0) gives a mean
        // offset of (1,1,0) and a new position of (0.5,0.5,0).
        ZtVector mean;
        for (int w : around) mean += mesh.GetPos(w) - p;
        mean /= double(around.size());
        r.positions.push_back(p + mean * options.factor);
    }
    std::ostringstream log;
    log << "smoothing: " << options.vertices.size() << " vertices, factor " << options.factor;
    r.log = log.str();
    return r;
}

ZtMeshSmoothResult ZtSmoothVertices(ZtMesh& mesh, const ZtMeshSmoothOptions& options)
{
    ZtMeshSmoothResult r = ZtCalculateSmoothedVertices(mesh, options);
    if (!r.IsOk() || options.vertices.empty()) return r;
    // positions[i] belongs to vertices[i]; the writes come after all positions were computed, so a
    // moved vertex never affects a neighbour's new position.
    for (size_t i = 0; i < options.vertices.size(); ++i) mesh.SetVertex(options.vertices[i], r.positions[i]);
    RecalculateFaceNormalsAround(&mesh, options.vertices);
    r.changes = ZT_MESH_POSITIONS;
    return r;
}
