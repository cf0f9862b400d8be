// The tooth chart of the reference page: the slots as the set's kinds and
// references show them, the jaw shown, clicks and menus on the chart, Space.
#include <algorithm>

#include "ToothChartTables.h"
#include "ToothReferencePage.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"

using namespace toothchart;

// A complete reference counts as done. Otherwise a fixed FACC point or a fixed tooth-side point
// makes it FACC fixed, and anything else is empty.
int SlotStateOf(const ZtToothRef& ref)
{
    if (ref.IsComplete()) return SLOT_DONE;
    return ref.HasFaccPointFixed() || ref.HasToothSidePointFixed() ? SLOT_FACC_FIXED : SLOT_EMPTY;
}

namespace {

// Builds a ChartSlot by copying LookOfSlot's picture and flags next to the given state. The slot's
// normal picture (slot 5 gives 730 + 5 = 735) is passed in as the current one.
ChartSlot SlotLookOf(int slot, int kind, int state)
{
    ChartSlot out;
    out.state = state;
    // A kind without a picture of its own shows the normal one.
    const SlotLook look = LookOfSlot(slot, kind, state, IDB_NORMAL + UINT(slot));
    out.image = look.image;
    out.enabled = look.enabled;
    out.treated = look.treated;
    return out;
}

}  // namespace

// Out-of-range slots give a default ChartSlot. A tooth that is missing, either by the set's kind
// or by its own reference's kind, is absent. Otherwise it takes its reference's state, or stays
// empty when it has no reference.
ChartSlot ToothReferencePage::PositionSlot(int slot) const
{
    if (slot < 0 || slot >= kSlots) return {};
    const int id = ChartFdiTable[size_t(slot)];
    const int kind = m_set->KindOf(id);
    const ZtToothRef* ref = Refs().Get(id);
    int state = SLOT_EMPTY;
    if (kind == TOOTH_KIND_MISSING || (ref && ref->GetToothKind() == TOOTH_KIND_MISSING))
        state = SLOT_ABSENT;
    else if (ref)
        state = SlotStateOf(*ref);
    return SlotLookOf(slot, kind, state);
}

ChartSlot ToothReferencePage::SupernumerarySlot(int slot) const
{
    if (slot < 0 || slot >= kSlots) return {};
    const int id = ArchNeighbours[size_t(slot)].GetID();
    const int kind = m_set->KindOf(id);
    const ZtToothRef* ref = m_set->Live(id);
    // A supernumerary position holds a tooth only while its kind says so; the 16th button is never made.
    int state = SLOT_EMPTY;
    // Slots 15 and 31 have 15 % 16 = 15 ≥ 15, so they are always absent.
    if (kind == TOOTH_KIND_MISSING || slot % kButtons >= kSupernumeraryButtons)
        state = SLOT_ABSENT;
    else if (ref)
        state = SlotStateOf(*ref);
    return SlotLookOf(slot, kind, state);
}

void ToothReferencePage::SelectJaw(bool upper)
{
    showUpperJaw = upper;
    int first = -1;
    // Takes the first enabled chart button of the jaw. When none is enabled, first stays -1 and
    // PlaceAt(-1, false) leaves no current tooth.
    for (int i = 0; i < kButtons && first < 0; ++i)
        if (PositionSlot(SlotOf(i, upper)).enabled) first = i;
    PlaceAt(first, false);
    InvalidateChart();
    SelectCurrentStuff();
}

void ToothReferencePage::InitJawRadios()
{
    ZtModel* model = Model();
    ZtJaw* upper = model ? model->GetJaw(true) : nullptr;
    ZtJaw* lower = model ? model->GetJaw(false) : nullptr;
    m_upperRadioEnabled = upper != nullptr;
    m_lowerRadioEnabled = lower != nullptr;
    // The upper jaw is made visible; the lower one only when there is no upper jaw.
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
    // Shows the chosen jaw and hides the other, then syncs the tree and redraws.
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
        PlaceAt(chartIndex, false);
        SelectCurrentStuff();
        InvalidateChart();
    }
    // When both indexes are valid, the supernumerary row is placed last and becomes the current
    // one.
    if (supernumeraryIndex >= 0 && supernumeraryIndex < kSupernumeraryButtons) {
        PlaceAt(supernumeraryIndex, true);
        SelectCurrentStuff();
        InvalidateChart();
    }
}

