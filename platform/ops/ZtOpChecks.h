#pragma once
// The checks an operation makes of its own work before it hands a result
// over (ZtOpResult.h: a result is a sound mesh, or a failure that changed
// nothing), and the guard on counts taken from lengths:
//
// - ZtStepCount: how many steps of a length a loop makes, or -1 when that is
//   no sensible count (a length that is not finite, a step that is not
//   positive, more steps than the bound). A count is never converted from a
//   double that an int cannot hold.
// - ZtClampedCount: a count that is wanted but bounded either way.
// - ZtCheckGrown: a mesh that an operation grew (new vertices and faces after
//   the old ones) is sound (ZtIsSoundMesh) and its new faces gave no edge a
//   third face.
#include <string>

#include "ZtMesh.h"

int ZtStepCount(double length, double step, int most);

// A count worked out as a double, held within [least, most]: a value that is
// not a number counts as least, one past an int's range as the bound it
// passed. The caller rounds it first as it likes.
int ZtClampedCount(double wanted, int least, int most);

// Whether the faces from firstNewFace on leave every edge they touch with at
// most two faces (faces repeated in the input count as they stand).
bool ZtNewFacesKeepManifold(const ZtMesh& mesh, int firstNewFace);

// ZtIsSoundMesh and ZtNewFacesKeepManifold; false with the reason in `why`.
bool ZtCheckGrown(const ZtMesh& mesh, int firstNewFace, std::string& why);
