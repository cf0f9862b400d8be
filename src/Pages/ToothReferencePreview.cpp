// The cut preview of the reference page: a build per tooth on a worker, its
// result applied on the user-interface thread; and the visibility of the
// previews and displays with their jaws.
#include <chrono>
#include <cstdio>
#include <thread>

#include <QCoreApplication>
#include <QObject>

#include "AutoCutAllTeeth.h"
#include "TeethCutStuff.h"
#include "ToothPreviewBuild.h"
#include "ToothReferencePage.h"
#include "ToothSideGeometry.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"
#include "ToothChartTables.h"
#include "ZtLogger.h"

// What a build hands to the user-interface thread: the preview of the tooth.
struct ToothReferencePage::PreviewResult : ztseg::ToothPreview
{
    int id = -1;
};

bool ToothReferencePage::StartCutPreview(ReferenceStuff* stuff)
{
    if (!stuff) stuff = currentStuff;
    if (!stuff || m_closed) return true;
    ZtToothRef* ref = stuff->GetToothRef();
    auto result = std::make_shared<PreviewResult>();
    result->id = ref->GetID();
    auto copy = std::make_shared<ZtToothRef>(*ref);
    // The teeth of the jaw clicked so far: the preview is the tooth's crown
    // as the arch is cut with them.
    auto arch = std::make_shared<ztseg::ArchPreview>();
    if (ref->GetOwnJaw()) {
        std::vector<ZtToothRef*> refs;
        arch->teeth = CrownTeethOfJaw(Refs(), *ref->GetOwnJaw(), &refs);
        const auto at = std::find(refs.begin(), refs.end(), ref);
        arch->index = at == refs.end() ? arch->teeth.size() : size_t(at - refs.begin());
    }
    const double depth = ZtConfigMgr::GetInstance().GetDoubleValue(CFG_CUT_TOOTH_DEEP);
    // The tooth whose side a click just fixed is checked against the arch.
    std::shared_ptr<ClickCheck> check = result->id == m_lastSideFixed ? PrepareClickCheck(*ref) : nullptr;
    ++lockCount;
    m_widget.Lock();
    // The result of the tooth's newest build alone counts; whatever comes of
    // a build, its lock goes with it.
    m_previews.Start(
        result->id,
        [this, copy, depth, result, arch, check, graphs = m_crownGraphs]() -> ToolPageBackground::Apply {
            if (copy->GetOwnJaw()) arch->graph = graphs->Get(*copy->GetOwnJaw());
            ztseg::BuildToothPreview(*copy, depth, *result, arch->index < arch->teeth.size() ? arch.get() : nullptr);
            if (check && arch->index < arch->teeth.size()) RunClickCheck(*check, *arch, result->id);
            return [this, result, check] {
                ApplyCutPreview(result);
                if (check) ApplyClickCheck(result->id, *check);
            };
        },
        [this] {
            --lockCount;
            m_widget.UnLock();
        });
    return true;
}

void ToothReferencePage::RestartNeighbourPreviews(const ZtToothRef* ref)
{
    if (!ref || !ref->GetOwnJaw() || m_closed) return;
    std::vector<ZtToothRef*> refs;
    CrownTeethOfJaw(Refs(), *ref->GetOwnJaw(), &refs);
    const auto at = std::find(refs.begin(), refs.end(), ref);
    if (at == refs.end()) return;
    // A crown is cut against its neighbours along the arch: theirs change
    // with the new tooth.
    for (auto it : {at - (at == refs.begin() ? 0 : 1), at + 1}) {
        if (it == at || it == refs.end()) continue;
        if (!previewStuffs.count((*it)->GetID())) continue;
        if (ReferenceStuff* stuff = FindStuff((*it)->GetID())) StartCutPreview(stuff);
    }
}

bool ToothReferencePage::WaitForBuilds(int milliseconds)
{
    if (m_closed) {
        // The page goes: the running builds end, their results are dropped.
        m_previews.Close();
        return true;
    }
    return m_previews.Wait(milliseconds);
}

