// The commands of the crown-cut page: extraction of all lines, the join of a
// closed line with its neighbours, smoothing, the consistency check, clearing,
// the crown cut, Apply, the AboutToSave hook with the cut-line autosave, and
// the lines the page starts with (from the teeth of the case or from the
// cut-line autosave).
#include <algorithm>
#include <cstdio>

#include "AutoCutAllTeeth.h"
#include "AutoSaveMgr.h"
#include "CutLineAutosave.h"
#include "TeethCutAutosaveFile.h"
#include "TeethCutPage.h"
#include "TeethCutTexts.h"
#include "TeethCutUndo.h"
#include "VarnelloSettings.h"
#include "ZtAdjacentRegion.h"
#include "ZtConfigMgr.h"
#include "ZtLogger.h"
#include "ZtMeshRefresh.h"
#include "ZtModel.h"
#include "ZtToothCutCommandV2.h"

using namespace teethcut;

namespace {

const char* const kMsgSmoothLimit = "已经达到了光滑限制";
const char* const kMsgOpenLines = "部分切牙线未封闭，切分失败！";
const char* const kMsgNoTooth = "基准为 %s 未创建牙齿";
// What the wait dialog says while every tooth's outline is extracted.
const char* const kMsgExtractingCutLines = "正在提取切牙线";

std::string FdiText(int fdiId) { return ZtFDI::FromID(fdiId).toString(0); }

// Restores the autosave's enabled state of the start of a scope.
class AutoSaveState
{
public:
    AutoSaveState() : m_enabled(AutoSaveMgr::GetInstance().IsEnabled()) {}
    ~AutoSaveState() { AutoSaveMgr::GetInstance().SetEnabled(m_enabled); }
    AutoSaveState(const AutoSaveState&) = delete;
    AutoSaveState& operator=(const AutoSaveState&) = delete;

private:
    bool m_enabled;
};

}  // namespace

// ----- shared points of lines made elsewhere -----------------------------------------------------

void TeethCutPage::CollectSharedBorderPoints(const std::vector<TeethCutStuff*>& lines)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const ZtCutLine& a = *lines[i]->GetCutLine();
        const std::vector<int> ai = a.GetAdjacentPointIdx();
        if (ai.empty()) continue;
        for (size_t j = i + 1; j < lines.size(); ++j) {
            const ZtCutLine& b = *lines[j]->GetCutLine();
            const std::vector<int> bj = b.GetAdjacentPointIdx();
            for (int x : ai)
                for (int y : bj) {
                    const ZtVertex v = a.GetQdVexByIndex(x);
                    if (v.IsValid() && v == b.GetQdVexByIndex(y))
                        sharedPoints.emplace_back(v, lines[i], lines[j], x, y);
                }
        }
    }
}

// ----- extraction --------------------------------------------------------------------------------

