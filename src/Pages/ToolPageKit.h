#pragma once
// What every tool page does through the page table (ToolPageTable.h): the
// frame part of its OnInitDialog, its RevertAll, its GetNextPage and its
// PreTranslateMessage, each looked up by the page's class name, so that a
// page restates none of its row:
//
//   BOOL MyPage::OnInitDialog() { InitToolPage(*this, &m_entryJaws); ...own start-up...; return TRUE; }
//   void MyPage::RevertAll() { RevertToolPage(*this, &m_entryJaws); }
//   ZtRuntimeClass* MyPage::GetNextPage() const { return NextToolPage(*this); }
//   BOOL MyPage::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }
//
// Pages whose row says RestoreSavedJaws keep a ZtEntryJaws member and pass
// it; the others pass nothing. Pages whose row says Own write their own
// RevertAll; those whose keys are Accelerators or PageSpecific their own
// PreTranslateMessage.
//
// Mesh edits of the pages go through RunMeshEdit (below): the page hands it
// an operation of platform/ops; the kit snapshots, runs, restores on failure,
// refreshes once and pushes the undo record (platform/meshedit). A page
// writes no undo record of its own for a mesh edit, refreshes no cache and
// takes no wait cursor. docs/adding-a-tool-page.md walks through a page.
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "ToolPageContext.h"
#include "ToolPageTable.h"
#include "ZtCarryReferences.h"
#include "ZtMeshUndo.h"
#include "ZtOpResult.h"
#include "ZtModelEntities.h"
#include "ZtWaitCursor.h"
#include "ZtWinTypes.h"

class ZtPage;
class ZtModel;
struct ZtRuntimeClass;
struct ZtMsg;

// The page's row; nullptr for a class that is not in the table.
const ToolPageRow* ToolPageRowOf(const ZtPage& page);

// The saved upper and lower jaw of a page that gives the jaws back on revert:
// copies taken when the page opens (both jaws made visible first, upper first).
struct ZtEntryJaws
{
    ZtJaw upper;
    ZtJaw lower;
    bool hasUpper = false;  // the case had that jaw when the page opened
    bool hasLower = false;
    ZtJawReferences upperReferences;  // their tooth references then
    ZtJawReferences lowerReferences;

    void Save(const ZtModel& model);
    // The upper and lower jaw of the model take the saved geometry, face
    // labels and tooth references (a jaw the case lacked or lacks is
    // skipped), each refreshed. Nothing else changes.
    void Restore(ZtModel& model) const;
};

// After an edit that carried a jaw's tooth references (ZtCarryJawEdit): one
// message when some reference lost points with the faces they were on, or
// went; nothing when every reference came through whole.
void ToolPageTellCarried(const ZtCarryReport& report);

// The frame part of OnInitDialog: the page base's initialisation, title and
// help from the table, and, when the row says RestoreSavedJaws, the entry
// jaws of the page's main window's case. Selection types are set by the page
// host when it opens the page. TRUE.
BOOL InitToolPage(ZtPage& page, ZtEntryJaws* entryJaws = nullptr);
// RevertAll as the row says: the page's Undo once per record, until the stack
// is empty, or the entry jaws given back (the undo stack is left alone).
void RevertToolPage(ZtPage& page, const ZtEntryJaws* entryJaws = nullptr);
// The run-time class of the row's next page, nullptr for none.
ZtRuntimeClass* NextToolPage(const ZtPage& page);
// The page context's AddEntity and RemoveEntity (ToolPageContext.h).
class ZtObject;
void ToolPageAddEntity(ZtPage& page, ZtObject* object);
void ToolPageRemoveEntity(ZtPage& page, ZtObject* object);
// The row's key handling: all keys or Enter and Escape straight to their
// control, else the page base's pre-translation.
BOOL PreTranslateToolPage(ZtPage& page, ZtMsg* msg);

