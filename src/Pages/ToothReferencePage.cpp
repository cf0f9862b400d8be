// The tooth reference page: the lifecycle with the deferred start-up, the
// displays drawn from the set, the place of the current tooth, Apply and
// RevertAll.
#include "ToothReferencePage.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <thread>

#include "CrownGraph.h"
#include "ToothChartTables.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtLogger.h"
#include "ZtMeshTree.h"
#include "ZtModelEntities.h"
#include "ZtParameterData.h"

using toothchart::ChartFdiTable;

// The two jaw parameter workers: started together, ended before the page
// draws the references. Their arguments live here, with the threads, until
// both have been joined.
struct ToothReferencePage::JawWorkers
{
    struct Worker
    {
        const ZtJaw* jaw = nullptr;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    Worker workers[2];  // 0 upper, 1 lower
    int started = -1;   // +1 upper, +2 lower

    bool Running() const
    {
        for (const Worker& w : workers)
            if (w.thread.joinable() && !w.done.load()) return true;
        return false;
    }
    void Join()
    {
        for (Worker& w : workers)
            if (w.thread.joinable()) w.thread.join();
    }
};

namespace {

void JawParamProc(ToothReferencePage::JawWorkers* args, int slot)
{
    auto& w = args->workers[slot];
    // The jaw's picking tree too, so that the page's clicks and outlines
    // find it ready.
    ZtMeshTreeCache::GetInstance().GetTree(*w.jaw);
    const bool up = slot == 0;
    ZT_LOG_INFO(ztlog::Morvik(), (up ? "Thread0 Begin" : "Thread1 Begin"));
    ZtJawParameters(*w.jaw);
    // The crown partition's data of the jaw, built from those parameters,
    // for the previews and the finish.
    ztseg::JawCrownGraph(*w.jaw);
    ZT_LOG_INFO(ztlog::Morvik(), (up ? "Thread0 End" : "Thread1 End"));
    w.done.store(true);
}

}  // namespace

ToothReferencePage::ToothReferencePage(ToolPageContext& context, ToothReferenceHost& widget)
    : m_host(context), m_widget(widget),
      m_set(&ztseg::ReferenceSet::Of(context.GetModel() ? *context.GetModel() : m_noCase))
{
    hoverMarker.SetColor(RefColorRed);
    hoverMarker.SetStyle(AUX_POINT_BALL);
    hoverMarker.SetVisible(false);
}

ToothReferencePage::~ToothReferencePage() { Close(); }

ZtJaw* ToothReferencePage::ShownJaw() const { return Model() ? Model()->GetJaw(showUpperJaw) : nullptr; }

void ToothReferencePage::Push(std::unique_ptr<ZtUndoData> record)
{
    if (record) m_host.AddUndoData(record.release());
}

// ----- lifecycle ---------------------------------------------------------------------------

void ToothReferencePage::Open()
{
    if (m_opened) return;
    m_opened = true;
    m_set->Begin({});
    InitJawRadios();
    m_host.SetSelectType({8});
    m_host.SetWholeJaws(false, true);
    ZtJaw* liveUpper = nullptr;
    ZtJaw* liveLower = nullptr;
    if (ZtModel* model = Model())
        for (ZtJaw* jaw : model->GetJaws())
            if (jaw && !jaw->IsDeleted()) (jaw->IsUp() ? liveUpper : liveLower) = jaw;
    if (!liveUpper && liveLower && showUpperJaw) SelectJaw(false);
    ShowSelectedJaw();
    workingSideTube = new ZtAuxPipeLine;
    workingSideTube->SetStyle(0);
    workingSideTube->SetColor(RefColorGrey);
    // It lies on the jaw, partly on walls the view looks along: the parts
    // the scan hides show faintly.
    workingSideTube->SetDrawHidden(true);
    workingSideTube->SetVisible(false);
    m_host.AddEntity(workingSideTube);
    // Clicks and commands are taken once the references are drawn
    // (OnStartupTick); the page stays unlocked meanwhile, so that it can be
    // left before (its end joins the workers).
}

bool ToothReferencePage::OnStartupTick()
{
    if (m_started || m_closed) return true;
    if (!m_jawWorkers) {
        ZtModel* model = Model();
        ZtJaw* upper = model ? model->GetJaw(true) : nullptr;
        ZtJaw* lower = model ? model->GetJaw(false) : nullptr;
        if (!upper && !lower) return false;  // the next tick tries again
        ZT_LOG_INFO(ztlog::Morvik(), "Thread Begin!");
        auto workers = std::make_shared<JawWorkers>();
        const ZtJaw* jaws[2] = {upper, lower};
        for (int slot = 0; slot < 2; ++slot) {
            JawWorkers::Worker& w = workers->workers[slot];
            w.jaw = jaws[slot];
            // A jaw whose data are made already needs no worker.
            if (!w.jaw || (ZtFindJawParameters(*w.jaw) && ztseg::FindJawCrownGraph(*w.jaw)))
                continue;
            try {
                w.thread = std::thread(JawParamProc, workers.get(), slot);
                workers->started += slot + 1;
            } catch (const std::system_error& e) {
                // The other worker still reads its arguments: they stay until it is joined.
                ZT_LOG_WARN(ztlog::Morvik(), "a jaw parameter worker could not start: " << e.what());
            }
        }
        m_jawWorkers = std::move(workers);
        return false;
    }
    if (m_jawWorkers->Running()) return false;
    m_jawWorkers->Join();
    ZT_LOG_INFO(ztlog::Morvik(), "Thread Exit!");
    m_started = true;
    m_set->SetListener([this](const ztseg::ReferenceSet::Change& change) { OnSetChanged(change.id); });
    // The references as displays, and the previews of the lines saved for them.
    m_set->LoadSavedPreviews();
    SelectCurrentStuff();
    m_jawWorkers.reset();
    return true;
}

void ToothReferencePage::JoinJawWorkers()
{
    if (m_jawWorkers) m_jawWorkers->Join();
    m_jawWorkers.reset();
}

void ToothReferencePage::RemoveJawParameters()
{
    ZtModel* model = Model();
    if (!model) return;
    for (bool up : {true, false})
        if (ZtJaw* jaw = model->GetJaw(up)) {
            ZtDropJawParameters(*jaw);
            ztseg::DropJawCrownGraph(*jaw);
        }
}

void ToothReferencePage::Close()
{
    if (m_closed) return;
    m_closed = true;
    JoinJawWorkers();
    WaitForBuilds(-1);
    m_host.ClearUndoData();
    m_set->SetListener({});
    currentStuff = nullptr;
    m_displays.clear();
    m_previewDisplays.clear();
    m_set->End();
    RemoveJawParameters();
    if (workingSideTube) {
        m_host.RemoveEntity(workingSideTube);
        workingSideTube = nullptr;
    }
}

// ----- the set's displays ------------------------------------------------------------------

void ToothReferencePage::OnSetChanged(int id)
{
    SyncDisplays(id);
    currentStuff = FindStuff(CurrentId());
    if (!currentStuff) {
        workingSide.reset();
        UpdateWorkingSideTube();
    }
    MarkCrownChecks();
    InvalidateChart();
    HighlightStuff(currentStuff);
}

void ToothReferencePage::SyncDisplays(int id)
{
    if (id == -1) {
        std::set<int> ids;
        for (const auto& [i, d] : m_displays) ids.insert(i);
        for (const auto& [i, p] : m_previewDisplays) ids.insert(i);
        for (const auto& [i, r] : Refs().GetAll()) ids.insert(i);
        for (const auto& [i, p] : m_set->Previews()) ids.insert(i);
        for (int i : ids) SyncDisplays(i);
        return;
    }
    // The reference's display: made, drawn again or gone with it.
    ZtToothRef* ref = m_set->Live(id);
    auto it = m_displays.find(id);
    if (!ref) {
        if (it != m_displays.end()) {
            if (currentStuff == it->second.get()) currentStuff = nullptr;
            m_displays.erase(it);
        }
    } else {
        if (it == m_displays.end() || it->second->GetToothRef() != ref) {
            auto display = std::make_unique<ReferenceStuff>(ref, &m_host);
            display->RebuildMarkers();
            if (it != m_displays.end() && currentStuff == it->second.get()) currentStuff = nullptr;
            it = m_displays.insert_or_assign(id, std::move(display)).first;
        } else {
            it->second->Sync();
        }
        const ZtJaw* jaw = ref->GetOwnJaw();
        it->second->SetVisible(jaw && jaw->IsVisible());
        if (dragging && id == CurrentId())
            it->second->UpdateEditDisplay(dragKind);
        else
            it->second->UpdateDisplay();
    }
    // Its preview's display likewise.
    const ztseg::ReferenceSet::Preview* preview = m_set->PreviewOf(id);
    auto p = m_previewDisplays.find(id);
    if (!preview || !ref) {
        if (p != m_previewDisplays.end()) m_previewDisplays.erase(p);
        return;
    }
    if (p == m_previewDisplays.end()) {
        auto display = std::make_unique<CutLinePreview>();
        display->ShowInView(&m_host);
        const ZtJaw* jaw = ref->GetOwnJaw();
        display->SetVisible(jaw && jaw->IsVisible());
        p = m_previewDisplays.emplace(id, std::move(display)).first;
    }
    p->second->Refresh(preview->line, preview->closed);
}

ReferenceStuff* ToothReferencePage::FindStuff(int id) const
{
    const auto it = m_displays.find(id);
    return it == m_displays.end() ? nullptr : it->second.get();
}

CutLinePreview* ToothReferencePage::FindPreview(int id) const
{
    const auto it = m_previewDisplays.find(id);
    return it == m_previewDisplays.end() ? nullptr : it->second.get();
}

void ToothReferencePage::HighlightStuff(ReferenceStuff* stuff)
{
    for (auto& [id, d] : m_displays) d->SetActive(false);
    if (stuff) stuff->SetActive(true);
    m_host.Redraw(true, false);
}

// ----- what a reference lacks ------------------------------------------------------------

// ----- lookups ------------------------------------------------------------------------------

int ToothReferencePage::GetCurrentIndex() const
{
    const Place_& place = Place();
    if (place.currentId == -1) return -1;
    const int slot = toothchart::SlotOfId(place.currentId, place.supernumerary);
    const int index = slot < 0 ? -1 : slot - (showUpperJaw ? 0 : 16);
    return index >= 0 && index < toothchart::kButtons ? index : -1;
}

int ToothReferencePage::CurrentId() const { return GetCurrentIndex() < 0 ? -1 : Place().currentId; }

void ToothReferencePage::PlaceAt(int index, bool supernumerary)
{
    Place_ place = Place();
    place.supernumerary = supernumerary;
    place.currentId = index < 0 || index >= toothchart::kButtons ? -1
                      : supernumerary ? toothchart::SupernumeraryFdiAt(index, showUpperJaw).GetID()
                                      : toothchart::FdiAt(index, showUpperJaw);
    if (place.currentId == -1) place.supernumerary = false;
    m_set->SetPlace(place);
}

void ToothReferencePage::SetCurrentIndex(int index, bool supernumerary)
{
    PlaceAt(index, supernumerary);
    SelectCurrentStuff();
    InvalidateChart();
}

void ToothReferencePage::SelectCurrentStuff()
{
    currentStuff = FindStuff(CurrentId());
    HighlightStuff(currentStuff);
    const ZtToothRef* ref = currentStuff ? currentStuff->GetToothRef() : nullptr;
    m_set->SetStep(ref && ref->IsComplete() ? STEP_DONE : STEP_TOOTH_SIDE);
}

// ----- Apply, RevertAll, Undo -------------------------------------------------------------------

std::string ToothReferencePage::IncompleteReferencesText() const
{
    std::vector<const ZtToothRef*> open;
    for (const auto& [id, ref] : Refs().GetAll()) {
        if (!ref || ref->IsComplete()) continue;
        // A reference that marks nothing yet is dropped on finishing.
        const bool marksNothing = (!ref->GetToothSide() || ref->GetToothSide()->RefVertices().Size() == 0) &&
                                  ref->GetFacc()->RefVertices().Size() == 0 &&
                                  ref->GetMidCurve()->RefVertices().Size() == 0 && ref->GetFeaturePoint().empty();
        if (marksNothing) continue;
        open.push_back(ref);
    }
    std::sort(open.begin(), open.end(), [](const ZtToothRef* a, const ZtToothRef* b) {
        if (a->GetOwnJaw() != b->GetOwnJaw()) return a->GetOwnJaw() && a->GetOwnJaw()->IsUp();
        return a->GetFDIEx().GetCmpIndex() < b->GetFDIEx().GetCmpIndex();
    });
    std::string text;
    const auto section = [&](const std::string& part) { text += (text.empty() ? "" : "\n\n") + part; };
    // The teeth of the chart still without their two side points.
    if (const std::vector<int> without = TeethWithoutSidePoints(); !without.empty()) {
        std::string part = toothref::kWithoutSidePointsHead;
        for (int fdi : without) part += " " + ZtFDI::FromID(fdi).toString(0);
        section(part);
    }
    // The teeth whose crowns the last solve could not cut as clicked.
    std::string checks;
    for (const auto& check : m_set->Checks())
        if (const std::string t = CrownCheckText(check); !t.empty()) checks += "\n" + t;
    if (!checks.empty()) section(toothref::kCrownChecksHead + checks);
    // The numbers that do not fit the arch.
    if (const std::string numbering = NumberingText(); !numbering.empty()) section(numbering);
    if (!open.empty()) {
        std::string part = kIncompleteHead;
        for (const ZtToothRef* ref : open) {
            const std::string fdi = ref->GetFDIEx().toString(0);
            char ways[512];
            std::snprintf(ways, sizeof ways, toothref::kIncompleteWaysOn, fdi.c_str(), fdi.c_str(), fdi.c_str());
            part += "\n牙位" + fdi + " 缺少" + ReferenceGaps(*ref) + "：" + ways;
        }
        section(part);
    }
    if (text.empty()) return {};
    return text + "\n" + kIncompleteTail;
}

bool ToothReferencePage::Apply()
{
    // Previews still being built are waited for: what they give counts.
    WaitForBuilds(-1);
    // The whole arch solved once, behind the wait dialog; its "取消" leaves
    // everything as it was and the page open.
    const double depth = ZtConfigMgr::GetInstance().GetDoubleValue(CFG_CUT_TOOTH_DEEP);
    std::string log;
    std::vector<ztseg::ReferenceSet::SolvedArch> arches;
    m_numbering.clear();
    const bool solved = m_set->SolveArches(
        depth,
        [this](const std::function<bool(const ZtCancelCheck&)>& work) {
            return m_host.RunWaiting(toothref::kFinishWaitText,
                                     [&](const std::function<bool()>& cancelled) { return work(cancelled); });
        },
        &log, &arches);
    if (!log.empty()) ZT_LOG_INFO(ztlog::Morvik(), log);
    if (!solved) return false;
    // The numbers against the arch, each jaw's crowns as solved: checked on
    // a worker behind the wait dialog (passes over the jaw), taken here.
    std::vector<ztseg::ArchChart> charts;
    for (const ztseg::ReferenceSet::SolvedArch& a : arches) charts.push_back(ChartOf(*a.jaw));
    std::vector<std::vector<ztseg::NumberingFinding>> found(arches.size());
    m_host.RunWaiting(toothref::kFinishWaitText, [&](const std::function<bool()>&) {
        for (size_t i = 0; i < arches.size(); ++i)
            found[i] = FindNumbering(*arches[i].jaw, arches[i].teeth, arches[i].cut, charts[i]);
        return true;
    });
    for (std::vector<ztseg::NumberingFinding>& f : found) CheckNumbering(std::move(f));
    MarkCrownChecks();
    if (const std::string open = IncompleteReferencesText(); !open.empty()) {
        ZT_LOG_INFO(ztlog::Morvik(), "the reference page's finish asks: " << open);
        // The box keeps clear of the marks of the teeth it names.
        std::vector<ZtPoint> named;
        for (const ZtAuxPoint& mark : m_checkMarkers) named.push_back(mark.GetPos());
        if (!m_host.AskYesNoAbout(open, named)) return false;
    }
    // What the question named as incomplete is not cut; the rest is.
    for (int id : m_set->Finish()) ZT_LOG_INFO(ztlog::Morvik(), "tooth " << id << "'s incomplete reference is dropped at the finish");
    return true;
}

void ToothReferencePage::RevertAll() { m_set->Revert(); }

void ToothReferencePage::Undo()
{
    if (!m_started) return;
    m_host.UndoNewest();
    m_host.Redraw(true, false);
}
