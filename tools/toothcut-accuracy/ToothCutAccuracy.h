#pragma once
// How well the crown-outline command finds labelled crowns.
//
// Each labelled tooth of a jaw gets its tooth reference in one of two ways:
//   - by the page's clicks (the default, Placement::Clicks): the tooth
//     reference page, run headless (PageClicks.h), is given two clicks on the
//     occlusal view at the crown's mesial and distal contact points, computed
//     from the labels, and makes the reference as it makes it for a
//     technician: the tooth side from the clicks, then the automatic proposal
//     of its FACC, mid-curve and feature points from the cut preview;
//   - made from the labels (Placement::Labels): the two side points written
//     into the reference directly, at the crown's two ends along the arch
//     (the direction from the previous tooth's centre to the next one's), each
//     in the middle of the proximal surface and a little beyond it, so that
//     the column the side curve bounds holds the margin under the contacts;
//     the default side factors. No user can make a reference this way: it
//     measures the command apart from the page.
// The command runs from the reference's cut information, the region its
// outline encloses is cut from the command's region by the flood fill from
// the axis point, and the cut is compared with the labels: the Dice
// coefficient of the face sets and the distances from the cut line's
// vertices to the labelled boundary.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZtModelEntities.h"
#include "ZtToothRefGeometry.h"

class ZtToothRef;

