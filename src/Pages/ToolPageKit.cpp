/*
 * Runs a tool page's mesh edits, its long work and its background work around the undo stack and
 * the wait dialog. ToolPageRunLong runs work on a worker thread while the user-interface thread
 * spins a short event loop, then shows a modal wait dialog tied to a progress counter. RunMeshEdit
 * hands cancellable edits to it: the snapshot and the edited copy are made on the worker, and the
 * copy moves into the live mesh on success. RunMeshEdit, RunMeshesEdit and the preview functions
 * follow one sequence: snapshot, run, log, restore on failure, carry references, refresh, push one
 * undo record, redraw. ToolPageBackground keeps a generation count per key, so only the newest
 * start of a key applies its result, which arrives through its own call receiver.
 */
#include "ToolPageKit.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "ZtLogger.h"
#include "ZtMessageRouter.h"
#include "ZtModel.h"
#include "ZtMeshRefresh.h"
#include "ZtProgressMgr.h"
#include "ZtWait.h"

namespace {

// A function-local static, so the hook exists on first use. It stays empty unless a test sets it,
// and ToolPageRunLong calls it only when it is set.
std::function<void(ZtWait&)>& WaitHook()
{
    static std::function<void(ZtWait&)> hook;
    return hook;
}

// How long a page's work may take before the wait dialog shows.
constexpr auto kMoment = std::chrono::milliseconds(300);

// A changeable copy of kMoment for tests. A zero or negative value skips the grace loop in
// ToolPageRunLong, so the dialog shows at once.
std::chrono::milliseconds& Moment()
{
    static std::chrono::milliseconds moment = kMoment;
    return moment;
}

}  // namespace

// Both setters replace process-wide state that every later ToolPageRunLong reads, until they are
// set again.
void ToolPageSetWaitHookForTest(std::function<void(ZtWait&)> hook) { WaitHook() = std::move(hook); }
void ToolPageSetWaitDelayForTest(std::chrono::milliseconds delay) { Moment() = delay; }

