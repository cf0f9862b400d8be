#pragma once
// The cut lines of the crown-cut page as data: every line in exactly one of
// four lists (new lines, lines with their tooth, and the deleted ones of
// each), the selected line, the points two lines share, and the page's edit
// mode. The page changes the set by commands (extract, draw or edit a
// border, cut a tooth, delete a line, drag a reference point); each command
// first takes its undo record from the set. A record holds the set, the
// lines it names and copies, never a page: what an undo must do to the
// display and the case model (a tooth removed or shown again, a line
// destroyed or shown) it asks of the set's view.
//
// The lines are the view's (it owns them and keeps a line while a record
// names it); the view's undo stack, which holds the records, is cleared
// before the set goes.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "SharedBorderPoint.h"
#include "ZtToothRef.h"
#include "ZtUndoData.h"

class TeethCutStuff;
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
        std::function<void(TeethCutStuff*)> destroyLine;             // the line goes for good
        std::function<void()> lineWithdrawn;                         // a new line withdrawn (its sizing ends)
        std::function<void(TeethCutStuff*, bool)> showLine;         // the line's drawing shown or hidden
        std::function<void(int toothId)> removeTooth;                // a cut's tooth leaves the case
        std::function<void()> removeEmptyDentitions;
        std::function<void(ZtTooth*)> showTooth;                     // a tooth back in the case (owned there)
        std::function<bool(const ZtTooth*)> dentitionVisible;
        std::function<void(int refId)> referenceRestored;            // a reference is back as it was
    };

    explicit CutLineSet(ZtToothRefStore& refs) : m_refs(refs) {}
    CutLineSet(const CutLineSet&) = delete;
    CutLineSet& operator=(const CutLineSet&) = delete;

    ZtToothRefStore& Refs() const { return m_refs; }
    void SetView(View view) { m_view = std::move(view); }
    const View& GetView() const { return m_view; }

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
    // A tooth's line deleted with its tooth: undo brings both back.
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

private:
    ZtToothRefStore& m_refs;
    View m_view;
};

}  // namespace ztseg
