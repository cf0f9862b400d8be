// The tooth reference page: its state, the shared operations, the lifecycle
// with the deferred start-up, Apply and RevertAll.
#include "ToothReferencePage.h"
#include "ZtMeshTree.h"

#include <algorithm>
#include <set>

#include <QObject>

#include "AutoCutAllTeeth.h"
#include "TeethCutStuff.h"
#include "ToothChartTables.h"
#include "ToothPreviewBuild.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtLogger.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"
#include "ZtParameterData.h"

using toothchart::ChartFdiTable;

// The two jaw parameter workers: started together, ended before the page
// reads the references. Their arguments live here, with the threads, until
// both have been joined.
struct ToothReferencePage::JawWorkers
{
    struct Worker
    {
        const ZtJaw* jaw = nullptr;
        ZtParameterData* data = nullptr;
        std::shared_ptr<ztseg::CrownGraphCache> graphs;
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
    w.data->AddItem(w.jaw);
    // The crown partition's data of the jaw, built from those parameters,
    // for the previews and the finish.
    w.graphs->Get(*w.jaw);
    ZT_LOG_INFO(ztlog::Morvik(), (up ? "Thread0 End" : "Thread1 End"));
    w.done.store(true);
}

}  // namespace

ToothReferencePage::ToothReferencePage(ToolPageContext& context, ToothReferenceHost& widget)
    : m_host(context), m_widget(widget), m_set(Refs())
{
    m_set.SetView({[this](int id) { LetGoOfTooth(id); },
                   [this](const ztseg::ReferenceSet::Restored& what) { ToothRestored(what); }});
    positionEnabled.fill(true);
    hoverMarker.SetColor(RefColorRed);
    hoverMarker.SetStyle(AUX_POINT_BALL);
    hoverMarker.SetVisible(false);
}

ToothReferencePage::~ToothReferencePage() { Close(); }

ZtModel* ToothReferencePage::Model() const { return m_host.GetModel(); }

ZtToothRefStore& ToothReferencePage::Refs() const
{
    ZtToothRefStore* refs = m_host.CaseReferences();
    return refs ? *refs : m_noCaseRefs;
}

ZtUndoData* ToothReferencePage::RecordOf(int id, bool supernumerary, bool absent)
{
    const ReferenceStuff* stuff = absent ? nullptr : FindStuff(id);
    const auto kind = kindByFdi.find(id);
    ztseg::ReferenceSet::Place place;
    place.currentId = CurrentId();
    place.currentSupernumerary = supernumeraryRow;
    place.step = step;
    return m_set
        .Record(id, supernumerary, stuff ? stuff->GetToothRef() : nullptr,
                kind == kindByFdi.end() ? std::nullopt : std::optional<int>(kind->second), place)
        .release();
}

ReferenceStuff* ToothReferencePage::AddReferenceStuff(ZtToothRef* ref)
{
    auto* stuff = new ReferenceStuff(ref, &m_host);
    stuff->RebuildMarkers();
    stuff->UpdateDisplay();
    const ZtJaw* jaw = ref->GetOwnJaw();
    stuff->SetVisible(jaw && jaw->IsVisible());
    referenceStuffs.push_back(stuff);
    return stuff;
}

void ToothReferencePage::LetGoOfTooth(int id)
{
    ReferenceStuff* stuff = FindStuff(id);
    if (!stuff) return;
    referenceStuffs.erase(std::remove(referenceStuffs.begin(), referenceStuffs.end(), stuff), referenceStuffs.end());
    if (currentStuff == stuff) {
        currentStuff = nullptr;
        workingSide.reset();
        UpdateWorkingSideTube();
    }
    delete stuff;
}

void ToothReferencePage::ToothRestored(const ztseg::ReferenceSet::Restored& what)
{
    const int id = what.id;
    // The tooth's display, as LoadReferenceStuffs makes it; its preview no
    // longer matches the reference.
    if (ZtToothRef* ref = Refs().Get(id); ref && ref->GetToothKind() != TOOTH_KIND_MISSING) AddReferenceStuff(ref);
    DeletePreviewStuff(id);
    if (what.kind) kindByFdi[id] = *what.kind;

    // The place: the current tooth in the shown jaw's row (none when it is
    // of the other jaw), its row and the step.
    supernumeraryRow = what.place.currentSupernumerary;
    step = what.place.step;
    const int slot = SlotOfFdi(what.place.currentId, supernumeraryRow);
    currentIndex = slot < 0 ? -1 : slot - (showUpperJaw ? 0 : 16);
    if (currentIndex < 0 || currentIndex >= toothchart::kButtons) currentIndex = -1;
    currentStuff = FindStuff(CurrentId());

    // The tooth's chart slot.
    if (const int toothSlot = SlotOfFdi(id, what.supernumerary); toothSlot >= 0) {
        const ReferenceStuff* stuff = FindStuff(id);
        const int state = stuff ? SlotStateOf(*stuff->GetToothRef()) : SLOT_EMPTY;
        const int kind = what.kind ? *what.kind : KindOf(id);
        if (what.supernumerary)
            SetSupernumeraryState(toothSlot, kind, state);
        else
            SetPositionState(toothSlot, kind, state);
    }
    InvalidateChart();
    HighlightStuff(currentStuff);
}

