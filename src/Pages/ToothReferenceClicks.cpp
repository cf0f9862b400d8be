// Reference editing by clicks in the 3D view: hovering, tooth-side clicks,
// marker drags, the rubber band of the tooth side, the mid-curve vertex menu
// and the keys, each turned into a command of the set.
#include <algorithm>
#include <cstdio>

#include "ToothChartTables.h"
#include "ToothReferencePage.h"
#include "ToothSideGeometry.h"
#include "ZtLogger.h"
#include "ZtMeshTree.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"
#include "ZtNurbsCurve.h"
#include "ZtOpenGLSelect.h"
#include "ZtRenderStatus.h"

using namespace toothchart;

namespace {

ZtJaw* JawOfVertex(ZtModel* model, const ZtVertex& v)
{
    if (!model || !v.GetMesh()) return nullptr;
    return dynamic_cast<ZtJaw*>(model->GetParentMesh(v.GetMesh()));
}

}  // namespace

// ----- hovering and drawing -------------------------------------------------------------------

void ToothReferencePage::HighLightObjectCallback(ZtObject* hovered)
{
    const auto* vertex = dynamic_cast<const ZtVertexObject*>(hovered);
    HoverVertex(vertex && hovered->GetObjectType() == ZT_OBJ_VERTEX ? vertex->GetVertex() : ZtVertex());
}

void ToothReferencePage::HoverVertex(const ZtVertex& hovered)
{
    hoverVertex = {};
    hoverMarker.SetVisible(false);
    if (!hovered.IsValid()) return;
    ZtVertex v = hovered;
    if (!dragMarker) {
        // Over a marker of the current tooth the cursor snaps to its vertex.
        ZtAuxObject* hit = m_host.GetHitObject();
        if (currentStuff && hit && currentStuff->GetMarkerKind(hit) != MARKER_NONE)
            v = currentStuff->GetMarkerVertex(hit);
    } else if (currentStuff) {
        // A point is never dropped onto another point of its kind.
        const int kind = currentStuff->GetMarkerKind(dragMarker);
        for (const auto& [m, info] : currentStuff->GetMarkers())
            if (m != dragMarker && info.first == kind && info.second == v) return;
    }
    const ZtJaw* jaw = JawOfVertex(Model(), v);
    if (!jaw || jaw->IsUp() != showUpperJaw) return;
    hoverVertex = v;
    hoverMarker.SetPos(v.GetPos());
    hoverMarker.SetVisible(true);
}

void ToothReferencePage::Draw()
{
    if (!m_host.GetHitObject() && hoverMarker.IsVisible()) m_host.DrawAuxObject(&hoverMarker);
    for (ZtAuxPoint& marker : m_checkMarkers) m_host.DrawAuxObject(&marker);
    for (ZtAuxText& label : m_checkLabels) m_host.DrawAuxObject(&label);
}

// ----- press, move, release ------------------------------------------------------------------------

void ToothReferencePage::LButtonDownCallback(const QPoint&)
{
    if (!m_started) return;
    dragMarker = m_host.GetHitObject();
}

void ToothReferencePage::MouseMoveCallback(const QPoint& point)
{
    if (!m_started || !hoverVertex.IsValid() || vertexMenuOpen || !currentStuff) return;
    if (dragMarker) {
        if (!dragging) {
            // A press on an object that is no marker of the current tooth drags nothing.
            dragKind = currentStuff->GetMarkerKind(dragMarker);
            if (dragKind == MARKER_NONE) return;
            dragVertex = currentStuff->GetMarkerVertex(dragMarker);
        }
        // The drag's first move records the reference as it was.
        const bool first = !dragging;
        dragging = true;
        Push(m_set->MovePoint(CurrentId(), dragKind, dragVertex, hoverVertex, m_host.GetCursorRay(point).Direction(),
                              first));
        dragVertex = hoverVertex;
        return;
    }
    if (Place().step == STEP_TOOTH_SIDE) PreviewToothSide(point);
}

