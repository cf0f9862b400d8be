/*
 * Fills the holes of a picked mesh, or bridges across them, and shows those holes as overlays in
 * the view. Picking a mesh (DoSelect) finds its holes (FindHoles) and shows them as closed
 * outlines in the two fill modes, or as boundary-edge lines in the two bridge modes. The fill
 * button fills the selected outlines in one edit, and m_outlines[i] always belongs to m_holes[i].
 * In a bridge mode, the first click records an edge, mouse moves show a preview band, and the
 * second click builds the bridge. The first edge and each preview get their own undo record
 * (FillHoleUndoData), which later steps drop or replace.
 */
#include "CFillHolePage.h"

#include <algorithm>
#include <cstdio>

#include <QGridLayout>
#include <QGroupBox>

#include "CButtonEx.h"
#include "PageControls.h"
#include "ToolPageKit.h"
#include "ZtAuxObjects.h"
#include "ZtAuxRender.h"
#include "ZtButtons.h"
#include "ZtLogger.h"
#include "ZtMeshRefresh.h"
#include "ZtModel.h"
#include "ZtVBOHandleMgr.h"

ZT_IMPLEMENT_DYNCREATE(CFillHolePage, ZtPage)

namespace {

constexpr int kFaceStyleFilled = 1;
// The page's messages.
// The holes a fill mode does not offer: how many, and why.
const char* const kMsgHolesNotOffered =
    "此网格另有%d处孔洞不能直接填充：%d处边界在非流形边旁未闭合（请先用网格医生一键修复），%d处无法直接填充（请先搭桥划分）。";
const char* const kMsgBesideNonManifold = "孔洞旁有非流形边，不能补洞：请先用网格医生一键修复。";
const char* const kMsgSomeBesideNonManifold =
    "部分孔洞旁有非流形边，不能补洞：请先用网格医生一键修复。其余孔洞已修补。";
const char* const kMsgNoHoleChosen = "请先选择孔洞！";
const char* const kMsgFillFailed = "孔洞修补失败，搭桥后再进行修补！";
const char* const kMsgSomeFillsFailed = "部分孔洞修补失败，搭桥后再进行修补！";
const ZtColor kOutlineColour(250, 64, 64, 100);
const ZtColor kEdgeColour(255, 64, 64, 100);

// Takes a preview entity out of the model and the GPU.
void DeleteEntity(ZtModel* model, int id)
{
    // A missing model or a negative id (-1 stands for "no preview") does nothing.
    if (!model || id < 0) return;
    // The mesh's GPU buffers are released while the entity can still be looked up by its id, which
    // is gone after DelEntityByID.
    if (auto* mesh = dynamic_cast<ZtMesh*>(model->GetEntityByID(id))) ZtVBOHandleMgr::GetInstance().RemoveMesh(mesh);
    model->DelEntityByID(id);
}

}  // namespace

// ---- undo record -------------------------------------------------------------------

void FillHoleUndoData::Undo()
{
    // A step recorded with -1 (the first edge of a bridge) deletes nothing. Resetting the id makes
    // a second call do nothing.
    DeleteEntity(m_model, m_previewId);
    m_previewId = -1;
}

// ---- page ----------------------------------------------------------------------------

CFillHolePage::CFillHolePage() = default;

CFillHolePage::~CFillHolePage() = default;

void CFillHolePage::OnDestroy()
{
    // The preview goes with the page, however the page is closed.
    DeletePreview();
    RemoveHoleOutlines();
    // An empty list removes every edge line and adds none.
    ShowHoleEdges({});
    ClearUndoData();
}

