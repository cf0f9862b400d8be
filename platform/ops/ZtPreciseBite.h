#pragma once
// The automatic bite: a rigid move of the lower jaw that closes it onto the
// upper jaw without passing into it, or a refusal when no move found brings
// the teeth together over enough of their surface on both sides of the arch.
//
// The lower jaw is given as points on its teeth (world coordinates, in the
// pose the caller chose), the upper jaw as its surface with its placement in
// the world. The move is found in these steps:
//   1. Close: the lower points are first drawn back along the closing
//      direction until none lies inside the upper jaw, then advanced along
//      it by the smallest distance of any point to the upper surface (a step
//      that cannot pass through it) until they touch.
//   2. Search: a jaw a cusp or more off its place would lock cusp onto cusp
//      in a local fit; so coarse fits (step 4 on a sample of the points, its
//      wide stages on the upper jaw's distance field) start from the closed
//      position shifted across the closing direction on a grid and turned
//      about it, side by side on several threads, ring by ring of the grid
//      outwards: the nearest starts first, the further rings only while no
//      fit holds (step 3). The fits of a ring that touch the upper jaw over
//      the most surface settle on a larger sample.
//   3. Judge: a fit holds when its contact (the points within contactGap of
//      the upper surface, each standing for its share of the teeth's surface)
//      covers at least minContactShare of the teeth's surface, at least
//      minSideShare of each side of the arch that has teeth in the bite, and
//      the contacts of the two sides lie at least minSpread apart across the
//      arch (less when the teeth given span less). The one with the most
//      contact that holds settles on all the points and is judged again; when
//      it fails, the next one, then the next ring; when none holds, the bite
//      is refused.
//   4. Settle: nearest points, point-to-plane, Gauss-Newton on the six rigid
//      parameters (Eigen), in which points within a reach are drawn onto the
//      surface with a weight that falls to zero at the reach, and points
//      inside the upper jaw are pushed out with a penalty weight many times
//      larger. The reach shrinks to a few hundredths of a millimetre, so that
//      in the end only the touching surfaces count: the jaws end in contact
//      over their occlusal surfaces, interlocked, without penetration (beyond
//      a few micrometres).
//
// Each settling step measures only the points that can have come within its
// reach of the upper surface since they were last measured (a point far from
// it stays unmeasured until it has moved that far); the answer is the same as
// measuring every point every time.
//
// The rule is in shares of the teeth's surface and in millimetres, not in
// point counts: the same jaws scanned at 16,000 or a million triangles are
// judged alike. Lengths in millimetres.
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
    // Per point, optional: the area of the teeth's surface it stands for
    // (mm²; without them, equal shares), and its side of the arch (0 or 1;
    // -1 or none: the arch is halved across its widest spread).
    std::vector<double> pointAreas;
    std::vector<signed char> pointSides;
    // At most this many of the points are used (spread evenly over them).
    int maxPoints = 6000;
    // Reaches of the last settling stages, on all the points.
    std::vector<double> reaches{0.25, 0.12, 0.06};
    // Gauss-Newton steps per stage at most.
    int stepsPerStage = 12;
    // The search: coarse fits of searchPoints of the points from starts
    // shifted by multiples of searchShift along two directions across the
    // closing direction, ring by ring out to searchRings steps, each turned
    // about it by each of searchTurns (degrees); stages of searchReaches,
    // searchSteps steps each. Stages that reach fieldReach or further
    // measure the upper jaw's distance field (ZtJawSurface::Field).
    int searchPoints = 800;
    double searchShift = 2.0;
    int searchRings = 4;
    std::vector<double> searchTurns{-6.0, -3.0, 0.0, 3.0, 6.0};
    std::vector<double> searchReaches{3.0, 1.5, 0.7, 0.3, 0.12, 0.06};
    int searchSteps = 8;
    double fieldReach = 0.7;
    // How many of a ring's best fits settle on settlePoints of the points
    // (stages of middleReaches) before the best of them settles on all. A
    // coarse fit is the better the more of the teeth's surface it brings
    // near the upper jaw, the nearer the more, out to searchScoreGap: one
    // that ended a little off the interlock it found still counts it.
    double searchScoreGap = 0.1;
    int searchKeep = 4;
    int settlePoints = 2000;
    std::vector<double> middleReaches{0.5, 0.25, 0.12, 0.06};
    // Weight of a point inside the upper jaw against one on its surface.
    double penetrationWeight = 500.0;
    // What a bite must show to hold (step 3): shares of the teeth's surface
    // (all of it, and each side's own) within contactGap of the upper jaw.
    double contactGap = 0.05;
    double minContactShare = 0.012;
    double minSideShare = 0.006;
    double minSpread = 15.0;
    // The lower jaw's mesh, when known: two identical jaws are refused.
    const ZtMesh* lowerJaw = nullptr;
    // Asked between the steps: true stops the bite (a failure).
    ZtCancelCheck cancelled;
};

