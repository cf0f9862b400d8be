/*
 * Keeps the 3D view's overlay objects for one tooth reference: two tubes, three thin curves, and
 * ball markers keyed to (kind, vertex) pairs from the reference. Every object is made hidden, grey
 * and unhittable, then shaped by SetActive and SetVisible. RebuildMarkers replaces all markers
 * from Points, Sync reuses or adds only what differs, and PlaceMarkers moves markers onto their
 * vertices. UpdateDisplay shows the tubes at rest, UpdateEditDisplay swaps in thin curves for the
 * kind being dragged, and the free SideCurveOnJaw lays the side outline onto the jaw.
 */
#include "ReferenceStuff.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "PageOverlays.h"
#include "ToothChartTables.h"
#include "ToothSideGeometry.h"
#include "ZtToothRefGeometry.h"
#include "ZtAuxObjects.h"
#include "ZtNurbsCurve.h"
#include "ZtMeshTree.h"
#include "ZtModelEntities.h"
#include "ZtToothRef.h"

namespace {

// With a view, the object is handed to it and later removed through it. Without one, the object
// stays here and Dispose deletes it.
template <class T>
T* MakeObject(PageOverlays* view)
{
    auto* o = new T;
    o->SetColor(RefColorGrey);
    o->SetVisible(false);
    o->SetHitable(false);
    if (view) view->AddEntity(o);
    return o;
}

void Dispose(PageOverlays* view, ZtAuxObject*& o)
{
    if (!o) return;
    if (view)
        view->RemoveEntity(o);
    else
        delete o;
    // Nulling the caller's pointer makes a second Dispose a no-op.
    o = nullptr;
}

}  // namespace

// Samples the curve, then moves each sample onto the jaw along the axis. The samples come back
// unmoved when the axis has zero length, the jaw has no faces or its tree is not ready.
std::vector<ZtPoint> SideCurveOnJaw(const ZtMesh& jaw, const ZtBSplineCurve* curve, const ZtPoint& centre,
                                    const ZtVector& axis)
{
    std::vector<ZtPoint> out;
    if (!curve) return out;
    ZtVector along = axis;
    curve->GetSamplePoints(ZtAuxSampledCurve::kSamples, out);
    if (!along.Normalize() || jaw.GetFaceCount() == 0) return out;
    // Until the jaw's tree is ready (it is being built on a worker) the
    // outline shows as the curve itself, not laid on the jaw: the window
    // does not wait for it.
    const ZtTriangleTree* ready = ZtMeshTreeCache::GetInstance().ReadyTree(jaw);
    if (!ready) return out;
    const ZtTriangleTree& tree = *ready;
    // Where the line along the axis through p meets the jaw nearest to p.
    const auto laid = [&](const ZtPoint& p, ZtPoint& onJaw) {
        // Takes the hit nearest p in either direction: hits at t = -1.5 and t = 3 give p - 1.5 *
        // along.
        double best = std::numeric_limits<double>::infinity();
        for (const ZtTriangleTree::LineHit& hit : tree.AllHits(jaw, ZtLine(p, along)))
            if (std::abs(hit.t) < best) {
                best = std::abs(hit.t);
                onJaw = p + along * hit.t;
            }
        return best < std::numeric_limits<double>::infinity();
    };
    constexpr double kStep = 0.5;  // mm, towards the axis where the column passes beside the jaw
    // Lifted this far off the jaw towards the ring, so that the tube is not
    // buried in the surface it lies on.
    constexpr double kLift = 0.2;
    const auto lifted = [&](const ZtPoint& onJaw, const ZtPoint& from) {
        ZtVector up = from - onJaw;
        const double d = up.Magnitude();
        // A sample already on the jaw (d = 0) cannot be normalised and stays where it is. A sample
        // closer than 0.2 is lifted only by that distance, so it ends back at from.
        return up.Normalize() ? onJaw + up * std::min(kLift, d) : onJaw;
    };
    for (ZtPoint& p : out) {
        ZtPoint onJaw = p;
        if (laid(p, onJaw)) {
            p = lifted(onJaw, p);
            continue;
        }
        // The ring runs beside the jaw's wall here: the nearest line of the
        // column's inside, towards the axis, that meets it.
        const ZtPoint onAxis = centre + along * ((p - centre) % along);
        ZtVector inward = onAxis - p;
        const double reach = inward.Magnitude();
        if (!inward.Normalize()) continue;
        // Tries points every 0.5 mm towards the axis: with a reach of 2.1 it tries 0.5, 1, 1.5 and
        // 2. If none of them meets the jaw, the sample keeps its place.
        for (double d = kStep; d < reach; d += kStep) {
            const ZtPoint q = p + inward * d;
            if (laid(q, onJaw)) {
                p = lifted(onJaw, q);
                break;
            }
        }
    }
    return out;
}

