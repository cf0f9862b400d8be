// The per-tooth cut-line object: the crown cut and its statuses, the editing
// primitives, smoothing, the local frame, the display hook and the
// shared-point record.
#include <gtest/gtest.h>

#include "AutoCutAllTeeth.h"
#include "SegFixtures.h"
#include "SharedBorderPoint.h"
#include "TeethCutStuff.h"
#include "ToothFaceIndex.h"
#include "ToothSideGeometry.h"

using namespace segtest;

namespace {

class TeethCutStuffTest : public ::testing::Test
{
protected:
    // Twelve vertices a side, so 11 x 11 cells of two triangles each: 242 faces. Vid(nx, i, j) is
    // vertex i + j * nx, and BlockLoop(nx, i0, j0, i1, j1) walks the corners of cells [i0, i1] x
    // [j0, j1], from vertex (i0, j0) to (i1 + 1, j1 + 1).
    static constexpr int nx = 12;
    void SetUp() override
    {
        // A fresh model and jaw for each test, so no face ownership from one test reaches another.
        jaw = AddGridJaw(model, Range(nx), Range(nx));
    }
    void TearDown() override {}

    // A closed object on the loop round cells [i0, i1] x [j0, j1] with a
    // reference whose mid vertex is `inside`.
    std::unique_ptr<TeethCutStuff> Line(int fdi, int i0, int j0, int i1, int j1, int inside)
    {
        // A second line for the same tooth number shares the reference made for the first.
        ZtToothRef* ref = model.GetReferences().Get(fdi);
        if (!ref) ref = AddReference(model.GetReferences(), fdi, jaw, inside);
        // No seed vertex is passed, so the seed has to come through the reference's mid vertex
        // `inside`; the NoSeed test below passes -1 there instead.
        auto stuff = std::make_unique<TeethCutStuff>(ref, jaw, ZtVertex(), ZtVector(0, 0, -1));
        stuff->SetModel(&model);
        stuff->GetCutLine()->SetBorderVtx(BlockLoop(nx, i0, j0, i1, j1));
        stuff->SetClosed(true);
        return stuff;
    }
    // Cuts the line and gives a new tooth its place in the model (and so its
    // entity id); the tooth cut, null when the cut failed.
    ZtTooth* CutAndAdopt(TeethCutStuff& stuff)
    {
        // The failed statuses leave the jaw's face index untouched, so null is all a caller needs.
        TeethCutStuff::ToothCutResult cut = stuff.BuildToothFromCutLine();
        if (cut.status != ztseg::Status::Done) return nullptr;
        // Only a first cut makes a new tooth; a re-cut reshapes the tooth it already has and gives
        // no newTooth.
        if (cut.newTooth) {
            // The model takes ownership and gives the tooth its entity id; MarkFaces comes after,
            // so the jaw's face index records that id and not an unset one.
            model.AddEntity(cut.newTooth.release());
            stuff.MarkFaces();
        }
        return stuff.GetTooth();
    }
    // The jaw's face-to-tooth index; -1 is a face no tooth owns.
    int Owner(int face) const { return jaw->GetFace2ToothIndex()[size_t(face)]; }

    ZtModel model;
    ZtJaw* jaw = nullptr;
};

}  // namespace

TEST_F(TeethCutStuffTest, CutMakesTheToothOfTheEnclosedFaces)
{
    auto s = Line(11, 2, 2, 4, 4, Vid(nx, 3, 3));
    ZtTooth* tooth = CutAndAdopt(*s);
    ASSERT_NE(tooth, nullptr);
    EXPECT_EQ(tooth->GetFaceCount(), 18);  // 3 x 3 cells
    // 4 x 4 grid vertices, the border loop's 12 included.
    EXPECT_EQ(tooth->GetVertexCount(), 16);
    EXPECT_EQ(s->GetFaceIds().size(), 18u);
    EXPECT_EQ(tooth->GetFDI(), 11);
    EXPECT_EQ(tooth->GetParent(), jaw);
    EXPECT_EQ(tooth->GetCutLine().GetBorderVtx(), s->GetCutLine()->GetBorderVtx());
    int owned = 0;
    // Exactly the 18 enclosed faces carry the tooth's entity id, so MarkFaces wrote nothing
    // outside the loop.
    for (int f = 0; f < jaw->GetFaceCount(); ++f) owned += Owner(f) == tooth->GetID();
    EXPECT_EQ(owned, 18);
    // The mid vertex maps to a tooth vertex at the same place.
    const auto& map = s->GetVtxJawToTooth();
    // The cut keeps a jaw-to-tooth vertex map; the mid vertex must appear in it once.
    ASSERT_EQ(map.count(Vid(nx, 3, 3)), 1u);
    EXPECT_EQ(tooth->GetPos(map.at(Vid(nx, 3, 3))), jaw->GetPos(Vid(nx, 3, 3)));
    model.DelEntityByID(tooth->GetID());
}

