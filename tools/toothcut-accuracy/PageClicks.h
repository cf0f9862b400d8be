#pragma once
// The tooth reference page's own clicks, without a display.
//
// Where a technician clicks: for every labelled tooth its two side points are
// clicked on the occlusal view, at the crown's contact points with its
// neighbours along the arch (ContactClicks): the middle of the strip where the
// tooth's labelled faces come within reach of the neighbour's; at an end of
// the arch, or where the neighbour is missing, the crown's end along the arch
// in the middle of its proximal surface. Each click is a pixel of a view
// looking along the view direction (ClickView.h): its ray, and the vertex the
// 3D view's picking gives the page there.
//
// PageClicker opens the reference page (ToothReferencePage) headless on a
// case of its own holding a copy of the jaw (the same vertex and face ids),
// makes a tooth current on the chart, hands it the clicks through the page's
// own mouse handling and waits for the cut preview the page builds and
// applies (the automatic proposal of the FACC, mid-curve and feature points);
// then "完成" and, on the crown-cut page, "提取" and "切分", as the buttons run
// them. It is the entry point of the accuracy tool and of tests that move the
// clicks: give it screen pixels or rays.
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QPoint>

#include "ClickView.h"
#include "ToothCutAccuracy.h"
#include "ZtCutLine.h"
#include "ZtLine.h"
#include "ZtToothRef.h"

class TeethCutPage;
class ToothReferencePage;
class ZtJaw;
class ZtModel;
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
// Whether a ray meets a mesh, and where: of the first face it passes, the
// vertex nearest the ray; -1 when it meets no face (planning the clicks: a
// click there lands on the scan).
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

// What a page asked of the program around it: a message box, a question
// (answered yes, as a technician who goes on) or a tip at the cursor.
struct PageMessage
{
    enum Kind
    {
        Warn,
        Error,
        Question,
        Tip,
    };
    Kind kind = Warn;
    std::string text;
    // What the technician was doing: "clicks" on the reference page, its
    // "完成", or "提取" or "切分" on the crown-cut page. A warning or error of
    // the last three is a refusal.
    std::string step;
    // A question about places of the scene: where they are (its box keeps
    // clear of them in the window).
    std::vector<ZtPoint> places;
    bool IsRefusal() const { return (kind == Warn || kind == Error) && step != kStepClicks; }
    static constexpr const char* kStepClicks = "clicks";
};
const char* KindName(PageMessage::Kind kind);

// A tooth the crown-cut page made a line for, after "切分".
struct CutPageTooth
{
    int fdi = 0;                // the page's number (the reference's)
    bool cut = false;           // a tooth of the case holds its crown
    std::vector<int> faces;     // the jaw's faces the face-to-tooth index gives the tooth, ascending
    std::vector<int> line;      // the jaw vertices of the line the page cut with (or would have)
};

// The crown-cut page's "提取" and "切分".
struct CutPageResult
{
    bool opened = false;     // the page opened on the references the reference page left
    bool extracted = false;  // "提取" made a line for every reference
    bool cut = false;        // "切分" went through
    std::vector<CutPageTooth> teeth;  // every line the page holds, in arch order
};

// The pages on their own case, without a display: the tooth reference page
// first (opened on a copy of the jaw, with the same vertex and face ids),
// then, after its "完成", the crown-cut page. Everything the pages ask of the
// main window and the 3D view is answered here: overlays are kept, the view
// is a ClickView (the rays and the picking of a main window, ClickView.h),
// messages are recorded (PageMessage), the undo stack is the page
// framework's own.
class PageClicker
{
public:
    // The reference page opened on a copy of `jaw` (its start-up run to the end).
    PageClicker(const ZtMesh& jaw, bool upper);
    // Closes the open page; the references on the copy leave the reference
    // manager, the cut lines saved for them leave with the copy.
    ~PageClicker();
    PageClicker(const PageClicker&) = delete;
    PageClicker& operator=(const PageClicker&) = delete;

    // The copy the pages work on, and its case.
    ZtJaw& Jaw();
    ZtModel& Model();
    // The reference page (null once "完成" has closed it).
    ToothReferencePage* Page();
    // What the pages asked, in order.
    const std::vector<PageMessage>& Messages() const;

    // The view the clicks are made in (by default: the copy seen from the
    // front, as the caption bar's import leaves it).
    void SetView(const ClickView& view);
    const ClickView& View() const;

    // A tooth marked missing on the chart (its button's right-click menu, "缺失").
    void MarkMissing(int fdi);
    // The tooth made current on the chart unless it is already (the page
    // moves on to the next tooth by itself), then per screen pixel: the
    // pointer comes there (the view picks what lies under it), a press and a
    // release; then the page's preview builds are waited for.
    PageToothResult ClickToothAt(int fdi, const std::vector<QPoint>& screen);
    // The same with rays: each ray is a pixel of a view looking along it at
    // the jaw (the technician turns the view onto the crowns), which becomes
    // the clicker's view. Clicks that pick nothing are no clicks.
    PageToothResult ClickTooth(int fdi, const std::vector<ZtLine>& rays);
    // The same with the planned clicks.
    PageToothResult ClickTooth(const ToothClicks& clicks);
    // What the reference page made of a tooth so far.
    PageToothResult Result(int fdi, int clicksTaken) const;
    // The reference page's "完成" without closing it: its Apply (the preview
    // lines become the saved cut lines the crown-cut page extracts from).
    void Apply();
    // "完成" as the page framework runs it: Apply (its question about
    // incomplete references answered yes); the page closes unless Apply
    // failed. False when the page stays.
    bool Finish();
    // The crown-cut page opened after "完成", then "提取" and "切分" as its
    // buttons run them; `beforeCut`, when given, edits the lines in between
    // as a technician may.
    CutPageResult CutCrowns(const std::function<void(TeethCutPage&)>& beforeCut = {});
    // The crown-cut page's "完成" (its Apply: the teeth's frames and the
    // walls between neighbours); false when it failed.
    bool FinishCrownCut();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace toothcut