BOOL CFillHolePage::OnInitDialog()
{
    ToolPage::OnInitDialog();
    auto* outer = new QVBoxLayout(GetBody());
    auto* group = new QGroupBox(QStringLiteral("操作方式"));
    auto* grid = new QGridLayout(group);
    const char* texts[4] = {"简单补洞", "曲面补洞", "直线搭桥", "曲线搭桥"};
    const UINT ids[4] = {IDC_SIMPLE_FILL, IDC_SURFACE_FILL, IDC_LINE_BRIDGE, IDC_CURVE_BRIDGE};
    // Lays the four radios out two per row, e.g. k = 3 goes to row 1, column 1. Only the first is
    // constructed checked.
    for (int k = 0; k < 4; ++k)
    {
        m_radios[k] = new CRadioEx(QString::fromUtf8(texts[k]), nullptr, ids[k], k == 0);
        grid->addWidget(m_radios[k], k / 2, k % 2);
    }
    outer->addWidget(group);
    auto* fill = new CButtonEx(GetBody(), IDC_FILL, QStringLiteral("补洞"));
    outer->addWidget(fill);
    outer->addStretch(1);
    SetCommandHandler(IDC_FILL, [this] { OnFill(); });
    SetCommandHandler(IDC_SIMPLE_FILL, [this] { OnSimpleFill(); });
    SetCommandHandler(IDC_SURFACE_FILL, [this] { OnSurfaceFill(); });
    SetCommandHandler(IDC_LINE_BRIDGE, [this] { OnLineBridge(); });
    SetCommandHandler(IDC_CURVE_BRIDGE, [this] { OnCurveBridge(); });
    Context().ClearSelection();
    m_radios[0]->SetCheck(BST_CHECKED);
    // Stays off until a mesh is picked in a fill mode (UpdateFillButton).
    EnableDlgItem(IDC_FILL, false);
    return TRUE;
}

ZtModel* CFillHolePage::Model() const { return Context().GetModel(); }

ZtMesh* CFillHolePage::GetCurrentMesh() const { return m_mesh; }

void CFillHolePage::RepaintView()
{
    Context().Redraw(true, false);
}

void CFillHolePage::AddOverlay(ZtAuxObject* object)
{
    Context().AddEntity(object);
}

void CFillHolePage::RemoveOverlay(ZtAuxObject* object)
{
    Context().RemoveEntity(object);
}

void CFillHolePage::RemoveHoleOutlines()
{
    for (ZtAuxPolyline* o : m_outlines) RemoveOverlay(o);
    m_outlines.clear();
}

void CFillHolePage::ShowHoleOutlines()
{
    // Outlines are rebuilt in the order of m_holes, so the index of a selected outline is the
    // index of its hole.
    RemoveHoleOutlines();
    if (!m_mesh) return;
    for (const auto& hole : m_holes)
    {
        std::vector<ZtPoint> pts;
        for (int v : hole) pts.push_back(m_mesh->GetPos(v));
        // Repeats the first vertex so the polyline closes, e.g. a hole of 3 vertices gives 4
        // points.
        if (!hole.empty()) pts.push_back(m_mesh->GetPos(hole.front()));
        auto* outline = new ZtAuxPolyline(std::move(pts));
        outline->SetType(AUX_POLYLINE_POINTS);
        outline->SetColor(kOutlineColour);
        outline->SetSelectable(true);
        outline->SetIsFront(true);
        m_outlines.push_back(outline);
        AddOverlay(outline);
    }
}

void CFillHolePage::ShowHoleEdges(const std::vector<std::vector<int>>& holes)
{
    for (ZtAuxLine* l : m_edgeLines) RemoveOverlay(l);
    m_edgeLines.clear();
    m_edgeOfLine.clear();
    if (!m_mesh) return;
    for (const auto& hole : holes)
    {
        const size_t n = hole.size();
        for (size_t k = 0; k < n; ++k)
        {
            // The index wraps, so the last vertex pairs with the first, e.g. n = 4, k = 3 gives b
            // = hole[0].
            const int a = hole[k], b = hole[(k + 1) % n];
            // A chain that does not close (beside a non-manifold edge) has
            // no edge from its end back to its start.
            const int e = a == b ? -1 : m_mesh->GetEdgeIdFromVertex(a, b);
            // Skips pairs that are no edge of the mesh, or that are an edge but not a boundary
            // edge.
            if (e < 0 || !m_mesh->GetEdge(e).IsBoundary()) continue;
            auto* line = new ZtAuxLine(m_mesh->GetPos(a), m_mesh->GetPos(b));
            line->SetObjectType(ZT_OBJ_AUX_HOLE_MARKER);
            line->SetColor(kEdgeColour);
            line->SetWidth(2.0f);
            line->SetSelectable(true);
            line->SetIsFront(true);
            m_edgeLines.push_back(line);
            // Lets clicks and hovering turn a line back into the vertex pair of its edge.
            m_edgeOfLine[line] = {a, b};
            AddOverlay(line);
        }
    }
}

