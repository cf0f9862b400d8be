#pragma once
// The vertices a local edit moves around one vertex, and the face normals to
// bring up to date after it: used by the smoothing and carving brushes and
// by the gap repair of neighbouring teeth.
#include <vector>

#include "ZtMesh.h"

// Replaces the content of `out` with the interior vertices within `radius`
// of vertex `vertexId` (straight-line distance from its position, strictly
// less) that are connected to it through such vertices, ascending. Border
// vertices are never taken, the centre neither when it is on a border.
// Empty for an id out of range.
void CollectVertexNeighbourhood(const ZtMesh* mesh, int vertexId, double radius, std::vector<int>* out);

// The faces at any of the listed vertices (ids out of range ignored),
// ascending, each once.
std::vector<int> FacesAroundVertices(const ZtMesh& mesh, const std::vector<int>& vertexIds);

// Recomputes the normals of every face around the listed vertices.
void RecalculateFaceNormalsAround(ZtMesh* mesh, const std::vector<int>& vertexIds);
