#pragma once
// The steps of the crown-outline command (ZtToothCutCommandV2), one by one,
// for the command itself and its tests. Callers use the command.
//
// Region ids throughout: a loop is a cyclic sequence of region vertex ids (the
// first not repeated at the end).
#include <vector>

#include "ZtMesh.h"

class ZtToothRef;

namespace ztseg::internal {

// ----- The constants of the extraction ---------------------------------------------
inline constexpr int kOutlineSamples = 20;
inline constexpr int kMinRegionVertices = 10;
inline constexpr double kClearRadius = 2.6;
inline constexpr double kClearRadiusLowerIncisor = 2.6 / 4;
inline constexpr double kConcaveThreshold = -0.02;
inline constexpr int kMinReconstructionPoints = 21;
inline constexpr double kRejectDistance = 0.5;
// The reconstruction runs at one Wasserstein tolerance (mm) instead of
// searching growing ones, on at most kMaxReconstructionPoints of the plane
// points (evenly thinned): the filter only needs the curve's course, and the
// reconstruction's cost grows steeply with its input (it was four fifths of a
// tooth's time on a full scan).
inline constexpr double kReconstructionTolerance = 0.05;
inline constexpr size_t kMaxReconstructionPoints = 150;
inline constexpr int kMinInitialLoop = 40;  // a boundary loop must have more
inline constexpr int kMaxTraceSteps = 1000;
inline constexpr double kFieldWeight = 0.2;
inline constexpr int kFieldPasses = 5;
inline constexpr int kMaxSweeps = 40;
inline constexpr double kMinMoved = 1.0;
inline constexpr double kStartEnergy = 100;
inline constexpr double kInternalWeight = 0.6;
inline constexpr double kExternalWeight = 0.6;
inline constexpr double kSideWeight = 0.3;
inline constexpr int kSmoothStep = 4;
inline constexpr int kMaxGapPositions = 1000;
// The least cut that starts the contour (FindCutLoop): an edge's length is
// weighed by exp(value / kCutConcaveScale) at its concave ends, never below
// kCutMinWeight; the crown's top it encloses reaches kCrownTopFraction of the
// reference's radius from the axis point (at least the clearing radius).
inline constexpr double kCutConcaveScale = 0.03;
inline constexpr double kCutMinWeight = 0.02;
inline constexpr double kCrownTopFraction = 0.4;
// With the clicks snapped to the contacts, the crown's top reaches this
// fraction of the crown's own half-length along the arch (the reference's
// radius reaches half the column's width, 1.5 of a half-length and more).
inline constexpr double kSnappedTopFraction = 0.4;
// The tooth region's column reaches this far (mm) past each end of the crown
// the tooth side's clicks were snapped to.
inline constexpr double kColumnBeyond = 1.5;
// Round another tooth's reference point, the faces within this (mm) are no
// crown's but that tooth's.
inline constexpr double kGuardRadius = 0.5;
// The column's outline: this many points of a superellipse of this exponent.
inline constexpr int kColumnPoints = 48;
inline constexpr double kColumnExponent = 2.5;

// ----- Stage 1: curvature features -------------------------------------------------
// The radius round the axis point within which the values are cleared: small
// for lower incisors (permanent or deciduous), else kClearRadius.
double ClearRadius(const ZtToothRef* reference);
// Zeroes the values of the region vertices nearer than `radius` to the axis point.
void ClearCentralCurvature(const ZtMesh& region, const ZtPoint& axisPoint, double radius, std::vector<double>& values);
// Zeroes every value above the threshold.
void ThresholdCurvature(std::vector<double>& values, double threshold);
// The connected clusters of vertices with a value other than 0, each sorted.
std::vector<std::vector<int>> MakeClusters(const ZtMesh& mesh, const std::vector<double>& values);
// Zeroes every value outside the largest cluster (the first of equal ones).
void GetLargerCluster(const std::vector<std::vector<int>>& clusters, std::vector<double>& values);
// Zeroes the values of the plane points farther than kRejectDistance from a
// reconstructed closed curve (of at least kMinReconstructionPoints points,
// first and last coinciding; nothing otherwise). The number zeroed.
int RejectOffCurve(bool ok, const std::vector<ZtPoint>& curve, const std::vector<ZtPoint>& planePoints,
                   const std::vector<int>& ids, std::vector<double>& values);

// ----- Stage 2: the contour --------------------------------------------------------
// The cheapest closed curve along region edges round the crown's top (the
// faces within `topRadius` of the axis point) that parts it from the faces
// where the region was cut out of the jaw (`cutEdge`, one flag per region
// edge; the region's other boundary edges are holes and borders of the scan
// itself); an edge costs its length, less where the feature values at its
// ends are concave. The crown's side on the left. Empty when no such curve
// is found.
void FindCutLoop(const ZtMesh& region, const std::vector<double>& values, const ZtPoint& axisPoint, double topRadius,
                 const std::vector<char>& cutEdge, std::vector<int>& loop);
// Faces more that the least cut must keep on the crown's side (sources) or
// part from it (sinks); a face in both is a sink.
struct CutSeeds
{
    std::vector<int> sources, sinks;
};
// `used`, when given, receives every source and sink the cut was made with.
void FindCutLoop(const ZtMesh& region, const std::vector<double>& values, const ZtPoint& axisPoint, double topRadius,
                 const std::vector<char>& cutEdge, const CutSeeds& seeds, std::vector<int>& loop,
                 CutSeeds* used = nullptr);
// The first boundary loop of more than kMinInitialLoop vertices; empty when none.
// What is known of a jaw border edge's run (OnLongBorder): not yet walked,
// being walked, shorter than the length asked, or at least that long.
enum BorderRun : char
{
    kBorderRunUnknown = 0,
    kBorderRunWalking,
    kBorderRunShort,
    kBorderRunLong,
};
// Whether the jaw's border run through boundary edge `e` is at least
// `length` long (mm), one way round from it and then the other: the scan's
// own edge, not a small hole. The walk ends at `length`, where the run ends
// or closes, or where it meets an edge whose run is known already (whose
// answer it takes); it never walks an edge twice. Every edge walked takes the
// answer in `runs` (one entry per jaw edge, kBorderRunUnknown at first), so
// all border edges of a jaw together cost one walk, however degenerate (edges
// of no length, a border that branches) the border is. `walked`, when given,
// counts the edges walked.
bool OnLongBorder(const ZtMesh& jaw, int e, double length, std::vector<char>& runs, long* walked = nullptr);

void FindInitialLoop(const ZtMesh& mesh, std::vector<int>& loop);
void TraceBoundaryLoop(const ZtMesh& mesh, int start, std::vector<int>& loop);
// Fills `field`; false when no vector of it has a magnitude (no feature
// left): the field then stays zero instead of being divided by zero.
bool BuildForceField(const ZtMesh& mesh, const std::vector<double>& values, double weight, const std::vector<int>& loop,
                     std::vector<ZtVector>& field);
void RemoveLoopEars(const ZtMesh& mesh, std::vector<int>& loop);
// Bridges the gaps of the loop and drops its sub-loops.
void RepairLoop(const ZtMesh& mesh, std::vector<int>& loop);
bool FindBridgeVertex(const ZtMesh& mesh, int a, int b, const std::vector<int>& na, const std::vector<int>& nb, int& x);
void FindBridgePair(const ZtMesh& mesh, int a, int b, const std::vector<int>& na, const std::vector<int>& nb, int& x,
                    int& y);
void SmoothLoop(const ZtMesh& mesh, std::vector<int>& loop);
void CloseLoopGaps(const ZtMesh& mesh, std::vector<int>& loop);

// The active contour on a region: the energies of a move and one sweep of
// the loop, with the force field and the vertex normals of the region.
class ActiveContour
{
public:
    // `fieldEmpty`: the field gives the contour nowhere to go (BuildForceField false).
    ActiveContour(const ZtMesh& region, std::vector<ZtVector> field, std::vector<ZtVector> normals, bool fieldEmpty);
    // The same, the field taken as empty when none of its vectors has a magnitude.
    ActiveContour(const ZtMesh& region, std::vector<ZtVector> field, std::vector<ZtVector> normals);

    const ZtMesh& Region() const { return m_region; }
    double InternalEnergy(int a, int b, int c) const;
    double ExternalEnergy(int from, int to) const;
    double SideEnergy(int a, int b, int c, int x) const;
    ZtVector SideVector(int a, int b, int c) const;
    // One sweep: every loop vertex moves to the neighbour of least energy
    // when that beats staying; then the loop is repaired. `moved` adds up the
    // moves across the contour's side.
    void SnakeStep(std::vector<int>& loop, double& moved) const;

private:
    const ZtMesh& m_region;
    std::vector<ZtVector> m_field;
    std::vector<ZtVector> m_normals;
    bool m_fieldEmpty = false;
};

}  // namespace ztseg::internal
