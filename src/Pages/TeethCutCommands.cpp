// The commands of the crown-cut page: extraction of all lines, the join of a
// closed line with its neighbours, smoothing, the consistency check, clearing,
// the crown cut, Apply, the AboutToSave hook with the cut-line autosave, and
// the lines the page starts with (from the teeth of the case or from the
// cut-line autosave).
#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

#include "ArchNumbering.h"
#include "AutoCutAllTeeth.h"
#include "AutoSaveMgr.h"
#include "CrownGum.h"
#include "CutLineAutosave.h"
#include "CutLineEdits.h"
#include "TeethCutAutosaveFile.h"
#include "TeethCutPage.h"
#include "ToolPageKit.h"
#include "TeethCutTexts.h"
#include "ToothFaceIndex.h"
#include "VarnelloSettings.h"
#include "ZtAdjacentRegion.h"
#include "ZtConfigMgr.h"
#include "ZtLogger.h"
#include "ZtModel.h"
#include "ZtToothCutCommandV2.h"

using namespace teethcut;

namespace {

const char* const kMsgSmoothLimit = "已经达到了光滑限制";
const char* const kMsgOpenLinesTeeth = "部分切牙线未封闭，切分失败！\n请检查以下牙齿: ";
const char* const kMsgNoTooth = "基准为 %s 未创建牙齿";
// What the wait dialog says while every tooth's outline is extracted.
const char* const kMsgExtractingCutLines = "正在提取切牙线";

std::string FdiText(int fdiId) { return ZtFDI::FromID(fdiId).toString(0); }

// Restores the autosave's enabled state of the start of a scope.
class AutoSaveState
{
public:
    explicit AutoSaveState(AutoSaveMgr& service) : m_service(service), m_enabled(service.IsEnabled()) {}
    ~AutoSaveState() { m_service.SetEnabled(m_enabled); }
    AutoSaveState(const AutoSaveState&) = delete;
    AutoSaveState& operator=(const AutoSaveState&) = delete;

private:
    AutoSaveMgr& m_service;
    bool m_enabled;
};

}  // namespace

// ----- extraction --------------------------------------------------------------------------------

bool TeethCutPage::ExtractCutLines()
{
    // Every tooth's outline takes a while on a large jaw: the extraction runs
    // behind the wait dialog, and its cancel keeps the page as it was.
    const double depth = ZtConfigMgr::GetInstance().GetDoubleValue(CFG_CUT_TOOTH_DEEP);
    const CutEditMode before = *m_mode;
    ztseg::CutLineSet::Extraction made = m_set.Extract(depth, [this](const std::function<bool(const ZtCancelCheck&)>& work) {
        return m_host.RunWaiting(kMsgExtractingCutLines,
                                 [&](const std::function<bool()>& cancelled) { return work(cancelled); });
    });
    if (made.cancelled) return false;
    if (made.done || !made.lines.empty()) HideFaultMarkers();
    if (!made.log.empty()) ZT_LOG_INFO(ztlog::Morvik(), made.log);
    // The lines of the teeth before the one that stopped the extraction are
    // kept; the user learns which tooth needs its side points (a hint of
    // what to do next, in an information box).
    if (!made.done) m_host.ShowInfo(std::string(AutoCutFailureMessage()) + FdiText(made.failedToothId));
    // The lines there were deleted: the page stands as after a line deleted.
    if (made.replaced) *m_mode = MODE_LINE_SELECTED;
    PushRecord(std::move(made.deleted), before);
    if (made.record) {
        PushRecord(std::move(made.record));
        m_host.Redraw(true, false);
    }
    return made.done;
}

// ----- the join of a closed line with its neighbours ------------------------------------------

