#pragma once
// The polygon cut: a closed curve drawn on a mesh splits it in two.
//
// Each point of the polygon goes to the mesh vertex nearest to it; the
// vertices, in order and back to the first, are joined by shortest paths
// along the mesh edges. The faces on either side of that loop of edges fall
// into parts (faces joined through edges the loop does not use). Of the parts
// the loop touches, the largest (by faces; on a tie the one with the lowest
// face id) is the outside; the others are the inside, what the curve encloses.
// Parts the loop does not touch stay with the outside.
//
// A side keeps its vertices in their old order and its faces in theirs.
#include <vector>

#include "ZtMesh.h"
#include "ZtOpResult.h"

enum class ZtPolygonPart
{
    Outside,  // the largest part the curve touches, with the parts it does not
    Inside,   // what the curve encloses
};

struct ZtMeshPolygonCutOptions
{
    std::vector<ZtPoint> polygon;  // the curve's points, in order, closed implicitly
    ZtPolygonPart keep = ZtPolygonPart::Outside;
    // Also hand out the part not kept (ZtMeshPolygonCutResult::other).
    bool keepOther = false;
};

struct ZtMeshPolygonCutResult : ZtOpResult
{
    ZtMesh other;               // the part not kept, when asked for
    std::vector<int> otherFaceSource;  // ... and where its faces came from (faceSource: the part kept)
    std::vector<int> loop;      // the loop's vertices (ids of the mesh before the cut), closed implicitly
    int outsideFaces = 0, insideFaces = 0;
};

// Cuts the mesh; it keeps the chosen part (ZtOpResult.h). InvalidInput for
// fewer than three polygon points, a non-finite point or a mesh without faces;
// Failed, the mesh unchanged, when the points fall on fewer than three
// vertices, no path joins two of them, or the loop splits nothing off.
ZtMeshPolygonCutResult ZtMeshCutByPolygon(ZtMesh& mesh, const ZtMeshPolygonCutOptions& options);
