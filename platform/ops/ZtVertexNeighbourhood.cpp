#include "ZtVertexNeighbourhood.h"

#include <algorithm>
#include <unordered_set>

void CollectVertexNeighbourhood(const ZtMesh& mesh, int vertexId, double radius, std::vector<int>& out)
{
    out.clear();
    if (!mesh.IsValidVtx(vertexId)) return;
    const ZtPoint centre = mesh.GetPos(vertexId);
    std::unordered_set<int> found{vertexId};
    std::vector<int> frontier{vertexId}, next, around;
    out.push_back(vertexId);
    while (!frontier.empty())
    {
        next.clear();
        for (int f : frontier)
        {
            mesh.GetAdjacentVertices(f, around);
            for (int w : around)
            {
                if (found.count(w) || mesh.IsBoundaryVertex(w)) continue;
                if (!(mesh.GetPos(w).DistanceToPoint(centre) < radius)) continue;
                found.insert(w);
                next.push_back(w);
                out.push_back(w);
            }
        }
        std::sort(next.begin(), next.end());
        frontier.swap(next);
    }
    if (mesh.IsBoundaryVertex(vertexId)) out.erase(std::find(out.begin(), out.end(), vertexId));
    std::sort(out.begin(), out.end());
}

void CollectVertexNeighbourhood(ZtMesh* mesh, int vertexId, double radius, std::vector<int>* out)
{
    if (!out) return;
    if (!mesh)
    {
        out->clear();
        return;
    }
    CollectVertexNeighbourhood(*mesh, vertexId, radius, *out);
}

std::vector<int> FacesAroundVertices(const ZtMesh& mesh, const std::vector<int>& vertexIds)
{
    std::vector<int> faces;
    for (int v : vertexIds)
        if (mesh.IsValidVtx(v))
            for (int f : mesh.GetVertexFaceIds(v)) faces.push_back(f);
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    return faces;
}

void RecalculateFaceNormalsAround(ZtMesh* mesh, const std::vector<int>& vertexIds)
{
    if (!mesh) return;
    mesh->CalculateFaceNormal(FacesAroundVertices(*mesh, vertexIds));
}