TEST_F(TeethCutStuffTest, LineRoundMoreThanHalfTheJawGivesCodeTwo)
{
    // The loop encloses 9 x 9 = 81 cells, 162 faces, more than half of the jaw's 242.
    auto s = Line(11, 1, 1, 9, 9, Vid(nx, 5, 5));
    const auto cut = s->BuildToothFromCutLine();
    EXPECT_EQ(cut.status, ztseg::Status::TooLarge);
    // A refused cut leaves no tooth and no face list behind.
    EXPECT_EQ(cut.newTooth, nullptr);
    EXPECT_EQ(s->GetTooth(), nullptr);
    EXPECT_TRUE(s->GetFaceIds().empty());
}

TEST_F(TeethCutStuffTest, OverlapGivesCodeOneUntilTheFirstLineReleasesItsFaces)
{
    auto first = Line(11, 2, 2, 4, 4, Vid(nx, 3, 3));
    ASSERT_NE(CutAndAdopt(*first), nullptr);
    auto second = Line(12, 3, 3, 5, 5, Vid(nx, 4, 4));
    // A snapshot of the index, to show the refused cut wrote nothing.
    const auto before = jaw->GetFace2ToothIndex();
    // Cells [3, 4] x [3, 4] already belong to the first tooth.
    EXPECT_EQ(second->BuildToothFromCutLine().status, ztseg::Status::Overlap);
    EXPECT_EQ(jaw->GetFace2ToothIndex(), before);
    EXPECT_EQ(second->GetTooth(), nullptr);
    // Selecting the first line frees its faces, so the same second line now cuts.
    first->SetSelected(true);
    const auto cut = second->BuildToothFromCutLine();
    EXPECT_EQ(cut.status, ztseg::Status::Done);
    EXPECT_NE(cut.newTooth, nullptr);
    // The new tooth is still held by the result, not the model; GetTooth already points at it.
    EXPECT_EQ(second->GetTooth(), cut.newTooth.get());
}

TEST_F(TeethCutStuffTest, RelatedVertexOutsideGivesCodeThree)
{
    auto s = Line(11, 2, 2, 4, 4, Vid(nx, 3, 3));
    // Vertex (9, 9) lies far outside the loop's vertices 2 to 5.
    s->GetReference()->AddFeaturePoint(jaw->GetVertex(Vid(nx, 9, 9)), 1);
    EXPECT_EQ(s->BuildToothFromCutLine().status, ztseg::Status::ReferenceOutside);
    for (int f = 0; f < jaw->GetFaceCount(); ++f) EXPECT_EQ(Owner(f), -1);
}

TEST_F(TeethCutStuffTest, NoSeedOrNoReferenceIsAFailureOfItsOwn)
{
    // A mid vertex of -1 gives the cut no seed.
    auto* ref = AddReference(model.GetReferences(), 11, jaw, -1);
    TeethCutStuff s(ref, jaw, ZtVertex(), ZtVector(0, 0, -1));
    s.GetCutLine()->SetBorderVtx(BlockLoop(nx, 2, 2, 4, 4));
    EXPECT_EQ(s.BuildToothFromCutLine().status, ztseg::Status::NoSeed);
    EXPECT_EQ(s.GetSeedVertexId(), -1);
    // A seed vertex but no reference: nothing to take the tooth's number from.
    TeethCutStuff bare(nullptr, jaw, jaw->GetVertex(Vid(nx, 3, 3)), ZtVector(0, 0, -1));
    bare.GetCutLine()->SetBorderVtx(BlockLoop(nx, 2, 2, 4, 4));
    EXPECT_EQ(bare.BuildToothFromCutLine().status, ztseg::Status::NoReference);
    for (int f = 0; f < jaw->GetFaceCount(); ++f) EXPECT_EQ(Owner(f), -1);
    // No line at all.
    TeethCutStuff empty;
    EXPECT_EQ(empty.BuildToothFromCutLine().status, ztseg::Status::NoLine);
}