void TeethCutPage::ShareBorderWithNeighbours(TeethCutStuff* p)
{
    if (!p) return;
    for (TeethCutStuff* b : m_set.SameJawLines(p)) {
        ZtCutLine& P = *p->GetCutLine();
        ZtCutLine& B = *b->GetCutLine();
        if (P.GetPtCenter().DistanceToPoint(B.GetPtCenter()) > kEditReach) continue;
        std::vector<std::pair<int, int>> pairs;
        for (int i = 0; i < P.Size(); ++i) {
            if (P.GetTypeByIndex(i) != ZT_PT_CONTROL) continue;
            int j = -1;
            const double d = b->NearestControlPoint(P.GetBorderPts()[size_t(i)], j);
            if (j != -1 && d < kShareDistance) pairs.emplace_back(i, j);
        }
        if (pairs.size() < 2) continue;
        const auto [i0, j0] = pairs.front();
        const auto [i1, j1] = pairs.back();
        const int w0 = B.GetIdByIndex(j0), w1 = B.GetIdByIndex(j1);
        if (w0 == w1 || P.ToIndex(w0) >= 0 || P.ToIndex(w1) >= 0) continue;
        int o = j0, t = j1;
        if (o > t) std::swap(o, t);
        if (t - o > B.Size() / 2) std::swap(o, t);
        bool adjacentInArc = false;
        for (int k = o;; k = (k + 1) % B.Size()) {
            if (B.GetTypeByIndex(k) == ZT_PT_ADJACENT) adjacentInArc = true;
            if (k == t) break;
        }
        if (adjacentInArc) continue;
        const int v0 = P.GetIdByIndex(i0), v1 = P.GetIdByIndex(i1);
        p->MoveControlPoint(v0, w0);
        p->MoveControlPoint(v1, w1);
        for (const auto& [w, j] : {std::pair<int, int>{w0, j0}, std::pair<int, int>{w1, j1}}) {
            b->SetPointType(w, false, ZT_PT_ADJACENT);
            p->SetPointType(w, false, ZT_PT_ADJACENT);
            const int at = P.ToIndex(w, false);
            if (at >= 0) m_set.sharedPoints.emplace_back(P.GetQdVexByIndex(at), p, b, at, j);
        }
        m_set.CopySharedStretch(b, p);
        for (int k = (o + 1) % B.Size(); k != t; k = (k + 1) % B.Size()) {
            if (B.GetTypeByIndex(k) != ZT_PT_CONTROL) continue;
            const int v = B.GetIdByIndex(k);
            b->SetPointType(v, false, ZT_PT_ADJACENT);
            p->SetPointType(v, false, ZT_PT_ADJACENT);
            const int at = P.ToIndex(v, false);
            if (at >= 0) m_set.sharedPoints.emplace_back(P.GetQdVexByIndex(at), p, b, at, k);
        }
        // The copied stretch may meet the line's own way elsewhere: the cut
        // takes no line that passes a point twice.
        ztseg::RemoveRepeatedPoints(P);
        m_set.RefreshSharedIndices({b, p});
        // A shared point the removal took off p is shared no more: it stays
        // a control point on b.
        for (auto it = m_set.sharedPoints.begin(); it != m_set.sharedPoints.end();) {
            if (it->Refers(p) && it->Refers(b) && (it->GetIndexOn(p) < 0 || it->GetIndexOn(b) < 0)) {
                if (const int at = it->GetIndexOn(b); at >= 0) B.SetBorderVtxType(at, ZT_PT_CONTROL);
                it = m_set.sharedPoints.erase(it);
            } else {
                ++it;
            }
        }
        p->UpdateBorderPolyline();
        b->UpdateBorderPolyline();
    }
}

// ----- smoothing and the check ------------------------------------------------------------------

void TeethCutPage::SmoothCutLines(const std::vector<TeethCutStuff*>& lines)
{
    if (lines.empty()) return;
    // Faulty lines are not smoothed: the check's tip says what is wrong.
    if (CheckCutLines(true, nullptr, true) < 0) return;
    const bool one = lines.size() == 1;
    std::vector<ZtUndoData*> group;
    for (TeethCutStuff* line : lines) {
        if (line->GetCutLine()->GetSmoothTime() >= kSmoothLimit) {
            if (one) m_host.ShowPageTip(kMsgSmoothLimit, kTipMilliseconds);
            continue;
        }
        std::vector<TeethCutStuff*> neighbours;
        for (const SharedBorderPoint& s : m_set.SharedPointsOf(line))
            if (TeethCutStuff* o = s.GetOtherLine(line);
                o && std::find(neighbours.begin(), neighbours.end(), o) == neighbours.end())
                neighbours.push_back(o);
        group.push_back(m_set.RecordBorder(line, false).release());
        for (TeethCutStuff* nb : neighbours) group.push_back(m_set.RecordBorder(nb, false).release());
        if (line->SmoothBorder(TeethCutStuff::kSmoothFactor) != ztseg::Status::Done && one)
            m_host.ShowPageTip(kMsgSmoothLimit, kTipMilliseconds);
        for (TeethCutStuff* nb : neighbours) m_set.CopySharedStretch(line, nb);
    }
    if (!group.empty()) PushRecord(std::make_unique<MultiUndoData>(group));
}

namespace {

// The worst fault of one line (duplicate adjacent points before duplicate
// points before wrong adjacent points): its code (0 none, -1, -2, -3), its
// message and the border index where it lies; `wrong` gets the indices of the
// line's wrong adjacent points.
struct LineFault
{
    int code = 0;
    int index = -1;
    std::string text;
};

LineFault CheckLine(const TeethCutStuff& line, const std::vector<int>& shared, std::vector<int>& wrong)
{
    const ZtCutLine& cut = *line.GetCutLine();
    int duplicate = -1, duplicateAdjacent = -1;
    wrong.clear();
    std::vector<int> seen, seenAdjacent;
    for (int i = 0; i < cut.Size(); ++i) {
        const int id = cut.GetIdByIndex(i);
        if (duplicate < 0 && std::find(seen.begin(), seen.end(), id) != seen.end()) duplicate = i;
        seen.push_back(id);
        if (cut.GetTypeByIndex(i) != ZT_PT_ADJACENT) continue;
        if (duplicateAdjacent < 0 && std::find(seenAdjacent.begin(), seenAdjacent.end(), id) != seenAdjacent.end())
            duplicateAdjacent = i;
        seenAdjacent.push_back(id);
        if (std::find(shared.begin(), shared.end(), id) == shared.end()) wrong.push_back(i);
    }
    const std::string tooth = "牙位" + std::to_string(line.GetReference() ? line.GetReference()->GetFDI() : 0);
    LineFault fault;
    if (duplicateAdjacent >= 0)
        fault = {-1, duplicateAdjacent, tooth + " 切分线有重复点邻接点"};
    else if (duplicate >= 0)
        fault = {-2, duplicate, tooth + " 切分线有重复点"};
    else if (!wrong.empty())
        fault = {-3, wrong.front(), tooth + " 切分线有错误的邻接点"};
    return fault;
}

}  // namespace