// Mid markers get hit priority 2, feature markers 3, and every other kind 1.
int ReferenceStuff::PriorityOf(int kind)
{
    switch (kind) {
    case MARKER_MID: return 2;
    case MARKER_FEATURE: return 3;
    default: return 1;
    }
}

ReferenceStuff::ReferenceStuff(ZtToothRef* ref, PageOverlays* v) : view(v), reference(ref)
{
    faccTube = MakeObject<ZtAuxPipeLine>(view);
    midTube = MakeObject<ZtAuxPipeLine>(view);
    faccTube->SetStyle(0);
    midTube->SetStyle(0);
    faccCurve = MakeObject<ZtAuxCurve>(view);
    midCurve = MakeObject<ZtAuxCurve>(view);
    sideCurve = MakeObject<ZtAuxCurve>(view);
    // The side outline lies on the jaw, partly on walls the view looks
    // along: the parts the scan hides show faintly.
    sideCurve->SetDrawHidden(true);
}

// The markers go first, then the five curve objects, each one disposed and its member nulled.
ReferenceStuff::~ReferenceStuff()
{
    RemoveAllMarkers();
    for (ZtAuxObject** o : {reinterpret_cast<ZtAuxObject**>(&faccTube), reinterpret_cast<ZtAuxObject**>(&midTube),
                            reinterpret_cast<ZtAuxObject**>(&faccCurve), reinterpret_cast<ZtAuxObject**>(&midCurve),
                            reinterpret_cast<ZtAuxObject**>(&sideCurve)})
        Dispose(view, *o);
}

std::vector<ZtAuxObject*> ReferenceStuff::CurveObjects() const
{
    return {faccTube, midTube, faccCurve, midCurve, sideCurve};
}

// ----- markers -----------------------------------------------------------------------

void ReferenceStuff::AddMarker(int kind, const ZtVertex& vertex, bool red)
{
    // An invalid vertex places the marker at a default ZtPoint, and PlaceMarkers never moves it.
    auto* m = new ZtAuxPoint(vertex.IsValid() ? vertex.GetPos() : ZtPoint());
    m->SetStyle(AUX_POINT_BALL);
    m->SetColor(red ? RefColorRed : RefColorGreen);
    m->SetHitPriority(PriorityOf(kind));
    m->SetHitable(m_active);
    m->SetVisible(m_visible);
    if (view) view->AddEntity(m);
    markers[m] = {kind, vertex};
}

void ReferenceStuff::RemoveAllMarkers()
{
    for (auto& [m, info] : markers) {
        (void)info;
        // Each marker is disposed through a local copy because the map's key cannot be nulled. The
        // map is cleared once all of them are gone.
        ZtAuxObject* o = m;
        Dispose(view, o);
    }
    markers.clear();
}

std::vector<std::pair<int, ZtVertex>> ReferenceStuff::Points() const
{
    // Collects the facc, side, mid and feature vertices in that order. With no reference the list
    // is empty.
    std::vector<std::pair<int, ZtVertex>> out;
    if (!reference) return out;
    for (const ZtVertex& v : reference->GetFacc()->GetAllRefVtx()) out.emplace_back(MARKER_FACC, v);
    if (reference->GetToothSide())
        for (const auto& [v, dir] : reference->GetToothSide()->GetAllRefVtx()) {
            (void)dir;
            out.emplace_back(MARKER_SIDE, v);
        }
    for (const ZtVertex& v : reference->GetMidCurve()->GetAllRefVtx()) out.emplace_back(MARKER_MID, v);
    for (const ZtVertex& v : reference->GetAllFeaturePointVtx()) out.emplace_back(MARKER_FEATURE, v);
    return out;
}

