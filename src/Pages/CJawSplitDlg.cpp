/*
 * Carries out the gap-opening page. A press, a mouse move and a second release draw a line, with
 * MouseMoveCallback adding and updating its end point. On that release the page builds a plane
 * from the line and the view direction, intersects the jaw with it, and picks a loop in m_loop. It
 * then grows the face region m_region around the loop by the influence value and colours it by
 * side in the face overlay. OnProcess deletes the case's tooth references (after asking), then
 * runs the split as one cancellable mesh edit whose undo calls AfterUndo with the plane, the loop
 * saved by element ids and the deleted references. The jaws processed are finished, losing their
 * faceless vertices, from OnDestroy, Apply or GetNextPage.
 */
#include "CJawSplitDlg.h"

#include <cstdio>

#include <QGridLayout>
#include <QLabel>

#include "CButtonEx.h"
#include "JawSplitGeometry.h"
#include "PageControls.h"
#include "ToolPageKit.h"
#include "ZtAuxObjects.h"
#include "ZtAuxRender.h"
#include "ZtButtons.h"
#include "ZtCacheStuff.h"
#include "ZtMeshRefresh.h"
#include "ZtModel.h"
#include "ZtOpenGLRender.h"
#include "ZtSplitJaw.h"
#include "ZtToothRef.h"
#include "ZtWinMessages.h"

ZT_IMPLEMENT_DYNCREATE(CJawSplitDlg, ZtPage)

namespace {

// Vertex colours for the two face lists SplitRegionBySide returns, the first list green, the
// second orange.
const ZtColor kGreen(64, 222, 90, 100);
const ZtColor kOrange(255, 128, 0, 100);

// The case's references as a processing found them, shown again.
void GiveBackReferences(PageScene& scene, const ZtJawReferences& refs)
{
    // A record that took no references does nothing, so every undo, cancel or failure path can
    // call this unconditionally.
    if (!refs.IsTaken()) return;
    refs.Restore();
    // The references are made visible again only when the restore brought some back.
    if (refs.Count() > 0) scene.ShowToothReferences(true);
}

}  // namespace

// ---- undo -------------------------------------------------------------------------------

void CJawSplitDlg::AfterUndo(ZtJaw* jaw, const ZtPlane& plane, const std::vector<SectionPointRecord>& loop,
                             const ZtJawReferences& references)
{
    // The references come back before the loop and region are rebuilt below.
    GiveBackReferences(Context(), references);
    ZtJaw* current = m_jaw;
    // RestoreLoop, UpdateRegion and ColorRegion all work on m_jaw, so the undone jaw becomes
    // current for the rebuild; the jaw current before is kept to switch back to.
    m_jaw = jaw;
    // Clears the clicks, region and overlay, so what is shown next comes from the record alone.
    OnClear();
    ShowGapDistance(0);
    // If the saved ids no longer fit the jaw, m_loop is left empty.
    RestoreLoop(loop);
    // Set before UpdateRegion, which grows the region about m_plane.
    m_plane = plane;
    UpdateRegion();
    ColorRegion();
    // The buttons come back only while the undone jaw is shown.
    const bool shown = jaw->IsVisible();
    EnableDlgItem(IDC_CLEAR, shown);
    EnableDlgItem(IDC_PROCESS, shown);
    // The user had moved to the other jaw: the rebuilt region belongs to the undone jaw, so the
    // overlays are hidden and the user's jaw is current again.
    if (current && current != jaw)
    {
        HideOverlays();
        m_jaw = current;
    }
}

// ---- page --------------------------------------------------------------------------------

CJawSplitDlg::CJawSplitDlg() = default;

CJawSplitDlg::~CJawSplitDlg() = default;

void CJawSplitDlg::OnDestroy()
{
    // Leaving the page keeps its work, finished.
    FinishProcessedJaws();
    // Both entities leave the scene and their pointers are nulled, so Draw and later calls find
    // nothing to touch.
    if (m_overlay) Context().RemoveEntity(m_overlay);
    if (m_guide) Context().RemoveEntity(m_guide);
    m_overlay = nullptr;
    m_guide = nullptr;
    // Comes after FinishProcessedJaws, which runs mesh edits of its own.
    ClearUndoData();
}

ZtModel* CJawSplitDlg::Model() const { return Context().GetModel(); }

