// The geometry side of ToothRefCutInfo.h: this file sees the geometry
// library's reference types, never the case model's.
#include "ToothRefPlain.h"
#include "ZtToothRefGeometry.h"

namespace ztseg::detail {

namespace {
// Rebuilds the geometry library's reference vertices from the plain copies, keeping id, position,
// direction and order.
std::vector<ZtRefVertex> Geo(const std::vector<PlainRefVertex>& in)
{
    std::vector<ZtRefVertex> out;
    out.reserve(in.size());
    for (const auto& v : in) out.push_back(ZtRefVertex{v.id, v.pos, v.dir});
    return out;
}

bool Info(const PlainToothRef& ref, bool bySideOnly, ztgeom::ZtToothCutInfo& info)
{
    if (!ref.jaw) return false;
    // The arch centre passed on is the jaw mesh's own barycentre.
    const ZtPoint centre = ref.jaw->GetBaryCentre();
    const auto side = Geo(ref.side);
    // On the side-only path the FACC and mid curve are not passed, so the result rests on the side
    // vertices and factors alone.
    if (bySideOnly)
        return ztgeom::GetToothCutInfoByToothSide(*ref.jaw, side, ref.sideFactor[0], ref.sideFactor[1], centre, info);
    ztgeom::ZtToothRefData data;
    data.side = side;
    data.sideFactor[0] = ref.sideFactor[0];
    data.sideFactor[1] = ref.sideFactor[1];
    data.facc = Geo(ref.facc);
    data.midCurve = ref.midCurve;
    data.midIndex = ref.midIndex;
    return ztgeom::GetToothCutInfo(*ref.jaw, data, centre, info);
}
}  // namespace

bool PlainCutInfo(const PlainToothRef& ref, bool bySideOnly, double& size, ZtPoint& point, ZtVector& axis,
                  ZtVector& side)
{
    ztgeom::ZtToothCutInfo info;
    if (!Info(ref, bySideOnly, info)) return false;
    size = info.size;
    point = info.centre;
    axis = info.axis;
    side = info.side;
    return true;
}

bool PlainMesialNormal(const PlainToothRef& ref, ZtVector& normal)
{
    ztgeom::ZtToothCutInfo info;
    // The mesial plane is taken with the full cut frame (bySideOnly false) and the FACC vertices,
    // and it is oriented by the FDI number.
    if (!Info(ref, false, info)) return false;
    ZtVector n = ztgeom::GetMesialPlane(Geo(ref.facc), info, ref.fdi).Normal();
    // A zero normal cannot be normalised; normal then keeps its old value.
    if (!n.Normalize()) return false;
    normal = n;
    return true;
}

}  // namespace ztseg::detail