TEST_F(TeethCutStuffTest, LineWithAGapIsRefusedInsteadOfLeaking)
{
    auto s = Line(11, 2, 2, 4, 4, Vid(nx, 3, 3));
    auto ids = s->GetCutLine()->GetBorderVtx();
    ids.erase(ids.begin() + 2);  // two border vertices two columns apart
    s->GetCutLine()->SetBorderVtx(ids);
    // The gap is refused, rather than the fill running through it over the jaw; no face is marked.
    EXPECT_EQ(s->BuildToothFromCutLine().status, ztseg::Status::BorderGap);
    for (int f = 0; f < jaw->GetFaceCount(); ++f) EXPECT_EQ(Owner(f), -1);
    // A border vertex that is no vertex of the jaw.
    ids.push_back(jaw->GetVertexCount() + 5);
    s->GetCutLine()->SetBorderVtx(ids);
    EXPECT_EQ(s->BuildToothFromCutLine().status, ztseg::Status::BorderGap);
}

// Each failure of the cut says where it was found, for the page to mark.
TEST_F(TeethCutStuffTest, EachFailureSaysWhereItWasFound)
{
    auto first = Line(11, 2, 2, 4, 4, Vid(nx, 3, 3));
    ASSERT_NE(CutAndAdopt(*first), nullptr);
    // True strictly inside the rectangle spanned by vertex (i0, j0) and (i1 + 1, j1 + 1), the area
    // of cells [i0, i1] x [j0, j1]; a point on that rectangle's rim fails.
    const auto inBlock = [&](const ZtPoint& p, int i0, int j0, int i1, int j1) {
        const ZtPoint a = jaw->GetPos(Vid(nx, i0, j0)), b = jaw->GetPos(Vid(nx, i1 + 1, j1 + 1));
        return p.x > std::min(a.x, b.x) && p.x < std::max(a.x, b.x) && p.y > std::min(a.y, b.y) &&
               p.y < std::max(a.y, b.y);
    };
    {
        // A face that belongs to another tooth: inside both crowns.
        auto s = Line(13, 3, 3, 5, 5, Vid(nx, 4, 4));
        const auto cut = s->BuildToothFromCutLine();
        ASSERT_EQ(cut.status, ztseg::Status::Overlap);
        ASSERT_TRUE(cut.hasWhere);
        // Cells [3, 4] x [3, 4] are where cells 2 to 4 of the first tooth and 3 to 5 of this one
        // meet.
        EXPECT_TRUE(inBlock(cut.where, 3, 3, 4, 4)) << "where the two crowns overlap";
    }
    {
        // A reference point outside the crown: that point.
        auto s = Line(14, 6, 6, 8, 8, Vid(nx, 7, 7));
        // Cells 6 to 8 keep clear of the first tooth's cells 2 to 4, so this cut meets no overlap
        // and fails only for the point at (10, 1).
        s->GetReference()->AddFeaturePoint(jaw->GetVertex(Vid(nx, 10, 1)), 1);
        const auto cut = s->BuildToothFromCutLine();
        ASSERT_EQ(cut.status, ztseg::Status::ReferenceOutside);
        ASSERT_TRUE(cut.hasWhere);
        EXPECT_EQ(cut.where, jaw->GetPos(Vid(nx, 10, 1)));
    }
    {
        // A gap in the line: the border point before it.
        auto s = Line(15, 6, 6, 8, 8, Vid(nx, 7, 7));
        auto ids = s->GetCutLine()->GetBorderVtx();
        // Removing index 2 leaves ids[1] and ids[2] two columns apart; the report is at ids[1],
        // the point before the gap.
        ids.erase(ids.begin() + 2);
        s->GetCutLine()->SetBorderVtx(ids);
        const auto cut = s->BuildToothFromCutLine();
        ASSERT_EQ(cut.status, ztseg::Status::BorderGap);
        ASSERT_TRUE(cut.hasWhere);
        EXPECT_EQ(cut.where, jaw->GetPos(ids[1]));
    }
    {
        // A fill larger than half the jaw: its seed.
        auto s = Line(16, 1, 1, 9, 9, Vid(nx, 5, 5));
        // This loop also surrounds the first tooth's cells, yet the status is TooLarge, not
        // Overlap.
        const auto cut = s->BuildToothFromCutLine();
        ASSERT_EQ(cut.status, ztseg::Status::TooLarge);
        ASSERT_TRUE(cut.hasWhere);
        // The report is at the seed, the reference's mid vertex (5, 5).
        EXPECT_EQ(cut.where, jaw->GetPos(Vid(nx, 5, 5)));
    }
    // A cut that succeeds says nowhere.
    auto good = Line(17, 6, 6, 8, 8, Vid(nx, 7, 7));
    // The earlier cuts on cells 6 to 8 failed and marked nothing, so these cells are still free.
    const auto done = good->BuildToothFromCutLine();
    EXPECT_EQ(done.status, ztseg::Status::Done);
    EXPECT_FALSE(done.hasWhere);
}

