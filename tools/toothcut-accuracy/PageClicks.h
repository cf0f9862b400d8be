#pragma once
// The tooth reference page's own clicks, without a display.
//
// Where a technician clicks: for every labelled tooth its two side points are
// clicked on the occlusal view, at the crown's contact points with its
// neighbours along the arch (ContactClicks): the middle of the strip where the
// tooth's labelled faces come within reach of the neighbour's; at an end of
// the arch, or where the neighbour is missing, the crown's end along the arch
// in the middle of its proximal surface. Each click is a screen point, so it
// becomes a ray along the view direction through that point; the vertex the
// ray picks is the one the page gets, as from the 3D view's picking.
//
// PageClicker opens the reference page (ToothReferencePage) headless on a
// case of its own holding a copy of the jaw (the same vertex and face ids),
// makes a tooth current on the chart, hands it the clicks through the page's
// own mouse handling and waits for the cut preview the page builds and
// applies (the automatic proposal of the FACC, mid-curve and feature points).
// It is the entry point of the accuracy tool's click mode and of tests that
// move the clicks: give it any rays.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ToothCutAccuracy.h"
#include "ZtCutLine.h"
#include "ZtLine.h"
#include "ZtToothRef.h"

class ToothReferencePage;
class ZtJaw;
class ZtMesh;
class ZtKDTree;

namespace toothcut {

// The clicks of one tooth: the two side points in arch order and the view
// direction they are looked at along (rootward, across the occlusal plane).
struct ToothClicks
{
    int fdi = 0;
    std::vector<ZtPoint> points;
    ZtVector view;
    // Per point: true when it lies in a contact with a neighbour, false when
    // it is the crown's free end.
    std::vector<bool> inContact;
    // The direction along the arch at the tooth (from the first point's side
    // to the second's).
    ZtVector along;
};

// Plans the clicks of every labelled tooth of a jaw (ContactClicks).
class ClickPlanner
{
public:
    explicit ClickPlanner(const LabelledJaw& jaw);
    ~ClickPlanner();
    ClickPlanner(const ClickPlanner&) = delete;
    ClickPlanner& operator=(const ClickPlanner&) = delete;

    // The tooth's two contact points, each moved `options.beyond` millimetres
    // (when given; negative: into the crown) along the arch away from the
    // crown, a contact's `options.endBand` into it, then by a random offset
    // of up to `options.jitter` in the surface; a click that would land off
    // the scan lands on its last bit that way. Empty points when the tooth has
    // too few faces.
    ToothClicks ContactClicks(int fdi, const Options& options = {}) const;
    // The view direction: rootward, across the plane of the crowns' centres.
    const ZtVector& ViewDirection() const { return m_view; }

private:
    struct Tooth;
    ZtPoint OnSurface(const ZtPoint& from, const ZtVector& direction, double distance) const;
    ZtPoint Jitter(const ZtPoint& at, double radius, std::mt19937& random) const;
    const LabelledJaw& m_jaw;
    ZtVector m_view;
    std::unique_ptr<ZtKDTree> m_surface;  // the jaw's vertices
    std::vector<std::unique_ptr<Tooth>> m_teeth;  // in arch order
};

// The ray of a click on a point, looking along the view direction.
ZtLine ClickRay(const ZtPoint& at, const ZtVector& view);
// The vertex a ray picks on a mesh: of the first face it passes, the vertex
// nearest the ray (as the 3D view picks the vertex under the cursor); -1
// when it meets no face.
int PickVertex(const ZtMesh& mesh, const ZtLine& ray);

// What the page made of one tooth's clicks.
struct PageToothResult
{
    int fdi = 0;
    int clicksTaken = 0;        // clicks that picked a vertex and were taken as side points
    bool sideFixed = false;     // the tooth side is fixed
    bool previewBuilt = false;  // the page shows a cut preview for the tooth
    bool complete = false;      // the reference is complete
    // What the reference lacks, as the page names it ("" when complete).
    std::string lacking;
    // A copy of the reference as the page left it (on the clicker's jaw),
    // null when the page made none.
    std::unique_ptr<ZtToothRef> reference;
    // The page's preview line (empty without a preview).
    ZtCutLine preview;
};

// The score of a tooth whose reference the page made from its clicks.
ToothScore MeasureClicked(const LabelledJaw& jaw, int fdi, const PageToothResult& clicked, const Options& options);

// The reference page, headless, on its own case.
class PageClicker
{
public:
    // The page opened on a copy of `jaw` (its start-up run to the end).
    PageClicker(const ZtMesh& jaw, bool upper);
    // Closes the page; the references on the copy leave the reference
    // manager, and the cut lines saved for them leave with the copy.
    ~PageClicker();
    PageClicker(const PageClicker&) = delete;
    PageClicker& operator=(const PageClicker&) = delete;

    // The copy the page works on.
    ZtJaw& Jaw();
    ToothReferencePage& Page();

    // The tooth made current on the chart, then one press and release on
    // the vertex each ray picks, looking along the ray; then the page's
    // preview builds are waited for. Clicks that pick nothing are left out.
    PageToothResult ClickTooth(int fdi, const std::vector<ZtLine>& rays);
    // The same with the planned clicks.
    PageToothResult ClickTooth(const ToothClicks& clicks);
    // The page's "完成" without closing it: its Apply (the preview lines
    // become the saved cut lines the crown-cut page extracts from).
    void Apply();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace toothcut
