#pragma once
// The jaw alignment page, the bite page's reduced copy: both whole jaws and
// nothing else in the view, either jaw moved with the frame gizmo (a drag or
// a typed step), every move undone by Ctrl+Z, the automatic bite ("咬合"),
// the contact map, the baselines and the patient's bite photographs. It has
// no condition mode and never shows the teeth.
//
// Moves follow the bite page's one rule: a move and its undo carry the jaw's
// mesh and frame, the teeth and gum of its side, its side's tooth references
// and (upper jaw) the baseline points together, so an undo puts everything
// back where it was. The automatic bite is the bite page's own, with the
// page's search structures made when it opens.
//
// The view shows only the jaws while the page is open; closing it shows
// again what the page hid.
#include <map>

#include "CTeethBiteDlg.h"

class ZtMainPage;

class AlignmentPage : public CTeethBiteDlg
{
    ZT_DECLARE_DYNCREATE(AlignmentPage)

public:

    AlignmentPage();
    BOOL OnInitDialog() override;
    // The moves stay; what the page hid shows again.
    void OnDestroy() override;

    // As the bite page's check, and the upper jaw must have a tooth too.
    static ZtRuntimeClass* CheckPrecondition(ZtMainPage* mainWnd);

private:
    // Entity id -> visibility on opening, of every entity the page hid or showed.
    std::map<int, bool> m_entryVisibility;
};