bool TeethCutPage::ExtractCutLines()
{
    const auto refs = ZtReferenceMgr::GetInstance().GetAll();
    if (refs.empty()) return false;
    AutoCutLineMap lines;
    AutoCutResult made;
    // Every tooth's outline takes a while on a large jaw: the extraction runs
    // behind the wait dialog, and its cancel keeps the page as it was.
    const double depth = ZtConfigMgr::GetInstance().GetDoubleValue(CFG_CUT_TOOTH_DEEP);
    if (!m_host.RunWaiting(kMsgExtractingCutLines, [&](const std::function<bool()>& cancelled) {
            made = AutoCutAllTeeth(lines, depth);
            return !cancelled();
        }))
        return false;
    ZT_LOG_INFO(ztlog::Morvik(), made.log);
    if (made.status != ztseg::Status::Done) {
        // The lines of the teeth before the one that stopped the extraction
        // are kept; the user learns which tooth needs its side points.
        m_host.ShowError(std::string(AutoCutFailureMessage()) + FdiText(made.failedToothId));
        if (lines.empty()) return false;
    }
    ClearCutStuffs();
    std::vector<ZtUndoData*> group;
    for (const auto& [id, ref] : refs) {
        if (!ref || ref->GetToothKind() == TOOTH_KIND_MISSING) continue;
        const auto it = lines.find(ref->GetFDIEx().GetID());
        if (it == lines.end() || !it->second) continue;
        const ZtCutLine& extracted = *it->second;
        TeethCutStuff* line = AdoptLine(std::make_unique<TeethCutStuff>(
            ref, ref->GetOwnJaw(), ref->GetMidCurve()->GetMidVtx(), extracted.GetCenterAxis()));
        group.push_back(new AddCutStuffUndoData(line, this));
        line->SetSelected(false);
        SetLineVisible(line, ref->GetOwnJaw() && ref->GetOwnJaw()->IsVisible());
        newLines.push_back(line);
        ZtCutLine& cut = *line->GetCutLine();
        cut.SetBorderVtx(extracted.GetBorderVtx());
        cut.SetBorderVtxType(extracted.GetBorderVtxType());
        cut.SetBorderPts(extracted.GetBorderPts());
        if (!cut.IsEmpty()) line->SetClosed(true);
        line->UpdateBorderPolyline();
    }
    CollectSharedBorderPoints(newLines);
    if (!group.empty()) {
        m_host.AddUndoData(new MultiUndoData(group));
        m_host.Redraw(true, false);
    }
    return made.status == ztseg::Status::Done;
}

// ----- the join of a closed line with its neighbours ------------------------------------------

void TeethCutPage::ShareBorderWithNeighbours(TeethCutStuff* p)
{
    if (!p) return;
    for (TeethCutStuff* b : CollectSameJawLines(p)) {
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
            if (at >= 0) sharedPoints.emplace_back(P.GetQdVexByIndex(at), p, b, at, j);
        }
        CopySharedStretch(b, p);
        for (int k = (o + 1) % B.Size(); k != t; k = (k + 1) % B.Size()) {
            if (B.GetTypeByIndex(k) != ZT_PT_CONTROL) continue;
            const int v = B.GetIdByIndex(k);
            b->SetPointType(v, false, ZT_PT_ADJACENT);
            p->SetPointType(v, false, ZT_PT_ADJACENT);
            const int at = P.ToIndex(v, false);
            if (at >= 0) sharedPoints.emplace_back(P.GetQdVexByIndex(at), p, b, at, k);
        }
        p->UpdateBorderPolyline();
        b->UpdateBorderPolyline();
        RefreshSharedIndices({b, p});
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
        for (const SharedBorderPoint& s : SharedPointsOfLine(line))
            if (TeethCutStuff* o = s.GetOtherLine(line);
                o && std::find(neighbours.begin(), neighbours.end(), o) == neighbours.end())
                neighbours.push_back(o);
        group.push_back(new DrawPathUndoData(line, this, false));
        for (TeethCutStuff* nb : neighbours) group.push_back(new DrawPathUndoData(nb, this, false));
        if (line->SmoothBorder(TeethCutStuff::kSmoothFactor) != ztseg::Status::Done && one)
            m_host.ShowPageTip(kMsgSmoothLimit, kTipMilliseconds);
        for (TeethCutStuff* nb : neighbours) CopySharedStretch(line, nb);
    }
    if (!group.empty()) m_host.AddUndoData(new MultiUndoData(group));
}

