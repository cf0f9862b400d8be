#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "ZtMesh.h"

using fixtures::AllFaces;

namespace {
std::vector<int> Span(std::span<const int> s) { return {s.begin(), s.end()}; }
}  // namespace

// The documented numbering, worked out by hand for f0 (0 1 2), f1 (0 3 1),
// f2 (1 3 2), f3 (2 3 0): edges are made at their smaller vertex in the order
// met over its faces, each running the way its lowest face runs along it.
TEST(MeshTopology, TetrahedronEdgesFollowTheDocumentedOrder)
{
    const ZtMesh m = fixtures::TetrahedronNumbered();
    ASSERT_EQ(m.GetEdgeCount(), 6);
    const std::vector<std::array<int, 2>> vertices = {{0, 1}, {2, 0}, {0, 3}, {1, 2}, {3, 1}, {3, 2}};
    const std::vector<std::array<int, 2>> faces = {{0, 1}, {0, 3}, {1, 3}, {0, 2}, {1, 2}, {2, 3}};
    for (int e = 0; e < 6; ++e) {
        const ZtEdge edge = m.GetEdge(e);
        EXPECT_EQ(edge.Get2VtxId(), vertices[size_t(e)]) << "edge " << e;
        int f0, f1;
        edge.Get2FaceId(f0, f1);
        EXPECT_EQ((std::array<int, 2>{f0, f1}), faces[size_t(e)]) << "edge " << e;
        EXPECT_EQ(edge.Get1stFaceId(), f0);
        EXPECT_EQ(edge.GetOtherFaceId(f0), f1);
        EXPECT_EQ(edge.GetOtherFaceId(f1), f0);
        EXPECT_FALSE(edge.IsBoundary());
    }
    EXPECT_EQ(m.GetFace(2).Get3EdgeId(), (std::array<int, 3>{4, 5, 3}));
    EXPECT_EQ(m.GetEdge(0).GetOtherFaceId(3), -1);

    // Around a vertex: edges ascending, neighbours in that order, faces ascending.
    EXPECT_EQ(Span(m.GetVertex(3).GetNearEdgeId()), (std::vector<int>{2, 4, 5}));
    std::vector<int> nb;
    m.GetAdjacentVertices(3, nb);
    EXPECT_EQ(nb, (std::vector<int>{0, 1, 2}));
    m.GetAdjacentVertices(2, nb);
    EXPECT_EQ(nb, (std::vector<int>{0, 1, 3}));  // edges 1, 3, 5
    std::vector<int> faceIds{99};
    m.GetAdjacentFaces(1, faceIds, false);
    EXPECT_EQ(faceIds, (std::vector<int>{0, 1, 2}));
    m.GetAdjacentFaces(3, faceIds, true);
    EXPECT_EQ(faceIds, (std::vector<int>{0, 1, 2, 1, 2, 3}));

    EXPECT_EQ(m.GetEdgeIdFromVertex(3, 2), 5);
    EXPECT_EQ(m.GetEdgeIdFromVertex(2, 3), 5);
    EXPECT_EQ(m.GetEdgeIdFromVertex(2, 2), -1);
    EXPECT_EQ(m.GetFace(2).GetOtherVertexId(3, 1), 2);
    EXPECT_EQ(m.GetFace(2).GetOtherVertexId(3, 0), -1);
    EXPECT_EQ(m.GetEdge(4).GetOtherVertexId(1), 3);
    EXPECT_EQ(m.GetEdge(4).GetOtherVertexId(2), -1);

    std::vector<std::vector<int>> holes;
    m.FindHoles(holes);
    EXPECT_TRUE(holes.empty());
    EXPECT_EQ(m.GetBoundaryEdgeCount(), 0);
    for (int v = 0; v < 4; ++v) EXPECT_FALSE(m.IsBoundaryVertex(v));
}

