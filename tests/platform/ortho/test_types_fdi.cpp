/*
 * Checks the object-type kind hierarchy and the FDI tooth-numbering helpers against tables of
 * expected answers. ZtIsKindOf is asked about every pair of a row's type and each listed kind, and
 * ZtSelectFilter, built from such kinds, is then checked on which types it accepts. The ZtFDI
 * tests cover valid numbers, the order teeth take along both arches, the ids of supernumerary
 * teeth and their round trip through FromID, labels and deciduous display numbers, and which
 * rename texts are accepted among sibling names.
 */
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "ZtFDI.h"
#include "ZtObjectType.h"

TEST(ObjectTypes, IsKindOfAnswersForBaseKinds)
{
    struct Row
    {
        std::uint64_t own;
        std::vector<std::uint64_t> kinds;  // every kind it is, itself included
    } rows[] = {
        {ZT_OBJ_ENTITY, {ZT_OBJ_ENTITY}},
        {ZT_OBJ_MESH, {ZT_OBJ_MESH, ZT_OBJ_ENTITY}},
        {ZT_OBJ_JAW, {ZT_OBJ_JAW, ZT_OBJ_MESH, ZT_OBJ_ENTITY}},
        {ZT_OBJ_TOOTH, {ZT_OBJ_TOOTH, ZT_OBJ_MESH, ZT_OBJ_ENTITY}},
        {ZT_OBJ_GUM, {ZT_OBJ_GUM, ZT_OBJ_MESH, ZT_OBJ_ENTITY}},
        {ZT_OBJ_DENTITION, {ZT_OBJ_DENTITION, ZT_OBJ_ENTITY}},
        {ZT_OBJ_BITE_FRAME, {ZT_OBJ_BITE_FRAME, ZT_OBJ_ENTITY}},
        {ZT_OBJ_VERTEX, {ZT_OBJ_VERTEX}},
        {ZT_OBJ_EDGE, {ZT_OBJ_EDGE}},
        {ZT_OBJ_FACE, {ZT_OBJ_FACE}},
        {ZT_OBJ_AUX, {ZT_OBJ_AUX}},
        {ZT_OBJ_AUX_POINT, {ZT_OBJ_AUX_POINT, ZT_OBJ_AUX}},
        {ZT_OBJ_AUX_FRAME, {ZT_OBJ_AUX_FRAME, ZT_OBJ_AUX}},
        {ZT_OBJ_AUX_POLYLINE, {ZT_OBJ_AUX_POLYLINE, ZT_OBJ_AUX}},
        {ZT_OBJ_AUX_HOLE_MARKER, {ZT_OBJ_AUX_HOLE_MARKER, ZT_OBJ_AUX}},
    };
    // The list includes ZT_OBJ_JAW_LINE, which has no row of its own, so each row must answer
    // false for it like any kind outside its chain.
    const std::vector<std::uint64_t> all = {ZT_OBJ_ENTITY, ZT_OBJ_MESH, ZT_OBJ_VERTEX, ZT_OBJ_EDGE, ZT_OBJ_FACE,
                                            ZT_OBJ_JAW, ZT_OBJ_TOOTH, ZT_OBJ_GUM, ZT_OBJ_JAW_LINE, ZT_OBJ_DENTITION,
                                            ZT_OBJ_BITE_FRAME, ZT_OBJ_AUX, ZT_OBJ_AUX_POINT, ZT_OBJ_AUX_FRAME,
                                            ZT_OBJ_AUX_POLYLINE, ZT_OBJ_AUX_HOLE_MARKER};
    for (const auto& row : rows) {
        for (const std::uint64_t k : all) {
            const bool expected = std::find(row.kinds.begin(), row.kinds.end(), k) != row.kinds.end();
            EXPECT_EQ(ZtIsKindOf(row.own, k), expected) << row.own << " kind " << k;
        }
        // ZT_OBJ_NONE is never a kind of anything, not even of a type that is a kind of itself.
        EXPECT_FALSE(ZtIsKindOf(row.own, ZT_OBJ_NONE));
        // The same value with a bit in the upper half is of no kind.
        EXPECT_FALSE(ZtIsKindOf(row.own | (1ull << 40), row.own));
    }
}

