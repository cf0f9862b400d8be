#pragma once
// The guide's "measure two points" page (MeasurePage.cpp), for its test.
#include "ToolPageTable.h"

namespace measure {
// The label that shows the distance.
constexpr int ID_DISTANCE = 1530;
}  // namespace measure

// Plugs the page's row in beside the program's (AddToolPageRow); gives its
// tool number, -1 when the table refused it.
int AddMeasurePageRow();