BOOL CJawSplitDlg::OnInitDialog()
{
    ToolPage::OnInitDialog();
    auto* grid = new QGridLayout(GetBody());
    m_upper = new CRadioEx(QStringLiteral("上牙颌"), nullptr, IDC_UPPER, true);
    m_lower = new CRadioEx(QStringLiteral("下牙颌"), nullptr, IDC_LOWER);
    grid->addWidget(m_upper, 0, 0);
    grid->addWidget(m_lower, 0, 1);
    m_edit = AddDigitalEditRow(grid, 1, QStringLiteral("影响区域"), IDC_INFLUENCE, {2, 0.05, 10, 0.01, 1.0});
    // The value a region was last grown with; LButtonUpCallback and OnDigitalEditChanged compare
    // it with the edit to spot a typed but unconfirmed value.
    m_influence = 1.0;
    grid->addWidget(new QLabel(QStringLiteral("处理后间距")), 2, 0);
    // Placeholder text that ShowGapDistance replaces below.
    auto* distance = new QLabel(QStringLiteral("Static"));
    ZtCtrl::SetId(distance, IDC_DISTANCE);
    grid->addWidget(distance, 2, 1);
    auto* clear = new CButtonEx(GetBody(), IDC_CLEAR, QStringLiteral("清除"));
    auto* process = new CButtonEx(GetBody(), IDC_PROCESS, QStringLiteral("处理"));
    grid->addWidget(clear, 3, 0);
    grid->addWidget(process, 3, 1);
    // Row 4 takes the spare height, so the controls stay packed at the top.
    grid->setRowStretch(4, 1);
    SetCommandHandler(IDC_PROCESS, [this] { OnProcess(); });
    SetCommandHandler(IDC_CLEAR, [this] { OnClear(); });
    SetCommandHandler(IDC_UPPER, [this] { OnUpperJaw(); });
    SetCommandHandler(IDC_LOWER, [this] { OnLowerJaw(); });
    SetMessageHandler(WM_DIGITAL_EDIT_CHANGED, [this](WPARAM w, LPARAM l) { return OnDigitalEditChanged(w, l); });

    // The overlay and the guide are made once, hidden and not pickable, and stay in the scene for
    // the page's life; later code only shows, hides or refills them.
    m_overlay = new ZtAuxFace;
    m_overlay->SetVisible(false);
    m_overlay->SetHitable(false);
    Context().AddEntity(m_overlay);
    m_guide = new ZtAuxLine2D;
    m_guide->SetColor(ZtColor(255, 0, 0, 100));
    m_guide->SetVisible(false);
    m_guide->SetHitable(false);
    m_guide->SetPoint(QPoint(0, 0), QPoint(0, 0));
    Context().AddEntity(m_guide);

    // Needs the overlay to exist, because ChooseJaw sets its visibility.
    SelectInitialJaw();
    ShowGapDistance(0);
    // Needed when there is no jaw at all, since SelectInitialJaw then returns before ChooseJaw
    // sets the buttons.
    EnableDlgItem(IDC_PROCESS, false);
    EnableDlgItem(IDC_CLEAR, false);
    return TRUE;
}

void CJawSplitDlg::RepaintView()
{
    Context().Redraw(true, false);
}

void CJawSplitDlg::ShowGapDistance(double mm)
{
    char text[64];
    // For example, 0.25 shows as "0.250mm".
    std::snprintf(text, sizeof text, "%.3lfmm", mm);
    SetDlgItemText(IDC_DISTANCE, QString::fromUtf8(text));
}

void CJawSplitDlg::SelectInitialJaw()
{
    ZtJaw *upper = nullptr, *lower = nullptr;
    if (ZtModel* model = Model())
        for (ZtJaw* jaw : model->GetJaws()) (jaw->IsUp() ? upper : lower) = jaw;
    int choice = 0;  // 1 upper, 2 lower
    // Preference order: a visible upper jaw, a visible lower jaw, any upper, any lower. For
    // example, a hidden upper jaw and a shown lower jaw choose the lower.
    if (upper && upper->IsVisible()) choice = 1;
    else if (lower && lower->IsVisible()) choice = 2;
    else if (upper) choice = 1;
    else if (lower) choice = 2;
    // With no jaw, m_jaw stays null and every click is ignored.
    if (choice == 0) return;
    ChooseJaw(choice == 1);
    (choice == 1 ? m_upper : m_lower)->SetCheck(BST_CHECKED);
}

