#include "ToothPreviewBuild.h"

#include "CutLineEdits.h"
#include "TeethCutStuff.h"
#include "ToothSideGeometry.h"
#include "ZtModelEntities.h"
#include "ZtToothCutCommandV2.h"

namespace ztseg {

namespace {

constexpr double kPreviewSmoothFactor = 0.015;

}  // namespace

// The steps of the build; only `out` changes.
void BuildToothPreview(ZtToothRef& ref, double depth, ToothPreview& out)
{
    if (ref.GetToothKind() == TOOTH_KIND_MISSING || ref.GetToothKind() == TOOTH_KIND_UNSET) return;
    if (!ref.HasToothSidePointFixed() || !ref.GetOwnJaw()) return;
    ztgeom::ZtToothCutInfo info;
    if (!GetToothCutInfoByToothSide(ref, info)) return;
    if (!ref.GetToothSide()->GetSideCurve() && !UpdateToothSideCurve(ref)) return;
    ZtJaw* jaw = ref.GetOwnJaw();
    ZtToothCutCommandV2 command(jaw, info.centre, info.axis, info.size, &ref, true);
    command.SetCutToothDeep(depth);
    if (!command.Execute()) return;
    const ZtCutLine& result = command.GetResult();
    out.line = ZtCutLine(jaw, info.centre, info.axis * TeethCutStuff::kAxisLength);
    out.line.SetBorderVtx(result.GetBorderVtx());
    out.line.SetBorderVtxType(result.GetBorderVtxType());
    out.line.SetBorderPts(result.GetBorderPts());
    for (int k = 0; k < 2; ++k) SmoothBorder(out.line, kPreviewSmoothFactor);
    out.built = true;

    std::vector<ZtVertex> keys;
    ZtVertex keyVertex;
    int keyRegion = -1;
    // The keys are read only when they were found.
    if (!command.FindSideKeyPoints(keys, keyVertex, keyRegion, 0.25) || keys.size() < 4) return;
    std::vector<ZtVertex> mid, features;
    command.FindSectionFeaturePoints(mid, keyVertex, keyRegion);
    command.FindTypeFeaturePoints(features, keyRegion, std::vector<ZtVertex>(keys));
    out.proposed = true;
    out.facc = {keys[1].GetVtxId(), keys[0].GetVtxId()};
    out.faccDirection = -info.side;
    for (const ZtVertex& v : mid) out.mid.push_back(v.GetVtxId());
    for (const ZtVertex& v : features) out.features.push_back(v.GetVtxId());

    // The reference as the display will make it, with its curves.
    out.proposal = ref;
    out.proposal.GetFacc()->RefVertices().Clear();
    out.proposal.SetMidCurve(ZtMidCurve());
    out.proposal.ClearFeaturePoints();
    for (int v : out.facc) out.proposal.GetFacc()->AddRefVtx(jaw->GetVertex(v), out.faccDirection);
    for (int v : out.mid) {
        ZtMidCurve* curve = out.proposal.GetMidCurve();
        curve->AddRefVtx(jaw->GetVertex(v), curve->RefVertices().Size() == 1);
    }
    UpdateFaccCurve(out.proposal);
    UpdateMidCurve(out.proposal);
}

}  // namespace ztseg
