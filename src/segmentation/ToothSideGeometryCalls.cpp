/*
 * Thin adapters that turn SidePoint lists into the geometry library's reference vertices. They
 * forward to its side-only cut frame and side curve, copying the frame's centre, axis, size and
 * side into a ToothCutFrame.
 */
#include "ToothSideGeometryCalls.h"

#include "ZtToothRefGeometry.h"

namespace ztseg {

double DefaultSideFactor() { return ztgeom::kDefaultSideFactor; }

namespace {
std::vector<ZtRefVertex> ToRefs(const std::vector<SidePoint>& side)
{
    std::vector<ZtRefVertex> out;
    // Points keep their order, which the geometry reads as the side's first and second point.
    for (const SidePoint& s : side) out.push_back({s.id, s.pos, s.dir});
    return out;
}
}  // namespace

bool CutInfoFromSide(const ZtMesh& jaw, const std::vector<SidePoint>& side, double f0, double f1,
                     const ZtPoint& archCentre, ToothCutFrame& out)
{
    ztgeom::ZtToothCutInfo info;
    // out is written only after the geometry succeeds.
    if (!ztgeom::GetToothCutInfoByToothSide(jaw, ToRefs(side), f0, f1, archCentre, info)) return false;
    out.centre = info.centre;
    out.axis = info.axis;
    out.size = info.size;
    out.side = info.side;
    return true;
}

std::shared_ptr<ZtBSplineCurve> SideCurveFromSide(const std::vector<SidePoint>& side, double f0, double f1,
                                                  const ZtPoint& archCentre)
{
    return ztgeom::ToothSideCurve(ToRefs(side), f0, f1, archCentre);
}

}  // namespace ztseg