bool ToolPageRunLong(ZtPage& page, const std::function<void(const ZtCancelCheck& cancelled)>& work)
{
    ZtProgressMgr& progress = ZtProgressMgr::GetInstance();
    // This value identifies the run to the progress manager, both for cancel queries and for the
    // dialog. It is handed back with uncount only after the worker has joined.
    const unsigned counter = progress.count();
    // The check captures only the counter, by value, so the worker can call it from its own thread
    // without reading this frame.
    const ZtCancelCheck cancelled = [counter] { return ZtProgressMgr::GetInstance().IsCancelRequested(counter); };
    std::promise<void> ended;
    std::future<void> done = ended.get_future();
    // finished lets the user-interface thread skip both the loop and the dialog when the work
    // ended first. The future `done` is what the dialog blocks on.
    std::atomic<bool> finished{false};
    ZtCallReceiver receiver;  // the worker's word that it ended, on this thread
    QEventLoop moment;
    // Everything is captured by reference. That holds only because worker.join() below runs before
    // any of these locals leave scope, on both the dialog path and the quick path.
    std::thread worker([&] {
        work(cancelled);
        finished = true;
        ended.set_value();
        // The posted quit wakes the grace loop on this thread when the work ends within the
        // moment. If that loop has already ended, the quit finds nothing running.
        ZtPostCall(&receiver, [&moment] { moment.quit(); });
    });
    // For a moment the window goes on drawing and answering (what the user
    // does meanwhile waits its turn, nothing is lost); work that takes longer
    // gets the wait dialog.
    if (Moment().count() > 0 && !finished)
    {
        // The timer ends the loop after the moment if the work is still running; whichever comes
        // first, the timer or the worker's post, quits it.
        QTimer::singleShot(Moment(), &moment, [&moment] { moment.quit(); });
        // Excluding user input keeps clicks and keys queued while the window still paints, so no
        // user action reaches a mesh the worker may be reading.
        moment.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Checked again after the loop: work that finished during the moment never gets the dialog.
    if (!finished)
    {
        // The dialog's callable blocks on the same future the worker fulfils, so the dialog waits
        // for the same end that the join below waits for.
        ZtWait wait(counter, [&done] {
            done.wait();
            return true;
        }, true);
        // Reparented to the page's top-level window, keeping the dialog's own window flags.
        if (QWidget* top = page.window()) wait.setParent(top, wait.windowFlags());
        if (WaitHook()) WaitHook()(wait);
        wait.DoModal();
    }
    // Joined on every path. When the dialog was skipped, the work has already ended and the join
    // returns promptly.
    worker.join();
    // The cancel state is read before uncount releases the counter. The function returns true
    // unless a cancel was requested for this run.
    const bool stopped = progress.IsCancelRequested(counter);
    progress.uncount(counter);
    return !stopped;
}

// ---------------------------------------------------------------- background work

ToolPageBackground::ToolPageBackground() : m_receiver(std::make_unique<ZtCallReceiver>()) {}

// Close joins every worker before the receiver is reset, so no worker can still post to a receiver
// that is gone.
ToolPageBackground::~ToolPageBackground()
{
    Close();
    // Results still queued for the receiver go with it.
    m_receiver.reset();
}

// Example: two starts on key 5 get generations 1 and 2. When the first result arrives, 1 does not
// equal 2, so it is dropped, but its settled still runs.
void ToolPageBackground::Start(int key, std::function<Apply()> work, std::function<void()> settled)
{
    // std::map::operator[] makes a zero entry for a new key, so the first start of any key gets
    // generation 1.
    const std::uint64_t generation = ++m_generation[key];
    // Counted before the thread exists, so Pending and Wait see it at once. The posted call takes
    // it off again on the receiver's thread.
    ++m_pending;
    // Reaps finished workers on each start, so the list holds mostly workers that are still
    // running.
    Join(false);
    auto done = std::make_shared<std::atomic<bool>>(false);
    ZtCallReceiver* receiver = m_receiver.get();
    std::thread worker([this, key, generation, work = std::move(work), settled = std::move(settled), done, receiver] {
        // Once closed, the work is skipped and an empty Apply is posted, so settled still runs for
        // this start.
        Apply apply = m_closed ? Apply() : work();
        // The posted call compares against m_generation on the receiver's thread. The worker
        // itself only carries its own copy of the generation.
        ZtPostCall(receiver, [this, key, generation, apply = std::move(apply), settled] {
            --m_pending;
            // This worker may not have stored done yet, so it can stay listed until a later Join.
            Join(false);
            // Applied only when the helper is open, the Apply is non-empty, and no newer start of
            // the key came meanwhile.
            if (!m_closed && apply && generation == m_generation[key]) apply();
            if (settled) settled();
        });
        // done is stored after the post. A Join that sees it set waits only for the thread's last
        // steps.
        done->store(true);
    });
    m_workers.push_back({std::move(worker), done});
}

// With all, every worker is joined, blocking on any that are running. Otherwise only workers whose
// done flag is set are joined and erased.
void ToolPageBackground::Join(bool all)
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (all || it->done->load()) {
            if (it->thread.joinable()) it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

// Each pass processes events for up to 5 ms, so posted results apply here, then sleeps 1 ms if
// work is still pending. A negative limit never times out. Wait(0) with work pending returns false
// after at most one pass.
bool ToolPageBackground::Wait(int milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (m_pending.load() > 0) {
        if (milliseconds >= 0 && std::chrono::steady_clock::now() > until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (m_pending.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Reaps the workers whose results have arrived.
    Join(false);
    return true;
}

// The flag is set before joining, so a worker that has not yet reached work() skips it. A worker
// already inside work() is waited for in full.
void ToolPageBackground::Close()
{
    m_closed = true;
    Join(true);
}

// Nothing is shown unless something was lost. The warning's two numbers are report.shortened and
// then report.dropped.
void ToolPageTellCarried(ToolPage& page, const ZtCarryReport& report)
{
    if (!report.LostAny()) return;
    page.Context().ShowWarn(QStringLiteral("删除的网格上有牙齿参考点：%1 颗牙的参考不再完整，%2 颗牙的参考已删除。撤销可恢复。")
                                .arg(report.shortened)
                                .arg(report.dropped)
                                .toStdString());
}

// ---------------------------------------------------------------- mesh edits

void ToolPageRedraw(ToolPage& page, bool tree) { page.Context().Redraw(true, tree); }

namespace {

// A null failText shows nothing; failIsError chooses an error over a warning.
void ShowEditFailure(ToolPageContext& context, const ToolPageEditOptions& options)
{
    if (!options.failText) return;
    if (options.failIsError) context.ShowError(options.failText);
    else context.ShowWarn(options.failText);
}

// An empty log line is skipped. An ok result logs at info level, any other result as a warning.
void LogEdit(const ZtOpResult& result)
{
    if (result.log.empty()) return;
    if (result.IsOk()) ZT_LOG_INFO(ztlog::Morvik(), result.log);
    else ZT_LOG_WARN(ztlog::Morvik(), result.log);
}

// The record of an edit, on the page's stack or in the caller's group.
void PushEditRecord(ToolPageContext& context, ZtUndoData* record, const ToolPageEditOptions& options)
{
    // With a group, the caller decides when the record reaches a stack; without one, it goes
    // straight onto the page's undo stack.
    if (options.group)
        options.group->push_back(record);
    else
        context.AddUndoData(record);
}

// A jaw's labels and the case's references on it through a change of its face list.
ZtCarryReport CarryAfterEdit(ToolPageContext& context, ZtMesh& mesh, const ZtMeshSnapshot& before, const ZtOpResult& result,
                             const ToolPageEditOptions& options)
{
    // An empty report unless all of these hold: the mesh is a jaw, the operation does more than
    // append, faces changed, and the snapshot is Geometry, which holds the face-to-tooth map.
    auto* jaw = dynamic_cast<ZtJaw*>(&mesh);
    if (!jaw || options.appendsOnly || !(result.changes & ZT_MESH_FACES) || before.GetKind() != ZtMeshSnapshot::Geometry)
        return {};
    ZtToothRefStore none;  // a page without a case carries the labels only
    ZtModel* model = context.GetModel();
    // Vertices count as moved when either the options or the operation's result say so.
    return ZtCarryJawEdit(model ? model->GetReferences() : none, *jaw, before.GetGeometry(), before.GetFace2Tooth(), result.faceSource,
                          options.verticesMove || result.verticesMoved);
}

}  // namespace

// The cancellable path edits a copy on a worker. The other path edits the live mesh here. Both
// then share the logging, failure, carry, refresh and record steps, and the message and redraw
// after the wait cursor is released.
ToolPageEditResult RunMeshEdit(ToolPage& page, ZtMesh& mesh, ZtMeshSnapshot::Kind kind, const ToolPageMeshOp& op,
                               const ToolPageEditOptions& options)
{
    ToolPageEditResult out;
    // Read once and passed into the snapshot on both paths.
    ZtToothRefStore* refs = page.Context().CaseReferences();
    ZtMeshSnapshot before;
    {
        // The cursor covers the snapshot, operation, refresh and record. It is released before the
        // failure message and the redraw.
        const ZtWaitCursor wait;
        if (options.cancellable)
        {
            // The worker takes the undo snapshot and edits a copy, both made
            // there (on a large scan each costs as much as many frames):
            // while the wait dialog shows, the view still paints the mesh,
            // which nothing changes meanwhile.
            ZtMesh work;
            // On cancel, the result is emptied and the function returns. The live mesh was never
            // touched, because only `work` was edited.
            if (!ToolPageRunLong(page, [&](const ZtCancelCheck& cancelled) {
                    // The mesh's adjacency first (a cache of its own, safe
                    // here): the snapshot and the copy share it.
                    (void)mesh.GetTopology();
                    // Written on the worker and read on this thread only after ToolPageRunLong has
                    // joined it.
                    before = ZtMeshSnapshot(mesh, kind, refs);
                    work = mesh;
                    out.op = op(work, cancelled);
                    // The edited mesh's adjacency, made here too: it moves in with it.
                    if (out.op.IsOk() && out.op.changes != ZT_MESH_UNCHANGED) (void)work.GetTopology();
                }))
            {
                out.op = {};
                out.outcome = ToolPageEditOutcome::Cancelled;
                return out;
            }
            // The live mesh takes the copy only on success with a change. On failure it was never
            // edited, which is why the restore below is skipped for this path.
            if (out.op.IsOk() && out.op.changes != ZT_MESH_UNCHANGED) mesh.CopyGeometry(std::move(work));
        }
        else
        {
            // The snapshot and the operation run on the live mesh on this thread, with an empty
            // cancel check.
            before = ZtMeshSnapshot(mesh, kind, refs);
            out.op = op(mesh, {});
        }
        LogEdit(out.op);
        if (!out.op.IsOk())
        {
            // The operation promises the mesh as it was; a failure here never
            // leaves a half edit behind.
            if (!options.cancellable) before.Restore(mesh);
            out.outcome = ToolPageEditOutcome::Failed;
        }
        else if (out.op.changes != ZT_MESH_UNCHANGED)
        {
            out.carried = CarryAfterEdit(page.Context(), mesh, before, out.op, options);
            // The references flag is added only when the carry touched any reference. For example,
            // carried.references == 2 adds ZT_MESH_REFERENCES to the operation's own changes.
            ZtRefreshMesh(mesh, out.op.changes | (out.carried.references > 0 ? ZT_MESH_REFERENCES : 0u));
            // The snapshot moves into the record, and the raw pointer goes to the group or the
            // page's stack.
            PushEditRecord(page.Context(), new ZtMeshUndoData(&mesh, std::move(before), options.afterUndo), options);
            out.outcome = ToolPageEditOutcome::Changed;
        }
    }
    if (out.outcome == ToolPageEditOutcome::Failed)
    {
        ShowEditFailure(page.Context(), options);
        return out;
    }
    // A success without a change draws nothing.
    if (out.Changed()) ToolPageRedraw(page);
    ToolPageTellCarried(page, out.carried);
    return out;
}

// Calling again on the same mesh restores the preview's snapshot first, so every run starts from
// the state at Begin. A different mesh begins a new preview. The view is redrawn on every outcome.
// No undo record is made and no cursor is taken.
ToolPageEditResult PreviewMeshEdit(ToolPage& page, ZtMeshPreview& preview, ZtMesh& mesh, ZtMeshSnapshot::Kind kind,
                                   const ToolPageMeshOp& op)
{
    ToolPageEditResult out;
    if (preview.GetMesh() == &mesh) preview.Restore();
    else preview.Begin(&mesh, kind, page.Context().CaseReferences());
    out.op = op(mesh, {});
    if (!out.op.IsOk())
    {
        // Only failures are logged on this path.
        LogEdit(out.op);
        preview.Restore();
        out.outcome = ToolPageEditOutcome::Failed;
    }
    else if (out.op.changes != ZT_MESH_UNCHANGED)
    {
        ZtRefreshMesh(mesh, out.op.changes);
        out.outcome = ToolPageEditOutcome::Changed;
    }
    ToolPageRedraw(page);
    return out;
}

bool CommitMeshPreview(ToolPage& page, ZtMeshPreview& preview)
{
    std::unique_ptr<ZtMeshUndoData> record = preview.Commit();
    // With no record from Commit, the page gets nothing.
    if (!record) return false;
    page.AddUndoData(record.release());
    return true;
}

void CancelMeshPreview(ToolPage& page, ZtMeshPreview& preview)
{
    // An inactive preview has nothing to restore or redraw.
    if (!preview.IsActive()) return;
    preview.Cancel();
    ToolPageRedraw(page);
}

ToolPageEditResult RunMeshesEdit(ToolPage& page, const std::vector<ZtMesh*>& meshes, ZtMeshSnapshot::Kind kind,
                                 const ToolPageMeshesOp& op, const ToolPageEditOptions& options)
{
    return RunMeshesEdit(page.Context(), meshes, kind, op, options);
}

ToolPageEditResult RunMeshesEdit(ToolPageContext& context, const std::vector<ZtMesh*>& meshes,
                                 ZtMeshSnapshot::Kind kind, const ToolPageMeshesOp& op,
                                 const ToolPageEditOptions& options)
{
    ToolPageEditResult out;
    ZtMeshUndoData::Saved saved;
    std::vector<std::uint64_t> stamps;
    // Snapshots are taken from the caller only when the counts match; e.g. 3 meshes and 2
    // snapshots make the runner take its own. Null meshes are skipped, and each used entry is
    // moved out of the caller's vector.
    const bool given = options.snapshots && options.snapshots->size() == meshes.size();
    for (size_t k = 0; k < meshes.size(); ++k)
        if (ZtMesh* mesh = meshes[k])
        {
            saved.emplace_back(mesh, given ? std::move((*options.snapshots)[k])
                                           : ZtMeshSnapshot(*mesh, kind, context.CaseReferences()));
            // The geometry stamp taken before the operation shows which meshes it touched,
            // whatever op.changes declares.
            stamps.push_back(mesh->GetGeometryStamp());
        }
    {
        const ZtWaitCursor wait;
        out.op = op();
        LogEdit(out.op);
        bool changed = false;
        // Changed is judged from the stamps, not from op.changes.
        for (size_t k = 0; k < saved.size(); ++k) changed = changed || saved[k].first->GetGeometryStamp() != stamps[k];
        if (!out.op.IsOk())
        {
            for (size_t k = 0; k < saved.size(); ++k)
                if (saved[k].first->GetGeometryStamp() != stamps[k]) saved[k].second.Restore(*saved[k].first);
            out.outcome = ToolPageEditOutcome::Failed;
        }
        else if (changed)
        {
            // Positions are always included, because a moved stamp is the only evidence of what
            // changed.
            const ZtMeshChanges changes = out.op.changes | ZT_MESH_POSITIONS;
            ZtMeshUndoData::Saved kept;
            for (size_t k = 0; k < saved.size(); ++k)
                if (saved[k].first->GetGeometryStamp() != stamps[k])
                {
                    ZtRefreshMesh(*saved[k].first, changes);
                    // Snapshots of unchanged meshes are dropped. For example, with 2 meshes of
                    // which 1 moved, the record holds 1 entry.
                    kept.push_back(std::move(saved[k]));
                }
            PushEditRecord(context, new ZtMeshUndoData(std::move(kept), options.afterUndo), options);
            out.outcome = ToolPageEditOutcome::Changed;
        }
    }
    if (out.outcome == ToolPageEditOutcome::Failed) ShowEditFailure(context, options);
    if (out.Changed()) context.Redraw(true, false);
    return out;
}

// Loops, sealing the oldest record each pass, while the undo count is above `count`.
void ToolPageKeepUndoWithin(ToolPage& page, std::size_t count)
{
    while (page.GetUndoCount() > count) page.SealOldestUndoData();
}

// Only the newest record is examined, so an older mesh edit under a record of another kind gives
// null.
ZtMesh* NewestMeshEdit(const ToolPage& page)
{
    const std::vector<ZtUndoData*>& records = page.GetUndoRecords();
    if (records.empty()) return nullptr;
    auto* record = dynamic_cast<ZtMeshUndoData*>(records.back());
    return record ? record->GetMesh() : nullptr;
}
