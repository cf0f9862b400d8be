#pragma once
// Opening a gingival gap: where two teeth of a scan are joined across the
// gap between them (the surface runs from one to the other above the black
// triangle at the gum), the region around the join is cut at a section plane
// and its two sides are moved apart:
//   1. the faces of the region that reach across the plane (a vertex on
//      each side; a vertex on the plane counts on the negative side) are
//      removed, which leaves one new hole on each side;
//   2. each new hole is closed with a flat fill (ZtFillHole.h), which stays
//      on its side (a smooth one would bulge towards the other side);
//   3. the region's vertices (and the fills') move away from the plane, each
//      side its own way, by half the separation at the plane, fading to
//      nothing at the region's farthest distance from it: (1 - |d| / x)^2;
//   4. the smallest distance left between the two sides of the region is
//      measured.
// Vertex ids stay as they were (vertices of removed faces are left without
// faces; ZtMesh::RemoveIsolatedVertices takes them away when the work is
// done); new vertices and faces come at the end. The result says where each
// face came from (faceSource: the faces left in their order, -1 for the
// fills), and that vertices moved.
#include <set>
#include <utility>
#include <vector>

#include "ZtMesh.h"
#include "ZtOpResult.h"
#include "ZtPlane.h"

struct ZtSplitJawOptions
{
    ZtPlane plane;             // the section plane across the join
    std::vector<int> region;   // face ids of the region around the join
    double separation = 0.2;   // mm the two sides move apart at the plane, > 0
    ZtCancelCheck cancelled;   // asked between the steps and inside the long loops (ZtOpResult.h)
};

struct ZtSplitJawResult : ZtOpResult
{
    double minDistance = 0;    // mm left between the two sides of the region
    int facesRemoved = 0;
    int facesAdded = 0;
    int verticesAdded = 0;
};

// ZtOpResult.h: on failure the mesh is unchanged. InvalidInput for a plane
// without a normal, an empty region, a face id out of range or a separation
// not above 0; Failed when the region does not reach across the plane, when
// cutting it does not leave one closed hole on each side inside the region
// (the region is not a join between two sides), a hole cannot be filled, or
// it was cancelled.
ZtSplitJawResult ZtSplitJaw(ZtMesh& mesh, const ZtSplitJawOptions& options);

// The smallest distance between two sets of faces of a mesh (point to
// triangle, both ways); infinity when either set is empty.
// `cancelled` is asked as it goes; infinity when it answered true.
double ZtFaceSetDistance(const ZtMesh& mesh, const std::vector<int>& a, const std::vector<int>& b,
                         const ZtCancelCheck& cancelled = {});

// The jaw-splitting command the gap page calls: Execute reworks the jaw around the
// region and answers whether it succeeded (the jaw unchanged when not);
// GetMinDisAfterRepair then gives the distance left, in mm.
class ZtSplitJawCommand
{
public:
    ZtSplitJawCommand(const ZtPlane& plane, const std::set<int>& regionFaces, ZtMesh* jaw);
    bool Execute();
    double GetMinDisAfterRepair() const { return m_result.minDistance; }
    // Asked inside the work; a cancelled command leaves the jaw as it was.
    void SetCancelCheck(ZtCancelCheck cancelled) { m_options.cancelled = std::move(cancelled); }
    const ZtSplitJawResult& GetResult() const { return m_result; }

private:
    ZtMesh* m_jaw;
    ZtSplitJawOptions m_options;
    ZtSplitJawResult m_result;
};
