#pragma once
// The automatic bite by maximum intercuspation: the rigid move of the lower
// jaw that brings its teeth where they face the upper jaw's most closely,
// resting on it (closed until they touch, passing into it nowhere beyond a
// tolerance). It keeps a bite that is there and calls only that certain;
// from any other start it gives the best place its search finds with the
// runner-up beside it: proposals, which a technician checks against the
// contact map and the photographs. It refuses only before the search.
//
// The lower jaw is given as its teeth (points with the triangles over them,
// world coordinates, in the pose the caller chose), the upper jaw as its
// surface with its placement in the world. The steps:
//   0. Refusals before any search, by name (ZtRefuseBiteBeforeSearch): two
//      identical jaws, jaws farther apart than a jaw is long, a sliver.
//   1. A bite that is there (AsItStands, KeepOnly): every vertex of both
//      jaws is measured against the other jaw's surface; what counts is a
//      tooth's vertex whose nearest face is the other jaw's tooth (gums are
//      soft and pass into each other in scans of a bite). Where both sides
//      of the arch touch (a vertex within the contact gap) and no vertex lies
//      inside the other jaw beyond the tolerance, the lower jaw closes along
//      the closing direction until a vertex touches and nothing is searched.
//      Gap and tolerance follow the teeth's mean edge.
//   2. The first bite (Arrange): the arches are aligned first (the plane of
//      the lower teeth's centres laid facing the upper one's, the teeth of
//      the same place in both arches centred on each other across it), and
//      the search starts there. Teeth under no part of the upper jaw are
//      centred under it first.
//   3. Height maps: both jaws seen along the closing direction, the upper
//      jaw's lowest surface and the lower teeth's highest, each triangle's
//      own height at every node of a grid (the fine cell half the teeth's
//      edge, 0.1 to 0.2 mm; coarser copies for the search); walls nearly
//      along the closing direction (an incisor's face) are left out, as no
//      jaw closes onto them. How far a lower jaw shifted and turned across
//      the closing direction closes until it first touches is the least gap
//      between them; how closely the teeth then face the upper jaw is the
//      mean of the gaps, each counted up to 2 mm.
//   4. Settle: the lower jaw pressed towards the upper one at its teeth's
//      centre comes to rest (contact forces, Gauss-Newton on the six rigid
//      parameters), turning about its first contacts until it rests on both
//      sides and sliding down the cusps' slopes, within a leash of the place
//      it began.
//   5. Search: every shift (out to `reach` mm each way) and turn (out to
//      `turnReach` degrees) of the start closed on the coarsest maps, at the
//      start's tilt and at the tilts it rests at, and near the start at half
//      those steps on the coarse maps; the places where the teeth face the
//      upper jaw more closely than at every neighbouring pose are refined
//      and the best few rest on the fine maps. The start's own rest is one
//      of them.
//   6. Rank: the place that brings the most of the teeth nearly into touch
//      (within 0.3 mm, each sample counted less the farther it is) is the
//      best; the runner-up is the next one at least `distinct` mm away (a
//      cusp or a tooth off).
//   7. Last, on the exact surfaces: both rest once more with every vertex
//      of either jaw near contact measured against the other jaw's surface
//      and close along the closing direction until the first vertex
//      touches; their contact and penetration are measured both ways.
//
// Lengths in millimetres; every length follows from the teeth's edge length
// or is a distance a jaw moves, none from a point count.
#include <vector>

#include "ZtJawSurface.h"
#include "ZtMatrix.h"
#include "ZtOpResult.h"
#include "ZtPreciseBite.h"

// Where a bite begins.
enum class ZtBiteStart
{
    // The jaws as they are posed: a bite that is there is kept (closed along
    // the closing direction, nothing searched, certain); otherwise the search
    // starts there.
    AsItStands,
    // The first bite from the standard pose: the arches are aligned first
    // (occlusal plane, arch curve, centred on the teeth, from the teeth both
    // jaws have) and the search starts from the alignment.
    Arrange,
    // Only the test of a bite that is there: Failed (not refused) when there
    // is none, and nothing is searched.
    KeepOnly,
};

// A tooth of the upper jaw for the arches' alignment: its side of the arch
// (0 the patient's right, 1 the left), its FDI unit (1 the central incisor
// ... 8 the third molar) and the centre of its surface (world).
struct ZtBiteToothMark
{
    signed char side = -1;
    signed char unit = 0;
    ZtPoint centre;
    double area = 0;
};

struct ZtIntercuspBiteOptions
{
    ZtBiteStart start = ZtBiteStart::AsItStands;
    // The upper teeth (Arrange); the lower ones come from the points, their
    // sides and units.
    std::vector<ZtBiteToothMark> upperTeeth;
    // The upper teeth's vertices (world), when known: a bite that is there
    // is judged on the teeth of both jaws (a gum passing into the other jaw
    // is soft tissue, as scans of a bite show it). Without them the whole
    // upper jaw counts as teeth.
    std::vector<ZtPoint> upperToothPoints;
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
    // the front of the arch (the places are named in the arch's directions)
    // and, with the side, which upper tooth faces it (Arrange).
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
    // The runner-up is at least `distinct` mm from the best place (the
    // largest move of a tooth between them).
    double distinct = 1.5;
    // A side touches where a vertex lies within contactGap of the other
    // jaw; a bite that is there passes into neither beyond
    // penetrationTolerance. 0: from the teeth's mean edge (a tenth of it, at
    // least 0.05 mm; a tenth of it, at least 0.08 mm: a scan's faces cut
    // across a curved crown by that much).
    double contactGap = 0;
    double penetrationTolerance = 0;
    // Asked between the steps: true stops the bite (a failure).
    ZtCancelCheck cancelled;
};

// InvalidInput without points, with an upper surface that is not built or
// has no faces, with a zero closing direction or with settings out of range;
// Failed when refused before the search, when cancelled, and (KeepOnly)
// when there is no bite to keep. The correction is the identity on failure.
ZtPreciseBiteResult ZtIntercuspBite(const ZtJawSurface& upper, const std::vector<ZtPoint>& lowerPoints,
                                    const ZtIntercuspBiteOptions& options);
