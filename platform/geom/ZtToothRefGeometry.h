#pragma once
// The geometry of tooth references, on their plain data: the queries that
// ZtToothRef and its parts (ZtToothSide, ZtFacc, ZtMidCurve) answer for the
// crown-outline command, the crown cut, the reference page and the trimming
// page. The reference classes hold the data and call these functions.
//
// Conventions shared by every function here:
//   - A reference vertex (RefVertex) is a jaw vertex: its id, its position
//     and the direction it was placed with. Points placed by a click carry
//     the click's view ray, pointing from the viewer into the surface. Tooth
//     sides are clicked on the occlusal view of the jaw, so their rays run
//     roughly from the crowns towards the roots.
//   - Axis directions point from the crown towards the root ("rootward"):
//     a vertex's parameter along the axis grows into the gum, as the tooth
//     region of the crown-outline command counts it.
//   - Side directions point across the axis to the tooth's buccal (labial)
//     side, away from the middle of the arch; the mesial direction points
//     along the arch towards the midline.
//   - The arch centre is a point inside the arch: the jaw's barycentre
//     (ZtMesh::GetBaryCentre, kept by ZtParameterData) serves.
#include <map>
#include <memory>
#include <vector>

#include "ZtMesh.h"
#include "ZtNurbsCurve.h"

