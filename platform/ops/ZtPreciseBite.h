#pragma once
// The automatic bite: a rigid move of the lower jaw that closes it onto the
// upper jaw without passing into it.
//
// The lower jaw is given as points on its teeth (world coordinates, in the
// pose the caller chose), the upper jaw as its surface with its placement in
// the world. The move is found in three steps:
//   1. Close: the lower points are first drawn back along the closing
//      direction until none lies inside the upper jaw, then advanced along
//      it by the smallest distance of any point to the upper surface
//      (a step that cannot pass through it) until they touch.
//   2. Search: a jaw a cusp off its place would lock cusp onto cusp in a
//      local fit; so coarse fits (step 3 on a sample of the points, its
//      wide stages on a simplified copy of the upper jaw) start from the
//      closed position shifted across the closing direction and turned
//      about it, side by side on several threads; the few that touch the
//      upper jaw at the most points settle on a larger sample, and the one
//      that then touches at the most goes on to settle on all the points.
//   3. Settle: a registration of the points onto the upper surface (nearest
//      points, point-to-plane, Gauss-Newton on the six rigid parameters,
//      solved with Eigen) in which points within a reach are drawn onto the
//      surface with a weight that falls to zero at the reach, and points
//      inside the upper jaw are pushed out with a penalty weight many times
//      larger. The reach shrinks to a few hundredths of a millimetre, so
//      that in the end only the touching surfaces count: the jaws end in
//      contact over their occlusal surfaces, interlocked, without
//      penetration (beyond a few micrometres).
//
// Each step measures only the points that can have come within its reach
// of the upper surface since they were last measured (a point far from it
// stays unmeasured until it has moved that far); the answer is the same as
// measuring every point every time.
//
// Lengths in millimetres.
#include <vector>

#include "ZtJawSurface.h"
#include "ZtMatrix.h"
#include "ZtOpResult.h"

struct ZtPreciseBiteOptions
{
    // The upper surface's placement in the world (built geometry to world).
    ZtMatrix upperPlace;
    // Unit direction in the world from the lower jaw towards the upper.
    ZtVector closing{0, 0, 1};
    // At most this many of the points are used (spread evenly over them).
    int maxPoints = 6000;
    // Reaches of the settling stages, from the first to the last.
    std::vector<double> reaches{1.0, 0.5, 0.25, 0.12, 0.06};
    // Gauss-Newton steps per stage at most.
    int stepsPerStage = 12;
    // The search before the settling: coarse fits of this many points from
    // starts shifted by 0 and +-searchShift along two directions across the
    // closing direction and turned about it by each of searchTurns (degrees).
    int searchPoints = 800;
    double searchShift = 2.0;
    std::vector<double> searchTurns{-6.0, -3.0, 0.0, 3.0, 6.0};
    std::vector<double> searchReaches{3.0, 1.5, 0.7, 0.3, 0.12, 0.06};
    int searchSteps = 8;
    // How many of the best coarse fits settle on more of the points, and on
    // how many (spread evenly), before the best of them settles on all.
    int searchKeep = 8;
    int settlePoints = 2000;
    // Stages of the coarse fits that reach this far (mm) or further measure
    // the upper jaw's coarse copy (ZtJawSurface::Coarse).
    double coarseReach = 1.0;
    // Weight of a point inside the upper jaw against one on its surface.
    double penetrationWeight = 50.0;
    // Asked at every step of every fit (ZtOpResult.h): Failed "cancelled"
    // when it answered true, the correction the identity.
    ZtCancelCheck cancelled;
};

struct ZtPreciseBiteResult : ZtOpResult
{
    // The rigid move of the lower jaw (world), applied after its pose.
    ZtMatrix correction;
    int pointsUsed = 0;
    int contacts = 0;             // points within 0.05 mm of the upper surface at the end
    double maxPenetration = 0;    // deepest point inside the upper jaw at the end, >= 0
    double closingDistance = 0;   // how far the first step moved the points
    int iterations = 0;           // settling steps made
};

// InvalidInput without points, with an upper surface that is not built or
// has no faces, or with a zero closing direction; Failed when no point ever
// came near the upper jaw. The correction is the identity on failure.
ZtPreciseBiteResult ZtPreciseBite(const ZtJawSurface& upper, const std::vector<ZtPoint>& lowerPoints,
                                  const ZtPreciseBiteOptions& options);
