#pragma once
// Simplification: fewer vertices and faces for the same surface, by quadric
// edge collapse with optimal placement (Garland and Heckbert): cheap edges
// go first (in passes, each taking the cheapest edges up to a bound), their
// two vertices become one at the point nearest to the planes of their faces.
// A collapse never makes a manifold surface non-manifold, never turns a face
// over, and boundaries stay in place. Vertices keep their order (a collapsed
// pair takes the place of the lower id), faces their order and winding; the
// result's faceSource gives, for every face left, the input face it is.
#include "ZtMesh.h"
#include "ZtOpResult.h"

struct ZtMeshSimplifyOptions
{
    // The fraction of the vertices to keep, in (0, 1]. The simplifier stops
    // there, or earlier where no edge can go without harm.
    double keepRatio = 0.8;
    ZtCancelCheck cancelled;  // asked between the passes (ZtOpResult.h)
};

struct ZtMeshSimplifyResult : ZtOpResult
{
    int verticesBefore = 0, verticesAfter = 0;
    int facesBefore = 0, facesAfter = 0;
};

// Simplifies the mesh in place (ZtOpResult.h: on failure it is unchanged).
// Faces get the style the input faces shared, or 0 when they differed; face
// normals are computed. InvalidInput for a ratio outside (0, 1] or a mesh
// without faces; a ratio of 1 changes nothing.
ZtMeshSimplifyResult ZtMeshSimplify(ZtMesh& mesh, const ZtMeshSimplifyOptions& options);

// The simplification command the pages call: given the mesh and the fraction of
// vertices to keep, Execute answers whether it produced the simplified mesh
// in the mesh given.
class ZtMeshSimplifictionCommand
{
public:
    ZtMeshSimplifictionCommand(ZtMesh* mesh, float keepRatio) : m_mesh(mesh) { m_options.keepRatio = keepRatio; }
    // Asked between the passes; the command stops, the mesh as it was, when it answers true.
    void SetCancelCheck(ZtCancelCheck cancelled) { m_options.cancelled = std::move(cancelled); }
    bool Execute()
    {
        if (!m_mesh)
        {
            m_result = {};
            m_result.status = ZtOpStatus::InvalidInput;
            m_result.log = "no mesh";
            return false;
        }
        m_result = ZtMeshSimplify(*m_mesh, m_options);
        return m_result.IsOk();
    }
    const ZtMeshSimplifyResult& GetResult() const { return m_result; }

private:
    ZtMesh* m_mesh;
    ZtMeshSimplifyOptions m_options;
    ZtMeshSimplifyResult m_result;
};
