#pragma once
// The editing primitives of a cut line on its owner jaw. Vertex arguments are
// jaw vertex ids; a point is on the border when ZtCutLine::ToIndex (id, false)
// finds it; paths are shortest vertex paths on the jaw (CutLinePath). Point
// types: 0 plain path point, 1 control point, 2 adjacent point (shared with
// the neighbouring tooth's line), 3 anchor point. On any status but Done the
// line is unchanged.
#include <vector>

#include "SegStatus.h"
#include "ZtCutLine.h"

namespace ztseg {

// The smoothing factor of the crown-cut page.
inline constexpr double kSmoothFactor = 0.015;

// Extends the line to v. An empty border takes v as an anchor. Otherwise v
// equal to the first border vertex closes the line (`closed` becomes true);
// the shortest path from the last control point to v is appended (its
// interior as plain points, then v as a control point unless the line was
// just closed) when it has two vertices or more.
Status AddPathPoint(ZtCutLine& line, int v, bool& closed);
// The shortest path from the last control point to v; empty when the line has
// no control point yet or v is that point.
std::vector<int> PathFromLastControlPoint(const ZtCutLine& line, int v);
// Replaces the border strictly between a and b (walking forward from a) by
// the shortest path's interior; the smoothing count becomes 0.
Status ReplaceSection(ZtCutLine& line, int a, int b);
// Moves the border point at a onto b: the section between a's previous and
// next control points becomes the path over b, which takes a's type; the
// smoothing count becomes 0.
Status MoveControlPoint(ZtCutLine& line, int a, int b);
// ReplaceSection between the control points before and after a.
Status RemoveControlPoint(ZtCutLine& line, int a);
// Distance from p to the nearest control point (type 1) that does not
// coincide with p, its border index in `index` (-1 when none). 0 for an empty
// border, 1000000 when no point qualifies.
double NearestControlPoint(const ZtCutLine& line, const ZtPoint& p, int& index);
// Gives the point of v (the first or, with fromEnd, the last) the type.
Status SetPointType(ZtCutLine& line, int v, bool fromEnd, ZtPointType_e type);
// Fits a B-spline to the border (types 2 and 3 held fixed) and moves every
// other point onto it; the smoothing count goes up by one.
Status SmoothBorder(ZtCutLine& line, double factor = kSmoothFactor);
// Takes the repeats out of a closed line: where a vertex comes twice, the line
// runs a loop (or out along a spur and back) between the two; of the two ways
// round between them the one with fewer points goes with one of the copies,
// and the copy kept takes the higher of the two types (anchor, adjacent,
// control, plain). Until every vertex comes once. The points removed.
int RemoveRepeatedPoints(ZtCutLine& line);

}  // namespace ztseg
