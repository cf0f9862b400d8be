// The reference page's own clicks, headless (tools/toothcut-accuracy,
// PageClicks.h): where the contact points of each crown lie, and what the page
// makes of two clicks there: the tooth side, the proposal of the rest and an
// outline close to the crown's label, on generated jaws and on the real scan.
#include <filesystem>

#include "PageClicks.h"
#include "AllTeethAccuracy.h"
#include "CrownCut.h"
#include "ToothReferenceFixtures.h"

using namespace toothreffx;
namespace fs = std::filesystem;

namespace {

// Distance from a point to the nearest vertex of a labelled tooth.
double ToCrown(const toothcut::LabelledJaw& jaw, int fdi, const ZtPoint& p)
{
    double best = 1e300;
    for (int v : toothcut::LabelVertices(*jaw.jaw, jaw.labels, fdi))
        best = std::min(best, jaw.jaw->GetPos(v).DistanceToPoint(p));
    return best;
}

}  // namespace

class PageClicks : public ToothRefTest
{
};

TEST_F(PageClicks, ContactPointsLieBetweenNeighbouringCrownsAndMoveAlongTheArch)
{
    MakeCase();
    for (const toothcut::LabelledJaw* jaw : {&upper, &lower}) {
        const toothcut::ClickPlanner planner(*jaw);
        const std::vector<int>& teeth = jaw->teeth;
        for (size_t k = 0; k < teeth.size(); ++k) {
            SCOPED_TRACE(teeth[k]);
            const toothcut::ToothClicks c = planner.ContactClicks(teeth[k]);
            ASSERT_EQ(c.points.size(), 2u);
            // Inner teeth touch both neighbours; the last molars have a free end.
            EXPECT_EQ(c.inContact[0], k > 0);
            EXPECT_EQ(c.inContact[1], k + 1 < teeth.size());
            // Within reach of both crowns (a crown is 5 to 11 mm wide).
            for (size_t i = 0; i < 2; ++i) {
                EXPECT_LT(ToCrown(*jaw, teeth[k], c.points[i]), 1.5) << i;
                if (c.inContact[i]) EXPECT_LT(ToCrown(*jaw, teeth[i == 0 ? k - 1 : k + 1], c.points[i]), 1.5) << i;
            }
            // The neighbours share their contact point.
            if (k + 1 < teeth.size())
                EXPECT_LT(c.points[1].DistanceToPoint(planner.ContactClicks(teeth[k + 1]).points[0]), 1e-9);
            EXPECT_GT((c.points[1] - c.points[0]) % c.along, 3.0) << "in arch order, a crown's width apart";
            // Moved along the arch, away from the crown (or into it).
            for (double by : {1.0, -1.0}) {
                toothcut::Options moved;
                moved.beyond = by;
                const toothcut::ToothClicks m = planner.ContactClicks(teeth[k], moved);
                ASSERT_EQ(m.points.size(), 2u);
                EXPECT_NEAR((m.points[0] - c.points[0]) % c.along, -by, 1e-9);
                EXPECT_NEAR((m.points[1] - c.points[1]) % c.along, by, 1e-9);
            }
        }
    }
}

// Two clicks per tooth at its contact points, through the page's own mouse
// handling: every reference complete (the proposal fills in the FACC, the mid
// curve and the feature points) and every outline on its crown.
TEST_F(PageClicks, ClicksAtTheContactsMakeCompleteReferencesAndOutlinesOnTheCrowns)
{
    MakeCase(false, true);
    const toothcut::ClickPlanner planner(lower);
    toothcut::PageClicker clicker(*lower.jaw, false);
    for (int fdi : lower.teeth) {
        SCOPED_TRACE(fdi);
        const toothcut::PageToothResult r = clicker.ClickTooth(planner.ContactClicks(fdi));
        EXPECT_EQ(r.clicksTaken, 2);
        ASSERT_TRUE(r.sideFixed);
        EXPECT_TRUE(r.complete) << r.lacking;
        EXPECT_TRUE(r.lacking.empty());
        ASSERT_TRUE(r.previewBuilt);
        const toothcut::ToothScore s = toothcut::MeasureReference(lower, fdi, r.reference.get());
        EXPECT_GT(s.dice, 0.9);
        // The clicks' rays run rootward, as the side keeps them.
        for (const auto& v : r.reference->GetToothSide()->RefVertices().Items())
            EXPECT_GT(v.dir % planner.ViewDirection(), 0.99);
    }
    // Clicks that miss the jaw are no clicks: the tooth is left as it was.
    const toothcut::PageToothResult none =
        clicker.ClickTooth(41, {ZtLine(ZtPoint(1e4, 1e4, 1e4), planner.ViewDirection())});
    EXPECT_EQ(none.clicksTaken, 0);
}