void ToothReferencePage::LButtonUpCallback(const QPoint& point)
{
    workingSide.reset();
    if (workingSideTube) workingSideTube->SetVisible(false);
    if (ZtAuxObject* hit = m_host.GetHitObject()) hit->SetSelected(false);
    if (m_started && !dragging && !vertexMenuOpen && Place().step == STEP_TOOTH_SIDE) {
        // A click is read where it was pressed: the vertex under the press,
        // whatever the pointer hovered before it or since (the window may
        // come to a press late, after the pointer has moved on).
        ZtPressPick press = m_host.GetPressPick();
        if (press.serial == 0) {
            // A context that reports no press: the click is where the pointer rests.
            press = {};
            press.point = point;
            press.ray = m_host.GetCursorRay(point);
            press.vertex = hoverVertex;
        }
        ZtVertex clicked = PressedVertex(press);
        // A click the view picked no vertex for: between the vertices of a
        // coarse scan (the view picks one only within a few pixels) it takes
        // the vertex of the jaw under the press nearest to where the ray
        // meets it; off the jaw it is told so.
        if (!clicked.IsValid() && CurrentId() != -1) {
            clicked = ShownJawVertexUnder(press.ray);
            if (!clicked.IsValid()) {
                // Told at once, naming the tooth; the page stays at it.
                m_missedFor = CurrentId();
                m_missedPlaced = SidePointsPlaced();
                const std::string missed = MissedClickText();
                ZT_LOG_INFO(ztlog::Morvik(), "a click missed the jaw: " << missed);
                m_host.ShowPageTip(missed, toothref::kTipMs);
                InvalidateChart();
            }
        }
        if (clicked.IsValid()) {
            AddToothSideClick(clicked, press.ray.Direction());
            m_host.Redraw(true, false);
        }
    } else if (m_started && hoverVertex.IsValid() && !vertexMenuOpen) {
        if (dragging && currentStuff) {
            // The drag's last move, drawn as finished.
            dragging = false;
            const int id = CurrentId();
            Push(m_set->MovePoint(id, dragKind, dragVertex, hoverVertex, m_host.GetCursorRay(point).Direction(), false));
            if (dragKind == MARKER_SIDE) {
                StartCutPreview(id);
                RestartNeighbourPreviews(id);
            }
        }
        m_host.Redraw(true, false);
    }
    dragMarker = nullptr;
    dragKind = MARKER_NONE;
    dragVertex = {};
    if (dragging) {
        dragging = false;
        if (currentStuff) currentStuff->UpdateDisplay();
    }
    vertexMenuOpen = false;
}

ZtVertex ToothReferencePage::PressedVertex(const ZtPressPick& press) const
{
    ZtVertex v = press.vertex;
    // On a marker of the current tooth the press takes the marker's vertex.
    if (currentStuff && press.overlayHit && currentStuff->GetMarkerKind(press.overlayHit) != MARKER_NONE)
        v = currentStuff->GetMarkerVertex(press.overlayHit);
    const ZtJaw* jaw = v.IsValid() ? JawOfVertex(Model(), v) : nullptr;
    if (!jaw || jaw->IsUp() != showUpperJaw) return {};
    return v;
}

ZtVertex ToothReferencePage::ShownJawVertexUnder(const QPoint& point) const
{
    return ShownJawVertexUnder(m_host.GetCursorRay(point));
}

ZtVertex ToothReferencePage::ShownJawVertexUnder(const ZtLine& ray) const
{
    ZtJaw* jaw = ShownJaw();
    if (!jaw || !jaw->IsVisible()) return {};
    std::vector<ZtPoint> points;
    std::vector<int> faces;
    if (!ZtLineMeshHits(*jaw, ray, points, faces) || points.empty() || faces.empty()) return {};
    // The hit nearest to the viewer.
    size_t first = 0;
    for (size_t k = 1; k < points.size() && k < faces.size(); ++k)
        if ((points[k] - points[first]) % ray.Direction() < 0) first = k;
    int best = -1;
    double bestDistance = 0;
    for (int v : jaw->GetFaceVtx(faces[first])) {
        const double d = jaw->GetPos(v).DistanceToPoint(points[first]);
        if (best < 0 || d < bestDistance) {
            best = v;
            bestDistance = d;
        }
    }
    return best < 0 ? ZtVertex() : ZtVertex(jaw, best);
}

std::string ToothReferencePage::StepHint() const
{
    if (!m_started) return {};
    const int id = CurrentId();
    if (id == -1) return toothref::kPickToothHint;
    if (Place().step != STEP_TOOTH_SIDE) return {};
    const int placed = SidePointsPlaced();
    char text[256];
    std::snprintf(text, sizeof text, toothref::kSidePointsHint, CurrentToothText().c_str(), std::min(placed, 2));
    // A miss of this tooth's next point stays in the hint until it is clicked.
    if (m_missedFor == id && m_missedPlaced == placed) return text + ("\n" + MissedClickText());
    return text;
}

int ToothReferencePage::SidePointsPlaced() const
{
    if (!currentStuff || !currentStuff->GetToothRef()->GetToothSide()) return 0;
    return int(currentStuff->GetToothRef()->GetToothSide()->GetAllRefVtx().size());
}

