#pragma once
// The mesh checks: the defects of a scan counted, the mesh left as it is.
//
//   intersections      pairs of faces that cross each other (ZtSelfIntersection.h)
//   overlaps           pairs of faces lying on each other in one plane, and
//                      faces without area (corners on one line)
//   inverted normals   faces facing the other way from their part of the
//                      surface: the fewer of the two orientations in each part
//                      joined through manifold edges; in a closed part whose
//                      faces all face inwards, all of them
//   non-manifold edges edges with more than two faces
//   holes              boundary loops as a halfedge mesh built from the faces
//                      links them (ZtCountBoundaryLoops)
//   small shells       every connected part (faces joined through edges) but
//                      one: the number of parts minus one, -1 for a mesh
//                      without faces
// Each count can be left out (options), and is -1 then.
#include <vector>

#include "ZtMesh.h"
#include "ZtOpResult.h"

struct ZtMeshCheckOptions
{
    bool intersections = true;  // intersections and overlaps
    bool invertedNormals = true;
    bool nonManifoldEdges = true;
    bool holes = true;
    bool smallShells = true;
    // Threads of the intersection test; 0: as many as the machine has, at most 8.
    // With 1, the other checks run one after another on the calling thread too.
    int threads = 0;
};

struct ZtMeshCheckResult : ZtOpResult
{
    int intersections = -1;
    int overlaps = -1;
    int invertedNormals = -1;
    int nonManifoldEdges = -1;
    int holes = -1;
    int smallShells = -1;

    // No defect among those counted (holes are not defects the repair mends).
    bool IsClean() const;
};

// The counts of the mesh (ZtOpResult.h; a check never changes the mesh, so
// `changes` is always none). An empty mesh is checked like any other.
ZtMeshCheckResult ZtMeshCheck(const ZtMesh& mesh, const ZtMeshCheckOptions& options = {});

// The faces whose orientation disagrees with their part of the surface, as
// the inverted-normal count counts them, ascending: turning them makes every
// part consistent (where it can be: a part that cannot be oriented keeps the
// faces that disagree across the edges where it fails).
std::vector<int> ZtFindInvertedFaces(const ZtMesh& mesh);

// The boundary loops of the mesh counted the halfedge way: the faces are
// linked into a halfedge mesh one at a time in their order, each new face
// joined into the boundary gap it meets (a face that would make an edge or a
// vertex non-manifold is left out), and the loops are the cycles the
// boundary halfedges' next links make. Where two holes touch at one vertex
// this can make one loop of both, or two, as the faces came; it is the count
// halfedge libraries give for the same face list. ZtMesh::FindHoles splits
// such loops at every touching vertex.
int ZtCountBoundaryLoops(const ZtMesh& mesh);
