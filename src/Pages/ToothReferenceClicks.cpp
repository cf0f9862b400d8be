// Reference editing by clicks in the 3D view: hovering, tooth-side clicks,
// marker drags, the rubber band of the tooth side, the mid-curve vertex menu
// and the keys.
#include <algorithm>
#include <cstdio>

#include "ToothChartTables.h"
#include "ToothReferencePage.h"
#include "ToothSideGeometry.h"
#include "ZtModel.h"
#include "ZtLogger.h"
#include "ZtMeshTree.h"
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
        const int kind = currentStuff->GetMarkerKind(dragMarker);
        // A press on an object that is no marker of the current tooth drags nothing.
        if (kind == MARKER_NONE) return;
        if (!dragging) {
            m_host.AddUndoData(RecordOfCurrent());
            dragging = true;
        }
        currentStuff->MoveMarker(dragMarker, hoverVertex, m_host.GetCursorRay(point).Direction());
        currentStuff->UpdateEditDisplay(kind);
        m_host.Redraw(true, false);
        return;
    }
    if (step == STEP_TOOTH_SIDE) PreviewToothSide(point);
}

void ToothReferencePage::LButtonUpCallback(const QPoint& point)
{
    workingSide.reset();
    if (workingSideTube) workingSideTube->SetVisible(false);
    if (ZtAuxObject* hit = m_host.GetHitObject()) hit->SetSelected(false);
    if (m_started && !dragging && !vertexMenuOpen && step == STEP_TOOTH_SIDE) {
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
            if (!clicked.IsValid()) m_host.ShowPageTip(toothref::kMissedJawTip, toothref::kTipMs);
        }
        if (clicked.IsValid()) {
            AddToothSideClick(clicked, press.ray.Direction());
            m_host.Redraw(true, false);
        }
    } else if (m_started && hoverVertex.IsValid() && !vertexMenuOpen) {
        if (dragging && currentStuff) {
            const int kind = currentStuff->MoveMarker(dragMarker, hoverVertex, m_host.GetCursorRay(point).Direction());
            currentStuff->UpdateDisplay();
            RefreshSlotState(currentStuff->GetToothRef()->GetID());
            if (kind == MARKER_SIDE) {
                StartCutPreview();
                RestartNeighbourPreviews(currentStuff->GetToothRef());
            }
        }
        m_host.Redraw(true, false);
    }
    dragMarker = nullptr;
    dragging = false;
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
    if (step != STEP_TOOTH_SIDE) return {};
    int placed = 0;
    if (currentStuff && currentStuff->GetToothRef()->GetToothSide())
        placed = int(currentStuff->GetToothRef()->GetToothSide()->GetAllRefVtx().size());
    const ZtFDI fdi = supernumeraryRow ? SupernumeraryFdiAt(currentIndex, showUpperJaw) : ZtFDI(id);
    char text[256];
    std::snprintf(text, sizeof text, toothref::kSidePointsHint, fdi.toString(0).c_str(), std::min(placed, 2));
    return text;
}

void ToothReferencePage::AddToothSideClick(const ZtVertex& clicked, const ZtVector& direction)
{
    const int fdi = FdiAt(currentIndex, showUpperJaw);
    const ZtFDI supernumerary = SupernumeraryFdiAt(currentIndex, showUpperJaw);
    const int id = supernumeraryRow ? supernumerary.GetID() : fdi;
    if (id == -1 || !clicked.IsValid()) return;
    std::unique_ptr<ZtUndoData> record;
    bool created = false;
    if (currentStuff) {
        record.reset(RecordOfCurrent());
    } else {
        ZtJaw* jaw = JawOfVertex(Model(), clicked);
        if (!jaw) return;
        auto* ref = new ZtToothRef(supernumeraryRow ? supernumerary : ZtFDI(fdi), jaw);
        ref->SetToothKind(KindOf(id));
        Refs().Add(ref);
        currentStuff = new ReferenceStuff(ref, &m_host);
        record.reset(RecordOfCurrent(true));
        referenceStuffs.push_back(currentStuff);
        created = true;
    }
    ZtToothRef* ref = currentStuff->GetToothRef();
    if (!ref->HasToothSidePointFixed() && currentStuff->AddToothSidePoint(clicked, direction)) {
        // Which vertex a click took, so that a session can be followed in the log.
        const ZtPoint& at = clicked.GetPos();
        ZT_LOG_INFO(ztlog::Morvik(), "tooth-side click taken: tooth " << id << ", vertex " << clicked.GetVtxId()
                                         << " at (" << at.x << ", " << at.y << ", " << at.z << ")");
        currentStuff->UpdateDisplay();
        HighlightStuff(currentStuff);
        if (ref->HasToothSidePointFixed()) {
            // In progress until the preview's proposal has completed it.
            RefreshSlotState(id);
            m_lastSideFixed = id;
            StartCutPreview();
            RestartNeighbourPreviews(ref);
            AdvanceToNextTooth();
        }
        m_host.AddUndoData(record.release());
        return;
    }
    // A refused first point leaves no empty reference behind.
    if (created) {
        referenceStuffs.erase(std::remove(referenceStuffs.begin(), referenceStuffs.end(), currentStuff),
                              referenceStuffs.end());
        delete currentStuff;
        currentStuff = nullptr;
        Refs().Remove(id);
    }
}