TEST(MeshTopology, GridWithAHoleHasBoundaryFlagsAndTwoLoopsInBoundaryOrder)
{
    // 4 x 4 quads, the quad at (1, 1) left out: an outer border and a hole.
    const ZtMesh m = fixtures::Grid(4, {1 * 4 + 1});
    ASSERT_EQ(m.GetFaceCount(), 30);
    EXPECT_EQ(m.GetBoundaryEdgeCount(), 16 + 4);
    EXPECT_EQ(m.GetNonManifoldEdgeCount(), 0);

    // Interior vertices are the 3 x 3 inner grid points less the hole's corners.
    const std::set<int> holeCorners = {6, 7, 11, 12};
    for (int v = 0; v < m.GetVertexCount(); ++v) {
        const int i = v % 5, j = v / 5;
        const bool outer = i == 0 || j == 0 || i == 4 || j == 4;
        EXPECT_EQ(m.IsBoundaryVertex(v), outer || holeCorners.count(v) > 0) << "vertex " << v;
    }

    std::vector<std::vector<int>> holes;
    m.FindHoles(holes);
    ASSERT_EQ(holes.size(), 2u);
    std::vector<size_t> sizes = {holes[0].size(), holes[1].size()};
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<size_t>{4, 16}));
    for (const auto& loop : holes) {
        // Every step is a boundary edge walked in its own direction (with the
        // face on its left), the loop closes, and it starts at the first vertex
        // of its lowest boundary edge.
        int lowest = m.GetEdgeCount();
        for (size_t k = 0; k < loop.size(); ++k) {
            const int a = loop[k], b = loop[(k + 1) % loop.size()];
            const int e = m.GetEdgeIdFromVertex(a, b);
            ASSERT_GE(e, 0);
            EXPECT_TRUE(m.GetEdge(e).IsBoundary());
            EXPECT_EQ(m.GetEdge(e).Get2VtxId(), (std::array<int, 2>{a, b}));
            lowest = std::min(lowest, e);
        }
        EXPECT_EQ(loop.front(), m.GetEdge(lowest).Get2VtxId()[0]);
    }
    // The loops come by their lowest boundary edge.
    auto lowestOf = [&](const std::vector<int>& loop) {
        int low = m.GetEdgeCount();
        for (size_t k = 0; k < loop.size(); ++k) low = std::min(low, m.GetEdgeIdFromVertex(loop[k], loop[(k + 1) % loop.size()]));
        return low;
    };
    EXPECT_LT(lowestOf(holes[0]), lowestOf(holes[1]));
    // The outer loop runs counter-clockwise seen from +z (mesh on its left), the hole clockwise.
    for (const auto& loop : holes) {
        double area = 0;
        for (size_t k = 0; k < loop.size(); ++k) {
            const ZtPoint& p = m.GetPos(loop[k]);
            const ZtPoint& q = m.GetPos(loop[(k + 1) % loop.size()]);
            area += p.x * q.y - q.x * p.y;
        }
        EXPECT_EQ(area > 0, loop.size() == 16);
    }

    std::vector<std::vector<int>> through;
    m.FindHolesByIndex(12, through);
    ASSERT_EQ(through.size(), 1u);
    EXPECT_EQ(through[0].size(), 4u);
    m.FindHolesByIndex(8, through);  // an interior vertex
    EXPECT_TRUE(through.empty());
}

TEST(MeshTopology, NonManifoldFanIsRepresented)
{
    const ZtMesh m = fixtures::NonManifoldFan();
    EXPECT_EQ(m.GetNonManifoldEdgeCount(), 1);
    const int e = m.GetEdgeIdFromVertex(0, 1);
    ASSERT_GE(e, 0);
    const ZtEdge edge = m.GetEdge(e);
    EXPECT_TRUE(edge.IsNonManifold());
    EXPECT_FALSE(edge.IsBoundary());
    EXPECT_EQ(edge.GetFaceCount(), 3);
    EXPECT_EQ(edge.GetFaceIds(), (std::vector<int>{0, 1, 2}));
    // The other side walks the fan cyclically.
    EXPECT_EQ(edge.GetOtherFaceId(0), 1);
    EXPECT_EQ(edge.GetOtherFaceId(1), 2);
    EXPECT_EQ(edge.GetOtherFaceId(2), 0);
    EXPECT_EQ(edge.GetOtherFaceId(3), -1);
    // Every other edge has one face.
    EXPECT_EQ(m.GetBoundaryEdgeCount(), m.GetEdgeCount() - 1);

    // Faces meet through the non-manifold edge; the bow tie only at a vertex.
    std::vector<std::vector<int>> groups;
    m.GroupByFace(AllFaces(m), groups);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(groups[1], (std::vector<int>{3}));

    // Boundary walking and sections get through without losing an edge.
    std::vector<std::vector<int>> holes;
    m.FindHoles(holes);
    size_t edges = 0;
    for (const auto& h : holes) {
        const int closing = m.GetEdgeIdFromVertex(h.back(), h.front());
        const bool closed = h.size() > 2 && closing >= 0 && m.GetEdge(closing).IsBoundary();
        edges += closed ? h.size() : h.size() - 1;
    }
    EXPECT_EQ(int(edges), m.GetBoundaryEdgeCount());
    std::vector<ZtSectionLoop> loops;
    EXPECT_TRUE(m.Intersect(ZtPlane(ZtPoint(0.5, 0, 0), ZtVector(1, 0, 0)), loops));
}

TEST(MeshTopology, GroupsComeLargestFirstWithTheirFacesAscending)
{
    // Two patches of the 4 x 4 grid joined only through faces left out of the list.
    const ZtMesh m = fixtures::Grid(4);
    // Quads 0 and 1 (faces 0..3), and quads 10, 11, 14, 15 (8 faces); the
    // quads between are not listed.
    const std::vector<int> listed = {23, 22, 3, 2, 1, 0, 20, 21, 28, 29, 30, 31, 31, 99, -1};
    std::vector<std::vector<int>> groups;
    m.GroupByFace(listed, groups);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], (std::vector<int>{20, 21, 22, 23, 28, 29, 30, 31}));
    EXPECT_EQ(groups[1], (std::vector<int>{0, 1, 2, 3}));

    // Equal sizes: the group with the lower face id first.
    m.GroupByFace({31, 30, 1, 0}, groups);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], (std::vector<int>{0, 1}));
    m.GroupByFace({}, groups);
    EXPECT_TRUE(groups.empty());
}

