// The edits of the crown-cut page: placing and sizing a new line, drawing a
// line by hand, dragging a control point, a Ctrl+drag stroke, adding and
// deleting points and lines, the bookkeeping of points shared by two lines,
// the page's Undo and RevertAll. Every edit pushes its undo records before it
// changes anything.
#include <algorithm>

#include "AutoCutAllTeeth.h"
#include "AutoSaveMgr.h"
#include "CutLinePath.h"
#include "CutRefStuff.h"
#include "TeethCutPage.h"
#include "ZtKDTree.h"
#include "ZtModel.h"
#include "ZtToothCutCommandV2.h"

using namespace teethcut;

namespace {

// Each edit of the selected line gathers that line with the lines it may touch, such as same-jaw
// lines or neighbours, and pushes them as one grouped border record through PushBorderUndoGroup.
// It then changes the cut lines and the shared-point list in m_set. PushRecord wraps every record
// in ModeKeptRecord, so undoing it also brings back the edit mode that held when it was pushed. A
// line is unshared before its border is rebuilt and shared again afterwards, and after any point
// moves or removals the stored indices are refreshed with RefreshSharedIndices. Undo pops the
// host's newest record and reselects; RevertAll rebuilds the lines, teeth, gums and references
// from the page's saved copies and empties the undo stack. AutoSaveHeld keeps autosave off while
// these run, and the snapshot is refreshed once the hold has ended.
const char* const kMsgControlOnAdjacent = "控制点与邻接点重合，编辑失败！";
const char* const kMsgAnchorBetween = "邻接点之间包含特征点，编辑失败！";
const char* const kMsgAddFailed = "添加失败";
// Colour of the markers that RecordStrokeVertex puts on each stroke vertex.
const ZtColor kStrokeYellow(255, 255, 0, 100);

// Holds the autosave back for a scope.
class AutoSaveHeld
{
public:
    // Disables the service on construction and enables it on destruction, so every return path out
    // of the scope turns autosave back on; copying is deleted so only one destructor does this.
    explicit AutoSaveHeld(AutoSaveMgr& service) : m_service(service) { service.SetEnabled(false); }
    ~AutoSaveHeld() { m_service.SetEnabled(true); }
    AutoSaveHeld(const AutoSaveHeld&) = delete;
    AutoSaveHeld& operator=(const AutoSaveHeld&) = delete;

private:
    // A reference, so the manager must outlive the holder.
    AutoSaveMgr& m_service;
};

}  // namespace

// ----- undo groups --------------------------------------------------------------------------

namespace {

// A record of the set's with the page's edit mode of its moment: undone, the
// set's record runs and the mode is the one of then again (while the page
// that shares it stands).
class ModeKeptRecord : public ZtUndoData
{
public:
    // Takes ownership of the set's record; the mode is held weakly so a record that outlives the
    // page does not write into a freed mode.
    ModeKeptRecord(std::unique_ptr<ZtUndoData> record, std::weak_ptr<CutEditMode> mode, CutEditMode was)
        : m_record(std::move(record)), m_mode(std::move(mode)), m_was(was)
    {
    }
    // The set's record is undone first, then the mode is set, so callers such as Undo see the mode
    // of the moment the record was pushed.
    void Undo() override
    {
        if (m_record) m_record->Undo();
        // If the page's shared mode is gone, only the record runs.
        if (const std::shared_ptr<CutEditMode> mode = m_mode.lock()) *mode = m_was;
    }

private:
    std::unique_ptr<ZtUndoData> m_record;
    std::weak_ptr<CutEditMode> m_mode;
    CutEditMode m_was;
};

}  // namespace

// Uses the mode current at push time. PlaceNewLine pushes while the mode is still the earlier one
// and then sets MODE_SIZING, so undoing returns to that earlier mode.
void TeethCutPage::PushRecord(std::unique_ptr<ZtUndoData> record) { PushRecord(std::move(record), *m_mode); }

void TeethCutPage::PushRecord(std::unique_ptr<ZtUndoData> record, CutEditMode mode)
{
    // A null record is dropped, so a set call that yields no record adds nothing to the host's
    // stack.
    if (record) m_host.AddUndoData(new ModeKeptRecord(std::move(record), m_mode, mode));
}