void CJawSplitDlg::ChooseJaw(bool upper)
{
    ToolPageContext& context = Context();
    // The chosen jaw is shown and the other hidden.
    context.ShowJaw(upper, true, true);
    context.ShowJaw(!upper, false, true);
    context.SyncTreeVisibility();
    context.Redraw(true, true);
    // A half-drawn line is dropped when the jaw changes.
    ResetGuideLine();
    m_clicks.clear();
    // With no model, m_jaw becomes null.
    m_jaw = Model() ? Model()->GetJaw(upper) : nullptr;
    // The region is kept across switches but is shown and processable only while its overlay mesh
    // is the chosen jaw, so switching back brings the same region back.
    const bool ours = RegionIsCurrentJaws();
    if (m_overlay) m_overlay->SetVisible(ours && !m_region.empty());
    EnableDlgItem(IDC_CLEAR, ours && !m_region.empty());
    EnableDlgItem(IDC_PROCESS, ours && !m_region.empty());
    RepaintView();
}

bool CJawSplitDlg::RegionIsCurrentJaws() const
{
    // ColorRegion's SetMesh records which jaw the overlay was coloured for; the region counts as
    // the current jaw's only when the two match.
    return m_overlay && m_jaw && m_overlay->GetMesh() == static_cast<ZtMesh*>(m_jaw);
}

void CJawSplitDlg::ResetGuideLine()
{
    if (!m_guide) return;
    if (!m_clicks.empty()) m_guide->SetPoint(m_clicks.front(), m_clicks.front());
    m_guide->SetVisible(false);
}

// ---- drawing the line -----------------------------------------------------------------------

void CJawSplitDlg::LButtonUpCallback(UINT, const QPoint& point)
{
    // Without a jaw there is nothing to draw on.
    if (!m_jaw) return;
    // A value typed but not confirmed: the click regrows the region with it.
    if (m_edit && m_influence != m_edit->GetCurrentValue() && !m_region.empty() && m_overlay)
    {
        // The region is this jaw's: it is regrown with the new value and the click ends there,
        // without starting a line.
        if (RegionIsCurrentJaws())
        {
            UpdateRegion();
            ColorRegion();
            EnableDlgItem(IDC_PROCESS, true);
            RepaintView();
            return;
        }
        // A region of another jaw is dropped, and the click goes on to start a line, since OnClear
        // emptied m_clicks.
        OnClear();
    }
    // First click: the line starts here, any earlier region and its overlay go, and Process stays
    // off until the line is finished.
    if (m_clicks.empty())
    {
        m_clicks.push_back(point);
        if (m_guide)
        {
            m_guide->SetPoint(point, point);
            m_guide->SetVisible(true);
        }
        m_region.clear();
        if (m_overlay)
        {
            m_overlay->ClearFaces();
            m_overlay->SetVisible(false);
        }
        EnableDlgItem(IDC_CLEAR, true);
        EnableDlgItem(IDC_PROCESS, false);
        ShowGapDistance(0);
        RepaintView();
        return;
    }
    // The end point comes only from MouseMoveCallback, so a release with no move since the first
    // click is ignored and the line stays open.
    if (m_clicks.size() != 2) return;
    bool found = false;
    // Without a plane, found stays false and the message shows.
    if (BuildSectionPlane())
    {
        std::vector<ZtSectionLoop> loops;
        m_jaw->Intersect(m_plane, loops);
        // Cleared before the search, so a failed search leaves no earlier loop behind.
        m_loop.clear();
        // A loop within the drawn segment is preferred; FindLoopNearLine is tried only when there
        // is none, and it also receives m_plane.
        found = FindLoopInSegment(loops) || FindLoopNearLine(loops);
    }
    if (found)
    {
        UpdateRegion();
        ColorRegion();
    }
    else
    {
        Context().ShowInfo("未找到黑三角区域!");
    }
    // Either way the line ends, and the next click starts a new one.
    ResetGuideLine();
    m_clicks.clear();
    EnableDlgItem(IDC_CLEAR, found);
    EnableDlgItem(IDC_PROCESS, found);
    RepaintView();
}

void CJawSplitDlg::MouseMoveCallback(UINT, const QPoint& point)
{
    // The first move after the first click adds the end point; the guide follows from the next
    // move on.
    if (m_clicks.size() == 1)
    {
        m_clicks.push_back(point);
    }
    else if (m_clicks.size() == 2)
    {
        m_clicks[1] = point;
        if (m_guide) m_guide->SetPoint(m_clicks[0], m_clicks[1]);
    }
}

