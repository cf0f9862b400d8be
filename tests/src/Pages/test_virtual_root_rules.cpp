// The virtual root page's rules without a display: the band around a border
// and the centre of resistance with its factors.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "MeshFixtures.h"
#include "VirtualRootRules.h"

TEST(VirtualRootRules, TheBandIsTheBorderAndTwoRingsEachVertexOnce)
{
    // A 6 x 6 grid: the border, then the ring one cell in, then two cells in.
    ZtTooth tooth;
    tooth.CopyGeometry(fixtures::Grid(6));
    tooth.SetToothBorder(fixtures::GridBoundary(6));
    const std::vector<int> band = CollectBorderBand(tooth);
    ASSERT_EQ(band.size(), 24u + 16u + 8u);
    EXPECT_EQ(std::set<int>(band.begin(), band.end()).size(), band.size()) << "each vertex once";
    EXPECT_TRUE(std::equal(band.begin(), band.begin() + 24, fixtures::GridBoundary(6).begin()));
    auto ringOf = [](int v) {
        const int i = v % 7, j = v / 7;
        return std::min({i, j, 6 - i, 6 - j});
    };
    for (size_t k = 0; k < band.size(); ++k) EXPECT_EQ(ringOf(band[k]), k < 24 ? 0 : (k < 40 ? 1 : 2)) << k;
    EXPECT_TRUE(std::none_of(band.begin(), band.end(), [](int v) { return v == fixtures::GridId(6, 3, 3); }))
        << "the third ring is not in the band";
}

TEST(VirtualRootRules, ResistanceFactorsByQuadrantAndPosition)
{
    auto read = [](int id) { return double(id); };
    struct Case
    {
        int fdi;
        double factor;
    } cases[] = {{11, 44}, {18, 51}, {21, 44}, {27, 50}, {31, 52}, {48, 59}, {53, 46}, {61, 44},
                 {73, 54}, {85, 56}, {19, 1.0}, {20, 1.0}, {-11, 1.0}};
    for (const Case& c : cases) EXPECT_EQ(GetResistanceFactor(c.fdi, read), c.factor) << c.fdi;
}

TEST(VirtualRootRules, TheWorkedCentreOfTooth11)
{
    // Crown points from -4 to 6 along Z, factor 1.02: 10.477... along Z.
    ZtTooth tooth;
    tooth.SetFDI(11);
    tooth.SetGeometry({{0, 0, -4}, {1, 0, 6}, {0, 1, 2}, {5, 5, 5}}, {{0, 1, 2}, {1, 3, 2}}, {0, 4});
    tooth.SetFrame(ZtFrame(ZtPoint(), ZtVector(1, 0, 0), ZtVector(0, 1, 0)));
    ZtPoint c;
    ASSERT_TRUE(ComputeResistanceCenter(&tooth, 1.02, c));
    const double l = 11.66 / 1.02;
    EXPECT_NEAR(c.z, (l - 1) / 3 + 1 + 6.0, 1e-9);
    EXPECT_NEAR(c.z, 10.477, 1e-3);
    EXPECT_EQ(c.x, 0);
    // Only the crown's faces count: the root face's far vertex changes nothing.
    tooth.SetVertex(3, ZtPoint(0, 0, 40));
    ZtPoint again;
    ASSERT_TRUE(ComputeResistanceCenter(&tooth, 1.02, again));
    EXPECT_EQ(again, c);
}

TEST(VirtualRootRules, NoCentreForTeethItCannotMeasure)
{
    ZtTooth tooth;
    tooth.SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {4});
    tooth.SetFrame(ZtFrame());
    ZtPoint c(7, 7, 7);
    EXPECT_FALSE(ComputeResistanceCenter(&tooth, 1.0, c)) << "no crown faces";
    tooth.SetFaceStyle(0, 0);
    EXPECT_FALSE(ComputeResistanceCenter(&tooth, 0.0, c)) << "a zero factor";
    tooth.SetToothKind(4);
    EXPECT_FALSE(ComputeResistanceCenter(&tooth, 1.0, c)) << "a missing tooth";
    EXPECT_FALSE(ComputeResistanceCenter(nullptr, 1.0, c));
    EXPECT_EQ(c, ZtPoint(7, 7, 7));
    tooth.SetToothKind(1);
    ASSERT_TRUE(ComputeResistanceCenter(&tooth, 1.0, c));
    EXPECT_NEAR(c.z, 1.22, 1e-12) << "H = 0: L = 1.66, d = 1.22 + hmax";
}