void TeethCutPage::PushBorderUndoGroup(const std::vector<TeethCutStuff*>& lines)
{
    std::vector<ZtUndoData*> records;
    // One border record per line, all undone together as one step by the MultiUndoData.
    for (TeethCutStuff* line : lines) records.push_back(m_set.RecordBorder(line, true).release());
    PushRecord(std::make_unique<MultiUndoData>(records));
}

// ----- new lines --------------------------------------------------------------------------------

void TeethCutPage::PlaceNewLine(const ZtVertex& vertex, const QPoint& point)
{
    // Returns without any change when there is no reference, no model, or the vertex's mesh is not
    // a jaw.
    ZtToothRef* ref = FindReferenceForNewLine(vertex);
    ZtModel* model = Model();
    if (!ref || !model) return;
    auto* jaw = dynamic_cast<ZtJaw*>(model->GetParentMesh(vertex));
    if (!jaw) return;
    // The cursor ray direction is scaled by a fifth of the model's bounding-box diagonal; a
    // diagonal of 100 gives a factor of 20.
    const ZtVector d = m_host.GetCursorRay(point).Direction() * (model->GetBBox().Diagonal() / 5);
    TeethCutStuff* line = AdoptLine(std::make_unique<TeethCutStuff>(ref, jaw, vertex, d));
    line->SetSelected(true);
    m_set.selectedLine = line;
    m_set.newLines.push_back(line);
    PushRecord(m_set.RecordNewLine(line));
    *m_mode = MODE_SIZING;
    // Nothing is pickable while sizing, so clicks do not select vertices until FinishSizing.
    m_host.SetSelectType(kPickNothing);
}

void TeethCutPage::FinishSizing()
{
    TeethCutStuff* line = m_set.selectedLine;
    if (!line) return;
    // Same-jaw lines join the group because ShareBorderWithNeighbours below may change their
    // borders.
    std::vector<TeethCutStuff*> group{line};
    for (TeethCutStuff* other : m_set.SameJawLines(line)) group.push_back(other);
    PushBorderUndoGroup(group);
    double r = radiusCircle.GetRadius();
    // A radius under kCutRadiusMin is replaced by a tenth of the diagonal: a diagonal of 80 gives
    // 8. Without a model the small radius is used as is.
    if (r < kCutRadiusMin && Model()) r = Model()->GetBBox().Diagonal() / 10;
    ZtCutLine& L = *line->GetCutLine();
    ZtToothCutCommandV2 command(L.GetOwnerJaw(), L.GetPtCenter(), L.GetCenterAxis(), r, line->GetReference(), false);
    // Starts empty; if the command fails, the line gets an empty border and is not closed.
    ZtCutLine result;
    if (command.Execute()) {
        result = command.GetResult();
        DistributeControlPoints(result, {});
    }
    L.SetBorderVtx(result.GetBorderVtx());
    L.SetBorderVtxType(result.GetBorderVtxType());
    // Closed only when the border holds vertices.
    if (!L.IsEmpty()) line->SetClosed(true);
    line->UpdateBorderPolyline();
    // Done after the polyline update, so neighbours are matched against the new border.
    ShareBorderWithNeighbours(line);
    *m_mode = MODE_LINE_SELECTED;
    radiusCircle.SetVisible(false);
    // Vertices and jaws are pickable again after sizing.
    m_host.SetSelectType(kPickVerticesAndJaws);
}

// ----- the manual path -------------------------------------------------------------------------

void TeethCutPage::StartManualPath()
{
    TeethCutStuff* line = m_set.selectedLine;
    if (!line || !line->GetReference()) return;
    // A reference without an anchor vertex gives the path no start: the line
    // stays as it is.
    const std::vector<ZtVertex> anchors = line->GetReference()->GetAcrVtxs();
    if (anchors.empty() || !anchors.front().IsValid()) return;
    // Neighbours join the group because UnshareLine changes their shared points too.
    std::vector<TeethCutStuff*> group{line};
    for (TeethCutStuff* other : m_set.NeighbourLines(line)) group.push_back(other);
    PushBorderUndoGroup(group);
    // Unsharing comes before the clear, so the neighbours give up their points while this line
    // still holds them.
    m_set.UnshareLine(line);
    line->GetCutLine()->Clear();
    line->SetClosed(false);
    // The path starts at the first anchor; later clicks in MODE_MANUAL_PATH go to
    // AddManualPathPoint.
    line->AddPoint(anchors.front().GetVtxId());
    line->UpdateBorderPolyline();
    *m_mode = MODE_MANUAL_PATH;
}

