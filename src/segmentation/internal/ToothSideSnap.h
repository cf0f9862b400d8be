#pragma once
// Where a clicked tooth really ends: the two side points of a tooth reference
// snapped to the interproximal valleys, so that the crown outline does not
// depend on where, within a few millimetres, the technician clicked.
//
// A technician clicks the two ends of a crown along the arch, on its contacts
// with the neighbours, looking at the occlusal side. The clicks land up to a
// few millimetres off: on the neighbour, short of the contact, to the lip or
// the tongue. The valley between two crowns is a saddle of the surface's
// height along the tooth axis: the highest way from one crown to the other
// passes the contact, and the contact is the lowest point of that way. So:
//   - heights are taken along the axis, crownward; the middle M of the two
//     clicks and the directions from M to each click (across the axis) give
//     every point a distance outward towards each click;
//   - our crown is seeded by the band through M across the arch, out to
//     kSlabFraction of the half-distance between the clicks (the tooth's
//     middle, whatever its cusps and fissures);
//   - beyond each click by kFarBeyond lies surely not our crown (a click is
//     never that far inside the crown);
//   - the surface round the tooth is swept from the highest point down,
//     joining points into connected pieces (a union-find over the mesh
//     edges); the point at which the piece of our crown first joins the piece
//     beyond a click is the saddle on that side: the lowest point on the
//     highest way across, the contact.
// Where the way across passes a lower point on the neighbour itself (its
// fissure or its far valley: a click far beyond a narrow tooth), the saddle
// found lies farther out than a contact can (more than kFarBeyond beyond the
// click); the sweep is then repeated with the surface beyond that point left
// out and the far side taken just short of it.
//
// Where a click lies so far onto a narrow neighbour that the far side begins
// past the neighbour's own far contact, our crown meets the neighbour before
// the far side: a piece that stands on its own (its top kProminence above
// the join) and lies apart from the middle. Met nearer and higher than where
// the far side met ours (or where the far side never did), that join is the
// contact.
//
// A side with no neighbour (the last tooth, a gap) gives its saddle down in
// the gum between; one whose saddle lies deeper than kGapDepth below the
// crown's top counts as a gap: no saddle, the click stands.
//
// The sweep also gives the pieces the crown outline's least cut is seeded
// with: our crown above the lower saddle, within the crown's ends (surely
// crown where it is reached from the top without crossing a crease) and, on
// each side,
// the neighbour's crown above its saddle (surely not ours).
//
// Lengths in millimetres. Thread-safe on a jaw whose topology is built.
#include <array>
#include <vector>

#include "ZtMesh.h"

namespace ztseg::internal {

// How far round the clicks the surface is looked at (beyond the farther click).
inline constexpr double kSnapReach = 6.0;
// How deep below the crown's top (mm).
inline constexpr double kSnapDepth = 10.0;
// The band that seeds our crown: this fraction of the half-distance between
// the clicks on either side of their middle.
inline constexpr double kSlabFraction = 0.25;
// Beyond a click by this much (mm) lies surely not our crown: a click lands
// up to 2 mm inside a contact, and a crown bulges a little past its contact
// along the arch.
inline constexpr double kFarBeyond = 2.5;
// A contact lies at most this far (mm) inside a click (a click beyond it),
// and no farther beyond it than just into the far side.
inline constexpr double kContactInside = 4.5;
inline constexpr double kContactOutside = kFarBeyond + 0.3;
// A contact joins the far side to our crown's piece, or to a piece that
// comes near the tooth's middle: within an ellipse round the middle of the
// clicks, seen along the axis, reaching this fraction of the half-distance
// between the clicks along the arch and this fraction across it (a part of
// our crown a deep fissure parts from the middle; not a cusp of the
// neighbour nor the gum beside); the far side's piece keeps off by this much
// more, in the same measure (a neighbour, not the other half of our crown
// beyond a dip in its edge).
inline constexpr double kReachAlong = 0.4;
inline constexpr double kReachAcross = 0.7;
inline constexpr double kApart = 0.75;
// A contact lies on its click's side of the tooth's middle, at least this
// fraction of the half-distance out.
inline constexpr double kSideFraction = 0.3;
// A saddle deeper than this below the crown's top (mm) is gum between
// separated teeth, not a contact.
inline constexpr double kGapDepth = 6.0;
// Our crown's seed lies this much (mm) above the lower contact.
inline constexpr double kAboveContact = 0.3;
// Where no far side met our crown at a contact, a piece whose top stands
// this much (mm) above where it joined our crown is a crown of its own.
inline constexpr double kProminence = 1.0;
// Such a crown met this much (mm) nearer the middle than where the far side
// met ours, and higher, is the neighbour, and the far side lies beyond it.
inline constexpr double kNearer = 1.0;

struct ToothSideSnap
{
    bool ok = false;      // the clicks gave a frame
    ZtVector axis;        // unit, rootward
    ZtPoint middle;       // of the clicks
    std::array<ZtVector, 2> out;    // unit, across the axis, from the middle towards each click
    std::array<ZtPoint, 2> click;   // the clicks
    std::array<bool, 2> found{false, false};  // a contact with a neighbour on that side
    std::array<int, 2> saddle{-1, -1};        // jaw vertex of the contact
    std::array<double, 2> saddleHeight{0, 0};  // crownward, along the axis from the middle
    // Where the crown ends on each side: the contact, else the click.
    std::array<ZtPoint, 2> end;
    int top = -1;              // the highest jaw vertex of the seeding band
    double topHeight = 0;
    // Jaw vertices, ascending: our crown above the lower contact (plus
    // kAboveContact), connected to the seeding band; on each side with a
    // contact, the neighbour's crown above it.
    std::vector<int> crown;
    std::array<std::vector<int>, 2> neighbour;

    // A point's distance outward towards click k, measured from the middle across the axis.
    double Outward(const ZtPoint& p, int k) const { return (p - middle) % out[size_t(k)]; }
    // Half the crown's length along the line of the clicks, between its ends.
    double HalfLength() const { return (Outward(end[0], 0) + Outward(end[1], 1)) / 2; }
    // Its crownward height.
    double Height(const ZtPoint& p) const { return -((p - middle) % axis); }
};

// `clicks`: the two side points; `axis`: the tooth's axis, rootward. Not ok
// when the clicks coincide across the axis.
ToothSideSnap SnapToothSide(const ZtMesh& jaw, const std::array<ZtPoint, 2>& clicks, const ZtVector& axis);

}  // namespace ztseg::internal
