#pragma once
// The runner of a tool page's mesh edits: the page hands it an operation of
// platform/ops; the kit snapshots, runs, restores on failure, refreshes once
// and pushes the undo record (platform/meshedit). A page writes no undo
// record of its own for a mesh edit, refreshes no cache and takes no wait
// cursor. The page base (ToolPage.h) gives the rest of a page's frame;
// docs/adding-a-tool-page.md walks through a page.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <QObject>

#include "ToolPage.h"
#include "ZtCarryReferences.h"
#include "ZtMeshUndo.h"
#include "ZtOpResult.h"
#include "ZtModelEntities.h"
#include "ZtWaitCursor.h"
#include "ZtWinTypes.h"

class ZtCallReceiver;

// After an edit that carried a jaw's tooth references (ZtCarryJawEdit): one
// message when some reference lost points with the faces they were on, or
// went; nothing when every reference came through whole.
void ToolPageTellCarried(ToolPage& page, const ZtCarryReport& report);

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

// A page's background work that the user does not wait for (a tooth's cut
// preview), one line of it per key (a tooth): Start begins a new generation
// of the key and runs `work` on a worker, which touches nothing of the page,
// the view or the case model (it works on copies). What `work` returns runs
// on the user-interface thread after it, unless a newer generation of the
// key was started meanwhile or the helper was closed: a stale result is
// dropped. `settled` runs on the user-interface thread once for every start,
// after its result was applied or dropped (a lock the page took for the work
// goes with it).
class ToolPageBackground
{
public:
    using Apply = std::function<void()>;

    ToolPageBackground();
    // Closes.
    ~ToolPageBackground();
    ToolPageBackground(const ToolPageBackground&) = delete;
    ToolPageBackground& operator=(const ToolPageBackground&) = delete;

    // User-interface thread only.
    void Start(int key, std::function<Apply()> work, std::function<void()> settled = {});
    // Starts whose results are not yet applied or dropped.
    int Pending() const { return m_pending.load(); }
    // Waits until nothing is pending, applying results as they come (the
    // event loop runs meanwhile); false when `milliseconds` (negative: no
    // limit) passed first.
    bool Wait(int milliseconds);
    // Waits for the running workers; their results, and those of any later
    // start, are dropped (their `settled` still runs when it is reached).
    void Close();
    bool IsClosed() const { return m_closed.load(); }

private:
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void Join(bool all);

    std::map<int, std::uint64_t> m_generation;  // by key
    std::atomic<int> m_pending{0};
    std::vector<Worker> m_workers;
    std::unique_ptr<ZtCallReceiver> m_receiver;  // results arrive through its event queue
    std::atomic<bool> m_closed{false};
};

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
    // The record joins the caller's group of records (an edit that is one
    // undo step with records of the caller's own: a crown re-cut with its
    // cut line's record) instead of going onto the page's stack.
    std::vector<ZtUndoData*>* group = nullptr;
    // RunMeshesEdit: the meshes' snapshots, one per mesh in the order given,
    // taken by the caller while the meshes stood as they stand now (a worker
    // that prepared the edit took them there): the runner keeps them instead
    // of copying the meshes here. The runner takes its own when the count
    // does not match.
    std::vector<ZtMeshSnapshot>* snapshots = nullptr;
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
ToolPageEditResult RunMeshEdit(ToolPage& page, ZtMesh& mesh, ZtMeshSnapshot::Kind kind, const ToolPageMeshOp& op,
                               const ToolPageEditOptions& options = {});

// A live preview of an edit (a drag that re-solves on each mouse move): the
// first call begins `preview` on the mesh (one snapshot), every call puts the
// mesh back to it and runs the operation again on the live mesh, refreshed
// from its changes and redrawn. A failed run leaves the mesh as at the start.
ToolPageEditResult PreviewMeshEdit(ToolPage& page, ZtMeshPreview& preview, ZtMesh& mesh, ZtMeshSnapshot::Kind kind,
                                   const ToolPageMeshOp& op);
// Ends the preview keeping the mesh: its snapshot becomes the page's undo
// record. False when no preview ran.
bool CommitMeshPreview(ToolPage& page, ZtMeshPreview& preview);
// Ends the preview putting the mesh back, redrawn.
void CancelMeshPreview(ToolPage& page, ZtMeshPreview& preview);

// One operation that edits several meshes at once (the collision page moves
// pairs of teeth apart, the adjacent repair closes both teeth of a pair) as
// one step: every mesh's snapshot is taken, the operation runs here on the
// meshes themselves, each mesh whose geometry changed is refreshed from the
// declared changes (at least its positions), and one record (ZtMeshUndoData)
// holds the snapshots of the meshes that changed. A failure puts every mesh
// back.
using ToolPageMeshesOp = std::function<ZtOpResult()>;
ToolPageEditResult RunMeshesEdit(ToolPage& page, const std::vector<ZtMesh*>& meshes, ZtMeshSnapshot::Kind kind,
                                 const ToolPageMeshesOp& op, const ToolPageEditOptions& options = {});
// The same through a page's context (a page's rules object that holds the
// context, not the page; its undo is the page's).
ToolPageEditResult RunMeshesEdit(ToolPageContext& context, const std::vector<ZtMesh*>& meshes,
                                 ZtMeshSnapshot::Kind kind, const ToolPageMeshesOp& op,
                                 const ToolPageEditOptions& options = {});

// The mesh of the page's newest undo record of a mesh edit (the one its Undo
// puts back next); null when the newest record is no mesh edit.
ZtMesh* NewestMeshEdit(const ToolPage& page);

// Keeps the user's undo within `count` records: the oldest ones leave the
// user's reach, and only a cancel of the page takes them back (sealed, one
// geometry per mesh kept).
void ToolPageKeepUndoWithin(ToolPage& page, std::size_t count);

// The view redrawn after a page changed what it shows (the 3D view; with
// `tree`, the object tree too).
void ToolPageRedraw(ToolPage& page, bool tree = false);