void TeethCutPage::AddManualPathPoint()
{
    TeethCutStuff* line = m_set.selectedLine;
    // Needs a vertex under the cursor.
    if (!line || !hoverVertex.IsValid()) return;
    std::vector<TeethCutStuff*> group{line};
    for (TeethCutStuff* other : m_set.SameJawLines(line)) group.push_back(other);
    // Each click pushes its own group, so every point undoes separately.
    PushBorderUndoGroup(group);
    line->AddPoint(hoverVertex.GetVtxId());
    // AddPoint may close the line; only then is it shared with its neighbours and the manual mode
    // left.
    if (line->IsClosed()) {
        ShareBorderWithNeighbours(line);
        *m_mode = MODE_LINE_SELECTED;
        SetPathPreviewVisible(line, false);
    }
}

// ----- control-point drag ----------------------------------------------------------------------

void TeethCutPage::BeginControlPointDrag()
{
    if (!m_set.selectedLine) return;
    std::vector<TeethCutStuff*> group{m_set.selectedLine};
    for (TeethCutStuff* other : m_set.SameJawLines(m_set.selectedLine)) group.push_back(other);
    // One group covers the whole drag, so a single Undo, including the one in
    // FinishControlPointDrag, returns the line to where it was before the drag.
    PushBorderUndoGroup(group);
}

bool TeethCutPage::MoveDraggedControlPoint(const QPoint& point)
{
    TeethCutStuff* line = m_set.selectedLine;
    // Returns false only when there is no hit object or the target is rejected; returns true
    // otherwise, including when either move fails.
    if (!line || !dragVertex.IsValid() || !hoverVertex.IsValid()) return true;
    SetPathPreviewVisible(line, false);
    ZtAuxObject* hit = m_host.GetHitObject();
    if (!hit) return false;
    hit->HitTest(point.x(), point.y());
    // The target is read from hoverVertex after the hit test at the cursor point.
    const ZtVertex v = hoverVertex;
    const ZtCutLine& cut = *line->GetCutLine();
    // Dropping onto one of this line's anchors is refused.
    if (const int at = cut.ToIndex(v.GetVtxId()); at != -1 && cut.GetTypeByIndex(at) == ZT_PT_ANCHOR) return false;
    // Refused as well when the target is the current point or is already a shared point.
    if (v == dragVertex || m_set.FindSharedPointAt(v) >= 0) return false;

    // The line and the neighbour that shares the point move together, or
    // neither does: a shared point moved on one line only would no longer be
    // shared.
    const int s = m_set.FindSharedPointAt(dragVertex);
    TeethCutStuff* other = s >= 0 ? m_set.sharedPoints[size_t(s)].GetOtherLine(line) : nullptr;
    // Both moves run on copies, so a failure on either line leaves both lines untouched.
    ZtCutLine moved = cut;
    if (ztseg::MoveControlPoint(moved, dragVertex.GetVtxId(), v.GetVtxId()) != ztseg::Status::Done) return true;
    ZtCutLine otherMoved;
    if (other) {
        otherMoved = *other->GetCutLine();
        if (ztseg::MoveControlPoint(otherMoved, dragVertex.GetVtxId(), v.GetVtxId()) != ztseg::Status::Done) return true;
    }
    *line->GetCutLine() = moved;
    line->UpdateBorderPolyline();
    std::vector<TeethCutStuff*> changed{line};
    if (other) {
        *other->GetCutLine() = otherMoved;
        other->UpdateBorderPolyline();
        changed.push_back(other);
    }
    // The shared record follows the point to its new vertex.
    if (s >= 0) m_set.sharedPoints[size_t(s)].MoveTo(dragVertex, v);
    // Moving changes positions in the border arrays, so the stored indices of both lines are
    // recomputed.
    m_set.RefreshSharedIndices(changed);
    // The next move starts from here.
    dragVertex = v;
    return true;
}

