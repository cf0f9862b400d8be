#pragma once
// The automatic bite by maximum intercuspation: the rigid move of the lower
// jaw that brings its teeth where they face the upper jaw's most closely,
// resting on it (closed until they touch, in contact on both sides of the
// arch, passing into it nowhere), or a refusal that names what failed.
// ZtTeethBite uses it when told to (ZtTeethBite::SetIntercuspation); the
// contact-share search of ZtPreciseBite.h decides otherwise.
//
// The lower jaw is given as its teeth (points with the triangles over them,
// world coordinates, in the pose the caller chose), the upper jaw as its
// surface with its placement in the world. The steps:
//   0. Refusals before any search, by name (ZtRefuseBiteBeforeSearch).
//   1. Height maps: both jaws seen along the closing direction, the upper
//      jaw's lowest surface and the lower teeth's highest, each triangle's
//      own height at every node of a grid (the fine cell half the teeth's
//      edge, 0.1 to 0.2 mm; coarser copies for the search); walls nearly
//      along the closing direction (an incisor's face) are left out, as no
//      jaw closes onto them. How far a lower
//      jaw shifted and turned across the closing direction closes until it
//      first touches is the least gap between them; how closely the teeth
//      then face the upper jaw is the mean of the gaps, each counted up to
//      2 mm (teeth over nothing count 2 mm).
//   2. Settle: the lower jaw pressed towards the upper one at its teeth's
//      centre comes to rest (contact forces: a sample that passes into the
//      upper jaw is pushed back, the rest is free; Gauss-Newton on the six
//      rigid parameters), turning about its first contacts until it rests on
//      both sides and sliding down the cusps' slopes, within a leash of the
//      place it began.
//   3. Search: every shift (out to `reach` mm each way) and turn (out to
//      `turnReach` degrees) of the start closed on the coarsest maps, at the
//      start's tilt, at the tilt it rests at where it stands, at its settled
//      tilt and at the tilt a pattern search from it finds; the places where
//      the teeth face the upper jaw more closely than at every neighbouring
//      pose are refined (shifted, turned and tilted while the mean gap falls)
//      and the best few rest on the fine maps. The start's own rest is one of
//      them.
//   4. Decide: the place that brings the most of the teeth nearly into touch
//      (within 0.3 mm, each sample counted less the farther it is) wins when
//      it brings `ratio` times as much as the best distinct alternative (one
//      at least `distinct` mm away: a cusp or a tooth off); otherwise both are
//      named and the bite is refused. A start that rests in the winner's
//      place and touches both sides stays exactly where it is.
//   5. Last, on the exact surfaces: the winner rests once more with every
//      vertex of either jaw near contact measured against the other jaw's
//      surface, is closed along the closing direction until the first vertex
//      touches, and its contact and penetration are measured both ways. A
//      bite holds when it touches on both sides of the arch and passes into
//      neither jaw beyond a tolerance that follows the edge length. The
//      figures a refusal quotes are this fit's.
//
// Lengths in millimetres; every length follows from the teeth's edge length
// or is a distance a jaw moves, none from a point count.
#include <vector>

#include "ZtJawSurface.h"
#include "ZtMatrix.h"
#include "ZtOpResult.h"
#include "ZtPreciseBite.h"

struct ZtIntercuspBiteOptions
{
    // The upper surface's placement in the world (built geometry to world).
    ZtMatrix upperPlace;
    // Unit direction in the world from the lower jaw towards the upper.
    ZtVector closing{0, 0, 1};
    // The triangles of the lower teeth over the points (indices into the
    // points); without them every point stands alone.
    std::vector<ZtTriangle> lowerFaces;
    // Per point, optional: the area of the teeth's surface it stands for
    // (mm²; without them, from the triangles), and its side of the arch (0
    // the patient's right, 1 the left; -1 or none: the arch is halved across
    // its widest spread).
    std::vector<double> pointAreas;
    std::vector<signed char> pointSides;
    // Per point, optional: its tooth's place along the arch (the FDI unit:
    // 1 the central incisor ... 8 the third molar; 0 not known). It tells
    // the front of the arch, for the direction a refusal names.
    std::vector<signed char> pointUnits;
    // The lower jaw's surface with its placement in the world, when known:
    // the upper jaw's vertices are measured against it too (two-sided).
    const ZtJawSurface* lowerSurface = nullptr;
    ZtMatrix lowerPlace;
    // Grid cell of the height maps (mm); 0: half the teeth's mean edge,
    // within 0.1 to 0.2 mm.
    double cell = 0;
    // The search: shifts out to `reach` mm each way and turns out to
    // `turnReach` degrees about the closing direction, from the start.
    double reach = 6.0;
    double turnReach = 10.0;
    // How many times more of the teeth the winner must bring nearly into
    // touch (within 0.3 mm) than the best alternative at least `distinct` mm
    // away (the largest move of a tooth between them).
    double ratio = 1.5;
    double distinct = 1.5;
    // A side touches where a vertex lies within contactGap of the other
    // jaw; a bite passes into neither beyond penetrationTolerance. 0: from
    // the teeth's mean edge (a tenth of it, at least 0.05 and 0.02 mm).
    double contactGap = 0;
    double penetrationTolerance = 0;
    // Asked between the steps: true stops the bite (a failure).
    ZtCancelCheck cancelled;
};

// InvalidInput without points, with an upper surface that is not built or
// has no faces, with a zero closing direction or with settings out of range;
// Failed when refused or cancelled. The correction is the identity on
// failure.
ZtPreciseBiteResult ZtIntercuspBite(const ZtJawSurface& upper, const std::vector<ZtPoint>& lowerPoints,
                                    const ZtIntercuspBiteOptions& options);
