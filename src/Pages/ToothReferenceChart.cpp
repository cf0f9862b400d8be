// The tooth chart of the reference page: slot states and pictures, the jaw
// shown, clicks and menus on the chart, Space.
#include <algorithm>

#include "ToothChartTables.h"
#include "ToothReferencePage.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"

using namespace toothchart;

void ToothReferencePage::InitChartFromReferences()
{
    for (int s = 0; s < kSlots; ++s) {
        kindByFdi[ChartFdiTable[size_t(s)]] = TOOTH_KIND_NORMAL;
        positionState[size_t(s)] = SLOT_EMPTY;
    }
    for (int s = 0; s < kSlots; ++s) {
        kindByFdi[ArchNeighbours[size_t(s)].GetID()] = TOOTH_KIND_MISSING;
        supernumeraryState[size_t(s)] = SLOT_ABSENT;
    }
    // The copies Cancel gives back are those of page entry only.
    const bool takeCopies = !m_savedAtEntry;
    for (const auto& [id, ref] : Refs().GetAll()) {
        if (!ref) continue;
        if (takeCopies) savedReferences.push_back(new ZtToothRef(*ref));
        kindByFdi[id] = ref->GetToothKind();
        const int state = ref->IsComplete() || ref->HasFaccPointFixed() || ref->HasToothSidePointFixed()
                              ? SlotStateOf(*ref)
                              : -1;
        if (ref->GetFDIEx().GetFDIType() == 1) {
            // A supernumerary tooth that has a reference is there, whatever
            // its state; a missing one is simply not there. Its neighbour's
            // slot is never touched.
            const int slot = SlotOfFdiObject(ref->GetFDIEx());
            if (slot < 0 || ref->GetToothKind() == TOOTH_KIND_MISSING) continue;
            supernumeraryState[size_t(slot)] = state >= 0 ? state : SLOT_EMPTY;
            continue;
        }
        const int slot = SlotOfFdi(ref->GetFDI(), false);
        if (slot < 0) continue;
        if (ref->GetToothKind() == TOOTH_KIND_MISSING)
            positionState[size_t(slot)] = SLOT_ABSENT;
        else if (state >= 0)
            positionState[size_t(slot)] = state;
    }
    m_savedAtEntry = true;
    for (int s = 0; s < kSlots; ++s)
        SetPositionState(s, KindOf(ChartFdiTable[size_t(s)]), positionState[size_t(s)]);
    for (int s = 0; s < kSlots; ++s)
        SetSupernumeraryState(s, KindOf(ArchNeighbours[size_t(s)].GetID()), supernumeraryState[size_t(s)]);
}

int SlotStateOf(const ZtToothRef& ref)
{
    if (ref.IsComplete()) return SLOT_DONE;
    return ref.HasFaccPointFixed() || ref.HasToothSidePointFixed() ? SLOT_FACC_FIXED : SLOT_EMPTY;
}

void ToothReferencePage::RefreshSlotState(int id)
{
    const ZtToothRef* ref = Refs().Get(id);
    if (!ref || ref->GetToothKind() == TOOTH_KIND_MISSING) return;
    if (ref->GetFDIEx().GetFDIType() == 1)
        SetSupernumeraryState(SlotOfFdiObject(ref->GetFDIEx()), KindOf(id), SlotStateOf(*ref));
    else
        SetPositionState(SlotOfFdi(ref->GetFDI(), false), KindOf(id), SlotStateOf(*ref));
}

void ToothReferencePage::SetPositionState(int slot, int kind, int state)
{
    if (!InSlots(slot)) return;
    const size_t s = size_t(slot);
    positionState[s] = state;
    const SlotLook look = LookOfSlot(slot, kind, state, positionImage[s]);
    positionImage[s] = look.image;
    positionEnabled[s] = look.enabled;
    positionTreated[s] = look.treated;
    InvalidateChart();
}