void TeethCutPage::FinishControlPointDrag()
{
    TeethCutStuff* line = m_set.selectedLine;
    if (!line || !dragVertex.IsValid()) return;
    const int id = dragVertex.GetVtxId();
    // The other lines that, as the set reports, hold the dropped vertex as a control point.
    const std::vector<TeethCutStuff*> others = m_set.LinesWithVertexOfType(line, id, ZT_PT_CONTROL);
    const int s = m_set.FindSharedPointAt(dragVertex);
    // Dropped on a shared point: the drag is undone if the point is a control point here, or an
    // adjacent one while another line has it as a control point; in every other case it stands.
    // Either way nothing more is done.
    if (s >= 0) {
        const ZtCutLine& cut = *line->GetCutLine();
        const int at = cut.ToIndex(id, false);
        // A vertex not found on the line counts as a path point, so no tip is shown.
        const ZtPointType_e t = at >= 0 ? cut.GetTypeByIndex(at) : ZT_PT_PATH;
        if (t == ZT_PT_CONTROL || (t == ZT_PT_ADJACENT && !others.empty())) {
            m_host.ShowPageTip(kMsgControlOnAdjacent, kTipMilliseconds);
            Undo();
        }
        return;
    }
    // The point becomes shared only when exactly one other line holds it; with none or several it
    // stays a plain control point.
    if (others.size() != 1) return;
    TeethCutStuff* n = others.front();
    line->SetPointType(id, false, ZT_PT_ADJACENT);
    n->SetPointType(id, false, ZT_PT_ADJACENT);
    const SharedBorderPoint record(dragVertex, line, n, line->GetCutLine()->ToIndex(id, false),
                                   n->GetCutLine()->ToIndex(id, false));
    m_set.sharedPoints.push_back(record);
    // If merging fails, the warning is shown and the whole drag is undone.
    if (!m_set.MergeSharedSegment(record)) {
        m_host.ShowWarn(kMsgAnchorBetween);
        Undo();
    }
}

// ----- the stroke --------------------------------------------------------------------------

void TeethCutPage::RecordStrokeVertex()
{
    if (!hoverVertex.IsValid()) return;
    // One marker per vertex of the stroke, however long the mouse dwells.
    if (!m_strokeVertexIds.insert(hoverVertex.GetVtxId()).second) return;
    // The marker stays in the host until EndBorderStroke removes it.
    auto* marker = new ZtAuxPoint(hoverVertex.GetPos());
    marker->SetVisible(true);
    marker->SetColor(kStrokeYellow);
    m_host.AddEntity(marker);
    // Kept in drawing order; EndBorderStroke relies on the first, middle and last entries.
    strokeVertices.push_back(hoverVertex);
    strokeMarkers.push_back(marker);
}