// Drops only a half-drawn line; the region and overlay stay.
void CJawSplitDlg::EscapeCallback()
{
    ResetGuideLine();
    m_clicks.clear();
    RepaintView();
}

// ---- geometry --------------------------------------------------------------------------------

bool CJawSplitDlg::BuildSectionPlane()
{
    if (m_clicks.size() != 2) return false;
    PagePicking& view = Context();
    // The view ray at the end point gives the depth direction.
    const ZtVector d = view.GetCursorRay(m_clicks[1]).Direction();
    const ZtPoint p0 = view.MapScreenPointToModel(m_clicks[0]);
    const ZtPoint p1 = view.MapScreenPointToModel(m_clicks[1]);
    // The normal is the cross product of the ray direction and the drawn line, so the plane holds
    // both; a line drawn across a top view, for example, gives a plane standing upright.
    const ZtPlane plane(p0, d * (p1 - p0));
    // A line of no length, or one along the view, spans no plane.
    if (!plane.IsValid()) return false;
    // m_plane changes only on success.
    m_plane = plane;
    return true;
}

bool CJawSplitDlg::FindLoopInSegment(const std::vector<ZtSectionLoop>& loops)
{
    if (loops.empty() || m_clicks.size() != 2) return false;
    PagePicking& view = Context();
    // The two clicks mapped to model points are the segment ends; the chosen loop goes to m_loop.
    return jawsplit::FindLoopInSegment(loops, view.MapScreenPointToModel(m_clicks[0]),
                                       view.MapScreenPointToModel(m_clicks[1]), m_loop);
}

bool CJawSplitDlg::FindLoopNearLine(const std::vector<ZtSectionLoop>& loops)
{
    if (loops.empty() || m_clicks.empty() || !m_jaw) return false;
    PagePicking& view = Context();
    // With a single click the line shrinks to that point.
    const QPoint second = m_clicks.size() > 1 ? m_clicks[1] : m_clicks[0];
    // Unlike FindLoopInSegment, this uses points on the surface and the view direction at the end
    // point.
    return jawsplit::FindLoopNearLine(*m_jaw, loops, view.MapScreenPointToSurface(m_clicks[0]),
                                      view.MapScreenPointToSurface(second), view.GetCursorRay(second).Direction(),
                                      m_loop, m_plane);
}

void CJawSplitDlg::UpdateRegion()
{
    // Takes the edit's value even when it was not confirmed.
    if (m_edit) m_influence = m_edit->GetCurrentValue();
    GrowRegion(m_influence);
}

void CJawSplitDlg::GrowRegion(double x)
{
    // With no jaw, the region is empty.
    m_region = m_jaw ? jawsplit::GrowRegion(*m_jaw, m_loop, m_plane, x) : std::vector<int>();
}

void CJawSplitDlg::ColorRegion()
{
    // With nothing to colour, the overlay keeps its old faces and visibility.
    if (m_region.empty() || !m_overlay || !m_jaw) return;
    std::vector<int> green, orange;
    jawsplit::SplitRegionBySide(*m_jaw, m_region, m_plane, green, orange);
    m_overlay->ClearFaces();
    m_overlay->SetVisible(true);
    m_overlay->SetFaces(m_region);
    // Also marks the region as this jaw's for RegionIsCurrentJaws.
    m_overlay->SetMesh(m_jaw);
    // Every vertex of a face takes its side's colour; a vertex shared by faces on both sides gets
    // both calls, orange last.
    for (int f : green)
        for (int v : m_jaw->GetFaceVtx(f)) m_overlay->AddColorVtx(v, kGreen);
    for (int f : orange)
        for (int v : m_jaw->GetFaceVtx(f)) m_overlay->AddColorVtx(v, kOrange);
}

void CJawSplitDlg::SaveLoop(std::vector<SectionPointRecord>& out) const
{
    out.clear();
    for (const ZtEdgePoint& p : m_loop)
    {
        // One point without an element empties the whole record, so a later restore gives no loop
        // rather than part of one.
        if (!p.HasElement())
        {
            out.clear();
            return;
        }
        // isEdge is 1 for a point on an edge; any other point is restored as a vertex.
        out.push_back({p.GetPos(), p.GetElementId(), p.IsKindOf(ZT_ELEMENT_EDGE) ? 1 : 0});
    }
}