void ToothReferencePage::SetSupernumeraryState(int slot, int kind, int state)
{
    if (!InSlots(slot)) return;
    const size_t s = size_t(slot);
    supernumeraryState[s] = state;
    const SlotLook look = LookOfSlot(slot, kind, state, supernumeraryImage[s]);
    supernumeraryImage[s] = look.image;
    supernumeraryPresent[s] = look.enabled;
    supernumeraryTreated[s] = look.treated;
    InvalidateChart();
}

bool ToothReferencePage::IsSupernumeraryEnabled(int slot) const
{
    return InSlots(slot) && slot % kButtons < kSupernumeraryButtons && supernumeraryPresent[size_t(slot)];
}

void ToothReferencePage::SelectJaw(bool upper)
{
    showUpperJaw = upper;
    for (int i = 0; i < kButtons; ++i) {
        const int s = SlotOf(i, upper);
        SetPositionState(s, KindOf(ChartFdiTable[size_t(s)]), positionState[size_t(s)]);
    }
    currentIndex = -1;
    for (int i = 0; i < kButtons; ++i)
        if (positionEnabled[size_t(SlotOf(i, upper))]) {
            currentIndex = i;
            break;
        }
    RefreshSupernumeraryButtons(upper);
    InvalidateChart();
    SelectCurrentStuff();
}

void ToothReferencePage::RefreshSupernumeraryButtons(bool upper)
{
    for (int i = 0; i < kButtons; ++i) {
        const int s = SlotOf(i, upper);
        SetSupernumeraryState(s, KindOf(ArchNeighbours[size_t(s)].GetID()), supernumeraryState[size_t(s)]);
    }
}

void ToothReferencePage::InitJawRadios()
{
    ZtModel* model = Model();
    ZtJaw* upper = model ? model->GetJaw(true) : nullptr;
    ZtJaw* lower = model ? model->GetJaw(false) : nullptr;
    m_upperRadioEnabled = upper != nullptr;
    m_lowerRadioEnabled = lower != nullptr;
    if (upper) upper->SetVisible(true);
    if (lower) lower->SetVisible(!upper);
    SelectJaw(upper != nullptr);
    // A jaw whose mesh is in the recycle bin is no jaw to work on.
    ZtJaw* liveUpper = upper && !upper->IsDeleted() ? upper : nullptr;
    ZtJaw* liveLower = lower && !lower->IsDeleted() ? lower : nullptr;
    if (!liveUpper && liveLower) {
        if (showUpperJaw) SelectJaw(false);
        m_upperRadioEnabled = false;
    } else if (!liveLower) {
        m_lowerRadioEnabled = false;
    }
}

void ToothReferencePage::ShowSelectedJaw()
{
    m_host.ShowJaw(true, showUpperJaw, true);
    m_host.ShowJaw(false, !showUpperJaw, true);
    m_host.SyncTreeVisibility();
    m_host.Redraw(true, true);
}

// ----- clicks on the chart ---------------------------------------------------------------------

void ToothReferencePage::ChartLButtonDown(int chartIndex, int supernumeraryIndex)
{
    if (!m_started) return;
    if (chartIndex >= 0 && chartIndex < kButtons) {
        currentIndex = chartIndex;
        supernumeraryRow = false;
        SelectCurrentStuff();
        InvalidateChart();
    }
    if (supernumeraryIndex >= 0 && supernumeraryIndex < kSupernumeraryButtons) {
        currentIndex = supernumeraryIndex;
        supernumeraryRow = true;
        SelectCurrentStuff();
        InvalidateChart();
    }
}

