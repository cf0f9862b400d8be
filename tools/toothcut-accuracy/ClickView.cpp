/*
 * Builds ClickView values that map model points to screen pixels and back, matching the 3D view's
 * rectangle in the main window laid out for the given display size. ImportedView fits the region
 * to the shown box without rotation. LookingAlong turns that fitted view toward a direction, and
 * GivenView takes a transform as it is. ScreenPixel, ScreenRay and Hovered convert between the two
 * spaces, and Hovered picks at the view's own hit precision.
 */
#include "ClickView.h"

#include <cmath>

#include <QRect>

#include "ShellLayout.h"
#include "ZtModel.h"
#include "ZtOpenGLSelect.h"
#include "ZtSystemOption.h"
#include "ZtViewManager.h"

namespace toothcut {

namespace {

ZtMatrix Identity()
{
    ZtMatrix m(3, 3);
    for (int i = 0; i < 3; ++i) m[i][i] = 1;
    return m;
}

// The region over the view's rectangle on the screen.
ClickView Place(const QRect& screenRect)
{
    ClickView v;
    v.origin = screenRect.topLeft();
    v.region.SetRect(0, 0, screenRect.width(), screenRect.height(), screenRect.height());
    v.region.GetXForm().SetRotation(Identity());
    return v;
}

// The hit precision the 3D view sets at the view's scale, the box being what it shows.
void SetHitPixels(ClickView& v, const ZtBBox& shown)
{
    // A box that is invalid or has zero diagonal would divide by zero, so hitPixels then keeps its
    // earlier value.
    if (shown.IsValid() && shown.Diagonal() > 0)
        v.hitPixels = HitPrecisionAtScale(v.region.GetXForm().GetScale(), 2.0 / shown.Diagonal());
}

}  // namespace

QRect WindowViewRect(int displayWidth, int displayHeight)
{
    const FrameLayout layout =
        RecalcFrameLayout(ShellRect{0, 0, displayWidth, displayHeight}, kTitleHeight, true, kDefaultTreePanelWidth);
    return QRect(layout.view.left, layout.view.top, layout.view.Width(), layout.view.Height());
}

ClickView ImportedView(const ZtBBox& shown, int displayWidth, int displayHeight)
{
    ClickView v = Place(WindowViewRect(displayWidth, displayHeight));
    ZtViewManager::GetInstance().FitView(&v.region, shown);
    // The rotation is reset after FitView, so the fitted view stays unrotated.
    v.region.GetXForm().SetRotation(Identity());
    SetHitPixels(v, shown);
    return v;
}

ClickView LookingAlong(const ZtBBox& shown, const ZtVector& direction, int displayWidth, int displayHeight)
{
    ClickView v = ImportedView(shown, displayWidth, displayHeight);
    // Any up that is not along the view; the screen's turn about the view
    // direction changes no pick.
    const ZtVector d = direction.Normalized();
    // A direction mostly along z (|z| of 0.9 or more) takes y as up, so up is never nearly
    // parallel to the view.
    const ZtVector up = std::fabs(d.z) < 0.9 ? ZtVector(0, 0, 1) : ZtVector(0, 1, 0);
    ZtViewManager::GetInstance().ViewLookAt(&v.region, shown.Center(), d, up);
    return v;
}

ClickView GivenView(const QRect& screenRect, const ZtXForm& transform, const ZtBBox& shown)
{
    ClickView v = Place(screenRect);
    v.region.SetXForm(transform);
    SetHitPixels(v, shown);
    return v;
}

QPoint ScreenPixel(const ClickView& view, const ZtPoint& p)
{
    const QPointF s = view.region.ModelToScreen(p);
    // The projected point is rounded to the nearest pixel and then shifted by the view's origin:
    // (12.6, 40.4) with origin (200, 80) gives (213, 120).
    return QPoint(int(std::lround(s.x())), int(std::lround(s.y()))) + view.origin;
}

ZtLine ScreenRay(const ClickView& view, const QPoint& screen)
{
    return view.region.CursorRay(QPointF(ClientPixel(view, screen)));
}

ZtObject* Hovered(ZtOpenGLSelect& picker, const ClickView& view, const QPoint& screen, const ZtSelectFilter& filter,
                  bool* surface)
{
    const QPoint client = ClientPixel(view, screen);
    ZtSystemOption& option = ZtSystemOption::GetInstance();
    // The hit precision is a global option, so it is set for this pick only and restored
    // afterwards for other pickers.
    const int before = option.GetHitPrecision();
    option.SetHitPrecision(view.hitPixels);
    ZtObject* hovered = picker.DoSelect(client, filter, &view.region);
    option.SetHitPrecision(before);
    // The surface test runs only when an answer is wanted and no object was hovered; a hovered
    // object alone counts as surface.
    if (surface) *surface = hovered || picker.PickSurface(view.region.CursorRay(QPointF(client))).IsHit();
    return hovered;
}

}  // namespace toothcut