namespace ztgeom {

// One reference vertex: a jaw vertex id, its position and its direction.
struct RefVertex
{
    int id = -1;
    ZtPoint pos;
    ZtVector dir;
};

// The default of both tooth-side factors: the side curve reaches 1.5 half
// widths of the tooth (half the distance between its two side points, with
// the margin below) to the buccal and to the lingual side, which holds the crowns of the generated
// and the real jaws with a margin of gum all round.
constexpr double kDefaultSideFactor = 1.5;
// The least factor; smaller ones are taken as this.
constexpr double kMinSideFactor = 0.2;
// How far the side curve reaches along the arch beyond each side point (mm),
// or this ratio of the distance between the two points when that is less:
// the points are clicked at the contacts with the neighbours, and the column
// the curve bounds must hold the crown's margin under the contact and a ring
// of the gum beyond it, even when a click lands a millimetre inside the
// contact, on the crown's ridge. On a narrow crown (a lower incisor) a full
// margin would take a column as wide as a premolar's, reaching down the gum
// wall far below the margin.
constexpr double kSideMargin = 2.2;
constexpr double kSideMarginRatio = 0.4;
// Tolerance of the curves fitted to surface paths (FACC and mid curves).
constexpr double kSurfaceCurveTolerance = 0.05;

// What GetToothCutInfo and GetToothCutInfoByToothSide answer: the frame of a
// tooth for the crown-outline command and its key points.
struct ZtToothCutInfo
{
    // The axis point: where the tooth's axis leaves the crown on its occlusal
    // or incisal side, on the jaw surface. The crown-outline command measures
    // axial parameters from it and clears the curvature within 2.6 mm (0.65 mm
    // for lower incisors) of it, which removes the fissures of a back tooth's
    // occlusal surface.
    ZtPoint centre;
    // Unit, rootward.
    ZtVector axis;
    // The crown's size: the largest distance from the axis to the tooth side's
    // curve (the radius a sizing circle would have).
    double size = 0;
    // Unit, across the axis towards the buccal side. The crown-outline
    // command's key points take the positive side as buccal: the FACC curve
    // runs over it.
    ZtVector side;
};

// ----- Tooth side -------------------------------------------------------------------

// A tooth side is fixed by two reference vertices at distinct positions (the
// two ends of the crown along the arch, usually at its contacts with the
// neighbours). Further vertices are ignored by everything below; fewer, or
// two at one place, leave it unfixed.
bool HasToothSidePointFixed(const std::vector<RefVertex>& side);

// The tooth side's curve: a closed cubic B-spline round the crown, in the
// plane across the axis through the middle M of the two side points A and B.
// In that plane, with x along A to B, y towards the buccal side, h half the
// distance from A to B and H = h + m, where m is the margin beyond the side
// points (kSideMargin, or kSideMarginRatio of the distance from A to B when
// less), it interpolates eight points of a rounded rectangle (a superellipse
// of exponent 2.5): A moved m further from B (-H, 0), B moved m further from
// A (H, 0), the buccal point (0, f0 H), the lingual point (0, -f1 H) and the
// four corners between them, where f0 and f1 are the two factors (at least
// kMinSideFactor). The keys of the reference page grow and shrink them by
// 0.2: the first widens the outline to the buccal side, the second to the
// lingual side. The crown-outline command keeps the jaw vertices inside the
// curve's projection along the axis; with the default factors that column
// holds the crown and a ring of gum. Null when the side is not fixed or its
// rays give no axis (see GetToothCutInfoByToothSide).
std::unique_ptr<ZtBSplineCurve> ToothSideCurve(const std::vector<RefVertex>& side, double factor0, double factor1,
                                               const ZtPoint& archCentre);

// The tooth's frame from its fixed tooth side:
//   - axis: the mean of the two side points' rays, made perpendicular to the
//     line from A to B (clicked on the occlusal view, the rays run rootward);
//   - centre: on the line through the middle of A and B along the axis, the
//     hit on the jaw nearest to that middle (the occlusal or incisal surface
//     above it, or the fossa just below it); the middle itself when the line
//     meets the jaw nowhere within two tooth widths;
//   - side: across the axis and the line from A to B, turned away from the
//     arch centre;
//   - size: the largest distance from the axis to ToothSideCurve.
// False (out unchanged) when the side is not fixed, or when the rays are zero
// or run along A to B.
bool GetToothCutInfoByToothSide(const ZtMesh& jaw, const std::vector<RefVertex>& side, double factor0,
                                double factor1, const ZtPoint& archCentre, ZtToothCutInfo& out);

// The tooth's frame from its FACC and mid curve, for a reference whose tooth
// side is not fixed (made by the outside segmentation or read from an older
// file):
//   - centre: the mid vertex (the mid curve's middle point on the crown's
//     occlusal or incisal edge), or the middle of the mid curve's points;
//   - axis: along the FACC from its end nearer the centre (occlusal) to the
//     other (gingival), made perpendicular to the mid curve's chord;
//   - side: from the centre towards the FACC (which lies on the buccal
//     surface), across the axis; away from the arch centre when that is
//     degenerate;
//   - size: half the mid curve's chord, at least half the FACC's length.
// False (out unchanged) with fewer than two FACC points at distinct
// positions or no mid-curve point.
bool GetToothCutInfoFromCurves(const std::vector<RefVertex>& facc, const std::vector<ZtPoint>& midCurve,
                               int midIndex, const ZtPoint& archCentre, ZtToothCutInfo& out);

// The plain data of a reference that GetToothCutInfo reads.
struct ZtToothRefData
{
    std::vector<RefVertex> side;
    double sideFactor[2] = {kDefaultSideFactor, kDefaultSideFactor};
    std::vector<RefVertex> facc;
    std::vector<ZtPoint> midCurve;  // mid-curve vertex positions in curve order
    int midIndex = -1;              // the mid vertex among them, -1 for none
};

// GetToothCutInfoByToothSide when the tooth side is fixed, else
// GetToothCutInfoFromCurves.
bool GetToothCutInfo(const ZtMesh& jaw, const ZtToothRefData& ref, const ZtPoint& archCentre, ZtToothCutInfo& out);

// ----- Related vertices and the cut tooth ------------------------------------------

// The jaw vertices that belong to the crown: the mid vertex first (it lies
// well inside the crown, so the crown cut fills from it), then the other
// mid-curve vertices, the FACC vertices and the feature points, each in its
// own order, without -1 and without repeats. The tooth-side vertices are not
// among them: they lie at the contacts with the neighbours, where a joined
// cut line may run past them. The crown cut requires every related vertex
// inside the cut region (else it fails with code 3) and hands them on to
// JawToToothIds.
std::vector<int> GetRelatedVtxs(int midVertexId, const std::vector<int>& midCurveIds, const std::vector<int>& faccIds,
                                const std::vector<int>& featureIds);

// After a crown cut: the tooth-mesh id of each jaw vertex id, through the map
// the cut hands to SetVtxJawToTooth; -1 where the map has none.
std::vector<int> JawToToothIds(const std::vector<int>& jawIds, const std::map<int, int>& jawToTooth);

// ----- FACC and mid curve ---------------------------------------------------------------

// A path on the jaw surface from a to b: the jaw's section by the plane
// through a and b that contains `ray`, from the section point at a to the one
// at b; of the two ways round a closed section, the one nearer a viewer
// looking along `ray` (the visible side), the shorter one on a tie. When no
// single section piece joins a and b (or the ray runs along a to b), the
// shortest path along the edges between the vertices aId and bId (when both
// are given, >= 0). The path starts with a and ends with b exactly. False,
// with the straight segment a-b, when neither works.
bool SurfacePath(const ZtMesh& jaw, const ZtPoint& a, const ZtPoint& b, const ZtVector& ray, std::vector<ZtPoint>& path,
                 int aId = -1, int bId = -1);

// The ray of a FACC: the mean of its reference vertices' directions,
// normalised (zero when they cancel out).
ZtVector FaccRay(const std::vector<RefVertex>& facc);

// The FACC curve between its first two reference vertices: SurfacePath along
// FaccRay, fitted with an open cubic B-spline within kSurfaceCurveTolerance
// that starts exactly at the first vertex and ends exactly at the second (its
// first and last control points are their positions, so the curves of
// consecutive segments share their end control points). Null with fewer than
// two vertices or two at one position. The trimming page's curve segments are
// FACC curves of this kind.
std::unique_ptr<ZtBSplineCurve> FaccCurve(const ZtMesh& jaw, const std::vector<RefVertex>& facc);

// The direction along the arch towards the midline at a tooth of the FDI
// number, from its frame: axis x side for quadrants 1, 3, 5 and 7 and side x
// axis for quadrants 2, 4, 6 and 8 (axis and side as in ZtToothCutInfo), unit;
// zero when the two are parallel.
ZtVector MesialDirection(const ZtToothCutInfo& cutInfo, int fdi);

// The mesial plane of a tooth's FACC: the plane through the FACC's chord that
// contains its ray (it halves the crown into its mesial and distal parts),
// through the chord's middle, its normal pointing mesially (MesialDirection). With a
// degenerate FACC (fewer than two points, or a chord along its ray) the plane
// through the FACC's first point (or the cut info's centre) with the mesial
// direction as its normal. The crown cut's local frame takes the normal as
// the tooth's x axis.
ZtPlane GetMesialPlane(const std::vector<RefVertex>& facc, const ZtToothCutInfo& cutInfo, int fdi);

// The mid curve through the reference vertices in order: consecutive vertices
// are joined by SurfacePath along the inverse of their mean vertex normal (a
// viewer looking straight at the surface), and the whole path is fitted with
// an open cubic B-spline within kSurfaceCurveTolerance through every
// reference vertex exactly. Null with fewer than two vertices.
std::unique_ptr<ZtBSplineCurve> MidCurve(const ZtMesh& jaw, const std::vector<int>& vertexIds);

// Where a new vertex at p goes into an ordered list of curve vertices: the
// index it takes (0 .. size), so that the list's polyline grows the least;
// between the two neighbours it lies between, at an end when it lies beyond
// it.
int CurveInsertIndex(const std::vector<ZtPoint>& ordered, const ZtPoint& p);

}  // namespace ztgeom
