#include "ToolPage.h"

#include "ZtMeshRefresh.h"
#include "ZtModel.h"
#include "ZtPageJaws.h"
#include "ZtResources.h"

// ---------------------------------------------------------------- the entry jaws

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
    if (row->revert == ZtRevertKind::RestoreSavedJaws)
        if (const ZtModel* model = Context().GetModel()) {
            m_entryJaws = std::make_unique<ZtEntryJaws>();
            m_entryJaws->Save(*model);
        }
    return TRUE;
}

void ToolPage::RevertAll()
{
    const ToolPageRow* row = PageRow();
    if (!row) return;
    switch (row->revert)
    {
    case ZtRevertKind::UndoOncePerRecord: RevertUndoOncePerRecord(); break;
    case ZtRevertKind::UndoUntilEmpty: RevertUndoUntilEmpty(); break;
    case ZtRevertKind::RestoreSavedJaws:
        if (m_entryJaws)
            if (ZtModel* model = Context().GetModel()) m_entryJaws->Restore(*model);
        break;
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
