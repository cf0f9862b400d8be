// The crown-cut page: its state, start-up and close, the hit test, hover
// rules, mouse, keys, menu, drawing and the reference displays. The edits are
// in TeethCutEdits.cpp, the commands in TeethCutCommands.cpp.
#include "TeethCutPage.h"

#include <algorithm>
#include <chrono>

#include "AutoSaveMgr.h"
#include "TeethCutAutosaveFile.h"
#include "CutLineAutosave.h"
#include "ZtHugePages.h"
#include "CutRefStuff.h"
#include "ViewMouseMode.h"
#include "ZtCacheStuff.h"
#include "ZtModel.h"
#include "ZtNurbsCurve.h"
#include "ZtObjectType.h"
#include "ZtOpenGLSelect.h"
#include "ZtParameterData.h"
#include "ZtRenderStatus.h"
#include "ZtShortestPath.h"

using namespace teethcut;

namespace {

// What the wait dialog says while the page readies a large scan at its opening.
const char* const kMsgPreparingJaws = "正在准备牙颌数据";
const ZtColor kHoverGrey(64, 64, 64, 100);
const ZtColor kCircleRed(255, 0, 0, 100);
const ZtColor kFaultRed(255, 0, 0, 100);
constexpr int kRadiusCircleType = 1;
// Starting distance for the nearest-reference search. A reference is chosen only when its distance
// is below this value and also below kNewLineReach.
constexpr double kNoReference = 100000000.0;
}  // namespace

// The line set is bound to the context's model, or to m_noCase when there is no model. The set's
// listener and view callbacks send its changes back into this page. The hover, radius and fault
// markers start hidden.
TeethCutPage::TeethCutPage(ToolPageContext& context, TeethCutHost& widget)
    : m_host(context), m_widget(widget),
      m_set(ztseg::CutLineSet::Of(context.GetModel() ? *context.GetModel() : m_noCase))
{
    // A visit starts with no line.
    m_set.Clear();
    // Every change the set reports goes through SetChanged, which gives new lines a display and
    // shows or hides existing ones.
    m_set.SetListener([this](const ztseg::CutLineSet::Change& change) { SetChanged(change); });
    ztseg::CutLineSet::View view;
    // When there is no model, or no entity has the id, this does nothing.
    view.removeTooth = [this](int toothId) {
        ZtModel* model = Model();
        if (ZtEntity* tooth = model ? model->GetEntityByID(toothId) : nullptr) m_host.RemoveEntity(tooth);
    };
    view.removeEmptyDentitions = [this] { RemoveEmptyDentitions(); };
    view.showTooth = [this](ZtTooth* tooth) { ShowToothInView(tooth); };
    view.dentitionVisible = [this](const ZtTooth* tooth) { return IsDentitionVisible(tooth); };
    m_set.SetView(std::move(view));
    hoverMarker.SetColor(kHoverGrey);
    hoverMarker.SetVisible(false);
    radiusCircle.SetColor(kCircleRed);
    radiusCircle.SetType(kRadiusCircleType);
    radiusCircle.SetVisible(false);
    faultMarker.SetColor(kFaultRed);
    faultMarker.SetStyle(AUX_POINT_CROSS);
    faultMarker.SetVisible(false);
    // The first save-time mark comes from Now, so a test clock set in m_testNow applies to it as
    // well.
    lastAboutToSaveTime = Now();
}

TeethCutPage::~TeethCutPage() { Close(); }

// Close runs only once. The destructor also calls it, so an explicit Close followed by destruction
// does the teardown a single time.
void TeethCutPage::Close()
{
    if (m_closed) return;
    m_closed = true;
    if (ZtModel* model = Model())
        for (ZtJaw* jaw : model->GetJaws()) {
            // This undoes the AddItem done for each jaw in PrepareJawsAndRevertCopies, so the
            // shortest-path singleton holds no jaw of this page after it closes.
            ZtShortestPath::GetInstance()->RemoveItem(jaw);
            ZtDropJawParameters(*jaw);
        }
    m_host.SetWholeJaws(true, true);
    // The set is cleared while its listener and view are still attached, and then both are
    // detached. After that, no change to the set calls back into this page.
    ClearPageObjects();
    m_host.ShowPageTip("", kTipMilliseconds);
    m_host.Redraw(true, false);
    m_host.UpdateToothReferences();
    // The cut-line autosave goes with the page, unless the page keeps its
    // lines with the case (saved with the page open, finished with teeth
    // uncut, or restored from such a record): the file then holds them as
    // they were kept, whatever the autosave wrote since, and the page brings
    // them back when it opens again on the case.
    if (m_keptRecord.empty())
        m_host.AutoSave().RemoveFiles(AUTOSAVE_CUTLINES);
    else
        WriteCutLineAutosaveFile(m_host.AutoSave(), m_keptRecord);
}