// A page's work that can take longer than a moment (a mesh operation on a
// large jaw, CGAL's fill of a large hole): it runs on a worker; when it has
// not ended within a moment, the wait dialog shows with "取消", which asks it
// to stop (the work passes `cancelled` to its operations, which ask it
// between their steps). The user-interface thread waits, answering the
// dialog; the work must not touch what the view shows or the case model (it
// works on copies the page takes in after). False when the user cancelled.
class ZtWait;
bool ToolPageRunLong(ZtPage& page, const std::function<void(const ZtCancelCheck& cancelled)>& work);
// Called with the wait dialog before it shows (tests press its buttons).
void ToolPageSetWaitHookForTest(std::function<void(ZtWait&)> hook);
// How long work may run before the wait dialog shows (300 ms; 0: the dialog
// shows for work of any length, as tests want it).
void ToolPageSetWaitDelayForTest(std::chrono::milliseconds delay);

// ---------------------------------------------------------------- mesh edits

// One mesh operation as a page hands it to the runner: it edits `mesh` and
// answers with its result (ZtOpResult.h: status, declared changes, log line,
// where the faces came from); `cancelled` is the wait dialog's question for
// an operation that asks between its steps. The page captures its options
// and whatever else of the result it wants to read afterwards.
using ToolPageMeshOp = std::function<ZtOpResult(ZtMesh& mesh, const ZtCancelCheck& cancelled)>;

struct ToolPageEditOptions
{
    // Shown when the operation fails (a warning, or an error message box
    // when `failIsError`); nothing is shown when null.
    const char* failText = nullptr;
    bool failIsError = false;
    // Long work (a repair, the fill of a large hole): the operation runs on a
    // copy of the mesh on a worker, with the wait dialog's "取消"
    // (ToolPageRunLong); the mesh takes the copy when it succeeded. Otherwise
    // it runs on the mesh itself, here.
    bool cancellable = false;
    // The operation only appends faces and vertices after the old ones (a
    // fill, a bridge): a jaw's labels and references stay where they are.
    // Otherwise they are carried by the result's face-origin map, and go
    // without one (ZtCarryJawEdit).
    bool appendsOnly = false;
    // The operation moves the vertices it keeps (the simplification): carried
    // references go to the nearest vertex.
    bool verticesMove = false;
    // What the page's controls show of the edit, given back after its undo
    // has put the mesh back (a split's region, a tooth's gizmo); the record
    // keeps it. Nothing for most pages.
    std::function<void()> afterUndo;
};

enum class ToolPageEditOutcome
{
    Changed,    // the mesh changed: refreshed, one undo record pushed
    Unchanged,  // the operation succeeded with nothing to do: no record
    Failed,     // the mesh as it was, the page's text shown
    Cancelled,  // the user stopped it: the mesh as it was, nothing shown
};

struct ToolPageEditResult
{
    ToolPageEditOutcome outcome = ToolPageEditOutcome::Unchanged;
    ZtOpResult op;          // the operation's result (Cancelled: empty)
    ZtCarryReport carried;  // a jaw's references through the edit

    bool Changed() const { return outcome == ToolPageEditOutcome::Changed; }
    bool Succeeded() const { return outcome == ToolPageEditOutcome::Changed || outcome == ToolPageEditOutcome::Unchanged; }
};

// The one way a page edits a mesh: takes a snapshot of `kind` (Positions when
// only vertices move, Geometry where faces change: it keeps a jaw's labels
// and references too), holds the wait cursor, runs the operation and logs
// its line. Failure: the mesh is put back and the page's text shown. Success
// with a change: the jaw's references and labels carried, one refresh from
// the declared changes (ZtRefreshMesh), one ZtMeshUndoData of the snapshot
// pushed on the page's stack, a lost reference told, the view redrawn.
ToolPageEditResult RunMeshEdit(ZtPage& page, ZtMesh& mesh, ZtMeshSnapshot::Kind kind, const ToolPageMeshOp& op,
                               const ToolPageEditOptions& options = {});