// The real scan: the upper central incisor's contact points near the ones
// recorded with the scan (its README), and the page's references as good as
// the label-made ones.
TEST_F(PageClicks, RealScanContactsAndOutlinesFromTheClicks)
{
    const fs::path dir = fs::path(VARNELLO_SHARED_DATA) / "real";
    if (!fs::exists(dir / "upper_arch_a.stl")) GTEST_SKIP() << "no real scan";
    toothcut::LabelledJaw real;
    std::string error;
    ASSERT_TRUE(toothcut::LoadLabelledJaw((dir / "upper_arch_a.stl").string(), (dir / "upper_arch_a.fdi").string(),
                                          real, error))
        << error;
    const toothcut::ClickPlanner planner(real);
    const toothcut::ToothClicks c11 = planner.ContactClicks(11);
    ASSERT_EQ(c11.points.size(), 2u);
    // In arch order: distal (toward 12) first, mesial (toward 21) second.
    EXPECT_LT(c11.points[0].DistanceToPoint(ZtPoint(-8.165, -28.303, 21.712)), 3.0);
    EXPECT_LT(c11.points[1].DistanceToPoint(ZtPoint(0.814, -27.678, 21.518)), 3.0);

    const std::vector<toothcut::ToothScore> clicks = toothcut::MeasureJaw(real);
    toothcut::Options labels;
    labels.placement = toothcut::Placement::Labels;
    const std::vector<toothcut::ToothScore> placed = toothcut::MeasureJaw(real, labels);
    ASSERT_EQ(clicks.size(), placed.size());
    double sumClicks = 0, sumPlaced = 0;
    for (size_t i = 0; i < clicks.size(); ++i) {
        EXPECT_TRUE(clicks[i].complete) << clicks[i].fdi << " lacks " << clicks[i].lacking;
        sumClicks += clicks[i].dice;
        sumPlaced += placed[i].dice;
    }
    EXPECT_GT(sumClicks / double(clicks.size()), 0.9);
    EXPECT_GT(sumClicks, sumPlaced - 0.02 * double(clicks.size())) << "the clicks hand the command what labels did";

    // Cutting all teeth as the crown-cut page does, from clicks a millimetre
    // beyond the contacts: every tooth is cut (a point of a reference left
    // outside its joined line makes the cut refuse the tooth).
    toothcut::Options beyond;
    beyond.beyond = 1.0;
    const toothcut::AllTeethScore all = toothcut::MeasureAllTeeth(real, beyond);
    EXPECT_TRUE(all.joined);
    EXPECT_TRUE(all.incomplete.empty());
    for (const toothcut::CutToothScore& t : all.teeth) {
        EXPECT_TRUE(t.cut) << t.fdi << " code " << t.code;
        EXPECT_GT(t.dice, 0.7) << t.fdi;
    }
}

// Clicks a millimetre off the contacts, along the arch either way: the page
// still completes every reference, and every point of it lies inside the
// crown its preview line cuts, the mid vertex the fill's seed (the crown cut
// refuses a reference with a point outside).
TEST_F(PageClicks, MovedClicksStillGiveCompleteReferencesInsideTheirCrowns)
{
    MakeCase(false, true);
    const toothcut::ClickPlanner planner(lower);
    for (double by : {1.0, -1.0}) {
        toothcut::PageClicker clicker(*lower.jaw, false);
        toothcut::Options moved;
        moved.beyond = by;
        for (int fdi : lower.teeth) {
            SCOPED_TRACE(testing::Message() << fdi << " moved " << by);
            const toothcut::PageToothResult r = clicker.ClickTooth(planner.ContactClicks(fdi, moved));
            ASSERT_TRUE(r.previewBuilt);
            EXPECT_TRUE(r.complete) << r.lacking;
            const ztseg::CrownCutResult cut = ztseg::CutCrown(r.preview, r.reference->GetMidCurve()->GetMidVtxId(),
                                                              r.reference.get());
            EXPECT_EQ(cut.status, ztseg::Status::Done) << ztseg::Describe(cut.status);
            EXPECT_GT(teethcutfx::ToothDice(lower, fdi, cut.faces), 0.8);
        }
    }
}
