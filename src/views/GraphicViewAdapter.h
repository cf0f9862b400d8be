#pragma once
// The main window's calls on the 3D view (IGraphicView) carried out on the
// view window and the render state behind it: the render status (selection
// types, multi-selection), the cached display (tooth references, collision
// colouring) and the view manager (single and four views, the active view's
// placement and rotation); and what the open page reads of the view (hits,
// picks, rays, screen and model points) and draws in it.
#include <QPoint>

#include "IGraphicView.h"
#include "ZtLine.h"

class ZtAuxObject;
class ZtObject;
class ZtViewRegion;
struct ZtPressPick;

class CGraphicDispDlg;

class GraphicViewAdapter : public IGraphicView
{
public:
    explicit GraphicViewAdapter(CGraphicDispDlg& view) : m_view(view) {}

    void Invalidate() override;
    void ZoomIn() override;
    void ZoomOut() override;
    void FitActiveView() override;
    void FitOtherViews() override;
    void ToggleZoomAreaMode() override;
    void ShowJaw(bool upper, bool show, bool withJawMesh) override;
    void SetTreeButtonImage(bool treeShown) override;

    std::vector<std::uint64_t> GetSelectType() const override;
    void SetSelectType(const std::vector<std::uint64_t>& types) override;
    bool IsAllowMultiSel() const override;
    void SetAllowMultiSel(bool allow) override;
    void ToggleTestVersion() override;

    void SetShowToothRef(bool show) override;
    bool IsShowToothRef() const override;
    void UpdateToothRef() override;

    bool IsMultiView() const override;
    void SwitchToSingleView() override;
    void SwitchToMultiView() override;
    // The active view's region; the whole window while no view region exists
    // (no renderer).
    ActiveViewPlacement GetActiveViewPlacement() const override;
    void SetActiveViewRotation(const ZtMatrix& rotation) override;

    // A tooth leaves the collision detection and its collision patches
    // leave the display with it; a restored tooth is taken back and gets its
    // patches at the next collision refresh.
    void ExtractToothFromCollision(ZtTooth* tooth) override;
    void CancelExtractedTooth(ZtTooth* tooth) override;
    void ShowCollisionInfo(const std::vector<ZtGapInfo*>& results) override;
    void SetShowToothFDI(bool show) override;
    void AfterNextPicture(std::function<void()> fn) override;

    // --- what the open page reads of the view and draws in it (the page's
    // context, MainPageContext)
    // The overlay object under the cursor, set by the view's hover or by the page.
    ZtAuxObject* GetHitObject() const;
    void SetHitObject(ZtAuxObject* object);
    void HitTest(const QPoint& point);
    // The scene object picked at the screen point (the picking filter applies).
    ZtObject* PickAt(const QPoint& point);
    bool IsOverEntity() const;
    bool IsOverViewIcon() const;
    ZtLine CursorRay(const QPoint& point) const;
    // The view's latest left press and what lay under it then.
    ZtPressPick PressPick() const;
    // The cursor's screen point at the view's last mouse event.
    QPoint LastCursorPoint() const;
    QPoint ModelToScreen(const ZtPoint& p, bool* visible) const;
    // The screen point on the plane through the view centre, and on the
    // scene's surface (that plane where no surface is).
    ZtPoint ScreenToPlane(const QPoint& point) const;
    ZtPoint ScreenToSurface(const QPoint& point) const;
    void DrawAuxObject(ZtAuxObject* object);
    // The view region being painted (nullptr outside a paint), and the active one.
    const ZtViewRegion* DrawingView() const;
    const ZtViewRegion* ActiveView() const;
    void LookAt(const ZtPoint& target, const ZtVector& direction, const ZtVector& up);
    void ShowBackupRoots(bool show);

private:
    CGraphicDispDlg& m_view;
};
