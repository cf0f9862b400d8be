#pragma once
// Small measures of a cut tooth that the tooth operations share: its crown
// points, its border loop and the plane of a loop.
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "ZtMesh.h"

namespace ztgeom {
class ZtFaceIndex;
}

// The positions of the vertices used by faces of the style (each once, in
// order of first use over the faces).
std::vector<ZtPoint> ZtStylePoints(const ZtMesh& mesh, int style);
// The border as a boundary loop of the mesh that runs with the faces on it
// (each edge from one vertex to the next is a boundary edge whose face runs the
// same way). `border` when it is such a loop, reversed when it runs against
// the faces; the longest boundary loop of the mesh when `border` is empty.
// Empty when `border` is not a boundary loop or the mesh has no boundary.
std::vector<int> ZtOrientedBorderLoop(const ZtMesh& mesh, const std::vector<int>& border);
// `border` when it is a boundary loop of the mesh, else empty (which the
// operations read as: the longest boundary loop).
std::vector<int> ZtUsableBorder(const ZtMesh& mesh, const std::vector<int>& border);
// The mean of the points (the origin for none).
ZtPoint ZtMeanPoint(const std::vector<ZtPoint>& pts);
// The unit normal of a closed polygon by Newell's method (zero when it has no area).
ZtVector ZtLoopNormal(const std::vector<ZtPoint>& loop);

// The vertices on a border (a loop, or a path along the boundary) and in the
// `depth` rings of neighbours beside it, ring by ring, the border first in
// its order; each vertex once.
std::vector<std::vector<int>> ZtBorderRings(const ZtMesh& mesh, const std::vector<int>& border, int depth = 2);
// A ragged rim relaxed: smoothing steps of the border along itself (the ends
// of a path stay) and of the rings beside it towards their neighbours, the
// last ring by half, as many as smooth away ripples of about `reach` mm along
// the border whatever its spacing; every vertex kept within `most` mm of
// where it was (`from`, which holds every vertex of the rings). The faces of
// the vertices that moved, each once, ascending.
std::vector<int> ZtRelaxBorderBand(ZtMesh& mesh, const std::vector<std::vector<int>>& rings,
                                   const std::map<int, ZtPoint>& from, double reach, double most, bool closed);

// Whether a face among `faces` meets another face of the mesh or has no
// area where it did not before an edit: faces from `firstNew` on are the
// edit's own, and `moved` holds the former positions of the vertices the edit
// moved; a defect of older faces only counts when it was not there at those
// positions (a scan's own defects near an edit are not the edit's). Only the
// faces near `faces` are looked at.
// With an index of the mesh as it was before the edit (its faces before
// `firstNew`), only the faces it finds near them are looked at.
bool ZtHasNewDefects(const ZtMesh& mesh, const std::vector<int>& faces, int firstNew,
                     const std::map<int, ZtPoint>& moved, const ztgeom::ZtFaceIndex* index = nullptr);