int TeethCutPage::CheckCutLines(bool all, std::map<TeethCutStuff*, std::vector<int>>* wrongAdjacent, bool show,
                                std::string* message)
{
    std::vector<int> shared;
    for (const SharedBorderPoint& s : m_set.sharedPoints) shared.push_back(s.GetVertex().GetVtxId());
    std::vector<TeethCutStuff*> lines;
    if (all) {
        lines = m_set.newLines;
        lines.insert(lines.end(), m_set.toothLines.begin(), m_set.toothLines.end());
        ztseg::CutLineSet::SortByArchOrder(lines);
    } else if (m_set.selectedLine) {
        lines.push_back(m_set.selectedLine);
    } else {
        return 0;
    }
    int code = 0;
    std::string text;
    HideFaultMarkers();
    for (TeethCutStuff* line : lines) {
        std::vector<int> wrong;
        const LineFault fault = CheckLine(*line, shared, wrong);
        if (wrongAdjacent && !wrong.empty()) (*wrongAdjacent)[line] = wrong;
        if (fault.code < 0) {
            code = fault.code;
            text = fault.text;
        }
        const bool faulty = fault.code < 0;
        if (faulty && show) {
            // The user sees where: the point is marked on the line.
            faultMarker.SetPos(line->GetCutLine()->GetBorderPts()[size_t(fault.index)]);
            faultMarker.SetVisible(true);
            m_host.Redraw(true, false);
        }
        if (show) {
            m_host.ShowPageTip(faulty ? text : std::string(), kTipMilliseconds);
            if (faulty) break;
        }
    }
    if (message) *message = text;
    return code;
}

// ----- clearing and the cut ------------------------------------------------------------------------

void TeethCutPage::ClearCutStuffs()
{
    HideFaultMarkers();
    PushRecord(m_set.DeleteAll());
    *m_mode = MODE_LINE_SELECTED;
}

ZtPoint TeethCutPage::UncutMarkerPlace(const TeethCutStuff* line, const ZtToothRef* ref) const
{
    // Where a tooth without a place of failure is marked: its reference's mid
    // vertex, on its crown; else its line's first point; else the middle of
    // its tooth side.
    if (ref) {
        const ZtVertex mid = ref->GetMidCurve()->GetMidVtx();
        if (mid.IsValid()) return mid.GetPos();
    }
    if (line && !line->GetCutLine()->IsEmpty()) return line->GetCutLine()->GetBorderPts().front();
    if (ref && ref->GetToothSide()) {
        const auto side = ref->GetToothSide()->GetAllRefVtx();
        if (!side.empty()) {
            ZtVector sum;
            for (const auto& [v, dir] : side) sum += v.GetPos().ToVector();
            return ZtPoint(sum / double(side.size()));
        }
    }
    return line ? line->GetCutLine()->GetPtCenter() : ZtPoint();
}

void TeethCutPage::MarkUncut(const ZtPoint& where, const std::string& tooth)
{
    // Drawn over the scan, so that a mark on a crown's far side shows too,
    // with the tooth's number beside it.
    ZtAuxPoint& marker = cutFaultMarkers.emplace_back();
    marker.SetColor(faultMarker.GetColor());
    marker.SetStyle(AUX_POINT_CROSS);
    marker.SetPos(where);
    marker.SetIsFront(true);
    marker.SetVisible(true);
    ZtAuxText& label = cutFaultLabels.emplace_back();
    label.SetColor(faultMarker.GetColor());
    label.SetTextType(AUX_TEXT_BESIDE);
    label.SetTextPos(where);
    label.SetText(tooth);
    label.SetSize(kFaultLabelPixels);
    label.SetIsFront(true);
    label.SetVisible(true);
}