// A tooth whose line (naming no jaw) was drawn on another jaw: the object
// made from the tooth refuses the line rather than use it on the tooth's jaw.
TEST_F(TeethCutStuffTest, FromAToothWhoseLineDoesNotFitItsJawHoldsAnEmptyLine)
{
    // A jaw of 3 x 3 vertices, nine in all.
    ZtJaw* small = AddGridJaw(model, Range(3), Range(3), false);
    auto* tooth = new ZtTooth;
    tooth->SetParent(small);
    tooth->SetFDI(ZtFDI(31));
    // A line with no jaw whose ids fit only the 12-wide grid: Vid(12, 5, 5) = 65, far past the
    // small jaw's nine vertices.
    ZtCutLine line(nullptr, ZtPoint(), ZtVector(0, 0, -18));
    line.SetBorderVtx(BlockLoop(nx, 5, 5, 7, 7));
    tooth->SetCutLine(line);
    model.AddEntity(tooth);
    TeethCutStuff fromTooth(tooth, model.GetReferences());
    ASSERT_NE(fromTooth.GetCutLine(), nullptr);
    // The object built from the tooth holds an empty line rather than those ids.
    EXPECT_TRUE(fromTooth.GetCutLine()->IsEmpty());
    EXPECT_NE(fromTooth.BuildToothFromCutLine().status, ztseg::Status::Done);
}

TEST_F(TeethCutStuffTest, ReCutKeepsTheToothAndItsEntityId)
{
    auto s = Line(11, 2, 2, 4, 4, Vid(nx, 3, 3));
    ZtTooth* tooth = CutAndAdopt(*s);
    ASSERT_NE(tooth, nullptr);
    const int id = tooth->GetID();
    // Selecting frees the tooth's own faces, so the re-cut is not blocked by them as an overlap.
    s->SetSelected(true);
    // Cells 2 to 5 a side: 4 x 4 cells, 32 faces.
    s->GetCutLine()->SetBorderVtx(BlockLoop(nx, 2, 2, 5, 5));
    const auto again = s->BuildToothFromCutLine();
    EXPECT_EQ(again.status, ztseg::Status::Done);
    // No new tooth: the existing one is reshaped in place, keeping its object and id.
    EXPECT_EQ(again.newTooth, nullptr);
    EXPECT_EQ(s->GetTooth(), tooth);
    EXPECT_EQ(tooth->GetID(), id);
    EXPECT_EQ(tooth->GetFaceCount(), 32);
    EXPECT_EQ(model.GetEntityByID(id), tooth);
    // Deselecting marks the new face list again with the same entity id.
    s->SetSelected(false);
    for (int f : s->GetFaceIds()) EXPECT_EQ(Owner(f), id);
}

TEST_F(TeethCutStuffTest, FromAToothTakesItsLineAndFaces)
{
    auto s = Line(11, 2, 2, 4, 4, Vid(nx, 3, 3));
    ZtTooth* tooth = CutAndAdopt(*s);
    ASSERT_NE(tooth, nullptr);
    TeethCutStuff fromTooth(tooth, model.GetReferences());
    EXPECT_TRUE(fromTooth.IsClosed());
    EXPECT_EQ(fromTooth.GetReference(), s->GetReference());
    EXPECT_EQ(fromTooth.GetJaw(), jaw);
    // The faces taken from the tooth come back sorted, so they are compared with a sorted copy of
    // the cut's list.
    auto sorted = s->GetFaceIds();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(fromTooth.GetFaceIds(), sorted);
    EXPECT_EQ(fromTooth.GetCutLine()->GetBorderVtx(), s->GetCutLine()->GetBorderVtx());
}

TEST_F(TeethCutStuffTest, TeethSideBySideTakeTheirOwnFacesFromOnePassOverTheJaw)
{
    // Two crowns on the same rows: the index alternates between them row by row.
    auto a = Line(11, 2, 2, 4, 4, Vid(nx, 3, 3));
    // Cells 6 to 8 by 2 to 5 share rows 2 to 4 with tooth 11's cells.
    auto b = Line(12, 6, 2, 8, 5, Vid(nx, 7, 3));
    ZtTooth* ta = CutAndAdopt(*a);
    ZtTooth* tb = CutAndAdopt(*b);
    ASSERT_TRUE(ta && tb);
    // One face index shared by both `together` objects, as against `alone`, which builds from the
    // tooth alone.
    ztseg::TeethFaces faces;
    for (auto [tooth, line] : {std::pair{ta, a.get()}, std::pair{tb, b.get()}}) {
        TeethCutStuff alone(tooth, model.GetReferences());
        TeethCutStuff together(tooth, model.GetReferences(), &faces);
        auto sorted = line->GetFaceIds();
        std::sort(sorted.begin(), sorted.end());
        ASSERT_FALSE(sorted.empty());
        EXPECT_EQ(alone.GetFaceIds(), sorted);
        EXPECT_EQ(together.GetFaceIds(), sorted);
    }
    // A tooth the index does not name has no faces.
    EXPECT_TRUE(faces.Of(*jaw, tb->GetID() + 1000).empty());
}

