#pragma once
// The tooth references of a case as the reference page edits them, with what
// the page's work on them holds: the case model's references (its store),
// where the technician stands among them (the current tooth, its chart row
// and the step), the kind the chart gives each tooth, the cut preview of
// each tooth (its line, with the generation of the build that made it) and
// what the last solve said of each tooth it could not cut (the crown checks).
//
// Everything that changes the set is a command on it: a side click, a point
// moved, added or removed, a reference cleared or marked missing, a
// preview's result, the finish ("完成"). A command that the technician can
// undo gives back its record (null when it changed nothing); undoing the
// record gives the tooth's reference, its kind and the place back. After a
// command or an undo the set tells its listener once what changed; the
// page's displays then draw the set as it is and call nothing back.
//
// Previews are built on workers: StartPreview hands out a job (a copy of
// the reference and its arch, the build's generation); PreviewDone applies
// the job's result only while its generation is the tooth's newest, so a
// build started before a newer one, or before an undo of the tooth, is
// dropped.
//
// The set lives as long as its case model; the undo stack that holds its
// records is cleared before it goes (records hold the set, never a page).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CrownPartition.h"
#include "ToothPreviewBuild.h"
#include "ZtCutLine.h"
#include "ZtToothRef.h"
#include "ZtUndoData.h"

class SavedCutLines;
class ZtModel;

// The parts of a reference a point belongs to (a display's marker kinds).
enum MarkerKind : int
{
    MARKER_SIDE = 0,
    MARKER_FACC = 1,
    MARKER_MID = 2,
    MARKER_FEATURE = 3,
    MARKER_NONE = 4,  // no part (an object that is no marker of a display)
};

// Steps of the current reference.
enum ReferenceStep : int
{
    STEP_TOOTH_SIDE = 0,  // clicks add side points to the current tooth
    STEP_DONE = 4,        // the current reference is complete: clicks add nothing
};

namespace ztseg {

// A view direction as a tooth side keeps it for its point: unit, rootward
// (a jaw looked at through its open base gives directions that run from the
// roots to the crowns, turned here).
ZtVector SideDirection(const ZtToothRef& ref, const ZtVector& ray);

class ReferenceSet
{
public:
    // Where the technician stands: the current tooth (ZtFDI::GetID; -1 for
    // none), its chart row and the step.
    struct Place
    {
        int currentId = -1;
        bool supernumerary = false;
        int step = STEP_TOOTH_SIDE;
    };
    // A tooth's cut preview: its line and whether the line is closed.
    struct Preview
    {
        ZtCutLine line;
        bool closed = false;
    };
    // What the last solve said of a tooth it could not cut as clicked.
    struct CrownCheck
    {
        int id = 0;
        CrownStatus status = CrownStatus::Cut;
        int other = -1;     // the tooth whose crown holds its two points
        int gumClick = -1;  // the index of its side point on the gum
        double clickDistance = 0;
        ZtPoint where;      // where the mark goes
    };
    // What a command or an undo changed: the tooth (-1: any number of teeth).
    struct Change
    {
        int id = -1;
    };
    using Listener = std::function<void(const Change&)>;

    // The set of a case model (its references and saved cut lines); the
    // model holds it (ZtModel::Part): Of gives the one of a model.
    explicit ReferenceSet(ZtModel& model);
    static ReferenceSet& Of(ZtModel& model);
    // A set over a store and saved lines of the caller's (tests).
    ReferenceSet(ZtToothRefStore& refs, SavedCutLines& savedLines);
    ~ReferenceSet();
    ReferenceSet(const ReferenceSet&) = delete;
    ReferenceSet& operator=(const ReferenceSet&) = delete;

    // ----- the visit ---------------------------------------------------------------
    // The page opens: the chart's kinds from the references (a tooth of the
    // chart normal, a supernumerary position empty, unless a reference says
    // otherwise), the references as they are now kept for Revert, no
    // preview, no check; the place given. No notice.
    void Begin(const Place& place);
    // The previews of the saved cut lines: one per reference, not missing,
    // whose saved line fits its jaw.
    void LoadSavedPreviews();
    // The references as at Begin: those made since go, the others take their
    // contents of then (each stays the same object). One notice.
    void Revert();
    // The page ends: previews, checks and the copies of Begin go. No notice.
    void End();

