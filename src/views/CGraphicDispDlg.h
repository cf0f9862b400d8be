#pragma once
// The 3D view of the case: a child window of the main window that draws the
// case model (the main window's, or a model of its own when it is given
// none), sets up the renderer, view regions, picker and overlay
// renderer for it, turns the mouse into navigation (trackball rotation,
// rotation about a held point, pan, wheel zoom, zoom to a dragged area),
// hover feedback, click selection and the numeric input of frame gizmos, and
// forwards the mouse to the open tool page in a fixed order.
//
// The window messages of the view are the On... handlers below (public, so
// that tests drive them without a display); the Qt events only translate into
// them (points in client pixels, MK_* flags). The renderer is the render
// status's (ZtRenderStatus::GetRender); its drawing needs OpenGL, everything
// else here runs without a display.
//
// Input is read where it happened: every press is handled, however late the
// window comes to it (ViewPressFilter.h), and what lay under a left press is
// picked when the press is handled, before any later move, and kept for the
// page (ZtRenderStatus::GetPressPick), which reads its click from it.
//
// Failures and odd input are met plainly: a failed renderer set-up is told
// to the user (an error box and a message in the window), so that the view is
// never left blank without a word; a button release whose press was dropped (or never
// came to the view) is not passed to the page; a trackball drag without a
// rotation changes nothing; fitting an empty or point-like scene keeps a
// usable scale.
#include <cstdint>
#include <functional>
#include <vector>

#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "ViewMouseMode.h"
#include "ViewPressFilter.h"
#include "ZtMessageRouter.h"
#include "ZtModel.h"

class CButtonEx;
class CDimensionInputWnd;
class GraphicViewHost;
class ZtAuxText;
class ZtObject;
class ZtPage;
class ZtOpenGLRender;

class CGraphicDispDlg : public QWidget, public ZtMsgTarget
{
public:
    // model: the case model to show; null gives the view a model of its own.
    explicit CGraphicDispDlg(GraphicViewHost* mainWnd, QWidget* parent = nullptr, ZtModel* model = nullptr);
    ~CGraphicDispDlg() override;

    // --- creation: sets up the renderer on this window (the main window calls
    // it once the window is placed). False only when the window cannot be
    // made; a renderer failure is reported to the user and kept in
    // GetRendererError.
    // withRenderer false: the window without drawing (a display platform
    // without OpenGL windows); the reason is logged and kept in GetRendererError.
    bool OnCreate(bool withRenderer = true);
    bool CreateRenderer();
    bool IsRendererValid() const;
    const QString& GetRendererError() const { return m_renderError; }

    ZtModel* GetModel() { return &m_model; }
    // Forgets every buffer, cached picture and overlay of the model's meshes
    // before the case model is emptied or swapped for another.
    void ReleaseModelResources();
    GraphicViewHost* GetMainWnd() const { return m_mainWnd; }

    // --- scene operations (pages and the main window)
    void AddEntity(ZtObject* object);
    void RemoveEntity(ZtObject* object);
    void ShowJaw(bool upper, bool show, bool withJawMesh);
    void ShowAuxObject(ZtObject* object, bool show);
    void SetMouseMode(int mode);
    int GetMouseMode() const { return m_mode; }
    // A page's cursor over the view (ViewCursorId, 0 the view's arrow); the
    // view's hover and modes set theirs again at the next move, except during
    // the page's drag (mode 2), which keeps it.
    void SetPageCursor(int id) { SetCursorId(id); }
    // While confined, the pointer does not leave the view's client area: a
    // move beyond it is brought back to the nearest point inside (the page
    // gets that point). A left-button release ends the confinement.
    void ConfineCursor(bool confine) { m_confined = confine; }
    bool IsCursorConfined() const { return m_confined; }
    // Where a move to `point` lands: the point itself, or while confined the
    // nearest point of the client area.
    QPoint ConfinedPoint(const QPoint& point) const;
    int GetPrevMouseMode() const { return m_prevMode; }
    void ToggleZoomAreaMode();
    void ZoomOut();
    void ZoomIn();
    void FitActiveView();
    void FitOtherViews();
    void ShowViewButtons(int showCommand);
    void SetTreeButtonImage(bool treeShown);
    // Repaints (the whole view, without erasing).
    void Invalidate();
    // fn runs once, on this thread, after the next picture is drawn (queued
    // behind it, so that the picture reaches the screen first); at once
    // (queued) when the view draws nothing, and after a second when no
    // picture comes (a hidden window).
    void AfterNextPicture(std::function<void()> fn);
    // Pictures drawn since the view was made.
    int GetPictureCount() const { return m_pictures; }