void ToothReferencePage::ApplyCutPreview(const std::shared_ptr<PreviewResult>& result)
{
    if (m_closed) return;
    // The chart shows at once what the build left the reference.
    struct Refresh
    {
        ToothReferencePage* page;
        int id;
        ~Refresh()
        {
            page->RefreshSlotState(id);
            page->SelectCurrentStuff();
        }
    } refresh{this, result->id};
    ApplyPreview(result->id, *result);
    // What the partition says of the tooth: a tip naming it and what to click
    // again, and a mark on it, until its next preview.
    if (result->solved) {
        CrownCheck check;
        check.id = result->id;
        check.status = result->status;
        check.other = result->other;
        check.gumClick = result->gumClick;
        check.clickDistance = result->clickDistance;
        if (const ReferenceStuff* stuff = FindStuff(result->id); stuff && stuff->GetToothRef()->GetToothSide()) {
            ZtVector sum;
            int n = 0;
            for (const auto& [v, dir] : stuff->GetToothRef()->GetToothSide()->GetAllRefVtx()) sum += v.GetPos().ToVector(), ++n;
            if (n) check.where = ZtPoint(sum / double(n));
        }
        // A point on the gum is named only far from every crown.
        if (check.gumClick >= 0 && !GumPointFarFromCrowns(result->id, check.gumClick)) check.gumClick = -1;
        SetCrownCheck(check);
        std::string tip = CrownCheckText(check);
        // Other teeth of the neighbourhood whose points lie on a crown another keeps.
        for (const auto& [id, other] : result->onOtherCrown) {
            CrownCheck on;
            on.id = id;
            on.status = ztseg::CrownStatus::ClicksOnOtherCrown;
            on.other = other;
            if (const ReferenceStuff* stuff = FindStuff(id); stuff && stuff->GetToothRef()->GetToothSide())
                on.where = check.where;
            SetCrownCheck(on);
            tip += (tip.empty() ? "" : "\n") + CrownCheckText(on);
        }
        if (!tip.empty()) {
            ZT_LOG_INFO(ztlog::Morvik(), "cut preview of " << result->id << ": " << tip);
            m_host.ShowPageTip(tip, toothref::kTipMs);
        }
        m_host.Redraw(true, false);
    }
}

void ToothReferencePage::ApplyPreview(int id, const ztseg::ToothPreview& result)
{
    ReferenceStuff* display = FindStuff(id);
    if (!display || !result.built) return;
    ZtToothRef* ref = display->GetToothRef();
    ZtJaw* jaw = ref->GetOwnJaw();
    if (!jaw || !result.line.FitsMesh(jaw)) return;
    if (result.proposed) {
        display->SetAutoCurves(false);
        display->ClearFromStep(1);
        for (int v : result.facc) display->AddFaccPoint(jaw->GetVertex(v), result.faccDirection);
        for (int v : result.mid) display->AddMidCurvePoint(jaw->GetVertex(v), false);
        for (size_t i = 0; i < result.features.size(); ++i)
            display->AddFeaturePoint(jaw->GetVertex(result.features[i]), result.featureTypes[i]);
        // The curves the build made fit when the points came out the same.
        const ZtToothRef& p = result.proposal;
        if (ref->GetFacc()->RefVertices() == p.GetFacc()->RefVertices())
            ref->GetFacc()->SetCurve(p.GetFacc()->GetCurvePtr());
        else
            ztseg::UpdateFaccCurve(*ref);
        if (ref->GetMidCurve()->RefVertices() == p.GetMidCurve()->RefVertices())
            ref->GetMidCurve()->SetCurve(p.GetMidCurve()->GetCurvePtr());
        else
            ztseg::UpdateMidCurve(*ref);
        display->SetAutoCurves(true);
        display->UpdateDisplay();
    }
    // A rebuilt preview keeps its object (the page and its displays hold it).
    TeethCutStuff* kept = nullptr;
    if (const auto it = previewStuffs.find(id);
        it != previewStuffs.end() && it->second && it->second->GetReference() == ref &&
        it->second->GetCutLine()->GetOwnerJaw() == jaw) {
        kept = it->second;
    } else {
        auto preview = std::make_unique<TeethCutStuff>(ref, jaw, ZtVertex(), result.line.GetCenterAxis());
        preview->SetModel(Model());
        kept = AdoptPreview(id, std::move(preview), jaw->IsVisible());
    }
    *kept->GetCutLine() = result.line;
    kept->SetClosed(!result.line.IsEmpty());
}