    // ----- state ------------------------------------------------------------------
    ZtToothRefStore& Refs() const { return m_refs; }
    SavedCutLines& SavedLines() const { return m_saved; }
    const Place& GetPlace() const { return m_place; }
    // The view moves the technician (a chart click, Space, a jaw change):
    // no record, no notice.
    void SetPlace(const Place& place) { m_place = place; }
    void SetStep(int step) { m_place.step = step; }
    int KindOf(int id) const;
    const std::map<int, int>& Kinds() const { return m_kinds; }
    const std::map<int, Preview>& Previews() const { return m_previews; }
    const Preview* PreviewOf(int id) const;
    const std::vector<CrownCheck>& Checks() const { return m_checks; }
    void SetListener(Listener listener) { m_listener = std::move(listener); }
    // The tooth's reference, when it has one that is not marked missing.
    ZtToothRef* Live(int id) const;

    // ----- commands ---------------------------------------------------------------
    using Record = std::unique_ptr<ZtUndoData>;
    struct Click
    {
        Record record;           // null when the point was not taken
        bool taken = false;      // the point joined the tooth side
        bool sideFixed = false;  // ... and fixed it
    };
    // A side point clicked for the tooth `fdi` (its id ZtFDI::GetID) on a
    // vertex of `jaw`, the view looking along `ray`: the tooth's reference is
    // made (of the chart's kind) when it has none; the point joins its tooth
    // side unless the side is fixed or holds it already. A refused first
    // point leaves no reference.
    Click SideClick(const ZtFDI& fdi, ZtJaw* jaw, const ZtVertex& vertex, const ZtVector& ray);
    // A point of the tooth's reference moved from one vertex to another (a
    // drag; `ray` the view's direction): with `record`, the record of the
    // reference before it (the first move of a drag). Null also when no
    // point of that kind lies at `from`.
    Record MovePoint(int id, int kind, const ZtVertex& from, const ZtVertex& to, const ZtVector& ray, bool record);
    // The vertex joins the tooth's mid curve (where it lengthens it least;
    // while the curve is not fixed, anywhere on the tooth's jaw, the middle
    // of three points becoming its mid vertex). Null when refused.
    Record AddMidPoint(int id, const ZtVertex& vertex);
    // The point of that kind at the vertex leaves the tooth's reference.
    Record RemovePoint(int id, int kind, const ZtVertex& vertex);
    // The tooth side's two factors (the keys D, E, S, F); its curve follows. No record.
    void SetSideFactors(int id, double a, double b);
    // The tooth's reference goes (the chart's "清除"); the current tooth then
    // stands at its first step.
    Record Clear(int id);
    // The tooth is missing: its reference goes and a missing mark on `jaw`
    // takes its place, its kind missing. Record only when it had a reference.
    Record Missing(int id, ZtJaw* jaw);
    // A missing tooth is there again: its mark goes, its kind normal. No record.
    void RestoreMissing(int id);
    // A supernumerary position gets a tooth (kind normal) or loses it
    // (its reference goes, kind missing; record when it had a reference).
    void AddSupernumerary(int id);
    Record RemoveSupernumerary(int id);
    // The chart's kind of a tooth, and of its reference (no record).
    void SetKind(int id, int kind);
    // Each tooth of `moves` (in their order) passes its side points to the
    // tooth it names (a new reference of that tooth, the chart's kind, its
    // old reference gone): the chain of teeth after a tooth marked missing.
    // One record for every tooth it touches.
    Record MoveSides(const std::vector<std::pair<int, int>>& moves);
    // The current tooth's reference as "完成" and a jaw change leave it: one
    // without a fixed FACC goes, one without its feature points loses what
    // follows the tooth side. No record.
    void FinishCurrent();

