#pragma once
// The tool pages as data: for each page class its tool number, dialog
// template, title and help texts (string-table ids and texts), the page that
// follows it in the wizard order, how it takes back its changes, and the
// selection types it sets when it opens.
#include <string>
#include <vector>

#include "ZtWinTypes.h"

// How a page's RevertAll takes back what it changed.
enum class ZtRevertKind
{
    UndoOncePerRecord,  // the page's Undo once for every record on the stack
    UndoUntilEmpty,     // the page's Undo while the stack is not empty
    RestoreSavedJaws,   // the jaws get the geometry they had when the page opened
    Own,                // the page's own way
};

struct ZtPageInfo
{
    const char* className;
    int tool;               // tool number of WM_OPEN_TOOL_PAGE
    UINT templateId;        // dialog template
    UINT titleId;           // 0: the page loads no title
    const char* title;
    UINT helpId;            // 0: the page loads no help
    const char* help;
    const char* nextPage;   // class of the next page in the wizard, nullptr for none
    ZtRevertKind revert;
    bool setsSelection;     // false: the host's selection types stay in force
    std::vector<int> selectionTypes;
    bool singleSelection;   // multi-selection switched off too
};

// Every tool page, in tool-number order.
const std::vector<ZtPageInfo>& GetPageTable();
const ZtPageInfo* FindPageByTool(int tool);
const ZtPageInfo* FindPageByClass(const std::string& className);
const ZtPageInfo* FindPageByTemplate(UINT templateId);
// Puts every title and help text of the table into the string table.
void RegisterPageStrings();