// Returns seconds since the epoch. A nonzero m_testNow replaces the clock, and zero means the real
// time is used.
std::int64_t TeethCutPage::Now() const
{
    if (m_testNow) return m_testNow;
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The references and each gum's recalc flag are saved first, before anything is prepared or
// loaded. The reference displays are built before LoadCutLines, so any reference change the set
// reports during the load finds a display for ReferenceRestored.
void TeethCutPage::Open()
{
    m_host.SetSelectType(kPickVerticesAndJaws);
    // Each non-null reference is copied by value under its id. A null entry is skipped.
    for (const auto& [id, ref] : Refs().GetAll())
        if (ref) m_savedReferences.emplace(id, *ref);
    if (ZtModel* model = Model())
        for (ZtGum* gum : model->GetGums()) m_savedGumRecalc[gum->GetID()] = gum->NeedReCalc();
    PrepareJawsAndRevertCopies();
    m_host.SetWholeJaws(false, true);
    m_host.ShowJawParts(true, true, true);
    m_host.ShowJawParts(true, false, true);
    BuildRefDisplays();
    LoadCutLines();
    m_revertCopies.clear();  // a tooth no line took
    m_teethFaces = {};       // the index changes with the lines' edits
    m_host.Redraw(true, false);
    // The first snapshot taken after the load holds the lines as they were loaded.
    UpdateAutosaveSnapshot();
}

void TeethCutPage::PrepareJawsAndRevertCopies()
{
    // The inputs are collected on this thread. The work runs inside RunWaiting, and its results
    // are moved into members only after the dialog returns. With no model nothing is prepared, and
    // the members keep their values.
    ZtModel* model = Model();
    if (!model) return;
    std::vector<ZtJaw*> jaws = model->GetJaws();
    std::vector<const ZtTooth*> teeth;
    for (const ZtTooth* tooth : model->GetTeeth())
        if (!tooth->IsDeleted()) teeth.push_back(tooth);
    // The worker reads the jaws and teeth while the wait dialog keeps the
    // window from changing them; the copies come back whole (a move here).
    std::map<const ZtTooth*, ZtTooth> copies;
    ztseg::TeethFaces faces;
    std::string room;
    // Room is sized for one line per undeleted tooth plus one per reference entry, for example 14
    // teeth and 16 entries give 30.
    const std::size_t lines = teeth.size() + Refs().GetAll().size();
    // The callback ignores the function it is given and always reports success.
    m_host.RunWaiting(kMsgPreparingJaws, [&](const std::function<bool()>&) {
        for (ZtJaw* jaw : jaws) ZtShortestPath::GetInstance()->AddItem(jaw);
        for (const ZtTooth* tooth : teeth) copies.emplace(tooth, *tooth);
        // The faces of every tooth for its line, and the autosave snapshot's
        // room in fresh memory of the jaws' size, touched here (its page
        // faults are the worker's).
        std::size_t toothFaces = 0;
        for (const ZtJaw* jaw : jaws) toothFaces += faces.Add(*jaw);
        zthuge::Reserve(room, ztseg::CutLineAutosaveRoom(toothFaces, lines));
        // Resizing to the full capacity writes every reserved byte. clear then drops the length
        // but keeps the capacity for the snapshot.
        room.resize(room.capacity());
        room.clear();
        return true;
    });
    m_revertCopies = std::move(copies);
    m_teethFaces = std::move(faces);
    // m_autosaveSnapshot is shared under m_snapshotMutex. The prepared buffer replaces it only
    // when no snapshot exists yet and the buffer is larger. Otherwise room is freed on return.
    const std::lock_guard<std::mutex> lock(m_snapshotMutex);
    if (!m_hasSnapshot && room.capacity() > m_autosaveSnapshot.capacity()) m_autosaveSnapshot.swap(room);
}

// ----- lines ----------------------------------------------------------------------------

void TeethCutPage::SetChanged(const ztseg::CutLineSet::Change& change)
{
    // Each id is handled by the first matching case, in this order: gone from the set, no display
    // yet, deleted, or a new or tooth line. A line that gets its display in this change is not
    // also tested for deletion here.
    for (int id : change.ids) {
        TeethCutStuff* line = m_set.Line(id);
        if (!line) {
            // Gone for good: what the page kept of it goes, and a radius
            // being chosen for a new line is chosen no more.
            savedTeeth.erase(id);
            savedFaceIds.erase(id);
            radiusCircle.SetVisible(false);
            continue;
        }
        if (!line->GetDisplay()) {
            // New to the set: drawn from now on.
            line->SetDisplay(std::make_unique<CutLinePreview>());
            // The preview is attached to the host view once, when the display is created.
            PreviewOf(*line)->ShowInView(&m_host);
        } else if (m_set.IsDeleted(line)) {
            SetPathPreviewVisible(line, false);
            SetLineVisible(line, false);
        } else if (m_set.IsNewLine(line) || m_set.IsToothLine(line)) {
            const ZtJaw* jaw = line->GetJaw();
            // A line without a jaw stays hidden.
            SetLineVisible(line, jaw && jaw->IsVisible());
        }
    }
    // A nonzero reference id in the change means an undone reference edit, so that reference's
    // display is refreshed.
    if (change.reference) ReferenceRestored(change.reference);
}

void TeethCutPage::SetLineVisible(TeethCutStuff* line, bool visible)
{
    if (CutLinePreview* p = line ? PreviewOf(*line) : nullptr) p->SetVisible(visible);
}

void TeethCutPage::SetPathPreviewVisible(TeethCutStuff* line, bool visible)
{
    if (CutLinePreview* p = line ? PreviewOf(*line) : nullptr) p->SetPathPreviewVisible(visible);
}

// Returns false for a null line or a line that has no preview.
bool TeethCutPage::OwnsHitObject(const TeethCutStuff* line, const ZtAuxObject* object)
{
    const CutLinePreview* p = line ? PreviewOf(*line) : nullptr;
    return p && p->OwnsHitObject(object);
}

void TeethCutPage::ClearPageObjects()
{
    for (TeethCutStuff* line : m_set.toothLines) line->MarkFaces();
    for (ZtAuxPoint* marker : strokeMarkers) m_host.RemoveEntity(marker);
    strokeMarkers.clear();
    strokeVertices.clear();
    m_strokeVertexIds.clear();
    savedTeeth.clear();
    savedFaceIds.clear();
    m_set.Clear();
    m_set.SetView({});
    m_set.SetListener({});
    // The page owns these displays, which BuildRefDisplays created with new. They are deleted in
    // the reverse order of building.
    for (auto it = refDisplays.rbegin(); it != refDisplays.rend(); ++it) delete *it;
    refDisplays.clear();
    // activeRefDisplay pointed into the deleted list, so it is reset.
    activeRefDisplay = nullptr;
}

// ----- hit test, hover ----------------------------------------------------------------------

CutHitCode TeethCutPage::HitTestCutStuff()
{
    // While sizing, nothing can be hit. New lines are checked before tooth lines, so when an
    // object belongs to both lists, the first match in that order wins.
    if (*m_mode == MODE_SIZING) return HIT_NONE;
    std::vector<TeethCutStuff*> candidates = m_set.newLines;
    candidates.insert(candidates.end(), m_set.toothLines.begin(), m_set.toothLines.end());
    ZtAuxObject* hit = m_host.GetHitObject();
    // In manual-path mode the selection is left alone. Only a point of the selected line, while
    // its cut line is still empty, counts as the centre.
    if (*m_mode == MODE_MANUAL_PATH) {
        if (!hit || hit->GetObjectType() != ZT_OBJ_AUX_POINT) return HIT_NONE;
        for (TeethCutStuff* c : candidates)
            if (OwnsHitObject(c, hit))
                return c == m_set.selectedLine && c->GetCutLine()->IsEmpty() ? HIT_CENTRE : HIT_NONE;
        return HIT_NONE;
    }
    // Outside manual path, every press first clears the selection and then reselects the line that
    // owns the hit object.
    for (TeethCutStuff* c : candidates) c->SetSelected(false);
    m_set.selectedLine = nullptr;
    if (!hit) {
        // A miss leaves line-selected mode for idle. The other modes keep their mode.
        if (*m_mode == MODE_LINE_SELECTED) *m_mode = MODE_IDLE;
        return HIT_NONE;
    }
    for (TeethCutStuff* c : candidates)
        if (OwnsHitObject(c, hit)) {
            m_set.selectedLine = c;
            break;
        }
    if (!m_set.selectedLine) return HIT_NONE;
    *m_mode = MODE_LINE_SELECTED;
    m_set.selectedLine->SetSelected(true);
    // A point means the line's centre. A polyline hit gives an index into the line's points, and
    // that point's type picks the code: a path point allows adding a point, and a control or
    // adjacent point allows deleting or dragging it.
    if (hit->GetObjectType() == ZT_OBJ_AUX_POINT) return HIT_CENTRE;
    if (hit->GetObjectType() == ZT_OBJ_AUX_POLYLINE) {
        const int i = m_host.GetHitPointIdx(static_cast<const ZtAuxPolyline*>(hit));
        const ZtCutLine& line = *m_set.selectedLine->GetCutLine();
        if (i < 0 || i >= line.Size()) return HIT_NONE;
        switch (line.GetTypeByIndex(i)) {
        case ZT_PT_PATH: return HIT_BORDER_POINT;
        case ZT_PT_CONTROL:
        case ZT_PT_ADJACENT: return HIT_CONTROL_POINT;
        default: return HIT_NONE;
        }
    }
    return HIT_NONE;
}

void TeethCutPage::HighLightObjectCallback(ZtObject* hovered)
{
    // Both are reset first, so a hover on nothing, or on anything but a vertex, leaves no hover
    // vertex.
    hoverVertex = ZtVertex();
    hoverMarker.SetVisible(false);
    if (!hovered || hovered->GetObjectType() != ZT_OBJ_VERTEX) return;
    // The hovered vertex is kept only if UsableVertex accepts it under the current mode and
    // selection.
    const ZtVertex v = UsableVertex(static_cast<ZtVertexObject*>(hovered)->GetVertex());
    if (v.IsValid()) {
        hoverVertex = v;
        hoverMarker.SetPos(v.GetPos());
    }
}

ZtVertex TeethCutPage::ClickedVertex() const
{
    const ZtPressPick press = m_host.GetPressPick();
    // A context that reports no press: the click is where the pointer rests.
    if (press.serial == 0) return hoverVertex;
    return UsableVertex(press.vertex);
}

ZtVertex TeethCutPage::UsableVertex(const ZtVertex& v) const
{
    ZtModel* model = Model();
    ZtMeshEntity* jaw = model && v.IsValid() ? model->GetParentMesh(v) : nullptr;
    // Only vertices on a jaw are usable. Anything else returns an invalid vertex.
    if (!jaw || jaw->GetObjectType() != ZT_OBJ_JAW) return {};
    bool ok = true;
    const int id = v.GetVtxId();
    const ZtPoint& pos = jaw->GetPos(id);
    // With a line selected in manual-path or line-selected mode, the vertex must lie on that
    // line's jaw.
    if (m_set.selectedLine && (*m_mode == MODE_MANUAL_PATH || *m_mode == MODE_LINE_SELECTED)) {
        const ZtCutLine& L = *m_set.selectedLine->GetCutLine();
        if (L.GetOwnerJaw() != jaw) ok = false;
        if (ok && *m_mode == MODE_MANUAL_PATH) {
            // In manual path, a vertex farther than kEditReach from the centre is refused. A
            // vertex already on the line is refused too, unless it is the line's first point.
            if (pos.DistanceToPoint(L.GetPtCenter()) > kEditReach) ok = false;
            else if (const int at = L.ToIndex(id); at != -1 && at != 0) ok = false;
        }
        // While a control point is dragged, the new place must be within reach of the centre. It
        // must also avoid the kept part of the border of the selected line and of any line sharing
        // the dragged point.
        if (ok && *m_mode == MODE_LINE_SELECTED && dragVertex.IsValid()) {
            if (pos.DistanceToPoint(L.GetPtCenter()) > kEditReach) ok = false;
            std::vector<TeethCutStuff*> lines{m_set.selectedLine};
            if (const int s = m_set.FindSharedPointAt(dragVertex); s >= 0)
                if (TeethCutStuff* other = m_set.sharedPoints[size_t(s)].GetOtherLine(m_set.selectedLine)) lines.push_back(other);
            for (TeethCutStuff* l : lines) {
                if (!ok) break;
                const ZtCutLine& c = *l->GetCutLine();
                int p = -1, q = -1;
                if (!c.GetAdjacentControlPoint(dragVertex.GetVtxId(), p, q)) continue;
                // The part of the border the drag keeps: from q forward up to p.
                const int n = c.Size();
                // The walk wraps modulo n. For example, with n = 10, q = 8 and p = 2 it checks
                // indices 8, 9, 0, 1 and 2, and finding the vertex's id there refuses it.
                for (int k = q;; k = (k + 1) % n) {
                    if (c.GetIdByIndex(k) == id) {
                        ok = false;
                        break;
                    }
                    if (k == p) break;
                }
            }
        }
    }
    return ok ? ZtVertex(jaw, id) : ZtVertex();
}

// Candidates are non-null, non-missing references on the vertex's jaw whose id matches no tooth's
// FDI and that no new line already uses. The one whose mid curve passes nearest the vertex wins.
// On a tie the earlier one stays, because the test is strict.
ZtToothRef* TeethCutPage::FindReferenceForNewLine(const ZtVertex& vertex) const
{
    ZtModel* model = Model();
    if (!model || !vertex.IsValid()) return nullptr;
    const ZtPoint p = vertex.GetPos();
    const ZtMeshEntity* jaw = model->GetParentMesh(vertex);
    ZtToothRef* best = nullptr;
    double bestDistance = kNoReference;
    const std::vector<ZtTooth*> teeth = model->GetTeeth();
    for (const auto& [id, ref] : Refs().GetAll()) {
        if (!ref || ref->GetToothKind() == TOOTH_KIND_MISSING || ref->GetOwnJaw() != jaw) continue;
        if (std::any_of(teeth.begin(), teeth.end(), [&](const ZtTooth* t) { return t->GetFDI() == id; })) continue;
        if (std::any_of(m_set.newLines.begin(), m_set.newLines.end(), [&](const TeethCutStuff* l) { return l->GetReference() == ref; }))
            continue;
        // A reference whose mid curve has no curve, or where the nearest-point search fails, is
        // skipped.
        const ZtBSplineCurve* curve = ref->GetMidCurve()->GetCurve();
        if (!curve) continue;
        double t = 0;
        ZtPoint nearest;
        if (!curve->FindNearestPoint(p, t, nearest)) continue;
        const double d = p.DistanceToPoint(nearest);
        if (d < bestDistance) {
            bestDistance = d;
            best = ref;
        }
    }
    return bestDistance < kNewLineReach ? best : nullptr;
}

// Copies each line's selected flag onto its border polyline and centre marker, so the drawing
// matches the selection after a hit test changed it.
void TeethCutPage::ReapplyLineSelection()
{
    for (auto* list : {&m_set.newLines, &m_set.toothLines})
        for (TeethCutStuff* line : *list)
            if (CutLinePreview* p = PreviewOf(*line)) {
                p->GetBorderPolyline()->SetSelected(line->IsSelected());
                p->GetCentreMarker()->SetSelected(line->IsSelected());
            }
}

// ----- mouse ---------------------------------------------------------------------------------

void TeethCutPage::LButtonDownCallback(const QPoint& point)
{
    (void)point;
    // The map is rebuilt on every press and maps each reference id to the positions of its facc,
    // mid-curve and feature-point vertices.
    refMarkerPositions.clear();
    const auto refs = Refs().GetAll();
    if (refs.empty()) return;
    for (const auto& [id, ref] : refs) {
        if (!ref) continue;
        auto& positions = refMarkerPositions[id];
        for (const ZtVertex& v : ref->GetFacc()->GetAllRefVtx()) positions.push_back(v.GetPos());
        for (const ZtVertex& v : ref->GetMidCurve()->GetAllRefVtx()) positions.push_back(v.GetPos());
        for (const ZtVertex& v : ref->GetAllFeaturePointVtx()) positions.push_back(v.GetPos());
    }
    // A picked point is matched by position to a reference id. When several references share the
    // position, the last match wins. found stays 0 when nothing matches.
    pickedMarker = m_host.GetHitObject();
    if (pickedMarker) {
        int found = 0;
        ZtPoint p;
        if (pickedMarker->GetObjectType() == ZT_OBJ_AUX_POINT) {
            p = static_cast<ZtAuxPoint*>(pickedMarker)->GetPos();
            for (const auto& [id, positions] : refMarkerPositions)
                for (const ZtPoint& q : positions)
                    if (PointsCoincide(p, q)) found = id;
        }
        // Switching to another reference, or to none, deactivates the display that was active.
        if (activeRefFdi != 0 && activeRefFdi != found) SetRefDisplayActive(activeRefDisplay, false);
        for (CutRefStuff* display : refDisplays) {
            if (!display->GetToothRef() || display->GetToothRef()->GetID() != found) continue;
            activeRefDisplay = display;
            // The middle of the mid curve's three points cannot be picked. A mid
            // curve with fewer than two points has none.
            const auto mid = display->GetToothRef()->GetMidCurve()->GetAllRefVtx();
            // Picking the middle mid-curve point returns at once. The press then neither activates
            // the display nor sets the button down, so no drag follows.
            if (mid.size() >= 2 && PointsCoincide(mid[1].GetPos(), p)) return;
            SetRefDisplayActive(display, true);
        }
        activeRefFdi = found;
    }
    // With Ctrl held and a line selected, the hit test is skipped. The selection stays, and a drag
    // then records a border stroke instead.
    if (!(ctrlDown && m_set.selectedLine)) {
        const CutHitCode code = HitTestCutStuff();
        if (m_set.selectedLine && code == HIT_CONTROL_POINT) {
            const int i = m_host.GetHitPointIdx(PreviewOf(*m_set.selectedLine)->GetBorderPolyline());
            if (i == -1) return;
            dragVertex = m_set.selectedLine->GetCutLine()->GetTcVexByIndex(i);
            bool visible = true;
            // A control point that is not visible on screen is not dragged.
            if (dragVertex.IsValid()) m_host.MapModelPointToScreen(dragVertex.GetPos(), &visible);
            if (!visible) dragVertex = ZtVertex();
        }
    }
    leftButtonDown = true;
}

void TeethCutPage::MouseMoveCallback(const QPoint& point)
{
    // A reference marker drag pushes a single undo record per press, before the first move, and
    // then follows the hovered vertex along the cursor ray.
    if (hoverVertex.IsValid() && leftButtonDown && activeRefDisplay && pickedMarker) {
        const int kind = activeRefDisplay->GetMarkerKind(pickedMarker);
        if (!markerUndoPushed) {
            if (const ZtToothRef* ref = activeRefDisplay->GetToothRef())
                m_host.AddUndoData(m_set.RecordReference(*ref).release());
            markerUndoPushed = true;
        }
        activeRefDisplay->MoveMarker(pickedMarker, hoverVertex, m_host.GetCursorRay(point).Direction());
        activeRefDisplay->UpdateEditDisplay(kind);
        m_host.Redraw(true, false);
    }
    // The first move with the button down turns the press into a drag. The control-point drag
    // begins only at that point.
    if (leftButtonDown && !dragged) {
        dragged = true;
        if (dragVertex.IsValid() && m_set.selectedLine) BeginControlPointDrag();
    }
    if (dragged) {
        if (dragVertex.IsValid()) {
            // When the dragged point cannot move, this returns before lastCursor is updated.
            if (hoverVertex.IsValid() && m_set.selectedLine && !MoveDraggedControlPoint(point)) return;
        } else if (m_set.selectedLine && ctrlDown && hoverVertex.IsValid()) {
            RecordStrokeVertex();
        }
    } else if (m_set.selectedLine) {
        if (*m_mode == MODE_MANUAL_PATH) {
            // Without a drag, manual path previews the path to the hovered vertex. The preview is
            // hidden while the view's mouse mode is not normal.
            if (m_host.GetMouseMode() != MOUSE_NORMAL) {
                SetPathPreviewVisible(m_set.selectedLine, false);
            } else if (hoverVertex.IsValid()) {
                m_set.selectedLine->PreviewPathTo(hoverVertex.GetVtxId());
                SetPathPreviewVisible(m_set.selectedLine, true);
            } else {
                SetPathPreviewVisible(m_set.selectedLine, false);
            }
        } else if (*m_mode == MODE_SIZING) {
            const ZtPoint c = m_set.selectedLine->GetCutLine()->GetPtCenter();
            const ZtLine ray = m_host.GetCursorRay(point);
            // Where the ray meets the plane through c across it.
            const ZtPoint x = ray.ProjectPoint(c);
            radiusCircle.Set(c, ray.Direction(), c.DistanceToPoint(x));
            radiusCircle.SetVisible(true);
        }
    }
    lastCursor = point;
}

void TeethCutPage::LButtonUpCallback(const QPoint& point)
{
    // On release after a drag, a moved reference marker takes its final place and is redrawn. A
    // control-point drag is finished. Otherwise, with a line selected, the Ctrl stroke ends.
    if (dragged) {
        dragged = false;
        if (activeRefDisplay) {
            if (ZtAuxObject* hit = m_host.GetHitObject()) hit->SetSelected(false);
            if (markerUndoPushed) {
                if (hoverVertex.IsValid())
                    activeRefDisplay->MoveMarker(pickedMarker, hoverVertex, m_host.GetCursorRay(point).Direction());
                activeRefDisplay->UpdateDisplay();
            }
        }
        if (dragVertex.IsValid() && m_set.selectedLine)
            FinishControlPointDrag();
        else if (m_set.selectedLine)
            EndBorderStroke();
    } else {
        // A click is read where it was pressed, not where the pointer hovered
        // before it or went since.
        const ZtVertex clicked = ClickedVertex();
        const ZtPressPick press = m_host.GetPressPick();
        switch (*m_mode) {
        case MODE_IDLE:
            // The new line is placed at the pressed screen point when the host reported a press,
            // and at the release point otherwise.
            if (clicked.IsValid()) PlaceNewLine(clicked, press.serial ? press.point : point);
            break;
        case MODE_SIZING: FinishSizing(); break;
        case MODE_MANUAL_PATH:
            if (clicked.IsValid()) {
                hoverVertex = clicked;
                // AddManualPathPoint takes no vertex, so the clicked vertex is stored in
                // hoverVertex before the call.
                AddManualPathPoint();
            }
            break;
        case MODE_LINE_SELECTED: break;
        }
    }
    // Every release, whether a click or a drag, ends with the same checks, the selection redraw,
    // the reset of the drag state and a new autosave snapshot.
    CheckCutLines(false, nullptr, true);
    ReapplyLineSelection();
    m_host.RedrawNow();
    dragVertex = ZtVertex();
    leftButtonDown = false;
    markerUndoPushed = false;
    m_host.Redraw(true, false);
    UpdateAutosaveSnapshot();
}

ContextMenu TeethCutPage::RButtonUpCallback(const QPoint& point)
{
    (void)point;
    // The hit test also updates the selection, so the menu's commands act on the line under the
    // pointer.
    const CutHitCode code = HitTestCutStuff();
    m_host.SetHitObject(nullptr);
    ContextMenu menu;
    switch (code) {
    case HIT_CENTRE:
        menu.popup = 0;
        menu.items.push_back(ID_DELETE_LINE);
        // A line centre offers delete, plus manual path when the selected line has no tooth and
        // the mode is not manual path already. Point menus use popup 1, and the centre menu uses
        // popup 0.
        if (!(m_set.selectedLine && m_set.selectedLine->GetTooth()) && *m_mode != MODE_MANUAL_PATH) menu.items.push_back(ID_MANUAL_PATH);
        break;
    case HIT_CONTROL_POINT:
        menu.popup = 1;
        menu.items.push_back(ID_DELETE_POINT);
        break;
    case HIT_BORDER_POINT:
        menu.popup = 1;
        menu.items.push_back(ID_ADD_POINT);
        break;
    case HIT_NONE: break;
    }
    return menu;
}

void TeethCutPage::EscapeCallback()
{
    // Escape ends sizing or manual path through Undo. In the other modes it does nothing.
    if (*m_mode == MODE_SIZING || *m_mode == MODE_MANUAL_PATH) Undo();
}

void TeethCutPage::Draw()
{
    // The hover marker is drawn only while no aux object is under the pointer.
    if (!m_host.GetHitObject()) m_host.DrawAuxObject(&hoverMarker);
    m_host.DrawAuxObject(&radiusCircle);
    if (faultMarker.IsVisible()) m_host.DrawAuxObject(&faultMarker);
    for (ZtAuxPoint& marker : cutFaultMarkers) m_host.DrawAuxObject(&marker);
    for (ZtAuxText& label : cutFaultLabels) m_host.DrawAuxObject(&label);
}

void TeethCutPage::HideFaultMarkers()
{
    faultMarker.SetVisible(false);
    cutFaultMarkers.clear();
    cutFaultLabels.clear();
}

void TeethCutPage::ChangeEntityVisibleCallback(const std::vector<ZtEntity*>& entities)
{
    for (ZtEntity* e : entities) {
        // Only jaw entities matter here. Each line on a jaw whose visibility changed takes the
        // jaw's new visibility.
        if (!e || e->GetObjectType() != ZT_OBJ_JAW) continue;
        for (auto* list : {&m_set.newLines, &m_set.toothLines})
            for (TeethCutStuff* line : *list)
                if (line->GetCutLine()->GetOwnerJaw() == e) SetLineVisible(line, e->IsVisible());
    }
}

// ----- keys and commands ---------------------------------------------------------------------

void TeethCutPage::OnDeleteKey()
{
    const CutHitCode code = HitTestCutStuff();
    m_host.SetHitObject(nullptr);
    if (code == HIT_CENTRE) DeleteCutLine();
    if (code == HIT_CONTROL_POINT) DeleteBorderPoint();
    m_host.Redraw(true, false);
    // Hit-testing again at the last cursor position refreshes the hover after the objects under it
    // may have been removed.
    m_host.HitTest(lastCursor);
}

void TeethCutPage::OnAddPointKey()
{
    const CutHitCode code = HitTestCutStuff();
    m_host.SetHitObject(nullptr);
    if (code == HIT_BORDER_POINT) AddBorderPoint();
    m_host.Redraw(true, false);
    m_host.HitTest(lastCursor);
}

// Unknown ids return false without a snapshot. Every handled id ends with a new autosave snapshot,
// even when its command was skipped.
bool TeethCutPage::OnCommand(unsigned id, bool checked)
{
    switch (id) {
    case ID_EXTRACT: ExtractCutLines(); break;
    case ID_SMOOTH_ALL:
        // Smoothing is skipped while sizing or drawing a manual path.
        if (*m_mode == MODE_SIZING || *m_mode == MODE_MANUAL_PATH) break;
        {
            std::vector<TeethCutStuff*> all = m_set.newLines;
            all.insert(all.end(), m_set.toothLines.begin(), m_set.toothLines.end());
            SmoothCutLines(all);
        }
        m_host.Redraw(true, false);
        break;
    case ID_SMOOTH_SELECTED:
        if (*m_mode == MODE_SIZING || *m_mode == MODE_MANUAL_PATH || !m_set.selectedLine) break;
        SmoothCutLines({m_set.selectedLine});
        m_host.Redraw(true, false);
        break;
    case ID_CUT:
        // Cutting is refused while the autosave is writing.
        if (m_host.AutoSave().IsSaving()) break;
        CutTeeth();
        m_host.Redraw(true, true);
        break;
    case ID_SHOW_REFERENCE: OnShowReferenceInfo(checked); break;
    case ID_DELETE_LINE: DeleteCutLine(); break;
    case ID_MANUAL_PATH: StartManualPath(); break;
    case ID_ADD_POINT: AddBorderPoint(); break;
    case ID_DELETE_POINT: DeleteBorderPoint(); break;
    case ID_DELETE_KEY: OnDeleteKey(); break;
    case ID_ADD_POINT_KEY: OnAddPointKey(); break;
    default: return false;
    }
    UpdateAutosaveSnapshot();
    return true;
}

// ----- reference displays ---------------------------------------------------------------------

void TeethCutPage::BuildRefDisplays()
{
    // One display is built for each non-null, non-missing reference. It starts hidden until
    // reference info is shown, and the page owns it through refDisplays.
    for (const auto& [id, ref] : Refs().GetAll()) {
        (void)id;
        if (!ref || ref->GetToothKind() == TOOTH_KIND_MISSING) continue;
        auto* display = new CutRefStuff(ref, &m_host);
        display->RebuildMarkers();
        display->UpdateDisplay();
        display->SetVisible(false);
        refDisplays.push_back(display);
    }
}

void TeethCutPage::OnShowReferenceInfo(bool checked)
{
    m_showReferences = checked;
    for (CutRefStuff* display : refDisplays) {
        if (checked) {
            const ZtJaw* jaw = display->GetToothRef() ? display->GetToothRef()->GetOwnJaw() : nullptr;
            // Turning reference info on shows only the displays whose jaw is visible. Turning it
            // off also deactivates every display.
            display->SetVisible(jaw && jaw->IsVisible());
        } else {
            display->SetVisible(false);
            display->SetActive(false);
        }
    }
    m_host.Redraw(true, false);
}

void TeethCutPage::SetRefDisplayActive(CutRefStuff* display, bool on)
{
    if (display) display->SetActive(on);
    m_host.Redraw(true, false);
}

CutRefStuff* TeethCutPage::FindRefDisplay(int fdiId) const
{
    // Matches on GetFDIEx().GetID(). The first display in build order that matches is returned.
    for (CutRefStuff* display : refDisplays)
        if (display->GetToothRef() && display->GetToothRef()->GetFDIEx().GetID() == fdiId) return display;
    return nullptr;
}

// A dragged reference point's undo: the reference's display as the reference
// is again, active.
void TeethCutPage::ReferenceRestored(int id)
{
    CutRefStuff* display = FindRefDisplay(id);
    if (!display || !display->GetToothRef()) return;
    display->UpdateEditDisplay(CutRefStuff::kFacc);
    display->RebuildMarkers();
    display->UpdateDisplay();
    const ZtJaw* jaw = display->GetToothRef()->GetOwnJaw();
    display->SetVisible(jaw && jaw->IsVisible());
    display->SetActive(true);
    // restoredRefId is tracked apart from activeRefFdi. Restoring another reference deactivates
    // only the display last activated by a restore.
    if (restoredRefId != 0 && restoredRefId != id)
        if (CutRefStuff* previous = FindRefDisplay(restoredRefId)) previous->SetActive(false);
    restoredRefId = id;
    m_host.Redraw(true, false);
}

// ----- dentitions -----------------------------------------------------------------------------

void TeethCutPage::RemoveEmptyDentitions()
{
    ZtModel* model = Model();
    if (!model) return;
    const std::vector<ZtTooth*> teeth = model->GetTeeth();
    // A tooth list is removed when no tooth in the model has the same parent as the list.
    for (ZtToothList* list : model->GetToothLists()) {
        const bool used =
            std::any_of(teeth.begin(), teeth.end(), [list](const ZtTooth* t) { return t->GetParent() == list->GetParent(); });
        if (!used) m_host.RemoveEntity(list);
    }
    m_host.Redraw(true, true);
}

bool TeethCutPage::IsDentitionVisible(const ZtTooth* tooth) const
{
    if (!tooth) return false;
    ZtModel* model = Model();
    // The tooth list of the tooth's arch decides visibility. Without a list, the tooth's parent
    // decides, and a tooth with no parent counts as hidden.
    if (const ZtToothList* list = model ? model->GetToothList(tooth->IsUp()) : nullptr) return list->IsVisible();
    return tooth->GetParent() && tooth->GetParent()->IsVisible();
}

void TeethCutPage::ShowToothInView(ZtTooth* tooth)
{
    ZtModel* model = Model();
    if (!tooth || !model) return;
    // When adding the tooth creates its arch's tooth list, the new list takes the tooth's
    // visibility and the tree view is synced.
    const bool hadList = model->GetToothList(tooth->IsUp()) != nullptr;
    m_host.AddEntity(tooth);
    if (!hadList)
        if (ZtToothList* list = model->GetToothList(tooth->IsUp())) {
            list->SetVisible(tooth->IsVisible());
            m_host.SyncTreeVisibility();
        }
}