std::array<int, 2> CFillHolePage::GetEdgeOfLine(const ZtAuxLine* line) const
{
    auto it = m_edgeOfLine.find(line);
    // A line the page did not make gives {-1, -1}.
    return it == m_edgeOfLine.end() ? std::array<int, 2>{-1, -1} : it->second;
}

void CFillHolePage::FindHoles()
{
    m_holes.clear();
    // These counts feed only the warning that DoSelect shows.
    m_openBoundaries = 0;
    m_unfillable = 0;
    if (!m_mesh) return;
    // A chain of boundary edges that cannot close (beside a non-manifold
    // edge) is no hole. The fill modes offer only the holes their fill takes
    // (its patch is worked out, the mesh left alone); the bridge modes offer
    // every closed hole, as a bridge is what parts a hole no fill takes.
    const bool filling = m_mode == MODE_SIMPLE || m_mode == MODE_SURFACE;
    std::vector<std::vector<int>> loops;
    m_mesh->FindHoles(loops);
    for (auto& loop : loops)
    {
        if (!ZtIsClosedHole(*m_mesh, loop))
        {
            ++m_openBoundaries;
            continue;
        }
        if (filling)
        {
            ZtFillHoleOptions check;
            check.hole = loop;
            check.kind = m_mode == MODE_SURFACE ? ZtHoleFillKind::Smooth : ZtHoleFillKind::Flat;
            // The patch is worked out only as a test, and the mesh is not changed here. A hole
            // that fails it is counted, not offered.
            if (!ZtComputeHolePatch(*m_mesh, check).IsOk())
            {
                ++m_unfillable;
                continue;
            }
        }
        m_holes.push_back(std::move(loop));
    }
}

void CFillHolePage::ShowHoles()
{
    // Bridge modes show boundary edges to click; fill modes show outlines to select.
    if (m_mode == MODE_LINE_BRIDGE || m_mode == MODE_CURVE_BRIDGE)
    {
        RemoveHoleOutlines();
        ShowHoleEdges(m_holes);
    }
    else
    {
        ShowHoleEdges({});
        ShowHoleOutlines();
    }
}

void CFillHolePage::DeletePreview()
{
    // The preview's undo record is not removed here; callers that need it gone drop it themselves.
    if (m_previewId == -1) return;
    DeleteEntity(Model(), m_previewId);
    m_previewId = -1;
}

void CFillHolePage::UpdateFillButton()
{
    // On only when a mesh is picked and a fill mode is active.
    EnableDlgItem(IDC_FILL, m_mesh && (m_mode == MODE_SIMPLE || m_mode == MODE_SURFACE));
}

void CFillHolePage::AppendStep(int previewId) { AddUndoData(new FillHoleUndoData(Model(), previewId)); }

// ---- picking a mesh ---------------------------------------------------------------

void CFillHolePage::DoSelect(ZtObject* picked)
{
    // Picking the mesh already in use keeps its holes, selection and preview.
    if (picked && picked == static_cast<ZtObject*>(m_mesh)) return;
    DeletePreview();
    m_edgeOfLine.clear();
    RemoveHoleOutlines();
    m_holes.clear();
    ShowHoleEdges({});
    RepaintView();
    m_firstEdge = {-1, -1};
    m_mesh = nullptr;
    if (!picked)
    {
        EnableDlgItem(IDC_FILL, false);
        return;
    }
    // A pick that is not a mesh leaves the page with no mesh and the fill button off.
    auto* mesh = picked->IsKindOf(ZT_OBJ_MESH) ? dynamic_cast<ZtMeshEntity*>(picked) : nullptr;
    if (mesh)
    {
        m_mesh = mesh;
        m_filler.SetMesh(mesh);
        FindHoles();
        ShowHoles();
    }
    UpdateFillButton();
    RepaintView();
    // What the page does not offer, and why.
    if (m_mesh && m_openBoundaries + m_unfillable > 0)
    {
        char text[512];
        std::snprintf(text, sizeof text, kMsgHolesNotOffered, m_openBoundaries + m_unfillable, m_openBoundaries,
                      m_unfillable);
        Context().ShowWarn(text);
    }
}

// ---- modes ---------------------------------------------------------------------------

