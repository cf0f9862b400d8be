// The reference set: commands change the case's references, kinds, place and
// previews, each giving back its record; an undo gives the tooth back as it
// was and tells the listener once; a preview's result counts only while its
// build is the tooth's newest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReferenceAdvice.h"
#include "ReferenceSet.h"
#include "SegFixtures.h"
#include "ZtModel.h"
#include "ZtUndoData.h"

using namespace segtest;

namespace {

constexpr int nx = 6;
const ZtVector kDown(0, 0, -1);

class ReferenceSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        jaw = AddGridJaw(model, Range(nx), Range(nx));
        set.SetListener([this](const ztseg::ReferenceSet::Change& c) { notices.push_back(c.id); });
        set.Begin({});
    }
    // A side click on a vertex of the case's jaw (or of another jaw `on`).
    ztseg::ReferenceSet::Click Click(int fdi, int vertex, ZtJaw* on = nullptr)
    {
        return set.SideClick(ZtFDI(fdi), jaw, (on ? on : jaw)->GetVertex(vertex), kDown);
    }
    int Side(int id) const
    {
        const ZtToothRef* ref = model.GetReferences().Get(id);
        return ref && ref->GetToothSide() ? ref->GetToothSide()->RefVertices().Size() : -1;
    }

    ZtModel model;
    ZtJaw* jaw = nullptr;
    ztseg::ReferenceSet& set = ztseg::ReferenceSet::Of(model);
    std::vector<int> notices;
};

}  // namespace

// The set of a case is the one its model holds.
TEST_F(ReferenceSetTest, TheModelHoldsOneSet) { EXPECT_EQ(&ztseg::ReferenceSet::Of(model), &set); }

// The first side click makes the tooth's reference (of the chart's kind),
// the second fixes its side; each gives a record whose undo gives the tooth
// back as it was (no reference, one point), the place with it, and tells the
// listener once. A refused point changes nothing and gives no record.
TEST_F(ReferenceSetTest, SideClicksAndTheirUndo)
{
    set.SetKind(11, TOOTH_KIND_IMPLANT);
    set.SetPlace({11, false, STEP_TOOTH_SIDE});
    notices.clear();
    ztseg::ReferenceSet::Click first = Click(11, Vid(nx, 1, 2));
    ASSERT_TRUE(first.taken);
    EXPECT_FALSE(first.sideFixed);
    ASSERT_TRUE(first.record);
    ASSERT_NE(set.Live(11), nullptr);
    EXPECT_EQ(set.Live(11)->GetToothKind(), TOOTH_KIND_IMPLANT);
    EXPECT_EQ(notices, std::vector<int>{11});

    // The same point again, and one on another jaw: refused, nothing changes.
    ZtModel other;
    ZtJaw* foreign = AddGridJaw(other, Range(nx), Range(nx));
    EXPECT_FALSE(Click(11, Vid(nx, 1, 2)).record);
    EXPECT_FALSE(Click(11, Vid(nx, 3, 2), foreign).record);
    EXPECT_EQ(Side(11), 1);
    EXPECT_EQ(notices.size(), 1u);
    // A refused first point of a tooth leaves no reference behind.
    EXPECT_FALSE(Click(12, Vid(nx, 3, 2), foreign).record);
    EXPECT_EQ(model.GetReferences().Get(12), nullptr);

    ztseg::ReferenceSet::Click second = Click(11, Vid(nx, 3, 2));
    ASSERT_TRUE(second.taken);
    EXPECT_TRUE(second.sideFixed);
    ZtToothRef* live = set.Live(11);
    set.SetPlace({13, false, STEP_DONE});
    notices.clear();

    second.record->Undo();
    EXPECT_EQ(set.Live(11), live) << "the reference stays the same object";
    EXPECT_EQ(Side(11), 1);
    EXPECT_EQ(set.GetPlace().currentId, 11);
    EXPECT_EQ(set.GetPlace().step, STEP_TOOTH_SIDE);
    EXPECT_EQ(notices, std::vector<int>{11});
    first.record->Undo();
    EXPECT_EQ(model.GetReferences().Get(11), nullptr);
    EXPECT_EQ(set.KindOf(11), TOOTH_KIND_IMPLANT) << "the chart's kind of the tooth stays";
}

