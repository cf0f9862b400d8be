#pragma once
// The tool openers: a tool page is opened by number (WM_OPEN_TOOL_PAGE). Each
// opener checks its tool's preconditions in a fixed order, tells the user in
// a warning or an error box why the tool is not available, and otherwise
// switches the page host to the tool's page. Also the precondition checks of
// the jaw axis, bite and alignment pages, which those pages run themselves.
#include <string>
#include <vector>

class ZtModel;

// What a page's own precondition check answers.
struct PreconditionFailure
{
    int stringId = 0;   // one of BitePreconditionString, or 0 when the text stands alone
    std::string text;   // empty: the page may open
    bool Failed() const { return !text.empty(); }
};

// The steps an opener runs, in its order.
enum class OpenerStep
{
    Layout,           // recalculate the layout (also when the opener then refuses)
    References,       // tooth references complete, else the reference warning
    BiteTeeth,        // a live tooth in each jaw, else the teeth message
    NoPage,           // stop without a word while a page is open
    ConfirmDelete,    // the question whether teeth and gums may go
    TeethExist,       // the case has teeth, else the teeth message
    DentitionExists,  // a live dentition, else the teeth message
    AllNamed,         // every tooth numbered, else the numbering message
    RestoreRecycled,  // the recycle-bin restore of the tooth-cut page
    Switch,           // open the tool's page
    SwitchChecked,    // open what the page's own check answers
};

// A tool's opener: its steps and the messages they show (the page table's
// opener column). No step: the tool opens nothing.
struct ToolOpener
{
    std::vector<OpenerStep> steps;
    const char* references = nullptr;  // the reference warning
    const char* teeth = nullptr;       // missing teeth or dentition
    const char* named = nullptr;       // unnumbered teeth
    bool errorBoxes = false;           // teeth and numbering messages as errors
    // SwitchChecked: the page's own check and whether it answers in an error
    // box (else a warning).
    PreconditionFailure (*check)(const ZtModel&) = nullptr;
    bool checkErrorBox = false;
};

// What an opener needs of the main window.
class ToolOpenerHost
{
public:
    virtual ~ToolOpenerHost() = default;
    virtual void RecalcLayout() = 0;
    virtual bool IsReferenceComplete() = 0;
    virtual bool HasOpenPage() = 0;
    virtual bool HasTeeth() = 0;
    virtual bool IsAllToothNamed() = 0;
    virtual bool HasLiveDentition() = 0;
    virtual bool HasLiveTeethInBothJaws() = 0;
    // The question before the pages that rebuild the jaws; false: stop.
    virtual bool ConfirmDeleteTeeth() = 0;
    // The recycle-bin restore before the tooth-cut page; false: stop.
    virtual bool RestoreRecycleBinForToothCut() = 0;
    // Switches the page host to the tool's page class.
    virtual void SwitchToToolPage(int tool) = 0;
    // Switches the page host to what the tool page's own precondition check
    // answers (no page after it told the user why).
    virtual void SwitchToCheckedToolPage(int tool) = 0;
    virtual void ShowOpenerWarning(const std::string& text) = 0;
    virtual void ShowOpenerError(const std::string& text) = 0;
    // What keeps the references from being complete, tooth by tooth with
    // what to do (ReferenceAdvice.h): told after the reference warning.
    virtual std::string ReferenceBlockers() { return {}; }
};

// Runs the opener of a tool number (the page table's row); 3 and numbers
// outside 0 to 18 do nothing.
void RunToolOpener(int tool, ToolOpenerHost& host);

// --- the pages' own checks: an empty text when the page may open, else the
// text the page shows (an error box for bite and alignment, a warning for
// the jaw axes).

// One or two jaws, one of them usable (not empty, not deleted: with two
// jaws the first, or else the second).
PreconditionFailure JawsAxialPreconditionFailure(const ZtModel& model);

// The string-table ids of the bite page's refusals.
enum BitePreconditionString : int
{
    BITE_NO_JAWS = 2,
    BITE_NO_UPPER = 3,
    BITE_NO_LOWER = 4,
    BITE_UPPER_EMPTY = 5,
    BITE_LOWER_EMPTY = 6,
    BITE_BOTH_EMPTY = 7,
};
// The text of one of the ids above ("" for another id).
const char* BitePreconditionText(int stringId);

// Upper and lower jaw present, neither deleted nor empty, and a live lower
// tooth that is not marked missing.
PreconditionFailure TeethBitePreconditionFailure(const ZtModel& model);
// The bite page's jaw checks, then a live upper tooth, then a live lower
// tooth (of any kind).
PreconditionFailure AlignmentPreconditionFailure(const ZtModel& model);
