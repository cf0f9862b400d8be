/*
 * Owns the view regions as unique pointers, keeps a raw pointer to the active one, and lays them
 * out over the window size held in m_total. The single view is one region covering the window. The
 * split view keeps the first region and appends three new ones that copy its transform and are
 * turned with ViewLookAt, then places the four in quadrants. The transform helpers reject a null
 * view and non-finite input before touching a region's ZtXForm. SetTotalViewSize only updates each
 * region's window height, so callers must follow it with an Adjust method.
 */
#include "ZtViewManager.h"

#include <algorithm>
#include <cmath>

#include "ZtBBox.h"

namespace {

std::unique_ptr<ZtViewManager>& Slot()
{
    // Never destroyed: other singletons reach it while the program ends.
    static auto* s = new std::unique_ptr<ZtViewManager>();
    return *s;
}

// The rotation whose rows are the screen axes expressed in model space.
ZtMatrix LookRotation(ZtVector direction, ZtVector up)
{
    ZtMatrix r(3, 3);
    // A direction that cannot be normalised returns r untouched.
    if (!direction.Normalize()) return r;
    const ZtVector back = -direction;  // towards the viewer: world +z
    // Removes from up its component along back, so y is perpendicular to the viewing axis.
    ZtVector y = up - back * (up % back);
    if (!y.Normalize()) {
        // When up is parallel to the direction, y comes out zero; crossing back with an axis that
        // is not nearly parallel to it (x, unless back lies mostly along x) gives a perpendicular
        // instead.
        const ZtVector helper = std::fabs(back.x) < 0.9 ? ZtVector(1, 0, 0) : ZtVector(0, 1, 0);
        y = back * helper;
        y.Normalize();
    }
    // x completes the frame; with rows x, y and back, r maps model directions onto screen right,
    // screen up and towards the viewer.
    const ZtVector x = y * back;
    for (int c = 0; c < 3; ++c) {
        r[0][c] = x[c];
        r[1][c] = y[c];
        r[2][c] = back[c];
    }
    return r;
}

}  // namespace

ZtViewManager& ZtViewManager::GetInstance()
{
    auto& s = Slot();
    if (!s) s.reset(new ZtViewManager);
    return *s;
}

// The fresh manager has no regions and a null active view until CreateSingleView or a switch is
// called.
void ZtViewManager::ResetInstance() { Slot().reset(new ZtViewManager); }

void ZtViewManager::CreateSingleView()
{
    m_views.clear();
    // Clearing first destroys every earlier region, so region pointers obtained before this call
    // no longer refer to live regions.
    m_views.push_back(std::make_unique<ZtViewRegion>());
    m_active = m_views.front().get();
    AdjustSingleView();
}

void ZtViewManager::SwitchToSingleView()
{
    if (m_views.empty()) {
        CreateSingleView();
        return;
    }
    // resize(1) destroys regions 1 to 3, so m_active is reset to region 0, since it may have
    // pointed at one of them.
    m_views.resize(1);
    m_active = m_views.front().get();
    AdjustSingleView();
}

void ZtViewManager::SwitchToMultiView()
{
    if (m_views.empty()) m_views.push_back(std::make_unique<ZtViewRegion>());
    // Earlier split regions are dropped first, so calling this twice still gives four regions, not
    // seven.
    m_views.resize(1);
    // Front (the patient faces -y), from above (incisors up), from the right side.
    const ZtVector dirs[3][2] = {{{0, 1, 0}, {0, 0, 1}}, {{0, 0, -1}, {0, -1, 0}}, {{1, 0, 0}, {0, 0, 1}}};
    for (const auto& d : dirs) {
        auto v = std::make_unique<ZtViewRegion>();
        v->GetXForm() = m_views.front()->GetXForm();
        // The origin is minus region 0's translation, which is the model point it centres, so all
        // four views centre the same point and share its scale.
        ViewLookAt(v.get(), ZtPoint() - m_views.front()->GetXForm().GetTranslation(), d[0], d[1]);
        m_views.push_back(std::move(v));
    }
    m_active = m_views.front().get();
    AdjustMultiView();
}

void ZtViewManager::AdjustSingleView()
{
    if (m_views.empty()) return;
    // Region 0 takes the whole window; any other regions keep their old rectangles.
    m_views.front()->SetRect(0, 0, m_total.width(), m_total.height(), m_total.height());
}