TEST(MeshTopology, SubMeshKeepsTheListedFacesWithAnIndexMap)
{
    ZtMesh m = fixtures::Grid(3);
    m.SetFaceStyle(7, 4);
    const std::vector<int> faces = {7, 6, 7, 40};  // a repeat and an id out of range
    std::map<int, int> map;
    const auto sub = m.CreateSubMesh(faces, map);
    ASSERT_TRUE(sub);
    ASSERT_EQ(sub->GetFaceCount(), 2);
    ASSERT_EQ(sub->GetVertexCount(), 4);
    // Vertices numbered in order of first use over the listed faces.
    const auto& f7 = m.GetFaceVtx(7);
    EXPECT_EQ(map.at(0), f7[0]);
    EXPECT_EQ(map.at(1), f7[1]);
    EXPECT_EQ(map.at(2), f7[2]);
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < 3; ++k) {
            const int subV = sub->GetFaceVtx(f)[size_t(k)];
            EXPECT_EQ(m.GetFaceVtx(faces[size_t(f)])[size_t(k)], map.at(subV));
            EXPECT_EQ(sub->GetPos(subV), m.GetPos(map.at(subV)));
        }
    EXPECT_EQ(sub->GetFaceStyle(0), 4);
    EXPECT_EQ(sub->GetFaceStyle(1), 0);
    EXPECT_EQ(sub->GetFaceNormal(0), m.GetFaceNormal(7));

    EXPECT_EQ(m.CreateSubMesh({}, map), nullptr);
    EXPECT_TRUE(map.empty());
}

TEST(MeshTopology, RemovingFacesShiftsIdsAndDropsLooseVertices)
{
    // Face 0 of the 2 x 2 grid is (0 1 4); vertex 0 belongs to faces 0 and 1.
    ZtMesh m = fixtures::Grid(2);
    const ZtPoint far = m.GetPos(8);
    m.SetFaceStyle(7, 4);
    ASSERT_TRUE(m.RemoveFace(1, true));  // (0 4 3): all its vertices stay in use
    EXPECT_EQ(m.GetVertexCount(), 9);
    EXPECT_EQ(m.GetFaceCount(), 7);
    EXPECT_EQ(m.GetFaceStyle(6), 4);  // the last face moved down by one
    ASSERT_TRUE(m.RemoveFace(0, true));  // (0 1 4): vertex 0 is left alone and goes
    EXPECT_EQ(m.GetVertexCount(), 8);
    EXPECT_EQ(m.GetPos(7), far);  // ids above 0 moved down
    for (const auto& t : m.GetTriangles())
        for (int v : t) EXPECT_LT(v, 8);
    // The topology follows: an L of three quads.
    EXPECT_EQ(m.GetEdgeCount(), 13);
    EXPECT_EQ(m.GetBoundaryEdgeCount(), 8);
    EXPECT_FALSE(m.RemoveFace(6, true));
    EXPECT_FALSE(m.RemoveFace(-1, false));

    // Without vertex removal the vertex stays, isolated, until removed; the
    // faces keep their corners through the renumbering.
    const ZtMesh grid = fixtures::Grid(2);
    ZtMesh n = grid;
    ASSERT_TRUE(n.RemoveFace(2, false));  // (1 2 5): vertex 2 only here
    EXPECT_EQ(n.GetVertexCount(), 9);
    EXPECT_EQ(n.GetVertexFaceCount(2), 0);
    EXPECT_FALSE(n.RemoveIsolatedVtx(4));
    EXPECT_TRUE(n.RemoveIsolatedVtx(2));
    EXPECT_EQ(n.GetVertexCount(), 8);
    for (int f = 0; f < n.GetFaceCount(); ++f)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(n.GetPos(n.GetFaceVtx(f)[size_t(k)]), grid.GetPos(grid.GetFaceVtx(f < 2 ? f : f + 1)[size_t(k)]));
}

TEST(MeshTopology, RemovingFacesTogetherEqualsRemovingThemOneByOne)
{
    const ZtMesh grid = fixtures::Grid(4, {5});
    const std::vector<int> gone = {0, 1, 9, 17, 16, 29, 28, 3};
    ZtMesh together = grid;
    EXPECT_EQ(together.RemoveFaces(gone, true), 8);
    ZtMesh single = grid;
    std::vector<int> sorted = gone;
    std::sort(sorted.rbegin(), sorted.rend());
    for (int f : sorted) ASSERT_TRUE(single.RemoveFace(f, true));
    EXPECT_EQ(together.GetPositions(), single.GetPositions());
    EXPECT_EQ(together.GetTriangles(), single.GetTriangles());
    EXPECT_EQ(together.GetVertexCount(), single.GetVertexCount());
    EXPECT_LT(together.GetVertexCount(), grid.GetVertexCount());
}
