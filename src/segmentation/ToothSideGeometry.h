#pragma once
// The tooth-reference geometry (platform/geom, ZtToothRefGeometry.h) wired to
// the case's ZtToothRef objects: the cut frame of a reference, the normal of
// its FACC mesial plane and the side curve the crown-outline command reads.
// The reference classes of platform/ortho only hold data; the geometry that
// answers for them lives in platform/geom, which ortho may not include.
#include <vector>

#include "ZtPoint.h"
#include "ZtToothRefGeometry.h"

class ZtToothRef;
class ZtMesh;

namespace ztseg {

// The frame of a tooth is a ztgeom::ZtToothCutInfo; the arch centre is the
// jaw's barycentre.

// From the fixed tooth side only (ZtToothRef::GetToothCutInfoByToothSide);
// false when the reference has no jaw or its tooth side gives no frame.
bool GetToothCutInfoByToothSide(const ZtToothRef& ref, ztgeom::ZtToothCutInfo& out);
// From the tooth side when it is fixed, else from the FACC and the mid curve.
bool GetToothCutInfo(const ZtToothRef& ref, ztgeom::ZtToothCutInfo& out);
// The unit normal of the reference's FACC mesial plane (pointing mesially);
// false when the reference gives none (no jaw, no cut frame).
bool GetMesialPlaneNormal(const ZtToothRef& ref, ZtVector& normal);

// Makes the tooth side's curve from its two points, its factors and the
// jaw's barycentre and stores it on the side (ZtToothSide::SetCurve); the
// curve is removed when none can be made. False then.
bool UpdateToothSideCurve(ZtToothRef& ref);

// The default of both tooth-side factors of the reference geometry.
double DefaultSideFactor();

// The arch centre that the reference geometry uses for a jaw mesh.
ZtPoint ArchCentre(const ZtMesh& jaw);

// The unit direction in which a jaw's surface faces, away from its roots: the
// sum of its area-weighted face normals. A scanned jaw is a surface open at
// its base, so the sum is the rim's area vector and points from the roots to
// the crowns however the jaw lies. False for a surface that gives no such
// direction (closed, or too flat a sum against its area).
bool JawOcclusalDirection(const ZtMesh& jaw, ZtVector& occlusal);

// A view direction at which a tooth of the jaw was looked at, turned to point
// into the jaw, from the crowns to the roots. A tooth seen through the open
// base of the jaw (from its root side) gives the same tooth frame as one seen
// from above its crown. The direction is kept when the jaw gives no occlusal
// direction or the view runs across it.
ZtVector RootwardViewDirection(const ZtMesh& jaw, const ZtVector& view);

}  // namespace ztseg

namespace ztseg {

// The two side points of a crown outlined on the jaw by a closed line of jaw
// vertices, as a technician clicks them on a tooth: the crown is the fill
// from `seed` inside the line (CrownFill.h), and of its vertices within
// `endBand` millimetres of each end along `along` (taken across `rootward`)
// the one nearest the crown's middle across the arch, the end against
// `along` first. False when the fill gives no crown, or one of more than a
// quarter of the jaw's vertices (a line that does not close it in).
bool CrownEndPoints(const ZtMesh& jaw, const std::vector<int>& line, int seed, const ZtVector& rootward,
                    const ZtVector& along, int& first, int& second, double endBand = 0.3);

// The FACC curve of the reference from its first two FACC vertices
// (ztgeom::FaccCurve), stored on the FACC; removed when none can be made.
// False then.
bool UpdateFaccCurve(ZtToothRef& ref);
// The mid curve through the mid-curve vertices in order (ztgeom::MidCurve),
// stored on the mid curve; removed when none can be made. False then.
bool UpdateMidCurve(ZtToothRef& ref);

}  // namespace ztseg

namespace ztseg {

// Every curve of the reference made anew from where its vertices now lie on
// its jaw (after the jaw moved, or its surface did): the tooth side's curve
// when the side is fixed, the FACC and the mid curve when they have two
// vertices or more. A part with fewer keeps what it has (no curve). False
// when a curve that should be there could not be made (it is removed).
bool UpdateToothCurve(ZtToothRef& ref);

}  // namespace ztseg
