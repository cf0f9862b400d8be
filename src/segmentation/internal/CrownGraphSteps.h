#pragma once
// The steps of building a jaw's crown graph (CrownGraph.h) that tests need
// but callers do not.
#include <vector>

#include "ZtMesh.h"

namespace ztseg::internal {

// The vertices of the border runs of the jaw at least `length` long (one
// flag per vertex).
std::vector<char> ScanBorderVertices(const ZtMesh& jaw, double length);

// Nodes of the vertices of one cell joined by same-kind edges inside it,
// numbered in order of their first vertex (one per vertex). A vertex whose
// cell cannot be numbered (a coordinate beyond any scan's reach, or not
// finite) is a node of its own.
std::vector<int> CellNodes(const ZtMesh& jaw, const std::vector<char>& kind, double cell, int& nodes);

}  // namespace ztseg::internal
