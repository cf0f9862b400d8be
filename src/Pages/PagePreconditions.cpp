/*
 * Turns a page class into null when its table row's opener check fails on the current model,
 * telling the user about the failure first.
 */
#include "PagePreconditions.h"

#include "ToolPage.h"
#include "ToolPageTable.h"
#include "ZtMainPage.h"
#include "ZtModel.h"
#include "ZtResources.h"

ZtRuntimeClass* RunPrecondition(ZtMainPage* mainWnd, ZtRuntimeClass* pageClass)
{
    if (!pageClass) return nullptr;
    const ToolPageRow* row = FindToolPageByClass(pageClass->m_lpszClassName);
    if (!row || !row->opener.check) return pageClass;
    // Without a main window or a model, the check runs against this empty model.
    static const ZtModel kNoCase;
    const ZtModel* model = mainWnd ? mainWnd->GetModel() : nullptr;
    const PreconditionFailure failure = row->opener.check(model ? *model : kNoCase);
    if (!failure.Failed()) return pageClass;
    std::string text = failure.stringId ? ZtStringTable::Load(UINT(failure.stringId)) : std::string();
    // A zero string ID, or a loaded string that comes back empty, falls back to the check's own
    // text.
    if (text.empty()) text = failure.text;
    // Told through the context the main window gives its pages.
    if (auto* host = dynamic_cast<ToolPageHost*>(mainWnd))
        host->PageContext().Tell(row->opener.checkErrorBox ? PageMessageKind::Error : PageMessageKind::Warning, text);
    return nullptr;
}
