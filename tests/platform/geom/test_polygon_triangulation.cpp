// Plane polygons with holes cut into triangles without new points.
#include <gtest/gtest.h>

#include <cmath>

#include "ZtPolygonTriangulation.h"

using ztgeom::ZtPoint2;

namespace {

// Half the cross product of (b - a) and (c - a). It is positive for a counter-clockwise triangle:
// (0,0), (4,0), (4,4) gives (4*4 - 0*4) / 2 = 8.
double Area(const std::vector<ZtPoint2>& pts, const std::array<int, 3>& t)
{
    const ZtPoint2 &a = pts[size_t(t[0])], &b = pts[size_t(t[1])], &c = pts[size_t(t[2])];
    return ((b.first - a.first) * (c.second - a.second) - (b.second - a.second) * (c.first - a.first)) / 2;
}

}  // namespace

TEST(PolygonTriangulation, ASquareRingAndAnUShapeAreCoveredOnceCounterClockwise)
{
    struct Case
    {
        const char* name;
        std::vector<ZtPoint2> outer;
        std::vector<std::vector<ZtPoint2>> holes;
        double area;
    };
    // Ring area: 16 - 4 = 12. The U spans 3 x 3 less a 1 x 2 notch, so 9 - 2 = 7.
    const std::vector<Case> cases = {
        {"ring", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{{1, 1}, {1, 3}, {3, 3}, {3, 1}}}, 12.0},
        // Given clockwise, with a deep notch: the triangles must not fill the notch.
        {"u", {{0, 0}, {0, 3}, {1, 3}, {1, 1}, {2, 1}, {2, 3}, {3, 3}, {3, 0}}, {}, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::array<int, 3>> tris;
        ASSERT_TRUE(ztgeom::TriangulatePolygonWithHoles(c.outer, c.holes, tris));
        // Triangle indices count the outer points first, then each hole's points in order, so they
        // index into this joined list.
        std::vector<ZtPoint2> all = c.outer;
        for (const auto& h : c.holes) all.insert(all.end(), h.begin(), h.end());
        // The ring has 8 points and one hole, so 8 - 2 + 2 = 8 triangles. The U has 8 points and
        // no hole, so 6.
        EXPECT_EQ(tris.size(), all.size() - 2 + 2 * c.holes.size());
        double sum = 0;
        for (const auto& t : tris) {
            EXPECT_GT(Area(all, t), 0) << "counter-clockwise";
            sum += Area(all, t);
        }
        // All triangles are positive, so a sum equal to the region's area rules out overlaps and
        // gaps.
        EXPECT_NEAR(sum, c.area, 1e-12);
    }
}

TEST(PolygonTriangulation, RefusesBoundariesThatDoNotMakeTheRegion)
{
    const std::vector<ZtPoint2> square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    struct Case
    {
        const char* name;
        std::vector<ZtPoint2> outer;
        std::vector<std::vector<ZtPoint2>> holes;
    };
    const std::vector<Case> cases = {
        {"bow tie", {{0, 0}, {4, 4}, {4, 0}, {0, 4}}, {}},
        {"hole crossing the outside", square, {{{3, 1}, {5, 1}, {5, 3}, {3, 3}}}},
        {"hole outside", square, {{{5, 5}, {6, 5}, {6, 6}}}},
        {"repeated point", {{0, 0}, {4, 0}, {4, 4}, {4, 0}, {0, 4}}, {}},
        {"two points", {{0, 0}, {1, 1}}, {}},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that the check below shows a refused input also clears the output.
        std::vector<std::array<int, 3>> tris{{0, 1, 2}};
        EXPECT_FALSE(ztgeom::TriangulatePolygonWithHoles(c.outer, c.holes, tris)) << c.name;
        EXPECT_TRUE(tris.empty()) << c.name;
    }
}