TEST_F(TeethCutStuffTest, AddPointOfTheFirstVertexClosesTheLine)
{
    auto* ref = AddReference(model.GetReferences(), 11, jaw, Vid(nx, 3, 3));
    // The axis is given with length 3; the object rescales it to kAxisLength, as the next line
    // checks.
    TeethCutStuff s(ref, jaw, jaw->GetVertex(Vid(nx, 3, 3)), ZtVector(0, 0, -3));
    EXPECT_NEAR(s.GetCutLine()->GetCenterAxis().Magnitude(), TeethCutStuff::kAxisLength, 1e-12);
    const int a = Vid(nx, 2, 2), b = Vid(nx, 5, 2), c = Vid(nx, 5, 5);
    EXPECT_EQ(s.AddPoint(a), ztseg::Status::Done);
    // The first point placed becomes the line's anchor.
    EXPECT_EQ(s.GetCutLine()->GetTypeByIndex(0), ZT_PT_ANCHOR);
    EXPECT_EQ(s.AddPoint(b), ztseg::Status::Done);
    EXPECT_EQ(s.AddPoint(c), ztseg::Status::Done);
    EXPECT_FALSE(s.IsClosed());
    const int before = s.GetCutLine()->Size();
    // Placing the first vertex again closes the line: the path from c back to a is added, and a is
    // not stored twice.
    EXPECT_EQ(s.AddPoint(a), ztseg::Status::Done);
    EXPECT_TRUE(s.IsClosed());
    const auto& ids = s.GetCutLine()->GetBorderVtx();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), a), 1);
    EXPECT_GT(s.GetCutLine()->Size(), before);
    EXPECT_EQ(s.GetCutLine()->GetTypeByIndex(s.GetCutLine()->Size() - 1), ZT_PT_PATH);
    // Each consecutive pair, the wrap from last to first included, must be an edge of the jaw.
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_GE(jaw->GetEdgeIdFromVertex(ids[i], ids[(i + 1) % ids.size()]), 0);
}

TEST_F(TeethCutStuffTest, MoveAndRemoveControlPointsKeepAWalkAlongEdges)
{
    // Cells 2 to 5 give a loop over vertices 2 to 6, with corners (6, 2), (6, 6) and (2, 6).
    auto s = Line(11, 2, 2, 5, 5, Vid(nx, 3, 3));
    ZtCutLine& line = *s->GetCutLine();
    const int corner = Vid(nx, 6, 6);
    line.SetBorderVtxType(0, ZT_PT_ANCHOR);
    line.SetBorderVtxType(line.ToIndex(Vid(nx, 6, 2)), ZT_PT_CONTROL);
    line.SetBorderVtxType(line.ToIndex(corner), ZT_PT_CONTROL);
    line.SetBorderVtxType(line.ToIndex(Vid(nx, 2, 6)), ZT_PT_CONTROL);
    // Moving the corner outside the loop replaces it: the old vertex leaves the line and (8, 8)
    // joins it as a control point.
    EXPECT_EQ(s->MoveControlPoint(corner, Vid(nx, 8, 8)), ztseg::Status::Done);
    EXPECT_LT(line.ToIndex(corner), 0);
    ASSERT_GE(line.ToIndex(Vid(nx, 8, 8)), 0);
    EXPECT_EQ(line.GetTypeByIndex(line.ToIndex(Vid(nx, 8, 8))), ZT_PT_CONTROL);
    // Removing (8, 8) reroutes the line; the loop after it checks the new route still runs along
    // jaw edges.
    EXPECT_EQ(s->RemoveControlPoint(Vid(nx, 8, 8)), ztseg::Status::Done);
    EXPECT_LT(line.ToIndex(Vid(nx, 8, 8)), 0);
    const auto& ids = line.GetBorderVtx();
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_GE(jaw->GetEdgeIdFromVertex(ids[i], ids[(i + 1) % ids.size()]), 0) << i;
    // A copy to show that none of the refused edits below changes the line.
    const auto unchanged = *s->GetCutLine();
    // Vertex (0, 0) is not on the line.
    EXPECT_EQ(s->ReplaceSection(Vid(nx, 0, 0), Vid(nx, 6, 2)), ztseg::Status::NotOnLine);
    EXPECT_EQ(s->ReplaceSection(Vid(nx, 6, 2), Vid(nx, 6, 2)), ztseg::Status::SamePoint);
    EXPECT_EQ(s->MoveControlPoint(Vid(nx, 0, 0), Vid(nx, 1, 1)), ztseg::Status::NotOnLine);
    // A vertex that is no control point gives NoControlPoints, though the line still has two.
    EXPECT_EQ(s->RemoveControlPoint(Vid(nx, 0, 0)), ztseg::Status::NoControlPoints);
    EXPECT_EQ(*s->GetCutLine(), unchanged);
}

