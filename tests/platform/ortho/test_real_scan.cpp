// The real upper-arch scan of the shared data: reading, welding, its open
// border and its non-manifold edges.
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "JawGen.h"
#include "ZtMesh.h"
#include "ZtStl.h"

namespace {
// Both paths rest on the VARNELLO_SHARED_DATA macro given at build time. The label file lies
// beside the scan, and the test expects one label for each of the scan's triangles.
const std::filesystem::path kScan = std::filesystem::path(VARNELLO_SHARED_DATA) / "real" / "upper_arch_a.stl";
const std::filesystem::path kLabels = std::filesystem::path(VARNELLO_SHARED_DATA) / "real" / "upper_arch_a.fdi";

class RealScan : public ::testing::Test
{
protected:
    // The scan is read once for the whole suite, so every test shares one mesh and one read
    // result. The tests reach the mesh only through const references.
    static void SetUpTestSuite()
    {
        s_mesh = new ZtMesh;
        // The result is kept even when the read fails, so each test asserts Ok() before it looks
        // at the mesh.
        s_result = new ZtStlReadResult(ztstl::Read(kScan, *s_mesh));
    }
    static void TearDownTestSuite()
    {
        delete s_mesh;
        delete s_result;
    }
    static ZtMesh* s_mesh;
    static ZtStlReadResult* s_result;
};
ZtMesh* RealScan::s_mesh = nullptr;
ZtStlReadResult* RealScan::s_result = nullptr;
}  // namespace

TEST_F(RealScan, LoadsWithTheCountsOfItsReadme)
{
    ASSERT_TRUE(s_result->Ok()) << s_result->message;
    const ZtMesh& m = *s_mesh;
    EXPECT_TRUE(s_result->binary);
    EXPECT_EQ(s_result->fileTriangles, 99999);
    EXPECT_TRUE(s_result->skipped.empty());
    EXPECT_EQ(m.GetFaceCount(), 99999);
    EXPECT_EQ(m.GetVertexCount(), 50643);
    // The mesh's own non-manifold count is compared below with a walk over every edge, so the two
    // ways of counting must agree on 27.
    EXPECT_EQ(m.GetBoundaryEdgeCount(), 1327);
    EXPECT_EQ(m.GetNonManifoldEdgeCount(), 27);
    int nonManifold = 0;
    for (const ZtEdge e : m.GetEdges()) nonManifold += e.IsNonManifold();
    EXPECT_EQ(nonManifold, 27);

    // One label per triangle: 14 teeth and the gum.
    std::vector<int> labels;
    std::string error;
    ASSERT_TRUE(jawgen::ReadLabels(kLabels, labels, &error)) << error;
    EXPECT_EQ(labels.size(), size_t(m.GetFaceCount()));
    const std::set<int> found(labels.begin(), labels.end());
    // Only upper-arch numbers appear: no 18 or 28, and nothing from the 3x or 4x quadrants.
    EXPECT_EQ(found, (std::set<int>{0, 11, 12, 13, 14, 15, 16, 17, 21, 22, 23, 24, 25, 26, 27}));
}

TEST_F(RealScan, BoundaryAndGroupsCoverTheWholeScan)
{
    ASSERT_TRUE(s_result->Ok());
    const ZtMesh& m = *s_mesh;
    std::vector<std::vector<int>> holes;
    m.FindHoles(holes);
    ASSERT_FALSE(holes.empty());
    // Every boundary edge is walked once: a closed loop of n vertices has n
    // edges, an open chain n - 1.
    size_t edges = 0;
    for (const auto& h : holes) {
        // Each pair of consecutive hole vertices must share a boundary edge. A missing edge gives
        // an id below 0 and stops the test.
        for (size_t k = 0; k + 1 < h.size(); ++k) {
            const int e = m.GetEdgeIdFromVertex(h[k], h[k + 1]);
            ASSERT_GE(e, 0);
            EXPECT_TRUE(m.GetEdge(e).IsBoundary());
        }
        // The step from last to first counts only for three or more vertices whose closing edge
        // exists and lies on the border, so a two-vertex chain does not count its one edge twice.
        // A loop of 5 vertices adds 5 edges, an open chain of 5 adds 4.
        const int closing = m.GetEdgeIdFromVertex(h.back(), h.front());
        const bool closed = h.size() > 2 && closing >= 0 && m.GetEdge(closing).IsBoundary();
        edges += closed ? h.size() : h.size() - 1;
    }
    EXPECT_EQ(int(edges), m.GetBoundaryEdgeCount());

    std::vector<int> all(size_t(m.GetFaceCount()));
    for (int f = 0; f < m.GetFaceCount(); ++f) all[size_t(f)] = f;
    std::vector<std::vector<int>> groups;
    // Every face is grouped, and groups must come largest first. The first group must hold more
    // than 9/10 of the faces: for 99999 faces that is more than 89999 in integer arithmetic.
    m.GroupByFace(all, groups);
    size_t total = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        total += groups[g].size();
        if (g) {
            EXPECT_LE(groups[g].size(), groups[g - 1].size());
        }
    }
    EXPECT_EQ(total, all.size());
    EXPECT_GT(groups[0].size(), all.size() * 9 / 10);

    // A section across the arch gives closed loops or chains ending on the border.
    const ZtBBox& box = m.GetBBox();
    std::vector<ZtSectionLoop> loops;
    ASSERT_TRUE(m.Intersect(ZtPlane(box.Center(), ZtVector(1, 0, 0)), loops));
    for (const auto& loop : loops) {
        // A section whose first and last elements are the same is a closed loop, so its ends need
        // no check.
        if (loop.front().IsSameElement(loop.back())) continue;
        for (const auto* end : {&loop.front(), &loop.back()}) {
            // An open chain may end only on a boundary or non-manifold edge, or on a boundary
            // vertex.
            if (end->IsKindOf(ZT_ELEMENT_EDGE)) EXPECT_TRUE(end->GetEdge().IsBoundary() || end->GetEdge().IsNonManifold());
            else EXPECT_TRUE(end->GetVertex().IsBoundary());
        }
    }
}
