#pragma once
// What a tool page asks of the main window beyond the page host's base
// (ZtMainPage): the tooltip at the cursor, an immediate repaint, which parts
// of the jaws the view shows, the model tree's visibility and gum items, a
// pause of the autosave, and what a photo viewer of the page needs of the case. The main window implements it; a page reaches it
// through its main window (dynamic_cast) and does without it when there is none.
#include <string>

#include "CImageViewDlg.h"

class ToolPageServices
{
public:
    virtual ~ToolPageServices() = default;
    // The tooltip at the cursor for that long; an empty text hides it.
    virtual void ShowPageTip(const std::string& text, int milliseconds) = 0;
    virtual void RedrawNow() = 0;
    virtual void SetWholeJaws(bool fromTeeth, bool whole) = 0;
    virtual void ShowJawParts(bool show, bool upper, bool jawMeshOnly) = 0;
    // The model tree's check boxes from the scene's visibility.
    virtual void SyncTreeVisibility() = 0;
    virtual void UpdateGumItem(int gumId, bool visible, bool needsRecalc) = 0;
    // Switches the autosave off and returns once no save step runs (the
    // caller switches it on again).
    virtual void WaitForAutoSaveIdle() = 0;
    // The open case's photographs (those the patient record lacks read from
    // the case folder), its folder and the model tree's width, for a page's
    // photo viewer.
    virtual CImageViewDlg::Host PhotoViewHost() = 0;
};
