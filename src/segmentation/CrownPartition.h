#pragma once
// The crowns of one jaw as one partition of its faces: every face goes to the
// gum or to one tooth, from one solve over the whole arch (or, for a preview,
// over the neighbourhood of one tooth), whose result moves continuously with
// the clicks: a click moved a fraction of a millimetre moves the crowns a
// fraction of a millimetre, never hands a crown to another tooth.
//
// The solve is a random walker (a harmonic field per label) over the jaw's
// vertices. In the order the code runs it:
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
//      crown's core, leaves the crown: internal/LineEnclosure.h).
//
// Lengths in millimetres, curvatures in 1/mm: the options hold on a scan of
// 16,000 triangles as on one of 1,600,000. Headless: meshes, clicks and
// options in; labels, lines and statuses out.
#include <memory>
#include <string>
#include <vector>

#include "ZtCutLine.h"
#include "ZtOpResult.h"
#include "ZtPoint.h"
#include "internal/CrownGraph.h"

class ZtJaw;
class ZtMeshParameters;

namespace ztseg {

using internal::CrownGraph;
using internal::CrownGraphOptions;

struct CrownPartitionOptions
{
    CrownGraphOptions graph;
    // --- the occlusal axis: from this many teeth on, spread this far (mm)
    // across the arch and flat within this fraction of that spread, turned at
    // most this many degrees from the views.
    size_t axisMinTeeth = 3;
    double axisMinSpread = 3.0;
    double axisMaxFlatness = 0.5;
    double axisMaxTurn = 60.0;
    // --- the direction along the arch at a tooth: from the middles of the
    // teeth round it, each weighing the bump of its distance over the two
    // teeth's half lengths and archReach (mm), surely so from this weight of
    // other teeth on.
    double archReach = 6.0;
    double archWeight = 0.3;
    // --- the crown top: looked for within this fraction of half the
    // distance between the points along the arch and this far (mm) across,
    // a soft maximum of this temperature (mm).
    double topAlong = 0.5;
    double topAcross = 3.0;
    double topSoftness = 0.3;
    // --- the seed: half its length along the arch, a fraction of half the
    // distance between the points, within [min, max] (mm); half its width
    // across the same way; its depth below the top (mm); full on vertices
    // whose mean curvature is above seedConvex, none below seedConcave (1/mm).
    double seedAlong = 0.35;
    double seedAlongMin = 1.0;
    double seedAlongMax = 2.5;
    double seedAcross = 1.3;
    double seedAcrossMin = 2.0;
    double seedAcrossMax = 5.5;
    double seedDepth = 2.5;
    // The seed is full over this fraction of its ellipse's radius and fades
    // to nothing at its edge.
    double seedPlateau = 0.6;
    // The seed's middle runs from the middle of the points to the crown top
    // across the arch and this fraction of the way to it along the arch.
    double seedToTop = 0.0;
    double seedConvex = -0.1;
    double seedConcave = -0.4;
    // The seed grows from the vertices this near (mm) to the crown top, over
    // vertices that are not concave (above seedConcave), within its window
    // reaching seedGrow of the way to each point along the arch.
    double seedCore = 0.7;
    double seedGrow = 0.9;
    // Two seeds that share more than this fraction of the smaller one lie on
    // one crown.
    double sameCrown = 0.5;
    // --- the gum's seed: from gumDepth rootward of the nearest tooth's
    // points, full gumRamp further (mm), on the scan's border from
    // borderDepth rootward (or across the arch as below); across the arch, from gumAway beyond
    // a tooth's footprint (half its width across: footprint times half the
    // distance between its points, at least footprintMin; along the arch
    // footprintBeyond past its points, which at the end of the arch may lie
    // inside the crown) and at least gumAwayDepth rootward.
    double gumDepth = 12.0;
    double borderDepth = 1.0;
    double gumRamp = 2.0;
    double gumAway = 2.0;
    double gumAwayDepth = 5.0;
    double footprint = 1.1;
    double footprintMin = 6.0;
    double footprintBeyond = 4.0;
    // --- the solve: a seed's strength and the faint gum seed everywhere
    // (1/mm^2); refinement sweeps on a fine mesh.
    double seedStrength = 100.0;
    double background = 1e-4;
    int refineSweeps = 12;
    // --- each crown's border straightened (CrownBorder.h) within the band
    // of faces whose field lies between straightenLow and 1 - straightenLow,
    // at most straightenReach (mm) from the border.
    bool straighten = true;
    double straightenLow = 0.25;
    double straightenReach = 1.0;
    // --- the checks: two points farther apart than this (mm) are no tooth's;
    // a point this far (mm) from every crown and on the gum is on the gum.
    double maxClickDistance = 20.0;
    double gumClickDistance = 3.0;
    // --- a preview's neighbourhood: this far (mm) beyond the tooth's half
    // length round the middle of its points.
    double neighbourhood = 12.0;
    // A preview seeds a stand-in on the crown beyond each of its tooth's
    // points where no clicked tooth lies (another tooth's middle within the
    // sum of the two half lengths and neighbourGap): from standInBeyond past
    // the point, standInLength long (mm), as wide as a seed, down to twice
    // seedDepth below the tooth's top.
    bool standIns = true;
    double neighbourGap = 4.0;
    double standInBeyond = 2.0;
    double standInLength = 4.0;
};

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
    // it runs with a neighbour's line, control points spread over the rest.
    ZtCutLine line;
    int faces = 0;  // the crown's faces
};

struct CrownPartitionResult
{
    bool cancelled = false;
    // Per jaw face: the index of the tooth whose crown holds it, -1 the gum
    // (or outside the neighbourhood solved).
    std::vector<int> owner;
    std::vector<CrownToothResult> teeth;  // one per tooth given
    ZtVector rootward;                    // the occlusal axis used
    std::string log;
};

// Solves the whole arch (focus < 0) or the neighbourhood of tooth `focus`
// (only that tooth's crown and line are made; the others are OutOfReach or
// keep their status from the checks). `graph` is the jaw's (MakeCrownGraph,
// or CrownGraphCache.h); `cancel`, asked between the steps, ends the solve
// early with `cancelled` when it answers true.
CrownPartitionResult PartitionCrowns(const ZtJaw& jaw, const CrownGraph& graph, const std::vector<CrownTooth>& teeth,
                                     const CrownPartitionOptions& options = {}, int focus = -1,
                                     const ZtCancelCheck& cancel = {});

// The jaw's per-jaw data from its parameter data (null when the data do not
// fit the jaw).
std::shared_ptr<const CrownGraph> MakeCrownGraph(const ZtJaw& jaw, std::shared_ptr<const ZtMeshParameters> data,
                                                 const CrownPartitionOptions& options = {});

}  // namespace ztseg