bool TeethCutPage::CutCrownsInBackground(const std::set<const TeethCutStuff*>& leftAlone, CrownCuts& out)
{
    // Read here: which lines are cut, their jaws, the teeth's numbers. The
    // rest is read and copied on the worker (the page changes none of it
    // meanwhile).
    std::vector<const TeethCutStuff*> recut, fresh;
    for (TeethCutStuff* line : m_set.toothLines)
        if (!leftAlone.count(line)) recut.push_back(line);
    for (TeethCutStuff* line : m_set.newLines)
        if (!leftAlone.count(line)) fresh.push_back(line);
    std::set<ZtJaw*> jaws;
    for (const auto* list : {&recut, &fresh})
        for (const TeethCutStuff* line : *list)
            if (ZtJaw* jaw = line->GetJaw()) jaws.insert(jaw);
    // The arch check after the cut: every jaw of the case, each face's owner
    // as a tooth id (the teeth of the case by their entity, a line's new
    // crown by its reference).
    std::vector<ZtJaw*> checked;
    std::map<int, int> toothIdOf;
    if (ZtModel* model = Model()) {
        for (bool upper : {true, false})
            if (ZtJaw* jaw = model->GetJaw(upper); jaw && !jaw->IsDeleted()) {
                jaws.insert(jaw);
                checked.push_back(jaw);
            }
        for (const ZtTooth* t : model->GetTeeth())
            if (t && !t->IsDeleted()) toothIdOf[t->GetID()] = t->GetFDI();
    }
    for (ZtJaw* jaw : jaws) ztseg::FaceToothIndex(*jaw);  // one entry per face
    const TeethCutStuff* selected = m_set.selectedLine;
    const ZtToothRefStore& refs = m_set.Refs();
    const double depth = ZtConfigMgr::GetInstance().GetDoubleValue(CFG_CUT_TOOTH_DEEP);
    return m_host.RunLong([&](const std::function<bool()>& cancelled) {
        // The jaws' face owners as the passes find them: the teeth cut again
        // let go of their faces first (a selected line has already).
        std::map<const ZtJaw*, std::vector<int>> owners;
        for (ZtJaw* jaw : jaws) owners.emplace(jaw, jaw->GetFace2ToothIndex());
        const auto ownersOf = [&](const TeethCutStuff* line) -> std::vector<int>* {
            const auto it = owners.find(line->GetJaw());
            return it != owners.end() ? &it->second : nullptr;
        };
        const auto mark = [](std::vector<int>* index, const std::vector<int>& faces, int owner) {
            if (!index) return;
            for (int f : faces)
                if (f >= 0 && size_t(f) < index->size()) (*index)[size_t(f)] = owner;
        };
        // A face a new tooth takes (its id comes later): kTaken less the
        // line's place among the new lines.
        constexpr int kTaken = 0x7FFFFFFF;
        for (const TeethCutStuff* line : recut) mark(ownersOf(line), line->GetFaceIds(), -1);
        // Re-cuts first, in list order; the first that fails ends them, and
        // the lines from it on keep their teeth's faces.
        for (size_t k = 0; k < recut.size(); ++k) {
            if (cancelled()) return;
            const TeethCutStuff* line = recut[k];
            std::vector<int>* index = ownersOf(line);
            ztseg::CrownCutResult cut = index ? line->ComputeCut(*index) : ztseg::CrownCutResult();
            const bool done = cut.status == ztseg::Status::Done && line->GetTooth();
            if (done) {
                const ZtTooth& tooth = *line->GetTooth();
                mark(index, cut.faces, tooth.GetID());
                toothIdOf[tooth.GetID()] = line->GetReference()->GetFDI();
                out.before.emplace(std::piecewise_construct, std::forward_as_tuple(line),
                                   std::forward_as_tuple(tooth, ZtMeshSnapshot(tooth, ZtMeshSnapshot::Geometry)));
            }
            out.cuts.emplace(line, std::move(cut));
            if (done) continue;
            for (size_t r = k; r < recut.size(); ++r)
                if (recut[r] != selected)
                    mark(ownersOf(recut[r]), recut[r]->GetFaceIds(),
                         recut[r]->GetTooth() ? recut[r]->GetTooth()->GetID() : kTaken);
            break;
        }
        // Then the new lines, each taking its faces from the ones after it.
        for (size_t k = 0; k < fresh.size(); ++k) {
            if (cancelled()) return;
            const TeethCutStuff* line = fresh[k];
            std::vector<int>* index = ownersOf(line);
            ztseg::CrownCutResult cut = index ? line->ComputeCut(*index) : ztseg::CrownCutResult();
            if (cut.status == ztseg::Status::Done) {
                mark(index, cut.faces, kTaken - int(k));
                toothIdOf[kTaken - int(k)] = line->GetReference()->GetFDI();
            }
            out.cuts.emplace(line, std::move(cut));
        }
        for (const ZtJaw* jaw : checked) {
            if (cancelled()) return;
            std::vector<int>& toothOfFace = owners.at(jaw);  // its owners are not needed any more
            for (int& owner : toothOfFace) {
                const auto it = toothIdOf.find(owner);
                owner = it != toothIdOf.end() ? it->second : -1;
            }
            for (ztseg::NumberingFinding& f : ztseg::CheckCutTeeth(*jaw, refs, toothOfFace))
                out.numbering.push_back(std::move(f));
            if (cancelled()) return;
            for (ztseg::CrownGumFinding& g : ztseg::CutTeethThatMayHoldGum(*jaw, refs, toothOfFace, depth))
                out.gum.push_back(std::move(g));
        }
    });
}