int TeethCutPage::CheckCutLines(bool all, std::map<TeethCutStuff*, std::vector<int>>* wrongAdjacent, bool show,
                                std::string* message)
{
    std::vector<int> shared;
    for (const SharedBorderPoint& s : sharedPoints) shared.push_back(s.GetVertex().GetVtxId());
    std::vector<TeethCutStuff*> lines;
    if (all) {
        lines = newLines;
        lines.insert(lines.end(), toothLines.begin(), toothLines.end());
        SortLinesByArchOrder(lines);
    } else if (selectedLine) {
        lines.push_back(selectedLine);
    } else {
        return 0;
    }
    int code = 0;
    std::string text;
    HideFaultMarkers();
    for (TeethCutStuff* line : lines) {
        const ZtCutLine& cut = *line->GetCutLine();
        int duplicate = -1, duplicateAdjacent = -1;
        std::vector<int> wrong;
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
        if (wrongAdjacent && !wrong.empty()) (*wrongAdjacent)[line] = wrong;
        const std::string tooth = "牙位" + std::to_string(line->GetReference() ? line->GetReference()->GetFDI() : 0);
        int fault = -1;
        if (duplicateAdjacent >= 0) {
            text = tooth + " 切分线有重复点邻接点";
            code = -1;
            fault = duplicateAdjacent;
        } else if (duplicate >= 0) {
            text = tooth + " 切分线有重复点";
            code = -2;
            fault = duplicate;
        } else if (!wrong.empty()) {
            text = tooth + " 切分线有错误的邻接点";
            code = -3;
            fault = wrong.front();
        }
        const bool faulty = fault >= 0;
        if (faulty && show) {
            // The user sees where: the point is marked on the line.
            faultMarker.SetPos(cut.GetBorderPts()[size_t(fault)]);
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
    std::vector<ZtUndoData*> group;
    for (TeethCutStuff* line : newLines) {
        group.push_back(new DeleteCutUndoData(line, this));
        SetPathPreviewVisible(line, false);
        SetLineVisible(line, false);
        deletedNewLines.push_back(line);
    }
    for (TeethCutStuff* line : toothLines) {
        group.push_back(new DeleteEditUndoData(line, this));
        if (ZtTooth* tooth = line->GetTooth()) m_host.RemoveEntity(tooth);
        line->ReleaseFaces();
        line->ClearTooth();
        SetLineVisible(line, false);
        deletedToothLines.push_back(line);
    }
    sharedPoints.clear();
    newLines.clear();
    toothLines.clear();
    if (!group.empty()) m_host.AddUndoData(new MultiUndoData(group));
    selectedLine = nullptr;
    mode = MODE_LINE_SELECTED;
    RemoveEmptyDentitions();
}

bool TeethCutPage::CutTeeth()
{
    ZtModel* model = Model();
    if (!model) return false;
    // The cut changes the case model: no autosave may be writing it meanwhile.
    const AutoSaveState restore;
    m_host.WaitForAutoSaveIdle();
    if (std::any_of(newLines.begin(), newLines.end(), [](const TeethCutStuff* l) { return !l->IsClosed(); })) {
        m_host.ShowError(kMsgOpenLines);
        return false;
    }
    std::string fault;
    if (CheckCutLines(true, nullptr, true, &fault) < 0) {
        m_host.ShowWarn(fault);
        return false;
    }

    struct Recorded
    {
        ztseg::Status status;
        TeethCutStuff* line;
        bool hasWhere;
        ZtPoint where;
    };
    std::vector<Recorded> recorded;
    std::vector<ZtUndoData*> group;
    for (TeethCutStuff* line : toothLines)
        if (!line->IsSelected()) line->ReleaseFaces();
    // Re-cut of the teeth the page has; the first failure ends the pass, and
    // the lines not cut again take their faces back.
    for (size_t k = 0; k < toothLines.size(); ++k) {
        TeethCutStuff* line = toothLines[k];
        group.push_back(new ApplyEditUndoData(line, this));
        const TeethCutStuff::ToothCutResult cut = line->BuildToothFromCutLine();
        recorded.push_back({cut.status, line, cut.hasWhere, cut.where});
        if (cut.status != ztseg::Status::Done || !line->GetTooth()) {
            for (size_t r = k; r < toothLines.size(); ++r)
                if (toothLines[r] != selectedLine) toothLines[r]->MarkFaces();
            break;
        }
        ZtTooth* tooth = line->GetTooth();
        ZtRefreshMesh(*tooth, ZT_MESH_FACES);
        tooth->SetVisible(IsDentitionVisible(tooth));
        line->SetSelected(false);
    }
    std::vector<TeethCutStuff*> moved;
    for (TeethCutStuff* line : newLines) {
        if (!line->IsClosed()) continue;
        TeethCutStuff::ToothCutResult cut = line->BuildToothFromCutLine();
        recorded.push_back({cut.status, line, cut.hasWhere, cut.where});
        if (!cut.newTooth) continue;
        ZtTooth* tooth = cut.newTooth.release();
        tooth->SetVisible(IsDentitionVisible(tooth));
        // The model numbers the tooth; the faces are marked with that number
        // and the undo record keeps it.
        ShowToothInView(tooth);
        line->MarkFaces();
        group.push_back(new ApplyCutUndoData(line, this));
        moved.push_back(line);
    }
    for (bool upper : {true, false})
        if (ZtGum* gum = model->GetGum(upper)) {
            gum->SetReCalc(true);
            m_host.UpdateGumItem(gum->GetID(), gum->IsVisible(), true);
        }
    if (!group.empty()) m_host.AddUndoData(new MultiUndoData(group));
    for (TeethCutStuff* line : moved) {
        line->SetSelected(false);
        toothLines.push_back(line);
        newLines.erase(std::remove(newLines.begin(), newLines.end(), line), newLines.end());
    }

    for (ztseg::Status failure : {ztseg::Status::Overlap, ztseg::Status::TooLarge, ztseg::Status::ReferenceOutside,
                                  ztseg::Status::BorderGap}) {
        std::string teeth;
        for (const Recorded& r : recorded)
            if (r.status == failure && r.line->GetReference()) {
                teeth += r.line->GetReference()->GetFDIEx().toString(0) + " ";
                // The user sees where on each tooth the cut failed.
                if (!r.hasWhere) continue;
                ZtAuxPoint& marker = cutFaultMarkers.emplace_back();
                marker.SetColor(faultMarker.GetColor());
                marker.SetStyle(AUX_POINT_CROSS);
                marker.SetPos(r.where);
                marker.SetVisible(true);
            }
        if (!teeth.empty()) {
            m_host.Redraw(true, false);
            m_host.ShowWarn(CutFailureMessage(failure) + teeth);
            return false;
        }
    }
    const std::vector<ZtTooth*> teeth = model->GetTeeth();
    for (const auto& [id, ref] : ZtReferenceMgr::GetInstance().GetAll()) {
        if (!ref || ref->GetToothKind() == TOOTH_KIND_MISSING) continue;
        if (std::any_of(teeth.begin(), teeth.end(), [id = id](const ZtTooth* t) { return t->GetFDI() == id; }))
            continue;
        char text[128];
        std::snprintf(text, sizeof text, kMsgNoTooth, FdiText(id).c_str());
        m_host.ShowWarn(text);
        return false;
    }
    return true;
}

void TeethCutPage::Apply()
{
    {
        const AutoSaveState restore;
        AutoSaveMgr::GetInstance().SetEnabled(false);
        if (!CutTeeth()) {
            m_host.SetApplyFailed(1);
        } else {
            for (TeethCutStuff* line : toothLines)
                if (ZtTooth* tooth = line->GetTooth()) line->SetLocalFrame(tooth);
            // Neighbours that touched get the walls of their adjacent regions.
            if (ZtModel* model = Model(); model && !toothLines.empty()) {
                const int pairs = ZtCreateAdjacentRegionCommand::TeethsRepair(
                    model, ZtConfigMgr::GetInstance().GetDoubleValue(CFG_ADJACENT_REGION_FACTOR));
                for (ZtTooth* tooth : model->GetTeeth()) ZtRefreshMesh(*tooth, ZT_MESH_FACES);
                ZT_LOG_INFO(ztlog::Morvik(), "adjacent regions repaired: " << pairs << " pairs");
            }
        }
        if (ZtModel* model = Model()) model->SortTeeth();
        m_host.Redraw(true, true);
    }
    UpdateAutosaveSnapshot();
}

bool TeethCutPage::AboutToSave(bool forSave)
{
    const std::int64_t now = Now();
    if (leftButtonDown && now - lastAboutToSaveTime < kAboutToSaveGate) return true;
    bool ok = true;
    if (forSave) {
        {
            const AutoSaveState restore;
            AutoSaveMgr::GetInstance().SetEnabled(false);
            ok = CutTeeth();
        }
        if (ZtModel* model = Model()) ChangeEntityVisibleCallback(model->GetEntities());
        UpdateAutosaveSnapshot();
    } else {
        WriteCutLineAutosave();
    }
    lastAboutToSaveTime = now;
    return ok;
}

// ----- the cut-line autosave ------------------------------------------------------------------

void TeethCutPage::UpdateAutosaveSnapshot()
{
    std::vector<const TeethCutStuff*> teeth(toothLines.begin(), toothLines.end());
    std::vector<const TeethCutStuff*> fresh(newLines.begin(), newLines.end());
    std::string bytes = ztseg::SerializeCutLineAutosave(teeth, fresh);
    const std::lock_guard<std::mutex> lock(m_snapshotMutex);
    m_autosaveSnapshot = std::move(bytes);
    m_hasSnapshot = !teeth.empty() || !fresh.empty();
}

bool TeethCutPage::WriteCutLineAutosave()
{
    std::string bytes;
    {
        const std::lock_guard<std::mutex> lock(m_snapshotMutex);
        if (!m_hasSnapshot) return false;
        bytes = m_autosaveSnapshot;
    }
    return WriteCutLineAutosaveFile(AutoSaveMgr::GetInstance(), bytes);
}

void TeethCutPage::KeepToothForRevert(TeethCutStuff* line)
{
    if (ZtTooth* tooth = line->GetTooth()) {
        savedTeeth[line] = *tooth;
        savedFaceIds[line] = line->GetFaceIds();
    }
}

void TeethCutPage::LoadCutLines()
{
    ZtModel* model = Model();
    if (!model) return;
    const bool restored = AutoSaveMgr::GetInstance().IsRestoredCase() && RestoreCutLineAutosave();
    if (!restored) {
        for (ZtTooth* tooth : model->GetTeeth()) {
            if (tooth->IsDeleted()) continue;
            TeethCutStuff* line = AdoptLine(std::make_unique<TeethCutStuff>(tooth));
            KeepToothForRevert(line);
            toothLines.push_back(line);
        }
        CollectSharedBorderPoints(toothLines);
        std::map<TeethCutStuff*, std::vector<int>> wrong;
        CheckCutLines(true, &wrong, false);
        for (auto& [line, indices] : wrong) {
            for (int i : indices) line->GetCutLine()->ChangeOldIndex2NewType(i, ZT_PT_CONTROL);
            line->UpdateBorderPolyline();
        }
        if (!wrong.empty()) {
            sharedPoints.clear();
            CollectSharedBorderPoints(toothLines);
        }
    } else {
        m_host.EnableActionButton(true);
    }
}

bool TeethCutPage::RestoreCutLineAutosave()
{
    ZtModel* model = Model();
    std::vector<std::unique_ptr<TeethCutStuff>> read;
    if (ReadCutLineAutosaveFile(AutoSaveMgr::GetInstance(), model, read) != ztseg::Status::Done) return false;
    const AutoSaveState restore;
    AutoSaveMgr::GetInstance().SetEnabled(false);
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
            toothLines.push_back(line);
            noted.insert(ref->GetFDI());
        } else {
            newLines.push_back(line);
        }
    }
    for (ZtTooth* tooth : model->GetTeeth()) {
        if (tooth->IsDeleted() || noted.count(tooth->GetFDI())) continue;
        TeethCutStuff* line = AdoptLine(std::make_unique<TeethCutStuff>(tooth));
        for (int i = 0; i < line->GetCutLine()->Size(); ++i)
            if (line->GetCutLine()->GetTypeByIndex(i) == ZT_PT_ADJACENT)
                line->GetCutLine()->ChangeOldIndex2NewType(i, ZT_PT_CONTROL);
        line->UpdateBorderPolyline();
        KeepToothForRevert(line);
        toothLines.push_back(line);
    }
    std::vector<TeethCutStuff*> all = newLines;
    all.insert(all.end(), toothLines.begin(), toothLines.end());
    SortLinesByArchOrder(all);
    CollectSharedBorderPoints(all);
    return true;
}