TEST(ObjectTypes, FilterHoldingZeroPicksNothing)
{
    // A filter holding ZT_OBJ_NONE accepts nothing, even when another kind stands beside it. A
    // default-built filter accepts every type tried here.
    const ZtSelectFilter nothing({ZT_OBJ_NONE});
    const ZtSelectFilter nothingToo({ZT_OBJ_TOOTH, ZT_OBJ_NONE});
    const ZtSelectFilter teeth({ZT_OBJ_TOOTH});
    const ZtSelectFilter meshes({ZT_OBJ_MESH});
    const ZtSelectFilter any;
    for (const std::uint64_t t : {ZT_OBJ_JAW, ZT_OBJ_TOOTH, ZT_OBJ_GUM, ZT_OBJ_AUX_POINT}) {
        EXPECT_FALSE(nothing.Accepts(t));
        EXPECT_FALSE(nothingToo.Accepts(t));
        EXPECT_TRUE(any.Accepts(t));
    }
    EXPECT_TRUE(teeth.Accepts(ZT_OBJ_TOOTH));
    EXPECT_FALSE(teeth.Accepts(ZT_OBJ_JAW));
    // A filter for a base kind accepts its derived kinds: a jaw is a mesh, a dentition is not.
    EXPECT_TRUE(meshes.Accepts(ZT_OBJ_JAW));
    EXPECT_FALSE(meshes.Accepts(ZT_OBJ_DENTITION));
    // Even the default filter refuses a type carrying a stray high bit.
    EXPECT_FALSE(any.Accepts(ZT_OBJ_TOOTH | (1ull << 33)));
}

TEST(FDI, ValidityTable)
{
    struct Row
    {
        int fdi;
        bool valid;
    } rows[] = {{11, true},  {18, true},  {19, true},  {21, true}, {28, true},  {38, true}, {48, true},
                {49, true},  {10, false}, {20, false}, {50, false}, {51, true}, {55, true}, {56, false},
                {85, true},  {86, false}, {91, false}, {0, false},  {-1, false}, {1, false}, {100, false}};
    // As the rows show, unit 9 passes in permanent quadrants (19, 49), and units up to 5 pass in
    // deciduous ones (55 and 85 pass, 56 and 86 fail). Unit 0 and numbers outside these ranges
    // fail.
    for (const auto& r : rows) EXPECT_EQ(ZtFDI(r.fdi).CheckFDI(), r.valid) << r.fdi;
    // The three-argument form names a supernumerary tooth. A zero neighbour or a count of 7 makes
    // it invalid.
    EXPECT_TRUE(ZtFDI(11, 21, 1).CheckFDI());
    EXPECT_FALSE(ZtFDI(11, 0, 1).CheckFDI());
    EXPECT_FALSE(ZtFDI(11, 21, 7).CheckFDI());
}

