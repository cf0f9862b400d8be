// Cutting all teeth of a generated jaw with the crown-outline command: the
// outlines are extracted, joined in arch order and cut, and the crowns come
// out close to their labels without any face cut twice.
#include <gtest/gtest.h>

#include "AllTeethAccuracy.h"
#include "JawGen.h"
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
    ZtReferenceMgr::GetInstance().Clear();
}
