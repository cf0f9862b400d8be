#pragma once
// The one face flood fill of the segmentation: breadth-first over the faces
// of a mesh from a set of start faces, across an edge to every face beyond
// it (all sheets of a non-manifold edge) that the caller's barrier rule lets
// through. The crown partition's pieces, the crowns' discs and holes and the
// crown fill all walk faces this way.
#include <vector>

#include "EdgeFaces.h"
#include "ZtMesh.h"

namespace ztseg::internal {

// The faces reached from `start` (those not yet `seen`), in visiting order;
// `seen` (one flag per face) marks every face visited, so that it can stop a
// later fill or tell the pieces apart. `pass(edge, from, to)`: whether the
// fill crosses `edge` from face `from` into face `to`.
template <class Pass>
std::vector<int> FloodFaces(const ZtMesh& mesh, const std::vector<int>& start, std::vector<char>& seen, Pass&& pass)
{
    std::vector<int> out;
    for (int f : start)
        if (f >= 0 && f < int(seen.size()) && !seen[size_t(f)]) seen[size_t(f)] = 1, out.push_back(f);
    for (size_t q = 0; q < out.size(); ++q) {
        const int f = out[q];
        for (int e : mesh.GetFace(f).Get3EdgeId())
            for (int g : EdgeFaces(mesh, e))
                if (!seen[size_t(g)] && pass(e, f, g)) seen[size_t(g)] = 1, out.push_back(g);
    }
    return out;
}

// The pieces of a face set (one flag per face): faces joined across edges,
// each piece in visiting order from its lowest face, the pieces by their
// lowest face.
std::vector<std::vector<int>> FacePieces(const ZtMesh& mesh, const std::vector<char>& inSet);

}  // namespace ztseg::internal