bool TeethCutPage::CutTeeth(bool tell)
{
    m_cutReport.clear();
    m_uncutTeeth.clear();
    ZtModel* model = Model();
    if (!model) return false;
    // The cut changes the case model: no autosave may be writing it meanwhile.
    const AutoSaveState restore(m_host.AutoSave());
    m_host.WaitForAutoSaveIdle();
    HideFaultMarkers();

    // What the cut leaves alone or could not do, by line; the report names
    // every tooth, each under the kind of its failure, in this order.
    enum Section { OPEN, FAULT, OVERLAP, TOO_LARGE, OUTSIDE, GAP, SECTIONS };
    struct Named
    {
        Section section;
        TeethCutStuff* line;
        std::string text;  // a faulty line's own message
    };
    std::vector<Named> named;
    std::set<const TeethCutStuff*> leftAlone;
    const auto name = [&](Section section, TeethCutStuff* line, const ZtPoint& where, std::string text = {}) {
        named.push_back({section, line, std::move(text)});
        MarkUncut(where, line->GetReference() ? line->GetReference()->GetFDIEx().toString(0) : std::string());
    };
    // Open lines (a line still drawn, an empty one) are not cut; the others are.
    for (TeethCutStuff* line : m_set.newLines)
        if (!line->IsClosed()) {
            leftAlone.insert(line);
            name(OPEN, line, UncutMarkerPlace(line, line->GetReference()));
        }
    // A line the check finds faulty (a repeated point, a wrong adjacent point) is not cut either.
    {
        std::vector<int> shared;
        for (const SharedBorderPoint& s : m_set.sharedPoints) shared.push_back(s.GetVertex().GetVtxId());
        std::vector<TeethCutStuff*> lines = m_set.newLines;
        lines.insert(lines.end(), m_set.toothLines.begin(), m_set.toothLines.end());
        ztseg::CutLineSet::SortByArchOrder(lines);
        for (TeethCutStuff* line : lines) {
            if (leftAlone.count(line)) continue;
            std::vector<int> wrong;
            const LineFault fault = CheckLine(*line, shared, wrong);
            if (fault.code >= 0) continue;
            leftAlone.insert(line);
            name(FAULT, line, line->GetCutLine()->GetBorderPts()[size_t(fault.index)], fault.text);
        }
    }

    const auto sectionOf = [](ztseg::Status status) {
        switch (status) {
        case ztseg::Status::Overlap: return OVERLAP;
        case ztseg::Status::TooLarge: return TOO_LARGE;
        case ztseg::Status::ReferenceOutside: return OUTSIDE;
        case ztseg::Status::BorderGap: return GAP;
        default: return SECTIONS;  // no seed, no reference: named with the references without a tooth
        }
    };
    const auto nameFailure = [&](const TeethCutStuff::ToothCutResult& cut, TeethCutStuff* line) {
        const Section section = sectionOf(cut.status);
        if (section == SECTIONS) return;
        name(section, line, cut.hasWhere ? cut.where : UncutMarkerPlace(line, line->GetReference()));
    };

    // The crowns are cut on a worker first; the passes below take them in.
    CrownCuts worked;
    std::map<const TeethCutStuff*, ztseg::CrownCutResult>& cuts = worked.cuts;
    if (!CutCrownsInBackground(leftAlone, worked)) {
        HideFaultMarkers();  // cancelled: nothing changed
        return false;
    }
    const auto cutOf = [&](TeethCutStuff* line) {
        const auto it = cuts.find(line);
        return it != cuts.end() ? line->TakeCut(std::move(it->second)) : line->BuildToothFromCutLine();
    };

    std::vector<ZtUndoData*> group;
    for (TeethCutStuff* line : m_set.toothLines)
        if (!line->IsSelected() && !leftAlone.count(line)) line->ReleaseFaces();
    // Re-cut of the teeth the page has; the first failure ends the pass, and
    // the lines not cut again take their faces back.
    for (size_t k = 0; k < m_set.toothLines.size(); ++k) {
        TeethCutStuff* line = m_set.toothLines[k];
        if (leftAlone.count(line)) continue;
        // The tooth takes its new crown through the kit's runner: one refresh,
        // and its record in this cut's undo step. What the records keep of
        // the tooth as it stood was copied on the worker.
        ToolPageEditOptions recut;
        recut.group = &group;
        std::vector<ZtMeshSnapshot> snapshot;
        if (const auto it = worked.before.find(line); it != worked.before.end()) {
            group.push_back(m_set.RecordToothReplaced(line, std::move(it->second.first)).release());
            snapshot.push_back(std::move(it->second.second));
            recut.snapshots = &snapshot;
        } else {
            group.push_back(m_set.RecordToothReplaced(line).release());
        }
        TeethCutStuff::ToothCutResult cut;
        RunMeshesEdit(m_host, {line->GetTooth()}, ZtMeshSnapshot::Geometry,
                      [&] {
                          cut = cutOf(line);
                          ZtOpResult r;
                          const bool done = cut.status == ztseg::Status::Done;
                          r.status = done ? ZtOpStatus::Ok : ZtOpStatus::Failed;
                          r.changes = done ? ZT_MESH_FACES : ZT_MESH_UNCHANGED;
                          r.log = cut.log;
                          return r;
                      },
                      recut);
        if (cut.status != ztseg::Status::Done || !line->GetTooth()) {
            nameFailure(cut, line);
            for (size_t r = k; r < m_set.toothLines.size(); ++r)
                if (m_set.toothLines[r] != m_set.selectedLine && !leftAlone.count(m_set.toothLines[r])) m_set.toothLines[r]->MarkFaces();
            break;
        }
        ZtTooth* tooth = line->GetTooth();
        tooth->SetVisible(IsDentitionVisible(tooth));
        line->SetSelected(false);
    }
    std::vector<TeethCutStuff*> moved;
    for (TeethCutStuff* line : m_set.newLines) {
        if (leftAlone.count(line)) continue;
        TeethCutStuff::ToothCutResult cut = cutOf(line);
        if (!cut.newTooth) {
            nameFailure(cut, line);
            continue;
        }
        ZtTooth* tooth = cut.newTooth.release();
        tooth->SetVisible(IsDentitionVisible(tooth));
        // The model numbers the tooth; the faces are marked with that number
        // and the undo record keeps it.
        ShowToothInView(tooth);
        line->MarkFaces();
        group.push_back(m_set.RecordToothMade(line).release());
        moved.push_back(line);
    }
    for (bool upper : {true, false})
        if (ZtGum* gum = model->GetGum(upper)) {
            gum->SetReCalc(true);
            m_host.UpdateGumItem(gum->GetID(), gum->IsVisible(), true);
        }
    if (!group.empty()) PushRecord(std::make_unique<MultiUndoData>(group));
    for (TeethCutStuff* line : moved) {
        line->SetSelected(false);
        m_set.toothLines.push_back(line);
        m_set.newLines.erase(std::remove(m_set.newLines.begin(), m_set.newLines.end(), line), m_set.newLines.end());
    }

    // The report: each kind of failure with its teeth, in the order above.
    std::set<int> namedIds;
    const auto toothText = [&](const TeethCutStuff* line) {
        const ZtToothRef* ref = line->GetReference();
        if (!ref) return std::string("?");
        if (namedIds.insert(ref->GetID()).second) m_uncutTeeth.push_back(ref->GetID());
        return ref->GetFDIEx().toString(0);
    };
    std::string report;
    const auto addLine = [&](const std::string& text) { report += (report.empty() ? "" : "\n") + text; };
    for (Section section : {OPEN, FAULT, OVERLAP, TOO_LARGE, OUTSIDE, GAP}) {
        if (section == FAULT) {
            // A faulty line's own message names its tooth.
            for (const Named& n : named)
                if (n.section == FAULT) {
                    toothText(n.line);
                    addLine(n.text);
                }
            continue;
        }
        std::string teeth;
        for (const Named& n : named)
            if (n.section == section) teeth += toothText(n.line) + " ";
        if (teeth.empty()) continue;
        const char* head = section == OPEN ? kMsgOpenLinesTeeth
                                           : CutFailureMessage(section == OVERLAP     ? ztseg::Status::Overlap
                                                               : section == TOO_LARGE ? ztseg::Status::TooLarge
                                                               : section == OUTSIDE   ? ztseg::Status::ReferenceOutside
                                                                                      : ztseg::Status::BorderGap);
        addLine(head + teeth);
    }
    // References without a tooth that no line above names: lines never made,
    // deleted, or whose cut found no seed.
    {
        const std::vector<ZtTooth*> teeth = model->GetTeeth();
        std::string missing;
        std::vector<const ZtToothRef*> refs;
        for (const auto& [id, ref] : Refs().GetAll()) {
            if (!ref || ref->GetToothKind() == TOOTH_KIND_MISSING || namedIds.count(id)) continue;
            if (std::any_of(teeth.begin(), teeth.end(), [id = id](const ZtTooth* t) { return t->GetFDI() == id; }))
                continue;
            missing += (missing.empty() ? "" : " ") + FdiText(id);
            m_uncutTeeth.push_back(id);
            namedIds.insert(id);
            TeethCutStuff* line = nullptr;
            for (TeethCutStuff* l : m_set.newLines)
                if (l->GetReference() == ref) line = l;
            MarkUncut(UncutMarkerPlace(line, ref), FdiText(id));
        }
        if (!missing.empty()) {
            char text[512];
            std::snprintf(text, sizeof text, kMsgNoTooth, missing.c_str());
            addLine(text);
        }
    }
    // The numbers of the teeth the case now holds against the arch (checked
    // on the worker): told with the cut, each marked where it is.
    std::string numbering, gum;
    for (const ztseg::NumberingFinding& f : worked.numbering) {
        ZT_LOG_INFO(ztlog::Morvik(), "arch check after the crown cut: " << f.log);
        numbering += "\n" + f.text;
        const bool uncut = f.kind == ztseg::NumberingKind::CrownNotCut || f.kind == ztseg::NumberingKind::CrownBeyondEnd;
        MarkUncut(f.where, FdiText(uncut && f.missing >= 0 ? f.missing : f.tooth) + (uncut ? "?" : ""));
    }
    // The crowns that may hold gum: named, and marked where they reach beyond their margin.
    for (const ztseg::CrownGumFinding& g : worked.gum) {
        gum += (gum.empty() ? "" : "\n") + ztseg::MayHoldGumText(g.fdi);
        MarkUncut(g.where, FdiText(g.id));
    }
    if (!numbering.empty()) addLine(ztseg::kArchCheckHead + numbering);
    m_cutReport = report;
    if (!gum.empty()) ZT_LOG_INFO(ztlog::Morvik(), "crown cut: " << gum);
    if (report.empty()) {
        // The crowns were cut: the ones that may hold gum are told at the cursor.
        if (!gum.empty() && tell) m_host.ShowPageTip(gum, kTipMilliseconds);
        m_host.Redraw(true, false);
        return true;
    }
    ZT_LOG_WARN(ztlog::Morvik(), "crown cut: " << report);
    m_host.Redraw(true, false);
    if (tell) m_host.ShowWarn(gum.empty() ? report : report + "\n\n" + gum);
    return false;
}