TEST(FDI, ArchOrderRunsRightToLeftUpperThenLower)
{
    const std::vector<int> chart = {18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28,
                                    48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};
    // Each tooth must compare below the next in chart order: 18 down to 11, 21 up to 28, then 48
    // down to 41 and 31 up to 38.
    for (size_t i = 1; i < chart.size(); ++i)
        EXPECT_LT(ZtFDI(chart[i - 1]).GetCmpIndex(), ZtFDI(chart[i]).GetCmpIndex()) << chart[i - 1] << " " << chart[i];
    // A supernumerary tooth sits between its tooth and the next.
    const ZtFDI s(11, 21, 1);
    EXPECT_GT(s.GetCmpIndex(), ZtFDI(11).GetCmpIndex());
    EXPECT_LT(s.GetCmpIndex(), ZtFDI(21).GetCmpIndex());
    // At the end of a jaw the neighbour is the tooth itself, and the supernumerary still sorts
    // after it.
    EXPECT_GT(ZtFDI(28, 28, 1).GetCmpIndex(), ZtFDI(28).GetCmpIndex());
    // Deciduous numbers sort with their permanent ones; invalid ones last.
    EXPECT_EQ(ZtFDI(51).GetCmpIndex(), ZtFDI(11).GetCmpIndex());
    // An invalid number sorts after the last tooth, 38.
    EXPECT_GT(ZtFDI(-1).GetCmpIndex(), ZtFDI(38).GetCmpIndex());
    EXPECT_TRUE(ZtFDI(27).IsUpper());
    EXPECT_FALSE(ZtFDI(31).IsUpper());
}

TEST(FDI, SupernumeraryIdsNeverCollideWithToothNumbers)
{
    std::set<int> ids;
    const std::vector<int> chart = {18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28,
                                    48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};
    for (int n = 11; n <= 85; ++n) {
        if (ZtFDI::IsValidNumber(n)) {
            // Plain valid numbers from 11 to 85 go in first, so every supernumerary id below is
            // also checked against them.
            EXPECT_TRUE(ids.insert(ZtFDI(n).GetID()).second);
        }
    }
    for (size_t i = 0; i < chart.size(); ++i) {
        // The last tooth of each jaw, 28 at index 15 and 38 at index 31, has no next tooth in the
        // chart, so it is paired with itself.
        const bool lastOfJaw = i == 15 || i == 31;
        const ZtFDI s(chart[i], lastOfJaw ? chart[i] : chart[i + 1], 1);
        EXPECT_TRUE(ids.insert(s.GetID()).second) << s.toString();
        EXPECT_EQ(s.GetFDI(), chart[i]);
        // FromID must rebuild the same tooth from its id, and GetFDI gives back the tooth the
        // supernumerary follows.
        EXPECT_EQ(ZtFDI::FromID(s.GetID()), s);
    }
    // A plain tooth's id is its own number.
    EXPECT_EQ(ZtFDI(11).GetID(), 11);
}

TEST(FDI, LabelsAndDeciduousDisplay)
{
    EXPECT_EQ(ZtFDI(11).toString(0), "11");
    EXPECT_EQ(ZtFDI(11).toString(1), "51");
    EXPECT_EQ(ZtFDI(11, 21, 1).toString(0), "S1121");
    struct Row
    {
        int fdi, kind, shown;
    } rows[] = {{11, 6, 51}, {48, 6, 88}, {51, 6, 51}, {51, 1, 11}, {11, 1, 11}, {85, 1, 45}, {23, 2, 23}};
    // Kind 6 turns permanent into deciduous numbers (11 to 51, 48 to 88) and keeps 51. Kind 1
    // turns deciduous back (51 to 11, 85 to 45) and keeps 11. Kind 2 leaves 23 as it is.
    for (const auto& r : rows) EXPECT_EQ(ZtFDI::DisplayNumber(r.fdi, r.kind), r.shown) << r.fdi << "/" << r.kind;
}

TEST(FDI, RenameAcceptance)
{
    const std::vector<std::string> siblings = {"11", "12", "未命名"};
    struct Row
    {
        const char* text;
        bool ok;
    } rows[] = {{"13", true}, {"49", true},  {"19", true},  {"11", false}, {"10", false}, {"50", false},
                {"01", false}, {"1", false}, {"111", false}, {"1a", false}, {"", false},  {" 3", false}};
    // A rename passes only as a valid two-digit number that no sibling holds. So 11 is taken, and
    // 10, 50, 01, 1, 111, 1a, the empty text and a leading space are refused.
    for (const auto& r : rows) EXPECT_EQ(ZtFDI::IsAcceptableRename(r.text, siblings), r.ok) << r.text;
}
