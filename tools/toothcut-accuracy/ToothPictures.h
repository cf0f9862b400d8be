#pragma once
// Pictures of one tooth's outline against its labels, for finding out where
// and why an outline leaves its crown: two views of the jaw round the tooth
// (from the crown's top along its axis, from its buccal side and from its
// lingual side),
// every face coloured by whether the labels and the cut crown hold it (green
// both, red the labels only, blue the cut only, grey neither), the outline in
// yellow, the clicks in magenta, the crown's top in white.
#include <filesystem>
#include <vector>

#include "ZtMesh.h"

namespace toothcut {

struct ToothPicture
{
    int fdi = 0;
    ZtPoint centre;          // the crown's top
    ZtVector axis;           // unit, rootward
    ZtVector side;           // unit, buccal
    std::vector<int> truth;  // labelled faces, ascending
    std::vector<int> cut;    // cut faces, ascending
    std::vector<int> border;  // the outline, jaw vertex ids
    std::vector<int> region;  // the faces the outline was searched on (others drawn darker), ascending
    // The faces the least cut was seeded with; with them a last view from
    // the top shows what must stay with the crown yellow and what must not
    // purple.
    std::vector<int> sources, sinks;
    std::vector<ZtPoint> clicks;  // where the side points were clicked
    std::vector<ZtPoint> marks;   // further points of interest (drawn in cyan)
    // One normalised mean curvature per jaw vertex (ZtCurvature), or none:
    // with it a third view from the buccal side shows concave faces blue and
    // convex ones red.
    const std::vector<double>* curvature = nullptr;
};

// Writes FOLDER/tooth-FDI.png; false when it cannot be written.
bool WriteToothPicture(const ZtMesh& jaw, const ToothPicture& picture, const std::filesystem::path& folder);

}  // namespace toothcut