void TeethCutPage::Apply()
{
    bool finish = false;
    {
        const AutoSaveState restore(m_host.AutoSave());
        m_host.AutoSave().SetEnabled(false);
        finish = CutTeeth(false);
        // Teeth left uncut: the technician finishes with the teeth that were
        // cut, or stays on the page to fix the lines.
        if (!finish && !m_cutReport.empty()) {
            m_host.Redraw(true, true);
            finish = m_host.AskYesNo(m_cutReport + "\n\n" + kAskFinishWithCutTeeth);
        }
        if (!finish) {
            m_widget.SetApplyFailed(1);
        } else {
            for (TeethCutStuff* line : m_set.toothLines)
                if (ZtTooth* tooth = line->GetTooth()) line->SetLocalFrame(tooth);
            // Neighbours that touched get the walls of their adjacent regions:
            // one edit of the kit's runner over every tooth.
            if (ZtModel* model = Model(); model && !m_set.toothLines.empty()) {
                const std::vector<ZtTooth*> teeth = model->GetTeeth();
                const double factor = ZtConfigMgr::GetInstance().GetDoubleValue(CFG_ADJACENT_REGION_FACTOR);
                RunMeshesEdit(m_host, std::vector<ZtMesh*>(teeth.begin(), teeth.end()), ZtMeshSnapshot::Geometry,
                              [model, factor] {
                                  ZtOpResult r;
                                  const int pairs = ZtCreateAdjacentRegionCommand::TeethsRepair(model, factor);
                                  r.changes = pairs > 0 ? ZT_MESH_FACES : ZT_MESH_UNCHANGED;
                                  r.log = "adjacent regions repaired: " + std::to_string(pairs) + " pairs";
                                  return r;
                              });
            }
        }
        if (ZtModel* model = Model()) model->SortTeeth();
        m_host.Redraw(true, true);
        UpdateAutosaveSnapshot();
        // Finished with teeth uncut: their lines are kept and come back when
        // the page opens again; finished with every tooth cut, nothing is.
        if (finish) {
            if (m_set.newLines.empty())
                m_keptRecord.clear();
            else
                KeepRecord();
        }
    }
}

