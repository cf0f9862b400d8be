/*
 * Holds the tooth chart's fixed tables and the lookups between chart positions, chart buttons and
 * tooth numbers. Positions run 0 to 31 over ArchNeighbours, upper jaw first. A button (0 to 15) of
 * the shown jaw maps to an outline slot through ToothChartSlot, and ToothChartMarker turns that
 * slot's three offsets into the marker's triangle around a button anchor.
 */
#include "ToothChartTables.h"

// The entries are made as the chart keeps them, (number, next number, type
// 1); the readers take the tooth number (GetFDI), which is what the chart
// shows, since the id of a type-1 FDI also encodes the neighbour.

namespace {
constexpr std::array<int, 32> kTeeth = {18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28,
                                        48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};
// Each entry is the position's successor in kTeeth within the same jaw. Positions 15 and 31 repeat
// their own tooth because a jaw's last tooth has no next one.
constexpr std::array<int, 32> kNext = {17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28, 28,
                                       47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38, 38};

std::array<ZtFDI, 32> MakeNeighbours()
{
    std::array<ZtFDI, 32> out;
    // Pairs each tooth with its successor, type 1. Position 7 becomes (11, 21, 1), so the upper
    // jaw crosses the midline there.
    for (size_t k = 0; k < out.size(); ++k) out[k] = ZtFDI(kTeeth[k], kNext[k], 1);
    return out;
}
}  // namespace

// Built once at static initialisation, before any reader below can run.
const std::array<ZtFDI, 32> ArchNeighbours = MakeNeighbours();

const ToothChartOutlineTables ToothChartOutlines = {
    {{{-9, 11}, {-10, 7}, {-9, 3}, {-8, -3}, {-4, -2}, {1, -9}, {6, -11}, {16, -11},
      {-9, 11}, {-10, 15}, {-11, 13}, {-11, 14}, {-10, 18}, {-5, 27}, {-2, 30}, {3, 35}}},
    {{{-3, 15}, {-3, 12}, {-3, 10}, {-3, 4}, {0, 5}, {2, -1}, {4, -2}, {11, -2},
      {-2, 16}, {-2, 17}, {-3, 18}, {-2, 16}, {-1, 18}, {3, 23}, {5, 26}, {8, 29}}},
    {{{-9, 20}, {-11, 17}, {-12, 14}, {-11, 8}, {-8, 8}, {-7, -2}, {-3, -6}, {6, -10},
      {-9, 22}, {-8, 25}, {-10, 23}, {-8, 24}, {-5, 25}, {4, 33}, {7, 33}, {13, 35}}},
};

int ChartPositionToTooth(int position)
{
    if (position < 0 || position >= int(ArchNeighbours.size())) return -1;
    return ArchNeighbours[size_t(position)].GetFDI();
}

// A linear scan over the 32 entries that returns the first match. A number absent from the chart,
// such as 19, yields -1.
int ToothToChartPosition(int fdi)
{
    for (size_t k = 0; k < ArchNeighbours.size(); ++k)
        if (ArchNeighbours[k].GetFDI() == fdi) return int(k);
    return -1;
}

int ToothChartSlot(int button, bool upperShown)
{
    if (button < 0 || button > 15) return -1;
    // Buttons 8 to 15 run backwards. For the upper jaw, button 10 gives slot 15 - 10 = 5.
    if (upperShown) return button < 8 ? button : 15 - button;
    // The lower jaw uses slots 8 to 15. Button 3 gives 11, and button 10 gives 23 - 10 = 13.
    return button < 8 ? button + 8 : 23 - button;
}

bool ToothChartMarker(int button, bool upperShown, int ax, int ay, std::array<ZtChartOffset, 3>& corners)
{
    const int slot = ToothChartSlot(button, upperShown);
    if (slot < 0) return false;
    // Mirrors the left half horizontally. With button 2 on the upper jaw and anchor (100, 50),
    // slot 2's A offset (-9, 3) becomes corner (109, 53).
    const int sx = button < 8 ? -1 : 1;
    const ZtChartOffset* tables[3] = {&ToothChartOutlines.A[size_t(slot)], &ToothChartOutlines.B[size_t(slot)],
                                      &ToothChartOutlines.C[size_t(slot)]};
    // corners is written only after the slot check, so on a false return it keeps its old
    // contents.
    for (int k = 0; k < 3; ++k) corners[size_t(k)] = {ax + sx * tables[k]->x, ay + tables[k]->y};
    return true;
}
