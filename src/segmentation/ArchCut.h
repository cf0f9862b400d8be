#pragma once
// The crowns of one jaw cut out together, from the two side points the
// technician clicked on each tooth.
//
// A click lands a few millimetres from where it was meant: short of the
// contact, on the neighbour, inside the crown at the free end of the arch.
// So the clicks only say which crown is which tooth's and roughly where it
// lies along the arch; the crowns' borders come from the surface.
//   - Each tooth's column: the surface round the middle of its clicks, seen
//     along its axis, out to a little beyond its clicks along the arch and
//     across it.
//   - Caps: the crowns' tops, where the surface is nowhere concave (the
//     creases of the margin, the grooves between crowns and the fissures
//     part them), down to a depth below the highest point of each tooth.
//   - Each cap goes to the tooth whose stretch of the arch (between its two
//     clicks) holds most of it; a cap that two teeth's stretches share much
//     of (a contact the scan bridged) is split between them where their
//     stretches meet.
//   - The crowns: for each tooth the least cut that parts its caps from every
//     other tooth's caps and from the gum (the surface deep below the crowns,
//     the scan's own border and the columns' walls), each edge costing its
//     length, little where the surface is concave. Taken as the smallest
//     such parts, the crowns of two teeth never share a face.
//   - Each crown made one disc, its border its line (ArchPartition.h).
//
// Lengths in millimetres. Headless; reads the jaw only.
#include <string>
#include <vector>

#include "ZtCutLine.h"
#include "ZtPoint.h"

class ZtJaw;

namespace ztseg {

struct ArchTooth
{
    ZtPoint a, b;    // the side points, in arch order or not
    ZtVector axis;   // unit, rootward: the direction the tooth was looked at along
    // Jaw vertices that must stay with the crown (its reference's points):
    // kept with it unless they lie on another tooth's crown.
    std::vector<int> keep;
    // Which of its sides may be a free end (no crown beyond it, so that a
    // click there may lie well inside the crown): none; the side away from
    // its one listed neighbour; every side without a listed neighbour.
    enum FreeEnds
    {
        kNoFreeEnd,
        kFreeAwayFromNeighbour,
        kFreeWithoutNeighbour,
    };
    FreeEnds freeEnds = kFreeWithoutNeighbour;
};

struct ArchCutResult
{
    // One line per tooth (empty where no crown was found), on the jaw.
    std::vector<ZtCutLine> lines;
    // Per jaw face: the tooth whose crown holds it, -1 none.
    std::vector<int> owner;
    // Per tooth: the highest vertex of its crown's middle (a vertex inside
    // its crown where it has one), -1 none.
    std::vector<int> tops;
    std::string log;
};

// The column round a tooth reaches this far (mm) beyond its clicks along the
// arch, and across the arch this factor of its reach along it.
inline constexpr double kArchColumnBeyond = 3.0;
inline constexpr double kArchColumnAcross = 1.4;
// Caps reach this far below the tooth's highest point: this fraction of
// half the distance between its clicks, and at least the minimum (mm).
inline constexpr double kCapDepthRatio = 0.55;
inline constexpr double kCapDepthMin = 2.0;
// Below the highest point by more than this (mm) the column is gum.
inline constexpr double kGumDepth = 12.0;

// The occlusal plane of the clicks: the rootward normal of the plane the
// side points of the teeth lie in, turned to the side the teeth were looked
// at from. False with fewer than kOcclusalMinTeeth teeth, when the points
// spread less than kOcclusalMinSpread (mm) across the arch or lie far from
// flat, or when the normal is more than kOcclusalMaxTurn degrees from the
// views.
inline constexpr size_t kOcclusalMinTeeth = 3;
inline constexpr double kOcclusalMinSpread = 3.0;
inline constexpr double kOcclusalMaxFlatness = 0.5;
inline constexpr double kOcclusalMaxTurn = 60.0;
bool ArchOcclusalAxis(const std::vector<ArchTooth>& teeth, ZtVector& rootward);

// `teeth`: the jaw's teeth in arch order; `curvature`: the jaw's normalised
// mean curvature per vertex (empty: computed here). `wanted`: the teeth to
// make lines for (empty: all); the others only hold their crowns' caps
// against them.
ArchCutResult CutArch(const ZtJaw& jaw, const std::vector<double>& curvature, const std::vector<ArchTooth>& teeth,
                      const std::vector<size_t>& wanted = {});

}  // namespace ztseg
