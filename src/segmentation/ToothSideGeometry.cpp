/*
 * Wires the geometry library's tooth-reference calls to the case model's ZtToothRef. Each call
 * gathers the reference's jaw, its side, FACC and mid-curve vertices that are valid on that jaw,
 * and the side factors. It then asks the geometry for a cut frame, a mesial plane or a curve, and
 * stores any curve back on the reference. ArchCentre supplies the centre that every call passes.
 * The file also derives the jaw's occlusal direction from its face normals, turns view directions
 * rootward, and picks a crown's two end points from a filled outline. UpdateToothCurve rebuilds
 * the side, FACC and mid curves together.
 */
#include "ToothSideGeometry.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "CrownFill.h"

#include "ZtModelEntities.h"
#include "ZtParameterData.h"
#include "ZtToothRef.h"
#include "ZtToothRefGeometry.h"

namespace ztseg {

// A side made by clicks on the page starts with the factors the geometry
// takes for a side without any.
static_assert(ZtToothSide::kDefaultFactor == ztgeom::kDefaultSideFactor);

namespace {

// A part's reference vertices that lie on the jaw, with their positions.
std::vector<ztgeom::RefVertex> GeoRefs(const ZtMesh& jaw, const ZtRefVertexList& list)
{
    std::vector<ztgeom::RefVertex> out;
    out.reserve(list.Items().size());
    for (const ZtRefVertex& r : list.Items())
        if (jaw.IsValidVtx(r.id)) out.push_back({r.id, jaw.GetPos(r.id), r.dir});
    return out;
}

void SideFactors(const ZtToothRef& ref, double& f0, double& f1)
{
    // Defaults are set first, so a reference without a tooth side gets kDefaultSideFactor for both
    // factors.
    f0 = f1 = ztgeom::kDefaultSideFactor;
    if (ref.GetToothSide()) ref.GetToothSide()->GetFactor(f0, f1);
}

bool CutInfo(const ZtToothRef& ref, bool bySideOnly, ztgeom::ZtToothCutInfo& info)
{
    const ZtJaw* jaw = ref.GetOwnJaw();
    if (!jaw) return false;
    std::vector<ztgeom::RefVertex> side;
    // Without a tooth side, side stays empty and the full path rests on the FACC and mid curve.
    if (ref.GetToothSide()) side = GeoRefs(*jaw, ref.GetToothSide()->RefVertices());
    double f0 = 0, f1 = 0;
    SideFactors(ref, f0, f1);
    if (bySideOnly) {
        // The side-only path fails here on a missing tooth side, before the geometry is asked.
        if (!ref.GetToothSide()) return false;
        return ztgeom::GetToothCutInfoByToothSide(*jaw, side, f0, f1, ArchCentre(*jaw), info);
    }
    ztgeom::ZtToothRefData data;
    data.side = std::move(side);
    data.sideFactor[0] = f0;
    data.sideFactor[1] = f1;
    data.facc = GeoRefs(*jaw, ref.GetFacc()->RefVertices());
    const int mid = ref.GetMidCurve()->GetMidVtxId();
    for (const ZtRefVertex& v : ref.GetMidCurve()->RefVertices().Items()) {
        if (!jaw->IsValidVtx(v.id)) continue;
        // midIndex is the position among the kept vertices, -1 when the mid vertex is invalid or
        // absent.
        if (v.id == mid) data.midIndex = int(data.midCurve.size());
        data.midCurve.push_back(jaw->GetPos(v.id));
    }
    return ztgeom::GetToothCutInfo(*jaw, data, ArchCentre(*jaw), info);
}

}  // namespace

ZtPoint ArchCentre(const ZtMesh& jaw)
{
    // A plain ZtMesh, or a jaw without a parameter item, falls back to the mesh barycentre.
    if (const auto* asJaw = dynamic_cast<const ZtJaw*>(&jaw))
        if (auto item = ZtFindJawParameters(*asJaw)) return item->GetBaryCentre();
    return jaw.GetBaryCentre();
}

double DefaultSideFactor() { return ztgeom::kDefaultSideFactor; }

bool JawOcclusalDirection(const ZtMesh& jaw, ZtVector& occlusal)
{
    ZtVector sum;
    double area = 0;
    for (int f = 0; f < jaw.GetFaceCount(); ++f) {
        const auto& t = jaw.GetFaceVtx(f);
        const ZtPoint& a = jaw.GetPos(t[0]);
        // The cross product is twice the face's area along its normal; this factor cancels in the
        // ratio below, because area sums the same vectors' lengths.
        const ZtVector n = (jaw.GetPos(t[1]) - a) * (jaw.GetPos(t[2]) - a);
        sum += n;
        area += n.Magnitude();
    }
    // A closed surface sums to nothing; a scan's rim encloses a good part of
    // its area seen from above (a tenth is far below any jaw's).
    if (area <= 0 || sum.Magnitude() < 0.1 * area) return false;
    // For example, face vectors whose lengths total 1000 and that sum to a length of 80 fail (80 <
    // 100); a sum of length 300 passes.
    occlusal = sum.Normalized();
    return true;
}

ZtVector RootwardViewDirection(const ZtMesh& jaw, const ZtVector& view)
{
    ZtVector occlusal;
    if (!JawOcclusalDirection(jaw, occlusal)) return view;
    // % is the dot product. A view with any crownward component is reversed, and a view exactly
    // across the occlusal direction (dot 0) is kept.
    return view % occlusal > 0 ? -view : view;
}

// `out` changes only on success.
bool GetToothCutInfoByToothSide(const ZtToothRef& ref, ztgeom::ZtToothCutInfo& out)
{
    ztgeom::ZtToothCutInfo info;
    if (!CutInfo(ref, true, info)) return false;
    out = info;
    return true;
}

bool GetToothCutInfo(const ZtToothRef& ref, ztgeom::ZtToothCutInfo& out)
{
    ztgeom::ZtToothCutInfo info;
    if (!CutInfo(ref, false, info)) return false;
    out = info;
    return true;
}

bool GetMesialPlaneNormal(const ZtToothRef& ref, ZtVector& normal)
{
    ztgeom::ZtToothCutInfo info;
    if (!CutInfo(ref, false, info)) return false;
    // jaw is not null here, since CutInfo already failed without one.
    const ZtJaw* jaw = ref.GetOwnJaw();
    ZtVector n = ztgeom::GetMesialPlane(GeoRefs(*jaw, ref.GetFacc()->RefVertices()), info, ref.GetFDI()).Normal();
    if (!n.Normalize()) return false;
    normal = n;
    return true;
}

bool UpdateToothSideCurve(ZtToothRef& ref)
{
    const ZtJaw* jaw = ref.GetOwnJaw();
    if (!jaw || !ref.GetToothSide()) return false;
    double f0 = 0, f1 = 0;
    SideFactors(ref, f0, f1);
    std::shared_ptr<ZtBSplineCurve> curve =
        ztgeom::ToothSideCurve(GeoRefs(*jaw, ref.GetToothSide()->RefVertices()), f0, f1, ArchCentre(*jaw));
    const bool ok = curve != nullptr;
    // SetCurve runs even when curve is null, so a failed rebuild never leaves the old curve in
    // place.
    ref.GetToothSide()->SetCurve(std::move(curve));
    return ok;
}

}  // namespace ztseg

