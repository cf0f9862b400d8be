#pragma once
// The view regions of the 3D view: one region, or four (2 x 2) in the split
// view, one of them active (the one the mouse works in). The regions follow
// the window's size (SetTotalViewSize, then AdjustSingleView or
// AdjustMultiView). Process-wide, user-interface thread only.
//
// Split layout: view 0 top left, 1 top right, 2 bottom left, 3 bottom right,
// with two pixels between them; view 0 keeps the transform the single view
// had, the others look from the front, from above and from the right side.
#include <memory>
#include <vector>

#include <QPoint>
#include <QSize>

#include "ZtViewRegion.h"

class ZtBBox;

class ZtViewManager
{
public:
    static constexpr double kMaxScale = 1000.0;

    static ZtViewManager& GetInstance();
    // A fresh manager without views (tests).
    static void ResetInstance();

    // --- regions
    // Replaces every region with one covering the window.
    void CreateSingleView();
    void SwitchToSingleView();
    void SwitchToMultiView();
    bool IsMultiView() const { return m_views.size() > 1; }
    void AdjustSingleView();
    void AdjustMultiView();
    void SetTotalViewSize(int cx, int cy);
    QSize GetTotalViewSize() const { return m_total; }

    int GetViewCount() const { return int(m_views.size()); }
    // Region i, or null.
    ZtViewRegion* GetView(int index) const;
    // The region under a client point, or null.
    ZtViewRegion* GetView(const QPoint& point) const;
    std::vector<ZtViewRegion*> GetAllViews() const;
    ZtViewRegion* GetActiveView() const { return m_active; }
    void SetActiveView(ZtViewRegion* view);
    int IndexOf(const ZtViewRegion* view) const;

    // --- transforms of a region (a null view changes nothing)
    // Scale times factor.
    void ScaleView(ZtViewRegion* view, double factor);
    // Turns the view by a rotation given in world (camera) axes.
    void RotateView(ZtViewRegion* view, const ZtMatrix& rotation);
    // Moves the model by a model-space vector.
    void TranslateView(ZtViewRegion* view, const ZtVector& v);
    // Looks along `direction` at `origin`, with `up` (made orthogonal to the
    // direction) pointing up on the screen; the origin comes to the centre,
    // the scale stays. A zero direction changes nothing; an up parallel to the
    // direction is replaced by any perpendicular.
    void ViewLookAt(ZtViewRegion* view, const ZtPoint& origin, const ZtVector& direction, const ZtVector& up);
    // Fits the box into the region: scale 2 / diagonal (at most kMaxScale),
    // translation -centre. A box of no size only centres the view; an empty
    // or non-finite box changes nothing. True when the view changed.
    bool FitView(ZtViewRegion* view, const ZtBBox& box);

private:
    ZtViewManager() = default;
    void Layout();

    std::vector<std::unique_ptr<ZtViewRegion>> m_views;
    ZtViewRegion* m_active = nullptr;
    QSize m_total{1, 1};
};
