#pragma once
// The jaw axis page: gives each jaw without a valid frame an automatic frame
// from its tooth references (the solver's principal-axes frame when the
// references do not make one) and lets the technician turn a jaw's frame with
// the frame gizmo (a drag, or a typed angle in the view's input popup); the
// jaw's mesh does not move. Every turn is one undo record. Beside the 3D view
// it shows the patient's lateral cephalogram ("显示侧位片").
//
// Cancelling the page gives every jaw back the frame it had when the page
// opened, the automatic frames included: a cancelled visit leaves the case
// as it was (so closing it asks nothing); the next visit makes the same
// automatic frames again.
#include <utility>
#include <vector>

#include "PagePhotoView.h"
#include "ZtFrame.h"
#include "ZtMatrix.h"
#include "ZtModelEntities.h"
#include "ToolPage.h"
#include "ZtMoveUndo.h"
#include "ZtUndoData.h"

class CCheckEx;
class ZtToothRefStore;
class CImageViewDlg;
class ZtAuxFrame;
class ZtMainPage;

class CJawsAxialDlg : public ToolPage
{
    ZT_DECLARE_DYNCREATE(CJawsAxialDlg)

public:
    static constexpr UINT ID_CEPHALOGRAM = 1413;

    CJawsAxialDlg();
    ~CJawsAxialDlg() override;
    BOOL OnInitDialog() override;
    // The page's window goes: the gizmo leaves the scene; the turns stay.
    void OnDestroy() override;
    void RevertAll() override;
    void LButtonDownCallback(UINT flags, const QPoint& point) override;
    void LButtonUpCallback(UINT flags, const QPoint& point) override;
    void MouseMoveCallback(UINT flags, const QPoint& point) override;
    void DoSelect(ZtObject* picked) override;
    void Undo() override;
    void UseDlgData(double value) override;
    void ChangeEntityVisibleCallback(const std::vector<ZtEntity*>& entities) override;
    // The cephalogram's viewer placed again after the main window's layout changed.
    void RelocateChildWindows() override { m_imageView.Relocate(); }
    // Check box 1413: the lateral cephalogram shown or cleared.
    void OnShowCephalogram() { m_imageView.OnBox(); }

    // The page's class when the case has one or two jaws and one of them is
    // usable; otherwise a warning and null.
    static ZtRuntimeClass* CheckPrecondition(ZtMainPage* mainWnd);

    // The frame from the jaw's tooth references in `refs`: X from the second molars'
    // midpoint to the central incisors' contact, Y in the plane of those
    // three points towards the second premolar and first molar contact of
    // one side, Z = X x Y. False (frame untouched) when a reference, a mid
    // curve or a second molar's feature point is missing, or the points
    // make no frame.
    static bool ComputeAutoFrame(const ZtToothRefStore& refs, const ZtJaw* jaw, ZtFrame& frame);
    // Jaws with a mesh and no valid frame get the automatic frame, or the
    // solver's own frame when there is none.
    static void InitJawFrames(const ZtToothRefStore& refs, const std::vector<ZtJaw*>& jaws);

    ZtJaw* GetSelectedJaw() const { return m_selectedJaw; }
    ZtAuxFrame* GetGizmo() const { return m_gizmo; }
    CImageViewDlg* GetImageView() const { return m_imageView.Viewer(); }

private:
    void Turn(ZtJaw* jaw, const ZtMatrix& s);
    void RedrawView();

    // The jaws' frames when the page opened (cancel gives them back).
    std::vector<std::pair<ZtJaw*, ZtFrame>> m_entryFrames;
    ZtMatrix m_pending;  // the drag's turn so far
    ZtJaw* m_selectedJaw = nullptr;
    ZtAuxFrame* m_gizmo = nullptr;
    bool m_gizmoInScene = false;
    bool m_moved = false;
    bool m_dragging = false;
    int m_clickObject = 7;
    CCheckEx* m_cephalogram = nullptr;
    PagePhotoView m_imageView;
};