void CFillHolePage::SwitchFillMode(int mode)
{
    if (m_mode == mode) return;
    const int other = mode == MODE_SIMPLE ? MODE_SURFACE : MODE_SIMPLE;
    // Moving between simple and surface fill while an outline is selected changes only the mode.
    // The holes and outlines found for the other fill stay as they are.
    if (m_mode == other)
    {
        // Between the two fills a selection of outlines stays as it is.
        for (ZtAuxPolyline* o : m_outlines)
            if (o->IsSelected())
            {
                m_mode = mode;
                return;
            }
    }
    m_mode = mode;
    // With no mesh, only the mode is remembered; the next pick finds holes for it.
    if (!m_mesh) return;
    DeletePreview();
    m_firstEdge = {-1, -1};
    m_holes.clear();
    ShowHoleEdges({});
    FindHoles();
    ShowHoleOutlines();
    UpdateFillButton();
    RepaintView();
}

void CFillHolePage::SwitchBridgeMode(int mode)
{
    if (m_mode == mode) return;
    // A half-built bridge from the other bridge mode is dropped.
    m_firstEdge = {-1, -1};
    DeletePreview();
    m_mode = mode;
    FindHoles();  // every closed hole, those no fill takes too
    ShowHoleEdges(m_holes);
    RemoveHoleOutlines();
    UpdateFillButton();
    RepaintView();
}

void CFillHolePage::OnSimpleFill() { SwitchFillMode(MODE_SIMPLE); }
void CFillHolePage::OnSurfaceFill() { SwitchFillMode(MODE_SURFACE); }
void CFillHolePage::OnLineBridge() { SwitchBridgeMode(MODE_LINE_BRIDGE); }
void CFillHolePage::OnCurveBridge() { SwitchBridgeMode(MODE_CURVE_BRIDGE); }

// ---- filling --------------------------------------------------------------------------

void CFillHolePage::OnFill()
{
    if (!m_mesh) return;
    FillSelectedHoles(m_mode == MODE_SURFACE);
    RepaintView();
}

void CFillHolePage::FillSelectedHoles(bool surface)
{
    std::vector<size_t> chosen;
    // Takes the indices of selected outlines, bounded by both lists so the index is valid in each.
    for (size_t i = 0; i < m_outlines.size() && i < m_holes.size(); ++i)
        if (m_outlines[i]->IsSelected()) chosen.push_back(i);
    if (chosen.empty())
    {
        Context().ShowError(kMsgNoHoleChosen);
        return;
    }
    // A hole beside a non-manifold place is mended by the mesh doctor, not
    // by a fill: the page says so instead of sending the user to bridges.
    std::vector<char> besideNonManifold(chosen.size(), 0);
    for (size_t k = 0; k < chosen.size(); ++k)
        besideNonManifold[k] = ZtHoleBesideNonManifold(*m_mesh, m_holes[chosen[k]]);
    // One edit for all the chosen holes (a large hole can take a while: the
    // wait dialog's cancel leaves the mesh as it was).
    std::vector<char> ok(chosen.size(), 0);
    ToolPageEditOptions how;
    how.failIsError = true;
    how.cancellable = true;
    how.appendsOnly = true;
    const ToolPageEditResult edit = RunMeshEdit(
        *this, *m_mesh, ZtMeshSnapshot::Geometry,
        [&](ZtMesh& mesh, const ZtCancelCheck& cancelled) {
            ZtOpResult all;
            // The edit fails unless at least one hole is filled (see below).
            all.status = ZtOpStatus::Failed;
            // A cancel stops the loop; the holes not reached keep ok = 0.
            for (size_t k = 0; k < chosen.size() && !ZtCancelled(cancelled); ++k)
            {
                const std::vector<int>& hole = m_holes[chosen[k]];
                // An empty hole in surface mode counts as filled without calling the filler.
                if (surface && hole.empty())
                {
                    ok[k] = 1;
                    continue;
                }
                ZtFillHoleOptions o;
                o.hole = hole;
                o.kind = surface ? ZtHoleFillKind::Smooth : ZtHoleFillKind::Flat;
                o.faceStyle = kFaceStyleFilled;
                o.cancelled = cancelled;
                const ZtFillHoleResult r = ZtFillMeshHole(mesh, o);
                ok[k] = r.IsOk();
                if (!all.log.empty()) all.log += "; ";
                all.log += r.log;
                // Only successful fills add their changes to what the edit reports.
                if (r.IsOk()) all.changes |= r.changes;
            }
            if (std::find(ok.begin(), ok.end(), 1) != ok.end()) all.status = ZtOpStatus::Ok;
            return all;
        },
        how);
    // A cancelled edit leaves the holes and selection as they were.
    if (edit.outcome == ToolPageEditOutcome::Cancelled) return;
    int failed = 0, failedBeside = 0;
    for (size_t k = 0; k < chosen.size(); ++k)
        if (!ok[k])
        {
            // Failed holes lose their selection; filled ones disappear at the rescan below.
            m_outlines[chosen[k]]->SetSelected(false);
            ++failed;
            if (besideNonManifold[k]) ++failedBeside;
        }
    if (failed > 0)
    {
        // A successful edit means at least one hole filled, so the "some failed" message is
        // chosen; otherwise the one for all.
        const bool some = edit.Succeeded();
        if (failedBeside > 0)
            Context().ShowError(some ? kMsgSomeBesideNonManifold : kMsgBesideNonManifold);
        else
            Context().ShowError(some ? kMsgSomeFillsFailed : kMsgFillFailed);
    }
    // Rescans because filled holes are gone and the outline indices must match m_holes again.
    FindHoles();
    ShowHoleOutlines();
}

