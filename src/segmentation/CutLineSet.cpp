/*
 * Holds every cut line of a model and the lists that sort them: new lines without a tooth, lines
 * that made a tooth, the deleted lines of each kind, the points that neighbouring lines share, and
 * the selected line. m_lines owns the lines, while the other lists and the shared points hold raw
 * pointers into it, so Destroy clears all of them before freeing. Each command first captures what
 * it will change in an undo record, a LineRecord subclass that also saves the set's mode, shared
 * points and pick filter, and records are grouped in MultiUndoData. Drawing and tooth handling go
 * through View callbacks, and each callback is checked before it is called.
 */
#include "CutLineSet.h"

#include <algorithm>
#include <map>

#include "AutoCutAllTeeth.h"
#include "TeethCutStuff.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"

namespace ztseg {

namespace {

bool Contains(const std::vector<TeethCutStuff*>& list, const TeethCutStuff* line)
{
    return std::find(list.begin(), list.end(), line) != list.end();
}

// Removes every occurrence, so a line listed twice leaves the list entirely.
void Erase(std::vector<TeethCutStuff*>& list, const TeethCutStuff* line)
{
    list.erase(std::remove(list.begin(), list.end(), line), list.end());
}

// The set's mode, shared points and pick filter as they were.
class LineRecord : public ZtUndoData
{
public:
    // The snapshot is taken at construction, so a record must be made before the change it undoes.
    LineRecord(CutLineSet& set, TeethCutStuff* line)
        : m_set(set), m_line(line), m_mode(set.mode), m_sharedPoints(set.sharedPoints)
    {
        // Without a getter the saved filter is empty, and Undo then sets that empty filter
        // whenever the view has a setter.
        if (set.GetView().pickTypes) m_pickTypes = set.GetView().pickTypes();
    }
    void Undo() override
    {
        m_set.mode = m_mode;
        m_set.sharedPoints = m_sharedPoints;
        if (m_set.GetView().setPickTypes) m_set.GetView().setPickTypes(m_pickTypes);
        // With a null line, only the set's own state is restored.
        if (m_line) UndoLine(*m_line, m_set.GetView());
    }

protected:
    virtual void UndoLine(TeethCutStuff& line, const CutLineSet::View& view) = 0;
    CutLineSet& m_set;

private:
    TeethCutStuff* m_line;
    CutEditMode m_mode;
    std::vector<SharedBorderPoint> m_sharedPoints;
    std::vector<std::uint64_t> m_pickTypes;
};

class NewLineRecord : public LineRecord
{
public:
    using LineRecord::LineRecord;
    void UndoLine(TeethCutStuff& line, const CutLineSet::View& view) override
    {
        // A line that has since left newLines is not destroyed.
        if (!m_set.IsNewLine(&line)) return;
        m_set.Destroy(&line);
        m_set.selectedLine = nullptr;
        if (view.lineWithdrawn) view.lineWithdrawn();
    }
};

class NewLineDeletedRecord : public LineRecord
{
public:
    using LineRecord::LineRecord;
    void UndoLine(TeethCutStuff& line, const CutLineSet::View& view) override
    {
        // The line is shown again only if its jaw is visible.
        const ZtJaw* jaw = line.GetCutLine()->GetOwnerJaw();
        if (view.showLine) view.showLine(&line, jaw && jaw->IsVisible());
        // Reverses the deletion of a toothless line: it goes back into newLines and out of
        // deletedNewLines.
        m_set.newLines.push_back(&line);
        Erase(m_set.deletedNewLines, &line);
    }
};

class ToothMadeRecord : public LineRecord
{
public:
    ToothMadeRecord(CutLineSet& set, TeethCutStuff* line) : LineRecord(set, line)
    {
        // Only the tooth id is kept, because undo just removes the tooth the line made and returns
        // the line to newLines.
        if (line && line->GetTooth()) m_toothId = line->GetTooth()->GetID();
    }
    void UndoLine(TeethCutStuff& line, const CutLineSet::View& view) override
    {
        line.ReleaseFaces();
        line.SetFaceIds({});
        // m_toothId stays 0 when the line had no tooth when it was recorded.
        if (view.removeTooth) view.removeTooth(m_toothId);
        line.ClearTooth();
        m_set.newLines.push_back(&line);
        Erase(m_set.toothLines, &line);
        if (view.removeEmptyDentitions) view.removeEmptyDentitions();
    }

private:
    int m_toothId = 0;
};

// A record that keeps the line's tooth and faces as they were.
class ToothKeptRecord : public LineRecord
{
public:
    ToothKeptRecord(CutLineSet& set, TeethCutStuff* line) : LineRecord(set, line)
    {
        if (line && line->GetTooth()) {
            // The whole tooth is copied, so undo can put back the recorded state even after later
            // edits.
            m_tooth = *line->GetTooth();
            m_hadTooth = true;
        }
        if (line) m_faceIds = line->GetFaceIds();
    }
    // With the line's tooth as it stands now, copied before.
    ToothKeptRecord(CutLineSet& set, TeethCutStuff* line, ZtTooth tooth)
        : LineRecord(set, line), m_tooth(std::move(tooth)), m_hadTooth(line && line->GetTooth())
    {
        if (line) m_faceIds = line->GetFaceIds();
    }

protected:
    // Holds the recorded tooth and is meaningful only when m_hadTooth is true.
    ZtTooth m_tooth;
    bool m_hadTooth = false;
    // The line's face ids at record time, restored together with the tooth.
    std::vector<int> m_faceIds;
};

class ToothReplacedRecord : public ToothKeptRecord
{
public:
    using ToothKeptRecord::ToothKeptRecord;
    void UndoLine(TeethCutStuff& line, const CutLineSet::View&) override
    {
        // Restores only when the line has a tooth now and also had one when it was recorded.
        if (!line.GetTooth() || !m_hadTooth) return;
        // The current visibility is kept across the restore instead of the flag in the saved copy.
        const bool visible = line.GetTooth()->IsVisible();
        line.SetToothCopy(m_tooth);
        line.GetTooth()->SetVisible(visible);
        // Faces are released under the current ids, then the saved ids are set and marked again.
        line.ReleaseFaces();
        line.SetFaceIds(m_faceIds);
        line.MarkFaces();
    }
};

// The tooth of a line whose tooth leaves the model right after: its content
// moved out, not copied (a crown's mesh on a large scan; "提取" deletes every
// tooth), the tooth left behind an empty entity with its id.
ZtTooth TakeLeavingTooth(TeethCutStuff* line)
{
    ZtTooth* tooth = line ? line->GetTooth() : nullptr;
    // With no tooth the record keeps a default one and m_hadTooth is false, so its undo does
    // nothing.
    if (!tooth) return ZtTooth();
    const int id = tooth->GetID();
    // After the move, *tooth is a moved-from object; the id is set again on both objects so each
    // keeps it.
    ZtTooth taken(std::move(*tooth));
    taken.SetID(id);
    tooth->SetID(id);
    return taken;
}

class ToothLineDeletedRecord : public ToothKeptRecord
{
public:
    // Taken as the line's tooth leaves the model.
    ToothLineDeletedRecord(CutLineSet& set, TeethCutStuff* line)
        : ToothKeptRecord(set, line, TakeLeavingTooth(line))
    {
    }
    void UndoLine(TeethCutStuff& line, const CutLineSet::View& view) override
    {
        if (!m_hadTooth) return;
        // A non-null result is a tooth owned here: it passes to the view through showTooth, or it
        // is freed when Undo returns if the view has no showTooth.
        std::unique_ptr<ZtTooth> made = line.SetToothCopy(m_tooth);
        ZtTooth* tooth = line.GetTooth();
        if (!tooth) return;
        // The border polyline is rebuilt before the line is shown.
        line.UpdateBorderPolyline();
        line.SetFaceIds(m_faceIds);
        if (view.showLine) view.showLine(&line, tooth->GetParent() && tooth->GetParent()->IsVisible());
        // Visibility follows the view's dentition when the view can report it; otherwise the tooth
        // keeps its own flag.
        tooth->SetVisible(view.dentitionVisible ? view.dentitionVisible(tooth) : tooth->IsVisible());
        if (made && view.showTooth) view.showTooth(made.release());
        // The guard stops a line that is already listed from being listed twice.
        if (!m_set.IsToothLine(&line)) m_set.toothLines.push_back(&line);
        Erase(m_set.deletedToothLines, &line);
        // The tooth owns its faces again (it is back in the model with its id).
        line.MarkFaces();
    }
};

class BorderRecord : public LineRecord
{
public:
    BorderRecord(CutLineSet& set, TeethCutStuff* line, bool reselect) : LineRecord(set, line), m_reselect(reselect)
    {
        if (!line) return;
        const ZtCutLine& cut = *line->GetCutLine();
        // Full copies of ids, types and positions, plus the smoothing count and closed flag: undo
        // replaces the border wholesale instead of replaying the edit.
        m_ids = cut.GetBorderVtx();
        m_types = cut.GetBorderVtxType();
        m_points = cut.GetBorderPts();
        m_smoothTime = cut.GetSmoothTime();
        m_closed = line->IsClosed();
    }
    void UndoLine(TeethCutStuff& line, const CutLineSet::View&) override
    {
        ZtCutLine& cut = *line.GetCutLine();
        cut.SetBorderVtx(m_ids);
        cut.SetBorderVtxType(m_types);
        cut.SetBorderPts(m_points);
        cut.SetSmoothTime(m_smoothTime);
        line.SetClosed(m_closed);
        line.UpdateBorderPolyline();
        // reselect makes the restored line the selection again; DeleteSelected asks for this for
        // neighbours whose shared points it retypes.
        if (m_reselect) m_set.selectedLine = &line;
    }

private:
    bool m_reselect;
    std::vector<int> m_ids;
    std::vector<ZtPointType_e> m_types;
    std::vector<ZtPoint> m_points;
    int m_smoothTime = 0;
    bool m_closed = false;
};

class ReferenceRecord : public ZtUndoData
{
public:
    ReferenceRecord(CutLineSet& set, const ZtToothRef& ref) : m_set(set), m_reference(ref) {}
    void Undo() override
    {
        // The live reference is found by its FDI id; if the store has none with that id, undo does
        // nothing.
        const int id = m_reference.GetFDIEx().GetID();
        ZtToothRef* live = m_set.Refs().Get(id);
        if (!live) return;
        *live = m_reference;
        if (m_set.GetView().referenceRestored) m_set.GetView().referenceRestored(id);
    }

private:
    CutLineSet& m_set;
    ZtToothRef m_reference;
};

}  // namespace

// Delegates to the store-based constructor, then records the model, which Adopt hands to each new
// line.
CutLineSet::CutLineSet(ZtModel& model) : CutLineSet(model.GetReferences(), model.GetSavedCutLines())
{
    m_model = &model;
}

CutLineSet& CutLineSet::Of(ZtModel& model) { return model.Part<CutLineSet>(); }

CutLineSet::CutLineSet(ZtToothRefStore& refs, SavedCutLines& saved) : m_refs(refs), m_saved(saved) {}

CutLineSet::~CutLineSet() = default;

// ----- the lines --------------------------------------------------------------------------

TeethCutStuff* CutLineSet::Adopt(std::unique_ptr<TeethCutStuff> line)
{
    // Ownership moves into m_lines, and the returned raw pointer stays valid until Destroy or
    // Clear frees the line, even as the vector grows.
    TeethCutStuff* raw = line.get();
    if (!raw) return nullptr;
    if (m_model) raw->SetModel(m_model);
    m_lines.push_back(std::move(line));
    if (m_view.adopted) m_view.adopted(raw);
    return raw;
}

void CutLineSet::Destroy(TeethCutStuff* line)
{
    if (!line) return;
    // The view is told first, while the line is still whole and listed.
    if (m_view.destroyLine) m_view.destroyLine(line);
    if (selectedLine == line) selectedLine = nullptr;
    // Every list entry and shared point that names the line is cleared before the unique_ptr frees
    // it, so nothing keeps a freed pointer.
    for (auto* list : {&newLines, &toothLines, &deletedNewLines, &deletedToothLines}) Erase(*list, line);
    sharedPoints.erase(std::remove_if(sharedPoints.begin(), sharedPoints.end(),
                                      [line](const SharedBorderPoint& s) { return s.Refers(line); }),
                       sharedPoints.end());
    m_lines.erase(std::remove_if(m_lines.begin(), m_lines.end(),
                                 [line](const std::unique_ptr<TeethCutStuff>& l) { return l.get() == line; }),
                  m_lines.end());
}

void CutLineSet::Clear()
{
    // The lists are emptied before m_lines frees the lines; the view is not told about the freed
    // lines.
    newLines.clear();
    deletedNewLines.clear();
    toothLines.clear();
    deletedToothLines.clear();
    sharedPoints.clear();
    selectedLine = nullptr;
    mode = MODE_IDLE;
    m_lines.clear();
}

std::vector<TeethCutStuff*> CutLineSet::LiveLines() const
{
    // New lines come first, then tooth lines; deleted lines are not live.
    std::vector<TeethCutStuff*> out = newLines;
    out.insert(out.end(), toothLines.begin(), toothLines.end());
    return out;
}

bool CutLineSet::IsNewLine(const TeethCutStuff* line) const { return Contains(newLines, line); }
bool CutLineSet::IsToothLine(const TeethCutStuff* line) const { return Contains(toothLines, line); }

// Each Record function takes its snapshot when called, so it is called before the change.
std::unique_ptr<ZtUndoData> CutLineSet::RecordNewLine(TeethCutStuff* line)
{
    return std::make_unique<NewLineRecord>(*this, line);
}

std::unique_ptr<ZtUndoData> CutLineSet::RecordNewLineDeleted(TeethCutStuff* line)
{
    return std::make_unique<NewLineDeletedRecord>(*this, line);
}

std::unique_ptr<ZtUndoData> CutLineSet::RecordToothMade(TeethCutStuff* line)
{
    return std::make_unique<ToothMadeRecord>(*this, line);
}

std::unique_ptr<ZtUndoData> CutLineSet::RecordToothReplaced(TeethCutStuff* line)
{
    return std::make_unique<ToothReplacedRecord>(*this, line);
}

// For callers that copied the tooth earlier; the face ids are still read from the line at this
// call.
std::unique_ptr<ZtUndoData> CutLineSet::RecordToothReplaced(TeethCutStuff* line, ZtTooth before)
{
    return std::make_unique<ToothReplacedRecord>(*this, line, std::move(before));
}

std::unique_ptr<ZtUndoData> CutLineSet::RecordToothLineDeleted(TeethCutStuff* line)
{
    return std::make_unique<ToothLineDeletedRecord>(*this, line);
}

std::unique_ptr<ZtUndoData> CutLineSet::RecordBorder(TeethCutStuff* line, bool reselect)
{
    return std::make_unique<BorderRecord>(*this, line, reselect);
}

std::unique_ptr<ZtUndoData> CutLineSet::RecordReference(const ZtToothRef& ref)
{
    return std::make_unique<ReferenceRecord>(*this, ref);
}

// ----- the points lines share ----------------------------------------------------------------

namespace {
// Two border indices of a border of n points ordered so that walking forward
// from i reaches j the short way round.
void ShortWay(int& i, int& j, int n)
{
    // With n = 10, i = 8 and j = 2 first become 2 and 8; the gap 6 exceeds 5, so they swap back,
    // and walking forward from 8 reaches 2 in 4 steps.
    if (j < i) std::swap(i, j);
    if (j - i > n / 2) std::swap(i, j);
}
}  // namespace

std::vector<TeethCutStuff*> CutLineSet::SameJawLines(const TeethCutStuff* line) const
{
    std::vector<TeethCutStuff*> out;
    if (!line) return out;
    // Only live lines count, and the line itself is left out.
    for (const auto* list : {&newLines, &toothLines})
        for (TeethCutStuff* c : *list)
            if (c != line && c->GetCutLine()->GetOwnerJaw() == line->GetCutLine()->GetOwnerJaw()) out.push_back(c);
    return out;
}

std::vector<TeethCutStuff*> CutLineSet::NeighbourLines(const TeethCutStuff* line) const
{
    std::vector<TeethCutStuff*> out;
    for (const SharedBorderPoint& s : sharedPoints)
        if (TeethCutStuff* o = s.GetOtherLine(line)) out.push_back(o);
    // Two lines can share several points, so sort and unique leave each neighbour once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<TeethCutStuff*> CutLineSet::LinesWithVertexOfType(const TeethCutStuff* line, int vertexId,
                                                              ZtPointType_e type) const
{
    std::vector<TeethCutStuff*> out;
    for (TeethCutStuff* c : SameJawLines(line)) {
        const ZtCutLine& cut = *c->GetCutLine();
        // A line is added once for each matching index, so it can appear more than once.
        for (int i = 0; i < cut.Size(); ++i)
            if (cut.GetIdByIndex(i) == vertexId && cut.GetTypeByIndex(i) == type) out.push_back(c);
    }
    return out;
}

std::vector<SharedBorderPoint> CutLineSet::SharedPointsOf(const TeethCutStuff* line) const
{
    std::vector<SharedBorderPoint> out;
    for (const SharedBorderPoint& s : sharedPoints)
        if (s.Refers(line)) out.push_back(s);
    return out;
}

std::vector<SharedBorderPoint> CutLineSet::SharedPointsBetween(const TeethCutStuff* a, const TeethCutStuff* b) const
{
    std::vector<SharedBorderPoint> out;
    for (const SharedBorderPoint& s : SharedPointsOf(a))
        if (s.Refers(b)) out.push_back(s);
    return out;
}

int CutLineSet::FindSharedPointAt(const ZtVertex& vertex) const
{
    for (size_t i = 0; i < sharedPoints.size(); ++i)
        if (sharedPoints[i].GetVertex() == vertex) return int(i);
    return -1;
}

void CutLineSet::RemoveSharedPoint(const SharedBorderPoint& record)
{
    const SharedBorderPoint copy = record;  // the record may live in the list
    const auto it = std::find(sharedPoints.begin(), sharedPoints.end(), copy);
    // Only the first equal record is removed.
    if (it != sharedPoints.end()) sharedPoints.erase(it);
}

void CutLineSet::RemoveSharedPointAt(const ZtVertex& vertex)
{
    const int i = FindSharedPointAt(vertex);
    if (i >= 0) sharedPoints.erase(sharedPoints.begin() + i);
}

void CutLineSet::RefreshSharedIndices(const std::vector<TeethCutStuff*>& lines)
{
    // Shared points store each line's border index, so after a border changes the indices are
    // recomputed here.
    for (TeethCutStuff* line : lines)
        for (SharedBorderPoint& s : sharedPoints)
            if (s.Refers(line)) s.UpdateIndexOn(line);
}

void CutLineSet::UnshareLine(TeethCutStuff* line)
{
    std::vector<ZtVertex> vertices;
    // Each neighbour's copy of a shared point becomes a control point, because it is no longer
    // shared; the records are then dropped by vertex.
    for (TeethCutStuff* o : NeighbourLines(line)) {
        ZtCutLine& cut = *o->GetCutLine();
        for (const SharedBorderPoint& s : SharedPointsBetween(line, o)) {
            const int at = s.GetIndexOn(o);
            if (at >= 0 && at < cut.Size()) cut.ChangeOldIndex2NewType(at, ZT_PT_CONTROL);
            vertices.push_back(s.GetVertex());
        }
        o->UpdateBorderPolyline();
    }
    // Sorting and deduplicating means each vertex is looked up only once.
    std::sort(vertices.begin(), vertices.end());
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
    for (const ZtVertex& v : vertices) RemoveSharedPointAt(v);
}

bool CutLineSet::FindSharedStretchEnds(const TeethCutStuff* a, const TeethCutStuff* b, SharedBorderPoint& s0,
                                       SharedBorderPoint& s1) const
{
    const std::vector<SharedBorderPoint> recs = SharedPointsBetween(a, b);
    if (recs.size() < 2) return false;
    std::map<int, SharedBorderPoint> byIndex;  // the first record met at each index on a
    for (const SharedBorderPoint& r : recs)
        if (const int k = r.GetIndexOn(a); k >= 0) byIndex.emplace(k, r);
    if (byIndex.size() < 2) return false;
    std::vector<int> k;
    for (const auto& [i, r] : byIndex) k.push_back(i);
    const int n = a->GetCutLine()->Size();
    const int m = int(k.size());
    int best = 0, bestGap = -1;
    // Picks the consecutive pair, in border order on a, with the widest forward gap, where the
    // last-to-first gap wraps. With n = 20 and indices 3, 5 and 15 the gaps are 2, 10 and 8, so s0
    // is at 5 and s1 at 15.
    for (int j = 0; j < m; ++j) {
        int gap = k[size_t((j + 1) % m)] - k[size_t(j)];
        if (gap < 0) gap += n;
        if (gap > bestGap) {
            bestGap = gap;
            best = j;
        }
    }
    s0 = byIndex.at(k[size_t(best)]);
    s1 = byIndex.at(k[size_t((best + 1) % m)]);
    return true;
}

void CutLineSet::CopySharedStretch(TeethCutStuff* a, TeethCutStuff* b)
{
    SharedBorderPoint s0, s1;
    if (!a || !b || !FindSharedStretchEnds(a, b, s0, s1)) return;
    const ZtCutLine& A = *a->GetCutLine();
    int i0 = s0.GetIndexOn(a), i1 = s1.GetIndexOn(a);
    // The two swaps order i0 and i1 so that the forward walk on a between them is the shorter one,
    // the same rule as ShortWay; the points strictly between them are then copied.
    if (i0 > i1) {
        std::swap(s0, s1);
        std::swap(i0, i1);
    }
    if (i1 - i0 > A.Size() / 2) {
        std::swap(s0, s1);
        std::swap(i0, i1);
    }
    std::vector<int> ids;
    std::vector<ZtPoint> pts;
    std::vector<ZtPointType_e> types;
    const int na = A.Size();
    for (int k = (i0 + 1) % na; k != i1; k = (k + 1) % na) {
        ids.push_back(A.GetIdByIndex(k));
        pts.push_back(A.GetBorderPts()[size_t(k)]);
        types.push_back(A.GetTypeByIndex(k));
    }
    ZtCutLine& B = *b->GetCutLine();
    int j0 = s0.GetIndexOn(b), j1 = s1.GetIndexOn(b);
    const int m = B.Size();
    if (j0 < 0 || j1 < 0 || m == 0) return;
    // Reverses b when it runs the other way round from a. With m = 20, j0 = 10 and j1 = 7, f is 3,
    // so b is reversed and the indices become 9 and 12, giving a forward walk of 3 like a's.
    const int f = j0 - j1;
    if ((f > 0 && f < m / 2) || (f < 0 && -f > m / 2)) {
        B.Reverse();
        j0 = m - j0 - 1;
        j1 = m - j1 - 1;
    }
    // The points of b strictly between j0 and j1, kept non-negative when j1 < j0; a's copy
    // replaces them with the same insert-then-remove splice as ReplaceSection.
    const int count = ((j1 - j0 - 1) % m + m) % m;
    B.InsertPoints(j0 + 1, ids, pts, types);
    const int m2 = B.Size();
    const int start = (j0 + 1 + int(ids.size())) % m2;
    B.RemovePoints(start, (start + count) % m2);
    // Every index on b may have moved, so b's shared points are re-indexed.
    RefreshSharedIndices({b});
    b->UpdateBorderPolyline();
}

bool CutLineSet::MergeSharedSegment(const SharedBorderPoint& record)
{
    TeethCutStuff* a = record.GetLine(0);
    TeethCutStuff* b = record.GetLine(1);
    // True means nothing was merged or the merge was done; false only when a stretch holds an
    // anchor or a shared point has no index on one of the lines.
    if (!a || !b) return true;
    std::vector<SharedBorderPoint> others = SharedPointsBetween(a, b);
    others.erase(std::remove(others.begin(), others.end(), record), others.end());
    const int n = a->GetCutLine()->Size();
    const SharedBorderPoint* best = nullptr;
    int bestDistance = n;
    for (const SharedBorderPoint& s : others) {
        int i = record.GetIndexOn(a), j = s.GetIndexOn(a);
        if (i > j) std::swap(i, j);
        // The distance on a between the two records, taking the shorter way round: indices 3 and
        // 17 with n = 20 give min(14, 6) = 6.
        const int d = std::min(j - i, ((i + n - j) % n + n) % n);
        if (d < bestDistance) {
            bestDistance = d;
            best = &s;
        }
    }
    if (!best) return true;
    // Both lines are checked before either changes, so a refused merge leaves both as they were.
    for (TeethCutStuff* L : {a, b}) {
        const ZtCutLine& cut = *L->GetCutLine();
        int i = record.GetIndexOn(L), j = best->GetIndexOn(L);
        if (i < 0 || j < 0) return false;
        ShortWay(i, j, cut.Size());
        // An anchor anywhere on the short way, including at its start, refuses the merge.
        for (int k = i; k != j; k = (k + 1) % cut.Size())
            if (cut.GetTypeByIndex(k) == ZT_PT_ANCHOR) return false;
    }
    for (TeethCutStuff* L : {a, b}) {
        const ZtCutLine& cut = *L->GetCutLine();
        int i = record.GetIndexOn(L), j = best->GetIndexOn(L);
        ShortWay(i, j, cut.Size());
        // Each line's own ReplaceSection gets the two shared vertex ids in short-way order.
        L->ReplaceSection(cut.GetIdByIndex(i), cut.GetIdByIndex(j));
    }
    RefreshSharedIndices({a, b});
    return true;
}

void CutLineSet::CollectSharedPoints(const std::vector<TeethCutStuff*>& lines)
{
    // Each pair of lines is compared once (j > i); every pair of adjacent points on the same valid
    // vertex adds a record holding both border indices.
    for (size_t i = 0; i < lines.size(); ++i) {
        const ZtCutLine& a = *lines[i]->GetCutLine();
        const std::vector<int> ai = a.GetAdjacentPointIdx();
        if (ai.empty()) continue;
        for (size_t j = i + 1; j < lines.size(); ++j) {
            const ZtCutLine& b = *lines[j]->GetCutLine();
            const std::vector<int> bj = b.GetAdjacentPointIdx();
            for (int x : ai)
                for (int y : bj) {
                    const ZtVertex v = a.GetQdVexByIndex(x);
                    if (v.IsValid() && v == b.GetQdVexByIndex(y)) sharedPoints.emplace_back(v, lines[i], lines[j], x, y);
                }
        }
    }
}

void CutLineSet::SortByArchOrder(std::vector<TeethCutStuff*>& lines)
{
    // Lines without a reference sort after those with one, and stable_sort keeps their relative
    // order; lines that have references follow CompareByCmpIndex.
    std::stable_sort(lines.begin(), lines.end(), [](const TeethCutStuff* x, const TeethCutStuff* y) {
        const ZtToothRef* a = x->GetReference();
        const ZtToothRef* b = y->GetReference();
        if (!a || !b) return a != nullptr && b == nullptr;
        return CompareByCmpIndex(a, b);
    });
}

// ----- commands -------------------------------------------------------------------------------

std::unique_ptr<ZtUndoData> CutLineSet::DeleteAll()
{
    std::vector<ZtUndoData*> group;
    // Lines are moved to the deleted lists instead of destroyed, so the pointers held by the
    // grouped records stay valid and one undo restores them all.
    for (TeethCutStuff* line : newLines) {
        group.push_back(RecordNewLineDeleted(line).release());
        if (m_view.showLine) m_view.showLine(line, false);
        deletedNewLines.push_back(line);
    }
    for (TeethCutStuff* line : toothLines) {
        // This record moves the tooth's content into itself, so it must come before removeTooth
        // and ClearTooth.
        group.push_back(RecordToothLineDeleted(line).release());
        if (ZtTooth* tooth = line->GetTooth(); tooth && m_view.removeTooth) m_view.removeTooth(tooth->GetID());
        line->ReleaseFaces();
        line->ClearTooth();
        if (m_view.showLine) m_view.showLine(line, false);
        deletedToothLines.push_back(line);
    }
    sharedPoints.clear();
    newLines.clear();
    toothLines.clear();
    selectedLine = nullptr;
    mode = MODE_LINE_SELECTED;
    if (m_view.removeEmptyDentitions) m_view.removeEmptyDentitions();
    // Returns null when there was no line to delete.
    if (group.empty()) return nullptr;
    return std::make_unique<MultiUndoData>(group);
}

CutLineSet::Extraction CutLineSet::Extract(double depth, const Wait& wait)
{
    Extraction out;
    const auto refs = m_refs.GetAll();
    if (refs.empty()) return out;
    AutoCutLineMap lines;
    AutoCutResult made;
    // wait runs the extraction with a cancel check; on cancel nothing in the set is changed.
    if (!wait([&](const ZtCancelCheck& cancelled) {
            made = AutoCutAllTeeth(lines, m_refs, m_saved, depth, cancelled);
            return made.status != Status::Cancelled && !ZtCancelled(cancelled);
        })) {
        out.cancelled = true;
        return out;
    }
    out.log = made.log;
    out.done = made.status == Status::Done;
    out.failedToothId = made.failedToothId;
    // The lines of the teeth before the one that stopped the extraction are kept.
    if (!out.done && lines.empty()) return out;
    // From here the existing lines are replaced: their deletion is one undo group in out.deleted,
    // and the new lines form another in out.record.
    out.deleted = DeleteAll();
    std::vector<ZtUndoData*> group;
    for (const auto& [id, ref] : refs) {
        // Missing teeth, and references with no extracted line, get no cut line.
        if (!ref || ref->GetToothKind() == TOOTH_KIND_MISSING) continue;
        const auto it = lines.find(ref->GetFDIEx().GetID());
        if (it == lines.end() || !it->second) continue;
        const ZtCutLine& extracted = *it->second;
        // The line is built from the reference's jaw and mid-curve vertex with the extracted
        // centre axis, and then takes the extracted border wholesale.
        TeethCutStuff* line = Adopt(std::make_unique<TeethCutStuff>(ref, ref->GetOwnJaw(), ref->GetMidCurve()->GetMidVtx(),
                                                                    extracted.GetCenterAxis()));
        group.push_back(RecordNewLine(line).release());
        line->SetSelected(false);
        if (m_view.showLine) m_view.showLine(line, ref->GetOwnJaw() && ref->GetOwnJaw()->IsVisible());
        newLines.push_back(line);
        ZtCutLine& cut = *line->GetCutLine();
        cut.SetBorderVtx(extracted.GetBorderVtx());
        cut.SetBorderVtxType(extracted.GetBorderVtxType());
        cut.SetBorderPts(extracted.GetBorderPts());
        // A non-empty extracted border is treated as already closed.
        if (!cut.IsEmpty()) line->SetClosed(true);
        line->UpdateBorderPolyline();
        out.lines.push_back(line);
    }
    // Shared points are found afterwards, across all the new lines at once.
    CollectSharedPoints(newLines);
    if (!group.empty()) out.record = std::make_unique<MultiUndoData>(group);
    return out;
}

std::unique_ptr<ZtUndoData> CutLineSet::DeleteSelected()
{
    TeethCutStuff* line = selectedLine;
    if (!line) return nullptr;
    std::unique_ptr<ZtUndoData> out;
    // Neighbours are collected before UnshareLine drops the shared points that link them.
    const std::vector<TeethCutStuff*> neighbours = NeighbourLines(line);
    // A selected line that is in neither live list is only deselected.
    if (IsNewLine(line) || IsToothLine(line)) {
        const bool hasTooth = IsToothLine(line);
        std::vector<ZtUndoData*> records;
        records.push_back((hasTooth ? RecordToothLineDeleted(line) : RecordNewLineDeleted(line)).release());
        // Neighbours' borders are recorded because UnshareLine turns their shared points into
        // control points.
        for (TeethCutStuff* nb : neighbours) records.push_back(RecordBorder(nb, true).release());
        out = std::make_unique<MultiUndoData>(records);
        if (hasTooth) {
            if (ZtTooth* tooth = line->GetTooth(); tooth && m_view.removeTooth) m_view.removeTooth(tooth->GetID());
            line->ReleaseFaces();
            line->ClearTooth();
            Erase(toothLines, line);
            deletedToothLines.push_back(line);
        } else {
            Erase(newLines, line);
            deletedNewLines.push_back(line);
        }
        if (m_view.showLine) m_view.showLine(line, false);
        UnshareLine(line);
    }
    selectedLine = nullptr;
    mode = MODE_LINE_SELECTED;
    if (m_view.removeEmptyDentitions) m_view.removeEmptyDentitions();
    return out;
}

}  // namespace ztseg
