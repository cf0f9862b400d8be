#include <cmath>

#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "ZtMesh.h"

namespace {

// Every point lies on its element and on the plane; consecutive points lie on
// different elements; a closed loop starts and ends on the same element.
void CheckPoints(const ZtMesh& m, const ZtPlane& plane, const ZtSectionLoop& loop)
{
    ASSERT_GE(loop.size(), 2u);
    for (size_t i = 0; i < loop.size(); ++i) {
        const ZtEdgePoint& p = loop[i];
        EXPECT_EQ(p.GetMesh(), &m);
        EXPECT_NEAR(plane.DistanceToPoint(p.GetPos()), 0, 1e-9);
        if (p.IsKindOf(ZT_ELEMENT_VERTEX)) {
            EXPECT_FALSE(p.IsKindOf(ZT_ELEMENT_EDGE));
            EXPECT_EQ(p.GetPos(), p.GetVertex().GetPos());
        } else {
            ASSERT_TRUE(p.IsKindOf(ZT_ELEMENT_EDGE));
            const auto ev = p.GetEdge().Get2VtxId();
            const ZtPoint& a = m.GetPos(ev[0]);
            const ZtPoint& b = m.GetPos(ev[1]);
            // Strictly between the ends, on the segment.
            EXPECT_NEAR(a.DistanceToPoint(p.GetPos()) + p.GetPos().DistanceToPoint(b), a.DistanceToPoint(b), 1e-9);
            EXPECT_GT(a.DistanceToPoint(p.GetPos()), 0);
            EXPECT_GT(b.DistanceToPoint(p.GetPos()), 0);
        }
        if (i > 0) {
            EXPECT_FALSE(p.IsSameElement(loop[i - 1])) << "point " << i;
        }
    }
}

bool IsClosed(const ZtSectionLoop& loop) { return loop.front().IsSameElement(loop.back()); }

// Signed area about the normal, from the loop's points (a closed loop repeats its first).
double SignedArea(const ZtSectionLoop& loop, const ZtVector& n)
{
    ZtVector sum;
    for (size_t i = 0; i + 1 < loop.size(); ++i)
        sum += loop[i].GetPos().ToVector() * loop[i + 1].GetPos().ToVector();
    return 0.5 * (sum % n);
}

}  // namespace

TEST(MeshSection, CubeCutAcrossGivesOneClosedLoopOnEdges)
{
    const ZtMesh m = fixtures::Cube();
    const ZtPlane plane(ZtPoint(0, 0, 0.5), ZtVector(0, 0, 1));
    std::vector<ZtSectionLoop> loops;
    ASSERT_TRUE(m.Intersect(plane, loops));
    ASSERT_EQ(loops.size(), 1u);
    const ZtSectionLoop& loop = loops[0];
    CheckPoints(m, plane, loop);
    EXPECT_TRUE(IsClosed(loop));
    // Four vertical edges and four side diagonals, plus the repeated start.
    EXPECT_EQ(loop.size(), 9u);
    for (const auto& p : loop) EXPECT_TRUE(p.IsKindOf(ZT_ELEMENT_EDGE));
    // Counter-clockwise about the normal for the outward cube, area 1.
    EXPECT_NEAR(SignedArea(loop, plane.Normal()), 1.0, 1e-12);
    // The flipped plane gives the same loop the other way round.
    ZtPlane flipped = plane;
    flipped.Flip();
    ASSERT_TRUE(m.Intersect(flipped, loops));
    EXPECT_NEAR(SignedArea(loops[0], flipped.Normal()), 1.0, 1e-12);
}

TEST(MeshSection, PlaneThroughCubeVerticesGivesVertexPoints)
{
    const ZtMesh m = fixtures::Cube();
    // The bottom face's plane with the normal into the cube: the section runs
    // round the bottom square through its four vertices.
    const ZtPlane bottom(ZtPoint(0, 0, 0), ZtVector(0, 0, -1));
    std::vector<ZtSectionLoop> loops;
    ASSERT_TRUE(m.Intersect(bottom, loops));
    ASSERT_EQ(loops.size(), 1u);
    CheckPoints(m, bottom, loops[0]);
    EXPECT_TRUE(IsClosed(loops[0]));
    ASSERT_EQ(loops[0].size(), 5u);
    std::set<int> vertices;
    for (const auto& p : loops[0]) {
        ASSERT_TRUE(p.IsKindOf(ZT_ELEMENT_VERTEX));
        vertices.insert(p.GetElementId());
    }
    EXPECT_EQ(vertices, (std::set<int>{0, 1, 2, 3}));

    // A diagonal plane through two vertical edges: vertices and crossed edges mixed.
    const ZtPlane diagonal(ZtPoint(1, 0, 0), ZtVector(1, 1, 0));
    ASSERT_TRUE(m.Intersect(diagonal, loops));
    ASSERT_EQ(loops.size(), 1u);
    CheckPoints(m, diagonal, loops[0]);
    EXPECT_TRUE(IsClosed(loops[0]));
    int onVertices = 0;
    for (size_t i = 0; i + 1 < loops[0].size(); ++i) onVertices += loops[0][i].IsKindOf(ZT_ELEMENT_VERTEX);
    EXPECT_EQ(onVertices, 4);  // vertices 1, 2, 5, 6

    // A plane touching only a corner gives no section; a plane beside the cube neither.
    EXPECT_FALSE(m.Intersect(ZtPlane(ZtPoint(1, 1, 1), ZtVector(1, 1, 1)), loops));
    EXPECT_FALSE(m.Intersect(ZtPlane(ZtPoint(0, 0, 3), ZtVector(0, 0, 1)), loops));
    EXPECT_TRUE(loops.empty());
}