bool TeethCutPage::AboutToSave(bool forSave)
{
    const std::int64_t now = Now();
    if (leftButtonDown && now - lastAboutToSaveTime < kAboutToSaveGate) return true;
    if (forSave) {
        // The case is saved as it stands, with the teeth that could be cut;
        // every line, cut or not, is kept for the page to bring back.
        bool cut = true;
        {
            const AutoSaveState restore(m_host.AutoSave());
            m_host.AutoSave().SetEnabled(false);
            cut = CutTeeth(false);
            UpdateAutosaveSnapshot();
            KeepRecord();
        }
        if (ZtModel* model = Model()) ChangeEntityVisibleCallback(model->GetEntities());
        if (!cut && !m_cutReport.empty()) m_host.ShowWarn(m_cutReport + "\n\n" + kMsgSavedWithCutTeeth);
    } else {
        WriteCutLineAutosave();
    }
    lastAboutToSaveTime = now;
    return true;
}

// ----- the cut-line autosave ------------------------------------------------------------------

void TeethCutPage::UpdateAutosaveSnapshot()
{
    std::vector<const TeethCutStuff*> teeth(m_set.toothLines.begin(), m_set.toothLines.end());
    std::vector<const TeethCutStuff*> fresh(m_set.newLines.begin(), m_set.newLines.end());
    // Into the snapshot's own room (memory touched before costs no page
    // faults); the autosave thread waits for the lock meanwhile.
    const std::lock_guard<std::mutex> lock(m_snapshotMutex);
    ztseg::SerializeCutLineAutosave(teeth, fresh, m_autosaveSnapshot);
    m_hasSnapshot = !teeth.empty() || !fresh.empty();
}

void TeethCutPage::KeepRecord()
{
    std::string bytes;
    {
        const std::lock_guard<std::mutex> lock(m_snapshotMutex);
        if (m_hasSnapshot) bytes = m_autosaveSnapshot;
    }
    m_keptRecord = bytes;
    if (!bytes.empty()) WriteCutLineAutosaveFile(m_host.AutoSave(), bytes);
}

bool TeethCutPage::WriteCutLineAutosave()
{
    std::string bytes;
    {
        const std::lock_guard<std::mutex> lock(m_snapshotMutex);
        if (!m_hasSnapshot) return false;
        bytes = m_autosaveSnapshot;
    }
    return WriteCutLineAutosaveFile(m_host.AutoSave(), bytes);
}

void TeethCutPage::KeepToothForRevert(TeethCutStuff* line)
{
    if (ZtTooth* tooth = line->GetTooth()) {
        // The copy made at the opening on the worker, else one made now.
        if (const auto made = m_revertCopies.find(tooth); made != m_revertCopies.end()) {
            savedTeeth[m_set.LineId(line)] = std::move(made->second);
            m_revertCopies.erase(made);
        } else {
            savedTeeth[m_set.LineId(line)] = *tooth;
        }
        savedFaceIds[m_set.LineId(line)] = line->GetFaceIds();
    }
}