// ---- bridging -------------------------------------------------------------------------

ZtAuxLine* CFillHolePage::FirstSelectedEdgeLine() const
{
    // The earliest selected line in m_edgeLines order wins.
    for (ZtAuxLine* l : m_edgeLines)
        if (l->IsSelected()) return l;
    return nullptr;
}

bool CFillHolePage::BuildBridge(const std::array<int, 2>& a, const std::array<int, 2>& b, ZtMesh* target,
                                bool preview)
{
    if (!m_mesh) return false;
    const int ea = m_mesh->GetEdgeIdFromVertex(a[0], a[1]), eb = m_mesh->GetEdgeIdFromVertex(b[0], b[1]);
    // Either pair failing to name an edge of the mesh means no bridge.
    if (ea < 0 || eb < 0) return false;
    const ZtEdge first = m_mesh->GetEdge(ea), second = m_mesh->GetEdge(eb);
    // The target is the mesh itself for the real bridge, or a separate band for the preview.
    return m_mode == MODE_LINE_BRIDGE ? m_filler.CreateBridgeWithLine(first, second, target, preview)
                                      : m_filler.CreateBridgeWithBspline(first, second, target, preview);
}

void CFillHolePage::LButtonUpCallback(UINT, const QPoint&)
{
    if (m_mode != MODE_LINE_BRIDGE && m_mode != MODE_CURVE_BRIDGE) return;
    if (!m_mesh) return;
    ZtAuxLine* line = FirstSelectedEdgeLine();
    if (!line) return;
    const std::array<int, 2> edge = GetEdgeOfLine(line);
    // First click: the edge is recorded and only the holes FindHolesByIndex finds from its first
    // vertex stay shown.
    if (!HasFirstEdge())
    {
        m_firstEdge = edge;
        std::vector<std::vector<int>> holes;
        m_mesh->FindHolesByIndex(edge[0], holes);
        ShowHoleEdges(holes);
        // The first edge gets a step with no preview, so one undo forgets it (see Undo).
        AppendStep(-1);
        RepaintView();
        return;
    }
    // The bridge takes the place of the preview and first-edge steps; a
    // failed one keeps the first edge (and gives its step back).
    if (m_previewId != -1)
    {
        DeletePreview();
        DropNewestUndoData();  // the preview's step
    }
    DropNewestUndoData();  // the first edge's step
    ToolPageEditOptions how;
    how.failText = "请选择合适边！";
    how.failIsError = true;
    how.appendsOnly = true;
    // Copied for the edit's lambda, which reads it after these records are gone.
    const std::array<int, 2> first = m_firstEdge;
    const ToolPageEditResult edit = RunMeshEdit(
        *this, *m_mesh, ZtMeshSnapshot::Geometry,
        [&](ZtMesh&, const ZtCancelCheck&) {
            ZtOpResult r;
            if (BuildBridge(first, edge, m_mesh, false)) r.changes = ZT_MESH_FACES;
            else r.status = ZtOpStatus::Failed;
            return r;
        },
        how);
    // On failure the first edge stays chosen and its step comes back. The clicked line is
    // deselected so another edge can be tried.
    if (!edit.Succeeded())
    {
        AppendStep(-1);
        line->SetSelected(false);
        RepaintView();
        return;
    }
    // After a bridge, the edges of every hole are shown again for the next bridge.
    m_firstEdge = {-1, -1};
    FindHoles();
    ShowHoleEdges(m_holes);
    RepaintView();
}

