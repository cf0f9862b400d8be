#pragma once
// Whether a triangle mesh cuts through itself: pairs of faces that intersect
// other than along a shared edge or at a shared vertex.
#include "ZtMesh.h"

// The number of intersecting face pairs; -1 when the faces do not make a
// surface the check can take (an edge used three times, faces repeated).
int ZtCountSelfIntersections(const ZtMesh& mesh);
