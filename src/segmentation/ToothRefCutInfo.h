#pragma once
// What the tooth segmentation asks of a tooth reference's geometry: the
// tooth's cut frame (axis point, rootward axis, size, buccal side) and the
// normal of its FACC mesial plane. The reference classes of the case model
// hold the data; the geometry library computes on it. The two cannot meet in
// one translation unit, so the reference is handed over as plain data.
#include "ZtPoint.h"

class ZtToothRef;

namespace ztseg {

struct ToothCutPose
{
    ZtPoint point;       // axis point on the crown's occlusal or incisal side
    ZtVector direction;  // unit, rootward
    double value = 0;    // the crown's size (largest distance from the axis to the side curve)
    ZtVector side;       // unit, towards the buccal side
};

// From the fixed tooth side only; false when the side is not fixed, the
// reference has no jaw or the side's rays give no axis.
bool GetToothCutInfoByToothSide(const ZtToothRef& ref, ToothCutPose& out);
// From the tooth side when it is fixed, else from the FACC and the mid curve.
bool GetToothCutInfo(const ZtToothRef& ref, ToothCutPose& out);
// The unit normal of the reference's FACC mesial plane (pointing mesially);
// false when the reference gives none (no jaw, no cut frame).
bool GetMesialPlaneNormal(const ZtToothRef& ref, ZtVector& normal);

}  // namespace ztseg
