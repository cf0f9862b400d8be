#pragma once
// The options of the crown partition (CrownPartition.h) and of its per-jaw
// graph (CrownGraph.h), with their units: lengths in millimetres, curvatures
// in 1/mm, so that they hold on a scan of 16,000 triangles as on one of
// 1,600,000. Plain data: no mesh, no solver.
#include <cstddef>

namespace ztseg {

// The per-jaw graph, built once per jaw and geometry stamp.
struct CrownGraphOptions
{
    // An edge's conductance: its cotangent weight, at least minCotangent,
    // times exp(H / concaveScale) where the mean H of its ends' mean
    // curvatures (1/mm) is negative (concave), at least minConcave.
    double minCotangent = 0.05;
    double concaveScale = 0.05;
    double minConcave = 0.01;
    // A vertex whose mean curvature is below this (1/mm) is of the concave kind.
    double concave = -0.1;
    // The coarse level's cell (mm).
    double cell = 0.3;
    // A border run at least this long (mm) is the scan's own edge.
    double scanBorder = 30.0;
};

// Which part of the jaw a solve covers.
struct CrownRegion
{
    // The whole arch: every tooth's crown and line are made.
    static CrownRegion Arch() { return {}; }
    // The neighbourhood of one tooth (its index among the teeth given), as a
    // preview solves it: only that tooth's crown and line are made, the
    // others are OutOfReach or keep their status from the checks.
    static CrownRegion Around(int tooth) { return CrownRegion{tooth}; }
    bool IsArch() const { return tooth < 0; }
    int tooth = -1;
};

struct CrownPartitionOptions
{
    // --- what is solved (the whole arch, or round one tooth).
    CrownRegion region;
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
    // --- the checks: two points farther apart than this (mm) are no tooth's
    // (the widest molar, 12 mm, clicked 3 mm beyond each contact with a
    // millimetre or two to spare: a sloppy click still cuts the tooth);
    // a point this far (mm) from every crown and on the gum is on the gum.
    double maxClickDistance = 24.0;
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

}  // namespace ztseg
