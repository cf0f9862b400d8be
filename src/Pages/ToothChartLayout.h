#pragma once
// The tooth chart of the tooth reference page as data and arithmetic: the
// FDI number of every chart slot, the places of the 16 chart buttons and the
// 15 supernumerary buttons of the shown jaw, the pictures of the slots, the
// places of the kind labels and the corners of the pointer at the current
// tooth. Pure functions, without a display; the page's chart widget draws
// what they say.
//
// Slots: 0..15 the upper jaw, 16..31 the lower jaw, each from the button at
// the left (the patient's right third molar) to the right. Index: the
// button's position 0..15 in the shown jaw (slot = index, + 16 for the lower
// jaw). Coordinates are pixels in the chart's client area.
#include <array>

#include <QPoint>
#include <QRect>

#include "ZtFDI.h"
#include "ZtWinTypes.h"

namespace toothchart {

constexpr int kSlots = 32;
constexpr int kButtons = 16;
constexpr int kSupernumeraryButtons = 15;

// Control numbers.
constexpr UINT ID_UPPER_JAW = 1326;
constexpr UINT ID_LOWER_JAW = 1327;
constexpr UINT ID_FIRST_CHART_BUTTON = 1328;  // 1328..1343
constexpr UINT ID_CLEAR = 1345;
constexpr UINT ID_AI = 2346;
constexpr UINT ID_FIRST_SUPERNUMERARY = 2000;  // 2000..2014
// Menus and their commands.
constexpr UINT IDR_KIND_MENU = 705;
constexpr UINT ID_MISSING = 32924;
constexpr UINT ID_RESTORE_MISSING = 32925;
constexpr UINT ID_IMPLANT = 32933;
constexpr UINT ID_CROWN = 32934;
constexpr UINT ID_RESTORE_KIND = 32936;
constexpr UINT ID_ADD_SUPERNUMERARY = 32956;
constexpr UINT ID_REMOVE_SUPERNUMERARY = 32959;
constexpr UINT ID_DECIDUOUS = 32965;
constexpr UINT IDR_VERTEX_MENU = 708;
constexpr UINT ID_DELETE_VERTEX = 32927;
constexpr UINT ID_ADD_VERTEX = 32929;
// Popups of menu 705 by position.
constexpr int POPUP_KIND = 0;             // "基准1": missing, implant, crown, deciduous
constexpr int POPUP_RESTORE_MISSING = 1;  // "基准2": "恢复"
constexpr int POPUP_RESTORE_KIND = 2;     // "基准3": "恢复 "
constexpr int POPUP_ADD_SUPERNUMERARY = 3;     // "基准4"
constexpr int POPUP_REMOVE_SUPERNUMERARY = 4;  // "基准5"

// Picture sets: the slot is added to the base.
constexpr UINT IDB_NORMAL = 730;       // 730..761
constexpr UINT IDB_CROWN = 762;        // 762..793
constexpr UINT IDB_IMPLANT = 794;      // 794..825
constexpr UINT IDB_FACC_FIXED = 826;   // 826..857
constexpr UINT IDB_DECIDUOUS = 889;    // 889..920

// The FDI number of each slot.
extern const std::array<int, kSlots> ChartFdiTable;

// The slot of an index in the shown jaw; -1 for an index outside 0..15.
inline int SlotOf(int index, bool upper) { return index < 0 || index >= kButtons ? -1 : index + (upper ? 0 : 16); }

// The tooth id of button `index` of a jaw's row of permanent teeth (its FDI
// number) or of supernumerary positions (ArchNeighbours); -1 outside 0..15.
int FdiAt(int index, bool upper);
ZtFDI SupernumeraryFdiAt(int index, bool upper);
// The first slot of the row (of supernumerary positions or not) whose id is `id`; -1 none.
int SlotOfId(int id, bool supernumerary);

// The picture and the look of a slot for a tooth kind and a slot state
// (0 empty, 1 FACC fixed, 2 done, 3 absent). `current` is the picture the
// slot shows now: kinds without a set of their own keep it.
struct SlotLook
{
    UINT image = 0;
    bool enabled = true;
    bool treated = false;
};
SlotLook LookOfSlot(int slot, int kind, int state, UINT current);

// Top-left corners of the 16 chart buttons of a jaw: button 0 at the start
// point, each next one moved by the jaw's step from the previous one.
std::array<QPoint, kButtons> ChartButtonCorners(bool upper);
// The rectangle of supernumerary button i (0..14) from chart button i's
// rectangle: moved by the jaw's offset, 0.8 times its size (truncated).
QRect SupernumeraryRect(int i, bool upper, const QRect& chartButton);

// The kind label of a slot on its chart button: "I" (implant), "P"
// (porcelain crown), the deciduous number (FDI + 40) or nothing; where its
// text starts (the button's right edge for indexes below 8, its left edge
// from 8 on, and its top, moved by the slot's offsets).
struct KindLabel
{
    bool shown = false;
    int number = 0;  // deciduous number, 0 for a letter
    char letter = 0;  // 'I' or 'P', 0 for a number
    QPoint at;
};
KindLabel KindLabelOf(int slot, int kind, const QRect& button);

// The corners of the pointer at the current tooth: the filled triangle beside
// button `index` of the given row (rect: that button's rectangle). False for
// an index outside the row.
bool PointerCorners(int index, bool upper, bool supernumeraryRow, const QRect& rect, std::array<QPoint, 3>& corners);

}  // namespace toothchart