namespace ztseg {

bool CrownEndPoints(const ZtMesh& jaw, const std::vector<int>& line, int seed, const ZtVector& rootward,
                    const ZtVector& along, int& first, int& second, double endBand)
{
    ZtVector axis = rootward;
    ZtVector u = along;
    if (!axis.Normalize()) return false;
    // Removing the rootward part measures the ends across the tooth axis. An along parallel to
    // rootward leaves nothing, and the next Normalize fails.
    u -= axis * (u % axis);
    if (!u.Normalize()) return false;
    // across is perpendicular to both u and the axis; offsets along it measure how far a vertex is
    // from the crown's middle line.
    const ZtVector across = (u * axis).Normalized();
    std::set<int> crown;
    // Each filled face adds its three vertices; the set drops the vertices that faces share and
    // iterates in ascending id.
    for (int f : FillCrownFaces(jaw, seed, line, kCrownBarrier))
        for (int v : jaw.GetFaceVtx(f)) crown.insert(v);
    // For example, a jaw of 200000 vertices allows at most 50000 crown vertices.
    if (crown.empty() || crown.size() > size_t(jaw.GetVertexCount()) / 4) return false;
    // lo and hi bound the crown along u, and middle becomes the mean position across it.
    double lo = 1e300, hi = -1e300, middle = 0;
    for (int v : crown) {
        const double s = jaw.GetPos(v).ToVector() % u;
        lo = std::min(lo, s);
        hi = std::max(hi, s);
        middle += jaw.GetPos(v).ToVector() % across;
    }
    middle /= double(crown.size());
    double bestFirst = 1e300, bestSecond = 1e300;
    first = second = -1;
    for (int v : crown) {
        const double s = jaw.GetPos(v).ToVector() % u;
        const double off = std::fabs(jaw.GetPos(v).ToVector() % across - middle);
        // With lo 2.0 and endBand 0.3, vertices with s up to 2.3 compete for first. The smallest
        // offset wins, and on ties the lower id is kept, because the comparison is strict.
        if (s <= lo + endBand && off < bestFirst) bestFirst = off, first = v;
        if (s >= hi - endBand && off < bestSecond) bestSecond = off, second = v;
    }
    // A crown so short that both bands pick the same vertex fails.
    return first >= 0 && second >= 0 && first != second;
}

bool UpdateFaccCurve(ZtToothRef& ref)
{
    const ZtJaw* jaw = ref.GetOwnJaw();
    std::shared_ptr<ZtBSplineCurve> curve;
    // Without a jaw, curve stays null and still replaces the FACC's curve.
    if (jaw) curve = ztgeom::FaccCurve(*jaw, GeoRefs(*jaw, ref.GetFacc()->RefVertices()));
    const bool ok = curve != nullptr;
    ref.GetFacc()->SetCurve(std::move(curve));
    return ok;
}

bool UpdateMidCurve(ZtToothRef& ref)
{
    const ZtJaw* jaw = ref.GetOwnJaw();
    std::shared_ptr<ZtBSplineCurve> curve;
    if (jaw) {
        std::vector<int> ids;
        // The ids go in their stored order, which is the order the curve runs through.
        for (const ZtRefVertex& v : ref.GetMidCurve()->RefVertices().Items()) ids.push_back(v.id);
        curve = ztgeom::MidCurve(*jaw, ids);
    }
    const bool ok = curve != nullptr;
    ref.GetMidCurve()->SetCurve(std::move(curve));
    return ok;
}

}  // namespace ztseg

namespace ztseg {

bool UpdateToothCurve(ZtToothRef& ref)
{
    bool ok = true;
    // Each update runs before ok is tested, so every part is rebuilt even after an earlier one
    // failed.
    if (ref.GetToothSide() && ref.GetToothSide()->IsFixed()) ok = UpdateToothSideCurve(ref) && ok;
    // A FACC or mid curve with fewer than two vertices is left as it is.
    if (ref.GetFacc()->RefVertices().Size() >= 2) ok = UpdateFaccCurve(ref) && ok;
    if (ref.GetMidCurve()->RefVertices().Size() >= 2) ok = UpdateMidCurve(ref) && ok;
    return ok;
}

}  // namespace ztseg
