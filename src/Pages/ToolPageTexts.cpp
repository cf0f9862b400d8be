/*
 * Initialises a tool page through ZtPage::OnInitDialog, then loads its title and help text from
 * its template's page-table entry.
 */
#include "ToolPageTexts.h"

#include "ZtPage.h"
#include "ZtPageTable.h"

BOOL InitToolPage(ZtPage& page)
{
    page.ZtPage::OnInitDialog();
    if (const ZtPageInfo* info = FindPageByTemplate(page.GetTemplateId()))
    {
        if (info->titleId) page.LoadTitle(info->titleId, 0);
        if (info->helpId) page.LoadHelpString(info->helpId);
    }
    return TRUE;
}
