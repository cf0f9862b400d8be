#pragma once
// The cut lines of a case as the crown-cut page edits them: every line in
// exactly one of four lists (new lines, lines with their tooth, and the
// deleted ones of each), the selected line, the points two lines share, the
// page's edit mode, and the lines saved for the case's teeth (the case
// model's, which "提取" starts from). The set owns its lines; the case model
// holds the set (ZtModel::Part, Of).
//
// The page changes the set by commands (extract, draw or edit a border, cut
// a tooth, delete a line, drag a reference point); each command first takes
// its undo record from the set. A record holds the set, the lines it names
// and copies, never a page: what an undo must do to the display and the
// case model (a tooth removed or shown again, a line shown or hidden) it
// asks of the set's view. A line stays alive while a record names it (the
// deleted lists keep it); the undo stack that holds the records is cleared
// before the set lets go of its lines (Clear).
#include <cstdint>
#include <string>
#include <functional>
#include <memory>
#include <vector>

#include "SegStatus.h"
#include "SharedBorderPoint.h"
#include "ZtCutLine.h"
#include "ZtOpResult.h"
#include "ZtToothRef.h"
#include "ZtUndoData.h"

class SavedCutLines;
class TeethCutStuff;
class ZtModel;
class ZtTooth;

enum CutEditMode : int
{
    MODE_IDLE = 0,           // no line is selected
    MODE_SIZING = 1,         // a new line waits for its radius
    MODE_MANUAL_PATH = 2,    // the selected line's border is clicked point by point
    MODE_LINE_SELECTED = 3,  // a line is selected (the selection may have been dropped since)
};

namespace ztseg {

class CutLineSet
{
public:
    // What an undo asks of the display and the case model.
    struct View
    {
        std::function<std::vector<std::uint64_t>()> pickTypes;       // what the view lets the user pick
        std::function<void(const std::vector<std::uint64_t>&)> setPickTypes;
        std::function<void(TeethCutStuff*)> adopted;                 // a line new to the set: its drawing
        std::function<void(TeethCutStuff*)> destroyLine;             // the line is about to go for good
        std::function<void()> lineWithdrawn;                         // a new line withdrawn (its sizing ends)
        std::function<void(TeethCutStuff*, bool)> showLine;         // the line's drawing shown or hidden (its path preview too)
        std::function<void(int toothId)> removeTooth;                // a cut's tooth leaves the case
        std::function<void()> removeEmptyDentitions;
        std::function<void(ZtTooth*)> showTooth;                     // a tooth back in the case (owned there)
        std::function<bool(const ZtTooth*)> dentitionVisible;
        std::function<void(int refId)> referenceRestored;            // a reference is back as it was
    };

    // The set of a case model (its references and saved cut lines); Of
    // gives the one the model holds.
    explicit CutLineSet(ZtModel& model);
    static CutLineSet& Of(ZtModel& model);
    // A set over a store and saved lines of the caller's (tests).
    CutLineSet(ZtToothRefStore& refs, SavedCutLines& saved);
    ~CutLineSet();
    CutLineSet(const CutLineSet&) = delete;
    CutLineSet& operator=(const CutLineSet&) = delete;

    ZtToothRefStore& Refs() const { return m_refs; }
    SavedCutLines& SavedLines() const { return m_saved; }
    void SetView(View view) { m_view = std::move(view); }
    const View& GetView() const { return m_view; }

    // ----- the lines ---------------------------------------------------------------
    // Takes a line into the set (in none of the lists yet; it gets the set's
    // case model and its drawing from the view); the set owns it.
    TeethCutStuff* Adopt(std::unique_ptr<TeethCutStuff> line);
    // The line leaves every list and the set (a record that named it no longer does anything).
    void Destroy(TeethCutStuff* line);
    // Every line goes, the lists, selection, shared points and mode are
    // emptied (the page's end; its undo stack is cleared before).
    void Clear();
    int LineCount() const { return int(m_lines.size()); }
    // The new lines and the lines with their tooth.
    std::vector<TeethCutStuff*> LiveLines() const;

    CutEditMode mode = MODE_IDLE;
    TeethCutStuff* selectedLine = nullptr;
    std::vector<TeethCutStuff*> newLines;
    std::vector<TeethCutStuff*> deletedNewLines;
    std::vector<TeethCutStuff*> toothLines;
    std::vector<TeethCutStuff*> deletedToothLines;
    std::vector<SharedBorderPoint> sharedPoints;

