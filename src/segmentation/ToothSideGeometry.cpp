// Reads the reference's plain data; the geometry itself is called through
// ToothSideGeometryCalls.cpp, which sees only platform/geom's definitions.
#include "ToothSideGeometry.h"

#include <vector>

#include "ToothSideGeometryCalls.h"
#include "ZtModelEntities.h"
#include "ZtNurbsCurve.h"
#include "ZtParameterData.h"
#include "ZtToothRef.h"

namespace ztseg {

namespace {
std::vector<SidePoint> SidePoints(const ZtToothRef& ref)
{
    std::vector<SidePoint> out;
    const ZtJaw* jaw = ref.GetOwnJaw();
    if (!jaw || !ref.GetToothSide()) return out;
    for (const ZtRefVertex& r : ref.GetToothSide()->RefVertices().Items())
        if (jaw->IsValidVtx(r.id)) out.push_back({r.id, jaw->GetPos(r.id), r.dir});
    return out;
}
}  // namespace

ZtPoint ArchCentre(const ZtMesh& jaw)
{
    if (auto item = ZtParameterData::GetInstance()->GetItem(&jaw)) return item->GetBaryCentre();
    return jaw.GetBaryCentre();
}

bool GetToothCutInfoByToothSide(const ZtToothRef& ref, ToothCutFrame& out)
{
    const ZtJaw* jaw = ref.GetOwnJaw();
    if (!jaw || !ref.GetToothSide()) return false;
    double f0 = 0, f1 = 0;
    ref.GetToothSide()->GetFactor(f0, f1);
    return CutInfoFromSide(*jaw, SidePoints(ref), f0, f1, ArchCentre(*jaw), out);
}

bool UpdateToothSideCurve(ZtToothRef& ref)
{
    const ZtJaw* jaw = ref.GetOwnJaw();
    if (!jaw || !ref.GetToothSide()) return false;
    double f0 = 0, f1 = 0;
    ref.GetToothSide()->GetFactor(f0, f1);
    std::shared_ptr<ZtBSplineCurve> curve = SideCurveFromSide(SidePoints(ref), f0, f1, ArchCentre(*jaw));
    const bool ok = curve != nullptr;
    ref.GetToothSide()->SetCurve(std::move(curve));
    return ok;
}

}  // namespace ztseg
