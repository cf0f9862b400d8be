// The adjacent-surface repair page's rules without a display: the order of
// the all-teeth walk, the texts it shows, and the undo record of one pair on
// crowns of a generated jaw.
#include <gtest/gtest.h>

#include "AdjacentRepairRules.h"
#include "CToothRepairDlg.h"
#include "ToothFixtures.h"
#include "ZtAdjacentRegion.h"
#include "ZtModel.h"

// Each case gives a tooth count, a direction and the expected visit order: a count of 0 yields an
// empty walk either way, forward runs 0 upward, and backward runs from n−1 down, so 4 backward
// gives 3, 2, 1, 0.
TEST(AdjacentRepairRules, TheWalkVisitsEveryToothInTheChosenDirection)
{
    struct Case
    {
        int n;
        bool forward;
        std::vector<int> order;
    };
    for (const Case& c : std::vector<Case>{{0, true, {}},
                                           {0, false, {}},
                                           {1, true, {0}},
                                           {4, true, {0, 1, 2, 3}},
                                           {4, false, {3, 2, 1, 0}}})
        EXPECT_EQ(AdjacentRepairWalk(c.n, c.forward), c.order) << c.n << " " << c.forward;
}

TEST(AdjacentRepairRules, PairListsBreakBeforeEveryThirdPairAndEndWithAnExclamation)
{
    const std::string head = "牙齿之间邻接面已经修补过的有: ";
    // An empty pair list yields an empty string: the head is not shown alone.
    EXPECT_EQ(AdjacentPairListText(head, {}), "");
    EXPECT_EQ(AdjacentPairListText(head, {{11, 12}}), head + "\n11和12 ！");
    // Four pairs give two lines, three pairs joined by "、 " and then the fourth after a line
    // break, with " ！" closing only the last pair.
    EXPECT_EQ(AdjacentPairListText(head, {{11, 12}, {12, 13}, {13, 14}, {14, 15}}),
              head + "\n11和12、 12和13、 13和14、 \n14和15 ！");
}

TEST(AdjacentRepairRules, TheMessagesAfterAWalk)
{
    struct Case
    {
        // The last two lists hold the pairs already repaired and the pairs refused, as the
        // expected texts show.
        AdjacentRepairSummary summary;
        // Each expected message is (error flag, text); only the list of refused pairs is flagged
        // as an error.
        std::vector<std::pair<bool, std::string>> messages;
    };
    // The last case fixes the order of the messages: the already-repaired list, then the refused
    // list, then the completion line.
    const std::vector<Case> cases = {
        // Nothing to do: nothing shown.
        {{0, 0, {}, {}}, {}},
        {{13, 13, {}, {}}, {{false, "所有牙齿之间邻接面修补完成！"}}},
        // Every pair that could be repaired had been.
        {{13, 0, {{11, 12}, {12, 13}}, {{13, 14}, {14, 15}, {15, 16}, {16, 17}, {21, 22}, {22, 23}, {23, 24}, {24, 25}, {25, 26}, {26, 27}, {11, 21}}},
         {{false, "所有牙齿之间邻接面都已经修补过！"},
          {true, "牙齿之间邻接面不能修补的有: \n13和14、 14和15、 15和16、 \n16和17、 21和22、 22和23、 \n23和24、 24和25、 25和26、 \n26和27、 11和21 ！"}}},
        // Some repaired now, one before, one refused.
        {{4, 2, {{11, 12}}, {{13, 14}}},
         {{false, "牙齿之间邻接面已经修补过的有: \n11和12 ！"},
          {true, "牙齿之间邻接面不能修补的有: \n13和14 ！"},
          {false, "所有牙齿之间邻接面修补完成！"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<bool, std::string>> got;
        for (const AdjacentRepairMessage& m : AdjacentRepairMessages(c.summary)) got.push_back({m.error, m.text});
        // The summary's pairs field labels a failing case.
        EXPECT_EQ(got, c.messages) << c.summary.pairs;
    }
}

TEST(AdjacentRepairRules, SingleMessagesCarryTheFdiNumbers)
{
    EXPECT_EQ(AdjacentToothDeletedText(11), "11牙齿已经被删除，不能修补！");
    EXPECT_EQ(AdjacentNoNeighbourText(17), "17牙齿没有邻接牙齿，不能修补！");
    EXPECT_EQ(AdjacentNeighbourDeletedText(11, 12), "11邻接牙齿12被删除，不能修补！");
    EXPECT_EQ(AdjacentAlreadyRepairedText(11, 12), "11和12牙齿之间邻接面已经修补过！");
    EXPECT_EQ(AdjacentNoBorderText(11, 12), "11和12牙齿之间没有邻接边界，不能修补！");
}

// The record of one pair puts both crowns back exactly, borders included, and
// the pair can be repaired again afterwards.
TEST(AdjacentRepairRules, TheRecordOfAPairPutsBothCrownsBack)
{
    ZtModel model;
    fixtures::AddLabelledTeeth(model, fixtures::SharedJaw(true));
    ZtTooth* first = model.GetTooth(11);
    ZtTooth* second = model.GetNextTooth(first, true);
    ASSERT_NE(second, nullptr);
    const ZtTooth firstBefore = *first, secondBefore = *second;
    // The record snapshots both crowns' geometry before the command runs, so its Undo returns them
    // to this moment.
    ZtToothRepairInfo record({{first, ZtMeshSnapshot(*first, ZtMeshSnapshot::Geometry)},
                              {second, ZtMeshSnapshot(*second, ZtMeshSnapshot::Geometry)}});
    ZtCreateAdjacentRegionCommand cmd(first, second);
    ASSERT_TRUE(cmd.Execute()) << cmd.GetResult().log;
    ASSERT_GT(first->GetFaceCount(), firstBefore.GetFaceCount());
    // A second command on a pair already repaired fails and reports IsRepaired, which is what the
    // undo must later clear.
    ZtCreateAdjacentRegionCommand again(first, second);
    EXPECT_FALSE(again.Execute());
    EXPECT_TRUE(again.IsRepaired());

    record.Undo();
    // The copies taken before the repair are the reference: counts, every vertex position and the
    // border must match exactly, not within a tolerance.
    for (auto [now, was] : {std::pair<ZtTooth*, const ZtTooth*>{first, &firstBefore}, {second, &secondBefore}}) {
        ASSERT_EQ(now->GetFaceCount(), was->GetFaceCount());
        ASSERT_EQ(now->GetVertexCount(), was->GetVertexCount());
        for (int v = 0; v < now->GetVertexCount(); ++v) EXPECT_EQ(now->GetPos(v), was->GetPos(v)) << v;
        EXPECT_EQ(now->GetToothBorder(), was->GetToothBorder());
    }
    // The repaired state goes back with the geometry, so the same pair can be repaired again.
    EXPECT_TRUE(ZtCreateAdjacentRegionCommand(first, second).Execute()) << "repaired again after the undo";
}
