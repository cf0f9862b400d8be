/*
 * Undo records that copy one tooth's state from the page when built and put it back when undone.
 * FaccUndo keeps the step, the current id, the row and the whole kind map. Its Undo restores those
 * values and the jaw-relative index, and RefreshChart redraws that tooth's slot. The subclasses
 * work on the reference around this base restore: CreateRefUndo deletes the display, RefUndo
 * reassigns the copy, and DeleteRefUndo and LostRefUndo rebuild a display over the saved view.
 */
#include "ToothReferenceUndo.h"

#include <algorithm>

#include "ToothChartTables.h"
#include "ToothReferencePage.h"

using namespace toothchart;

// The whole kind map is copied, though each Undo reads back only the entry for id.
FaccUndo::FaccUndo(ToothReferencePage* p)
    : page(p), step(p->step), id(p->CurrentId()), row(p->supernumeraryRow ? 1 : 0), kinds(p->kindByFdi)
{
}

void FaccUndo::Undo()
{
    page->supernumeraryRow = row != 0;
    page->step = step;
    page->currentStuff = page->FindStuff(id);
    const auto it = kinds.find(id);
    // Only the recorded id's kind is written back; when the copy had no entry for it, the page's
    // current kind stays.
    if (it != kinds.end()) page->kindByFdi[id] = it->second;
    const int slot = page->SlotOfFdi(id, row != 0);
    // Slots cover both jaws, with the lower jaw offset by 16: slot 20 with the lower jaw shown
    // gives index 4.
    page->currentIndex = slot < 0 ? -1 : slot - (page->showUpperJaw ? 0 : 16);
    // A tooth of the other jaw is no index of the shown one.
    if (page->currentIndex < 0 || page->currentIndex >= kButtons) page->currentIndex = -1;
    page->InvalidateChart();
    page->HighlightStuff(page->currentStuff);
}

void FaccUndo::RefreshChart()
{
    const ReferenceStuff* stuff = page->FindStuff(id);
    const int slot = page->SlotOfFdi(id, row != 0);
    if (slot < 0) return;
    int state = SLOT_EMPTY;
    // A tooth without a display is drawn as an empty slot.
    if (stuff) state = SlotStateOf(*stuff->GetToothRef());
    const auto it = kinds.find(id);
    // The recorded kind wins; the page's current kind is used only when the copy had none for this
    // id.
    const int kind = it == kinds.end() ? page->KindOf(id) : it->second;
    if (row)
        page->SetSupernumeraryState(slot, kind, state);
    else
        page->SetPositionState(slot, kind, state);
}

void CreateRefUndo::Undo()
{
    // The base restore runs first and may set currentStuff to the display deleted below, which is
    // why it is cleared afterwards.
    FaccUndo::Undo();
    if (ReferenceStuff* stuff = page->FindStuff(id)) {
        auto& list = page->referenceStuffs;
        // The pointer leaves the page's list before it is deleted, so the list never holds it once
        // freed.
        list.erase(std::remove(list.begin(), list.end(), stuff), list.end());
        delete stuff;
        page->currentStuff = nullptr;
        page->Refs().Remove(id);
        page->workingSide.reset();
        page->UpdateWorkingSideTube();
    }
    // The preview is dropped whether or not a display was found.
    page->DeletePreviewStuff(id);
    RefreshChart();
}

RefUndo::RefUndo(ToothReferencePage* p) : FaccUndo(p)
{
    if (const ReferenceStuff* stuff = p->FindStuff(id)) reference = *stuff->GetToothRef();
}

void RefUndo::Undo()
{
    FaccUndo::Undo();
    if (ReferenceStuff* stuff = page->FindStuff(id)) {
        stuff->AssignToothRef(reference);
        stuff->RebuildMarkers();
        stuff->UpdateDisplay();
    }
    RefreshChart();
    // The cut preview no longer matches the reference.
    page->DeletePreviewStuff(id);
}

DeleteRefUndo::DeleteRefUndo(ToothReferencePage* p) : FaccUndo(p)
{
    if (const ReferenceStuff* stuff = p->FindStuff(id)) {
        reference = *stuff->GetToothRef();
        view = stuff->GetView();
    }
}

void DeleteRefUndo::Undo()
{
    // Without a saved view there was no display at construction, so only the base restore and the
    // chart refresh run.
    if (view) {
        auto* ref = new ZtToothRef(reference);
        page->Refs().Add(ref);
        auto* stuff = new ReferenceStuff(ref, view);
        stuff->RebuildMarkers();
        stuff->UpdateDisplay();
        page->referenceStuffs.push_back(stuff);
        page->HighlightStuff(stuff);
    }
    // The base restore runs after the display is pushed, so FindStuff(id) returns the new display
    // as current.
    FaccUndo::Undo();
    RefreshChart();
}

// The right-clicked tooth, not the current one.
LostRefUndo::LostRefUndo(ToothReferencePage* p) : FaccUndo(p), savedIndex(p->currentIndex)
{
    // Row and id are replaced by the menu's tooth, so kinds, FindStuff and RefreshChart act on it,
    // while the step still comes from the base constructor.
    row = p->menuRow ? 1 : 0;
    id = p->menuRow ? p->SupernumeraryFdiAt(p->menuIndex, p->showUpperJaw).GetID()
                    : p->FdiAt(p->menuIndex, p->showUpperJaw);
    if (const ReferenceStuff* stuff = p->FindStuff(id)) {
        reference = *stuff->GetToothRef();
        view = stuff->GetView();
    }
    m_currentRow = p->supernumeraryRow;
}

void LostRefUndo::Undo()
{
    // The base Undo is not called here, because it would make the menu tooth current; the saved
    // index and row are restored below instead.
    page->step = step;
    const auto it = kinds.find(id);
    if (it != kinds.end()) page->kindByFdi[id] = it->second;
    if (view) {
        ZtToothRefStore& mgr = page->Refs();
        ZtToothRef* live = mgr.Get(id);
        // An existing reference is overwritten in place, so the store keeps one entry for this id.
        if (live) {
            *live = reference;
        } else {
            // A removed supernumerary tooth left no missing mark: its reference comes back new.
            live = new ZtToothRef(reference);
            mgr.Add(live);
        }
        auto* stuff = new ReferenceStuff(live, view);
        stuff->RebuildMarkers();
        stuff->UpdateDisplay();
        page->referenceStuffs.push_back(stuff);
    }
    page->currentIndex = savedIndex;
    page->supernumeraryRow = m_currentRow;
    // The current display follows the restored index and row, not the record's id.
    page->currentStuff = page->FindStuff(page->CurrentId());
    page->HighlightStuff(page->currentStuff);
    RefreshChart();
    page->InvalidateChart();
}