TEST_F(TeethCutStuffTest, SmoothingNeverMovesAdjacentOrAnchorPoints)
{
    auto s = Line(11, 2, 2, 6, 6, Vid(nx, 4, 4));
    ZtCutLine& line = *s->GetCutLine();
    // Index 0 is the anchor, and indices 5 and 12 are marked adjacent; these three must stay put
    // through every smoothing pass.
    line.SetBorderVtxType(0, ZT_PT_ANCHOR);
    line.SetBorderVtxType(5, ZT_PT_ADJACENT);
    line.SetBorderVtxType(12, ZT_PT_ADJACENT);
    const auto before = line.GetBorderPts();
    EXPECT_EQ(s->SmoothBorder(TeethCutStuff::kSmoothFactor), ztseg::Status::Done);
    // Each pass adds one to the line's smoothing count.
    EXPECT_EQ(line.GetSmoothTime(), 1);
    for (int i : {0, 5, 12}) EXPECT_EQ(line.GetBorderPts()[size_t(i)], before[size_t(i)]);
    EXPECT_NE(line.GetBorderPts(), before);  // the corners are rounded
    EXPECT_EQ(s->SmoothBorder(), ztseg::Status::Done);
    EXPECT_EQ(line.GetSmoothTime(), 2);
    for (int i : {0, 5, 12}) EXPECT_EQ(line.GetBorderPts()[size_t(i)], before[size_t(i)]);

    TeethCutStuff empty;
    // An object without a line refuses, and its count stays 0.
    EXPECT_EQ(empty.SmoothBorder(), ztseg::Status::NoCurve);
    EXPECT_EQ(empty.GetCutLine()->GetSmoothTime(), 0);
}

TEST_F(TeethCutStuffTest, NearestControlPointIgnoresACoincidingOne)
{
    auto s = Line(11, 2, 2, 4, 4, Vid(nx, 3, 3));
    ZtCutLine& line = *s->GetCutLine();
    int index = 7;
    // With no control point the answer is 1000000.0, and the index is set to -1.
    EXPECT_EQ(s->NearestControlPoint(ZtPoint(0, 0, 0), index), 1000000.0);
    EXPECT_EQ(index, -1);
    line.SetBorderVtxType(0, ZT_PT_CONTROL);
    line.SetBorderVtxType(3, ZT_PT_CONTROL);
    const ZtPoint p0 = line.GetBorderPts()[0];
    // Asked at control point 0's own position, it skips that point and gives index 3.
    const double d = s->NearestControlPoint(p0, index);
    EXPECT_EQ(index, 3);
    EXPECT_DOUBLE_EQ(d, p0.DistanceToPoint(line.GetBorderPts()[3]));
    TeethCutStuff empty;
    // An object with no line gives 0.0, not the 1000000.0 of a line with no control point.
    EXPECT_EQ(empty.NearestControlPoint(p0, index), 0.0);
}