void CJawSplitDlg::RestoreLoop(const std::vector<SectionPointRecord>& records)
{
    // An empty record, or no jaw, leaves m_loop as it was.
    if (records.empty() || !m_jaw) return;
    m_loop.clear();
    for (const SectionPointRecord& r : records)
    {
        // Ids the jaw no longer has (a loop of a later processing, undone
        // while the jaw is not yet back as it was then) give no loop.
        const bool known = r.isEdge ? r.elementId >= 0 && r.elementId < m_jaw->GetEdgeCount()
                                    : m_jaw->IsValidVtx(r.elementId);
        if (!known)
        {
            m_loop.clear();
            return;
        }
        // Edges are looked up by index and vertices by id, each given its saved position.
        if (r.isEdge) m_loop.emplace_back(m_jaw->GetEdge(r.elementId), r.position);
        else m_loop.emplace_back(m_jaw->GetVertex(r.elementId), r.position);
    }
}

// ---- values, buttons --------------------------------------------------------------------------

LRESULT CJawSplitDlg::OnDigitalEditChanged(WPARAM, LPARAM kind)
{
    // Stepping the value regrows nothing; only the other kinds of change do.
    if (kind == DIGITAL_EDIT_STEPPED) return 0;
    // For a region of another jaw, even m_influence stays unchanged, so the next click on this jaw
    // sees the difference and clears it.
    if (m_overlay && m_overlay->GetMesh() != static_cast<ZtMesh*>(m_jaw)) return 0;
    if (m_edit) m_influence = m_edit->GetCurrentValue();
    // Without a region the value is still kept, so the next region grows with it.
    if (m_region.empty()) return 0;
    GrowRegion(m_influence);
    ColorRegion();
    EnableDlgItem(IDC_PROCESS, true);
    RepaintView();
    return 0;
}

void CJawSplitDlg::OnClear()
{
    ResetGuideLine();
    if (m_overlay)
    {
        m_overlay->ClearFaces();
        m_overlay->SetVisible(false);
    }
    m_clicks.clear();
    // m_loop, m_plane and the processed jaws survive a clear.
    m_region.clear();
    EnableDlgItem(IDC_CLEAR, false);
    EnableDlgItem(IDC_PROCESS, false);
    RepaintView();
}

void CJawSplitDlg::OnProcess()
{
    if (!m_jaw || m_region.empty()) return;
    // Holds the references this processing deletes, staying empty when there are none; the undo
    // callback shares it so that an undo can give them back.
    auto deleted = std::make_shared<ZtJawReferences>();
    ZtToothRefStore* refs = Context().CaseReferences();
    if (refs && refs->Size() > 0)
    {
        // Declining stops here with nothing changed.
        if (!Context().AskYesNo("所有基准将删除，是否继续？", true)) return;
        *deleted = ZtJawReferences::OfCase(*refs);
        // Deleted before the split; every exit below that does not succeed gives them back.
        refs->Clear();
        Context().ShowToothReferences(false);
    }
    std::vector<SectionPointRecord> loop;
    // Kept by ids so the undo callback can rebuild the loop on the jaw as it is then.
    SaveLoop(loop);
    EnableDlgItem(IDC_CLEAR, false);
    EnableDlgItem(IDC_PROCESS, false);
    // Copies for the edit and its undo callback, unaffected by later clicks that change the
    // members.
    ZtJaw* jaw = m_jaw;
    const ZtPlane plane = m_plane;
    const std::set<int> region(m_region.begin(), m_region.end());
    double gap = 0;
    ToolPageEditOptions how;
    // Captures this, so the callback works on the page itself.
    how.afterUndo = [this, jaw, plane, loop, deleted] { AfterUndo(jaw, plane, loop, *deleted); };
    // A split of a large region takes a while: it runs on a copy of the jaw
    // behind the wait dialog, whose cancel leaves the jaw as it was.
    how.cancellable = true;
    const ToolPageEditResult edit = RunMeshEdit(
        *this, *jaw, ZtMeshSnapshot::Geometry,
        [&](ZtMesh& mesh, const ZtCancelCheck& cancelled) -> ZtOpResult {
            // Works on the mesh RunMeshEdit hands in.
            ZtSplitJawCommand command(plane, region, &mesh);
            command.SetCancelCheck(cancelled);
            command.Execute();
            // Written through the reference capture; read after RunMeshEdit returns.
            gap = command.GetMinDisAfterRepair();
            return command.GetResult();
        },
        how);
    // Cancel: the jaw is unchanged, so the loop, references and both buttons come back.
    if (edit.outcome == ToolPageEditOutcome::Cancelled)
    {
        RestoreLoop(loop);
        GiveBackReferences(Context(), *deleted);
        EnableDlgItem(IDC_CLEAR, true);
        EnableDlgItem(IDC_PROCESS, true);
        RepaintView();
        return;
    }
    if (edit.Succeeded())
    {
        ShowGapDistance(gap);
        // Recorded so that FinishProcessedJaws removes its faceless vertices later.
        m_processed.insert(jaw);
        // The user undoes the last 20; older ones only a cancel takes back.
        ToolPageKeepUndoWithin(*this, size_t(kMaxUndo));
        // The region described the jaw before the edit, so it goes.
        OnClear();
        RepaintView();
        setFocus();
        return;
    }
    // Failure: Clear comes back but Process stays off until the region is regrown.
    RestoreLoop(loop);
    ShowGapDistance(0);
    // Nothing changed: the references come back too.
    GiveBackReferences(Context(), *deleted);
    Context().ShowWarn("处理失败，请调整影响区域！");
    EnableDlgItem(IDC_CLEAR, true);
    RepaintView();
}

