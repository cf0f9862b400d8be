#include "ToolPageTexts.h"

#include "ZtPage.h"
#include "ZtPageTable.h"

void LoadToolPageTexts(ZtPage& page)
{
    const ZtPageInfo* info = FindPageByTemplate(page.GetTemplateId());
    if (!info) return;
    if (info->titleId) page.LoadTitle(info->titleId, 0);
    if (info->helpId) page.LoadHelpString(info->helpId);
}
