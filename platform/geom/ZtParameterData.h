#pragma once
// The per-mesh data that the tooth pages compute once for each jaw and read
// many times: the mesh's normalised mean curvature and vertex normals, the
// discrete Laplacian they come from (vertex areas and edge cotangent
// weights), a k-d tree of its vertex positions, its box, barycentre and mean
// edge length.
// The tooth reference page fills it for both jaws on two worker threads when
// it opens and removes them when it closes; the crown-cut page registers the
// jaws too; the trimming page empties it and fills it again after changing a
// jaw.
//
// An entry is computed from the mesh at AddItem and keyed by its geometry
// stamp: after the mesh changed it is computed again at the next GetItem
// (ZtMeshRegistry.h); a mesh that dies leaves the registry. GetItem hands out
// a shared, read-only entry that stays valid after RemoveItem.
//
// Thread safety: every member may be called from any thread at once; AddItem
// computes outside the registry's lock, so two jaws are computed in parallel.
#include <memory>
#include <vector>

#include "ZtBBox.h"
#include "ZtKDTree.h"
#include "ZtMesh.h"
#include "ZtMeshRegistry.h"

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

class ZtParameterData : public ZtMeshRegistry<const ZtMeshParameters>
{
public:
    static ZtParameterData* GetInstance();
    // Drops every entry (for tests).
    static void ResetInstance();

    // Computes and keeps the mesh's data, replacing an earlier entry. A null
    // mesh is ignored. (RemoveItem, IsMeshInMap, Clear and GetItemCount come
    // from the registry.)
    void AddItem(const ZtMesh* mesh);
    // The mesh's entry for its present geometry, or null when the mesh is
    // not registered.
    std::shared_ptr<const ZtMeshParameters> GetItem(const ZtMesh* mesh) const;

private:
    ZtParameterData() = default;
};
