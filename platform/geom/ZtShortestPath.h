#pragma once
// Shortest vertex paths along the edges of a mesh, and the process-wide
// registry of the meshes paths are asked on.
//
// A path is the list of vertex ids from the first vertex to the last, both
// included, each joined to the next by a mesh edge; its length is the sum of
// the edge lengths (Euclidean distance of the end positions). The search is A*
// with the straight-line distance to the target as its estimate, which finds
// a shortest path as plain Dijkstra does while visiting far fewer vertices.
//
// Ties: where several paths are equally short, the choice depends only on
// the mesh (positions, and neighbour order: the mesh's own GetNearEdgeId
// order) and on the two end vertices, never on earlier queries, on threads or
// on where the mesh lives in memory. The search always runs from the smaller
// vertex id to the larger one, so the path from b to a is the path from a to b
// reversed. Within a search, vertices leave the queue by estimated length,
// then by longer path so far, then by ascending id, and a vertex keeps the
// first predecessor that reached it by its final length.
//
// Registry: AddItem takes a snapshot of the mesh's edges and positions;
// paths are answered from that snapshot. The snapshot is keyed by the mesh's
// geometry stamp: after the mesh's faces or positions changed it is taken
// again at the next query (ZtMeshRegistry.h), and a mesh that dies leaves the
// registry. RemoveItem while another thread is searching on the same mesh is
// safe (the running search keeps its snapshot).
//
// Thread safety: every member may be called from any thread at once.
#include <memory>
#include <vector>

#include "ZtMesh.h"
#include "ZtMeshRegistry.h"

// The snapshot of one mesh (ZtShortestPath.cpp).
struct ZtShortestPathGraph;

class ZtShortestPath : public ZtMeshRegistry<const ZtShortestPathGraph>
{
public:
    // The process-wide registry.
    static ZtShortestPath* GetInstance();
    // Drops every registered mesh (for tests).
    static void ResetInstance();

    // Registers the mesh with a snapshot taken now (taken again when it is
    // registered already). A null mesh is ignored. (RemoveItem, IsMeshInMap, Clear and
    // GetItemCount come from the registry.)
    void AddItem(const ZtMesh* mesh);

    // A shortest path on a registered mesh from vertex `from` to vertex `to`.
    // False, with an empty path, when the mesh is not registered, an id is out
    // of range or no path joins the two; a vertex to itself is the path [from].
    // `length`, when given, receives the path's length (0 on failure).
    bool GetShortestVertexPath(const ZtMesh* mesh, int from, int to, std::vector<int>& path,
                               double* length = nullptr) const;

    // The same on any mesh, without the registry: the snapshot is built for
    // this one query (linear in the mesh size; register a mesh that is asked
    // more than once).
    static bool ComputePath(const ZtMesh& mesh, int from, int to, std::vector<int>& path, double* length = nullptr);

private:
    ZtShortestPath() = default;
};
