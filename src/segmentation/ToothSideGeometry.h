#pragma once
// The tooth-reference geometry (platform/geom, ZtToothRefGeometry.h) wired to
// the case's ZtToothRef objects: the cut information of a reference from its
// tooth side and the side curve the crown-outline command reads.
//
// The reference classes of platform/ortho only hold data; the geometry that
// answers for them lives in platform/geom, which ortho may not include. The
// two headers each define their own reference-vertex record, so this file is
// the one place that reads a ZtToothRef and hands its plain data on.
#include <memory>

#include "ZtPoint.h"

class ZtToothRef;
class ZtMesh;

namespace ztseg {

// The frame of a tooth from its fixed tooth side: the axis point on the
// crown, the unit axis (rootward), the crown's size and the unit side vector
// (towards the buccal side). The arch centre is the jaw's barycentre.
struct ToothCutFrame
{
    ZtPoint centre;
    ZtVector axis;
    double size = 0;
    ZtVector side;
};

// The reference's tooth-side cut information (ZtToothRef::GetToothCutInfoByToothSide).
// False when the reference has no jaw or its tooth side gives no frame.
bool GetToothCutInfoByToothSide(const ZtToothRef& ref, ToothCutFrame& out);

// Makes the tooth side's curve from its two points, its factors and the
// jaw's barycentre and stores it on the side (ZtToothSide::SetCurve); the
// curve is removed when none can be made. False then.
bool UpdateToothSideCurve(ZtToothRef& ref);

// The default of both tooth-side factors of the reference geometry.
double DefaultSideFactor();

// The arch centre that the reference geometry uses for a jaw mesh.
ZtPoint ArchCentre(const ZtMesh& jaw);

}  // namespace ztseg