// A live preview of an edit (a drag that re-solves on each mouse move): the
// first call begins `preview` on the mesh (one snapshot), every call puts the
// mesh back to it and runs the operation again on the live mesh, refreshed
// from its changes and redrawn. A failed run leaves the mesh as at the start.
ToolPageEditResult PreviewMeshEdit(ZtPage& page, ZtMeshPreview& preview, ZtMesh& mesh, ZtMeshSnapshot::Kind kind,
                                   const ToolPageMeshOp& op);
// Ends the preview keeping the mesh: its snapshot becomes the page's undo
// record. False when no preview ran.
bool CommitMeshPreview(ZtPage& page, ZtMeshPreview& preview);
// Ends the preview putting the mesh back, redrawn.
void CancelMeshPreview(ZtPage& page, ZtMeshPreview& preview);

// The undo record the runner pushes: the mesh's snapshot, then the page's
// after-undo step.
class ToolPageEditRecord : public ZtMeshUndoData
{
public:
    ToolPageEditRecord(ZtMesh* mesh, ZtMeshSnapshot snapshot, std::function<void()> afterUndo)
        : ZtMeshUndoData(mesh, std::move(snapshot)), m_afterUndo(std::move(afterUndo))
    {
    }
    void Undo() override
    {
        ZtMeshUndoData::Undo();
        if (m_afterUndo) m_afterUndo();
    }

private:
    std::function<void()> m_afterUndo;
};

// One operation that edits several meshes at once (the collision page moves
// pairs of teeth apart) as one step: every mesh's snapshot is taken, the
// operation runs here on the meshes themselves, each mesh whose geometry
// changed is refreshed from the declared changes (at least its positions),
// and one record holds every snapshot. A failure puts every mesh back.
using ToolPageMeshesOp = std::function<ZtOpResult()>;
ToolPageEditResult RunMeshesEdit(ZtPage& page, const std::vector<ZtMesh*>& meshes, ZtMeshSnapshot::Kind kind,
                                 const ToolPageMeshesOp& op, const ToolPageEditOptions& options = {});

// The record of RunMeshesEdit: the meshes it holds go back (each refreshed),
// then the page's after-undo step. A mesh that dies before the undo (a tooth
// deleted while the page is open) is forgotten: the undo gives back the
// others.
class ToolPageMeshesRecord : public ZtUndoData, private ZtMeshDeathListener
{
public:
    ToolPageMeshesRecord(std::vector<std::pair<ZtMesh*, ZtMeshSnapshot>> saved, std::function<void()> afterUndo);
    void Undo() override;
    int GetMeshCount() const { return int(m_saved.size()); }
    bool Holds(const ZtMesh* mesh) const;

private:
    void OnMeshDeath(const ZtMesh* mesh) override;

    std::vector<std::pair<ZtMesh*, ZtMeshSnapshot>> m_saved;
    std::function<void()> m_afterUndo;
};

// Edits of several meshes as one undo step (a press that works on every
// tooth): the records RunMeshEdit pushes while the group lives become one
// record when it ends (undone newest first); one record stays as it is.
class ToolPageEditGroup
{
public:
    explicit ToolPageEditGroup(ZtPage& page);
    ~ToolPageEditGroup();
    ToolPageEditGroup(const ToolPageEditGroup&) = delete;
    ToolPageEditGroup& operator=(const ToolPageEditGroup&) = delete;

private:
    ZtPage& m_page;
    std::size_t m_start;
};

// The mesh of the page's newest undo record of a mesh edit (the one its Undo
// puts back next); null when the newest record is no mesh edit.
ZtMesh* NewestMeshEdit(const ZtPage& page);

// The view redrawn after a page changed what it shows (the 3D view; with
// `tree`, the object tree too).
void ToolPageRedraw(ZtPage& page, bool tree = false);


// Puts every title and help text of the table into the string table.
void RegisterPageStrings();
