#pragma once
// The control points of a cut line: where a technician may take hold of it
// on the crown-cut page. Lines from the crown partition, joined outlines and
// a line sized by hand all get them the same way.
#include <set>

#include "ZtCutLine.h"

// Control points about 25 to a line between its adjacent and anchor points;
// a span that starts at an adjacent point whose vertex is in `fixed` (the
// middle of a contact) gets none. Changes the line's point types only.
void DistributeControlPoints(ZtCutLine& line, const std::set<int>& fixed);
