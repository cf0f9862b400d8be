// The cut preview of the reference page: a build per tooth on a worker, its
// result applied on the user-interface thread; and the visibility of the
// previews and displays with their jaws.
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QObject>

#include "CutLineEdits.h"
#include "TeethCutStuff.h"
#include "ToothReferencePage.h"
#include "ToothSideGeometry.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"
#include "ZtToothCutCommandV2.h"

// What a build hands to the user-interface thread.
struct ToothReferencePage::PreviewResult
{
    int id = -1;
    std::uint64_t generation = 0;
    bool built = false;  // the command built a region and its line was copied
    ZtCutLine line;      // centre and axis of the tooth's frame, the outline smoothed
    // The proposed reference points (jaw vertex ids); none unless the side keys were found.
    bool proposed = false;
    std::vector<int> facc;  // key vertex 1, then key vertex 0
    ZtVector faccDirection;
    std::vector<int> mid;
    std::vector<int> features;
    // The reference as the proposal makes it, with its curves.
    ZtToothRef proposal;
};

namespace {

constexpr double kPreviewSmoothFactor = 0.015;

// The build on a copy of the reference; touches nothing of the page.
void BuildCutPreview(ZtToothRef& ref, double depth, ToothReferencePage::PreviewResult& out)
{
    if (ref.GetToothKind() == TOOTH_KIND_MISSING || ref.GetToothKind() == TOOTH_KIND_UNSET) return;
    if (!ref.HasToothSidePointFixed() || !ref.GetOwnJaw()) return;
    ztgeom::ZtToothCutInfo info;
    if (!ztseg::GetToothCutInfoByToothSide(ref, info)) return;
    if (!ref.GetToothSide()->GetSideCurve() && !ztseg::UpdateToothSideCurve(ref)) return;
    ZtJaw* jaw = ref.GetOwnJaw();
    ZtToothCutCommandV2 command(jaw, info.centre, info.axis, info.size, &ref, true);
    command.SetCutToothDeep(depth);
    if (!command.Execute()) return;
    const ZtCutLine& result = command.GetResult();
    out.line = ZtCutLine(jaw, info.centre, info.axis * TeethCutStuff::kAxisLength);
    out.line.SetBorderVtx(result.GetBorderVtx());
    out.line.SetBorderVtxType(result.GetBorderVtxType());
    out.line.SetBorderPts(result.GetBorderPts());
    for (int k = 0; k < 2; ++k) ztseg::SmoothBorder(out.line, kPreviewSmoothFactor);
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
    ztseg::UpdateFaccCurve(out.proposal);
    ztseg::UpdateMidCurve(out.proposal);
}

}  // namespace

bool ToothReferencePage::StartCutPreview()
{
    if (!currentStuff || m_closed) return true;
    ZtToothRef* ref = currentStuff->GetToothRef();
    auto result = std::make_shared<PreviewResult>();
    result->id = ref->GetID();
    result->generation = ++m_generation[result->id];
    auto copy = std::make_shared<ZtToothRef>(*ref);
    const double depth = ZtConfigMgr::GetInstance().GetDoubleValue(CFG_CUT_TOOTH_DEEP);
    ++lockCount;
    ++m_pendingBuilds;
    m_host.Lock();
    JoinFinishedBuilds(false);
    auto done = std::make_shared<std::atomic<bool>>(false);
    QObject* receiver = m_receiver.get();
    std::thread worker([this, copy, depth, result, done, receiver] {
        BuildCutPreview(*copy, depth, *result);
        QMetaObject::invokeMethod(receiver, [this, result] { ApplyCutPreview(result); }, Qt::QueuedConnection);
        done->store(true);
    });
    m_builds.push_back({std::move(worker), done});
    return true;
}

void ToothReferencePage::JoinFinishedBuilds(bool all)
{
    for (auto it = m_builds.begin(); it != m_builds.end();) {
        if (all || it->done->load()) {
            if (it->thread.joinable()) it->thread.join();
            it = m_builds.erase(it);
        } else {
            ++it;
        }
    }
}

bool ToothReferencePage::WaitForBuilds(int milliseconds)
{
    if (m_closed) {
        // The page goes: the running builds end, their results are dropped.
        JoinFinishedBuilds(true);
        return true;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (m_pendingBuilds.load() > 0) {
        if (milliseconds >= 0 && std::chrono::steady_clock::now() > until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    JoinFinishedBuilds(false);
    return true;
}

void ToothReferencePage::ApplyCutPreview(const std::shared_ptr<PreviewResult>& result)
{
    --m_pendingBuilds;
    // Whatever comes of it, the build's lock goes with it.
    struct Unlock
    {
        ToothReferencePage* page;
        ~Unlock()
        {
            --page->lockCount;
            page->m_host.UnLock();
        }
    } unlock{this};
    if (m_closed) return;
    JoinFinishedBuilds(false);
    // A newer build of the tooth was started: its result counts, not this one.
    if (result->generation != m_generation[result->id]) return;
    ReferenceStuff* display = FindStuff(result->id);
    if (!display || !result->built) {
        SelectCurrentStuff();
        return;
    }
    ZtToothRef* ref = display->GetToothRef();
    ZtJaw* jaw = ref->GetOwnJaw();
    if (!jaw || !result->line.FitsMesh(jaw)) {
        SelectCurrentStuff();
        return;
    }
    DeletePreviewStuff(result->id);
    if (result->proposed) {
        display->SetAutoCurves(false);
        display->ClearFromStep(1);
        for (int v : result->facc) display->AddFaccPoint(jaw->GetVertex(v), result->faccDirection);
        for (int v : result->mid) display->AddMidCurvePoint(jaw->GetVertex(v), false);
        for (int v : result->features) display->AddFeaturePoint(jaw->GetVertex(v));
        // The curves the build made fit when the points came out the same.
        const ZtToothRef& p = result->proposal;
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
    auto preview = std::make_unique<TeethCutStuff>(ref, jaw, ZtVertex(), result->line.GetCenterAxis());
    preview->SetModel(Model());
    TeethCutStuff* kept = AdoptPreview(result->id, std::move(preview), jaw->IsVisible());
    *kept->GetCutLine() = result->line;
    kept->SetClosed(!result->line.IsEmpty());
    SelectCurrentStuff();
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