// ---- draw, undo, revert, finish ----------------------------------------------------------------

void CJawSplitDlg::HideOverlays()
{
    if (m_overlay) m_overlay->SetVisible(false);
    if (m_guide) m_guide->SetVisible(false);
}

void CJawSplitDlg::ShowOverlays()
{
    if (m_guide) m_guide->SetVisible(!m_clicks.empty());
    if (m_overlay) m_overlay->SetVisible(!m_region.empty() && RegionIsCurrentJaws());
}

void CJawSplitDlg::Draw()
{
    // With no jaw the overlays are left as they are.
    if (!m_jaw) return;
    bool changed = false;
    if (!m_jaw->IsVisible())
    {
        changed = (m_overlay && m_overlay->IsVisible()) || (m_guide && m_guide->IsVisible());
        HideOverlays();
    }
    else
    {
        changed = (m_overlay && !m_overlay->IsVisible() && !m_region.empty() && RegionIsCurrentJaws()) ||
                  (m_guide && !m_guide->IsVisible() && !m_clicks.empty());
        ShowOverlays();
    }
    // The overlays follow the jaw's visibility on every draw, and a full redraw is asked for only
    // when one changes, for example when the jaw is hidden from the tree while its region shows.
    Context().Redraw(changed, false);
}

void CJawSplitDlg::Undo()
{
    // A processing's record carries the AfterUndo callback given in OnProcess.
    ZtPage::Undo();
    RepaintView();
}

void CJawSplitDlg::RevertAll()
{
    const ZtWaitCursor wait;
    // Every processing taken back from the page's records, newest first,
    // with the references each deleted (the page base's cancel then takes
    // back the older ones the user could no longer undo).
    RevertUndoUntilEmpty();
    // The processings are taken back, so nothing is left to finish.
    m_processed.clear();
    RepaintView();
}

void CJawSplitDlg::FinishProcessedJaws()
{
    for (ZtJaw* jaw : m_processed)
    {
        // A jaw for which the model gives no parent mesh is skipped; with no model, every jaw is
        // tried.
        if (Model() && !Model()->GetParentMesh(jaw)) continue;
        // An edit of the kit's runner like any other (the vertices go, the
        // faces stay as they are).
        RunMeshEdit(*this, *jaw, ZtMeshSnapshot::Geometry, [](ZtMesh& mesh, const ZtCancelCheck&) {
            ZtOpResult r;
            // With no isolated vertex, the default result reports no change.
            if (mesh.RemoveIsolatedVertices() == 0) return r;
            r.changes = ZT_MESH_FACES;
            // Every face maps to itself, since only vertices go; for example, three faces give {0,
            // 1, 2}.
            r.faceSource.resize(size_t(mesh.GetFaceCount()));
            for (int f = 0; f < mesh.GetFaceCount(); ++f) r.faceSource[size_t(f)] = f;
            r.log = "pre-processing: isolated vertices removed";
            return r;
        });
    }
    // Cleared so that a second call, such as Apply followed by GetNextPage or OnDestroy, does
    // nothing.
    m_processed.clear();
}

void CJawSplitDlg::Apply() { FinishProcessedJaws(); }

ZtRuntimeClass* CJawSplitDlg::GetNextPage() const
{
    // Moving on finishes the jaws first, which needs the cast from this const query.
    const_cast<CJawSplitDlg*>(this)->FinishProcessedJaws();
    return ToolPage::GetNextPage();
}