void ToothReferencePage::ChangeEntityVisibleCallback(const std::vector<ZtEntity*>& entities)
{
    for (const ZtEntity* entity : entities) {
        const auto* jaw = dynamic_cast<const ZtJaw*>(entity);
        if (!jaw || entity->GetObjectType() != ZT_OBJ_JAW) continue;
        const bool visible = jaw->IsVisible();
        for (const auto& [id, preview] : previewStuffs) {
            if (!preview || preview->GetCutLine()->GetOwnerJaw() != jaw) continue;
            if (CutLinePreview* display = PreviewOf(*preview)) display->SetVisible(visible);
        }
        for (ReferenceStuff* stuff : referenceStuffs)
            if (stuff->GetToothRef()->GetOwnJaw() == jaw) stuff->SetVisible(visible);
    }
}

// ----- the crown checks ---------------------------------------------------------------------------

std::string ToothReferencePage::CrownCheckText(const CrownCheck& check)
{
    const std::string tooth = ZtFDI::FromID(check.id).toString(0);
    char text[512] = "";
    switch (check.status) {
    case ztseg::CrownStatus::ClicksOnOtherCrown: {
        const std::string other = check.other >= 0 ? ZtFDI::FromID(check.other).toString(0) : std::string("?");
        std::snprintf(text, sizeof text, toothref::kClicksOnOtherCrownText, tooth.c_str(), other.c_str(), tooth.c_str());
        break;
    }
    case ztseg::CrownStatus::ClicksTooFarApart:
        std::snprintf(text, sizeof text, toothref::kClicksTooFarText, tooth.c_str(), check.clickDistance, tooth.c_str());
        break;
    case ztseg::CrownStatus::NoCrown:
        std::snprintf(text, sizeof text, toothref::kNoCrownText, tooth.c_str(), tooth.c_str());
        break;
    default:
        if (check.gumClick >= 0) std::snprintf(text, sizeof text, toothref::kClickOnGumText, tooth.c_str(), check.gumClick + 1);
        break;
    }
    return text;
}

void ToothReferencePage::MarkCrownChecks()
{
    m_checkMarkers.clear();
    m_checkLabels.clear();
    for (const CrownCheck& check : m_crownChecks) {
        if (CrownCheckText(check).empty()) continue;
        // Drawn over the scan, so that a mark on a crown's far side shows
        // too, with the tooth's number beside it.
        ZtAuxPoint& marker = m_checkMarkers.emplace_back();
        marker.SetColor(RefColorRed);
        marker.SetStyle(AUX_POINT_CROSS);
        marker.SetPos(check.where);
        marker.SetIsFront(true);
        marker.SetVisible(true);
        ZtAuxText& label = m_checkLabels.emplace_back();
        label.SetColor(RefColorRed);
        label.SetTextType(AUX_TEXT_BESIDE);
        label.SetTextPos(check.where);
        label.SetText(ZtFDI::FromID(check.id).toString(0));
        label.SetSize(18);
        label.SetIsFront(true);
        label.SetVisible(true);
    }
    MarkNumbering();
}

void ToothReferencePage::SetCrownCheck(const CrownCheck& check)
{
    m_crownChecks.erase(std::remove_if(m_crownChecks.begin(), m_crownChecks.end(),
                                       [&](const CrownCheck& c) { return c.id == check.id; }),
                        m_crownChecks.end());
    m_crownChecks.push_back(check);
    MarkCrownChecks();
}

std::vector<int> ToothReferencePage::TeethWithoutSidePoints() const
{
    std::vector<int> out;
    ZtModel* model = Model();
    if (!model) return out;
    for (bool up : {true, false}) {
        ZtJaw* jaw = model->GetJaw(up);
        if (!jaw || jaw->IsDeleted()) continue;
        // A jaw the chart has no reference of (no tooth clicked or marked)
        // is not being worked on.
        bool worked = false;
        for (const auto& [id, ref] : Refs().GetAll())
            worked = worked || (ref && ref->GetOwnJaw() == jaw);
        if (!worked) continue;
        for (int slot = up ? 0 : 16; slot < (up ? 16 : 32); ++slot) {
            const int fdi = ChartPositionToTooth(slot);
            const ZtToothRef* ref = Refs().Get(fdi);
            if (ref && (ref->GetToothKind() == TOOTH_KIND_MISSING || ref->HasToothSidePointFixed())) continue;
            out.push_back(fdi);
        }
    }
    return out;
}
