#pragma once
// Where a technician's clicks land: the 3D view of a main window filling a
// display, worked out without a display from the program's own layout and
// view code, so that a screen pixel becomes the same ray and picks the same
// vertex as in the running program.
//
// The main window fills the display: its title strip runs along the top
// (ShellLayout.h, RecalcFrameLayout), the model tree panel stands at its
// right at the default width, the 3D view fills the rest. The caption bar's
// "导入模型" fits the view to what it shows and looks from the front
// (ZtViewManager::FitView, the identity rotation); the projection is
// orthographic. A client pixel of the view is the screen pixel less the
// view's top-left; its ray is ZtViewRegion::CursorRay, and the vertex it
// picks is the one ZtOpenGLSelect gives the pages (within the hit precision
// the 3D view sets for that zoom).
#include <QPoint>

#include "ZtBBox.h"
#include "ZtLine.h"
#include "ZtViewRegion.h"

class ZtMesh;
class ZtModel;
class ZtObject;
class ZtOpenGLSelect;
class ZtSelectFilter;

namespace toothcut {

// The display the recorded clicks were made on, when nothing else is said.
constexpr int kDisplayWidth = 1920;
constexpr int kDisplayHeight = 1080;

struct ClickView
{
    QPoint origin;        // the 3D view's top-left on the screen
    ZtViewRegion region;  // the single view region (client pixels of the 3D view)
    int hitPixels = 10;   // how near the cursor (pixels) a vertex is picked
};

// The 3D view's rectangle (screen) of a main window filling a display of that size.
QRect WindowViewRect(int displayWidth, int displayHeight);
// The view the caption bar's import leaves in a main window filling the
// display: fitted to the box of what it shows, looking from the front.
ClickView ImportedView(const ZtBBox& shown, int displayWidth = kDisplayWidth, int displayHeight = kDisplayHeight);
// The same window turned to look along a direction at the box's centre, at
// the same fit (the view a technician turns onto the crowns).
ClickView LookingAlong(const ZtBBox& shown, const ZtVector& direction, int displayWidth = kDisplayWidth,
                       int displayHeight = kDisplayHeight);
// A view given outright: the view's rectangle on the screen and its transform.
ClickView GivenView(const QRect& screenRect, const ZtXForm& transform, const ZtBBox& shown);

// The screen pixel a model point shows at (a pointer lands on whole pixels).
QPoint ScreenPixel(const ClickView& view, const ZtPoint& p);
// The client pixel of the 3D view under a screen pixel.
inline QPoint ClientPixel(const ClickView& view, const QPoint& screen) { return screen - view.origin; }
// The ray under a screen pixel, in model space, running away from the viewer.
ZtLine ScreenRay(const ClickView& view, const QPoint& screen);

// What the 3D view hands the page when the pointer rests on a screen pixel,
// picking by the page's filter in the picker's model: the element object (a
// vertex, for the reference page), or null. `surface` tells whether the ray
// meets a mesh there (the view leaves a page's hover as it was when a mesh is
// under the cursor but no element near enough).
ZtObject* Hovered(ZtOpenGLSelect& picker, const ClickView& view, const QPoint& screen, const ZtSelectFilter& filter,
                  bool* surface = nullptr);

}  // namespace toothcut
