#include "AlignmentPage.h"

#include "PagePreconditions.h"
#include "ToolPageKit.h"
#include "ZtMainPage.h"
#include "ZtModel.h"

// A page of its own to the page host (its class record derives the page base,
// as every page's does); its code is the bite page's.
ZT_IMPLEMENT_DYNCREATE(AlignmentPage, ZtPage)

AlignmentPage::AlignmentPage() : CTeethBiteDlg(false)
{
    // A drag moves in whole steps: Shift makes them no finer here.
    m_shiftFineSteps = false;
}

BOOL AlignmentPage::OnInitDialog()
{
    ToolPage::OnInitDialog();
    ZtModel* model = Context().GetModel();
    if (!model) return TRUE;
    Context().SetWholeJaws(false, true);
    // Only the two whole jaws show.
    for (ZtEntity* e : model->GetEntities()) {
        const bool jaw = e->IsKindOf(ZT_OBJ_JAW);
        if (e->IsVisible() != jaw) m_entryVisibility[e->GetID()] = e->IsVisible();
        e->SetVisible(jaw);
        e->SetSelected(false);
    }
    OpenPhotoOverlay();
    for (ZtJaw* jaw : model->GetJaws()) (jaw->IsUp() ? m_upperJaw : m_lowerJaw) = jaw;
    // Every tooth of a side moves with its jaw, whatever its kind.
    for (ZtTooth* t : model->GetTeeth()) (t->IsUp() ? m_upperTeeth : m_lowerTeeth).push_back(t);
    PrecomputeBite();
    SyncTree();
    AddGizmoToScene(true);
    RedrawView();
    return TRUE;
}

void AlignmentPage::OnDestroy()
{
    ReleaseSceneObjects();
    ClearUndoData();
    if (ZtModel* model = Context().GetModel())
        for (const auto& [id, visible] : m_entryVisibility)
            if (ZtEntity* e = model->GetEntityByID(id)) e->SetVisible(visible);
    m_entryVisibility.clear();
    Context().SetWholeJaws(true, true);
    SyncTree();
    RedrawView();
}

ZtRuntimeClass* AlignmentPage::CheckPrecondition(ZtMainPage* mainWnd) { return RunPrecondition(mainWnd, GetThisClass()); }