namespace {

// How far a border point may lie from its vertex (smoothing moves it off the
// vertex a little; a jaw moved since the record was written moves it by more).
constexpr double kRecordFit = 1.0;

// Whether the lines of a cut-line record belong to the case as it stands:
// every line lies on its jaw where its vertices are, and every tooth of the
// case has its line there with the faces the case gives the tooth. A record
// written before the teeth were cut again, or before the jaw was moved,
// trimmed or repaired, does not.
bool RecordFitsCase(ZtModel& model, const std::vector<std::unique_ptr<TeethCutStuff>>& lines)
{
    for (const auto& line : lines) {
        const ZtJaw* jaw = line->GetJaw();
        const ZtCutLine& cut = *line->GetCutLine();
        const std::vector<ZtPoint>& points = cut.GetBorderPts();
        if (!jaw || int(points.size()) != cut.Size()) return false;
        for (int i = 0; i < cut.Size(); ++i)
            if (points[size_t(i)].DistanceToPoint(jaw->GetPos(cut.GetIdByIndex(i))) > kRecordFit) return false;
    }
    ztseg::TeethFaces teethFaces;
    for (ZtTooth* tooth : model.GetTeeth()) {
        if (tooth->IsDeleted()) continue;
        const auto it = std::find_if(lines.begin(), lines.end(), [&](const std::unique_ptr<TeethCutStuff>& l) {
            return l->GetReference() && l->GetReference()->GetFDI() == tooth->GetFDI();
        });
        ZtJaw* jaw = it == lines.end() ? nullptr : (*it)->GetJaw();
        if (!jaw || jaw != tooth->GetParent()) return false;
        std::vector<int> faces = (*it)->GetFaceIds();
        std::sort(faces.begin(), faces.end());
        if (faces != teethFaces.Of(*jaw, tooth->GetID())) return false;
    }
    return true;
}

}  // namespace

void TeethCutPage::LoadCutLines()
{
    ZtModel* model = Model();
    if (!model) return;
    // A case recovered from its autosave takes the lines autosaved with it;
    // any other case the lines kept when it was saved with the page open, or
    // when the page was finished with teeth uncut, as long as they belong to
    // the case as it now stands.
    bool restored = m_host.AutoSave().IsRestoredCase() && RestoreCutLineAutosave();
    if (!restored && RestoreCutLineAutosave(true)) {
        restored = true;
        if (!m_set.newLines.empty()) m_host.ShowPageTip(kMsgLinesRestored, kTipMilliseconds);
    }
    if (!restored) {
        for (ZtTooth* tooth : model->GetTeeth()) {
            if (tooth->IsDeleted()) continue;
            TeethCutStuff* line = AdoptLine(std::make_unique<TeethCutStuff>(tooth, Refs(), &m_teethFaces));
            KeepToothForRevert(line);
            m_set.toothLines.push_back(line);
        }
        m_set.CollectSharedPoints(m_set.toothLines);
        std::map<TeethCutStuff*, std::vector<int>> wrong;
        CheckCutLines(true, &wrong, false);
        for (auto& [line, indices] : wrong) {
            for (int i : indices) line->GetCutLine()->ChangeOldIndex2NewType(i, ZT_PT_CONTROL);
            line->UpdateBorderPolyline();
        }
        if (!wrong.empty()) {
            m_set.sharedPoints.clear();
            m_set.CollectSharedPoints(m_set.toothLines);
        }
    } else {
        m_widget.EnableActionButton(true);
    }
}

bool TeethCutPage::RestoreCutLineAutosave(bool onlyWhenFitting)
{
    ZtModel* model = Model();
    if (!model) return false;
    std::vector<std::unique_ptr<TeethCutStuff>> read;
    std::string bytes;
    if (ReadCutLineAutosaveFile(m_host.AutoSave(), model, read, &bytes) != ztseg::Status::Done) return false;
    if (onlyWhenFitting && !RecordFitsCase(*model, read)) return false;
    // The record stays with the case: closing the page keeps it.
    m_keptRecord = bytes;
    const AutoSaveState restore(m_host.AutoSave());
    m_host.AutoSave().SetEnabled(false);
    // Lines that go hand their faces back: the faces found before are no more.
    if (!m_set.LiveLines().empty()) m_teethFaces = {};
    ClearCutStuffs();
    std::set<int> noted;
    for (std::unique_ptr<TeethCutStuff>& r : read) {
        ZtToothRef* ref = r->GetReference();
        TeethCutStuff* line = AdoptLine(std::move(r));
        line->SetSelected(false);
        SetLineVisible(line, ref->GetOwnJaw() && ref->GetOwnJaw()->IsVisible());
        line->UpdateBorderPolyline();
        if (ZtTooth* tooth = model->GetTooth(ref->GetFDI()); tooth && !tooth->IsDeleted()) {
            line->SetTooth(tooth);
            KeepToothForRevert(line);
            m_set.toothLines.push_back(line);
            noted.insert(ref->GetFDI());
        } else {
            // A line whose tooth the case does not hold is a line to cut again.
            line->SetFaceIds({});
            m_set.newLines.push_back(line);
        }
    }
    for (ZtTooth* tooth : model->GetTeeth()) {
        if (tooth->IsDeleted() || noted.count(tooth->GetFDI())) continue;
        TeethCutStuff* line = AdoptLine(std::make_unique<TeethCutStuff>(tooth, Refs(), &m_teethFaces));
        for (int i = 0; i < line->GetCutLine()->Size(); ++i)
            if (line->GetCutLine()->GetTypeByIndex(i) == ZT_PT_ADJACENT)
                line->GetCutLine()->ChangeOldIndex2NewType(i, ZT_PT_CONTROL);
        line->UpdateBorderPolyline();
        KeepToothForRevert(line);
        m_set.toothLines.push_back(line);
    }
    std::vector<TeethCutStuff*> all = m_set.newLines;
    all.insert(all.end(), m_set.toothLines.begin(), m_set.toothLines.end());
    ztseg::CutLineSet::SortByArchOrder(all);
    m_set.CollectSharedPoints(all);
    return true;
}