void ReferenceStuff::RebuildMarkers()
{
    RemoveAllMarkers();
    for (const auto& [kind, v] : Points()) AddMarker(kind, v, false);
    // The colours of the state the display is in.
    SetActive(m_active);
}

void ReferenceStuff::Sync()
{
    // Brings the markers in line with Points while changing as few as possible. Exact
    // kind-and-vertex matches stay, each wanted entry is matched at most once, and unmatched
    // markers become spares.
    const std::vector<std::pair<int, ZtVertex>> wanted = Points();
    std::vector<char> placed(wanted.size(), 0);
    std::vector<ZtAuxPoint*> spare;
    for (auto& [m, info] : markers) {
        bool kept = false;
        for (size_t i = 0; i < wanted.size() && !kept; ++i)
            if (!placed[i] && wanted[i].first == info.first && wanted[i].second == info.second) placed[i] = kept = true;
        if (!kept) spare.push_back(m);
    }
    // A marker whose point moved follows it.
    for (size_t i = 0; i < wanted.size(); ++i) {
        // A spare of the same kind takes over an unmatched point. For example, markers FACC v1 and
        // FACC v2 against wanted FACC v1 and FACC v3 keep v1 and retarget the v2 marker to v3,
        // adding and disposing nothing.
        if (placed[i]) continue;
        const auto it = std::find_if(spare.begin(), spare.end(), [&](ZtAuxPoint* m) { return markers[m].first == wanted[i].first; });
        if (it == spare.end()) continue;
        markers[*it].second = wanted[i].second;
        spare.erase(it);
        placed[i] = 1;
    }
    // Leftover spares are disposed, then wanted entries still unplaced get new markers. Retargeted
    // markers move only at the next PlaceMarkers.
    for (ZtAuxPoint* m : spare) {
        markers.erase(m);
        ZtAuxObject* o = m;
        Dispose(view, o);
    }
    for (size_t i = 0; i < wanted.size(); ++i)
        if (!placed[i]) AddMarker(wanted[i].first, wanted[i].second, false);
    SetActive(m_active);
}

void ReferenceStuff::PlaceMarkers()
{
    // Markers with an invalid vertex keep their position.
    for (auto& [m, info] : markers)
        if (info.second.IsValid()) m->SetPos(info.second.GetPos());
}

// ----- the look ------------------------------------------------------------------------

void ReferenceStuff::UpdateDisplay()
{
    // At rest the thin curves are hidden and each tube shows its curve. A tube is visible only
    // while the display is visible and its curve exists.
    PlaceMarkers();
    faccCurve->SetVisible(false);
    midCurve->SetVisible(false);
    const ZtBSplineCurve* facc = reference ? reference->GetFacc()->GetCurve() : nullptr;
    const ZtBSplineCurve* mid = reference ? reference->GetMidCurve()->GetCurve() : nullptr;
    faccTube->SetBSplineCurve(facc);
    faccTube->SetVisible(m_visible && facc);
    midTube->SetBSplineCurve(mid);
    midTube->SetVisible(m_visible && mid);
    // The side outline shows only while a side point is dragged: laying it
    // onto the jaw (lines cast through the jaw's tree) is left to that.
    sideCurve->SetVisible(false);
}

std::vector<ZtPoint> ReferenceStuff::SideCurveOnJaw() const
{
    const ZtBSplineCurve* side =
        reference && reference->GetToothSide() ? reference->GetToothSide()->GetSideCurve().get() : nullptr;
    const ZtJaw* jaw = reference ? reference->GetOwnJaw() : nullptr;
    ztgeom::ZtToothCutInfo frame;
    if (!side || !jaw || !ztseg::GetToothCutInfoByToothSide(*reference, frame)) return {};
    return ::SideCurveOnJaw(*jaw, side, frame.centre, frame.axis);
}