namespace toothcut {

struct ToothScore
{
    int fdi = 0;
    bool placed = false;     // a reference could be placed
    bool executed = false;   // the command built a region
    int outline = 0;         // outline vertices
    bool unseparated = false;  // the fill from the crown reached (nearly) every face of the region
    double dice = 0;
    double meanDistance = 0;  // cut line to the labelled boundary, mm
    double p95Distance = 0;
    std::vector<double> distances;  // of every cut-line vertex, ascending
    double milliseconds = 0;  // the command's Execute
    // What the pictures show: the cut frame, the clicked side points, the
    // outline (jaw vertex ids) and the cut crown's faces (ascending).
    ztgeom::ZtToothCutInfo frame;
    std::vector<ZtPoint> clicks;
    std::vector<int> border;
    std::vector<int> cut;
    std::vector<int> region;  // the command's region, jaw face ids
    // Where the command snapped the clicks to (the crown's ends; a contact
    // where found) and whether it found a contact there.
    std::vector<ZtPoint> snapped;
    std::vector<bool> contact;
    // The faces the least cut was seeded with: kept with the crown, kept off it.
    std::vector<int> sources, sinks;
    // Click mode: the reference the page made is complete, else what it lacks.
    bool complete = false;
    std::string lacking;
};

// How the references are made (see above).
enum class Placement
{
    Clicks,
    Labels,
};

// The end band of a side point when none is given (mm).
constexpr double kDefaultEndBand = 0.3;

struct Options
{
    Placement placement = Placement::Clicks;
    double cutDepth = 0.96;
    // Both tooth-side factors; 0 takes the reference geometry's default.
    double sideFactor = 0;
    // How far from a crown's end along the arch (mm) its side point may lie,
    // to sit in the middle of the proximal surface (0.3 when not given).
    // Clicks: at a free end the same; at a contact the click lands this far
    // inside it, on the crown (none when not given).
    std::optional<double> endBand;
    // Clicks: every click moved by a random offset of up to this many
    // millimetres in the surface, in any direction (uniform over the disc of
    // that radius in the plane the surface touches there), the same offsets
    // for the same seed.
    double jitter = 0;
    unsigned seed = 1;
    // How far beyond the crown's end along the arch (mm) the side point
    // lies. Clicks: the contact point moved this far along the arch away from
    // the crown (negative: into it); none by default. Labels: the side point
    // is clicked this far beyond the crown's end (1.5 by default), so that the
    // column holds the margin under the contact, or `beyondRatio` of the
    // crown's width along the arch when that is less (0 for no such limit).
    // The side curve reaches out across the arch in proportion to the
    // distance between the side points: on a narrow crown (a lower incisor) a
    // full `beyond` at both ends would take a column as wide as a premolar's,
    // reaching down the gum wall far below the margin, where the contour stops
    // crawling up before it arrives.
    std::optional<double> beyond;
    double beyondRatio = 0.2;
    // Clicks: the teeth numbered on the chart along the arch the other way
    // round (the crown the labels call 27 is clicked as 17), and every
    // tooth's first click preceded by one that misses the scan.
    bool mirror = false;
    bool missFirst = false;
    // Clicks: every click's pixel moved on the screen, in a random direction
    // (the seed's), by this many millimetres at the view's scale, give or
    // take half a millimetre: the pointer placed that far off, zoomed out, so
    // that the pick lands wherever the surface under it lies (on a steep
    // crown, far from the contact). A pixel off the scan comes back towards
    // the contact until it shows the scan. None when 0.
    double screenOffset = 0;
};

// A labelled jaw: its mesh (as a ZtJaw) and one label per face.
struct LabelledJaw
{
    std::unique_ptr<ZtJaw> jaw;
    std::vector<int> labels;
    // The tooth numbers in arch order.
    std::vector<int> teeth;
};

// Reads an STL file and its label file; the jaw is upper when most teeth
// are in quadrants 1, 2, 5 or 6. The labels of the triangles the reader skips
// (without surface) are dropped with them, so that every face keeps its own.
// False with a message on bad input (one label per triangle of the file).
bool LoadLabelledJaw(const std::string& stl, const std::string& labels, LabelledJaw& out, std::string& error);
// The labels less those at the skipped indices (ascending or not), in order.
std::vector<int> DropSkipped(std::vector<int> labels, const std::vector<int>& skipped);
// The same from a mesh and labels in memory.
void MakeLabelledJaw(const ZtMesh& mesh, std::vector<int> labels, bool upper, LabelledJaw& out);

// The tooth reference of a labelled tooth made from the labels (label mode,
// described above), with its side curve; null when the tooth has too few
// faces.
std::unique_ptr<ZtToothRef> PlaceReference(const LabelledJaw& jaw, int fdi, const Options& options = {});

// The direction the jaw is looked at on its occlusal view: rootward, across
// the plane of the crowns' centres, towards the gum.
ZtVector OcclusalViewDirection(const LabelledJaw& jaw);

// Measures one tooth; the whole jaw's teeth in arch order. In click mode the
// reference page clicks every tooth in arch order, as a technician does.
ToothScore MeasureTooth(const LabelledJaw& jaw, int fdi, const Options& options = {});
// Measures one tooth from a reference made elsewhere (on the jaw or on a copy
// of it with the same vertex ids).
ToothScore MeasureReference(const LabelledJaw& jaw, int fdi, const ZtToothRef* reference,
                            const Options& options = {});
std::vector<ToothScore> MeasureJaw(const LabelledJaw& jaw, const Options& options = {});

// The vertices of the faces labelled `fdi`, ascending.
std::vector<int> LabelVertices(const ZtMesh& mesh, const std::vector<int>& labels, int fdi);

// Dice of two face sets (ascending ids, no repeats).
double Dice(const std::vector<int>& a, const std::vector<int>& b);

// The distances (mm, ascending) from each vertex of a line on the jaw to the
// labelled boundary of a tooth: the nearest point of its edges between its
// faces and the others (a line along the boundary is 0 everywhere).
std::vector<double> BoundaryDistances(const LabelledJaw& jaw, int fdi, const std::vector<int>& lineVertices);

// The mean length (mm) of the edges of the labelled crowns' faces.
double MeanCrownEdge(const LabelledJaw& jaw);
// What the 95th percentile of a jaw's cut-line distances should stay within
// (mm): half a millimetre, or one crown edge on a coarser mesh (a line one
// triangle off lies that far from the boundary).
constexpr double kLineGoalFloor = 0.5;
double LineGoal(const LabelledJaw& jaw);
// The p-quantile of ascending values (the nearest rank); 0 when there are none.
double Percentile(const std::vector<double>& ascending, double p);

}  // namespace toothcut
