#pragma once
// Constant tables of the tooth segmentation: the 32 positions of the tooth
// chart, the outlines of the marker the chart paints at the current tooth,
// and the colours of a tooth reference on the tooth reference page and on
// the crown-cut page's reference display.
#include <array>

#include "ZtColor.h"
#include "ZtFDI.h"

// The chart positions in chart order: the upper jaw from the right third
// molar to the left third molar, then the lower jaw likewise. Each entry is
// (tooth number, the next position's number in the same jaw, type 1); the
// last position of each jaw repeats its own number.
extern const std::array<ZtFDI, 32> ArchNeighbours;

// The tooth number of a chart position; -1 out of range.
int ChartPositionToTooth(int position);
// The first chart position whose number is the tooth's; -1 when none.
int ToothToChartPosition(int fdi);

struct ZtChartOffset
{
    int x = 0;
    int y = 0;
};

// The marker's triangles: slot k has the corners A[k], B[k] and C[k],
// offsets in pixels from the anchor of a chart button.
struct ToothChartOutlineTables
{
    std::array<ZtChartOffset, 16> A, B, C;
};
extern const ToothChartOutlineTables ToothChartOutlines;

// The slot of chart button b (0 to 15) of the jaw shown: upper b < 8 -> b,
// else 15 - b; lower b < 8 -> b + 8, else 23 - b. -1 out of range.
int ToothChartSlot(int button, bool upperShown);
// The triangle's corners for button b: the slot's offsets, x negated for
// buttons 0 to 7, y always added, from the anchor (ax, ay). False for a
// button out of range.
bool ToothChartMarker(int button, bool upperShown, int ax, int ay, std::array<ZtChartOffset, 3>& corners);

// Reference colours (red, green, blue, alpha).
inline constexpr ZtColor RefColorBlue{0, 0, 255, 100};       // reference page, active: curve objects
inline constexpr ZtColor RefColorGreen{0, 255, 0, 100};      // reference page, active: point markers
inline constexpr ZtColor RefColorRed{255, 0, 0, 100};        // reference page: type-3 feature points, mid vertex
inline constexpr ZtColor RefColorGrey{64, 64, 64, 100};      // reference page: an inactive reference
inline constexpr ZtColor CutRefColorPink{255, 120, 255, 100};  // crown-cut display, active: curve objects
inline constexpr ZtColor CutRefColorGreen{0, 255, 0, 100};     // crown-cut display, active: point markers
inline constexpr ZtColor CutRefColorRed{255, 0, 0, 100};       // crown-cut display: type-3 feature points, mid vertex
inline constexpr ZtColor CutRefColorGrey{64, 64, 64, 100};     // crown-cut display: inactive
