#pragma once
// Plane polygons with holes cut into triangles without new points: the
// triangles cover exactly the region inside the outer boundary and outside
// every hole (a constrained Delaunay triangulation, exact predicates).
#include <array>
#include <utility>
#include <vector>

namespace ztgeom {

using ZtPoint2 = std::pair<double, double>;

// Points are numbered in order: the outer boundary first, then each hole.
// Each triangle's corners run counter-clockwise. False, with no triangles,
// when a boundary has fewer than three points, two points coincide, the
// boundaries cross themselves or each other, or a hole does not lie inside
// the outer boundary (the region is then not what the boundaries say).
bool TriangulatePolygonWithHoles(const std::vector<ZtPoint2>& outer, const std::vector<std::vector<ZtPoint2>>& holes,
                                 std::vector<std::array<int, 3>>& triangles);

}  // namespace ztgeom
