#include "ToolPageKit.h"

#include <QApplication>

#include "ZtMeshRefresh.h"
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
}

void ZtEntryJaws::Restore(ZtModel& model) const
{
    const ZtJawPair<ZtJaw> pair = FindUpperAndLowerJaw(model.GetJaws());
    const auto give = [](ZtJaw* live, const ZtJaw& saved, bool has) {
        if (!live || !has) return;
        live->CopyGeometry(saved);
        ZtRefreshMesh(*live, ZT_MESH_FACES);
    };
    give(pair.upper, upper, hasUpper);
    give(pair.lower, lower, hasLower);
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
