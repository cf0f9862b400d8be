#pragma once
// The crowns of one jaw as one partition of its faces: every face goes to the
// gum or to one tooth, from one solve over the whole arch (or, for a preview,
// over the neighbourhood of one tooth), whose result moves continuously with
// the clicks: a click moved a fraction of a millimetre moves the crowns a
// fraction of a millimetre, never hands a crown to another tooth.
//
// The solve is a random walker (a harmonic field per label) over the jaw's
// vertices. In the order the code runs it (PartitionCrowns, one function a
// step):
//   1. The per-jaw data (CrownGraph.h, built once per jaw and geometry stamp):
//      the vertex graph whose edges conduct little across concave creases
//      (the margin, the valley between two crowns, a fissure), the vertices'
//      areas, the scan's own border, and a coarse level of nodes of about
//      `graph.cell` millimetres on which the fields are solved.
//   2. The occlusal axis: the normal of the plane the clicks lie in, turned
//      to the side the teeth were looked at from (where three or more teeth
//      spread across the arch; otherwise each tooth's own view).
//   3. The checks that keep a tooth out of the solve: fewer than two points,
//      or two points farther apart than any tooth is wide.
//   4. Each tooth's frame: the middle of its two points, the direction
//      along the arch (that of the middles of the teeth round it, so that
//      two points clicked off their contacts, their line turned across the
//      crown, do not turn the seed; a tooth alone takes the direction between
//      its points) and across it; its crown top: the soft
//      highest point of the surface in a window round the middle, a weighted
//      mean that moves continuously with the window.
//   5. Each tooth's seed: a prior on the vertices of the crown's top, a
//      smooth plateau narrow along the arch and wide across it (both cusps of
//      a premolar, not the neighbours' marginal ridges) round the stretch
//      from the middle of the points to the top, from the top down to
//      `seedDepth` below it, grown from the top over vertices that are not
//      concave (a crease between two crowns stops it), fading on concave
//      vertices. Where two seeds overlap, each keeps only what it
//      holds more strongly than the other; where one tooth's seed lies on
//      another's (its points clicked on that crown), the tooth whose own
//      crown lies elsewhere yields (SharedCrown.h), in a preview as over the
//      whole arch. A preview seeds a
//      stand-in on the crowns beyond its tooth's points where no tooth is
//      clicked yet (its neighbour's crown is not its own).
//   6. The gum's seed: the scan's own border, the surface well rootward of
//      every tooth's points, and the surface far from every tooth across the
//      arch and below the crowns (a palate, a base); never where a tooth is
//      seeded.
//   7. The solve: (L + S) x_l = s_l for every label l (each tooth and the
//      gum), L the graph's Laplacian, s_l the label's seed weighted by
//      `seedStrength` and the vertices' areas, S their sum plus a faint gum
//      seed everywhere (`background`), so that a piece of surface no seed
//      reaches is gum. One sparse factorisation, one right-hand side per
//      label, on the coarse nodes; on a fine mesh the fields are then
//      refined on the vertices where labels meet.
//   8. Each vertex to its largest field; each face to the label whose fields
//      at its three vertices sum highest.
//   9. Each crown one piece: the piece that holds the tooth's seed core (its
//      most strongly seeded vertex) stays, any other piece goes to the label
//      that holds it next most strongly; each crown's border straightened
//      within the narrow band its field leaves (the least cut there, cheap
//      across concave creases: CrownBorder.h); each crown made one disc
//      (holes filled, no vertex where it touches itself), its border its
//      line, the runs two lines share marked adjacent (CrownLines.h).
//  10. The statuses: a tooth whose two points both lie on one other tooth's
//      crown; a point on the gum, farther than `gumClickDistance` from every
//      crown; a tooth left without a crown; a tooth whose line does not close
//      round its crown (the fill the crown cut makes of it, grown from the
//      crown's core, reaches a neighbour's crown or more than a few faces of
//      gum: internal/LineEnclosure.h).
//
// Lengths in millimetres, curvatures in 1/mm: the options hold on a scan of
// 16,000 triangles as on one of 1,600,000. Headless: meshes, clicks and
// options in; labels, lines and statuses out.
#include <string>
#include <vector>

