#include "ToolPage.h"

#include "ZtModel.h"
#include "ZtResources.h"

namespace {

// The last jaw of a side in model order (the one the pages work on).
ZtJaw* LastJaw(const ZtModel& model, bool up)
{
    ZtJaw* last = nullptr;
    for (ZtJaw* jaw : model.GetJaws())
        if (jaw->IsUp() == up) last = jaw;
    return last;
}

}  // namespace

// ---------------------------------------------------------------- the page

ToolPage::ToolPage() : m_ownContext(&GetUndoStack()), m_context(&m_ownContext) {}

ToolPage::~ToolPage() = default;

const ToolPageRow* ToolPage::PageRow() const
{
    const ZtRuntimeClass* cls = GetRuntimeClass();
    return cls ? FindToolPageByClass(cls->m_lpszClassName) : nullptr;
}

UINT ToolPage::GetTemplateId()
{
    const ToolPageRow* row = PageRow();
    return row ? row->templateId : 0;
}

BOOL ToolPage::OnInitDialog()
{
    ZtPage::OnInitDialog();
    const ToolPageRow* row = PageRow();
    if (!row) return TRUE;
    if (row->titleId) LoadTitle(row->titleId, 0);
    if (row->helpId) LoadHelpString(row->helpId);
    // The jaws these pages rebuild are both shown (upper first).
    if (row->revert == ZtRevertKind::RestoreSavedJaws)
        if (const ZtModel* model = Context().GetModel())
            for (bool up : {true, false})
                if (ZtJaw* jaw = LastJaw(*model, up)) jaw->SetVisible(true);
    return TRUE;
}

void ToolPage::RevertAll()
{
    const ToolPageRow* row = PageRow();
    if (!row) return;
    switch (row->revert)
    {
    case ZtRevertKind::UndoOncePerRecord: RevertUndoOncePerRecord(); break;
    // The jaws as they opened come back from the records of every change:
    // those the user can undo here, and (Cancel) those sealed below them.
    case ZtRevertKind::UndoUntilEmpty:
    case ZtRevertKind::RestoreSavedJaws: RevertUndoUntilEmpty(); break;
    case ZtRevertKind::Own: break;
    }
}

ZtRuntimeClass* ToolPage::GetNextPage() const
{
    const ToolPageRow* row = PageRow();
    return row && row->nextPage ? ZtRuntimeClass::FromName(row->nextPage) : nullptr;
}

BOOL ToolPage::PreTranslateMessage(MSG* msg)
{
    const ToolPageRow* row = PageRow();
    const ToolPageKeys keys = row ? row->keys : ToolPageKeys::Base;
    if (keys == ToolPageKeys::AllKeys || keys == ToolPageKeys::EnterEscape)
        return PreTranslateKeys(msg, keys == ToolPageKeys::AllKeys);
    return ZtDialog::PreTranslateMessage(msg);
}

void RegisterPageStrings()
{
    for (const ToolPageRow& row : GetToolPageTable())
    {
        if (row.titleId && row.title) ZtStringTable::Register(row.titleId, row.title);
        if (row.helpId && row.help) ZtStringTable::Register(row.helpId, row.help);
    }
}
