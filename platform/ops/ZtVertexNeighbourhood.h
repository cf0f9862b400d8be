#pragma once
// The vertices one local edit moves around a centre vertex, and the normals
// of the faces around moved vertices. Shared by the brushes (smoothing and
// carving) and the local smoothing of the collision and gap repair.
#include <vector>

#include "ZtMesh.h"

// The interior vertices within `radius` of vertex `vertexId` (straight-line
// distance to its position, strictly less), reached from it through such
// vertices: rings of adjacent vertices grow from the centre, each taking in
// the neighbours (in GetAdjacentVertices order, frontier ascending) that are
// new, not on the boundary and strictly inside the radius. The centre itself
// is kept unless it lies on the boundary. `out` is replaced with the ids,
// ascending; it is empty for a null mesh or an id out of range. Boundary
// vertices are never in it.
void CollectVertexNeighbourhood(ZtMesh* mesh, int vertexId, double radius, std::vector<int>* out);
void CollectVertexNeighbourhood(const ZtMesh& mesh, int vertexId, double radius, std::vector<int>& out);

// The faces at any of the vertices (ids out of range ignored), ascending,
// without repeats.
std::vector<int> FacesAroundVertices(const ZtMesh& mesh, const std::vector<int>& vertexIds);

// Recomputes the normals of exactly the faces around the vertices
// (FacesAroundVertices); nothing for a null mesh.
void RecalculateFaceNormalsAround(ZtMesh* mesh, const std::vector<int>& vertexIds);