void TeethCutPage::EndBorderStroke()
{
    TeethCutStuff* line = m_set.selectedLine;
    if (!line || strokeVertices.empty()) return;
    // Markers and the de-duplication set are cleared here, even when the stroke is then discarded.
    for (ZtAuxPoint* marker : strokeMarkers) m_host.RemoveEntity(marker);
    strokeMarkers.clear();
    m_strokeVertexIds.clear();

    ZtCutLine& cut = *line->GetCutLine();
    const std::vector<int> ids = cut.GetBorderVtx();
    const std::vector<ZtPointType_e> types = cut.GetBorderVtxType();
    const int n = int(ids.size());
    // A vertex is kept only if it lies at least kStrokeSpacing from the last kept one. With a
    // spacing of 1, positions 0, 0.4, 1.1, 1.5, 2.2 keep 0, 1.1 and 2.2.
    std::vector<ZtVertex> kept{strokeVertices.front()};
    for (size_t k = 1; k < strokeVertices.size(); ++k)
        if (strokeVertices[k].GetPos().DistanceToPoint(kept.back().GetPos()) >= kStrokeSpacing)
            kept.push_back(strokeVertices[k]);
    strokeVertices.clear();
    // Four or more kept vertices and a non-empty border are needed; a shorter stroke is dropped
    // with no undo record.
    if (kept.size() <= 3 || n == 0) return;

    std::vector<TeethCutStuff*> group{line};
    for (TeethCutStuff* other : m_set.NeighbourLines(line)) group.push_back(other);
    PushBorderUndoGroup(group);
    // Unshared before the rebuild; ShareBorderWithNeighbours shares it again afterwards.
    m_set.UnshareLine(line);

    const ZtKDTree tree(cut.GetBorderPts());
    // The index found is used as a position in ids and types.
    auto nearest = [&](const ZtVertex& v) {
        ZtPoint p;
        int index = 0;
        tree.SearchNearest(v.GetPos(), p, index);
        return index;
    };
    // Border indices nearest to the stroke's start, middle and end.
    const int S = nearest(kept.front()), M = nearest(kept[kept.size() / 2]), T = nearest(kept.back());
    std::vector<int> stroke;
    for (const ZtVertex& v : kept) stroke.push_back(v.GetVtxId());
    std::vector<int> reversed(stroke.rbegin(), stroke.rend());

    // The stroke replaces the section between its ends that holds its middle.
    std::vector<int> seqIds;
    std::vector<ZtPointType_e> seqTypes;
    auto keep = [&](int k) {
        seqIds.push_back(ids[size_t(k)]);
        seqTypes.push_back(types[size_t(k)]);
    };
    auto place = [&](const std::vector<int>& run) {
        for (int id : run) {
            seqIds.push_back(id);
            seqTypes.push_back(ZT_PT_CONTROL);
        }
    };
    // The cases below decide which side of the border the stroke replaces. With n=10, S=7, M=5,
    // T=2 the first case keeps 0..1, then the reversed stroke, then 8..9. With S=7, T=2, M=9 the
    // second keeps 3..6 and then the stroke. With S<M<T the kept range sits around the stroke. The
    // last case also covers S==T, where nothing is kept and the reversed stroke becomes the whole
    // border.
    if (T < S && T < M && M < S) {
        for (int k = 0; k < T; ++k) keep(k);
        place(reversed);
        for (int k = S + 1; k < n; ++k) keep(k);
    } else if (T < S) {
        for (int k = T + 1; k < S; ++k) keep(k);
        place(stroke);
    } else if (S < M && M < T) {
        for (int k = 0; k < S; ++k) keep(k);
        place(stroke);
        for (int k = T + 1; k < n; ++k) keep(k);
    } else {
        for (int k = S + 1; k < T; ++k) keep(k);
        place(reversed);
    }

    // Every held point becomes a control point; the border runs through them
    // along shortest paths.
    std::vector<int> controls;
    // Only non-path points survive, so the old path points are dropped; the placed stroke vertices
    // are typed control and stay.
    for (size_t k = 0; k < seqIds.size(); ++k)
        if (seqTypes[k] != ZT_PT_PATH) controls.push_back(seqIds[k]);
    std::vector<int> newIds;
    std::vector<ZtPointType_e> newTypes;
    std::vector<int> path;
    for (size_t k = 0; k < controls.size(); ++k) {
        newIds.push_back(controls[k]);
        newTypes.push_back(ZT_PT_CONTROL);
        // The shortest path to the next control point, wrapping from the last back to the first,
        // so the border closes.
        ztseg::CutLinePath(cut.GetOwnerJaw(), controls[k], controls[(k + 1) % controls.size()], path);
        // Both endpoints are skipped, so each control point appears once.
        for (size_t p = 1; p + 1 < path.size(); ++p) {
            newIds.push_back(path[p]);
            newTypes.push_back(ZT_PT_PATH);
        }
    }
    cut.SetBorderVtx(newIds);
    cut.SetBorderVtxType(newTypes);
    ShareBorderWithNeighbours(line);
    line->UpdateBorderPolyline();
    // Sharing comes before smoothing, so neighbours are matched against the raw rebuilt border.
    SmoothCutLines({line});
    m_host.Redraw(true, false);
}

// ----- points and lines ------------------------------------------------------------------------

void TeethCutPage::AddBorderPoint()
{
    TeethCutStuff* line = m_set.selectedLine;
    if (!line) return;
    // The hit index on the preview polyline is used as a border index of the cut line.
    const int i = m_host.GetHitPointIdx(PreviewOf(*line)->GetBorderPolyline());
    if (i == -1) return;
    const ZtVertex v = line->GetCutLine()->GetTcVexByIndex(i);
    if (!v.IsValid()) return;
    // Other lines that pass through this vertex as a path point; with two or more the add is
    // refused.
    const std::vector<TeethCutStuff*> others = m_set.LinesWithVertexOfType(line, v.GetVtxId(), ZT_PT_PATH);
    if (others.size() > 1) {
        m_host.ShowWarn(kMsgAddFailed);
        return;
    }
    // With no other line the point becomes a control point. With exactly one, both lines mark it
    // adjacent and a shared record is added.
    const ZtPointType_e type = others.empty() ? ZT_PT_CONTROL : ZT_PT_ADJACENT;
    std::vector<TeethCutStuff*> group{line};
    group.insert(group.end(), others.begin(), others.end());
    PushBorderUndoGroup(group);
    line->SetPointType(v.GetVtxId(), true, type);
    if (type == ZT_PT_ADJACENT) {
        TeethCutStuff* other = others.front();
        other->SetPointType(v.GetVtxId(), true, ZT_PT_ADJACENT);
        m_set.sharedPoints.emplace_back(v, line, other, line->GetCutLine()->ToIndex(v.GetVtxId(), false),
                                  other->GetCutLine()->ToIndex(v.GetVtxId(), false));
    }
}

