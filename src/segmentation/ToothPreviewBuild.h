#pragma once
// The cut preview of one tooth as the tooth reference page builds it on a
// worker: the crown-outline command run from the reference's tooth side, its
// outline smoothed, and the FACC, mid-curve and feature points it proposes.
// Headless: it reads the reference (a copy, as a rule) and its jaw and
// changes neither; the page applies the result.
#include <vector>

#include "ZtCutLine.h"
#include "ZtPoint.h"
#include "ZtToothRef.h"

namespace ztseg {

struct ToothPreview
{
    bool built = false;  // the command built a region and its line was copied
    ZtCutLine line;      // centre and axis of the tooth's frame, the outline smoothed
    // The proposed reference points (jaw vertex ids); none unless the side keys were found.
    bool proposed = false;
    std::vector<int> facc;  // key vertex 1, then key vertex 0
    ZtVector faccDirection;
    std::vector<int> mid;
    std::vector<int> features;
    // The reference as the proposal makes it, with its curves.
    ZtToothRef proposal;
};

// Nothing is built for a missing or unset tooth, a reference without a fixed
// tooth side or jaw, or when the command fails.
void BuildToothPreview(ZtToothRef& ref, double depth, ToothPreview& out);

}  // namespace ztseg
