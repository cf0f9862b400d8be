// Cutting all teeth of a generated jaw with the crown-outline command: the
// outlines are extracted, joined in arch order and cut, and the crowns come
// out close to their labels without any face cut twice.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "AllTeethAccuracy.h"
#include "AutoCutAllTeeth.h"
#include "JawGen.h"
#include "PageClicks.h"
#include "ZtModel.h"
#include "ZtToothCutCommandV2.h"
#include "ZtToothRef.h"

TEST(CutAllTeeth, TheCrownOutlineCommandCutsTheCrownsOfAGeneratedJaw)
{
    jawgen::Options opt;
    opt.triangles = 30000;
    const jawgen::Jaw gen = jawgen::Generate(true, opt);
    toothcut::LabelledJaw jaw;
    toothcut::MakeLabelledJaw(gen.mesh, gen.labels, true, jaw);
    const toothcut::AllTeethScore r = toothcut::MeasureAllTeeth(jaw);
    EXPECT_TRUE(r.joined);
    EXPECT_EQ(r.sharedFaces, 0);
    ASSERT_EQ(r.teeth.size(), 14u);
    int good = 0;
    for (const auto& t : r.teeth) {
        if (t.cut) EXPECT_GT(t.dice, 0.8) << "tooth " << t.fdi << ": a cut crown is that crown";
        good += t.cut && t.dice > 0.9;
    }
    EXPECT_GE(good, 10) << "most crowns are cut close to their labels";
}

// The lines "提取" hands the cut, made from the reference page's own clicks
// at the contact points on a finer jaw (where contact paths run over points
// the lines hold elsewhere): no repeated point, and every adjacent point is
// one the neighbouring line shares, as the cut's check requires.
TEST(CutAllTeeth, ExtractedLinesFromThePagesClicksHoldNoRepeatsAndShareTheirAdjacentPoints)
{
    jawgen::Options opt;
    opt.triangles = 60000;
    opt.seed = 7;
    for (bool upper : {true, false}) {
        const jawgen::Jaw gen = jawgen::Generate(upper, opt);
        toothcut::LabelledJaw jaw;
        toothcut::MakeLabelledJaw(gen.mesh, gen.labels, upper, jaw);
        const toothcut::ClickPlanner planner(jaw);
        toothcut::PageClicker clicker(*jaw.jaw, upper);
        for (int fdi : jaw.teeth) ASSERT_TRUE(clicker.ClickTooth(planner.ContactClicks(fdi)).complete) << fdi;
        clicker.Apply();
        AutoCutLineMap lines;
        ASSERT_EQ(AutoCutAllTeeth(lines, clicker.Model().GetReferences(), clicker.Model().GetSavedCutLines(),
                                  ZtToothCutCommandV2::kDefaultCutDepth).status, ztseg::Status::Done);
        ASSERT_EQ(lines.size(), jaw.teeth.size());
        std::map<int, int> adjacentIn;
        for (const auto& [id, line] : lines)
            for (int i : line->GetAdjacentPointIdx()) ++adjacentIn[line->GetIdByIndex(i)];
        int shared = 0;
        for (const auto& [id, line] : lines) {
            const std::set<int> distinct(line->GetBorderVtx().begin(), line->GetBorderVtx().end());
            EXPECT_EQ(int(distinct.size()), line->Size()) << "tooth " << id << " has a repeated point";
            for (int i : line->GetAdjacentPointIdx()) {
                EXPECT_EQ(adjacentIn[line->GetIdByIndex(i)], 2) << "tooth " << id << " index " << i;
                ++shared;
            }
        }
        EXPECT_GT(shared, 2 * int(jaw.teeth.size())) << "neighbours were joined";
    }
}
