#include "ToolPageKit.h"

#include <chrono>
#include <future>
#include <thread>

#include <QApplication>

#include "ZtMeshRefresh.h"
#include "ZtMessageBox.h"
#include "ZtProgressMgr.h"
#include "ZtWait.h"
#include "ZtModel.h"
#include "ZtPage.h"
#include "ZtPageJaws.h"
#include "ZtResources.h"

const ToolPageRow* ToolPageRowOf(const ZtPage& page)
{
    const ZtRuntimeClass* cls = page.GetRuntimeClass();
    return cls ? FindToolPageByClass(cls->m_lpszClassName) : nullptr;
}

void ZtEntryJaws::Save(const ZtModel& model)
{
    const std::vector<ZtJaw*> jaws = model.GetJaws();
    const ZtJawPair<ZtJaw> pair = FindUpperAndLowerJaw(jaws);
    hasUpper = pair.upper != nullptr;
    hasLower = pair.lower != nullptr;
    SaveEntryJaws(jaws, upper, lower);
    if (pair.upper) upper.GetFace2ToothIndex() = pair.upper->GetFace2ToothIndex();
    if (pair.lower) lower.GetFace2ToothIndex() = pair.lower->GetFace2ToothIndex();
    upperReferences = ZtJawReferences(pair.upper);
    lowerReferences = ZtJawReferences(pair.lower);
}

void ZtEntryJaws::Restore(ZtModel& model) const
{
    const ZtJawPair<ZtJaw> pair = FindUpperAndLowerJaw(model.GetJaws());
    const auto give = [](ZtJaw* live, const ZtJaw& saved, bool has, const ZtJawReferences& references) {
        if (!live || !has) return;
        live->CopyGeometry(saved);
        live->GetFace2ToothIndex() = saved.GetFace2ToothIndex();
        if (references.GetJaw() == live) references.Restore();
        ZtRefreshMesh(*live, ZT_MESH_FACES);
    };
    give(pair.upper, upper, hasUpper, upperReferences);
    give(pair.lower, lower, hasLower, lowerReferences);
}

namespace {

std::function<void(ZtWait&)>& WaitHook()
{
    static std::function<void(ZtWait&)> hook;
    return hook;
}

// How long a page's work may take before the wait dialog shows.
constexpr auto kMoment = std::chrono::milliseconds(300);

}  // namespace

void ToolPageSetWaitHookForTest(std::function<void(ZtWait&)> hook) { WaitHook() = std::move(hook); }

bool ToolPageRunLong(ZtPage& page, const std::function<void(const ZtCancelCheck& cancelled)>& work)
{
    ZtProgressMgr& progress = ZtProgressMgr::GetInstance();
    const unsigned counter = progress.count();
    const ZtCancelCheck cancelled = [counter] { return ZtProgressMgr::GetInstance().IsCancelRequested(counter); };
    std::promise<void> ended;
    std::future<void> done = ended.get_future();
    std::thread worker([&] {
        work(cancelled);
        ended.set_value();
    });
    if (done.wait_for(kMoment) != std::future_status::ready)
    {
        ZtWait wait(counter, [&done] {
            done.wait();
            return true;
        }, true);
        if (QWidget* top = page.window()) wait.setParent(top, wait.windowFlags());
        if (WaitHook()) WaitHook()(wait);
        wait.DoModal();
    }
    worker.join();
    const bool stopped = progress.IsCancelRequested(counter);
    progress.uncount(counter);
    return !stopped;
}

void ToolPageTellCarried(const ZtCarryReport& report)
{
    if (!report.LostAny()) return;
    ShowWarn(QStringLiteral("删除的网格上有牙齿参考点：%1 颗牙的参考不再完整，%2 颗牙的参考已删除。撤销可恢复。")
                 .arg(report.shortened)
                 .arg(report.dropped));
}

BOOL InitToolPage(ZtPage& page, ZtEntryJaws* entryJaws)
{
    page.ZtPage::OnInitDialog();
    const ToolPageRow* row = ToolPageRowOf(page);
    if (!row) return TRUE;
    if (row->titleId) page.LoadTitle(row->titleId, 0);
    if (row->helpId) page.LoadHelpString(row->helpId);
    if (row->revert == ZtRevertKind::RestoreSavedJaws && entryJaws)
        if (const ZtModel* model = PageContext(page).GetModel()) entryJaws->Save(*model);
    return TRUE;
}

void RevertToolPage(ZtPage& page, const ZtEntryJaws* entryJaws)
{
    const ToolPageRow* row = ToolPageRowOf(page);
    if (!row) return;
    switch (row->revert)
    {
    case ZtRevertKind::UndoOncePerRecord: page.RevertUndoOncePerRecord(); break;
    case ZtRevertKind::UndoUntilEmpty: page.RevertUndoUntilEmpty(); break;
    case ZtRevertKind::RestoreSavedJaws:
        if (entryJaws)
            if (ZtModel* model = PageContext(page).GetModel()) entryJaws->Restore(*model);
        break;
    case ZtRevertKind::Own: break;
    }
}

ZtRuntimeClass* NextToolPage(const ZtPage& page)
{
    const ToolPageRow* row = ToolPageRowOf(page);
    return row && row->nextPage ? ZtRuntimeClass::FromName(row->nextPage) : nullptr;
}

BOOL PreTranslateToolPage(ZtPage& page, ZtMsg* msg)
{
    const ToolPageRow* row = ToolPageRowOf(page);
    const ToolPageKeys keys = row ? row->keys : ToolPageKeys::Base;
    if (keys == ToolPageKeys::AllKeys || keys == ToolPageKeys::EnterEscape)
        return page.PreTranslateKeys(msg, keys == ToolPageKeys::AllKeys);
    return page.ZtDialog::PreTranslateMessage(msg);
}

void RegisterPageStrings()
{
    for (const ToolPageRow& row : GetToolPageTable())
    {
        if (row.titleId && row.title) ZtStringTable::Register(row.titleId, row.title);
        if (row.helpId && row.help) ZtStringTable::Register(row.helpId, row.help);
    }
}

ToolPageWaitCursor::ToolPageWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

ToolPageWaitCursor::~ToolPageWaitCursor() { QApplication::restoreOverrideCursor(); }

void ToolPageAddEntity(ZtPage& page, ZtObject* object) { PageContext(page).AddEntity(object); }

void ToolPageRemoveEntity(ZtPage& page, ZtObject* object) { PageContext(page).RemoveEntity(object); }