    // The records of the commands. Each but the last also gives back the
    // mode, the shared points and what the view lets the user pick as they
    // were when it was taken; an undo whose line is no longer where it
    // expects it ends quietly.
    //
    // A new line: undo destroys it (while it is still a new line).
    std::unique_ptr<ZtUndoData> RecordNewLine(TeethCutStuff* line);
    // A new line deleted: undo brings it back to the new lines.
    std::unique_ptr<ZtUndoData> RecordNewLineDeleted(TeethCutStuff* line);
    // The cut made a tooth for a new line: undo takes the tooth away and the
    // line back to the new lines.
    std::unique_ptr<ZtUndoData> RecordToothMade(TeethCutStuff* line);
    // The cut replaced a line's tooth: undo puts the old tooth and faces back.
    std::unique_ptr<ZtUndoData> RecordToothReplaced(TeethCutStuff* line);
    // The same with the line's tooth as it stands now, copied before (on the cut's worker).
    std::unique_ptr<ZtUndoData> RecordToothReplaced(TeethCutStuff* line, ZtTooth before);
    // A tooth's line deleted with its tooth: undo brings both back. The
    // record takes the tooth's content (moved, not copied): the caller
    // removes the emptied tooth from the model right after.
    std::unique_ptr<ZtUndoData> RecordToothLineDeleted(TeethCutStuff* line);
    // A line's border about to change: undo puts border, types, positions,
    // smoothing count and closed flag back, and with `reselect` the line is
    // the selected line again.
    std::unique_ptr<ZtUndoData> RecordBorder(TeethCutStuff* line, bool reselect);
    // A reference's point about to be dragged: undo gives the reference back
    // as it is now (the mode stays).
    std::unique_ptr<ZtUndoData> RecordReference(const ZtToothRef& ref);

    bool IsNewLine(const TeethCutStuff* line) const;
    bool IsToothLine(const TeethCutStuff* line) const;

    // ----- the points lines share -------------------------------------------------------
    // The live lines on the same jaw as `line`, but it.
    std::vector<TeethCutStuff*> SameJawLines(const TeethCutStuff* line) const;
    // The lines that share a point with `line`, each once.
    std::vector<TeethCutStuff*> NeighbourLines(const TeethCutStuff* line) const;
    // The other live lines of the jaw holding the vertex with that point type.
    std::vector<TeethCutStuff*> LinesWithVertexOfType(const TeethCutStuff* line, int vertexId, ZtPointType_e type) const;
    std::vector<SharedBorderPoint> SharedPointsOf(const TeethCutStuff* line) const;
    std::vector<SharedBorderPoint> SharedPointsBetween(const TeethCutStuff* a, const TeethCutStuff* b) const;
    // The index of the first shared point at the vertex; -1 when none.
    int FindSharedPointAt(const ZtVertex& vertex) const;
    void RemoveSharedPoint(const SharedBorderPoint& record);
    void RemoveSharedPointAt(const ZtVertex& vertex);
    // The shared points' indices on these lines made again (after their borders changed).
    void RefreshSharedIndices(const std::vector<TeethCutStuff*>& lines);
    // The line shares nothing any more: its neighbours keep those points as control points.
    void UnshareLine(TeethCutStuff* line);
    // The two shared points of a and b that bound the longest stretch on a
    // between shared points; false with fewer than two.
    bool FindSharedStretchEnds(const TeethCutStuff* a, const TeethCutStuff* b, SharedBorderPoint& s0,
                               SharedBorderPoint& s1) const;
    // b takes a's border between their two stretch ends.
    void CopySharedStretch(TeethCutStuff* a, TeethCutStuff* b);
    // Both lines run the shortest way from the shared point to the nearest
    // other shared point of theirs; false when an anchor lies between.
    bool MergeSharedSegment(const SharedBorderPoint& record);
    // The shared points of lines made elsewhere (read, extracted): every
    // adjacent point two of the lines hold.
    void CollectSharedPoints(const std::vector<TeethCutStuff*>& lines);
    // Lines in arch order of their references (lines without one last).
    static void SortByArchOrder(std::vector<TeethCutStuff*>& lines);

    // ----- commands --------------------------------------------------------------------
    // What "提取" made.
    struct Extraction
    {
        bool done = false;       // every reference had its line (or its saved one)
        bool cancelled = false;  // "取消" stopped it: nothing changed
        int failedToothId = 0;   // the reference whose tooth side is not fixed, when not done
        std::string log;
        std::unique_ptr<ZtUndoData> deleted;  // the old lines' deletion; null when there were none
        std::unique_ptr<ZtUndoData> record;   // the new lines' group; null when none were made
        std::vector<TeethCutStuff*> lines;   // the lines made
    };
    // The long work of a command, run behind the wait dialog (it passes the
    // dialog's cancel to the work): false when the user cancelled.
    using Wait = std::function<bool(const std::function<bool(const ZtCancelCheck&)>& work)>;
    // "提取": every tooth's line, from the line "完成" saved for it or from
    // the crowns of its jaw solved anew (AutoCutAllTeeth), in place of every
    // line there (the old ones deleted, their teeth taken away, in the
    // record). Lines are made up to a reference whose side is not fixed;
    // with none made, or when cancelled, nothing changes.
    Extraction Extract(double depth, const Wait& wait);
    // Every live line deleted (their teeth taken away), no line selected:
    // the record of it, null when there was none.
    std::unique_ptr<ZtUndoData> DeleteAll();
    // The selected line deleted with its tooth; its neighbours' borders
    // recorded and unshared. Null when no line is selected.
    std::unique_ptr<ZtUndoData> DeleteSelected();

private:
    ZtToothRefStore& m_refs;
    SavedCutLines& m_saved;
    ZtModel* m_model = nullptr;
    View m_view;
    std::vector<std::unique_ptr<TeethCutStuff>> m_lines;
};

}  // namespace ztseg
