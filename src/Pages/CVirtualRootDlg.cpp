/*
 * Grows virtual roots on teeth and lets the user turn one tooth's frame with a gizmo that only
 * rotates. A generation copies each chosen tooth (every undeleted tooth, or only the current one)
 * and grows a root on each copy in a cancellable worker run. It then writes the grown geometry,
 * border, standard root and frame back to the real teeth as one mesh-edit undo step. That step's
 * after-undo hook puts back the page's per-tooth parameters, bands, frames and gum recalc flags.
 * Picking a tooth switches to single-tooth mode and shows the gizmo, and each drag or typed value
 * that turns the frame becomes a move record carrying the mode.
 */
#include "CVirtualRootDlg.h"

#include <algorithm>

#include <QGridLayout>
#include <cmath>
#include <cstdio>
#include <string>

#include "CButtonEx.h"
#include "CDigitalEdit.h"
#include "PageControls.h"
#include "ToolPageKit.h"
#include "ToothSideGeometry.h"
#include "VarnelloSettings.h"
#include "VirtualRootRules.h"
#include "ZtAuxFrame.h"
#include "ZtButtons.h"
#include "ZtConfigMgr.h"
#include "ViewResources.h"
#include "ZtKeyState.h"
#include "ZtLogger.h"
#include "ZtMeshRefresh.h"
#include "ZtModel.h"
#include "ZtRoot.h"
#include "ZtStdRootMerge.h"
#include "ZtToothCoord.h"
#include "ZtToothRef.h"
#include "ZtVirtualRoot.h"

ZT_IMPLEMENT_DYNCREATE(CVirtualRootDlg, ZtPage)

namespace {

// Frames that differ by less than this (in millimetres and in the cosines of
// their axes) are the same frame: a turn of nothing.
constexpr double kSameFrame = 1e-9;

// Compares the origins and each of the three axes by the length of their difference, so a drag
// that moved the frame by about 1e-10 counts as no turn and leaves no undo record.
bool SameFrame(const ZtFrame& a, const ZtFrame& b)
{
    return (a.GetOrigin() - b.GetOrigin()).Magnitude() < kSameFrame && (a.DirX() - b.DirX()).Magnitude() < kSameFrame &&
           (a.DirY() - b.DirY()).Magnitude() < kSameFrame && (a.DirZ() - b.DirZ()).Magnitude() < kSameFrame;
}

// The text telling which teeth kept the root they grew instead of a standard one.
constexpr const char* kMsgNotMerged = "牙齿%s未能合并标准牙根，保留生成的虚拟牙根。";

}  // namespace

// ---------------------------------------------------------------- undo records

// ---------------------------------------------------------------- page

CVirtualRootDlg::CVirtualRootDlg()
{
    // A gizmo that only turns.
    m_gizmo = new ZtAuxFrame;
    m_gizmo->SetSupportTranslate(false);
    m_gizmo->SetShown(0);
}

// Once OnDestroy has run, m_gizmo is null and m_gizmoInScene is false, so the delete below does
// nothing; it frees the gizmo only when OnInitDialog never handed it to the scene.
CVirtualRootDlg::~CVirtualRootDlg()
{
    ClearUndoData();
    // A gizmo the scene never took is the page's.
    if (!m_gizmoInScene) delete m_gizmo;
}