void ReferenceStuff::UpdateEditDisplay(int kind)
{
    // Shows only what the dragged kind needs. A side drag lays the outline onto the jaw again, a
    // facc drag swaps both tubes for thin curves, and a mid drag swaps only the mid tube. Other
    // kinds just place the markers.
    PlaceMarkers();
    if (!reference) return;
    const ZtBSplineCurve* facc = reference->GetFacc()->GetCurve();
    const ZtBSplineCurve* mid = reference->GetMidCurve()->GetCurve();
    switch (kind) {
    case MARKER_SIDE: {
        sideCurve->SetVisible(false);
        // An empty result (no side curve, no jaw or no cut frame) leaves the outline hidden.
        const std::vector<ZtPoint> side = SideCurveOnJaw();
        if (!side.empty()) {
            sideCurve->SetPoints(side);
            sideCurve->SetVisible(m_visible);
        }
        break;
    }
    case MARKER_FACC:
        for (ZtAuxObject* o : {static_cast<ZtAuxObject*>(faccTube), static_cast<ZtAuxObject*>(faccCurve),
                               static_cast<ZtAuxObject*>(midTube), static_cast<ZtAuxObject*>(midCurve)})
            o->SetVisible(false);
        if (facc) {
            faccCurve->SetBSplineCurve(facc);
            faccCurve->SetVisible(m_visible);
        }
        if (mid) {
            midCurve->SetBSplineCurve(mid);
            midCurve->SetVisible(m_visible);
        }
        break;
    case MARKER_MID:
        midTube->SetVisible(false);
        midCurve->SetVisible(false);
        if (mid) {
            midCurve->SetBSplineCurve(mid);
            midCurve->SetVisible(m_visible);
        }
        break;
    default: break;
    }
}

void ReferenceStuff::SetActive(bool active)
{
    m_active = active;
    for (ZtAuxObject* o : CurveObjects()) {
        o->SetColor(active ? RefColorBlue : RefColorGrey);
        o->SetHitable(active);
    }
    const int mid = reference ? reference->GetMidCurve()->GetMidVtxId() : -1;
    for (auto& [m, info] : markers) {
        ZtColor c = RefColorGrey;
        // When active, feature markers and the marker on the mid vertex (unless the id is -1) are
        // red and the rest are green. When inactive, all are grey and unhittable.
        if (active)
            c = info.first == MARKER_FEATURE || (mid != -1 && info.second.GetVtxId() == mid) ? RefColorRed : RefColorGreen;
        m->SetColor(c);
        m->SetHitable(active);
    }
}

void ReferenceStuff::SetVisible(bool visible)
{
    m_visible = visible;
    for (ZtAuxObject* o : {static_cast<ZtAuxObject*>(faccTube), static_cast<ZtAuxObject*>(midTube),
                           static_cast<ZtAuxObject*>(faccCurve), static_cast<ZtAuxObject*>(midCurve),
                           static_cast<ZtAuxObject*>(sideCurve)})
        o->SetVisible(visible);
    for (auto& [m, info] : markers) {
        (void)info;
        m->SetVisible(visible);
    }
}

// ----- lookups -----------------------------------------------------------------------------

int ReferenceStuff::GetMarkerKind(const ZtAuxObject* object) const
{
    // Searches the markers one by one; an object that is not a marker gives MARKER_NONE.
    for (const auto& [m, info] : markers)
        if (m == object) return info.first;
    return MARKER_NONE;
}

ZtVertex ReferenceStuff::GetMarkerVertex(const ZtAuxObject* object) const
{
    for (const auto& [m, info] : markers)
        if (m == object) return info.second;
    // An unknown object gives a default ZtVertex.
    return {};
}

ZtAuxPoint* ReferenceStuff::FindMarkerOfVertex(const ZtVertex& vertex) const
{
    // Matches on the vertex alone, whatever the kind, and returns the first marker found; if there
    // is none it returns null.
    for (const auto& [m, info] : markers)
        if (info.second == vertex) return m;
    return nullptr;
}
