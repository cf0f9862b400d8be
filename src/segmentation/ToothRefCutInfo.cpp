/*
 * Answers the queries of ToothRefCutInfo.h by copying a tooth reference into plain data and
 * handing that copy to the detail functions built beside the geometry library. PlainOf reads the
 * jaw, FDI number, tooth side (vertices and factors), FACC vertices and mid-curve positions,
 * keeping only vertices valid on the jaw. Every call fails when the reference has no jaw, and the
 * two cut-frame calls differ only in whether the side alone is used.
 */
#include "ToothRefCutInfo.h"

#include "ToothRefPlain.h"
#include "ZtModelEntities.h"
#include "ZtToothRef.h"

namespace ztseg {

namespace {
detail::PlainRefVertex Plain(const ZtMesh& jaw, const ZtRefVertex& v)
{
    detail::PlainRefVertex p;
    p.id = v.id;
    p.dir = v.dir;
    if (jaw.IsValidVtx(v.id)) p.pos = jaw.GetPos(v.id);
    return p;
}

bool PlainOf(const ZtToothRef& ref, detail::PlainToothRef& out)
{
    const ZtJaw* jaw = ref.GetOwnJaw();
    if (!jaw) return false;
    out.jaw = jaw;
    out.fdi = ref.GetFDI();
    if (const auto& side = ref.GetToothSide()) {
        for (const auto& v : side->RefVertices().Items())
            if (jaw->IsValidVtx(v.id)) out.side.push_back(Plain(*jaw, v));
        // Without a tooth side, the factors keep the PlainToothRef defaults of 1.5 each.
        side->GetFactor(out.sideFactor[0], out.sideFactor[1]);
    }
    for (const auto& v : ref.GetFacc()->RefVertices().Items())
        if (jaw->IsValidVtx(v.id)) out.facc.push_back(Plain(*jaw, v));
    const int mid = ref.GetMidCurve()->GetMidVtxId();
    for (const auto& v : ref.GetMidCurve()->RefVertices().Items()) {
        if (!jaw->IsValidVtx(v.id)) continue;
        // midIndex counts only the kept vertices, so ids [7, invalid, 9] with mid 9 give 1. It
        // stays -1 when the mid vertex is invalid or absent.
        if (v.id == mid) out.midIndex = int(out.midCurve.size());
        out.midCurve.push_back(jaw->GetPos(v.id));
    }
    return true;
}

bool CutInfo(const ZtToothRef& ref, bool bySideOnly, ToothCutPose& out)
{
    detail::PlainToothRef plain;
    if (!PlainOf(ref, plain)) return false;
    ToothCutPose pose;
    // The pose is filled in a local copy, so out is untouched on failure.
    if (!detail::PlainCutInfo(plain, bySideOnly, pose.value, pose.point, pose.direction, pose.side)) return false;
    out = pose;
    return true;
}
}  // namespace

bool GetToothCutInfoByToothSide(const ZtToothRef& ref, ToothCutPose& out) { return CutInfo(ref, true, out); }

bool GetToothCutInfo(const ZtToothRef& ref, ToothCutPose& out) { return CutInfo(ref, false, out); }

bool GetMesialPlaneNormal(const ZtToothRef& ref, ZtVector& normal)
{
    detail::PlainToothRef plain;
    if (!PlainOf(ref, plain)) return false;
    return detail::PlainMesialNormal(plain, normal);
}

}  // namespace ztseg
