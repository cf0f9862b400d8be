#pragma once
// A step of the crowns' lines (CrownLines.h): a border traced round a set of
// faces passes a vertex twice where the set touches itself there (beside a
// gap of the scan, or a fin of it on a non-manifold edge); such a border is
// the simple loops it is made of.
#include <vector>

namespace ztseg::internal {

// The simple loops of a closed walk of vertices (the last back to the
// first): where a vertex comes again, the stretch since its first visit is a
// loop of its own. Loops of fewer than three vertices are left out; in the
// order they close.
std::vector<std::vector<int>> SimpleLoops(const std::vector<int>& loop);

}  // namespace ztseg::internal
