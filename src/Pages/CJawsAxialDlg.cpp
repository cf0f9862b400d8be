/*
 * Sets each jaw's local frame and lets the user turn it with a frame gizmo. On entry every jaw's
 * frame is saved; then each jaw without a valid frame gets one built from tooth references (two
 * contact points of mid curves and two molar feature points), or from ZtTeethBite::SetLocalFrame
 * when that fails. Picking a jaw puts the gizmo on its frame. A drag begun on the gizmo gathers a
 * pending transform, which turns the jaw's frame as one undo record on release, and typed values
 * take the same path through UseDlgData. Revert puts the saved frames back.
 */
#include "CJawsAxialDlg.h"

#include <cmath>

#include <QGridLayout>

#include "CTeethBiteDlg.h"
#include "ImageViewModel.h"
#include "PageControls.h"
#include "PagePreconditions.h"
#include "ToolPageKit.h"
#include "ZtAuxFrame.h"
#include "ZtButtons.h"
#include "ViewResources.h"
#include "ZtKeyState.h"
#include "ZtMeshRefresh.h"
#include "ZtMainPage.h"
#include "ZtModel.h"
#include "ZtNurbsCurve.h"
#include "ZtPlane.h"
#include "ZtTeethBite.h"
#include "ZtToothRef.h"

ZT_IMPLEMENT_DYNCREATE(CJawsAxialDlg, ZtPage)

namespace {

// The tooth kind of a missing tooth, whose reference gives no frame.
constexpr int kToothMissing = 4;

// The contact point of two neighbouring teeth: the midpoint of the facing
// ends of their mid curves.
ZtPoint ContactPoint(const ZtBSplineCurve& a, const ZtBSplineCurve& b)
{
    // q is the end of b nearer a's start, and p is the end of a nearer q; the result is their
    // midpoint. For a from (0,0,0) to (4,0,0) and b from (5,0,0) to (9,0,0): q = (5,0,0), p =
    // (4,0,0), result (4.5,0,0).
    const ZtPoint a0 = a.Evaluate(0), a1 = a.Evaluate(1), b0 = b.Evaluate(0), b1 = b.Evaluate(1);
    const ZtPoint q = a0.DistanceToPoint(b0) > a0.DistanceToPoint(b1) ? b1 : b0;
    const ZtPoint p = q.DistanceToPoint(a0) > q.DistanceToPoint(a1) ? a1 : a0;
    return ScalePoint(p + q.ToVector(), 0.5);
}

}  // namespace

bool CJawsAxialDlg::ComputeAutoFrame(const ZtToothRefStore& refs, const ZtJaw* jaw, ZtFrame& frame)
{
    if (!jaw) return false;
    const bool up = jaw->IsUp();
    // The references used depend on the jaw's side, and any one absent, missing or without a curve
    // ends with false.
    const int curves[4] = {up ? 11 : 31, up ? 21 : 41, up ? 25 : 45, up ? 26 : 46};
    const int molars[2] = {up ? 27 : 47, up ? 17 : 37};
    const ZtBSplineCurve* c[4] = {};
    for (int i = 0; i < 4; ++i) {
        const ZtToothRef* r = refs.Get(curves[i]);
        if (!r || r->GetToothKind() == kToothMissing || !r->GetMidCurve()->GetCurve()) return false;
        c[i] = r->GetMidCurve()->GetCurve();
    }
    const ZtPoint incisor = ContactPoint(*c[0], *c[1]);
    const ZtPoint premolar = ContactPoint(*c[2], *c[3]);
    ZtPoint molar[2];
    for (int i = 0; i < 2; ++i) {
        const ZtToothRef* r = refs.Get(molars[i]);
        // A molar must have exactly four feature points; the last distobuccal one with a valid
        // vertex is taken.
        if (!r || r->GetFeaturePoint().size() != 4) return false;
        bool found = false;
        for (const ZtFeaturePoint& fp : r->GetFeaturePoint())
            if (fp.GetFeaturePointType() == FEATURE_DISTOBUCCAL && fp.GetVtx().IsValid()) {
                molar[i] = fp.GetVtx().GetPos();
                found = true;
            }
        // A molar without its point gives no frame (never one built on the origin).
        if (!found) return false;
    }
    // The two molar points and the incisor contact must span a plane.
    const ZtPlane plane(molar[0], molar[1], incisor);
    if (!plane.IsValid()) return false;
    const ZtPoint m = ScalePoint(molar[0] + molar[1].ToVector(), 0.5);
    // x runs from m, the midpoint of the molar points, to the incisor contact.
    ZtVector x = incisor - m;
    if (x.Magnitude() < 1e-9) return false;
    x.Normalize();
    const ZtPoint cp = plane.ProjectPoint(premolar);
    // o is the foot of the projected premolar contact on the x axis through m. For example, m =
    // (0,0,0), x = (1,0,0) and cp = (3,2,0) give o = (3,0,0) and y = (0,1,0).
    const ZtPoint o = m + x * ((cp - m) % x);
    ZtVector y = cp - o;
    // A premolar contact lying on the x axis gives no y.
    if (y.Magnitude() < 1e-9) return false;
    y.Normalize();
    ZtFrame f;
    f.SetOrigin(o);
    if (!f.SetFrame(x, y)) return false;
    // frame is written only when every step succeeded.
    frame = f;
    return true;
}

