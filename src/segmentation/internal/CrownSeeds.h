#pragma once
// The steps of the crown partition (CrownPartition.h) that place the seeds:
// the occlusal axis, each tooth's frame and crown top, the teeth's and the
// gum's priors. Each is a smooth function of the clicks (weighted means,
// bumps and ramps, no choice of one vertex over another), so that the
// seeds, and the fields solved from them, move continuously with the clicks.
#include <utility>
#include <vector>

#include "CrownPartitionOptions.h"
#include "ZtMesh.h"

namespace ztseg::internal {

// A sparse prior: vertices with a weight in (0, 1].
using Prior = std::vector<std::pair<int, double>>;

// 1 at 0, falling smoothly to 0 at |s| = 1: (1 - s^2)^2.
double Bump(double s);
// 1 up to |s| = plateau, falling smoothly (Ramp) to 0 at |s| = 1.
double Plateau(double s, double plateau);
// 0 at t <= 0, 1 at t >= 1, smooth between: 3t^2 - 2t^3.
double Ramp(double t);

// The rootward normal of the plane the points lie in (PCA), turned to the
// side of the mean view; false (nothing set) when there are fewer than
// `minTeeth` pairs of points, they spread less than minSpread across the
// arch, lie farther than maxFlatness of that spread from flat, or the
// normal lies more than maxTurn degrees from the views. Points and views
// that are not finite, and pairs farther apart than maxClickDistance, count
// as none.
bool OcclusalAxis(const std::vector<std::pair<ZtPoint, ZtPoint>>& points, const std::vector<ZtVector>& views,
                  const CrownPartitionOptions& options, ZtVector& rootward);

struct ToothFrame
{
    bool ok = false;
    ZtPoint a, b, middle;
    ZtVector rootward, along, across;  // unit; along from a to b
    double half = 0;                    // half the distance between a and b across the rootward axis
    // The crown's top: the soft highest point round the middle.
    ZtPoint top;
    double topHeight = 0;
    double Along(const ZtPoint& p) const { return (p - middle) % along; }
    double Across(const ZtPoint& p) const { return (p - middle) % across; }
    double Height(const ZtPoint& p) const { return -((p - middle) % rootward); }
};

// The frame of two points looked at along `rootward`; not ok when the points
// lie in one place (seen along the axis) or anything is not finite.
ToothFrame MakeToothFrame(const ZtPoint& a, const ZtPoint& b, const ZtVector& rootward);

// The direction along the arch at tooth k: the main axis (weighted PCA, across
// the rootward axis) of the middles of the teeth round it, each weighted by
// the bump of its distance over the two teeth's half lengths and archReach
// (a neighbour at its contact weighs about half); blended with the
// direction between the tooth's own points by how surely the middles give
// one (their spread along the axis against across it, the weight of the
// other teeth, and how evenly they lie on both sides: at the end of the arch
// the run of the middles is a chord, not the direction at the tooth), so
// that it moves continuously with the points. A tooth alone, or at the end
// of the arch, keeps its own direction. Unit, across the rootward axis, turned to the
// side of the tooth's own; frames that are not ok are left out.
ZtVector ArchDirection(const std::vector<ToothFrame>& frames, int k, const CrownPartitionOptions& options);

// The frame turned to run along `along` (taken across its rootward axis);
// its points, middle and half stay.
void TurnToothFrame(ToothFrame& frame, const ZtVector& along);

// The frame's crown top: of the vertices in the window round the middle
// (topAlong of half along, topAcross across), the mean position and height
// weighted by area, by the window's bump and by exp(height / topSoftness).
// False when the window holds no vertex.
bool FindCrownTop(const ZtMesh& jaw, const std::vector<int>& candidates, const std::vector<double>& area,
                  const CrownPartitionOptions& options, ToothFrame& frame);

// The seed's half length along the arch and half width across it (mm).
double SeedHalfLength(const ToothFrame& frame, const CrownPartitionOptions& options);
double SeedHalfWidth(const ToothFrame& frame, const CrownPartitionOptions& options);

// The tooth's prior on the candidates: the plateau of the seed's ellipse
// round the middle, times the ramp from seedDepth below the top to half that,
// times the ramp of the vertex's mean curvature from seedConcave to
// seedConvex.
Prior ToothPrior(const ZtMesh& jaw, const std::vector<int>& candidates, const std::vector<double>& curvature,
                 const std::vector<ZtVector>& normals, const ToothFrame& frame, const CrownPartitionOptions& options);

// The surface's normal curvature at vertex v in a direction (1/mm, negative
// concave): the vertex's curvature tensor fitted to the normal curvatures
// along its edges (the change of the normals along each edge), read in the
// direction taken into the tangent plane.
double CurvatureAlong(const ZtMesh& jaw, const std::vector<ZtVector>& normals, int v, const ZtVector& direction);

// Where priors overlap, each keeps only what it holds more strongly than the
// strongest other (its weight less that one's), so that no vertex is
// seeded for two teeth.
void SeparatePriors(std::vector<Prior>& priors, int vertices);

// The share of the smaller of two priors (by area-weighted sum) that the
// other holds too (their area-weighted minimum over the smaller's sum).
double PriorOverlap(const Prior& a, const Prior& b, const std::vector<double>& area);

// The gum's prior on every vertex (0 for the vertices with `in` false, when
// given): the scan's own border, the ramp of the depth below the nearest
// tooth's middle (by distance across the axis), and, far across the arch
// from every tooth's footprint, the ramp of that distance times the ramp of
// the depth. Less the teeth's priors (none where a tooth is seeded).
std::vector<double> GumPrior(const ZtMesh& jaw, const std::vector<char>& border, const std::vector<ToothFrame>& teeth,
                             const std::vector<Prior>& toothPriors, const CrownPartitionOptions& options,
                             const std::vector<char>* in = nullptr);

}  // namespace ztseg::internal
