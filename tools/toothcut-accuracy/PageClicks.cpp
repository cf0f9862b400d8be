/*
 * Plans the clicks a technician makes on each labelled crown and plays them through the reference
 * and crown-cut pages without a display. ClickPlanner picks two points per tooth: the contacts
 * with its neighbours in jaw.teeth order, or the free end of the crown where it has no neighbour.
 * It can push those points outward, snap them back onto the scan and jitter them. PageClicker puts
 * a copy of the jaw into HeadlessHost's model, opens the reference page, and turns each click into
 * a hover, move, press and release. Finish must apply and close the reference page before
 * CutCrowns can open the cut page, which extracts, then cuts, then reports each cut line and the
 * faces of its tooth.
 */
#include "PageClicks.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>

#include <QCoreApplication>

#include "TeethCutPage.h"
#include "ToolPageTable.h"
#include "TeethCutStuff.h"
#include "ToothChartLayout.h"
#include "ToothReferencePage.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtKDTree.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"
#include "ZtOpenGLSelect.h"
#include "ZtRenderStatus.h"
#include "ZtUndoStack.h"

namespace toothcut {

namespace {

// Crowns nearer than this (millimetres) touch: their contact is clicked.
constexpr double kContactReach = 1.5;
// The contact strip: the vertices within this of the nearest approach.
constexpr double kContactBand = 0.3;
// How far before the first surface a click's ray starts (millimetres).
constexpr double kRayBack = 200.0;
// The steps (mm) by which a click off the scan is moved back onto it.
constexpr double kSurfaceStep = 0.25;

// An empty list gives the origin.
ZtPoint Mean(const std::vector<ZtPoint>& pts)
{
    ZtVector sum;
    for (const ZtPoint& p : pts) sum += p.ToVector();
    return pts.empty() ? ZtPoint() : ZtPoint(sum / double(pts.size()));
}

}  // namespace

// A crown's labelled vertex positions, their mean and a k-d tree over them, used for nearest-point
// searches against a neighbouring crown.
struct ClickPlanner::Tooth
{
    int fdi = 0;
    std::vector<ZtPoint> pts;
    ZtPoint centre;
    std::unique_ptr<ZtKDTree> tree;
};

ClickPlanner::ClickPlanner(const LabelledJaw& jaw) : m_jaw(jaw)
{
    const ZtJaw& m = *jaw.jaw;
    for (int fdi : jaw.teeth) {
        auto t = std::make_unique<Tooth>();
        t->fdi = fdi;
        for (int v : LabelVertices(m, jaw.labels, fdi)) t->pts.push_back(m.GetPos(v));
        t->centre = Mean(t->pts);
        t->tree = std::make_unique<ZtKDTree>(t->pts);
        m_teeth.push_back(std::move(t));
    }
    m_view = OcclusalViewDirection(jaw);
    // A k-d tree over every vertex of the jaw, used to snap jittered clicks to the nearest scan
    // vertex.
    m_surface = std::make_unique<ZtKDTree>(m.GetPositions());
}

ClickPlanner::~ClickPlanner() = default;

// Returns the tooth's two clicks, the before-side point first, or no points if either side cannot
// be found. Crowns with fewer than 10 labelled vertices get no points. Neighbours are the entries
// next to this tooth in jaw.teeth.
ToothClicks ClickPlanner::ContactClicks(int fdi, const Options& options) const
{
    ToothClicks out;
    out.fdi = fdi;
    out.view = m_view;
    const auto at = std::find_if(m_teeth.begin(), m_teeth.end(), [&](const auto& t) { return t->fdi == fdi; });
    if (at == m_teeth.end() || (*at)->pts.size() < 10) return out;
    const Tooth& tooth = **at;
    const size_t k = size_t(at - m_teeth.begin());
    const Tooth* before = k > 0 ? m_teeth[k - 1].get() : nullptr;
    const Tooth* after = k + 1 < m_teeth.size() ? m_teeth[k + 1].get() : nullptr;

    // Along the arch: from the previous tooth's centre to the next one's.
    ZtVector along = (after ? after->centre : tooth.centre) - (before ? before->centre : tooth.centre);
    // The along direction is flattened into the view plane, so moving along it stays at the same
    // depth on screen. An end tooth measures it from its own centre to its one neighbour.
    along -= m_view * (along % m_view);
    if (!along.Normalize()) return out;
    out.along = along;
    const ZtVector across = (along * m_view).Normalized();

    // The contact with a neighbour: the middle of the strips of both crowns
    // within the band of their nearest approach; none beyond reach.
    const auto contact = [&](const Tooth* other, ZtPoint& point) {
        if (!other || other->pts.empty()) return false;
        std::vector<double> d(tooth.pts.size());
        double least = 1e300;
        for (size_t i = 0; i < tooth.pts.size(); ++i) {
            ZtPoint q;
            int index = -1;
            // d[i] is the distance from each vertex of this crown to the nearest vertex of the
            // neighbour.
            d[i] = other->tree->SearchNearest(tooth.pts[i], q, index);
            least = std::min(least, d[i]);
        }
        if (least > kContactReach) return false;
        std::vector<ZtPoint> strip, facing;
        // For example, a nearest approach of 0.4 mm keeps this crown's vertices within 0.7 mm of
        // the neighbour. The neighbour's facing vertices are chosen the same way, and the click is
        // the midpoint of the two strips' means.
        for (size_t i = 0; i < tooth.pts.size(); ++i)
            if (d[i] <= least + kContactBand) strip.push_back(tooth.pts[i]);
        for (const ZtPoint& p : other->pts) {
            ZtPoint q;
            int index = -1;
            if (tooth.tree->SearchNearest(p, q, index) <= least + kContactBand) facing.push_back(p);
        }
        point = ScalePoint(Mean(strip) + Mean(facing), 0.5);
        return true;
    };
    // A free end: of the crown's vertices within the end band, the one
    // nearest the crown's middle across the arch.
    const auto freeEnd = [&](double sign, ZtPoint& point) {
        double extreme = -1e300;
        for (const ZtPoint& p : tooth.pts) extreme = std::max(extreme, sign * (p.ToVector() % along));
        const double middle = tooth.centre.ToVector() % across;
        double best = 1e300;
        for (const ZtPoint& p : tooth.pts) {
            // Only vertices within the end band of the furthest point in this direction qualify.
            // Among them, the one with the smallest offset across the arch from the crown's centre
            // wins.
            if (sign * (p.ToVector() % along) < extreme - options.endBand.value_or(kDefaultEndBand)) continue;
            const double off = std::fabs(p.ToVector() % across - middle);
            if (off < best) best = off, point = p;
        }
        return best < 1e300;
    };
    const double beyond = options.beyond.value_or(0.0);
    // The seed mixes the round's seed with the tooth, so seed 2 on tooth 14 gives 2014. Each
    // tooth's jitter is the same from run to run, however many teeth come before it.
    std::mt19937 random(options.seed * 1000u + unsigned(fdi));
    for (const auto& [other, sign] : {std::pair<const Tooth*, double>{before, -1.0}, {after, 1.0}}) {
        ZtPoint p;
        const bool touching = contact(other, p);
        if (!touching && !freeEnd(sign, p)) {
            out.points.clear();
            out.inContact.clear();
            return out;
        }
        // Into the crown by the end band at a contact, away from it by `beyond`.
        const double shift = beyond - (touching ? options.endBand.value_or(0.0) : 0.0);
        out.points.push_back(OnSurface(p, along * sign, shift));
        if (options.jitter > 0) out.points.back() = Jitter(out.points.back(), options.jitter, random);
        out.inContact.push_back(touching);
    }
    return out;
}

ZtPoint ClickPlanner::OnSurface(const ZtPoint& from, const ZtVector& direction, double distance) const
{
    // A click off the scan (beyond its end) would pick nothing: the
    // technician clicks the last of the scan there.
    const ZtMesh& mesh = *m_jaw.jaw;
    // Tries the full distance, then steps 0.25 mm back toward `from`. For a distance of 1.0 it
    // tries 1.0, 0.75, 0.5 and 0.25. It returns the first point whose view ray picks a vertex, or
    // `from` itself once the distance reaches 0, without testing it.
    for (double d = distance; std::fabs(d) > 1e-9; d -= std::copysign(std::min(kSurfaceStep, std::fabs(d)), d)) {
        const ZtPoint q = from + direction * d;
        if (PickVertex(mesh, ClickRay(q, m_view)) >= 0) return q;
    }
    return from;
}

ZtPoint ClickPlanner::Jitter(const ZtPoint& at, double radius, std::mt19937& random) const
{
    // In the plane the surface touches at the click, then onto the surface
    // (its nearest point) where the view ray through it lands.
    const ZtMesh& mesh = *m_jaw.jaw;
    const int v = m_surface->SearchNearest(at);
    ZtVector normal = v >= 0 ? mesh.GetVertexNormal(v) : m_view;
    if (!normal.Normalize()) normal = m_view;
    // The in-plane axis u starts from x, or from y when the normal lies close to x. The projection
    // is then never near zero.
    ZtVector u = std::fabs(normal.x) < 0.9 ? ZtVector(1, 0, 0) : ZtVector(0, 1, 0);
    u = (u - normal * (u % normal)).Normalized();
    const ZtVector w = normal * u;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The square root of a uniform value makes the points uniform over the disc's area, not
    // crowded toward its centre.
    const double r = radius * std::sqrt(unit(random)), angle = 2 * M_PI * unit(random);
    const ZtPoint moved = at + u * (r * std::cos(angle)) + w * (r * std::sin(angle));
    const int nearest = m_surface->SearchNearest(moved);
    if (nearest < 0) return at;
    const ZtPoint onSurface = mesh.GetPos(nearest);
    // The jittered point snaps to the nearest scan vertex. It is kept only if a view ray through
    // it would pick something, and otherwise the click stays unjittered.
    return PickVertex(mesh, ClickRay(onSurface, m_view)) >= 0 ? onSurface : at;
}

ZtLine ClickRay(const ZtPoint& at, const ZtVector& view)
{
    const ZtVector dir = view.Normalized();
    // The ray starts 200 mm before the point against the view, so any surface in front of the
    // point is met first.
    return ZtLine(at - dir * kRayBack, dir);
}

// Returns the vertex of the first face hit that lies nearest the ray line, or -1 when nothing is
// hit. Hits whose offset from the ray's start points against the direction are skipped.
int PickVertex(const ZtMesh& mesh, const ZtLine& ray)
{
    std::vector<ZtPoint> points;
    std::vector<int> faces;
    if (!mesh.IntersectMeshWithLine(ray, points, faces) || faces.empty()) return -1;
    // The first face at or after the ray's start.
    size_t first = 0;
    while (first < points.size() && (points[first] - ray.Point()) % ray.Direction() < 0) ++first;
    if (first >= faces.size()) return -1;
    int best = -1;
    double bestD = 1e300;
    for (int v : mesh.GetFaceVtx(faces[first])) {
        const double d = ray.DistanceToPoint(mesh.GetPos(v));
        if (d < bestD) bestD = d, best = v;
    }
    return best;
}

// ----- the pages, headless -------------------------------------------------------------------

const char* KindName(PageMessage::Kind kind)
{
    switch (kind) {
    case PageMessage::Warn: return "warning";
    case PageMessage::Error: return "error";
    case PageMessage::Question: return "question";
    case PageMessage::Tip: return "tip";
    }
    // A kind not listed in the switch gets an empty name.
    return "";
}

namespace {

// What the pages ask of the main window, the 3D view and the page framework,
// answered without a display: entities go into the case (a tooth with its
// dentition, as the 3D view adds it), overlays are kept (and freed) here,
// the cursor ray is the view's, the undo stack is the page framework's own,
// messages are recorded and every question is answered yes.
class HeadlessHost : public DetachedPageContext, public ToothReferenceHost, public TeethCutHost
{
public:
    ~HeadlessHost() override
    {
        for (ZtObject* o : overlays) delete o;
    }
    void AddEntity(ZtObject* object) override
    {
        // A tooth entity needs its jaw side's tooth list in the model. A missing list is created
        // under the tooth's parent, and a deleted one is restored.
        if (auto* entity = dynamic_cast<ZtEntity*>(object)) {
            if (auto* tooth = dynamic_cast<ZtTooth*>(entity)) {
                ZtToothList* list = model.GetToothList(tooth->IsUp());
                if (!list) {
                    list = new ZtToothList;
                    list->SetParent(tooth->GetParent());
                    model.AddEntity(list);
                } else if (list->IsDeleted()) {
                    list->SetDeleted(false);
                }
            }
            model.AddEntity(entity);
        } else if (object && std::find(overlays.begin(), overlays.end(), object) == overlays.end()) {
            overlays.push_back(object);
        }
    }
    void RemoveEntity(ZtObject* object) override
    {
        // Entities are removed from the model by ID. Any other object is dropped from the overlays
        // and deleted, whether or not it was added.
        if (auto* entity = dynamic_cast<ZtEntity*>(object)) {
            model.DelEntityByID(entity->GetID());
            return;
        }
        overlays.erase(std::remove(overlays.begin(), overlays.end(), object), overlays.end());
        delete object;
    }
    ZtModel* GetModel() override { return &model; }
    ZtAuxObject* GetHitObject() override { return nullptr; }
    void SetHitObject(ZtAuxObject*) override {}
    void HitTest(const QPoint&) override {}
    void DrawAuxObject(ZtAuxObject*) override {}
    ZtLine GetCursorRay(const QPoint& point) override { return view.region.CursorRay(QPointF(point)); }
    ZtPressPick GetPressPick() override { return press; }
    QPoint MapModelPointToScreen(const ZtPoint& p, bool* visible) override
    {
        // Every model point is reported as visible, since nothing covers the view here.
        if (visible) *visible = true;
        return view.region.ModelToScreen(p).toPoint();
    }
    ZtPoint MapScreenPointToModel(const QPoint& point) override { return view.region.ScreenToModel(QPointF(point), 0.0); }
    std::vector<std::uint64_t> GetSelectType() override { return filter.Types(); }
    void SetSelectType(const std::vector<std::uint64_t>& types) override { filter.Set(types); }
    void ShowPageTip(const std::string& text, int) override
    {
        // Only non-empty tips are recorded. Each message is tagged with the current step.
        if (!text.empty()) messages.push_back({PageMessage::Tip, text, step, {}});
    }
    void Tell(PageMessageKind kind, const std::string& text) override
    {
        // Only warnings and errors are recorded, and any other kind is dropped.
        if (kind == PageMessageKind::Warning) messages.push_back({PageMessage::Warn, text, step, {}});
        if (kind == PageMessageKind::Error) messages.push_back({PageMessage::Error, text, step, {}});
    }
    bool Ask(const std::string& text, PageQuestion = PageQuestion::YesNo) override
    {
        messages.push_back({PageMessage::Question, text, step, {}});
        return true;
    }
    bool AskYesNoAbout(const std::string& text, const std::vector<ZtPoint>& places) override
    {
        messages.push_back({PageMessage::Question, text, step, places});
        return true;
    }
    // The work runs at once on this thread. Its cancel check always says no.
    bool RunWaiting(const std::string&, const WaitingWork& work) override { return work([] { return false; }); }
    void WaitForAutoSaveIdle() override {}
    std::string GetProgramFolder() override { return {}; }
    void AddUndoData(ZtUndoData* record) override { undo.Add(record); }
    void UndoNewest() override { undo.UndoNewest(); }
    void ClearUndoData() override { undo.Clear(); }
    void Lock() override {}
    void UnLock() override {}
    void ChartChanged() override {}
    void EnableActionButton(bool) override {}
    void SetApplyFailed(int failed) override { applyFailed = failed; }