void CFillHolePage::MouseMoveCallback(UINT, const QPoint&)
{
    if (m_mode != MODE_LINE_BRIDGE && m_mode != MODE_CURVE_BRIDGE) return;
    if (!m_mesh || !HasFirstEdge()) return;
    // Each move replaces the last preview together with its undo record, so at most one preview
    // exists.
    if (m_previewId != -1)
    {
        DeletePreview();
        DropNewestUndoData();
    }
    ZtAuxObject* hovered = Context().GetHitObject();
    auto* line = dynamic_cast<ZtAuxLine*>(hovered);
    // Only hole-marker lines this page made can end a bridge.
    if (!line || hovered->GetObjectType() != ZT_OBJ_AUX_HOLE_MARKER || !m_edgeOfLine.count(line)) return;
    const std::array<int, 2> edge = GetEdgeOfLine(line);
    // Hovering the first edge itself shows no preview.
    if (edge == m_firstEdge) return;
    auto* band = new ZtMeshEntity;
    BuildBridge(m_firstEdge, edge, band, true);
    ZtRefreshMesh(*band, ZT_MESH_FACES);
    ZtModel* model = Model();
    // Without a model the band has no owner, so it is freed here.
    if (!model)
    {
        delete band;
        return;
    }
    m_previewId = model->AddEntity(band);
    // The step holds the preview's id, so undoing it removes the band.
    AppendStep(m_previewId);
    RepaintView();
}

// ---- undo, revert, finishing -----------------------------------------------------------

void CFillHolePage::Undo()
{
    ZtPage::Undo();
    // With a first edge and no preview, the record just undone was the first edge's own step, so
    // the edge is forgotten. With a preview, only the preview's record was undone and the first
    // edge stays.
    if (HasFirstEdge() && m_previewId == -1) m_firstEdge = {-1, -1};
    // The undone record removed any preview, so the page no longer tracks one.
    m_previewId = -1;
    if (m_mesh)
    {
        // An undone fill or bridge can bring holes back, so they are found and shown again.
        FindHoles();
        ShowHoles();
    }
    RepaintView();
}

void CFillHolePage::RevertAll()
{
    const ZtWaitCursor wait;
    // Every step undone, newest first: each mesh as it was before the page.
    while (!IsUndoEmpty())
    {
        const size_t records = GetUndoCount();
        ZtPage::Undo();
        // Stops when an undo removes no record, so the loop cannot run forever.
        if (GetUndoCount() >= records) break;
    }
    m_previewId = -1;
    m_firstEdge = {-1, -1};
    m_holes.clear();
    ShowHoleEdges({});
    RemoveHoleOutlines();
    ClearUndoData();
    // The page returns to its state before any pick.
    m_mesh = nullptr;
    m_filler.SetMesh(nullptr);
    Context().ClearSelection();
    RepaintView();
}

ZtRuntimeClass* CFillHolePage::GetNextPage() const
{
    // Removing the preview changes the page, hence the const_cast in this const method.
    auto* self = const_cast<CFillHolePage*>(this);
    self->DeletePreview();
    Context().ClearSelection();
    return ToolPage::GetNextPage();
}

void CFillHolePage::OnCancel()
{
    DeletePreview();
    Context().ClearSelection();
    ZtPage::OnCancel();
}

void CFillHolePage::Draw()
{
    if (!m_mesh) return;
    const bool shown = m_mesh->IsVisible();
    bool anyVisible = false, any = !m_outlines.empty() || !m_edgeLines.empty();
    for (ZtAuxObject* o : m_outlines) anyVisible = anyVisible || o->IsVisible();
    for (ZtAuxObject* o : m_edgeLines) anyVisible = anyVisible || o->IsVisible();
    // Keeps overlays in step with the mesh: a hidden mesh with a visible overlay hides them all,
    // and a shown mesh whose overlays are all hidden shows them again. The view is redrawn only
    // when something changed.
    if ((!shown && anyVisible) || (shown && any && !anyVisible))
    {
        for (ZtAuxObject* o : m_outlines) o->SetVisible(shown);
        for (ZtAuxObject* o : m_edgeLines) o->SetVisible(shown);
        RepaintView();
    }
}