    // --- window messages
    void OnLButtonDown(UINT flags, const QPoint& point);
    void OnLButtonUp(UINT flags, const QPoint& point);
    void OnLButtonDblClk(UINT flags, const QPoint& point);
    void OnRButtonDown(UINT flags, const QPoint& point);
    void OnRButtonUp(UINT flags, const QPoint& point);
    void OnMButtonDown(UINT flags, const QPoint& point);
    void OnMButtonUp(UINT flags, const QPoint& point);
    void OnMouseMove(UINT flags, const QPoint& point);
    bool OnMouseWheel(UINT flags, short delta, const QPoint& point);
    void OnTimer(UINT id);
    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    // The numeric popup's value: to the page, then repaint.
    void OnDimensionValue(double value);
    // Command 32900: the active view looks along an axis of the hit gizmo.
    void OnLookAlongFrameAxis();
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // --- the steps of the mouse handling
    void SelectAtPoint(const QPoint& point);
    void HighlightAtCursor(const QPoint& point);
    // What lies under a left press, kept in the render status for the page.
    void PickAtPress(const QPoint& point);
    void RotateByDrag(const QPoint& point);
    void PanByDrag(const QPoint& point);
    void ZoomToArea();
    void UpdateHitPrecision();
    // Sets the cursor of the mode; false when the mode sets none.
    bool UpdateCursor();
    void ResetMeshElementStates();
    // Removes an entity and what hangs on it from the model and the GPU.
    void RemoveDependants(ZtObject* object);
    void ClosePopup();

    // --- state (tests, the main window)
    CDimensionInputWnd* GetDimensionInput() const { return m_popup; }
    ZtAuxText* GetRotationMarker() const { return m_marker; }
    const ZtPoint& GetRotationCenterModel() const { return m_centreModel; }
    const ZtPoint& GetRotationCenterWorld() const { return m_centreWorld; }
    bool IsHoldTimerArmed() const { return m_holdArmed; }
    const QPoint& GetHoldPoint() const { return m_holdPoint; }
    bool IsClickWithoutMove() const { return m_clickWithoutMove; }
    int GetAdditiveSelection() const { return m_additive; }
    int GetCursorId() const { return m_cursorId; }
    CButtonEx* GetCloseButton() const { return m_closeButton; }
    CButtonEx* GetTreeButton() const { return m_treeButton; }
    // The box the fit and the hit precision use: visible, undeleted entities.
    ZtBBox SceneBox() const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    ZtOpenGLRender* Render() const;
    void CallPage(const std::function<void(ZtPage*)>& call);
    bool PageDrawsIn(ZtPage* page, bool mainView) const;
    void OpenPopupFor(ZtObject* frame, const QPoint& point);
    void PlaceButtons();
    void SetCursorId(int id);
    void SendToParent(UINT message);

    ZtModel m_ownModel;
    ZtModel& m_model;
    ZtAuxText* m_marker = nullptr;
    GraphicViewHost* m_mainWnd;
    int m_mode = MOUSE_NORMAL;
    int m_prevMode = MOUSE_NORMAL;
    int m_additive = 0;
    CButtonEx* m_closeButton = nullptr;
    CButtonEx* m_treeButton = nullptr;
    ZtPoint m_centreModel;
    ZtPoint m_centreWorld;
    bool m_holdArmed = false;
    QPoint m_holdPoint;
    bool m_clickWithoutMove = false;
    CDimensionInputWnd* m_popup = nullptr;

    QTimer m_holdTimer;
    QString m_renderError;
    bool m_created = false;
    int m_cursorId = 0;
    bool m_confined = false;
    // Presses the view took (their releases go to the page).
    bool m_leftDown = false, m_rightDown = false, m_middleDown = false;
    ViewPressFilter m_pressFilter;
    std::uint64_t m_presses = 0;
    int m_pictures = 0;
    std::vector<std::function<void()>> m_afterPicture;
    void RunAfterPicture();
};