SavedCutLines& ToothReferencePage::SavedLines() const
{
    if (SavedCutLines* lines = m_host.CaseSavedCutLines()) return *lines;
    if (!m_noCaseLines) m_noCaseLines = std::make_unique<SavedCutLines>();
    return *m_noCaseLines;
}

ZtJaw* ToothReferencePage::ShownJaw() const { return Model() ? Model()->GetJaw(showUpperJaw) : nullptr; }

// ----- lifecycle ---------------------------------------------------------------------------

void ToothReferencePage::Open()
{
    if (m_opened) return;
    m_opened = true;
    InitChartFromReferences();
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
    // Clicks and commands are taken once the references are loaded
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
        ZtParameterData* data = ZtParameterData::GetInstance();
        const ZtJaw* jaws[2] = {upper, lower};
        for (int slot = 0; slot < 2; ++slot) {
            JawWorkers::Worker& w = workers->workers[slot];
            w.jaw = jaws[slot];
            w.data = data;
            w.graphs = m_crownGraphs;
            if (!w.jaw || data->IsMeshInMap(w.jaw)) continue;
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
    LoadReferenceStuffs();
    SelectCurrentStuff();
    m_jawWorkers.reset();
    m_started = true;
    return true;
}

void ToothReferencePage::JoinJawWorkers()
{
    if (m_jawWorkers) m_jawWorkers->Join();
    m_jawWorkers.reset();
}

void ToothReferencePage::LoadReferenceStuffs()
{
    ZtModel* model = Model();
    const int current = CurrentId();
    for (const auto& [id, ref] : Refs().GetAll()) {
        if (!ref) continue;
        kindByFdi[id] = ref->GetToothKind();
        if (ref->GetToothKind() == TOOTH_KIND_MISSING || FindStuff(id)) continue;
        ReferenceStuff* stuff = AddReferenceStuff(ref);
        if (id == current) currentStuff = stuff;
        const ZtJaw* jaw = ref->GetOwnJaw();

        const ZtCutLine* saved = SavedLines().Get(id);
        if (!saved || !jaw || !saved->FitsMesh(jaw)) continue;
        auto preview = std::make_unique<TeethCutStuff>(ref, ref->GetOwnJaw(), ref->GetMidCurve()->GetMidVtx(),
                                                       saved->GetCenterAxis());
        preview->SetModel(model);
        ZtCutLine* line = preview->GetCutLine();
        line->SetBorderVtx(saved->GetBorderVtx());
        line->SetBorderVtxType(saved->GetBorderVtxType());
        line->SetBorderPts(saved->GetBorderPts());
        preview->SetClosed(!line->IsEmpty());
        AdoptPreview(id, std::move(preview), jaw->IsVisible());
    }
    HighlightStuff(currentStuff);
}

void ToothReferencePage::RemoveJawParameters()
{
    ZtModel* model = Model();
    if (!model) return;
    for (bool up : {true, false})
        if (ZtJaw* jaw = model->GetJaw(up)) {
            ZtParameterData::GetInstance()->RemoveItem(jaw);
            m_crownGraphs->RemoveItem(jaw);
        }
}

void ToothReferencePage::Close()
{
    if (m_closed) return;
    m_closed = true;
    JoinJawWorkers();
    WaitForBuilds(-1);
    m_host.ClearUndoData();
    DeleteReferenceStuffs();
    ClearSavedReferences();
    RemoveJawParameters();
    if (workingSideTube) {
        m_host.RemoveEntity(workingSideTube);
        workingSideTube = nullptr;
    }
}

// ----- what a reference lacks ------------------------------------------------------------

std::string ReferenceGaps(const ZtToothRef& ref)
{
    if (ref.IsComplete()) return {};
    std::string out;
    const auto add = [&out](bool fixed, const char* part) {
        if (fixed) return;
        if (!out.empty()) out += "、";
        out += part;
    };
    add(ref.HasToothSidePointFixed(), "牙侧点");
    add(ref.HasFaccPointFixed(), "FACC曲线");
    add(ref.HasMidCurvePointFixed(), "中间线");
    add(ref.HasFeaturePointFixed(), "特征点");
    return out;
}

// ----- lookups ------------------------------------------------------------------------------

int ToothReferencePage::FdiAt(int index, bool upper) const
{
    const int slot = toothchart::SlotOf(index, upper);
    return slot < 0 ? -1 : ChartFdiTable[size_t(slot)];
}

ZtFDI ToothReferencePage::SupernumeraryFdiAt(int index, bool upper) const
{
    const int slot = toothchart::SlotOf(index, upper);
    return slot < 0 ? ZtFDI(-1) : ArchNeighbours[size_t(slot)];
}

int ToothReferencePage::SlotOfFdi(int n) const { return SlotOfFdi(n, supernumeraryRow); }

int ToothReferencePage::SlotOfFdi(int n, bool supernumerary) const
{
    for (int s = 0; s < toothchart::kSlots; ++s) {
        const int id = supernumerary ? ArchNeighbours[size_t(s)].GetID() : ChartFdiTable[size_t(s)];
        if (id == n) return s;
    }
    return -1;
}

int ToothReferencePage::SlotOfFdiObject(const ZtFDI& fdi) const
{
    if (fdi.GetFDIType() == 1) return SlotOfFdi(fdi.GetID(), true);
    return SlotOfFdi(fdi.GetFDI(), false);
}

int ToothReferencePage::CurrentId() const
{
    if (supernumeraryRow) return SupernumeraryFdiAt(currentIndex, showUpperJaw).GetID();
    return FdiAt(currentIndex, showUpperJaw);
}

int ToothReferencePage::KindOf(int id) const
{
    const auto it = kindByFdi.find(id);
    return it == kindByFdi.end() ? TOOTH_KIND_UNSET : it->second;
}

void ToothReferencePage::SetCurrentIndex(int index, bool supernumerary)
{
    currentIndex = index >= 0 && index < toothchart::kButtons ? index : -1;
    supernumeraryRow = supernumerary;
    SelectCurrentStuff();
    InvalidateChart();
}

ReferenceStuff* ToothReferencePage::FindStuff(int id) const
{
    if (id == -1) return nullptr;
    for (ReferenceStuff* s : referenceStuffs)
        if (s->GetToothRef() && s->GetToothRef()->GetID() == id) return s;
    return nullptr;
}

// ----- shared operations ----------------------------------------------------------------------

void ToothReferencePage::SelectCurrentStuff()
{
    currentStuff = FindStuff(CurrentId());
    HighlightStuff(currentStuff);
    SetStep(currentStuff && currentStuff->GetToothRef()->IsComplete() ? STEP_DONE : STEP_TOOTH_SIDE);
}

void ToothReferencePage::HighlightStuff(ReferenceStuff* stuff)
{
    for (ReferenceStuff* s : referenceStuffs) s->SetActive(false);
    if (stuff) stuff->SetActive(true);
    m_host.Redraw(true, false);
}

void ToothReferencePage::FinishCurrentStuff()
{
    if (!currentStuff) return;
    ZtToothRef* ref = currentStuff->GetToothRef();
    if (!ref->HasFaccPointFixed()) {
        const int id = ref->GetID();
        referenceStuffs.erase(std::remove(referenceStuffs.begin(), referenceStuffs.end(), currentStuff),
                              referenceStuffs.end());
        delete currentStuff;
        currentStuff = nullptr;
        Refs().Remove(id);
        return;
    }
    if (!ref->HasFeaturePointFixed()) {
        currentStuff->ClearFromStep(1);
        currentStuff->UpdateDisplay();
    }
}

void ToothReferencePage::DeleteReference(int id, bool withUndo)
{
    if (ReferenceStuff* stuff = FindStuff(id)) {
        if (withUndo) m_host.AddUndoData(RecordOf(id, supernumeraryRow));
        Refs().Remove(id);
        referenceStuffs.erase(std::remove(referenceStuffs.begin(), referenceStuffs.end(), stuff), referenceStuffs.end());
        if (currentStuff == stuff) currentStuff = nullptr;
        delete stuff;
        m_host.Redraw(true, false);
    }
    DeletePreviewStuff(id);
    ForgetNumbering(id);
}

void ToothReferencePage::DeletePreviewStuff(int id)
{
    const auto it = previewStuffs.find(id);
    if (it == previewStuffs.end()) return;
    TeethCutStuff* preview = it->second;
    previewStuffs.erase(it);
    delete preview;
    m_host.Redraw(true, false);
}

TeethCutStuff* ToothReferencePage::AdoptPreview(int id, std::unique_ptr<TeethCutStuff> preview, bool visible)
{
    DeletePreviewStuff(id);
    auto display = std::make_unique<CutLinePreview>();
    display->ShowInView(&m_host);
    display->SetVisible(visible);
    preview->SetDisplay(std::move(display));
    TeethCutStuff* raw = preview.release();
    previewStuffs[id] = raw;
    return raw;
}

void ToothReferencePage::DeletePreviewStuffs()
{
    for (auto& [id, preview] : previewStuffs) delete preview;
    previewStuffs.clear();
}

void ToothReferencePage::DeleteReferenceStuffs()
{
    while (!referenceStuffs.empty()) {
        delete referenceStuffs.back();
        referenceStuffs.pop_back();
    }
    currentStuff = nullptr;
    DeletePreviewStuffs();
}

void ToothReferencePage::ClearSavedReferences()
{
    while (!savedReferences.empty()) {
        delete savedReferences.back();
        savedReferences.pop_back();
    }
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
    for (const CrownCheck& check : m_crownChecks)
        if (const std::string t = CrownCheckText(check); !t.empty()) checks += "\n" + t;
    if (!checks.empty()) section(toothref::kCrownChecksHead + checks);
    // The numbers that do not fit the arch.
    if (const std::string numbering = NumberingText(); !numbering.empty()) section(numbering);
    if (!open.empty()) {
        std::string part = kIncompleteHead;
        for (const ZtToothRef* ref : open) part += "\n牙位" + ref->GetFDIEx().toString(0) + " 缺少" + ReferenceGaps(*ref);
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
    if (!FinishPreviewLines()) return false;
    if (const std::string open = IncompleteReferencesText(); !open.empty()) {
        ZT_LOG_INFO(ztlog::Morvik(), "the reference page's finish asks: " << open);
        if (!m_host.AskYesNo(open)) return false;
    }
    FinishCurrentStuff();
    Refs().PostProcess();
    for (const auto& [id, preview] : previewStuffs) {
        if (!preview || !preview->GetReference()) continue;
        SavedLines().Set(preview->GetReference()->GetID(), *preview->GetCutLine());
    }
    return true;
}

namespace {
// Every point of the reference lies inside the crown `tooth` holds: each of
// its faces is the crown's.
bool PointsInsideCrown(const ZtJaw& jaw, const ZtToothRef& ref, const std::vector<int>& owner, int tooth)
{
    std::vector<int> faces;
    for (const ZtVertex& v : ref.GetRelatedVtxs()) {
        if (!jaw.IsValidVtx(v.GetVtxId())) return false;
        jaw.GetAdjacentFaces(v.GetVtxId(), faces);
        for (int f : faces)
            if (f < 0 || size_t(f) >= owner.size() || owner[size_t(f)] != tooth) return false;
    }
    return true;
}
}  // namespace

bool ToothReferencePage::FinishPreviewLines()
{
    // The previews were each solved round their own tooth while teeth were
    // still being clicked: with every tooth of the jaw known, the crowns of
    // the whole arch are solved once. A reference whose points no longer lie
    // inside its crown, or that its preview left incomplete, takes the points
    // its crown proposes; a tooth the partition gives no crown loses its
    // preview (no line is kept for it) and is named before the page finishes.
    struct Arch
    {
        ZtJaw* jaw = nullptr;
        std::vector<ZtToothRef*> refs;
        std::vector<ztseg::CrownTooth> teeth;
        std::vector<std::unique_ptr<ZtToothRef>> copies;
        ztseg::CrownPartitionResult cut;
        std::vector<ztseg::ToothPreview> previews;
    };
    std::vector<Arch> arches;
    {
        std::set<ZtJaw*> jaws;
        for (const ReferenceStuff* stuff : referenceStuffs)
            if (stuff && stuff->GetToothRef() && stuff->GetToothRef()->GetOwnJaw())
                jaws.insert(stuff->GetToothRef()->GetOwnJaw());
        for (ZtJaw* jaw : jaws) {
            Arch a;
            a.jaw = jaw;
            a.teeth = CrownTeethOfJaw(Refs(), *jaw, &a.refs);
            if (a.teeth.empty()) continue;
            for (ZtToothRef* ref : a.refs) a.copies.push_back(std::make_unique<ZtToothRef>(*ref));
            arches.push_back(std::move(a));
        }
    }
    m_crownChecks.clear();
    m_numbering.clear();
    if (arches.empty()) return true;
    const double depth = ZtConfigMgr::GetInstance().GetDoubleValue(CFG_CUT_TOOTH_DEEP);
    const bool solved = m_host.RunWaiting(toothref::kFinishWaitText, [&](const std::function<bool()>& cancelled) {
        for (Arch& a : arches) {
            const std::shared_ptr<const ztseg::CrownGraph> graph = m_crownGraphs->Get(*a.jaw);
            if (!graph) continue;
            a.cut = ztseg::PartitionCrowns(*a.jaw, *graph, a.teeth, {}, cancelled);
            if (a.cut.Cancelled() || cancelled()) return false;
            ZT_LOG_INFO(ztlog::Morvik(), a.cut.log);
            a.previews.resize(a.teeth.size());
            for (size_t i = 0; i < a.teeth.size(); ++i) {
                if (a.cut.teeth[i].status != ztseg::CrownStatus::Cut) continue;
                ztseg::ArchPreview arch;
                arch.teeth = a.teeth;
                arch.index = i;
                arch.graph = graph;
                arch.cut = &a.cut;
                ztseg::BuildToothPreview(*a.copies[i], depth, a.previews[i], &arch);
                if (cancelled()) return false;
            }
        }
        return true;
    });
    if (!solved) return false;
    for (Arch& a : arches) {
        if (a.cut.teeth.size() != a.refs.size()) continue;
        for (size_t i = 0; i < a.refs.size(); ++i) {
            ZtToothRef* ref = a.refs[i];
            const int id = ref->GetID();
            const ztseg::CrownToothResult& tooth = a.cut.teeth[i];
            CrownCheck check;
            check.id = id;
            check.status = tooth.status;
            check.other = tooth.other >= 0 && size_t(tooth.other) < a.teeth.size() ? a.teeth[size_t(tooth.other)].id : -1;
            // A point on the gum is named by the arch's checks, far from every crown.
            check.gumClick = -1;
            check.clickDistance = tooth.clickDistance;
            check.where = tooth.core >= 0 ? a.jaw->GetPos(tooth.core) : tooth.top;
            m_crownChecks.push_back(check);
            if (tooth.status != ztseg::CrownStatus::Cut || tooth.line.IsEmpty()) {
                DeletePreviewStuff(id);
                continue;
            }
            if (!ref->IsComplete() || !PointsInsideCrown(*a.jaw, *ref, a.cut.owner, int(i)) || !previewStuffs.count(id)) {
                ApplyPreview(id, a.previews[i]);
                RefreshSlotState(id);
            }
            const auto it = previewStuffs.find(id);
            if (it == previewStuffs.end() || !it->second) continue;
            ZtCutLine& line = *it->second->GetCutLine();
            line.SetBorderVtx(tooth.line.GetBorderVtx());
            line.SetBorderVtxType(tooth.line.GetBorderVtxType());
        }
    }
    // The numbers against the arch, each jaw's crowns as solved.
    for (const Arch& a : arches)
        if (a.cut.teeth.size() == a.teeth.size()) CheckNumbering(*a.jaw, a.teeth, a.cut);
    MarkCrownChecks();
    return true;
}

// The references of page entry come back exactly: those made since go, the
// others take their saved contents, each under its own id.
void ToothReferencePage::RevertAll()
{
    FinishCurrentStuff();
    ZtToothRefStore& mgr = Refs();
    std::vector<int> saved;
    for (const ZtToothRef* r : savedReferences) saved.push_back(r->GetID());
    for (const auto& [id, ref] : mgr.GetAll())
        if (std::find(saved.begin(), saved.end(), id) == saved.end()) {
            // Its display and preview go first: they point to it.
            if (ReferenceStuff* stuff = FindStuff(id)) {
                referenceStuffs.erase(std::remove(referenceStuffs.begin(), referenceStuffs.end(), stuff),
                                      referenceStuffs.end());
                if (currentStuff == stuff) currentStuff = nullptr;
                delete stuff;
            }
            DeletePreviewStuff(id);
            mgr.Remove(id);
        }
    while (!savedReferences.empty()) {
        ZtToothRef* copy = savedReferences.back();
        if (ZtToothRef* live = mgr.Get(copy->GetID()))
            *live = *copy;
        else
            mgr.Add(std::make_unique<ZtToothRef>(*copy));
        delete copy;
        savedReferences.pop_back();
    }
}

void ToothReferencePage::Undo()
{
    if (!m_started) return;
    m_host.UndoNewest();
    m_host.Redraw(true, false);
}