void TeethCutPage::DeleteBorderPoint()
{
    TeethCutStuff* line = m_set.selectedLine;
    // Without a selection the view is only redrawn.
    if (!line) {
        m_host.Redraw(true, false);
        return;
    }
    const int i = m_host.GetHitPointIdx(PreviewOf(*line)->GetBorderPolyline());
    if (i == -1) return;
    const ZtVertex v = line->GetCutLine()->GetTcVexByIndex(i);
    std::vector<TeethCutStuff*> lines{line};
    const int s = m_set.FindSharedPointAt(v);
    // A shared point is removed from both lines together.
    if (s >= 0)
        if (TeethCutStuff* other = m_set.sharedPoints[size_t(s)].GetOtherLine(line)) lines.push_back(other);
    PushBorderUndoGroup(lines);
    for (TeethCutStuff* l : lines) l->RemoveControlPoint(v.GetVtxId());
    // The record goes once the point has left both lines; the indices are then recomputed because
    // the removal shifts later positions.
    if (s >= 0) m_set.RemoveSharedPoint(m_set.sharedPoints[size_t(s)]);
    m_set.RefreshSharedIndices(lines);
    m_host.Redraw(true, false);
}

void TeethCutPage::DeleteCutLine()
{
    if (!m_set.selectedLine) return;
    const AutoSaveHeld held(m_host.AutoSave());
    // The set's deletion record is pushed with the current mode; the mode is set afterwards.
    PushRecord(m_set.DeleteSelected());
    *m_mode = MODE_LINE_SELECTED;
}

// ----- undo and revert -------------------------------------------------------------------------

// The line of a tooth of start-up as it was then: the saved tooth's own cut line.
void TeethCutPage::RestoreStartLine(TeethCutStuff* line, const ZtTooth& saved)
{
    ZtCutLine cut = saved.GetCutLine();
    // A saved cut line with no owner jaw takes the saved tooth's parent.
    if (!cut.GetOwnerJaw()) cut.SetOwnerJaw(saved.GetParent());
    *line->GetCutLine() = cut;
    line->SetClosed(true);
}

void TeethCutPage::MarkToothFaces()
{
    for (TeethCutStuff* line : m_set.toothLines)
        if (line != m_set.selectedLine) line->MarkFaces();
}

void TeethCutPage::Undo()
{
    {
        const AutoSaveHeld held(m_host.AutoSave());
        // The record's ModeKeptRecord restores *m_mode, so the pick type below follows the
        // restored mode: sizing means nothing is pickable.
        m_host.UndoNewest();
        m_host.SetSelectType(*m_mode == MODE_SIZING ? kPickNothing : kPickVerticesAndJaws);
        if (m_set.selectedLine) {
            SetPathPreviewVisible(m_set.selectedLine, false);
            // Every line is deselected first, so only the selected line ends up highlighted.
            for (auto* list : {&m_set.newLines, &m_set.toothLines})
                for (TeethCutStuff* line : *list) line->SetSelected(false);
            m_set.selectedLine->SetSelected(true);
        }
        m_host.Redraw(true, false);
    }
    // Runs after the hold's scope ends, so autosave is enabled again before the snapshot.
    UpdateAutosaveSnapshot();
}

