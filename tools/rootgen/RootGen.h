#pragma once
// The standard roots of the root data file, made from published average
// measurements of the permanent teeth: for every tooth position of each jaw
// the root length, the mesiodistal width and buccolingual depth at the
// cervical line, how many roots there are, where they split and how long
// each is.
//
// Root length and the two cervical diameters are the averages of the
// measurement tables of Wheeler's dental anatomy (Ash and Nelson, "Wheeler's
// Dental Anatomy, Physiology and Occlusion"): for example the upper central
// incisor's root is 13 mm long and 7.0 x 6.0 mm at the cervical line, the
// lower first molar's 14 mm and 9.0 x 9.0 mm. The split follows the same
// books: one root for the incisors, canines, the upper second premolar and
// the lower premolars; a buccal and a palatal root for the upper first
// premolar, dividing about half way down; a mesiobuccal, a distobuccal and a
// palatal root for the upper molars and a mesial and a distal root for the
// lower molars, below a root trunk of about 3 to 5.5 mm (shortest on the
// first molars); the palatal root of the upper molars is the longest, the
// distal root of the lower molars a little shorter than the mesial one.
//
// The shape: the cervical ellipse of the two diameters is swept down a trunk
// that narrows slowly; below the furcation each root is a sector of the
// trunk's section (the sectors meet along a septum) that narrows to a
// rounded apex a little apart from the others; every apex leans slightly
// distally, as roots do in their apical third. Each section is a plane
// polygon at one depth and the sections follow each other by scaling and a
// small shift, which keeps the surface free of self-intersections; the
// roots keep to their own sectors, so they never run into each other.
#include <vector>

#include "ZtStdRoot.h"

namespace rootgen {

// One root of a tooth: the sector of the trunk's section it grows from,
// as angles of the cervical ellipse (x = w/2 cos t, y = d/2 sin t; x mesial,
// y buccal), radians with from < to, and its length from the cervical plane.
struct RootSpec
{
    double from = 0;
    double to = 0;
    double length = 0;
};

struct ToothSpec
{
    bool upper = true;
    int position = 1;
    double cervicalWidth = 0;  // mm
    double cervicalDepth = 0;  // mm
    double trunkLength = 0;    // mm; unused for one root
    std::vector<RootSpec> roots;  // one to three; a single root spans the whole section
};

struct BuildOptions
{
    int cervicalCount = 48;  // vertices of the cervical loop
    double spacing = 0.5;    // mm between sections, at most
};

// The sixteen permanent tooth positions, upper 1 to 8 then lower 1 to 8.
const std::vector<ToothSpec>& PublishedTable();

// The standard root of a tooth (its Check passes).
ZtStdRoot Build(const ToothSpec& spec, const BuildOptions& options = {});

// Every root of the table.
std::vector<ZtStdRoot> BuildAll(const BuildOptions& options = {});

}  // namespace rootgen