TEST_F(TeethCutStuffTest, LocalFrameFollowsTheAxisAndRefusesParallelDirections)
{
    // The mid vertex (5, 5) and two more points on the same row, (3, 5) and (7, 5).
    auto* ref = AddReference(model.GetReferences(), 11, jaw, Vid(nx, 5, 5), Vid(nx, 3, 5), Vid(nx, 7, 5));
    ref->GetFacc()->AddRefVtx(jaw->GetVertex(Vid(nx, 5, 4)), ZtVector(0, 1, 0));
    ref->GetFacc()->AddRefVtx(jaw->GetVertex(Vid(nx, 5, 2)), ZtVector(0, 1, 0));
    TeethCutStuff s(ref, jaw, jaw->GetVertex(Vid(nx, 5, 5)), ZtVector(0, 0, -1));
    ZtTooth tooth;
    tooth.SetGeometry({ZtPoint(0, 0, 0), ZtPoint(2, 0, 0), ZtPoint(0, 2, 0)}, {{0, 1, 2}});
    ZtVector mesial;
    ASSERT_TRUE(ztseg::GetMesialPlaneNormal(*ref, mesial));
    // An axis along the mesial plane's normal gives no frame, and the tooth's frame stays invalid.
    s.GetCutLine()->SetCenterAxis(mesial * TeethCutStuff::kAxisLength);
    EXPECT_EQ(s.SetLocalFrame(&tooth), ztseg::Status::NoFrame);
    EXPECT_FALSE(tooth.GetFrame().IsValid());

    // The cross product with the x axis, or with the y axis when mesial is parallel to x, gives an
    // axis perpendicular to the mesial normal.
    const ZtVector axis = (mesial * ZtVector(1, 0, 0)).IsZero() ? mesial * ZtVector(0, 1, 0) : mesial * ZtVector(1, 0, 0);
    s.GetCutLine()->SetCenterAxis(axis * TeethCutStuff::kAxisLength);
    ASSERT_EQ(s.SetLocalFrame(&tooth), ztseg::Status::Done);
    EXPECT_TRUE(tooth.GetFrame().IsValid());
    // The frame's Z follows the axis; its origin is the tooth's barycentre.
    EXPECT_NEAR((tooth.GetFrame().DirZ() - axis.Normalized()).Magnitude(), 0, 1e-9);
    EXPECT_EQ(tooth.GetFrame().GetOrigin(), tooth.GetBaryCentre());
}

TEST_F(TeethCutStuffTest, ToothCopyKeepsTheLiveToothsId)
{
    auto s = Line(11, 2, 2, 4, 4, Vid(nx, 3, 3));
    ZtTooth* tooth = CutAndAdopt(*s);
    ASSERT_NE(tooth, nullptr);
    const int id = tooth->GetID();
    ZtTooth saved(*tooth);
    // The copy carries another id and tooth number, to show which of them are taken.
    saved.SetID(id + 100);
    saved.SetFDI(12);
    const std::uint64_t stamp = tooth->GetGeometryStamp();
    // With a tooth already held, the copy goes into that tooth: no new object, the live id kept,
    // the FDI taken, the geometry stamp changed.
    EXPECT_EQ(s->SetToothCopy(saved), nullptr);
    EXPECT_EQ(s->GetTooth(), tooth);
    EXPECT_EQ(tooth->GetID(), id);
    EXPECT_EQ(tooth->GetFDI(), 12);
    EXPECT_NE(tooth->GetGeometryStamp(), stamp) << "drawn anew";

    TeethCutStuff other;
    // With no tooth held, a new one is made from the copy, the caller owns it, and it keeps the
    // copy's id.
    const std::unique_ptr<ZtTooth> made = other.SetToothCopy(saved);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(other.GetTooth(), made.get());
    EXPECT_EQ(made->GetID(), id + 100);
}

TEST(SharedBorderPoint, TracksItsVertexOnBothLines)
{
    ZtModel model;
    ZtJaw* jaw = AddGridJaw(model, Range(6), Range(6));
    TeethCutStuff a, b;
    a.GetCutLine()->SetOwnerJaw(jaw);
    b.GetCutLine()->SetOwnerJaw(jaw);
    a.GetCutLine()->SetBorderVtx({1, 2, 3, 9});
    b.GetCutLine()->SetBorderVtx({3, 4, 10, 9, 2});
    // Vertex 3 sits at index 2 on a and index 0 on b.
    SharedBorderPoint p(jaw->GetVertex(3), &a, &b, 2, 0);
    EXPECT_EQ(p.GetOtherLine(&a), &b);
    EXPECT_EQ(p.GetOtherLine(&b), &a);
    TeethCutStuff c;
    EXPECT_EQ(p.GetOtherLine(&c), nullptr);
    EXPECT_EQ(p.GetIndexOn(&c), -1);
    EXPECT_FALSE(p.Refers(&c));
    // Moving to vertex 9 finds it at index 3 on both lines.
    p.MoveTo(jaw->GetVertex(3), jaw->GetVertex(9));
    EXPECT_EQ(p.GetVertex().GetVtxId(), 9);
    EXPECT_EQ(p.GetIndexOn(&a), 3);
    EXPECT_EQ(p.GetIndexOn(&b), 3);
    // b is rewritten directly; UpdateIndexOn finds 9 again, now at index 0.
    b.GetCutLine()->SetBorderVtx({9, 4});
    p.UpdateIndexOn(&b);
    EXPECT_EQ(p.GetIndexOn(&b), 0);
}