TEST(MeshSection, CylinderCutAcrossLiesOnTheCircle)
{
    const int segments = 32;
    const ZtMesh tube = fixtures::Cylinder(5, 10, segments, 10, false);
    const ZtPlane plane(ZtPoint(0, 0, 4.3), ZtVector(0, 0, 1));
    std::vector<ZtSectionLoop> loops;
    ASSERT_TRUE(tube.Intersect(plane, loops));
    ASSERT_EQ(loops.size(), 1u);
    CheckPoints(tube, plane, loops[0]);
    EXPECT_TRUE(IsClosed(loops[0]));
    EXPECT_EQ(loops[0].size(), size_t(2 * segments + 1));
    for (const auto& p : loops[0]) {
        const double r = std::hypot(p.GetPos().x, p.GetPos().y);
        EXPECT_LE(r, 5 + 1e-12);
        EXPECT_GE(r, 5 * std::cos(M_PI / segments) - 1e-12);
    }
    EXPECT_GT(SignedArea(loops[0], plane.Normal()), 0);

    // Through a ring of vertices: one point per vertex of the ring.
    const ZtPlane ring(ZtPoint(0, 0, 3), ZtVector(0, 0, 1));
    ASSERT_TRUE(tube.Intersect(ring, loops));
    ASSERT_EQ(loops.size(), 1u);
    CheckPoints(tube, ring, loops[0]);
    EXPECT_EQ(loops[0].size(), size_t(segments + 1));
    for (const auto& p : loops[0]) {
        ASSERT_TRUE(p.IsKindOf(ZT_ELEMENT_VERTEX));
        EXPECT_EQ(p.GetElementId() / segments, 3);
    }
}

TEST(MeshSection, CylinderCutAlongGivesOpenChainsEndingOnTheBoundary)
{
    const ZtMesh tube = fixtures::Cylinder(5, 10, 32, 10, false);
    const ZtPlane plane(ZtPoint(0.3, 0, 0), ZtVector(1, 0, 0));
    std::vector<ZtSectionLoop> loops;
    ASSERT_TRUE(tube.Intersect(plane, loops));
    ASSERT_EQ(loops.size(), 2u);
    for (const auto& chain : loops) {
        CheckPoints(tube, plane, chain);
        EXPECT_FALSE(IsClosed(chain));
        // Both ends on the rims.
        EXPECT_NEAR(std::min(chain.front().GetPos().z, chain.back().GetPos().z), 0, 1e-12);
        EXPECT_NEAR(std::max(chain.front().GetPos().z, chain.back().GetPos().z), 10, 1e-12);
        for (const auto* end : {&chain.front(), &chain.back()}) {
            ASSERT_TRUE(end->IsKindOf(ZT_ELEMENT_EDGE));
            EXPECT_TRUE(end->GetEdge().IsBoundary());
        }
    }
    // With the caps on, the same plane gives one closed loop.
    const ZtMesh closed = fixtures::Cylinder(5, 10, 32, 10, true);
    ASSERT_TRUE(closed.Intersect(plane, loops));
    ASSERT_EQ(loops.size(), 1u);
    CheckPoints(closed, plane, loops[0]);
    EXPECT_TRUE(IsClosed(loops[0]));
    EXPECT_GT(SignedArea(loops[0], plane.Normal()), 0);
}

TEST(MeshSection, LineHitsFacesInOrderAlongTheLine)
{
    const ZtMesh m = fixtures::Cube();
    std::vector<ZtPoint> points;
    std::vector<int> faces;
    ASSERT_TRUE(m.IntersectMeshWithLine(ZtLine(ZtPoint(0.3, 0.6, -5), ZtVector(0, 0, 1)), points, faces));
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(m.GetFaceNormal(faces[0]), ZtVector(0, 0, -1));  // the bottom first
    EXPECT_EQ(m.GetFaceNormal(faces[1]), ZtVector(0, 0, 1));
    EXPECT_NEAR(points[0].z, 0, 1e-12);
    EXPECT_NEAR(points[1].z, 1, 1e-12);
    ASSERT_TRUE(m.IntersectMeshWithLine(ZtLine(ZtPoint(0.3, 0.6, 5), ZtVector(0, 0, -1)), points, faces));
    EXPECT_EQ(m.GetFaceNormal(faces[0]), ZtVector(0, 0, 1));

    // Through a diagonal: both faces there are met.
    ASSERT_TRUE(m.IntersectMeshWithLine(ZtLine(ZtPoint(0.5, 0.5, -1), ZtVector(0, 0, 1)), points, faces));
    EXPECT_EQ(faces.size(), 4u);
    EXPECT_FALSE(m.IntersectMeshWithLine(ZtLine(ZtPoint(3, 3, 0), ZtVector(0, 0, 1)), points, faces));
    EXPECT_TRUE(points.empty());
}