ChartMenu ToothReferencePage::ChartRButtonUp(int chartIndex, int supernumeraryIndex)
{
    ChartMenu menu;
    menuIndex = -1;
    if (!m_started) return menu;
    if (chartIndex >= 0 && chartIndex < kButtons) {
        menuRow = false;
        menuIndex = chartIndex;
        const int kind = KindAtMenuIndex();
        menu.popup = kind == TOOTH_KIND_NORMAL ? POPUP_KIND : kind == TOOTH_KIND_MISSING ? POPUP_RESTORE_MISSING
                                                                                           : POPUP_RESTORE_KIND;
    } else if (supernumeraryIndex >= 0 && supernumeraryIndex < kSupernumeraryButtons) {
        menuRow = true;
        menuIndex = supernumeraryIndex;
        menu.popup = IsSupernumeraryEnabled(SlotOf(menuIndex, showUpperJaw)) ? POPUP_REMOVE_SUPERNUMERARY
                                                                             : POPUP_ADD_SUPERNUMERARY;
    }
    return menu;
}

int ToothReferencePage::KindAtMenuIndex() const
{
    const int id = menuRow ? SupernumeraryFdiAt(menuIndex, showUpperJaw).GetID() : FdiAt(menuIndex, showUpperJaw);
    return KindOf(id);
}

bool ToothReferencePage::MenuIsCurrent() const
{
    return menuIndex != -1 && menuIndex == currentIndex && menuRow == supernumeraryRow;
}

// ----- kind menu -----------------------------------------------------------------------------

void ToothReferencePage::SetMenuToothKind(int kind)
{
    const int id = FdiAt(menuIndex, showUpperJaw);
    if (menuRow || id == -1) return;
    if (ReferenceStuff* stuff = FindStuff(id)) stuff->GetToothRef()->SetToothKind(kind);
    kindByFdi[id] = kind;
    const int slot = SlotOf(menuIndex, showUpperJaw);
    SetPositionState(slot, kind, positionState[size_t(slot)]);
}

void ToothReferencePage::OnMissing()
{
    menuRow = false;
    const int id = FdiAt(menuIndex, showUpperJaw);
    if (id == -1) return;
    // The tooth the check of the numbers asked about: the points move on
    // with their crowns first.
    MoveChainForMissing(id);
    if (ReferenceStuff* stuff = FindStuff(id)) {
        if (stuff->GetToothRef()->GetToothKind() == TOOTH_KIND_MISSING) return;
        m_host.AddUndoData(RecordOf(id, false));
    }
    DeleteReference(id, false);
    auto* mark = new ZtToothRef(ZtFDI(id), ShownJaw());
    mark->SetToothKind(TOOTH_KIND_MISSING);
    Refs().Add(mark);
    kindByFdi[id] = TOOTH_KIND_MISSING;
    SetPositionState(SlotOfFdi(id, false), TOOTH_KIND_MISSING, SLOT_ABSENT);
    SetStep(STEP_TOOTH_SIDE);
    if (MenuIsCurrent()) {
        AdvanceToNextTooth();
        SelectCurrentStuff();
    }
}

void ToothReferencePage::OnRestoreMissing()
{
    const int id = FdiAt(menuIndex, showUpperJaw);
    if (menuRow || id == -1) return;
    Refs().Remove(id);
    kindByFdi[id] = TOOTH_KIND_NORMAL;
    SetPositionState(SlotOfFdi(id, false), TOOTH_KIND_NORMAL, SLOT_EMPTY);
    currentIndex = menuIndex;
    supernumeraryRow = false;
    SelectCurrentStuff();
    InvalidateChart();
    SetStep(STEP_TOOTH_SIDE);
}

void ToothReferencePage::OnAddSupernumerary()
{
    if (!menuRow || menuIndex < 0 || menuIndex >= kSupernumeraryButtons) return;
    const int slot = SlotOf(menuIndex, showUpperJaw);
    const int id = ArchNeighbours[size_t(slot)].GetID();
    SetStep(STEP_TOOTH_SIDE);
    kindByFdi[id] = TOOTH_KIND_NORMAL;
    // Present (its button enabled) until it is removed again, also across jaw changes.
    SetSupernumeraryState(slot, TOOTH_KIND_NORMAL, SLOT_EMPTY);
    currentIndex = menuIndex;
    supernumeraryRow = true;
    SelectCurrentStuff();
    InvalidateChart();
}

