#pragma once
// The parameter data of a jaw that the tooth pages compute once and read many
// times: the mesh's normalised mean curvature and vertex normals, the
// discrete Laplacian they come from (vertex areas and edge cotangent
// weights), a k-d tree of its vertex positions, its box, barycentre and mean
// edge length.
//
// A jaw's parameter data are kept with the jaw (ZtJaw::GetDerivedData), made
// for its present geometry: after the jaw changed they are made again where
// they are next asked for, and they go with the jaw. The tooth reference page
// makes them for both jaws on two worker threads when it opens and drops them
// when it closes; the trimming page drops them while it cuts a jaw. Readers
// get a shared, read-only value that stays valid after it is dropped. Safe
// from any thread at once.
#include <memory>
#include <vector>

#include "ZtBBox.h"
#include "ZtKDTree.h"
#include "ZtMesh.h"

class ZtMeshParameters
{
public:
    explicit ZtMeshParameters(const ZtMesh& mesh);

    int GetVertexCount() const { return m_vertexCount; }
    int GetFaceCount() const { return m_faceCount; }
    const ZtBBox& GetBBox() const { return m_box; }
    // The mean of the vertex positions (for a jaw, a point inside the arch).
    const ZtPoint& GetBaryCentre() const { return m_barycentre; }
    double GetMeanEdgeLength() const { return m_meanEdge; }
    // ZtCurvature::NormalizeMeanCurvature of the mesh, one value per vertex
    // (empty for a mesh without faces).
    const std::vector<double>& GetMeanCurvature() const { return m_curvature; }
    // ZtCurvature::GetNormalVectors, one unit normal per vertex.
    const std::vector<ZtVector>& GetNormals() const { return m_normals; }
    // ZtCurvatureResult's areas (per vertex, mm^2) and cotangents (per edge
    // of the mesh's topology): the cotangent Laplacian of the mesh.
    const std::vector<double>& GetVertexAreas() const { return m_areas; }
    const std::vector<double>& GetEdgeCotangents() const { return m_cotangents; }
    // The vertex positions in vertex order: SearchNearest gives a vertex id.
    const ZtKDTree& GetVertexTree() const { return *m_tree; }
    // The id of the vertex nearest to p; -1 for a mesh without vertices.
    int NearestVertex(const ZtPoint& p) const { return m_tree->SearchNearest(p); }

private:
    int m_vertexCount = 0;
    int m_faceCount = 0;
    ZtBBox m_box;
    ZtPoint m_barycentre;
    double m_meanEdge = 0;
    std::vector<double> m_curvature;
    std::vector<ZtVector> m_normals;
    std::vector<double> m_areas, m_cotangents;
    std::unique_ptr<ZtKDTree> m_tree;
};

class ZtJaw;

// The jaw's parameter data for its present geometry, made now when it has none.
std::shared_ptr<const ZtMeshParameters> ZtJawParameters(const ZtJaw& jaw);
// The jaw's parameter data when they are there for its present geometry; null otherwise.
std::shared_ptr<const ZtMeshParameters> ZtFindJawParameters(const ZtJaw& jaw);
// The jaw's parameter data dropped (they are made again when next asked
// for); their memory is handed back on a worker.
void ZtDropJawParameters(const ZtJaw& jaw);