#include "CrownGraph.h"
#include "CrownPartitionOptions.h"
#include "ZtCutLine.h"
#include "ZtOpResult.h"
#include "ZtPoint.h"

namespace ztseg {

// One tooth as the partition takes it.
struct CrownTooth
{
    int id = 0;               // the caller's (a tooth id); only passed through
    std::vector<int> clicks;  // jaw vertices of its side points; the first two count
    ZtVector view;            // the direction it was looked at along, into the jaw
};

enum class CrownStatus
{
    Cut,                 // one crown, its line closed
    NoClicks,            // fewer than two points, or two in one place: not solved
    ClicksTooFarApart,   // farther apart than maxClickDistance: not solved
    ClicksOnOtherCrown,  // both points on the crown of tooth `other`
    NoCrown,             // no crown came of its seed
    OutOfReach,          // outside the neighbourhood solved (a preview of another tooth)
    OpenLine,            // its line does not close round its crown: the crown cut's fill leaves the crown
};
const char* CrownStatusName(CrownStatus status);

struct CrownToothResult
{
    CrownStatus status = CrownStatus::NoCrown;
    int other = -1;     // ClicksOnOtherCrown: the index of that tooth
    int gumClick = -1;  // the index (0, 1) of a point on the gum, -1 none (a warning: the crown is cut)
    double clickDistance = 0;  // between the two points, across the occlusal axis (mm)
    // The seed (vertices whose prior is at least half the strongest), its
    // core (the most strongly seeded vertex; inside the crown when cut) and
    // the crown's top.
    std::vector<int> seed;
    int core = -1;
    ZtPoint top;
    // The crown's border on the jaw (empty unless Cut), adjacent points where
    // it runs with a neighbour's line, control points spread over the rest;
    // its centre the core, its axis the occlusal axis. The line names no
    // owner jaw (the partition only reads the jaw): LineOn gives it one.
    ZtCutLine line;
    int faces = 0;  // the crown's faces
    // The line on the caller's jaw (the one solved): owned by it, its points
    // at the jaw's vertices.
    ZtCutLine LineOn(ZtJaw& jaw) const;
};

// How the solve as a whole went.
enum class CrownPartitionStatus
{
    Solved,          // the region was solved: each tooth's status says how it came out
    NothingToSolve,  // no tooth, a graph that does not fit the jaw, or (round one tooth) that tooth not solved
    Cancelled,       // the cancel check answered true: nothing is given
    SolveFailed,     // the system could not be solved: nothing is given
};
const char* CrownPartitionStatusName(CrownPartitionStatus status);

struct CrownPartitionResult
{
    CrownPartitionStatus status = CrownPartitionStatus::NothingToSolve;
    // Per jaw face: the index of the tooth whose crown holds it, -1 the gum
    // (or outside the neighbourhood solved).
    std::vector<int> owner;
    std::vector<CrownToothResult> teeth;  // one per tooth given
    ZtVector rootward;                    // the occlusal axis used
    std::string log;
    bool Cancelled() const { return status == CrownPartitionStatus::Cancelled; }
};

// Solves `options.region`: the whole arch, or the neighbourhood of one tooth
// (only that tooth's crown and line are made; the others are OutOfReach or
// keep their status from the checks). `graph` is the jaw's (CrownGraph.h);
// `cancel`, asked between the steps, ends the solve early with the status
// Cancelled when it answers true.
CrownPartitionResult PartitionCrowns(const ZtMesh& jaw, const CrownGraph& graph, const std::vector<CrownTooth>& teeth,
                                     const CrownPartitionOptions& options = {}, const ZtCancelCheck& cancel = {});

}  // namespace ztseg
