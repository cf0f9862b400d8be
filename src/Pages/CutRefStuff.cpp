/*
 * Keeps the overlay objects that show one tooth reference: a tube and a thin curve for each of the
 * FACC and mid curve, and one point marker per reference vertex. Each marker remembers its kind
 * and its vertex. The four curve objects are made once, grey and hidden, in the constructor;
 * markers are rebuilt from the reference on request. UpdateDisplay and UpdateEditDisplay switch
 * between the tube look and the thin-curve look and place the markers. SetActive recolours
 * everything, and MoveMarker writes a dragged marker's new vertex into the reference. Objects
 * given to a view leave through it; without a view they are deleted here.
 */
#include "CutRefStuff.h"

#include "PageOverlays.h"
#include "ToothChartTables.h"
#include "ZtAuxObjects.h"
#include "ZtNurbsCurve.h"
#include "ZtToothRef.h"

namespace {
constexpr int kMarkerStyle = 5;
}  // namespace

CutRefStuff::CutRefStuff(ZtToothRef* reference, PageOverlays* view) : m_view(view), m_reference(reference)
{
    m_faccTube = new ZtAuxPipeLine;
    m_midTube = new ZtAuxPipeLine;
    m_faccCurve = new ZtAuxCurve;
    m_midCurve = new ZtAuxCurve;
    for (ZtAuxPipeLine* tube : {m_faccTube, m_midTube}) tube->SetStyle(0);
    for (ZtAuxObject* o : {static_cast<ZtAuxObject*>(m_faccTube), static_cast<ZtAuxObject*>(m_midTube),
                           static_cast<ZtAuxObject*>(m_faccCurve), static_cast<ZtAuxObject*>(m_midCurve)}) {
        o->SetColor(CutRefColorGrey);
        o->SetVisible(false);
        // Without a view the objects belong only to this display, and the destructor deletes them.
        if (m_view) m_view->AddEntity(o);
    }
}

CutRefStuff::~CutRefStuff()
{
    // Markers go first, then the four curve objects, each through the view when there is one.
    RemoveAllMarkers();
    for (ZtAuxObject* o : {static_cast<ZtAuxObject*>(m_faccTube), static_cast<ZtAuxObject*>(m_midTube),
                           static_cast<ZtAuxObject*>(m_faccCurve), static_cast<ZtAuxObject*>(m_midCurve)}) {
        if (m_view)
            m_view->RemoveEntity(o);
        else
            delete o;
    }
}

void CutRefStuff::RemoveAllMarkers()
{
    for (auto& [marker, info] : m_markers) {
        (void)info;
        if (m_view)
            m_view->RemoveEntity(marker);
        else
            delete marker;
    }
    m_markers.clear();
}

void CutRefStuff::AddMarker(int kind, const ZtVertex& vertex, int priority, bool red)
{
    // A marker for an invalid vertex sits at a default point, and PlaceMarkers never moves it
    // because it skips invalid vertices.
    auto* marker = new ZtAuxPoint(vertex.IsValid() ? vertex.GetPos() : ZtPoint());
    marker->SetStyle(kMarkerStyle);
    marker->SetHitPriority(priority);
    marker->SetColor(red ? CutRefColorRed : CutRefColorGrey);
    // A new marker copies the FACC tube's visibility, so it matches the current SetVisible state;
    // the tube stays shown when visible while the thin curves are hidden.
    marker->SetVisible(m_faccTube->IsVisible());
    if (m_view) m_view->AddEntity(marker);
    // The map is keyed by the new marker's pointer, so every marker has its own entry.
    m_markers.emplace(marker, std::make_pair(kind, vertex));
}

void CutRefStuff::RebuildMarkers()
{
    RemoveAllMarkers();
    if (!m_reference) return;
    // A mid vertex id of -1 means none. Otherwise the mid-curve marker on that vertex starts red.
    const int mid = m_reference->GetMidCurve()->GetMidVtxId();
    for (const ZtVertex& v : m_reference->GetFacc()->GetAllRefVtx()) AddMarker(kFacc, v, 1, false);
    for (const ZtVertex& v : m_reference->GetMidCurve()->GetAllRefVtx())
        AddMarker(kMidCurve, v, 2, mid != -1 && v.GetVtxId() == mid);
    for (const ZtVertex& v : m_reference->GetAllFeaturePointVtx()) AddMarker(kFeaturePoint, v, 3, false);
    // New markers come grey or red. When the display is active, SetActive gives them the active
    // colours again.
    if (m_active) SetActive(true);
}

void CutRefStuff::PlaceMarkers()
{
    // Only markers whose stored vertex is valid are moved to its position.
    for (auto& [marker, info] : m_markers)
        if (info.second.IsValid()) marker->SetPos(info.second.GetPos());
}