    ZtModel model;
    std::vector<ZtObject*> overlays;
    ClickView view;
    ZtSelectFilter filter;
    ZtPressPick press;  // what the view finds under the latest press
    std::uint64_t presses = 0;
    std::vector<PageMessage> messages;
    // Set before each page action, so that each message records which step it came from.
    std::string step = PageMessage::kStepClicks;  // what the messages come from
    ZtUndoStack undo;
    int applyFailed = 0;
};

// The page's results arrive through the event queue of the thread it runs on.
void EnsureEventLoop()
{
    // Qt keeps references to argc and argv for the life of the application, which is why they are
    // static. The application is created once per process, and only when none exists yet.
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "varnello-page-clicks";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// Two minutes, the longest ClickToothAt waits for the page's reference builds.
constexpr int kBuildWaitMs = 120000;

int ChartIndexOf(int fdi)
{
    // The chart button a tooth maps to, as the slot's position modulo the number of buttons, or -1
    // for a number not on the chart.
    for (int s = 0; s < toothchart::kSlots; ++s)
        if (toothchart::ChartFdiTable[size_t(s)] == fdi) return s % toothchart::kButtons;
    return -1;
}

}  // namespace

struct PageClicker::Impl
{
    HeadlessHost host;
    // The model owns this jaw, so this is only a pointer into it.
    ZtJaw* jaw = nullptr;  // the model's
    std::unique_ptr<ToothReferencePage> page;
    std::unique_ptr<TeethCutPage> cutPage;
    ZtOpenGLSelect picker;
};

PageClicker::PageClicker(const ZtMesh& jaw, bool upper) : m_impl(std::make_unique<Impl>())
{
    EnsureEventLoop();
    ZtConfigMgr& cfg = ZtConfigMgr::GetInstance();
    // Registers the settings table only when the config has never seen it, so a second PageClicker
    // in the same process does not register it again.
    if (!cfg.HasItem(CFG_CUT_TOOTH_DEEP)) RegisterSettingsTable();
    auto copy = std::make_unique<ZtJaw>();
    copy->CopyGeometry(jaw);
    copy->SetUp(upper);
    copy->InitFace2ToothIndex();
    m_impl->jaw = copy.get();
    m_impl->host.model.AddEntity(copy.release());
    // The first view is the one left after importing the model, fitted to the jaw's box.
    m_impl->host.view = ImportedView(m_impl->jaw->GetBBox());
    m_impl->picker.SetModel(&m_impl->host.model);
    m_impl->page = std::make_unique<ToothReferencePage>(m_impl->host);
    m_impl->page->Open();
    while (!m_impl->page->OnStartupTick()) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

PageClicker::~PageClicker()
{
    // The pages are released first, while the model they work on is still intact. Only then are
    // the picker and the model cleared.
    m_impl->cutPage.reset();
    m_impl->page.reset();
    m_impl->picker.Clear();
    m_impl->host.model.Clear();
}

ZtJaw& PageClicker::Jaw() { return *m_impl->jaw; }
ZtModel& PageClicker::Model() { return m_impl->host.model; }
ToothReferencePage* PageClicker::Page() { return m_impl->page.get(); }
const std::vector<PageMessage>& PageClicker::Messages() const { return m_impl->host.messages; }
void PageClicker::SetView(const ClickView& view) { m_impl->host.view = view; }
const ClickView& PageClicker::View() const { return m_impl->host.view; }

void PageClicker::MarkMissing(int fdi)
{
    ToothReferencePage* page = m_impl->page.get();
    const int index = ChartIndexOf(fdi);
    if (!page || index < 0) return;
    // A negative popup means the chart offered no menu for that button, so the missing command is
    // not sent.
    if (page->ChartRButtonUp(index, -1).popup < 0) return;
    page->OnCommand(toothchart::ID_MISSING);
}

// Selects the tooth on the chart if it is not current yet. If it still is not current, the result
// shows no clicks taken. A click counts as taken only when the tooth's reference vertices grow
// during it.
PageToothResult PageClicker::ClickToothAt(int fdi, const std::vector<QPoint>& screen)
{
    ToothReferencePage* page = m_impl->page.get();
    if (!page) return Result(fdi, 0);
    if (page->CurrentId() != fdi) {
        const int index = ChartIndexOf(fdi);
        if (index >= 0) page->ChartLButtonDown(index, -1);
    }
    if (page->CurrentId() != fdi) return Result(fdi, 0);
    HeadlessHost& host = m_impl->host;
    int taken = 0;
    for (const QPoint& at : screen) {
        const QPoint client = ClientPixel(host.view, at);
        const ZtToothRef* before = m_impl->host.model.GetReferences().Get(fdi);
        const int had = before && before->GetToothSide() ? before->GetToothSide()->RefVertices().Size() : 0;
        // The pointer comes to the pixel: the view tells the page what lies
        // under it (a mesh under the cursor with no vertex near leaves the
        // hover as it was), then the page's own move; at the press the view
        // picks under it again and keeps that for the page's click.
        bool surface = false;
        ZtObject* hovered = Hovered(m_impl->picker, host.view, at, host.filter, &surface);
        // With a mesh under the cursor but no element picked, the page's hover is left as it was,
        // as the 3D view does.
        if (hovered || !surface) page->HighLightObjectCallback(hovered);
        page->MouseMoveCallback(client);
        // The press pick is rebuilt fresh for each click. Its serial rises with every press, so
        // the page can tell a new press from an old one.
        host.press = {};
        host.press.point = client;
        host.press.ray = host.view.region.CursorRay(QPointF(client));
        host.press.picked = hovered;
        if (const auto* vertex = dynamic_cast<const ZtVertexObject*>(hovered)) host.press.vertex = vertex->GetVertex();
        host.press.serial = ++host.presses;
        page->LButtonDownCallback(client);
        page->LButtonUpCallback(client);
        const ZtToothRef* now = m_impl->host.model.GetReferences().Get(fdi);
        if (now && now->GetToothSide() && now->GetToothSide()->RefVertices().Size() > had) ++taken;
    }
    // Builds started by the clicks finish, or time out after kBuildWaitMs, before the result is
    // read.
    page->WaitForBuilds(kBuildWaitMs);
    return Result(fdi, taken);
}

PageToothResult PageClicker::ClickTooth(int fdi, const std::vector<ZtLine>& rays)
{
    std::vector<QPoint> pixels;
    for (const ZtLine& ray : rays) {
        const ClickView& now = m_impl->host.view;
        // Turns the view only when the model direction of the view's world -z is not already the
        // ray's direction (dot product below 1 - 1e-9). Rays that share a direction then keep one
        // view.
        if (now.region.WorldDirToModel(ZtVector(0, 0, -1)) % ray.Direction().Normalized() < 1 - 1e-9)
            SetView(LookingAlong(m_impl->jaw->GetBBox(), ray.Direction()));
        // The ray's start lies 200 mm before the clicked point along the view, but the projection
        // is orthographic, so both fall on the same pixel.
        pixels.push_back(ScreenPixel(m_impl->host.view, ray.Point()));
    }
    return ClickToothAt(fdi, pixels);
}

PageToothResult PageClicker::ClickTooth(const ToothClicks& clicks)
{
    std::vector<ZtLine> rays;
    for (const ZtPoint& p : clicks.points) rays.push_back(ClickRay(p, clicks.view));
    return ClickTooth(clicks.fdi, rays);
}

// Copies the tooth's current reference and its gaps. The page's preview line is added when it has
// built one.
PageToothResult PageClicker::Result(int fdi, int clicksTaken) const
{
    PageToothResult out;
    out.fdi = fdi;
    out.clicksTaken = clicksTaken;
    const ZtToothRef* ref = m_impl->host.model.GetReferences().Get(fdi);
    if (!ref) return out;
    out.reference = std::make_unique<ZtToothRef>(*ref);
    out.sideFixed = ref->HasToothSidePointFixed();
    out.complete = ref->IsComplete();
    out.lacking = ReferenceGaps(*ref);
    if (const ToothReferencePage* page = m_impl->page.get()) {
        if (const ztseg::ReferenceSet::Preview* preview = page->Set().PreviewOf(fdi)) {
            out.previewBuilt = true;
            out.preview = preview->line;
        }
    }
    return out;
}

void PageClicker::Apply()
{
    if (m_impl->page) m_impl->page->Apply();
}

// When Apply fails, the page stays open and false is returned. When it succeeds, the page closes
// and the undo data is cleared, which lets CutCrowns open the cut page.
bool PageClicker::Finish()
{
    if (!m_impl->page) return false;
    m_impl->host.step = "完成";
    if (!m_impl->page->Apply()) return false;
    m_impl->page->Close();
    m_impl->page.reset();
    m_impl->host.ClearUndoData();
    return true;
}

CutPageResult PageClicker::CutCrowns(const std::function<void(TeethCutPage&)>& beforeCut)
{
    CutPageResult out;
    HeadlessHost& host = m_impl->host;
    // Nothing is cut while the reference page is still open or the case has no references.
    if (m_impl->page || !m_impl->host.model.GetReferences().Size()) return out;
    // The crown-cut page opens only on complete references (its tool's
    // opener): an incomplete one leaves every tooth uncut.
    if (!m_impl->cutPage && !host.model.GetReferences().AllRefComplete()) {
        host.step = "切分";
        const ToolPageRow* row = FindToolPage(TOOL_TOOTH_CUT);
        // Records the tool's own refusal text as a warning, or an empty text if the tool has none,
        // in place of opening the page.
        host.messages.push_back({PageMessage::Warn, row && row->opener.references ? row->opener.references : "", host.step, {}});
        return out;
    }
    if (!m_impl->cutPage) {
        m_impl->cutPage = std::make_unique<TeethCutPage>(host);
        m_impl->cutPage->Open();
    }
    TeethCutPage& page = *m_impl->cutPage;
    out.opened = true;
    // A step counts as refused when any message recorded since its start is a refusal.
    const auto refusedSince = [&](size_t from) {
        return std::any_of(host.messages.begin() + std::ptrdiff_t(from), host.messages.end(),
                           [](const PageMessage& m) { return m.IsRefusal(); });
    };
    host.step = "提取";
    const size_t before = host.messages.size();
    page.OnCommand(teethcut::ID_EXTRACT);
    out.extracted = !refusedSince(before);
    // The callback can change the cut page between extracting and cutting.
    if (beforeCut) beforeCut(page);
    host.step = "切分";
    const size_t atCut = host.messages.size();
    page.OnCommand(teethcut::ID_CUT);
    out.cut = !refusedSince(atCut);

    // The teeth the case now holds, by the face-to-tooth index of the jaw.
    std::map<int, std::vector<int>> facesOfTooth;
    const std::vector<int>& index = m_impl->jaw->GetFace2ToothIndex();
    // Faces with a negative index belong to no tooth. The rest are grouped by tooth ID.
    for (int f = 0; f < int(index.size()); ++f)
        if (index[size_t(f)] >= 0) facesOfTooth[index[size_t(f)]].push_back(f);
    std::vector<TeethCutStuff*> lines = page.GetToothLines();
    lines.insert(lines.end(), page.GetNewLines().begin(), page.GetNewLines().end());
    // The existing and the new cut lines are merged and sorted into arch order. A line with no
    // reference gets tooth number 0.
    ztseg::CutLineSet::SortByArchOrder(lines);
    for (TeethCutStuff* line : lines) {
        CutPageTooth t;
        t.fdi = line->GetReference() ? line->GetReference()->GetFDI() : 0;
        t.line = line->GetCutLine()->GetBorderVtx();
        if (ZtTooth* tooth = line->GetTooth(); tooth && !tooth->IsDeleted()) {
            t.cut = true;
            t.faces = facesOfTooth[tooth->GetID()];
        }
        out.teeth.push_back(std::move(t));
    }
    return out;
}

bool PageClicker::FinishCrownCut()
{
    if (!m_impl->cutPage) return false;
    m_impl->host.step = "完成";
    // The host's SetApplyFailed records the failure count during Apply. Resetting it first means
    // only this Apply is judged.
    m_impl->host.applyFailed = 0;
    m_impl->cutPage->Apply();
    return m_impl->host.applyFailed == 0;
}

}  // namespace toothcut