std::string ToothReferencePage::CurrentToothText() const
{
    const ZtFDI fdi = Place().supernumerary ? SupernumeraryFdiAt(GetCurrentIndex(), showUpperJaw) : ZtFDI(CurrentId());
    return fdi.toString(0);
}

std::string ToothReferencePage::MissedClickText() const
{
    if (m_missedFor == -1 || m_missedFor != CurrentId()) return {};
    const std::string tooth = CurrentToothText();
    char text[320];
    std::snprintf(text, sizeof text, toothref::kMissedJawTip, tooth.c_str(), m_missedPlaced + 1, tooth.c_str());
    return text;
}

void ToothReferencePage::AddToothSideClick(const ZtVertex& clicked, const ZtVector& direction)
{
    const int index = GetCurrentIndex();
    const bool row = Place().supernumerary;
    const ZtFDI fdi = row ? SupernumeraryFdiAt(index, showUpperJaw) : ZtFDI(FdiAt(index, showUpperJaw));
    const int id = fdi.GetID();
    if (index < 0 || id == -1 || !clicked.IsValid()) return;
    ztseg::ReferenceSet::Click click = m_set->SideClick(fdi, JawOfVertex(Model(), clicked), clicked, direction);
    if (!click.taken) return;
    // Which vertex a click took, so that a session can be followed in the log.
    const ZtPoint& at = clicked.GetPos();
    ZT_LOG_INFO(ztlog::Morvik(), "tooth-side click taken: tooth " << id << ", vertex " << clicked.GetVtxId() << " at ("
                                                                   << at.x << ", " << at.y << ", " << at.z << ")");
    if (click.sideFixed) {
        // In progress until the preview's proposal has completed it.
        m_lastSideFixed = id;
        StartCutPreview(id);
        RestartNeighbourPreviews(id);
        AdvanceToNextTooth();
    }
    Push(std::move(click.record));
}

// ----- the rubber band ---------------------------------------------------------------------------

void ToothReferencePage::PreviewToothSide(const QPoint& point)
{
    const ZtLine ray = m_host.GetCursorRay(point);
    const ZtPoint modelPoint = m_host.MapScreenPointToModel(point);
    if (!currentStuff) return;
    ZtToothRef* ref = currentStuff->GetToothRef();
    const auto& side = ref->GetToothSide();
    if (!side || side->RefVertices().Size() != 1 || !ref->GetOwnJaw()) return;
    workingSide = std::make_shared<ZtToothSide>(*side);
    std::vector<ZtPoint> points;
    std::vector<int> faces;
    ZtLineMeshHits(*ref->GetOwnJaw(), ray, points, faces);
    workingPoint = points.empty() ? modelPoint : points.front();
    // Turned rootward as the side point's own direction is (a jaw looked at
    // through its open base): the two must agree, or they give no axis and
    // no outline.
    workingDirection = ztseg::SideDirection(*ref, ray.Direction());
    UpdateWorkingSideTube();
}

void ToothReferencePage::UpdateWorkingSideTube()
{
    if (!workingSideTube) return;
    const ZtJaw* jaw = currentStuff ? currentStuff->GetToothRef()->GetOwnJaw() : nullptr;
    if (!workingSide || !jaw) {
        workingSideTube->SetVisible(false);
        return;
    }
    std::vector<ztgeom::RefVertex> refs;
    for (const ZtRefVertex& r : workingSide->RefVertices().Items())
        if (jaw->IsValidVtx(r.id)) refs.push_back({r.id, jaw->GetPos(r.id), r.dir});
    refs.push_back({-1, workingPoint, workingDirection});
    double f0 = 0, f1 = 0;
    workingSide->GetFactor(f0, f1);
    const ZtPoint centre = ztseg::ArchCentre(*jaw);
    std::shared_ptr<ZtBSplineCurve> curve = ztgeom::ToothSideCurve(refs, f0, f1, centre);
    workingSide->SetCurve(curve);
    ztgeom::ZtToothCutInfo frame;
    if (curve && ztgeom::GetToothCutInfoByToothSide(*jaw, refs, f0, f1, centre, frame)) {
        workingSideTube->SetPoints(SideCurveOnJaw(*jaw, curve.get(), frame.centre, frame.axis));
        workingSideTube->SetVisible(true);
    } else {
        workingSideTube->SetVisible(false);
    }
    m_host.Redraw(true, false);
}

// ----- the next tooth -------------------------------------------------------------------------------

