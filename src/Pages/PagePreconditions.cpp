#include "PagePreconditions.h"

#include "ToolPageTable.h"
#include "ZtMainPage.h"
#include "ZtMessageBox.h"
#include "ZtModel.h"
#include "ZtResources.h"

ZtRuntimeClass* RunPrecondition(ZtMainPage* mainWnd, ZtRuntimeClass* pageClass)
{
    if (!pageClass) return nullptr;
    const ToolPageRow* row = FindToolPageByClass(pageClass->m_lpszClassName);
    if (!row || !row->opener.check) return pageClass;
    static const ZtModel kNoCase;
    const ZtModel* model = mainWnd ? mainWnd->GetModel() : nullptr;
    const PreconditionFailure failure = row->opener.check(model ? *model : kNoCase);
    if (!failure.Failed()) return pageClass;
    std::string text = failure.stringId ? ZtStringTable::Load(UINT(failure.stringId)) : std::string();
    if (text.empty()) text = failure.text;
    if (row->opener.checkErrorBox)
        ShowError(text);
    else
        ShowWarn(text);
    return nullptr;
}
