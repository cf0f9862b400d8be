#pragma once
// The calls of ToothSideGeometry.cpp into the tooth-reference geometry, on
// plain data (see ToothSideGeometry.h for why they are apart).
#include <memory>
#include <vector>

#include "ToothSideGeometry.h"

class ZtBSplineCurve;

namespace ztseg {

struct SidePoint
{
    int id = -1;
    ZtPoint pos;
    ZtVector dir;
};

bool CutInfoFromSide(const ZtMesh& jaw, const std::vector<SidePoint>& side, double f0, double f1,
                     const ZtPoint& archCentre, ToothCutFrame& out);
std::shared_ptr<ZtBSplineCurve> SideCurveFromSide(const std::vector<SidePoint>& side, double f0, double f1,
                                                  const ZtPoint& archCentre);

}  // namespace ztseg