ChartMenu ToothReferencePage::ChartRButtonUp(int chartIndex, int supernumeraryIndex)
{
    ChartMenu menu;
    // Reset first, so a click outside both rows or on an unstarted page leaves no menu target, and
    // MenuIsCurrent is then false.
    menuIndex = -1;
    if (!m_started) return menu;
    if (chartIndex >= 0 && chartIndex < kButtons) {
        menuRow = false;
        menuIndex = chartIndex;
        const int kind = m_set->KindOf(MenuId());
        // MenuId reads the menuRow set just above. Normal gives POPUP_KIND, missing gives
        // POPUP_RESTORE_MISSING, and any other kind gives POPUP_RESTORE_KIND.
        menu.popup = kind == TOOTH_KIND_NORMAL ? POPUP_KIND : kind == TOOTH_KIND_MISSING ? POPUP_RESTORE_MISSING
                                                                                           : POPUP_RESTORE_KIND;
    } else if (supernumeraryIndex >= 0 && supernumeraryIndex < kSupernumeraryButtons) {
        menuRow = true;
        menuIndex = supernumeraryIndex;
        // An enabled supernumerary button offers removal; a disabled one offers addition.
        menu.popup = SupernumerarySlot(SlotOf(menuIndex, showUpperJaw)).enabled ? POPUP_REMOVE_SUPERNUMERARY
                                                                                : POPUP_ADD_SUPERNUMERARY;
    }
    return menu;
}

int ToothReferencePage::MenuId() const
{
    return menuRow ? SupernumeraryFdiAt(menuIndex, showUpperJaw).GetID() : FdiAt(menuIndex, showUpperJaw);
}

bool ToothReferencePage::MenuIsCurrent() const
{
    // True only when the menu's button is the current index in the same row.
    return menuIndex != -1 && menuIndex == GetCurrentIndex() && menuRow == Place().supernumerary;
}

// ----- kind menu -----------------------------------------------------------------------------

void ToothReferencePage::SetMenuToothKind(int kind)
{
    const int id = FdiAt(menuIndex, showUpperJaw);
    // Kind commands apply only to the chart row.
    if (menuRow || id == -1) return;
    m_set->SetKind(id, kind);
}

void ToothReferencePage::OnMissing()
{
    // Forced to the chart row, so that MenuIsCurrent compares against the permanent row.
    menuRow = false;
    const int id = FdiAt(menuIndex, showUpperJaw);
    if (id == -1) return;
    // The tooth the check of the numbers asked about: the points move on
    // with their crowns first.
    MoveChainForMissing(id);
    ForgetNumbering(id);
    Push(m_set->Missing(id, ShownJaw()));
    if (MenuIsCurrent()) AdvanceToNextTooth();
}

void ToothReferencePage::OnRestoreMissing()
{
    const int id = FdiAt(menuIndex, showUpperJaw);
    if (menuRow || id == -1) return;
    m_set->RestoreMissing(id);
    // The restored tooth becomes current, and its work starts again at the tooth-side step.
    PlaceAt(menuIndex, false);
    SelectCurrentStuff();
    m_set->SetStep(STEP_TOOTH_SIDE);
    InvalidateChart();
}

void ToothReferencePage::OnAddSupernumerary()
{
    if (!menuRow || menuIndex < 0 || menuIndex >= kSupernumeraryButtons) return;
    m_set->SetStep(STEP_TOOTH_SIDE);
    // Present (its button enabled) until it is removed again, also across jaw changes.
    m_set->AddSupernumerary(MenuId());
    PlaceAt(menuIndex, true);
    SelectCurrentStuff();
    InvalidateChart();
}

void ToothReferencePage::OnRemoveSupernumerary()
{
    if (!menuRow || menuIndex < 0 || menuIndex >= kSupernumeraryButtons) return;
    // The numbering is forgotten before the set removes the tooth; the set's undo record is then
    // pushed.
    ForgetNumbering(MenuId());
    Push(m_set->RemoveSupernumerary(MenuId()));
    if (MenuIsCurrent()) AdvanceToNextTooth();
}

void ToothReferencePage::OnClear()
{
    if (!m_started) return;
    const int id = CurrentId();
    if (id == -1) return;
    ForgetNumbering(id);
    Push(m_set->Clear(id));
}

// ----- jaw and Space ----------------------------------------------------------------------------

void ToothReferencePage::OnJaw(bool upper)
{
    // Ignores choosing the jaw already shown, an unstarted page, or a disabled radio. The current
    // tooth is finished before the switch, and the undo history is cleared after it.
    if (showUpperJaw == upper || !m_started || !(upper ? m_upperRadioEnabled : m_lowerRadioEnabled)) return;
    m_set->FinishCurrent();
    SelectJaw(upper);
    ShowSelectedJaw();
    m_set->SetStep(STEP_TOOTH_SIDE);
    m_host.ClearUndoData();
}

void ToothReferencePage::SpaceCallback()
{
    if (!m_started) return;
    const int index = GetCurrentIndex();
    // From index 15 the place is cleared. Any other index moves to index + 1 in the same row.
    if (index == kButtons - 1)
        PlaceAt(-1, false);
    else
        PlaceAt(index + 1, Place().supernumerary);
    InvalidateChart();
    SelectCurrentStuff();
}

bool ToothReferencePage::OnCommand(UINT id)
{
    if (!m_started) return false;  // nothing is taken before the references are drawn
    // True for each command handled here; false lets the caller handle the id.
    switch (id) {
    case ID_UPPER_JAW: OnJaw(true); return true;
    case ID_LOWER_JAW: OnJaw(false); return true;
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
