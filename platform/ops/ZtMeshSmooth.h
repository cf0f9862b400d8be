#pragma once
// Laplacian smoothing of chosen vertices: each moves by `factor` of the way
// from its position to the mean of its neighbours' positions (all computed
// from the positions before the step). Vertices not listed stay, and anchor
// the listed ones near them.
#include <vector>

#include "ZtMesh.h"
#include "ZtOpResult.h"

struct ZtSmoothVerticesOptions
{
    std::vector<int> vertices;  // ids of the vertices to move
    double factor = 0.5;        // in [0, 1]: 0 keeps them, 1 takes them to their neighbours' mean
};

struct ZtSmoothVerticesResult : ZtOpResult
{
    // One position per listed vertex, in the listed order.
    std::vector<ZtPoint> positions;
};

// The positions after smoothing; the mesh is not changed. InvalidInput for
// a factor outside [0, 1] or an id out of range (no positions then).
ZtSmoothVerticesResult ZtCalculateSmoothedVertices(const ZtMesh& mesh, const ZtSmoothVerticesOptions& options);
// The same, written into the mesh, and the normals of the faces around the
// moved vertices recomputed (ZtOpResult.h).
ZtSmoothVerticesResult ZtSmoothVertices(ZtMesh& mesh, const ZtSmoothVerticesOptions& options);

// Writes one position per id into the mesh (the two lists of one length).
void ZtSetVertexPositions(ZtMesh& mesh, const std::vector<int>& ids, const std::vector<ZtPoint>& positions);

// The maker's smoothing command: aimed at a mesh with SetMesh, it gives the
// smoothed positions of listed vertices, one per id in the same order, and
// changes nothing itself. False (no positions) without a mesh or for a bad
// factor or id.
class ZtMeshSmoothCommand
{
public:
    void SetMesh(ZtMesh* mesh) { m_mesh = mesh; }
    ZtMesh* GetMesh() const { return m_mesh; }
    bool CalculateVerticesAfterSmooth(const std::vector<int>& vertexIds, double factor,
                                      std::vector<ZtPoint>& newPositions) const;

private:
    ZtMesh* m_mesh = nullptr;
};