BOOL CVirtualRootDlg::OnInitDialog()
{
    ToolPage::OnInitDialog();
    const ZtConfigMgr& cfg = ZtConfigMgr::GetInstance();
    auto* grid = new QGridLayout(GetBody());
    // Rows close enough that the generate button moves by the check box's
    // height and two pixels when the box is shown or hidden.
    grid->setVerticalSpacing(2);
    auto* group = new GroupboxEx(QStringLiteral("牙根参数"), GetBody());
    auto* inner = new QGridLayout(group);
    m_extendEdit = AddDigitalEditRow(inner, 0, QStringLiteral("延伸距离"), IDC_EXTEND_LENGTH,
                                     {1, 0.1, 10, 0.1, cfg.GetDoubleValue(CFG_EXTEND_LENGTH)});
    m_contractEdit = AddDigitalEditRow(inner, 1, QStringLiteral("收缩比例"), IDC_CONTRACT_RATE,
                                       {1, 0.1, 1, 0.1, cfg.GetDoubleValue(CFG_CONTRACT_RATE)});
    // The parameter group spans both columns above the pair of mode radios.
    grid->addWidget(group, 0, 0, 1, 2);
    m_allRadio = new CRadioEx(QStringLiteral("全部"), GetBody(), IDC_ALL_TEETH, true);
    m_selectedRadio = new CRadioEx(QStringLiteral("仅选中"), GetBody(), IDC_SELECTED_TOOTH);
    // Indicators only: the page sets them, a click changes nothing.
    for (CRadioEx* r : {m_allRadio, m_selectedRadio}) r->setAttribute(Qt::WA_TransparentForMouseEvents);
    grid->addWidget(m_allRadio, 1, 0);
    grid->addWidget(m_selectedRadio, 1, 1);
    m_realRoots = new CCheckEx(QStringLiteral("显示真实牙根"), GetBody(), IDC_SHOW_REAL_ROOTS);
    grid->addWidget(m_realRoots, 2, 0, 1, 2);
    m_generate = new CButtonEx(GetBody(), IDC_GENERATE, QStringLiteral("生成"));
    grid->addWidget(m_generate, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    // Both handlers do nothing while the page is locked.
    SetCommandHandler(IDC_GENERATE, [this] {
        if (!IsLocked()) OnGenerateRoots();
    });
    SetCommandHandler(IDC_SHOW_REAL_ROOTS, [this] {
        if (!IsLocked()) OnShowRealRoots();
    });
    // From here the scene holds the gizmo, and the flag keeps the destructor from deleting it.
    Context().AddEntity(m_gizmo);
    m_gizmoInScene = true;
    UpdateModeRadios();
    // The real-root check box is shown only when the real-roots setting is on.
    ShowRealRootCheck(cfg.GetBoolValue(CFG_REAL_ROOTS));
    return TRUE;
}

void CVirtualRootDlg::OnDestroy()
{
    // The real-root copies leave the scene before the undo records and the gizmo do.
    ShowRealRoots(false);
    ClearUndoData();
    if (m_gizmoInScene) {
        Context().RemoveEntity(m_gizmo);
        m_gizmo = nullptr;
        m_gizmoInScene = false;
    }
}

void CVirtualRootDlg::Repaint()
{
    Context().Redraw(true, false);
}

void CVirtualRootDlg::UpdateModeRadios()
{
    // Returns early when called before OnInitDialog has built the radios. Only the checked radio
    // is enabled, so the pair shows the mode and cannot change it.
    if (!m_allRadio) return;
    m_allRadio->setEnabled(m_allTeeth);
    m_allRadio->SetCheck(m_allTeeth ? BST_CHECKED : BST_UNCHECKED);
    m_selectedRadio->setEnabled(!m_allTeeth);
    m_selectedRadio->SetCheck(m_allTeeth ? BST_UNCHECKED : BST_CHECKED);
}

void CVirtualRootDlg::ShowRealRootCheck(bool show)
{
    // Does nothing when the box already has the requested visibility. The check is made relative
    // to the page body, so it also holds while the page itself is hidden.
    if (!m_realRoots || m_realRoots->isVisibleTo(GetBody()) == show) return;
    m_realRoots->setVisible(show);
}

void CVirtualRootDlg::SetMode(bool allTeeth, ZtTooth* current)
{
    m_allTeeth = allTeeth;
    // A null tooth keeps the previous m_current, so switching to all-teeth mode still remembers
    // the last tooth.
    if (current) m_current = current;
    UpdateModeRadios();
    if (allTeeth) HideGizmo();
    if (allTeeth)
        Context().ClearSelection();
    else if (m_current)
        Context().SelectEntity(m_current->GetID(), false, true);
    Repaint();
}

std::pair<double, double> CVirtualRootDlg::GetRootParams(ZtTooth* tooth)
{
    // A tooth with no entry gets (-1, -1), which stays in the map. Teeth that have grown a root
    // hold the extend length and contract rate used for that root.
    return m_rootParams.try_emplace(tooth, -1.0, -1.0).first->second;
}

// ---------------------------------------------------------------- the frame gizmo

void CVirtualRootDlg::ShowGizmoOn(ZtTooth* tooth)
{
    if (!tooth || !m_gizmo) return;
    m_current = tooth;
    ZtModel* model = Context().GetModel();
    // The gizmo's reference distance is a tenth of the model's bounding-box diagonal, so a 120 mm
    // diagonal gives 12. The tooth's own box is used only when there is no model.
    m_gizmo->SetRefDist((model ? model->GetBBox() : tooth->GetBBox()).Diagonal() / 10);
    m_gizmo->SetGeometry(FrameOf(*tooth));
    const bool shown = tooth->IsVisible();
    // The gizmo is shown only while its tooth is visible; ChangeEntityVisibleCallback keeps the
    // two in step.
    Context().ShowAuxObject(m_gizmo, shown);
}

void CVirtualRootDlg::HideGizmo()
{
    if (!m_gizmo) return;
    // Clearing the drag flag makes a later button-up end no drag and record nothing.
    m_dragging = false;
    Context().ShowAuxObject(m_gizmo, false);
}

void CVirtualRootDlg::DoSelect(ZtObject* picked)
{
    // A null pick or any object that is not a tooth switches the page to all-teeth mode.
    auto* tooth = picked && picked->IsKindOf(ZT_OBJ_TOOTH) ? dynamic_cast<ZtTooth*>(picked) : nullptr;
    if (tooth) {
        // The tooth's positions are kept the first time it is picked, before the page grows any
        // root on it.
        EnsureToothBackup(tooth);
        ShowGizmoOn(tooth);
        m_allTeeth = false;
    } else {
        HideGizmo();
        m_allTeeth = true;
    }
    UpdateModeRadios();
    Repaint();
}

ZtFrame CVirtualRootDlg::FrameOf(const ZtTooth& tooth) const
{
    // Returns the stored frame when it is valid, otherwise one computed from the crown. If that
    // computation fails, the invalid stored frame comes back, so callers must check IsValid.
    if (tooth.GetFrame().IsValid()) return tooth.GetFrame();
    const ZtToothCoordResult computed = ZtComputeToothCoord(tooth, ZtToothCoord::OptionsFor(tooth, Context().GetModel()));
    return computed.IsOk() ? computed.frame : tooth.GetFrame();
}

bool CVirtualRootDlg::TurnFrame(const ZtMatrix& step)
{
    if (!m_current) return false;
    const ZtFrame start = FrameOf(*m_current);
    ZtFrame frame = start;
    // The gizmo's origin is passed with the step, so the turn pivots there.
    frame.Transform(ZtRecentreStep(step, m_gizmo->GetFrame().GetOrigin()));
    // Returns false and leaves the tooth unchanged when the turn moves nothing; UseDlgData then
    // drops its record.
    if (SameFrame(frame, start)) return false;
    m_current->SetFrame(frame);
    return true;
}

void CVirtualRootDlg::LButtonDownCallback(UINT, const QPoint& point)
{
    // A drag starts only in single-tooth mode, with a current tooth and a visible gizmo under the
    // cursor.
    if (m_allTeeth || !m_current || !m_gizmo || !m_gizmo->IsVisible()) return;
    if (!m_gizmo->HitTest(point.x(), point.y())) return;
    Context().SetMouseMode(2);
    Context().SetViewCursor(CURSOR_PAGE_DRAG);
    m_dragging = true;
    // A turn's record keeps the tooth's frame and the page's mode as they are.
    m_dragRecord = std::make_unique<ZtMoveUndoData>(ZtMatrix(), m_current, int(m_allTeeth));
    m_dragRecord->KeepFrame(m_current);
}

void CVirtualRootDlg::MouseMoveCallback(UINT flags, const QPoint& point)
{
    if (m_allTeeth || !m_current) return;
    // With no drag under way or the left button up, a move only sets the cursor when it is over
    // the gizmo.
    if (!m_dragging || !ZtKeyState::IsPressed(flags, MK_LBUTTON)) {
        if (m_gizmo && m_gizmo->IsVisible() && m_gizmo->HitTest(point.x(), point.y()))
            Context().SetViewCursor(CURSOR_PAGE_DRAG);
        return;
    }
    // The gizmo follows the cursor and the tooth's frame follows the gizmo.
    const ZtPoint origin = m_gizmo->GetFrame().GetOrigin();
    const ZtMatrix step = m_gizmo->Transform(Context().GetLastCursorPoint(), point,
                                             ZtKeyState::IsPressed(flags, MK_SHIFT), false);
    // Each move's step applies to the frame as it now is, so the steps add up over the drag.
    ZtFrame frame = FrameOf(*m_current);
    frame.Transform(ZtRecentreStep(step, origin));
    m_current->SetFrame(frame);
    Repaint();
}

void CVirtualRootDlg::LButtonUpCallback(UINT, const QPoint&)
{
    if (!m_dragging || !m_current) {
        // The value 7 stored here is the one UseDlgData treats as "no handle from the gizmo".
        m_clickedHandle = 7;
        return;
    }
    m_dragging = false;
    m_clickedHandle = m_gizmo->GetClickObject();
    // One record per drag that turned the frame; a click turns nothing.
    const ZtFrame& start = m_dragRecord ? m_dragRecord->KeptFrame(m_current) : m_current->GetFrame();
    if (m_dragRecord &&
        (start.IsValid() != m_current->GetFrame().IsValid() || !SameFrame(start, m_current->GetFrame())))
        AddUndoData(m_dragRecord.release());
    m_dragRecord.reset();
    Repaint();
}

void CVirtualRootDlg::UseDlgData(double value)
{
    if (m_allTeeth || !m_current || !m_gizmo) return;
    // Uses the gizmo's current handle, or the handle kept at the last drag's end when the gizmo
    // reports 7.
    const int handle = m_gizmo->GetClickObject() != 7 ? m_gizmo->GetClickObject() : m_clickedHandle;
    auto record = std::make_unique<ZtMoveUndoData>(ZtMatrix(), m_current, int(m_allTeeth));
    record->KeepFrame(m_current);
    // On a no-op turn the unique_ptr frees the unused record.
    if (!TurnFrame(m_gizmo->Transform(handle, value))) return;
    // A typed turn is one undo step, as a drag is.
    AddUndoData(record.release());
    m_gizmo->SetGeometry(m_current->GetFrame());
    Repaint();
}

void CVirtualRootDlg::ChangeEntityVisibleCallback(const std::vector<ZtEntity*>& entities)
{
    // Only the current tooth's visibility moves the gizmo, and only in single-tooth mode.
    if (m_allTeeth || !m_current) return;
    for (ZtEntity* e : entities)
        if (e == m_current) Context().ShowAuxObject(m_gizmo, e->IsVisible());
}

// ---------------------------------------------------------------- roots

bool CVirtualRootDlg::EnsureToothBackup(ZtTooth* tooth)
{
    // Only the first call for a tooth stores its positions; it returns whether this call stored
    // them.
    if (!tooth || m_firstPositions.count(tooth)) return false;
    m_firstPositions.emplace(tooth, tooth->GetPositions());
    return true;
}

void CVirtualRootDlg::RemoveRootFaces(ZtTooth* tooth)
{
    std::vector<int> roots;
    for (int f = 0; f < tooth->GetFaceCount(); ++f)
        if (tooth->GetFaceStyle(f) == FACE_STYLE_ROOT) roots.push_back(f);
    // With no root faces there is nothing to remove, so only the tooth's border is updated.
    if (roots.empty()) {
        tooth->UpdateToothBorder();
        return;
    }
    tooth->RemoveFaces(roots, true);
}

void CVirtualRootDlg::RestoreBorderBand(ZtTooth& tooth, const std::vector<int>& band, const std::vector<ZtPoint>* first)
{
    if (!first) return;
    // Vertices that are no longer valid, or whose index lies beyond the stored positions, keep
    // where they are. For example, vertex 500 stays put when 480 positions were stored.
    for (int v : band)
        if (tooth.IsValidVtx(v) && v < int(first->size())) tooth.SetVertex(v, (*first)[size_t(v)]);
}

bool CVirtualRootDlg::GrowRoot(RootWork& w)
{
    // Works only on the copy in w.work and the fields of w, so it can run on the worker thread.
    ZtTooth& tooth = *w.work;
    RemoveRootFaces(&tooth);
    // The band is collected at a tooth's first growth and reused afterwards, so the same vertices
    // return to their first positions each time.
    if (!w.bandKnown) w.band = CollectBorderBand(tooth);
    RestoreBorderBand(tooth, w.band, w.first);
    ZtVirtualRootCommand cmd(&tooth, w.band, w.extendLength, w.contractRate);
    cmd.SetSmooth(w.smooth, w.smoothTimes);
    const bool ok = cmd.Execute();
    w.log = cmd.GetResult().log;
    // A failed growth leaves only the copy changed; the tooth itself is never written for works
    // that are not ok.
    if (!ok) return false;
    // A grown root is no standard one.
    tooth.SetBackupRoot(nullptr);
    if (w.realRoots) {
        // The standard root takes the grown root's place on the crown as it
        // was (the smoothing of the grown root moved its border band); when
        // it cannot, the grown root stays as it grew.
        const ZtMesh grown = tooth;
        if (!cmd.GetResult().moved.empty()) RestoreBorderBand(tooth, w.band, w.first);
        ZtStdRootMergeCommand merge(&tooth);
        const bool merged = merge.Execute();
        // The merge log is appended after the growth log with the tooth's FDI number.
        w.log += "; tooth " + std::to_string(tooth.GetFDI()) + ": " + merge.GetResult().log;
        if (!merged) {
            tooth.CopyGeometry(grown);
            w.unmerged = true;
        } else {
            // A ragged rim the merge relaxed is put back with the band before
            // the next root, whatever band the merge took.
            for (const auto& [v, from] : merge.GetResult().moved)
                if (std::find(w.band.begin(), w.band.end(), v) == w.band.end()) w.band.push_back(v);
        }
    }
    return true;
}

void CVirtualRootDlg::MarkGum(bool upper)
{
    ZtModel* model = Context().GetModel();
    ZtGum* gum = model ? model->GetGum(upper) : nullptr;
    // A jaw with no gum needs nothing rebuilt.
    if (!gum) return;
    gum->SetReCalc(true);
    Context().UpdateGumItem(gum->GetID(), gum->IsVisible(), true);
}

void CVirtualRootDlg::OnGenerateRoots()
{
    ZtModel* model = Context().GetModel();
    if (!model) return;
    // The real-root copies are hidden before growing, and Undo shows them again only when the box
    // is checked.
    if (m_realRoots) m_realRoots->SetCheck(BST_UNCHECKED);
    ShowRealRoots(false);
    std::vector<ZtTooth*> list;
    if (m_allTeeth) {
        const auto teeth = model->GetTeeth();
        // The warning is given only when the model has no teeth. If every tooth is deleted, the
        // list stays empty and GenerateRoots returns silently.
        if (teeth.empty()) {
            Context().ShowWarn("没有牙齿");
            return;
        }
        for (ZtTooth* t : teeth)
            if (!t->IsDeleted()) list.push_back(t);
    } else {
        if (!m_current) {
            Context().ShowWarn("请选择牙齿");
            return;
        }
        list.push_back(m_current);
    }
    GenerateRoots(list);
}

void CVirtualRootDlg::GenerateRoots(const std::vector<ZtTooth*>& teeth)
{
    if (teeth.empty()) return;
    ZtModel* model = Context().GetModel();
    // The values are read at the press; an edit that was never built gives 0.
    m_extendLength = m_extendEdit ? m_extendEdit->GetCurrentValue() : 0;
    m_contractRate = m_contractEdit ? m_contractEdit->GetCurrentValue() : 0;
    const ZtConfigMgr& cfg = ZtConfigMgr::GetInstance();
    // Each root grows on a copy of its tooth, all of them on a worker behind
    // the wait dialog (the roots of every tooth of a large case take a
    // while); its cancel, asked between the teeth, changes nothing: not the
    // teeth, their frames nor the gums. The teeth take their roots here
    // afterwards, one undo step for the press.
    std::vector<RootWork> works;
    for (ZtTooth* tooth : teeth) {
        // Keeps a tooth's first positions even when it was never picked, so RestoreBorderBand has
        // them.
        EnsureToothBackup(tooth);
        RootWork w;
        w.tooth = tooth;
        w.work = std::make_unique<ZtTooth>(*tooth);
        // A tooth without a frame grows its root along the one its crown gives.
        if (!w.work->GetFrame().IsValid()) w.work->SetFrame(FrameOf(*tooth));
        const auto band = m_bands.find(tooth);
        w.bandKnown = band != m_bands.end();
        if (w.bandKnown) w.band = band->second;
        const auto first = m_firstPositions.find(tooth);
        // A tooth without kept positions gets no band restore in GrowRoot.
        w.first = first == m_firstPositions.end() ? nullptr : &first->second;
        w.extendLength = m_extendLength;
        w.contractRate = m_contractRate;
        w.smooth = cfg.GetBoolValue(CFG_ROOT_SMOOTH);
        w.smoothTimes = cfg.GetIntValue(CFG_ROOT_SMOOTH_TIMES);
        w.realRoots = cfg.GetBoolValue(CFG_REAL_ROOTS);
        works.push_back(std::move(w));
    }
    // The worker checks for cancel before each tooth. A false return means the run was cancelled,
    // and the page returns before anything is written.
    const bool finished = ToolPageRunLong(*this, [&works](const ZtCancelCheck& cancelled) {
        for (RootWork& w : works) {
            if (ZtCancelled(cancelled)) return;
            w.ok = GrowRoot(w);
        }
    });
    if (!finished) return;

    std::string failed, unmergedTeeth;
    std::vector<ZtMesh*> grownTeeth;
    for (RootWork& w : works) {
        // Each work's log is written, the failed ones included.
        ZT_LOG_INFO(ztlog::Morvik(), w.log);
        if (w.ok)
            grownTeeth.push_back(w.tooth);
        else
            failed += (failed.empty() ? "" : "、") + std::to_string(w.tooth->GetFDI());
    }
    // What the teeth, the gums and the page keep beside the teeth's
    // geometry, given back with it when the press is undone.
    struct Kept
    {
        ZtTooth* tooth;
        std::pair<double, double> params;
        std::shared_ptr<ZtMesh> standardRoot;
        ZtFrame frame;
        bool hadBand;
        std::vector<int> band;
    };
    std::vector<Kept> kept;
    for (RootWork& w : works)
        if (w.ok) {
            const auto band = m_bands.find(w.tooth);
            // Captured before the edit. params is (-1, -1) for a tooth's first generation, so an
            // undo puts that back.
            kept.push_back({w.tooth, GetRootParams(w.tooth), w.tooth->GetBackupRoot(), w.tooth->GetFrame(),
                            band != m_bands.end(), band != m_bands.end() ? band->second : std::vector<int>()});
        }
    std::vector<std::pair<ZtGum*, bool>> gums;
    if (model)
        for (bool upper : {true, false}) {
            ZtGum* gum = model->GetGum(upper);
            if (!gum) continue;
            // A gum is kept, with its current recalc flag, only when its jaw has a tooth that grew
            // a root.
            const bool touched = std::any_of(works.begin(), works.end(),
                                             [upper](const RootWork& w) { return w.ok && w.tooth->IsUp() == upper; });
            if (touched) gums.emplace_back(gum, gum->NeedReCalc());
        }
    const bool allTeeth = m_allTeeth;
    ZtTooth* current = m_current;
    ToolPageEditOptions how;
    // The hook copies what it needs by value because it runs at a later undo, after this call has
    // returned.
    how.afterUndo = [this, kept, gums, allTeeth, current] {
        for (const Kept& k : kept) {
            m_rootParams[k.tooth] = k.params;
            k.tooth->SetBackupRoot(k.standardRoot);
            k.tooth->SetFrame(k.frame);
            if (k.hadBand) m_bands[k.tooth] = k.band;
            else m_bands.erase(k.tooth);
        }
        for (const auto& [gum, recalc] : gums) {
            gum->SetReCalc(recalc);
            Context().UpdateGumItem(gum->GetID(), gum->IsVisible(), recalc);
        }
        SetMode(allTeeth, allTeeth ? nullptr : current);
        if (!allTeeth && current) ShowGizmoOn(current);
    };
    // Only the teeth that grew are snapshotted. If none grew, the edit writes nothing and
    // r.changes stays unset.
    const ToolPageEditResult edit = RunMeshesEdit(
        *this, grownTeeth, ZtMeshSnapshot::Geometry,
        [&]() -> ZtOpResult {
            ZtOpResult r;
            for (RootWork& w : works) {
                if (!w.ok) continue;
                ZtTooth* tooth = w.tooth;
                const ZtTooth& grown = *w.work;
                // The mesh goes first, then the border, standard root and frame, all taken from
                // the grown copy.
                tooth->CopyGeometry(static_cast<const ZtMesh&>(grown));
                tooth->SetToothBorder(grown.GetToothBorder());
                tooth->SetBackupRoot(grown.GetBackupRoot());
                tooth->SetFrame(grown.GetFrame());
                m_rootParams[tooth] = {w.extendLength, w.contractRate};
                m_bands[tooth] = w.band;
                if (w.unmerged) unmergedTeeth += (unmergedTeeth.empty() ? "" : "、") + std::to_string(tooth->GetFDI());
                r.changes = ZT_MESH_FACES;
            }
            return r;
        },
        how);
    // The gums of the jaws whose teeth grew roots are to be rebuilt.
    if (edit.Changed())
        for (const auto& [gum, recalc] : gums) MarkGum(gum->IsUp());
    Repaint();
    if (!failed.empty()) Context().ShowError("牙齿" + failed + "生成牙根失败！");
    if (!unmergedTeeth.empty()) {
        char text[512];
        // The list of teeth is cut off if the message would exceed 512 bytes.
        std::snprintf(text, sizeof text, kMsgNotMerged, unmergedTeeth.c_str());
        Context().ShowWarn(text);
    }
}

void CVirtualRootDlg::Undo()
{
    {
        const ZtWaitCursor wait;
        // A turn of a tooth's frame comes back with the mode the page was in.
        auto* record = IsUndoEmpty() ? nullptr : dynamic_cast<ZtMoveUndoData*>(GetUndoRecords().back());
        auto* tooth = record ? dynamic_cast<ZtTooth*>(record->moved) : nullptr;
        const bool allTeeth = record && record->mark != 0;
        ZtPage::Undo();
        if (tooth) {
            SetMode(allTeeth, tooth);
            if (!allTeeth) ShowGizmoOn(tooth);
        }
    }
    // After an undo, the real roots are rebuilt from the teeth's current standard roots if the box
    // is checked.
    if (m_realRoots && m_realRoots->GetCheck() == BST_CHECKED) ShowRealRoots(true);
    Repaint();
}

// ---------------------------------------------------------------- real roots

void CVirtualRootDlg::OnShowRealRoots()
{
    ShowRealRoots(m_realRoots && m_realRoots->GetCheck() == BST_CHECKED);
    Repaint();
}

void CVirtualRootDlg::ShowRealRoots(bool on)
{
    // Each call removes the previous copies and redraws their teeth. It then adds one copy per
    // visible, undeleted tooth that has a standard root.
    Context().ShowBackupRoots(on);
    // A tooth drawn with or without its standard root draws anew.
    for (ZtRoot* copy : m_realRootObjects) {
        if (copy->GetTooth()) ZtRefreshMesh(*copy->GetTooth(), ZT_MESH_STYLES);
        Context().RemoveEntity(copy);
    }
    m_realRootObjects.clear();
    if (!on) return;
    ZtModel* model = Context().GetModel();
    if (!model) return;
    for (ZtTooth* tooth : model->GetTeeth()) {
        if (tooth->IsDeleted() || !tooth->IsVisible() || !tooth->GetBackupRoot()) continue;
        ZtRefreshMesh(*tooth, ZT_MESH_STYLES);
        auto* copy = new ZtRoot(tooth);
        Context().AddEntity(copy);
        m_realRootObjects.push_back(copy);
    }
}

// ---------------------------------------------------------------- revert and apply

void CVirtualRootDlg::RevertAll()
{
    const ZtWaitCursor wait;
    if (m_realRoots) m_realRoots->SetCheck(BST_UNCHECKED);
    ShowRealRoots(false);
    // Every root and turn taken back from the page's records, newest first.
    RevertUndoUntilEmpty();
    // The page ends in all-teeth mode with no tooth and nothing selected.
    m_current = nullptr;
    m_allTeeth = true;
    HideGizmo();
    UpdateModeRadios();
    Context().ClearSelection();
    Repaint();
}

void CVirtualRootDlg::Apply()
{
    ZtModel* model = Context().GetModel();
    if (!model) return;
    // The references' curves follow their jaws as they are now.
    for (const auto& [id, ref] : model->GetReferences().GetAll())
        if (ref && ref->GetToothKind() != TOOTH_KIND_MISSING && !ztseg::UpdateToothCurve(*ref))
            ZT_LOG_WARN(ztlog::Morvik(), "tooth reference " << ref->GetFDI() << ": a curve could not be made anew");
    const ZtConfigMgr& cfg = ZtConfigMgr::GetInstance();
    std::string skipped;
    for (ZtTooth* tooth : model->GetTeeth()) {
        if (tooth->GetToothKind() == 4) continue;
        ZtPoint centre;
        // The factor comes from the tooth's FDI number, with settings read through the lambda.
        const double factor = GetResistanceFactor(tooth->GetFDI(), [&](int id) { return cfg.GetDoubleValue(id); });
        // A centre is set only when the computation succeeds; otherwise the tooth's FDI number
        // joins a space-separated list that is logged once.
        if (ComputeResistanceCenter(tooth, factor, centre))
            tooth->SetResistanceCenter(centre);
        else
            skipped += (skipped.empty() ? "" : " ") + std::to_string(tooth->GetFDI());
    }
    if (!skipped.empty()) ZT_LOG_WARN(ztlog::Morvik(), "resistance centre: skipped teeth " << skipped);
}

