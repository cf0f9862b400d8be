#pragma once
// The plane cut: a mesh cut in two by a plane, one side kept.
//
// Faces wholly on one side go to that side; a face the plane crosses is cut
// along it into the pieces on each side (new vertices where the plane crosses
// its edges, shared by the neighbouring pieces of the same side). Vertices
// within ZtTolerance::kLength of the plane lie on it and belong to both
// sides; a face lying in the plane goes to the negative side. The cut edge is
// left open: the hole it leaves is the hole-filling page's.
//
// Orders: a side keeps the vertices it uses in their old order, followed by
// the new ones in the order they were made; its faces follow the old face
// order, each cut face replaced where it stood by its pieces (with its style).
#include "ZtMesh.h"
#include "ZtOpResult.h"

enum class ZtPlaneSide
{
    Negative,  // behind the plane: against its normal
    Positive,  // the side its normal points to
};

struct ZtMeshPlaneCutOptions
{
    ZtPoint point;   // a point of the plane
    ZtVector normal; // its normal (any length but zero)
    ZtPlaneSide keep = ZtPlaneSide::Positive;
    // Also hand out the other side (ZtMeshPlaneCutResult::other).
    bool keepOther = false;
};

struct ZtMeshPlaneCutResult : ZtOpResult
{
    ZtMesh other;          // the side not kept, when asked for
    std::vector<int> otherFaceSource;  // ... and where its faces came from (faceSource: the side kept)
    int facesCut = 0;      // faces the plane crossed
    int facesKept = 0;
};

// Cuts the mesh; it keeps the chosen side (ZtOpResult.h). InvalidInput for a
// zero or non-finite normal or point. A plane that misses the mesh keeps all
// of it or none (an empty mesh); both are results, not failures.
ZtMeshPlaneCutResult ZtMeshCutByPlane(ZtMesh& mesh, const ZtMeshPlaneCutOptions& options);
