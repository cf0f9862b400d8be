#pragma once
// Collision or gap between two meshes, each placed by a rigid transform: the
// measurement behind the collision service (ZtCollisionDetectMgr.h).
//
// Definitions (millimetres, in the placed positions):
// - The surfaces intersect where a triangle of one passes through a
//   triangle of the other (ZtTriangleQueries.h).
// - A vertex of one mesh lies inside the other when the other's closest
//   point is on its surface and the vertex is behind it: on the negative
//   side of the face normal, of the mean normal of the two faces of an edge,
//   or of the angle-weighted normal of a vertex. A closest point on a border
//   edge or border vertex decides nothing (a cut crown is open at its
//   margin), and counts as outside. Its depth is its distance to that point.
// - Inside vertices are collected from the vertices of intersecting faces
//   outwards, through neighbouring inside vertices, in both meshes: the parts
//   of each surface that passed into the other.
// - Collision: the deepest inside vertex of either mesh is deeper than
//   kTouchDepth. Its depth is the value (the penetration), its position the
//   place. The contact faces of each mesh are its intersecting faces and the
//   faces around its inside vertices, ascending, each with the depth of its
//   deepest inside corner.
// - Otherwise a gap: the smallest distance between the two surfaces (0 for
//   surfaces that only touch), at the midpoint of the two closest points;
//   no contact faces. A gap wider than the options' reach, or any gap when
//   gaps are not asked for, gives no result.
#include <limits>
#include <vector>

#include "ZtTriangleTree.h"
#include "ZtMatrix.h"
#include "ZtMesh.h"

// Penetration up to which two surfaces only touch.
constexpr double kTouchDepth = 1e-6;

struct ZtMeshPairOptions
{
    // Gaps wider than this give no result.
    double gapReach = std::numeric_limits<double>::infinity();
    // False: only collisions give a result (no distance is measured).
    bool measureGap = true;
};

enum class ZtContactKind
{
    None,
    Gap,
    Collision,
};

struct ZtMeshPairResult
{
    ZtContactKind kind = ZtContactKind::None;
    // Gap width or penetration depth, never negative.
    double value = 0;
    // Where the value was measured (world coordinates).
    ZtPoint position;
    // Per mesh (0: a, 1: b): contact faces ascending, and the depth of each.
    std::vector<int> faces[2];
    std::vector<float> faceDepths[2];
    // Work done, for tests and benchmarks: triangle pairs tested and
    // closest-point queries made.
    int trianglePairs = 0;
    int pointQueries = 0;
};

// Measures mesh a placed by placeA against mesh b placed by placeB; each tree
// must be built on its mesh (ZtTriangleTree::IsBuiltFor). Empty meshes give
// no result.
ZtMeshPairResult ZtMeasureMeshPair(const ZtMesh& a, const ZtTriangleTree& treeA, const ZtMatrix& placeA,
                                   const ZtMesh& b, const ZtTriangleTree& treeB, const ZtMatrix& placeB,
                                   const ZtMeshPairOptions& options = {});

// The signed distance of point p (mesh coordinates) to the mesh as the
// definitions above decide inside: negative behind the surface, positive in
// front of it or where the closest point is on a border; +infinity for a
// mesh without faces or beyond maxDist.
double ZtSignedDistance(const ZtMesh& mesh, const ZtTriangleTree& tree, const ZtPoint& p,
                        double maxDist = std::numeric_limits<double>::infinity());
