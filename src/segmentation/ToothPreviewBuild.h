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
#include <memory>
#include <string>
#include <vector>

#include "CrownPartition.h"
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
    // For the log: what the proposal was placed from (its crown as a whole
    // tooth, its own half, a neighbour's axis) or why there is none.
    std::string note;
    // Cut among the jaw's teeth (ArchPreview): what the partition made of
    // the tooth, its seed shown on the page.
    bool solved = false;  // the partition ran for the tooth: its status holds
    CrownStatus status = CrownStatus::NoCrown;
    int other = -1;     // ClicksOnOtherCrown: the id of that tooth
    int gumClick = -1;  // the index of a side point on the gum, -1 none
    double clickDistance = 0;
    std::vector<int> seed;
    // The other teeth of the neighbourhood whose points lie on a crown
    // another tooth keeps (the tooth's id, that tooth's id): the preview
    // names them as the whole arch would.
    std::vector<std::pair<int, int>> onOtherCrown;
};

// The teeth of the jaw the tooth is cut out among (CrownPartition.h): with
// them the preview's line is the tooth's crown as the partition gives it
// (the neighbourhood of the tooth solved, or the whole arch given), and the
// reference's points are proposed from that crown alone.
struct ArchPreview
{
    std::vector<CrownTooth> teeth;
    size_t index = 0;  // the tooth's own
    // The jaw's per-jaw data (null: the jaw's own, JawCrownGraph).
    std::shared_ptr<const CrownGraph> graph;
    CrownPartitionOptions options;  // its region is the tooth's neighbourhood
    // The arch already solved with these teeth, or null: the build solves the
    // tooth's neighbourhood.
    const CrownPartitionResult* cut = nullptr;
};

// Nothing is built for a missing or unset tooth, a reference without a fixed
// tooth side or jaw, when the partition gives the tooth no crown (its status
// says why) or, without the arch, when the command fails.
void BuildToothPreview(ZtToothRef& ref, double depth, ToothPreview& out, const ArchPreview* arch = nullptr);

}  // namespace ztseg