    // ----- previews ---------------------------------------------------------------
    struct PreviewJob
    {
        int id = -1;
        std::uint64_t generation = 0;
        std::shared_ptr<ZtToothRef> reference;  // a copy, the build's own
        std::shared_ptr<ArchPreview> arch;      // the teeth of its jaw clicked so far
        double depth = 0;
    };
    // A new build of the tooth's preview (none without a reference).
    std::optional<PreviewJob> StartPreview(int id, double depth);
    // The tooth's preview goes (a check found that it holds no crown). One notice.
    void ForgetPreview(int id);
    // What a check found of a tooth, in place of its earlier check; every check goes. One notice.
    void SetCheck(const CrownCheck& check);
    void ClearChecks();
    // The build's result: the proposed points given to the tooth's reference,
    // its line kept as the tooth's preview, what the partition said kept as
    // its check. False (nothing changed) when a newer build of the tooth was
    // started, or the tooth changed by an undo, since the job began.
    bool PreviewDone(const PreviewJob& job, const ToothPreview& result);
    // Builds whose generation is current (tests).
    std::uint64_t Generation(int id) const;

    // ----- finish -----------------------------------------------------------------
    // The long work of Finish, run behind the wait dialog: false when the
    // user cancelled.
    using Wait = std::function<bool(const std::function<bool(const ZtCancelCheck&)>& work)>;
    // The crowns of each jaw solved once among all its teeth: every preview
    // takes its crown's line, a reference whose points left its crown (or
    // left incomplete) takes the crown's proposal, a tooth without a crown
    // loses its preview; the checks are those of this solve. False when the
    // user cancelled: nothing changed.
    // What a solve gave of one jaw's arch: its teeth as the partition took
    // them and the result.
    struct SolvedArch
    {
        const ZtJaw* jaw = nullptr;
        std::vector<CrownTooth> teeth;
        CrownPartitionResult cut;
    };
    // `log` gets the solves' lines, `solved` (when given) every arch solved.
    bool SolveArches(double depth, const Wait& wait, std::string* log = nullptr,
                     std::vector<SolvedArch>* solved = nullptr);
    // "完成" once the technician agreed: the current reference finished, the
    // references marking nothing dropped, and the saved cut lines become
    // the previews' lines (as lines "完成" made), every other saved line going.
    // A reference still incomplete goes too, with its preview when it has
    // one (the question named it): one such tooth never keeps the crown cut
    // from the rest of the case. Gives the teeth dropped.
    std::vector<int> Finish();

    // ----- the outside segmentation's answer ----------------------------------------
    struct AnswerTooth
    {
        std::unique_ptr<ZtToothRef> reference;
        bool found = false;
        ZtCutLine line;  // the preview's line of a found tooth
        bool closed = false;
    };
    // The answer replaces every reference and preview; the kinds of the teeth
    // follow it (a tooth not found missing, a found one normal unless the
    // chart gave it another kind). No record (the caller clears the undo).
    void TakeAnswer(std::vector<AnswerTooth> teeth);

private:
    friend class ReferenceRecord;
    // The record of a command on the tooth: undone, the tooth's reference is
    // as it is now (none with `absent`), and so are its kind and the place.
    Record RecordOf(int id, bool absent = false);
    // What an undo gives back.
    void Restore(int id, const std::optional<ZtToothRef>& ref, std::optional<int> kind, const Place& place);
    // The tooth's reference and preview go; the record of the reference
    // before (null when it had none).
    Record RemoveReference(int id);
    void Changed(int id);
    void DropPreview(int id);
    void ApplyProposal(ZtToothRef& ref, const ToothPreview& result);
    void KeepLine(int id, const ZtCutLine& line);
    void KeepCheck(const CrownCheck& check);

    ZtToothRefStore& m_refs;
    SavedCutLines& m_saved;
    Place m_place;
    std::map<int, int> m_kinds;
    std::map<int, Preview> m_previews;
    std::map<int, std::uint64_t> m_generations;  // the newest build (or undo) of each tooth
    std::uint64_t m_nextGeneration = 0;
    std::vector<CrownCheck> m_checks;
    std::vector<ZtToothRef> m_atBegin;
    Listener m_listener;
};

}  // namespace ztseg
