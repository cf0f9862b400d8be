#include "PagePreconditions.h"

#include "ZtMainPage.h"
#include "ZtMessageBox.h"
#include "ZtModel.h"
#include "ZtResources.h"

ZtRuntimeClass* RunPrecondition(ZtMainPage* mainWnd, ZtRuntimeClass* pageClass, PreconditionBox box,
                                const std::function<PreconditionFailure(const ZtModel&)>& check)
{
    static const ZtModel kNoCase;
    const ZtModel* model = mainWnd ? mainWnd->GetModel() : nullptr;
    const PreconditionFailure failure = check(model ? *model : kNoCase);
    if (!failure.Failed()) return pageClass;
    std::string text = failure.stringId ? ZtStringTable::Load(UINT(failure.stringId)) : std::string();
    if (text.empty()) text = failure.text;
    if (box == PreconditionBox::Warning)
        ShowWarn(text);
    else
        ShowError(text);
    return nullptr;
}
