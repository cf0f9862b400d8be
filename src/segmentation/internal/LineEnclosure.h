#pragma once
// Whether a crown's line closes round its crown: the fill the crown cut makes
// of the line (CrownFill.h, every barrier rule), grown from a vertex inside
// the crown, keeps to the crown's own faces. A line that does not close lets
// the fill run out over the gum and into the neighbours' crowns; a crown cut
// of it would take them.
#include <vector>

#include "ZtMesh.h"

namespace ztseg::internal {

struct LineEnclosure
{
    bool closes = false;  // the fill holds faces of the crown only, give or take a fiftieth of them of gum
    int fill = 0;         // the fill's faces
    int crown = 0;        // the crown's faces
    int otherCrowns = 0;  // faces of the fill that are other crowns'
    int gum = 0;          // faces of the fill that are no crown's
};

// `owner`: per jaw face, the index of the crown that holds it, -1 none;
// `tooth`: the crown's index; `inside`: a jaw vertex of it (the fill's seed);
// `line`: the jaw vertices of its line, in order.
LineEnclosure CheckLineEncloses(const ZtMesh& jaw, const std::vector<int>& line, int inside,
                                const std::vector<int>& owner, int tooth);

}  // namespace ztseg::internal
