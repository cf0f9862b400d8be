#pragma once
// The least cut of a mesh between two sets of faces: the closed curves along
// mesh edges that part the faces of one set from those of the other and cost
// least, each edge costing what the caller gives it (a length in millimetres,
// or a length weighted by how little the edge looks like a border). A maximum
// flow (Dinic) over the faces, each step across an edge carrying its cost.
// The crown fill repairs a loop that does not separate with it; the
// crown-outline command finds its starting contour with it.
#include <functional>
#include <vector>

#include "ZtMesh.h"

namespace ztseg::internal {

// The faces on the sources' side of the least cut: the sources first, then
// the faces reached from them breadth-first. An edge of cost 0 or less is no
// step (it is cut for free); `edgeCost` has one value per mesh edge. Only the
// faces reachable from the sources take part. A face in both sets counts as
// a sink.
std::vector<int> LeastCutFaces(const ZtMesh& mesh, const std::vector<double>& edgeCost,
                               const std::vector<int>& sources, const std::vector<int>& sinks);
// The same with the cost of an edge asked for when it is met (only the edges
// round the faces reached from the sources are).
std::vector<int> LeastCutFaces(const ZtMesh& mesh, const std::function<double(int)>& edgeCost,
                               const std::vector<int>& sources, const std::vector<int>& sinks);

// The border of a set of faces (one flag per mesh face) that runs round the
// face `inside`: the loop of vertices along the edges between the set's
// faces and the others (or none), with the set on its left seen from the
// side the faces' normals point to. Where the set touches itself at a single
// vertex the loop passes it once on each side. Empty when `inside` is not in
// the set or the set has no border round it.
std::vector<int> FaceSetBorder(const ZtMesh& mesh, const std::vector<char>& inSet, int inside);

}  // namespace ztseg::internal