void CJawsAxialDlg::InitJawFrames(const ZtToothRefStore& refs, const std::vector<ZtJaw*>& jaws)
{
    for (ZtJaw* jaw : jaws) {
        // Empty jaws and jaws whose frame is already valid are left as they are, so frames set on
        // an earlier visit stay.
        if (!jaw || jaw->IsEmpty() || jaw->GetFrame().IsValid()) continue;
        ZtFrame frame;
        if (ComputeAutoFrame(refs, jaw, frame))
            jaw->SetFrame(frame);
        else
            ZtTeethBite::SetLocalFrame(jaw);
    }
}

CJawsAxialDlg::CJawsAxialDlg()
{
    auto* grid = new QGridLayout(GetBody());
    grid->setContentsMargins(0, 0, 0, 0);
    m_cephalogram = new CCheckEx(QStringLiteral("显示侧位片"), GetBody(), ID_CEPHALOGRAM);
    grid->addWidget(m_cephalogram, 0, 0);
    SetCommandHandler(ID_CEPHALOGRAM, [this] { OnShowCephalogram(); });
    // The page owns the gizmo until OnInitDialog adds it to the scene; m_gizmoInScene tells which.
    m_gizmo = new ZtAuxFrame;
    m_gizmo->SetShown(0);
}

CJawsAxialDlg::~CJawsAxialDlg()
{
    // A gizmo the scene never took is the page's.
    if (!m_gizmoInScene) delete m_gizmo;
}

void CJawsAxialDlg::OnDestroy()
{
    m_imageView.Close();
    ClearUndoData();
    // The gizmo leaves the scene, and the nulled pointer makes the destructor's delete do nothing.
    if (m_gizmoInScene) {
        Context().RemoveEntity(m_gizmo);
        m_gizmo = nullptr;
        m_gizmoInScene = false;
    }
    // Turns back to true the whole-jaw setting that OnInitDialog set to false.
    Context().SetWholeJaws(true, true);
}

BOOL CJawsAxialDlg::OnInitDialog()
{
    ToolPage::OnInitDialog();
    ZtModel* model = Context().GetModel();
    if (!model) return TRUE;
    // Saved before InitJawFrames, so a revert also takes back frames computed on entry.
    for (ZtJaw* jaw : model->GetJaws())
        if (jaw) m_entryFrames.emplace_back(jaw, jaw->GetFrame());
    {
        const ZtWaitCursor wait;
        InitJawFrames(model->GetReferences(), model->GetJaws());
    }
    // Both jaws are shown and none selected.
    for (bool up : {true, false})
        if (ZtJaw* jaw = model->GetJaw(up)) {
            jaw->SetVisible(true);
            jaw->SetSelected(false);
        }
    // The lateral cephalogram beside the view.
    m_imageView.Open(*this, m_cephalogram, ImageViewModel::MODE_CEPH);
    ToolPageContext& context = Context();
    context.SyncTreeVisibility();
    context.SetWholeJaws(false, true);
    context.AddEntity(m_gizmo);
    // From here OnDestroy takes the gizmo out of the scene.
    m_gizmoInScene = true;
    RedrawView();
    return TRUE;
}

void CJawsAxialDlg::RevertAll()
{
    ToolPage::RevertAll();
    // After the base revert, each jaw's frame is its entry frame again, and the gizmo is put on
    // the selected jaw's frame.
    for (const auto& [jaw, frame] : m_entryFrames) jaw->SetFrame(frame);
    if (m_selectedJaw && m_gizmo) m_gizmo->SetGeometry(m_selectedJaw->GetFrame());
}

ZtRuntimeClass* CJawsAxialDlg::CheckPrecondition(ZtMainPage* mainWnd) { return RunPrecondition(mainWnd, GetThisClass()); }

void CJawsAxialDlg::RedrawView()
{
    Context().Redraw(true, false);
}

void CJawsAxialDlg::DoSelect(ZtObject* picked)
{
    // Anything other than a jaw clears the selection and hides the gizmo.
    auto* jaw = picked && picked->IsKindOf(ZT_OBJ_JAW) ? dynamic_cast<ZtJaw*>(picked) : nullptr;
    m_selectedJaw = jaw;
    if (jaw) {
        ZtModel* model = Context().GetModel();
        // The gizmo's size is a third of the model box's diagonal (the jaw's box without a model);
        // a 90 mm diagonal, for example, gives 30.
        m_gizmo->SetRefDist((model ? model->GetBBox() : jaw->GetBBox()).Diagonal() / 3);
        m_gizmo->SetGeometry(jaw->GetFrame());
    }
    Context().ShowAuxObject(m_gizmo, jaw && jaw->IsVisible());
    RedrawView();
}

