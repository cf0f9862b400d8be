#pragma once
// Small measures of a cut tooth that the tooth operations share: its crown
// points, its border loop and the plane of a loop.
#include <vector>

#include "ZtMesh.h"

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
