#pragma once
// Smoothing listed vertices of a mesh: each vertex moves by the factor
// towards the mean of its neighbours (one umbrella step, every new position
// computed from the present ones). A vertex without neighbours stays.
#include <vector>

#include "ZtMesh.h"
#include "ZtOpResult.h"

struct ZtMeshSmoothOptions
{
    std::vector<int> vertices;  // the vertices to smooth
    double factor = 0.5;        // in (0, 1]: 1 puts a vertex on its neighbours' mean
};

struct ZtMeshSmoothResult : ZtOpResult
{
    // One new position per listed vertex, in the listed order.
    std::vector<ZtPoint> positions;
};

// The smoothed positions; the mesh is not changed (changes is none).
// InvalidInput for a factor outside (0, 1] or a vertex id out of range.
ZtMeshSmoothResult ZtCalculateSmoothedVertices(const ZtMesh& mesh, const ZtMeshSmoothOptions& options);

// Moves the listed vertices to their smoothed positions and recomputes the
// normals of the faces around them; changes positions (ZtOpResult.h: on
// failure the mesh is unchanged).
ZtMeshSmoothResult ZtSmoothVertices(ZtMesh& mesh, const ZtMeshSmoothOptions& options);

// The smoothing command the pages call: aimed at a mesh with SetMesh, it gives the
// smoothed positions of listed vertices without changing the mesh.
class ZtMeshSmoothCommand
{
public:
    void SetMesh(ZtMesh* mesh) { m_mesh = mesh; }
    ZtMesh* GetMesh() const { return m_mesh; }
    // One position per id, in the same order; false (newPositions empty)
    // without a mesh or for a bad id or factor.
    bool CalculateVerticesAfterSmooth(const std::vector<int>& vertexIds, double factor,
                                      std::vector<ZtPoint>& newPositions)
    {
        newPositions.clear();
        if (!m_mesh) return false;
        ZtMeshSmoothResult r = ZtCalculateSmoothedVertices(*m_mesh, {vertexIds, factor});
        if (!r.IsOk()) return false;
        newPositions = std::move(r.positions);
        return true;
    }

private:
    ZtMesh* m_mesh = nullptr;
};