// Clear and missing take the reference away; their undo brings it back with
// its kind; a tooth marked missing is kept as a missing mark, never live.
TEST_F(ReferenceSetTest, ClearAndMissingAreUndoneWithTheirKinds)
{
    Click(21, Vid(nx, 1, 1));
    Click(21, Vid(nx, 3, 1));
    const ZtToothRef before = *set.Live(21);
    for (bool missing : {false, true}) {
        std::unique_ptr<ZtUndoData> record = missing ? set.Missing(21, jaw) : set.Clear(21);
        ASSERT_TRUE(record) << missing;
        EXPECT_EQ(set.Live(21), nullptr) << missing;
        if (missing) {
            ASSERT_NE(model.GetReferences().Get(21), nullptr);
            EXPECT_EQ(model.GetReferences().Get(21)->GetToothKind(), TOOTH_KIND_MISSING);
            EXPECT_EQ(set.KindOf(21), TOOTH_KIND_MISSING);
            EXPECT_FALSE(set.Missing(21, jaw)) << "missing already: nothing to record";
            EXPECT_FALSE(Click(21, Vid(nx, 4, 4)).taken) << "a missing tooth takes no click";
        }
        record->Undo();
        ASSERT_NE(set.Live(21), nullptr) << missing;
        EXPECT_TRUE(*set.Live(21) == before) << missing;
        EXPECT_EQ(set.KindOf(21), TOOTH_KIND_NORMAL) << missing;
    }
    EXPECT_FALSE(set.Clear(22)) << "nothing to clear";
}

// A drag moves a point; only its first move records; a point that is not
// there moves nothing.
TEST_F(ReferenceSetTest, ADragRecordsOnceAndMovesItsPoint)
{
    Click(11, Vid(nx, 1, 2));
    Click(11, Vid(nx, 3, 2));
    const ZtToothRef before = *set.Live(11);
    std::unique_ptr<ZtUndoData> record =
        set.MovePoint(11, MARKER_SIDE, jaw->GetVertex(Vid(nx, 3, 2)), jaw->GetVertex(Vid(nx, 4, 2)), kDown, true);
    ASSERT_TRUE(record);
    EXPECT_FALSE(set.MovePoint(11, MARKER_SIDE, jaw->GetVertex(Vid(nx, 4, 2)), jaw->GetVertex(Vid(nx, 4, 3)), kDown, false));
    EXPECT_TRUE(set.Live(11)->GetToothSide()->RefVertices().Contains(Vid(nx, 4, 3)));
    const int changes = int(notices.size());
    EXPECT_FALSE(set.MovePoint(11, MARKER_FACC, jaw->GetVertex(Vid(nx, 1, 1)), jaw->GetVertex(Vid(nx, 2, 2)), kDown, true));
    EXPECT_EQ(int(notices.size()), changes) << "no FACC point there: nothing moved";
    record->Undo();
    EXPECT_TRUE(*set.Live(11) == before);
}