void ToothReferencePage::OnRemoveSupernumerary()
{
    if (!menuRow || menuIndex < 0 || menuIndex >= kSupernumeraryButtons) return;
    const int slot = SlotOf(menuIndex, showUpperJaw);
    const int id = ArchNeighbours[size_t(slot)].GetID();
    if (FindStuff(id)) m_host.AddUndoData(RecordOf(id, true));
    DeleteReference(id, false);
    kindByFdi[id] = TOOTH_KIND_MISSING;
    SetSupernumeraryState(slot, TOOTH_KIND_MISSING, SLOT_ABSENT);
    if (MenuIsCurrent()) {
        AdvanceToNextTooth();
        SelectCurrentStuff();
    }
}

void ToothReferencePage::OnClear()
{
    if (!m_started) return;
    const int id = CurrentId();
    if (id == -1) return;
    DeleteReference(id, true);
    SetStep(STEP_TOOTH_SIDE);
    const int slot = SlotOf(currentIndex, showUpperJaw);
    if (supernumeraryRow)
        SetSupernumeraryState(slot, KindOf(id), SLOT_EMPTY);
    else
        SetPositionState(slot, KindOf(id), SLOT_EMPTY);
}

// ----- jaw and Space ----------------------------------------------------------------------------

void ToothReferencePage::OnUpperJaw()
{
    if (showUpperJaw || !m_upperRadioEnabled || !m_started) return;
    supernumeraryRow = false;
    FinishCurrentStuff();
    SelectJaw(true);
    ShowSelectedJaw();
    SetStep(STEP_TOOTH_SIDE);
    m_host.ClearUndoData();
}

void ToothReferencePage::OnLowerJaw()
{
    if (!showUpperJaw || !m_lowerRadioEnabled || !m_started) return;
    supernumeraryRow = false;
    FinishCurrentStuff();
    SelectJaw(false);
    ShowSelectedJaw();
    SetStep(STEP_TOOTH_SIDE);
    m_host.ClearUndoData();
}

void ToothReferencePage::SpaceCallback()
{
    if (!m_started) return;
    if (currentIndex == kButtons - 1) {
        currentIndex = -1;
        supernumeraryRow = false;
    } else {
        ++currentIndex;
    }
    InvalidateChart();
    SelectCurrentStuff();
}

bool ToothReferencePage::OnCommand(UINT id)
{
    if (!m_started) return false;  // nothing is taken before the references are loaded
    switch (id) {
    case ID_UPPER_JAW: OnUpperJaw(); return true;
    case ID_LOWER_JAW: OnLowerJaw(); return true;
    case ID_CLEAR: OnClear(); return true;
    case ID_AI: OnAiSegmentation(); return true;
    case ID_MISSING: OnMissing(); return true;
    case ID_RESTORE_MISSING: OnRestoreMissing(); return true;
    case ID_IMPLANT: SetMenuToothKind(TOOTH_KIND_IMPLANT); return true;
    case ID_CROWN: SetMenuToothKind(TOOTH_KIND_PORCELAIN); return true;
    case ID_DECIDUOUS: SetMenuToothKind(TOOTH_KIND_DECIDUOUS); return true;
    case ID_RESTORE_KIND: SetMenuToothKind(TOOTH_KIND_NORMAL); return true;
    case ID_ADD_SUPERNUMERARY: OnAddSupernumerary(); return true;
    case ID_REMOVE_SUPERNUMERARY: OnRemoveSupernumerary(); return true;
    case ID_ADD_VERTEX: OnAddVertex(); return true;
    case ID_DELETE_VERTEX: OnDeleteVertex(); return true;
    default: return false;
    }
}
