#pragma once
// The cut preview of one tooth as the tooth reference page builds it on a
// worker: the crown-outline command run from the reference's tooth side, its
// outline smoothed, and the FACC, mid-curve and feature points it proposes:
// the command's key and feature points where its queries find them, each
// moved to the nearest vertex inside the crown the outline encloses that
// keeps half a millimetre off the outline (the crown is cut from the mid
// vertex later, and needs every point of the reference inside it), and
// completed where they give too few: the mid curve along the crown's top
// (near both ends and on the axis), the FACC down the middle of the buccal
// surface, the feature points of the tooth type as the most occlusal points
// of its sectors (the most gingival lingual point of a front tooth). Every
// feature point carries its type (which cusp or point it is): the queries'
// points by their order, a molar's cusps told mesial from distal by the
// tooth's frame and its FDI number; completion fills the types still missing.
// Headless: it reads the reference (a copy, as a rule) and its jaw and
// changes neither; the page applies the result.
#include <vector>

#include "ArchCut.h"
#include "ZtCutLine.h"
#include "ZtPoint.h"
#include "ZtToothRef.h"

namespace ztseg {

struct ToothPreview
{
    bool built = false;  // the command built a region and its line was copied
    ZtCutLine line;      // centre and axis of the tooth's frame, the outline smoothed
    // The proposed reference points (jaw vertex ids): a whole reference
    // (two FACC points, three mid-curve points, the feature points of the
    // type) whenever the outline encloses a crown.
    bool proposed = false;
    std::vector<int> facc;  // key vertex 1, then key vertex 0
    ZtVector faccDirection;
    std::vector<int> mid;
    std::vector<int> features;
    std::vector<int> featureTypes;  // FeaturePointType_e of each feature point
    // The reference as the proposal makes it, with its curves.
    ZtToothRef proposal;
};

// The teeth of the jaw the tooth is cut out among (ArchCut.h): with them
// the preview's line is the tooth's crown as the whole arch is cut (the
// command still proposes the reference's points, which are then settled in
// that crown).
struct ArchPreview
{
    std::vector<ArchTooth> teeth;
    size_t index = 0;  // the tooth's own
    // The arch already cut with these teeth (every tooth's line), or null:
    // the build cuts it for the tooth alone.
    const ArchCutResult* cut = nullptr;
};

// Nothing is built for a missing or unset tooth, a reference without a fixed
// tooth side or jaw, or when the command fails.
void BuildToothPreview(ZtToothRef& ref, double depth, ToothPreview& out, const ArchPreview* arch = nullptr);

}  // namespace ztseg
