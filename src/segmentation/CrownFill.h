#pragma once
// The fill that decides a crown: the faces a closed loop of mesh vertices
// encloses, grown breadth-first from a face at a seed vertex and never across
// an edge the barrier rule stops. It serves the crown cut of a cut line on its
// jaw, the crown the crown-outline command's queries search on its region, and
// the accuracy tool.
//
// The barrier rules, which add up:
// - the loop: the edges joining consecutive loop vertices (the last vertex to
//   the first included);
// - non-manifold edges at the loop: where a scan glues sheets together along
//   edges next to the loop, another sheet would carry the fill round it, so
//   the non-manifold edges of every face at a loop vertex stop it too;
// - the least-cut repair: where glued or bridged geometry (the contact of two
//   crowns closed over by the scan) still joins the two sides of the loop, so
//   that the fill reaches the faces along both of them, the crown becomes the
//   seed's side of the least cut (total length of the edges cut) between the
//   loop's inner side (the side the fill reached first) and its outer side.
#include <map>
#include <vector>

#include "ZtMesh.h"

namespace ztseg {

struct BarrierRule
{
    bool loopEdges = true;
    bool nonManifoldAtLoop = false;
    bool leastCutRepair = false;
};
// The loop alone.
inline constexpr BarrierRule kLoopBarrier{true, false, false};
// Every rule: the crown of a cut line or an outline.
inline constexpr BarrierRule kCrownBarrier{true, true, true};

// The faces of the fill from the first face at `seed` (ZtMesh::GetAdjacentFaces,
// unsorted), in visiting order; after a least-cut repair the seed's face first,
// then breadth-first. Empty when the seed has no face.
std::vector<int> FillCrownFaces(const ZtMesh& mesh, int seed, const std::vector<int>& loop, const BarrierRule& rule);

// The same faces as a mesh of their own; `map` maps its vertices to mesh
// vertices. `out` is left empty when the seed has no face.
void CutRegionByLoop(const ZtMesh& mesh, int seed, const std::vector<int>& loop, const BarrierRule& rule, ZtMesh& out,
                     std::map<int, int>& map);

}  // namespace ztseg