void TeethCutPage::RevertAll()
{
    {
        const AutoSaveHeld held(m_host.AutoSave());
        // The loop runs over copies, so it does not depend on how Destroy changes these lists.
        const std::vector<TeethCutStuff*> fresh = m_set.newLines;
        for (TeethCutStuff* line : fresh) {
            m_set.UnshareLine(line);
            m_set.Destroy(line);
        }
        const std::vector<TeethCutStuff*> deletedFresh = m_set.deletedNewLines;
        // Deleted new lines are destroyed without unsharing.
        for (TeethCutStuff* line : deletedFresh) m_set.Destroy(line);

        std::vector<TeethCutStuff*> setAside;
        // Each tooth line is restored from savedTeeth by its id, or set aside when it has no saved
        // tooth.
        for (TeethCutStuff* line : m_set.toothLines) {
            m_set.UnshareLine(line);
            line->ReleaseFaces();
            const auto saved = savedTeeth.find(m_set.LineId(line));
            if (saved != savedTeeth.end()) {
                ZtTooth* tooth = line->GetTooth();
                // Visibility comes from the current tooth, or from the saved tooth's dentition
                // when the line has none.
                const bool visible = tooth ? tooth->IsVisible() : IsDentitionVisible(&saved->second);
                // A tooth that SetToothCopy returns is released to the view; otherwise the line's
                // existing tooth only gets its visibility.
                if (std::unique_ptr<ZtTooth> made = line->SetToothCopy(saved->second)) {
                    made->SetVisible(visible);
                    ShowToothInView(made.release());
                } else {
                    line->GetTooth()->SetVisible(visible);
                }
                RestoreStartLine(line, saved->second);
                line->SetFaceIds(savedFaceIds[m_set.LineId(line)]);
                line->SetSelected(false);  // marks the faces
            } else {
                if (ZtTooth* tooth = line->GetTooth()) m_host.RemoveEntity(tooth);
                line->ClearTooth();
                setAside.push_back(line);
            }
        }
        // Destroyed after the loop, so toothLines is not changed while it is being iterated.
        for (TeethCutStuff* line : setAside) m_set.Destroy(line);

        const std::vector<TeethCutStuff*> deletedTeeth = m_set.deletedToothLines;
        m_set.deletedToothLines.clear();
        // Deleted tooth lines come back only if they have a saved tooth and end up with a tooth;
        // the rest are destroyed.
        for (TeethCutStuff* line : deletedTeeth) {
            const auto saved = savedTeeth.find(m_set.LineId(line));
            if (saved == savedTeeth.end()) {
                m_set.Destroy(line);
                continue;
            }
            std::unique_ptr<ZtTooth> made = line->SetToothCopy(saved->second);
            ZtTooth* tooth = line->GetTooth();
            if (!tooth) {
                m_set.Destroy(line);
                continue;
            }
            tooth->SetVisible(IsDentitionVisible(tooth));
            RestoreStartLine(line, saved->second);
            line->SetFaceIds(savedFaceIds[m_set.LineId(line)]);
            if (made) ShowToothInView(made.release());
            line->SetSelected(false);  // marks the faces with the tooth's id
            // The line is visible only when its tooth's parent exists and is visible.
            SetLineVisible(line, tooth->GetParent() && tooth->GetParent()->IsVisible());
            m_set.toothLines.push_back(line);
        }

        // The gums a cut marked for rebuilding are as they were.
        if (ZtModel* model = Model())
            for (ZtGum* gum : model->GetGums())
                if (const auto kept = m_savedGumRecalc.find(gum->GetID()); kept != m_savedGumRecalc.end()) {
                    // Only gums with a saved entry are reset.
                    gum->SetReCalc(kept->second);
                    m_host.UpdateGumItem(gum->GetID(), gum->IsVisible(), kept->second);
                }

        // References moved by marker drags go back as they were when the page opened.
        for (const auto& [id, saved] : m_savedReferences)
            if (ZtToothRef* live = Refs().Get(id)) *live = saved;
        // Each marker display is rebuilt; it is shown only if references are shown and its jaw is
        // visible, and none is left active.
        for (CutRefStuff* display : refDisplays) {
            display->RebuildMarkers();
            display->UpdateDisplay();
            const ZtJaw* jaw = display->GetToothRef() ? display->GetToothRef()->GetOwnJaw() : nullptr;
            display->SetVisible(m_showReferences && jaw && jaw->IsVisible());
            display->SetActive(false);
        }
        activeRefFdi = 0;
        restoredRefId = 0;

        // The undo stack is emptied, so Undo cannot step past the revert.
        m_host.ClearUndoData();
        m_set.selectedLine = nullptr;
        m_set.sharedPoints.clear();
        // Shared points are rebuilt from the restored tooth lines alone.
        m_set.CollectSharedPoints(m_set.toothLines);
        RemoveEmptyDentitions();
        *m_mode = MODE_IDLE;
        radiusCircle.SetVisible(false);
        m_host.SetSelectType(kPickVerticesAndJaws);
    }
    UpdateAutosaveSnapshot();
}
