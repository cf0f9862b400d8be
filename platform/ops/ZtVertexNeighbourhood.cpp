/*
 * Gathers the vertices around one vertex by ring-by-ring growth, bounded by straight-line distance
 * from the centre, and stops at boundary vertices. It also lists the faces at a set of vertices,
 * sorted and each once, so that their normals can be recomputed after a local edit.
 */
#include "ZtVertexNeighbourhood.h"

#include <algorithm>
#include <set>

void CollectVertexNeighbourhood(const ZtMesh* mesh, int vertexId, double radius, std::vector<int>* out)
{
    if (!out) return;
    out->clear();
    if (!mesh || !mesh->IsValidVtx(vertexId)) return;
    const ZtPoint centre = mesh->GetPos(vertexId);
    // Rings grow from the centre; distances are measured from the centre,
    // not from the ring before.
    std::set<int> found{vertexId}, frontier{vertexId};
    std::vector<int> around;
    while (!frontier.empty()) {
        std::set<int> next;
        for (int f : frontier) {
            mesh->GetAdjacentVertices(f, around);
            for (int w : around) {
                // Boundary vertices neither join the region nor spread it, so growth stops at
                // borders.
                if (found.count(w) || mesh->IsBoundaryVertex(w)) continue;
                // The negated comparison also rejects a NaN distance; a radius of zero or less
                // keeps only the centre.
                if (!(mesh->GetPos(w).DistanceToPoint(centre) < radius)) continue;
                found.insert(w);
                next.insert(w);
            }
        }
        frontier.swap(next);
    }
    // A boundary centre seeds the growth but is left out of the result.
    if (mesh->IsBoundaryVertex(vertexId)) found.erase(vertexId);
    out->assign(found.begin(), found.end());
}

std::vector<int> FacesAroundVertices(const ZtMesh& mesh, const std::vector<int>& vertexIds)
{
    std::vector<int> faces;
    for (int v : vertexIds)
        if (mesh.IsValidVtx(v))
            for (int f : mesh.GetVertexFaceIds(v)) faces.push_back(f);
    // A face shared by several listed vertices is reported once.
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    return faces;
}

void RecalculateFaceNormalsAround(ZtMesh* mesh, const std::vector<int>& vertexIds)
{
    if (!mesh) return;
    mesh->CalculateFaceNormal(FacesAroundVertices(*mesh, vertexIds));
}
