/*
 * Lays out a tooth chart. Button corners are built by adding step tables to a start point, and
 * supernumerary buttons are offsets from chart buttons at 0.8 of their size. Kind labels and
 * pointer triangles come from per-slot offset tables, and each slot's bitmap is chosen from its
 * state and kind. A slot is a position in ChartFdiTable's order. An index is a button's position
 * within one arch, mapped to a slot through SlotOf.
 */
#include "ToothChartLayout.h"

#include "ToothChartTables.h"
#include "ZtModelEntities.h"

namespace toothchart {

// FDI numbers in chart order: 18 to 11, 21 to 28, 48 to 41, then 31 to 38. SlotOfId searches this
// table.
const std::array<int, kSlots> ChartFdiTable = {18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28,
                                               48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};

namespace {

// Steps from button i - 1 to button i (entry 0 unused).
constexpr std::array<int, kButtons> kUpperDX = {0, 1, 3, 6, 7, 11, 20, 23, 29, 23, 13, 16, 8, 4, 6, 4};
constexpr std::array<int, kButtons> kUpperDY = {0, -29, -30, -25, -25, -22, -15, -6, 0, 8, 12, 24, 26, 24, 28, 30};
constexpr std::array<int, kButtons> kLowerDX = {0, 5, 6, 8, 10, 14, 18, 19, 18, 17, 17, 13, 9, 0, 4, 3};
constexpr std::array<int, kButtons> kLowerDY = {0, 31, 30, 30, 23, 18, 8, 2, 0, -3, -8, -19, -24, -32, -31, -31};
constexpr QPoint kUpperStart{10, 342};
constexpr QPoint kLowerStart{15, 195};

// Supernumerary button i from chart button i.
constexpr std::array<int, kSupernumeraryButtons> kUpperSX = {22, 22, 22, 22, 25, 23, 18, 15, 9, 3, -4, -8, -10, -13, -15};
constexpr std::array<int, kSupernumeraryButtons> kUpperSY = {-8, -10, -10, -8, 0, 12, 18, 24, 25, 24, 26, 24, 22, 22, 22};
constexpr std::array<int, kSupernumeraryButtons> kLowerSX = {22, 22, 22, 22, 23, 21, 15, 11, 7, 3, -3, -8, -10, -13, -15};
constexpr std::array<int, kSupernumeraryButtons> kLowerSY = {14, 12, 12, 8, 4, -7, -14, -16, -19, -17, -18, -16, -16, -17, -17};

// Kind labels by slot: "I" and "P" at (IX, IY), the deciduous number at (NX, NY).
constexpr std::array<int, kSlots> kIX = {-33, -35, -35, -33, -35, -36, -13, -16, 5,   7,   29,  28,  26, 27, 27, 25,
                                         -35, -36, -36, -33, -30, -33, -11, -11, 4,   7,   25,  23,  26, 27, 27, 27};
constexpr std::array<int, kSlots> kIY = {6,  5,  6,  5,  -15, -15, -14, -15, -15, -14, -13, -15, 5, 6, 6, 6,
                                         4,  3,  3,  0,  20,  13,  17,  21,  21,  19,  12,  22,  1, 5, 6, 7};
constexpr std::array<int, kSlots> kNX = {-39, -41, -43, -42, -39, -38, -24, -20, 5,  9,  27, 26, 25, 27, 23, 19,
                                         -44, -45, -47, -40, -37, -35, -17, -16, 1,  7,  23, 23, 26, 27, 27, 25};
constexpr std::array<int, kSlots> kNY = {-3, 2, 6, 5, -13, -15, -18, -15, -15, -14, -13, -6, 2, 0, -7, -8,
                                         4,  3, 3, 1, 15,  15,  19,  21,  21,  19,  14,  18, 1, 5, 6,  7};

// Pointer offsets of supernumerary indexes 3..12.
constexpr std::array<int, 10> kUpperPX = {0, -4, 0, 0, 0, -8, -2, 0, 0, 0};
constexpr std::array<int, 10> kUpperPY = {10, 15, 25, 30, 35, 35, 30, 25, 15, 10};
constexpr std::array<int, 10> kLowerPX = {0, -6, 0, 5, 0, -8, -2, 0, 0, 0};
constexpr std::array<int, 10> kLowerPY = {-10, -22, -28, -30, -33, -35, -30, -25, -15, -10};

}  // namespace

// An out-of-range slot keeps the current image. State 1 takes the fixed images, and state 3 takes
// the normal image disabled. Any other state chooses by kind, marked treated for state 2. An
// unknown kind keeps the current image. Each family is offset by the slot, e.g. a normal slot 5
// gives IDB_NORMAL + 5.
SlotLook LookOfSlot(int slot, int kind, int state, UINT current)
{
    SlotLook look;
    look.image = current;
    if (slot < 0 || slot >= kSlots) return look;
    const UINT s = UINT(slot);
    switch (state) {
    case 1: look.image = IDB_FACC_FIXED + s; break;
    case 3:
        look.image = IDB_NORMAL + s;
        look.enabled = false;
        break;
    default:
        look.treated = state == 2;
        switch (kind) {
        case TOOTH_KIND_NORMAL: look.image = IDB_NORMAL + s; break;
        case TOOTH_KIND_IMPLANT: look.image = IDB_IMPLANT + s; break;
        case TOOTH_KIND_PORCELAIN: look.image = IDB_CROWN + s; break;
        case TOOTH_KIND_DECIDUOUS: look.image = IDB_DECIDUOUS + s; break;
        default: break;
        }
        break;
    }
    return look;
}

// Each corner is the previous one plus that index's step. For example, upper out[1] = (10,342) +
// (1,-29) = (11,313).
std::array<QPoint, kButtons> ChartButtonCorners(bool upper)
{
    std::array<QPoint, kButtons> out;
    out[0] = upper ? kUpperStart : kLowerStart;
    const auto& dx = upper ? kUpperDX : kLowerDX;
    const auto& dy = upper ? kUpperDY : kLowerDY;
    for (size_t i = 1; i < out.size(); ++i) out[i] = out[i - 1] + QPoint(dx[i], dy[i]);
    return out;
}

// The rect's corner is the chart button's top-left plus the index's offset, and its size is 0.8 of
// the button's, truncated: a 30x40 button gives 24x32. An out-of-range index gives an empty QRect.
QRect SupernumeraryRect(int i, bool upper, const QRect& chartButton)
{
    if (i < 0 || i >= kSupernumeraryButtons) return {};
    const auto& sx = upper ? kUpperSX : kLowerSX;
    const auto& sy = upper ? kUpperSY : kLowerSY;
    const int left = chartButton.left() + sx[size_t(i)];
    const int top = chartButton.top() + sy[size_t(i)];
    const int right = left + int(0.8 * chartButton.width());
    const int bottom = top + int(0.8 * chartButton.height());
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

// Buttons below index 8 in an arch anchor at their right edge, the others at their left. A
// deciduous number is the FDI number plus 40, as in FDI deciduous numbering: slot 3 (tooth 15)
// shows 55. Other kinds show no label.
KindLabel KindLabelOf(int slot, int kind, const QRect& button)
{
    KindLabel label;
    if (slot < 0 || slot >= kSlots) return label;
    const int index = slot % kButtons;
    // The edges as the window system counts them: right is one past the last pixel.
    const QPoint anchor(index < 8 ? button.left() + button.width() : button.left(), button.top());
    const size_t s = size_t(slot);
    switch (kind) {
    case TOOTH_KIND_IMPLANT:
    case TOOTH_KIND_PORCELAIN:
        label.shown = true;
        label.letter = kind == TOOTH_KIND_IMPLANT ? 'I' : 'P';
        label.at = anchor + QPoint(kIX[s], kIY[s]);
        break;
    case TOOTH_KIND_DECIDUOUS:
        label.shown = true;
        label.number = ChartFdiTable[s] + 40;
        label.at = anchor + QPoint(kNX[s], kNY[s]);
        break;
    default: break;
    }
    return label;
}

// k picks the outline entry. Below index 8, the upper arch uses index and the lower uses index +
// 8. At 8 and above, the upper uses 15 - index and the lower 23 - index; e.g. index 10 gives 5
// upper and 13 lower. Supernumerary indexes 3 to 12 add pointer offsets, 2 less on the lower arch.
// Out of range returns false and leaves the corners unchanged.
bool PointerCorners(int index, bool upper, bool supernumeraryRow, const QRect& rect, std::array<QPoint, 3>& corners)
{
    if (index < 0 || index >= (supernumeraryRow ? kSupernumeraryButtons : kButtons)) return false;
    const int k = index < 8 ? (upper ? index : index + 8) : (upper ? 15 - index : 23 - index);
    int px = 0, py = 0;
    if (supernumeraryRow && index >= 3 && index <= 12) {
        const size_t e = size_t(index - 3);
        px = upper ? kUpperPX[e] : kLowerPX[e] - 2;
        py = upper ? kUpperPY[e] : kLowerPY[e] - 2;
    }
    const int left = rect.left();
    const int right = rect.left() + rect.width();
    const int top = rect.top();
    const ZtChartOffset* tables[3] = {&ToothChartOutlines.A[size_t(k)], &ToothChartOutlines.B[size_t(k)],
                                      &ToothChartOutlines.C[size_t(k)]};
    for (int c = 0; c < 3; ++c) {
        const int x = tables[c]->x, y = tables[c]->y;
        // Chart buttons measure from the left edge in the first half and mirror from the right in
        // the second. The supernumerary row mirrors the other way.
        if (!supernumeraryRow)
            corners[size_t(c)] = index < 8 ? QPoint(left + x, top + y) : QPoint(right - x, top + y);
        else
            corners[size_t(c)] = index < 8 ? QPoint(right - x + px, top + y + py) : QPoint(left + x + px, top + y + py);
    }
    return true;
}

int FdiAt(int index, bool upper)
{
    const int slot = SlotOf(index, upper);
    // -1 when SlotOf gives no slot.
    return slot < 0 ? -1 : ChartFdiTable[size_t(slot)];
}

ZtFDI SupernumeraryFdiAt(int index, bool upper)
{
    const int slot = SlotOf(index, upper);
    // ZtFDI(-1) when SlotOf gives no slot; otherwise that slot's ArchNeighbours entry.
    return slot < 0 ? ZtFDI(-1) : ArchNeighbours[size_t(slot)];
}

// A linear search over the slots where the first match wins, and -1 when none matches.
int SlotOfId(int id, bool supernumerary)
{
    for (int s = 0; s < kSlots; ++s)
        if ((supernumerary ? ArchNeighbours[size_t(s)].GetID() : ChartFdiTable[size_t(s)]) == id) return s;
    return -1;
}

}  // namespace toothchart