// ----- the rubber band ---------------------------------------------------------------------------

void ToothReferencePage::PreviewToothSide(const QPoint& point)
{
    const ZtLine ray = m_host.GetCursorRay(point);
    const ZtVector direction = ray.Direction().Normalized();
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
    workingDirection = currentStuff->SideDirection(direction);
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
    int index = currentIndex;
    bool row = supernumeraryRow;
    bool found = false;
    if (step == STEP_TOOTH_SIDE) {
        const auto sideFixed = [&](int id) {
            const ReferenceStuff* s = FindStuff(id);
            return s && s->GetToothRef()->HasToothSidePointFixed();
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
                if (index >= kSupernumeraryButtons || !supernumeraryPresent[size_t(slot)]) continue;
                if (!sideFixed(ArchNeighbours[size_t(slot)].GetID())) {
                    found = true;
                    break;
                }
            } else {
                if (!positionEnabled[size_t(slot)]) continue;
                if (!sideFixed(ChartFdiTable[size_t(slot)])) {
                    found = true;
                    break;
                }
            }
        }
    }
    currentIndex = found ? index : -1;
    supernumeraryRow = found && row;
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
    std::unique_ptr<ZtUndoData> record(RecordOfCurrent());
    ZtToothRef* ref = currentStuff->GetToothRef();
    const bool taken = ref->HasMidCurvePointFixed() ? currentStuff->AddMidCurvePoint(hoverVertex, true)
                                                     : currentStuff->PlaceMidCurvePoint(hoverVertex);
    if (!taken) return;
    currentStuff->UpdateDisplay();
    RefreshSlotState(ref->GetID());
    m_host.Redraw(true, false);
    m_host.AddUndoData(record.release());
    vertexMenuOpen = false;
}

void ToothReferencePage::OnDeleteVertex()
{
    if (!currentStuff) return;
    ZtAuxObject* hit = m_host.GetHitObject();
    if (currentStuff->GetMarkerKind(hit) != MARKER_MID) return;
    m_host.AddUndoData(RecordOfCurrent());
    currentStuff->RemoveMarker(hit);
    currentStuff->UpdateDisplay();
    RefreshSlotState(currentStuff->GetToothRef()->GetID());
    m_host.Redraw(true, false);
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
    case 'G':
        if (showUpperJaw)
            OnLowerJaw();
        else
            OnUpperJaw();
        return true;
    case 'D':
    case 'E':
    case 'S':
    case 'F': {
        if (!currentStuff) return true;
        ZtToothRef* ref = currentStuff->GetToothRef();
        const auto& side = ref->GetToothSide();
        if (!side) return true;
        double a = 0, b = 0;
        side->GetFactor(a, b);
        if (key == 'D') a -= toothref::kFactorStep;
        if (key == 'E') a += toothref::kFactorStep;
        if (key == 'S') b -= toothref::kFactorStep;
        if (key == 'F') b += toothref::kFactorStep;
        side->SetFactor(a, b);
        if (workingSide) {
            workingSide->SetFactor(a, b);
            UpdateWorkingSideTube();
        }
        ztseg::UpdateToothSideCurve(*ref);
        currentStuff->UpdateDisplay();
        StartCutPreview();
        m_host.Redraw(true, false);
        return true;
    }
    default: return true;
    }
}