// A preview's result counts only while its build is the tooth's newest: a
// second start, or an undo of the tooth, drops the first; a result kept
// becomes the tooth's preview and what the partition said its check.
TEST_F(ReferenceSetTest, OnlyTheNewestBuildOfAToothCounts)
{
    Click(11, Vid(nx, 1, 2));
    std::unique_ptr<ZtUndoData> record = Click(11, Vid(nx, 3, 2)).record;
    ztseg::ToothPreview result;
    result.built = true;
    result.line = ZtCutLine(jaw, ZtPoint(), ZtVector(0, 0, 18));
    result.line.SetBorderVtx(BlockLoop(nx, 1, 1, 3, 3));
    result.solved = true;
    result.status = ztseg::CrownStatus::OpenLine;

    auto older = set.StartPreview(11, 0.5);
    auto newer = set.StartPreview(11, 0.5);
    ASSERT_TRUE(older && newer);
    EXPECT_FALSE(set.PreviewDone(*older, result)) << "a newer build came since";
    EXPECT_EQ(set.PreviewOf(11), nullptr);
    ASSERT_TRUE(set.PreviewDone(*newer, result));
    ASSERT_NE(set.PreviewOf(11), nullptr);
    EXPECT_EQ(set.PreviewOf(11)->line.GetBorderVtx(), result.line.GetBorderVtx());
    EXPECT_TRUE(set.PreviewOf(11)->closed);
    ASSERT_EQ(set.Checks().size(), 1u);
    EXPECT_EQ(set.Checks()[0].status, ztseg::CrownStatus::OpenLine);

    auto running = set.StartPreview(11, 0.5);
    record->Undo();
    EXPECT_EQ(set.PreviewOf(11), nullptr) << "the undone tooth's preview no longer fits it";
    EXPECT_FALSE(set.PreviewDone(*running, result)) << "a build of the tooth as it was before the undo";
    EXPECT_FALSE(set.StartPreview(12, 0.5)) << "no reference, no build";
}

// The finish keeps the previews' lines as the lines "完成" made and drops
// every other saved line; Revert gives back the references of Begin.
TEST_F(ReferenceSetTest, FinishSavesThePreviewsLinesAndRevertGivesBackTheBeginning)
{
    model.GetReferences().Add(std::make_unique<ZtToothRef>(ZtFDI(31), jaw));
    ZtCutLine old(jaw, ZtPoint(), ZtVector(0, 0, 18));
    old.SetBorderVtx({0, 1, 2});
    model.GetSavedCutLines().Set(31, old);
    model.GetSavedCutLines().Set(11, old);
    set.Begin({});
    Click(11, Vid(nx, 1, 2));
    Click(11, Vid(nx, 3, 2));
    ztseg::ToothPreview result;
    result.built = true;
    result.line = ZtCutLine(jaw, ZtPoint(), ZtVector(0, 0, 18));
    result.line.SetBorderVtx(BlockLoop(nx, 1, 1, 3, 3));
    // The crown's proposal completes the reference (an incomplete one goes at the finish).
    result.proposed = true;
    result.facc = {Vid(nx, 2, 1), Vid(nx, 2, 3)};
    result.faccDirection = ZtVector(0, -1, 0);
    result.mid = {Vid(nx, 1, 2), Vid(nx, 2, 2), Vid(nx, 3, 2)};
    result.features = {Vid(nx, 3, 3)};
    result.featureTypes = {FEATURE_LINGUAL};
    ASSERT_TRUE(set.PreviewDone(*set.StartPreview(11, 0.5), result));
    ASSERT_TRUE(set.Live(11)->IsComplete()) << ReferenceGaps(*set.Live(11));
    // 12 has a crown too, but its reference cannot be completed: it goes at
    // the finish as a tooth without a crown does, its line with it.
    Click(12, Vid(nx, 4, 2));
    Click(12, Vid(nx, 4, 4));
    ztseg::ToothPreview lacking;
    lacking.built = true;
    lacking.line = ZtCutLine(jaw, ZtPoint(), ZtVector(0, 0, 18));
    lacking.line.SetBorderVtx(BlockLoop(nx, 3, 1, 4, 3));
    ASSERT_TRUE(set.PreviewDone(*set.StartPreview(12, 0.5), lacking));
    ASSERT_NE(set.PreviewOf(12), nullptr);
    set.SetPlace({});
    EXPECT_EQ(set.Finish(), std::vector<int>{12});
    EXPECT_EQ(model.GetReferences().Get(12), nullptr);
    EXPECT_EQ(model.GetSavedCutLines().Ids(), std::vector<int>{11});
    ASSERT_NE(model.GetSavedCutLines().GetFinished(11), nullptr);
    EXPECT_EQ(model.GetSavedCutLines().GetFinished(11)->GetBorderVtx(), result.line.GetBorderVtx());

    set.Revert();
    EXPECT_EQ(model.GetReferences().Get(11), nullptr) << "made since Begin";
    EXPECT_NE(model.GetReferences().Get(31), nullptr);
}