namespace {
// Counts its refreshes and keeps what it was shown last.
class CountingDisplay : public CutLineDisplay
{
public:
    // The counter outlives the display, so the test can see that the display is destroyed.
    explicit CountingDisplay(int* destroyed) : m_destroyed(destroyed) {}
    ~CountingDisplay() override { ++*m_destroyed; }
    // Each refresh records the line's state, so the test can compare what was shown with the line.
    void Refresh(const TeethCutStuff& line) override
    {
        ++refreshes;
        border = line.GetCutLine()->GetBorderVtx();
        selected = line.IsSelected();
        closed = line.IsClosed();
        path = line.GetPreviewPath();
    }
    int refreshes = 0;
    std::vector<int> border, path;
    bool selected = false, closed = false;

private:
    int* m_destroyed;
};
}  // namespace

TEST_F(TeethCutStuffTest, TheDisplayFollowsEveryChangeAndGoesWithTheLine)
{
    int destroyed = 0;
    {
        auto* ref = AddReference(model.GetReferences(), 11, jaw, Vid(nx, 3, 3));
        TeethCutStuff s(ref, jaw, ZtVertex(), ZtVector(0, 0, -1));
        auto owned = std::make_unique<CountingDisplay>(&destroyed);
        CountingDisplay& d = *owned;
        // The object takes ownership and refreshes once straight away; d is kept only to watch.
        s.SetDisplay(std::move(owned));
        EXPECT_EQ(d.refreshes, 1);
        s.AddPoint(Vid(nx, 1, 1));
        s.AddPoint(Vid(nx, 5, 1));
        EXPECT_EQ(d.border, s.GetCutLine()->GetBorderVtx());
        s.PreviewPathTo(Vid(nx, 5, 5));
        EXPECT_EQ(d.path, s.GetPreviewPath());
        EXPECT_EQ(d.path.back(), Vid(nx, 5, 5));
        s.SetSelected(true);
        EXPECT_TRUE(d.selected);
        // A refused edit changes nothing and shows nothing new.
        const int before = d.refreshes;
        // (9, 9) is not on the line, so the move is refused.
        EXPECT_NE(s.MoveControlPoint(Vid(nx, 9, 9), Vid(nx, 8, 8)), ztseg::Status::Done);
        EXPECT_EQ(d.refreshes, before);
        // A line changed directly is shown when the page says so.
        s.GetCutLine()->SetBorderVtx(BlockLoop(nx, 1, 1, 4, 4));
        s.SetClosed(true);
        EXPECT_TRUE(d.closed);
        s.UpdateBorderPolyline();
        EXPECT_EQ(d.border, BlockLoop(nx, 1, 1, 4, 4));
        // The display dies with its line when s leaves the scope, not before.
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST_F(TeethCutStuffTest, PathPreviewRunsFromTheLastControlPoint)
{
    auto* ref = AddReference(model.GetReferences(), 11, jaw, Vid(nx, 3, 3));
    TeethCutStuff s(ref, jaw, ZtVertex(), ZtVector(0, 0, -1));
    s.PreviewPathTo(Vid(nx, 5, 5));
    // Before any control point there is no start for the path.
    EXPECT_TRUE(s.GetPreviewPath().empty());  // no control point yet
    s.AddPoint(Vid(nx, 1, 1));
    s.PreviewPathTo(Vid(nx, 5, 1));
    // A straight run along row 1 from (1, 1) to (5, 1), both ends included: five vertices.
    EXPECT_EQ(s.GetPreviewPath(),
              (std::vector<int>{Vid(nx, 1, 1), Vid(nx, 2, 1), Vid(nx, 3, 1), Vid(nx, 4, 1), Vid(nx, 5, 1)}));
    s.PreviewPathTo(Vid(nx, 1, 1));
    // A target equal to the last control point gives an empty path.
    EXPECT_TRUE(s.GetPreviewPath().empty());
}

TEST_F(TeethCutStuffTest, SelectingReleasesTheFacesAndDeselectingMarksThemAgain)
{
    auto s = Line(11, 2, 2, 4, 4, Vid(nx, 3, 3));
    ZtTooth* tooth = CutAndAdopt(*s);
    ASSERT_NE(tooth, nullptr);
    s->SetSelected(true);
    // While selected, the line's faces belong to no tooth.
    for (int f : s->GetFaceIds()) EXPECT_EQ(Owner(f), -1);
    s->SetSelected(false);
    for (int f : s->GetFaceIds()) EXPECT_EQ(Owner(f), tooth->GetID());
    // ReleaseFaces gives the count it freed, the 18 faces marked by the deselect.
    EXPECT_EQ(s->ReleaseFaces(), 18);
}