void CutRefStuff::UpdateDisplay()
{
    PlaceMarkers();
    // The thin curves are hidden. Each tube gets the reference's curve, or an empty point list
    // when there is none. Tube visibility is not touched here.
    m_faccCurve->SetVisible(false);
    m_midCurve->SetVisible(false);
    if (!m_reference) return;
    if (const ZtBSplineCurve* c = m_reference->GetFacc()->GetCurve())
        m_faccTube->SetBSplineCurve(c);
    else
        m_faccTube->SetPoints({});
    if (const ZtBSplineCurve* c = m_reference->GetMidCurve()->GetCurve())
        m_midTube->SetBSplineCurve(c);
    else
        m_midTube->SetPoints({});
}

void CutRefStuff::UpdateEditDisplay(int kind)
{
    PlaceMarkers();
    if (!m_reference) return;
    // Kind 1 hides all four curve objects, shows the FACC thin, and then also runs the kind 2 step
    // below. Kind 3 only places markers.
    if (kind == kFacc) {
        for (ZtAuxObject* o : {static_cast<ZtAuxObject*>(m_faccTube), static_cast<ZtAuxObject*>(m_midTube),
                               static_cast<ZtAuxObject*>(m_faccCurve), static_cast<ZtAuxObject*>(m_midCurve)})
            o->SetVisible(false);
        if (const ZtBSplineCurve* c = m_reference->GetFacc()->GetCurve()) {
            m_faccCurve->SetCurve(c);
            m_faccCurve->SetVisible(true);
        }
    }
    if (kind == kFacc || kind == kMidCurve) {
        m_midTube->SetVisible(false);
        m_midCurve->SetVisible(false);
        if (const ZtBSplineCurve* c = m_reference->GetMidCurve()->GetCurve()) {
            m_midCurve->SetCurve(c);
            m_midCurve->SetVisible(true);
        }
    }
}

void CutRefStuff::SetActive(bool active)
{
    m_active = active;
    // Active: pink curves, green markers, and red for feature points and the mid vertex. Inactive:
    // everything grey.
    const ZtColor curve = active ? CutRefColorPink : CutRefColorGrey;
    const ZtColor marker = active ? CutRefColorGreen : CutRefColorGrey;
    const ZtColor emphasis = active ? CutRefColorRed : CutRefColorGrey;
    for (ZtAuxObject* o : {static_cast<ZtAuxObject*>(m_faccTube), static_cast<ZtAuxObject*>(m_midTube),
                           static_cast<ZtAuxObject*>(m_faccCurve), static_cast<ZtAuxObject*>(m_midCurve)})
        o->SetColor(curve);
    const int mid = m_reference ? m_reference->GetMidCurve()->GetMidVtxId() : -1;
    for (auto& [m, info] : m_markers) {
        const bool emphasised = info.first == kFeaturePoint || (mid != -1 && info.second.GetVtxId() == mid);
        m->SetColor(emphasised ? emphasis : marker);
    }
}

void CutRefStuff::SetVisible(bool visible)
{
    for (ZtAuxObject* o : {static_cast<ZtAuxObject*>(m_faccTube), static_cast<ZtAuxObject*>(m_midTube),
                           static_cast<ZtAuxObject*>(m_faccCurve), static_cast<ZtAuxObject*>(m_midCurve)})
        o->SetVisible(visible);
    for (auto& [m, info] : m_markers) {
        (void)info;
        m->SetVisible(visible);
    }
    // After everything is shown, the thin curves are hidden again, so a visible display means
    // tubes and markers.
    if (visible) {
        // Thin curves only while a point is dragged.
        m_faccCurve->SetVisible(false);
        m_midCurve->SetVisible(false);
    }
}

// A linear scan over the markers; no match, including a null object, gives kNotAMarker.
int CutRefStuff::GetMarkerKind(const ZtAuxObject* object) const
{
    for (const auto& [m, info] : m_markers)
        if (m == object) return info.first;
    return kNotAMarker;
}

int CutRefStuff::MoveMarker(const ZtAuxObject* marker, const ZtVertex& vertex, const ZtVector& cursorRay)
{
    auto it = m_markers.end();
    // The scan keeps the last match; since keys are unique there is at most one.
    for (auto i = m_markers.begin(); i != m_markers.end(); ++i)
        if (i->first == marker) it = i;
    // An unknown marker, a missing reference or an invalid target vertex changes nothing.
    if (it == m_markers.end() || !m_reference || !vertex.IsValid()) return kNotAMarker;
    const int kind = it->second.first;
    const ZtVertex old = it->second.second;
    switch (kind) {
    // Only the FACC receives the normalised cursor ray; the mid curve takes the vertex alone, and
    // feature points go through the reference itself.
    case kFacc: m_reference->GetFacc()->ModifyRefVtx(old, vertex, cursorRay.Normalized()); break;
    case kMidCurve: m_reference->GetMidCurve()->ModifyRefVtx(old, vertex); break;
    case kFeaturePoint: m_reference->ModifyFeaturePoint(old, vertex); break;
    default: break;
    }
    // The stored vertex becomes the new one, so the next drag starts from it. The marker itself
    // moves on the next PlaceMarkers.
    it->second.second = vertex;
    return kind;
}