void CJawsAxialDlg::LButtonDownCallback(UINT, const QPoint& point)
{
    // A drag starts only on a hit of the shown gizmo while a jaw is selected.
    if (!m_gizmo->IsVisible() || !m_selectedJaw || !m_gizmo->HitTest(point.x(), point.y())) return;
    Context().SetMouseMode(2);
    // The pending turn starts again as the identity.
    m_pending = ZtMatrix();
    m_dragging = true;
}

void CJawsAxialDlg::MouseMoveCallback(UINT flags, const QPoint& point)
{
    if (!m_gizmo->IsVisible() || !m_selectedJaw) return;
    ToolPageContext& context = Context();
    if (m_dragging && ZtKeyState::IsPressed(flags, MK_LBUTTON)) {
        m_moved = true;
        // The pointer stays over the view until the frame is let go.
        context.ConfineCursor(true);
        context.SetViewCursor(CURSOR_PAGE_DRAG);
        const ZtPoint o = m_gizmo->GetFrame().GetOrigin();
        // Each move's step goes onto m_pending from the left, so the steps add up in the order
        // they happened.
        const ZtMatrix s = ZtRecentreStep(
            m_gizmo->Transform(Context().GetLastCursorPoint(), point,
                               ZtKeyState::IsPressed(flags, MK_SHIFT), false),
            o);
        // Only the gizmo follows the cursor; the frame turns on release.
        m_pending = s * m_pending;
    } else if (m_gizmo->HitTest(point.x(), point.y())) {
        context.SetViewCursor(CURSOR_PAGE_DRAG);
    }
    RedrawView();
}

void CJawsAxialDlg::Turn(ZtJaw* jaw, const ZtMatrix& s)
{
    // Every released drag and every typed step is one undo step, even one
    // that ends where it began: Ctrl+Z takes back each thing the user did.
    if (!jaw) return;
    // The record keeps the frame as it was: its undo gives it back exactly.
    auto* record = new ZtMoveUndoData(s, jaw);
    record->KeepFrame(jaw);
    AddUndoData(record);
    // Turned after the record has kept the old frame.
    jaw->GetFrame().Transform(s);
    // What is drawn and kept by the jaw's frame follows it.
    ZtRefreshMesh(*jaw, ZT_MESH_STYLES);
}

void CJawsAxialDlg::LButtonUpCallback(UINT, const QPoint&)
{
    // A release without a drag sets the handle UseDlgData falls back to; a drag that moved turns
    // the jaw once by the whole pending transform; a press on the gizmo that did not move takes
    // the gizmo's clicked handle.
    if (!m_dragging) {
        m_clickObject = 7;
    } else if (m_moved && m_selectedJaw) {
        Turn(m_selectedJaw, m_pending);
        m_pending = ZtMatrix();
    } else if (m_selectedJaw) {
        m_clickObject = m_gizmo->GetClickObject();
    }
    // Every release ends the drag and frees the cursor confined while moving.
    m_moved = m_dragging = false;
    Context().ConfineCursor(false);
    RedrawView();
}

void CJawsAxialDlg::UseDlgData(double value)
{
    if (!m_selectedJaw) return;
    // The gizmo's own handle, or the one remembered at release when the gizmo reports 7.
    const int handle = m_gizmo->GetClickObject() != 7 ? m_gizmo->GetClickObject() : m_clickObject;
    const ZtMatrix s = ZtRecentreStep(m_gizmo->Transform(handle, value), m_gizmo->GetFrame().GetOrigin());
    Turn(m_selectedJaw, s);
    // The gizmo is put on the turned frame.
    m_gizmo->SetGeometry(m_selectedJaw->GetFrame());
}

void CJawsAxialDlg::Undo()
{
    {
        const ZtWaitCursor wait;
        // The last record is read before the base undo removes it, to learn which jaw to refresh;
        // a record of another kind gives no jaw.
        auto* record = IsUndoEmpty() ? nullptr : dynamic_cast<ZtMoveUndoData*>(GetUndoRecords().back());
        auto* jaw = record ? dynamic_cast<ZtJaw*>(record->moved) : nullptr;
        ZtPage::Undo();
        // What is drawn and kept by the jaw's frame follows it back.
        if (jaw) ZtRefreshMesh(*jaw, ZT_MESH_STYLES);
    }
    // The gizmo follows the selected jaw's frame back.
    if (m_selectedJaw && m_gizmo->IsVisible()) m_gizmo->SetGeometry(m_selectedJaw->GetFrame());
    RedrawView();
}

void CJawsAxialDlg::ChangeEntityVisibleCallback(const std::vector<ZtEntity*>& entities)
{
    if (!m_selectedJaw) return;
    // When the tree shows or hides the selected jaw, the gizmo is shown or hidden with it.
    for (ZtEntity* e : entities)
        if (e == m_selectedJaw) Context().ShowAuxObject(m_gizmo, e->IsVisible());
}