void ZtViewManager::AdjustMultiView()
{
    // Any count other than four falls back to the single layout.
    if (m_views.size() != 4) {
        AdjustSingleView();
        return;
    }
    const int W = m_total.width(), H = m_total.height();
    // Example W = 800: leftW is 399, rightX is 401 and rightW is 399, which leaves columns 399 and
    // 400 as the two-pixel gap; the max(1, ...) keeps tiny windows from producing zero sizes.
    const int leftW = std::max(1, W / 2 - 1), rightX = W / 2 + 1, rightW = std::max(1, W - rightX);
    const int bottomH = std::max(1, H / 2 - 1), topY = H / 2 + 1, topH = std::max(1, H - topY);
    // Origins are lower-left, so views 0 and 1 start at topY, in the upper half.
    m_views[0]->SetRect(0, topY, leftW, topH, H);
    m_views[1]->SetRect(rightX, topY, rightW, topH, H);
    m_views[2]->SetRect(0, 0, leftW, bottomH, H);
    m_views[3]->SetRect(rightX, 0, rightW, bottomH, H);
}

void ZtViewManager::Layout()
{
    if (IsMultiView()) AdjustMultiView();
    else AdjustSingleView();
}

void ZtViewManager::SetTotalViewSize(int cx, int cy)
{
    // Both sizes are clamped to at least 1 pixel.
    m_total = QSize(std::max(1, cx), std::max(1, cy));
    // The regions keep their rectangles until the caller adjusts them, but
    // they learn the window height at once so that client points map right.
    for (auto& v : m_views) {
        const QPoint o = v->Origin();
        v->SetRect(o.x(), o.y(), v->Width(), v->Height(), m_total.height());
    }
}

ZtViewRegion* ZtViewManager::GetView(int index) const
{
    // An out-of-range index, including a negative one, gives null.
    return index >= 0 && index < int(m_views.size()) ? m_views[size_t(index)].get() : nullptr;
}

ZtViewRegion* ZtViewManager::GetView(const QPoint& point) const
{
    // The first region that contains the point wins; points in the gaps give null.
    for (const auto& v : m_views)
        if (v->ContainsScreenPoint(point)) return v.get();
    return nullptr;
}

std::vector<ZtViewRegion*> ZtViewManager::GetAllViews() const
{
    std::vector<ZtViewRegion*> out;
    for (const auto& v : m_views) out.push_back(v.get());
    return out;
}

void ZtViewManager::SetActiveView(ZtViewRegion* view)
{
    // Only a region owned by this manager can become active; otherwise the active view stays as it
    // was.
    if (view && IndexOf(view) >= 0) m_active = view;
}

int ZtViewManager::IndexOf(const ZtViewRegion* view) const
{
    for (size_t i = 0; i < m_views.size(); ++i)
        if (m_views[i].get() == view) return int(i);
    return -1;
}

void ZtViewManager::ScaleView(ZtViewRegion* view, double factor)
{
    if (!view || !std::isfinite(factor) || factor <= 0) return;
    // Example: a factor of 1.1 on a scale of 2 gives 2.2; unlike FitView, no kMaxScale cap applies
    // here.
    view->GetXForm().SetScale(view->GetXForm().GetScale() * factor);
}

void ZtViewManager::RotateView(ZtViewRegion* view, const ZtMatrix& rotation)
{
    if (!view) return;
    // The whole matrix is checked before any change, so one non-finite entry leaves the view
    // untouched.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(rotation.At(r, c))) return;
    ZtMatrix rot(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) rot[r][c] = rotation.At(r, c);
    // Multiplying on the left applies the new turn after the existing one, that is, about the
    // world (screen) axes.
    view->GetXForm().SetRotation(rot * view->GetXForm().GetRotation());
}

void ZtViewManager::TranslateView(ZtViewRegion* view, const ZtVector& v)
{
    if (!view || !std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return;
    // The vector is added in model units, so (1, 0, 0) shifts the model 1 mm along its own x
    // before rotation and scale.
    view->GetXForm().SetTranslation(view->GetXForm().GetTranslation() + v);
}

void ZtViewManager::ViewLookAt(ZtViewRegion* view, const ZtPoint& origin, const ZtVector& direction, const ZtVector& up)
{
    // Up is not checked here, because LookRotation replaces a zero or parallel up.
    if (!view || direction.IsZero(1e-12) || !origin.IsFinite()) return;
    view->GetXForm().SetRotation(LookRotation(direction, up));
    view->GetXForm().SetTranslation(ZtPoint() - origin);
}

bool ZtViewManager::FitView(ZtViewRegion* view, const ZtBBox& box)
{
    if (!view || !box.IsValid()) return false;
    const ZtPoint c = box.Center();
    const double d = box.Diagonal();
    if (!c.IsFinite() || !std::isfinite(d)) return false;
    // Example: a 50 mm diagonal gives a scale of 0.04, and any diagonal below 0.002 is capped at
    // 1000; a zero diagonal keeps the scale.
    if (d > 0) view->GetXForm().SetScale(std::min(2.0 / d, kMaxScale));
    view->GetXForm().SetTranslation(ZtPoint() - c);
    return true;
}