void ToothReferencePage::AdvanceToNextTooth()
{
    int index = GetCurrentIndex();
    bool row = Place().supernumerary;
    bool found = false;
    if (Place().step == STEP_TOOTH_SIDE) {
        const auto sideFixed = [&](int id) {
            const ZtToothRef* ref = m_set->Live(id);
            return ref && ref->HasToothSidePointFixed();
        };
        // Arch order alternates: permanent p, supernumerary p, permanent p + 1 ...
        for (;;) {
            if (row) {
                ++index;
                row = false;
            } else {
                row = index >= 0;
                if (!row) index = 0;
            }
            if (index >= kButtons) break;
            const int slot = SlotOf(index, showUpperJaw);
            if (row) {
                if (index >= kSupernumeraryButtons || !SupernumerarySlot(slot).enabled) continue;
                if (!sideFixed(ArchNeighbours[size_t(slot)].GetID())) {
                    found = true;
                    break;
                }
            } else {
                if (!PositionSlot(slot).enabled) continue;
                if (!sideFixed(ChartFdiTable[size_t(slot)])) {
                    found = true;
                    break;
                }
            }
        }
    }
    PlaceAt(found ? index : -1, found && row);
    InvalidateChart();
    SelectCurrentStuff();
}

// ----- the mid-curve vertex menu --------------------------------------------------------------------

std::vector<UINT> ToothReferencePage::RButtonUpCallback(const QPoint&)
{
    if (!m_started || !hoverVertex.IsValid() || !currentStuff) return {};
    const ZtToothRef* ref = currentStuff->GetToothRef();
    const ZtBSplineCurve* curve = ref->GetMidCurve()->GetCurve();
    ZtAuxObject* hit = m_host.GetHitObject();
    const auto deletable = [&] {
        const ZtVertex v = currentStuff->GetMarkerVertex(hit);
        return v.IsValid() && ref->GetMidCurve()->IsMidCurveVtx(v) && !ref->GetMidCurve()->IsBaseVtx(v);
    };
    // A mid curve a proposal left short takes points anywhere on its jaw.
    if (!ref->HasMidCurvePointFixed()) {
        if (hit && currentStuff->GetMarkerKind(hit) != MARKER_NONE) return deletable() ? std::vector<UINT>{ID_DELETE_VERTEX} : std::vector<UINT>{};
        return {ID_ADD_VERTEX};
    }
    if (!curve) return {};
    double t = 0;
    ZtPoint nearest;
    if (!curve->FindNearestPoint(hoverVertex.GetPos(), t, nearest)) return {};
    if (nearest.DistanceToPoint(hoverVertex.GetPos()) > toothref::kMenuDistance) return {};
    if (hit) {
        if (!deletable()) return {};
        return {ID_DELETE_VERTEX};
    }
    return {ID_ADD_VERTEX};
}

void ToothReferencePage::OnAddVertex()
{
    if (!hoverVertex.IsValid() || !currentStuff) return;
    std::unique_ptr<ZtUndoData> record = m_set->AddMidPoint(CurrentId(), hoverVertex);
    if (!record) return;
    Push(std::move(record));
    vertexMenuOpen = false;
}

void ToothReferencePage::OnDeleteVertex()
{
    if (!currentStuff) return;
    ZtAuxObject* hit = m_host.GetHitObject();
    if (currentStuff->GetMarkerKind(hit) != MARKER_MID) return;
    Push(m_set->RemovePoint(CurrentId(), MARKER_MID, currentStuff->GetMarkerVertex(hit)));
    vertexMenuOpen = false;
}

// ----- keys ------------------------------------------------------------------------------------------

bool ToothReferencePage::OnKeyDown(UINT key, bool ctrl)
{
    // The main window's keys: Escape, and undo with Ctrl+Z or Ctrl+F11.
    if (key == VK_ESCAPE || (ctrl && (key == 'Z' || key == VK_F11))) return false;
    if (!m_started) return true;
    switch (key) {
    case VK_SPACE: SpaceCallback(); return true;
    case 'G': OnJaw(!showUpperJaw); return true;
    case 'D':
    case 'E':
    case 'S':
    case 'F': {
        if (!currentStuff) return true;
        const auto& side = currentStuff->GetToothRef()->GetToothSide();
        if (!side) return true;
        double a = 0, b = 0;
        side->GetFactor(a, b);
        if (key == 'D') a -= toothref::kFactorStep;
        if (key == 'E') a += toothref::kFactorStep;
        if (key == 'S') b -= toothref::kFactorStep;
        if (key == 'F') b += toothref::kFactorStep;
        if (workingSide) {
            workingSide->SetFactor(a, b);
            UpdateWorkingSideTube();
        }
        const int id = CurrentId();
        m_set->SetSideFactors(id, a, b);
        StartCutPreview(id);
        return true;
    }
    default: return true;
    }
}