// Why a bite was refused.
enum class ZtBiteRefusal
{
    None,
    Sliver,       // the teeth have no extent to bite with
    TooFarApart,  // the jaws are farther apart than a jaw is long
    SameSurface,  // the lower jaw is the upper jaw's own scan
    NoContact,    // the teeth never came near the upper jaw
    Ambiguous,    // another place is about as good (the alternative)
    SideOpen,     // one side of the arch does not touch (openSide)
    TooLittle,    // the teeth touch over too little of their surface
    Penetration,  // the jaws pass into each other
    Cancelled,
};

// A place a search found, seen from the winner: how closely the teeth face
// the upper jaw there (the mean gap, each counted up to 2 mm; the area
// nearly touching), how far the
// lower teeth's centre closed from the start, and the move from the winner
// to it (world, millimetres and degrees): along the patient's left and the
// arch's front, about the closing direction (positive anticlockwise seen
// from below), and the largest move of a tooth.
struct ZtBiteCandidate
{
    double gap = 0;
    double near = 0;  // mm² of the teeth nearly touching (within 0.3 mm, counted less the farther)
    double closure = 0;
    double left = 0, front = 0, turn = 0;
    double apart = 0;
};

struct ZtPreciseBiteResult : ZtOpResult
{
    // The rigid move of the lower jaw (world), applied after its pose.
    ZtMatrix correction;
    int pointsUsed = 0;
    int contacts = 0;                // points within contactGap of the upper surface at the end
    double contactShare = 0;         // the share of the teeth's surface they stand for
    double sideShare[2] = {0, 0};    // of each side's surface, its contact
    double contactArea = 0;          // mm²
    double spread = 0;               // across the arch between the two sides' contacts (mm)
    double maxPenetration = 0;       // deepest point inside the upper jaw at the end, >= 0
    double closingDistance = 0;      // how far the last fit's first step moved the points
    int iterations = 0;              // settling steps made
    int fits = 0;                    // coarse fits made
    // Failed because no fit held: the figures above are the best fit's, the
    // correction the identity.
    bool refused = false;
    // Why (refused), the side without contact (SideOpen, 0 the patient's
    // right, 1 the left), and the places the search compared.
    ZtBiteRefusal reason = ZtBiteRefusal::None;
    int openSide = -1;
    double sideArea[2] = {0, 0};     // contact area a side (mm²)
    ZtBiteCandidate winner, alternative;
    bool hasAlternative = false;
    bool keptStart = false;          // the start was the bite: nothing moved
    double cell = 0;                 // of the height maps (ZtIntercuspBite)
};

// Refusals before any search, by name: lower teeth of no extent (a sliver:
// less than a square millimetre of surface, or less than a millimetre
// across the arch), jaws farther apart than a jaw is long, and two
// identical jaws (the lower jaw's mesh, when given, the upper one's scan
// moved; or the lower teeth lying on the upper surface itself). The points
// in the world, the upper surface placed by `upperPlace`; `areas` per point
// (none: equal). True, with `out` the refusal (Failed, refused, its reason
// and log), when refused.
bool ZtRefuseBiteBeforeSearch(const ZtJawSurface& upper, const ZtMatrix& upperPlace,
                              const std::vector<ZtPoint>& lowerPoints, const std::vector<double>& areas,
                              const ZtVector& closing, const ZtMesh* lowerJaw, ZtPreciseBiteResult& out);

// InvalidInput without points, with an upper surface that is not built or
// has no faces, with a zero closing direction or with settings out of range;
// Failed when no point ever came near the upper jaw, when no fit held
// (refused), or when cancelled. The correction is the identity on failure.
ZtPreciseBiteResult ZtPreciseBite(const ZtJawSurface& upper, const std::vector<ZtPoint>& lowerPoints,
                                  const ZtPreciseBiteOptions& options);
