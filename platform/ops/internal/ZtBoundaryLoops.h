#pragma once
// The two ways the mesh checks count boundary loops (ZtCountBoundaryLoops
// chooses): from the face adjacency alone, where every boundary vertex has
// one boundary edge in and one out, and the halfedge way everywhere else.
#include "ZtMesh.h"

namespace ztops::internal {

// The arrays of the checks, kept between calls (ZtMeshCheck.cpp).
struct CheckScratch;

// The cycles of the boundary edges (edges of one face), each followed into
// the one boundary edge leaving its end; false, nothing counted, when some
// vertex has more than one boundary edge leaving or entering it, or not as
// many leaving as entering: there the halfedge way decides.
bool CountSimpleBoundaryLoops(const ZtMesh& mesh, int& loops);
bool CountSimpleBoundaryLoops(const ZtMesh& mesh, int& loops, CheckScratch& scratch);

// The boundary loops of a halfedge mesh built from the faces one at a time
// (ZtMeshCheck.h, ZtCountBoundaryLoops).
int CountBoundaryLoopsByHalfedges(const ZtMesh& mesh);

// The count ZtCountBoundaryLoops gives: the simple way where it can, else
// the halfedge way.
int CountBoundaryLoops(const ZtMesh& mesh, CheckScratch& scratch);

}  // namespace ztops::internal
