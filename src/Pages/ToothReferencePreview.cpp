// The cut preview of the reference page: a build per tooth on a worker, its
// result handed to the set on the user-interface thread; the visibility of
// the previews and displays with their jaws; the marks of the crown checks.
#include <chrono>
#include <cstdio>
#include <set>

#include "AutoCutAllTeeth.h"
#include "ToothChartTables.h"
#include "ToothPreviewBuild.h"
#include "ToothReferencePage.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtModel.h"
#include "ZtLogger.h"
#include "ZtModelEntities.h"

void ToothReferencePage::StartCutPreview(int id)
{
    if (m_closed) return;
    const double depth = ZtConfigMgr::GetInstance().GetDoubleValue(CFG_CUT_TOOTH_DEEP);
    std::optional<ztseg::ReferenceSet::PreviewJob> started = m_set->StartPreview(id, depth);
    if (!started) return;
    auto job = std::make_shared<ztseg::ReferenceSet::PreviewJob>(std::move(*started));
    // The tooth whose side a click just fixed is checked against the arch.
    std::shared_ptr<ClickCheck> check = id == m_lastSideFixed ? PrepareClickCheck(*job->reference) : nullptr;
    // ... or, after a fix of the chart, the whole arch.
    if (!check && id == m_archCheckWith && m_archCheckJaw) check = PrepareArchCheck(*m_archCheckJaw);
    if (id == m_archCheckWith) m_archCheckWith = -1;
    ++lockCount;
    m_widget.Lock();
    // The set takes the result of the tooth's newest build alone; whatever
    // comes of a build, its lock goes with it.
    m_previews.Start(
        id,
        [this, job, check]() -> ToolPageBackground::Apply {
            auto result = std::make_shared<ztseg::ToothPreview>();
            const bool inArch = job->arch->index < job->arch->teeth.size();
            ztseg::BuildToothPreview(*job->reference, job->depth, *result, inArch ? job->arch.get() : nullptr);
            if (check && inArch) RunClickCheck(*check, *job->arch, job->id);
            return [this, job, result, check] {
                if (m_closed || !m_set->PreviewDone(*job, *result)) return;
                if (result->solved) TellPreviewChecks(job->id, *result);
                if (check) ApplyClickCheck(job->id, *check);
            };
        },
        [this] {
            --lockCount;
            m_widget.UnLock();
        });
}

void ToothReferencePage::TellPreviewChecks(int id, const ztseg::ToothPreview& result)
{
    // What the partition says of the tooth: a tip naming it and what to click
    // again, and a mark on it, until its next preview. A point on the gum is
    // named only far from every crown.
    const auto& checks = m_set->Checks();
    const auto own = std::find_if(checks.begin(), checks.end(), [&](const auto& c) { return c.id == id; });
    if (own == checks.end()) return;
    ztseg::ReferenceSet::CrownCheck check = *own;
    if (check.gumClick >= 0 && !GumPointFarFromCrowns(id, check.gumClick)) {
        check.gumClick = -1;
        m_set->SetCheck(check);
    }
    std::string tip = CrownCheckText(check);
    // Other teeth of the neighbourhood whose points lie on a crown another keeps.
    for (const auto& [tooth, other] : result.onOtherCrown) {
        ztseg::ReferenceSet::CrownCheck on;
        on.id = tooth;
        on.status = ztseg::CrownStatus::ClicksOnOtherCrown;
        on.other = other;
        on.where = check.where;
        m_set->SetCheck(on);
        tip += (tip.empty() ? "" : "\n") + CrownCheckText(on);
    }
    if (const std::string together = CheckPointsTogether(id); !together.empty())
        tip = together + (tip.empty() ? "" : "\n" + tip);
    if (!tip.empty()) {
        ZT_LOG_INFO(ztlog::Morvik(), "cut preview of " << id << ": " << tip);
        m_host.ShowPageTip(tip, toothref::kTipMs);
    }
}

void ToothReferencePage::RestartNeighbourPreviews(int id)
{
    const ZtToothRef* ref = m_set->Live(id);
    if (!ref || !ref->GetOwnJaw() || m_closed) return;
    std::vector<ZtToothRef*> refs;
    CrownTeethOfJaw(Refs(), *ref->GetOwnJaw(), &refs);
    const auto at = std::find(refs.begin(), refs.end(), ref);
    if (at == refs.end()) return;
    // A crown is cut against its neighbours along the arch: theirs change
    // with the new tooth.
    for (auto it : {at - (at == refs.begin() ? 0 : 1), at + 1}) {
        if (it == at || it == refs.end()) continue;
        if (m_set->PreviewOf((*it)->GetID())) StartCutPreview((*it)->GetID());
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

void ToothReferencePage::ChangeEntityVisibleCallback(const std::vector<ZtEntity*>& entities)
{
    for (const ZtEntity* entity : entities) {
        const auto* jaw = dynamic_cast<const ZtJaw*>(entity);
        if (!jaw || entity->GetObjectType() != ZT_OBJ_JAW) continue;
        const bool visible = jaw->IsVisible();
        for (auto& [id, display] : m_displays)
            if (display->GetToothRef()->GetOwnJaw() == jaw) {
                display->SetVisible(visible);
                if (CutLinePreview* preview = FindPreview(id)) preview->SetVisible(visible);
            }
    }
}

// ----- the crown checks ---------------------------------------------------------------------------

std::string ToothReferencePage::CrownCheckText(const ztseg::ReferenceSet::CrownCheck& check)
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
    case ztseg::CrownStatus::OpenLine:
        std::snprintf(text, sizeof text, toothref::kOpenLineText, tooth.c_str(), tooth.c_str());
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
    for (const auto& check : m_set->Checks()) {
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
