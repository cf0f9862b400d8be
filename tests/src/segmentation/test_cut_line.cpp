// One tooth's cut line as plain data: the crown cut and its statuses, the
// editing primitives on it, smoothing, the local frame, the faces it
// releases while selected, and the shared-point record.
#include <gtest/gtest.h>

#include "AutoCutAllTeeth.h"
#include "SegFixtures.h"
#include "SharedBorderPoint.h"
#include "CutLine.h"
#include "ToothSideGeometry.h"

using namespace segtest;

namespace {

// Fixture for the cut tests. Each test gets its own model with a fresh grid jaw, so every face
// starts unowned (-1), as the failure tests check across the whole jaw.
class CutLineTest : public ::testing::Test
{
protected:
    // Vertices per side of the grid jaw. Vid(nx, i, j) addresses them, so the jaw has 11 x 11
    // cells, that is 242 triangles.
    static constexpr int nx = 12;
    void SetUp() override
    {
        // The model owns the jaw; the fixture keeps only a pointer to it.
        jaw = AddGridJaw(model, Range(nx), Range(nx));
    }
    void TearDown() override {}

    // A closed object on the loop round cells [i0, i1] x [j0, j1] with a
    // reference whose mid vertex is `inside`.
    std::unique_ptr<ztseg::CutLine> Line(int fdi, int i0, int j0, int i1, int j1, int inside)
    {
        // A reference already made for this fdi is reused, so two lines of one number share one
        // reference.
        ZtToothRef* ref = model.GetReferences().Get(fdi);
        if (!ref) ref = AddReference(model.GetReferences(), fdi, jaw, inside);
        // The seed vertex is left empty, so the cut has to find its seed some other way. The
        // NoSeed test shows that a reference made with -1 leaves it none.
        auto stuff = std::make_unique<ztseg::CutLine>(ztseg::NewLine(ref, jaw, ZtVertex(), ZtVector(0, 0, -1)));
        // The loop runs round cells i0..i1 by j0..j1, so it passes through vertices i0..i1+1. For
        // 2..4 x 2..4 that is 12 border vertices, enclosing 16 vertices and 18 triangles.
        stuff->line.SetBorderVtx(BlockLoop(nx, i0, j0, i1, j1));
        // The loop is already closed, so the line is marked closed without any AddPoint editing.
        stuff->closed = true;
        return stuff;
    }
    // Cuts the line and gives a new tooth its place in the model (and so its
    // entity id); the tooth cut, null when the cut failed.
    ZtTooth* CutAndAdopt(ztseg::CutLine& stuff)
    {
        ztseg::ToothCutResult cut = ztseg::BuildTooth(stuff);
        // Any failure returns null before the model is touched.
        if (cut.status != ztseg::Status::Done) return nullptr;
        // newTooth is set only when this cut made a tooth. A re-cut of a line that already has one
        // reports null here (see ReCutKeepsTheToothAndItsEntityId).
        if (cut.newTooth) {
            // The model takes ownership and gives the tooth its id. MarkFaces must come after
            // this, because the owner table stores that id, and Owner(f) is compared with
            // tooth->GetID().
            model.AddEntity(cut.newTooth.release());
            ztseg::MarkFaces(stuff);
        }
        // BuildTooth has already pointed stuff.tooth at the new or reused tooth.
        return stuff.tooth;
    }
    // Entry of the jaw's face-to-tooth table. It is -1 for a face no tooth holds.
    int Owner(int face) const { return jaw->GetFace2ToothIndex()[size_t(face)]; }

    ZtModel model;
    ZtJaw* jaw = nullptr;
};

}  // namespace

TEST_F(CutLineTest, CutMakesTheToothOfTheEnclosedFaces)
{
    auto s = Line(11, 2, 2, 4, 4, Vid(nx, 3, 3));
    // The cut as a worker computes it: the mid vertex maps to a tooth vertex
    // at the same place.
    const ztseg::CrownCutResult computed = ztseg::ComputeCut(*s, jaw->GetFace2ToothIndex());
    ASSERT_EQ(computed.status, ztseg::Status::Done);
    const auto& map = computed.jawToTooth;
    ASSERT_EQ(map.count(Vid(nx, 3, 3)), 1u);
    EXPECT_EQ(computed.tooth->GetPos(map.at(Vid(nx, 3, 3))), jaw->GetPos(Vid(nx, 3, 3)));
    ZtTooth* tooth = CutAndAdopt(*s);
    ASSERT_NE(tooth, nullptr);
    // 3 x 3 cells, two triangles each, give 18 faces; 4 x 4 grid vertices give 16 vertices.
    EXPECT_EQ(tooth->GetFaceCount(), 18);  // 3 x 3 cells
    EXPECT_EQ(tooth->GetVertexCount(), 16);
    EXPECT_EQ(s->faces.size(), 18u);
    EXPECT_EQ(tooth->GetFDI(), 11);
    EXPECT_EQ(tooth->GetParent(), jaw);
    EXPECT_EQ(tooth->GetCutLine().GetBorderVtx(), s->line.GetBorderVtx());
    int owned = 0;
    // Counting over the whole jaw checks that only the enclosed faces carry the tooth's id, and
    // all 18 of them do.
    for (int f = 0; f < jaw->GetFaceCount(); ++f) owned += Owner(f) == tooth->GetID();
    EXPECT_EQ(owned, 18);
    model.DelEntityByID(tooth->GetID());
}

TEST_F(CutLineTest, LineRoundMoreThanHalfTheJawGivesCodeTwo)
{
    // Block 1..9 has 9 x 9 cells, or 162 triangles. That is more than half of the jaw's 242, so
    // the cut is refused.
    auto s = Line(11, 1, 1, 9, 9, Vid(nx, 5, 5));
    const auto cut = ztseg::BuildTooth(*s);
    EXPECT_EQ(cut.status, ztseg::Status::TooLarge);
    // A refused cut leaves the line as it was: no tooth and no faces.
    EXPECT_EQ(cut.newTooth, nullptr);
    EXPECT_EQ(s->tooth, nullptr);
    EXPECT_TRUE(s->faces.empty());
}

TEST_F(CutLineTest, OverlapGivesCodeOneUntilTheFirstLineReleasesItsFaces)
{
    auto first = Line(11, 2, 2, 4, 4, Vid(nx, 3, 3));
    ASSERT_NE(CutAndAdopt(*first), nullptr);
    // Block 3..5 shares cells 3..4 x 3..4 with the first tooth's block 2..4.
    auto second = Line(12, 3, 3, 5, 5, Vid(nx, 4, 4));
    const auto before = jaw->GetFace2ToothIndex();
    EXPECT_EQ(ztseg::BuildTooth(*second).status, ztseg::Status::Overlap);
    // An overlap is refused without changing any entry of the owner table.
    EXPECT_EQ(jaw->GetFace2ToothIndex(), before);
    EXPECT_EQ(second->tooth, nullptr);
    // Selecting the first line sets its faces back to -1, so they no longer count as another
    // tooth's.
    ztseg::SetSelected(*first, true);
    const auto cut = ztseg::BuildTooth(*second);
    EXPECT_EQ(cut.status, ztseg::Status::Done);
    EXPECT_NE(cut.newTooth, nullptr);
    // The line points at the new tooth while the result still holds its ownership. Here nothing
    // adopts it.
    EXPECT_EQ(second->tooth, cut.newTooth.get());
}

TEST_F(CutLineTest, RelatedVertexOutsideGivesCodeThree)
{
    auto s = Line(11, 2, 2, 4, 4, Vid(nx, 3, 3));
    // Vertex (9, 9) lies outside the loop, whose vertices run only from 2 to 5.
    s->reference->AddFeaturePoint(jaw->GetVertex(Vid(nx, 9, 9)), 1);
    EXPECT_EQ(ztseg::BuildTooth(*s).status, ztseg::Status::ReferenceOutside);
    // After this failure no face of the jaw is marked.
    for (int f = 0; f < jaw->GetFaceCount(); ++f) EXPECT_EQ(Owner(f), -1);
}

TEST_F(CutLineTest, NoSeedOrNoReferenceIsAFailureOfItsOwn)
{
    // A mid vertex of -1, together with the empty seed below, leaves the cut no seed at all.
    auto* ref = AddReference(model.GetReferences(), 11, jaw, -1);
    ztseg::CutLine s = ztseg::NewLine(ref, jaw, ZtVertex(), ZtVector(0, 0, -1));
    s.line.SetBorderVtx(BlockLoop(nx, 2, 2, 4, 4));
    EXPECT_EQ(ztseg::BuildTooth(s).status, ztseg::Status::NoSeed);
    EXPECT_EQ(ztseg::SeedVertexId(s), -1);
    // A seed vertex but no reference: nothing to take the tooth's number from.
    ztseg::CutLine bare = ztseg::NewLine(nullptr, jaw, jaw->GetVertex(Vid(nx, 3, 3)), ZtVector(0, 0, -1));
    bare.line.SetBorderVtx(BlockLoop(nx, 2, 2, 4, 4));
    EXPECT_EQ(ztseg::BuildTooth(bare).status, ztseg::Status::NoReference);
    for (int f = 0; f < jaw->GetFaceCount(); ++f) EXPECT_EQ(Owner(f), -1);
    // No line at all.
    ztseg::CutLine empty;
    // A default line has no border, and that is reported before any seed or reference check.
    EXPECT_EQ(ztseg::BuildTooth(empty).status, ztseg::Status::NoLine);
}

TEST_F(CutLineTest, LineWithAGapIsRefusedInsteadOfLeaking)
{
    auto s = Line(11, 2, 2, 4, 4, Vid(nx, 3, 3));
    auto ids = s->line.GetBorderVtx();
    // The border walk now jumps from ids[1] to the old ids[3], two vertices that no edge joins.
    ids.erase(ids.begin() + 2);  // two border vertices two columns apart
    s->line.SetBorderVtx(ids);
    EXPECT_EQ(ztseg::BuildTooth(*s).status, ztseg::Status::BorderGap);
    for (int f = 0; f < jaw->GetFaceCount(); ++f) EXPECT_EQ(Owner(f), -1);
    // A border vertex that is no vertex of the jaw.
    ids.push_back(jaw->GetVertexCount() + 5);
    s->line.SetBorderVtx(ids);
    EXPECT_EQ(ztseg::BuildTooth(*s).status, ztseg::Status::BorderGap);
}

// Each failure of the cut says where it was found, for the page to mark.
TEST_F(CutLineTest, EachFailureSaysWhereItWasFound)
{
    auto first = Line(11, 2, 2, 4, 4, Vid(nx, 3, 3));
    ASSERT_NE(CutAndAdopt(*first), nullptr);
    // True when p lies strictly inside, in x and y, the rectangle from vertex (i0, j0) to (i1+1,
    // j1+1), which is the area of cells i0..i1 by j0..j1. Borders do not count.
    const auto inBlock = [&](const ZtPoint& p, int i0, int j0, int i1, int j1) {
        const ZtPoint a = jaw->GetPos(Vid(nx, i0, j0)), b = jaw->GetPos(Vid(nx, i1 + 1, j1 + 1));
        return p.x > std::min(a.x, b.x) && p.x < std::max(a.x, b.x) && p.y > std::min(a.y, b.y) &&
               p.y < std::max(a.y, b.y);
    };
    {
        // A face that belongs to another tooth: inside both crowns.
        auto s = Line(13, 3, 3, 5, 5, Vid(nx, 4, 4));
        const auto cut = ztseg::BuildTooth(*s);
        ASSERT_EQ(cut.status, ztseg::Status::Overlap);
        ASSERT_TRUE(cut.hasWhere);
        // Only cells 3..4 x 3..4 belong to both blocks, 2..4 and 3..5.
        EXPECT_TRUE(inBlock(cut.where, 3, 3, 4, 4)) << "where the two crowns overlap";
    }
    {
        // A reference point outside the crown: that point.
        auto s = Line(14, 6, 6, 8, 8, Vid(nx, 7, 7));
        s->reference->AddFeaturePoint(jaw->GetVertex(Vid(nx, 10, 1)), 1);
        const auto cut = ztseg::BuildTooth(*s);
        ASSERT_EQ(cut.status, ztseg::Status::ReferenceOutside);
        ASSERT_TRUE(cut.hasWhere);
        EXPECT_EQ(cut.where, jaw->GetPos(Vid(nx, 10, 1)));
    }
    {
        // A gap in the line: the border point before it.
        auto s = Line(15, 6, 6, 8, 8, Vid(nx, 7, 7));
        auto ids = s->line.GetBorderVtx();
        ids.erase(ids.begin() + 2);
        s->line.SetBorderVtx(ids);
        const auto cut = ztseg::BuildTooth(*s);
        ASSERT_EQ(cut.status, ztseg::Status::BorderGap);
        ASSERT_TRUE(cut.hasWhere);
        // After the erase, ids[1] is the last border vertex before the jump, and its position is
        // reported.
        EXPECT_EQ(cut.where, jaw->GetPos(ids[1]));
    }
    {
        // A fill larger than half the jaw: its seed.
        auto s = Line(16, 1, 1, 9, 9, Vid(nx, 5, 5));
        const auto cut = ztseg::BuildTooth(*s);
        ASSERT_EQ(cut.status, ztseg::Status::TooLarge);
        ASSERT_TRUE(cut.hasWhere);
        EXPECT_EQ(cut.where, jaw->GetPos(Vid(nx, 5, 5)));
    }
    // A cut that succeeds says nowhere.
    auto good = Line(17, 6, 6, 8, 8, Vid(nx, 7, 7));
    const auto done = ztseg::BuildTooth(*good);
    EXPECT_EQ(done.status, ztseg::Status::Done);
    EXPECT_FALSE(done.hasWhere);
}

// A tooth whose line (naming no jaw) was drawn on another jaw: the line
// made from the tooth refuses it rather than use it on the tooth's jaw.
TEST_F(CutLineTest, FromAToothWhoseLineDoesNotFitItsJawHoldsAnEmptyLine)
{
    // A 3 x 3 jaw has 9 vertices. The border ids below come from the 12-wide grid and lie past its
    // end.
    ZtJaw* small = AddGridJaw(model, Range(3), Range(3), false);
    auto* tooth = new ZtTooth;
    tooth->SetParent(small);
    tooth->SetFDI(ZtFDI(31));
    ZtCutLine line(nullptr, ZtPoint(), ZtVector(0, 0, -18));
    line.SetBorderVtx(BlockLoop(nx, 5, 5, 7, 7));
    tooth->SetCutLine(line);
    model.AddEntity(tooth);
    ztseg::CutLine fromTooth = ztseg::ToothLine(tooth, model.GetReferences());
    EXPECT_EQ(fromTooth.tooth, tooth);
    // The border does not fit the tooth's jaw, so ToothLine keeps the tooth but drops the line.
    EXPECT_TRUE(fromTooth.line.IsEmpty());
    EXPECT_NE(ztseg::BuildTooth(fromTooth).status, ztseg::Status::Done);
}

TEST_F(CutLineTest, ReCutKeepsTheToothAndItsEntityId)
{
    auto s = Line(11, 2, 2, 4, 4, Vid(nx, 3, 3));
    ZtTooth* tooth = CutAndAdopt(*s);
    ASSERT_NE(tooth, nullptr);
    const int id = tooth->GetID();
    // Selecting releases the tooth's own faces. Without this the enlarged cut would overlap its
    // own tooth.
    ztseg::SetSelected(*s, true);
    // Block 2..5 is 4 x 4 cells, so the re-cut tooth must have 32 faces.
    s->line.SetBorderVtx(BlockLoop(nx, 2, 2, 5, 5));
    const auto again = ztseg::BuildTooth(*s);
    EXPECT_EQ(again.status, ztseg::Status::Done);
    // The line already had a tooth, so that tooth is rebuilt in place and no new one is made.
    EXPECT_EQ(again.newTooth, nullptr);
    EXPECT_EQ(s->tooth, tooth);
    EXPECT_EQ(tooth->GetID(), id);
    EXPECT_EQ(tooth->GetFaceCount(), 32);
    EXPECT_EQ(model.GetEntityByID(id), tooth);
    // Deselecting marks the new face set with the unchanged id.
    ztseg::SetSelected(*s, false);
    for (int f : s->faces) EXPECT_EQ(Owner(f), id);
}

TEST_F(CutLineTest, FromAToothTakesItsLineAndFaces)
{
    auto s = Line(11, 2, 2, 4, 4, Vid(nx, 3, 3));
    ZtTooth* tooth = CutAndAdopt(*s);
    ASSERT_NE(tooth, nullptr);
    ztseg::CutLine fromTooth = ztseg::ToothLine(tooth, model.GetReferences());
    EXPECT_TRUE(fromTooth.closed);
    EXPECT_EQ(fromTooth.reference, s->reference);
    EXPECT_EQ(fromTooth.tooth, tooth);
    EXPECT_EQ(ztseg::JawOf(fromTooth), jaw);
    // ToothLine gives the faces in ascending order, whatever order the cut produced them in.
    auto sorted = s->faces;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(fromTooth.faces, sorted);
    EXPECT_EQ(fromTooth.line.GetBorderVtx(), s->line.GetBorderVtx());
}

TEST_F(CutLineTest, AddPointOfTheFirstVertexClosesTheLine)
{
    auto* ref = AddReference(model.GetReferences(), 11, jaw, Vid(nx, 3, 3));
    ztseg::CutLine s = ztseg::NewLine(ref, jaw, jaw->GetVertex(Vid(nx, 3, 3)), ZtVector(0, 0, -3));
    // The axis given had length 3, yet the line holds it rescaled to kCutAxisLength.
    EXPECT_NEAR(s.line.GetCenterAxis().Magnitude(), ztseg::kCutAxisLength, 1e-12);
    const int a = Vid(nx, 2, 2), b = Vid(nx, 5, 2), c = Vid(nx, 5, 5);
    EXPECT_EQ(ztseg::AddPoint(s, a), ztseg::Status::Done);
    // The first point added becomes the anchor.
    EXPECT_EQ(s.line.GetTypeByIndex(0), ZT_PT_ANCHOR);
    EXPECT_EQ(ztseg::AddPoint(s, b), ztseg::Status::Done);
    EXPECT_EQ(ztseg::AddPoint(s, c), ztseg::Status::Done);
    EXPECT_FALSE(s.closed);
    const int before = s.line.Size();
    // Adding the first vertex again closes the loop. It does not append a second copy of a.
    EXPECT_EQ(ztseg::AddPoint(s, a), ztseg::Status::Done);
    EXPECT_TRUE(s.closed);
    const auto& ids = s.line.GetBorderVtx();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), a), 1);
    EXPECT_GT(s.line.Size(), before);
    // The vertices filled in along the way carry the path type.
    EXPECT_EQ(s.line.GetTypeByIndex(s.line.Size() - 1), ZT_PT_PATH);
    // Each consecutive pair, including the wrap from the last id to the first, must share a jaw
    // edge.
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_GE(jaw->GetEdgeIdFromVertex(ids[i], ids[(i + 1) % ids.size()]), 0);
}

TEST_F(CutLineTest, MoveAndRemoveControlPointsKeepAWalkAlongEdges)
{
    // Block 2..5 gives a loop with corners (2,2), (6,2), (6,6) and (2,6).
    auto s = Line(11, 2, 2, 5, 5, Vid(nx, 3, 3));
    ZtCutLine& line = s->line;
    const int corner = Vid(nx, 6, 6);
    line.SetBorderVtxType(0, ZT_PT_ANCHOR);
    line.SetBorderVtxType(line.ToIndex(Vid(nx, 6, 2)), ZT_PT_CONTROL);
    line.SetBorderVtxType(line.ToIndex(corner), ZT_PT_CONTROL);
    line.SetBorderVtxType(line.ToIndex(Vid(nx, 2, 6)), ZT_PT_CONTROL);
    // The corner is moved to (8, 8), outside the loop. The path is re-routed, the old corner
    // leaves the line and the new vertex keeps the control type.
    EXPECT_EQ(ztseg::MoveControlPoint(s->line, corner, Vid(nx, 8, 8)), ztseg::Status::Done);
    EXPECT_LT(line.ToIndex(corner), 0);
    ASSERT_GE(line.ToIndex(Vid(nx, 8, 8)), 0);
    EXPECT_EQ(line.GetTypeByIndex(line.ToIndex(Vid(nx, 8, 8))), ZT_PT_CONTROL);
    // Removing it leaves the line re-routed between the remaining control points, and (8, 8) gone.
    EXPECT_EQ(ztseg::RemoveControlPoint(s->line, Vid(nx, 8, 8)), ztseg::Status::Done);
    EXPECT_LT(line.ToIndex(Vid(nx, 8, 8)), 0);
    const auto& ids = line.GetBorderVtx();
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_GE(jaw->GetEdgeIdFromVertex(ids[i], ids[(i + 1) % ids.size()]), 0) << i;
    const auto unchanged = s->line;
    // (0, 0) is not on the line. Below, equal endpoints are refused as SamePoint.
    EXPECT_EQ(ztseg::ReplaceSection(s->line, Vid(nx, 0, 0), Vid(nx, 6, 2)), ztseg::Status::NotOnLine);
    EXPECT_EQ(ztseg::ReplaceSection(s->line, Vid(nx, 6, 2), Vid(nx, 6, 2)), ztseg::Status::SamePoint);
    EXPECT_EQ(ztseg::MoveControlPoint(s->line, Vid(nx, 0, 0), Vid(nx, 1, 1)), ztseg::Status::NotOnLine);
    // (0, 0) holds no control point, and this status is reported rather than NotOnLine.
    EXPECT_EQ(ztseg::RemoveControlPoint(s->line, Vid(nx, 0, 0)), ztseg::Status::NoControlPoints);
    // The failed calls above left the line exactly as it was.
    EXPECT_EQ(s->line, unchanged);
}

TEST_F(CutLineTest, SmoothingNeverMovesAdjacentOrAnchorPoints)
{
    // Block 2..6 gives a loop of 20 vertices with square corners, which smoothing rounds.
    auto s = Line(11, 2, 2, 6, 6, Vid(nx, 4, 4));
    ZtCutLine& line = s->line;
    line.SetBorderVtxType(0, ZT_PT_ANCHOR);
    line.SetBorderVtxType(5, ZT_PT_ADJACENT);
    line.SetBorderVtxType(12, ZT_PT_ADJACENT);
    const auto before = line.GetBorderPts();
    EXPECT_EQ(ztseg::SmoothBorder(s->line, ztseg::kSmoothFactor), ztseg::Status::Done);
    // The smooth time counts the passes; each call that succeeds adds one.
    EXPECT_EQ(line.GetSmoothTime(), 1);
    for (int i : {0, 5, 12}) EXPECT_EQ(line.GetBorderPts()[size_t(i)], before[size_t(i)]);
    EXPECT_NE(line.GetBorderPts(), before);  // the corners are rounded
    // The one-argument call uses the default factor, and the protected points still do not move.
    EXPECT_EQ(ztseg::SmoothBorder(s->line), ztseg::Status::Done);
    EXPECT_EQ(line.GetSmoothTime(), 2);
    for (int i : {0, 5, 12}) EXPECT_EQ(line.GetBorderPts()[size_t(i)], before[size_t(i)]);

    ztseg::CutLine empty;
    // An empty line is refused, and its count stays 0.
    EXPECT_EQ(ztseg::SmoothBorder(empty.line), ztseg::Status::NoCurve);
    EXPECT_EQ(empty.line.GetSmoothTime(), 0);
}

TEST_F(CutLineTest, NearestControlPointIgnoresACoincidingOne)
{
    auto s = Line(11, 2, 2, 4, 4, Vid(nx, 3, 3));
    ZtCutLine& line = s->line;
    int index = 7;
    // With no control points the distance returned is 1000000.0 and the index is set to -1,
    // whatever it held before.
    EXPECT_EQ(ztseg::NearestControlPoint(s->line, ZtPoint(0, 0, 0), index), 1000000.0);
    EXPECT_EQ(index, -1);
    line.SetBorderVtxType(0, ZT_PT_CONTROL);
    line.SetBorderVtxType(3, ZT_PT_CONTROL);
    const ZtPoint p0 = line.GetBorderPts()[0];
    // The query sits exactly on control point 0, yet point 3 is returned, so a control point at
    // zero distance is skipped.
    const double d = ztseg::NearestControlPoint(s->line, p0, index);
    EXPECT_EQ(index, 3);
    EXPECT_DOUBLE_EQ(d, p0.DistanceToPoint(line.GetBorderPts()[3]));
    ztseg::CutLine empty;
    // An empty line returns 0.0, not the 1000000.0 of a line without control points.
    EXPECT_EQ(ztseg::NearestControlPoint(empty.line, p0, index), 0.0);
}

TEST_F(CutLineTest, LocalFrameFollowsTheAxisAndRefusesParallelDirections)
{
    auto* ref = AddReference(model.GetReferences(), 11, jaw, Vid(nx, 5, 5), Vid(nx, 3, 5), Vid(nx, 7, 5));
    // Two reference vertices with a direction of +y on the jaw's (5, *) column, for the mesial
    // normal below.
    ref->GetFacc()->AddRefVtx(jaw->GetVertex(Vid(nx, 5, 4)), ZtVector(0, 1, 0));
    ref->GetFacc()->AddRefVtx(jaw->GetVertex(Vid(nx, 5, 2)), ZtVector(0, 1, 0));
    ztseg::CutLine s = ztseg::NewLine(ref, jaw, jaw->GetVertex(Vid(nx, 5, 5)), ZtVector(0, 0, -1));
    ZtTooth tooth;
    // A single triangle is enough to give the tooth a barycentre for the frame's origin.
    tooth.SetGeometry({ZtPoint(0, 0, 0), ZtPoint(2, 0, 0), ZtPoint(0, 2, 0)}, {{0, 1, 2}});
    ZtVector mesial;
    ASSERT_TRUE(ztseg::GetMesialPlaneNormal(*ref, mesial));
    // An axis parallel to the mesial normal gives no frame, and the tooth's frame stays invalid.
    s.line.SetCenterAxis(mesial * ztseg::kCutAxisLength);
    EXPECT_EQ(ztseg::SetLocalFrame(s, &tooth), ztseg::Status::NoFrame);
    EXPECT_FALSE(tooth.GetFrame().IsValid());

    // The product with x, or with y when that product is zero, gives an axis that is not parallel
    // to the mesial normal.
    const ZtVector axis = (mesial * ZtVector(1, 0, 0)).IsZero() ? mesial * ZtVector(0, 1, 0) : mesial * ZtVector(1, 0, 0);
    s.line.SetCenterAxis(axis * ztseg::kCutAxisLength);
    ASSERT_EQ(ztseg::SetLocalFrame(s, &tooth), ztseg::Status::Done);
    EXPECT_TRUE(tooth.GetFrame().IsValid());
    // The frame's z direction is the axis normalized, to within 1e-9.
    EXPECT_NEAR((tooth.GetFrame().DirZ() - axis.Normalized()).Magnitude(), 0, 1e-9);
    EXPECT_EQ(tooth.GetFrame().GetOrigin(), tooth.GetBaryCentre());
}

TEST_F(CutLineTest, ToothCopyKeepsTheLiveToothsId)
{
    auto s = Line(11, 2, 2, 4, 4, Vid(nx, 3, 3));
    ZtTooth* tooth = CutAndAdopt(*s);
    ASSERT_NE(tooth, nullptr);
    const int id = tooth->GetID();
    ZtTooth saved(*tooth);
    // The copy differs from the live tooth in id and FDI, so the test can see which of them is
    // kept.
    saved.SetID(id + 100);
    saved.SetFDI(12);
    const std::uint64_t stamp = tooth->GetGeometryStamp();
    // With a live tooth the copy goes into it: null is returned, the id stays, the FDI is taken,
    // and the geometry stamp moves because the tooth is rebuilt.
    EXPECT_EQ(ztseg::SetToothCopy(*s, saved), nullptr);
    EXPECT_EQ(s->tooth, tooth);
    EXPECT_EQ(tooth->GetID(), id);
    EXPECT_EQ(tooth->GetFDI(), 12);
    EXPECT_NE(tooth->GetGeometryStamp(), stamp) << "drawn anew";

    ztseg::CutLine other;
    // With no tooth a new one is made from the copy, keeping the copy's id, and the caller owns
    // it.
    const std::unique_ptr<ZtTooth> made = ztseg::SetToothCopy(other, saved);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(other.tooth, made.get());
    EXPECT_EQ(made->GetID(), id + 100);
}

TEST(SharedBorderPoint, TracksItsVertexOnBothLines)
{
    ZtModel model;
    ZtJaw* jaw = AddGridJaw(model, Range(6), Range(6));
    ztseg::CutLine a, b;
    a.line.SetOwnerJaw(jaw);
    b.line.SetOwnerJaw(jaw);
    a.line.SetBorderVtx({1, 2, 3, 9});
    b.line.SetBorderVtx({3, 4, 10, 9, 2});
    // Vertex 3 sits at index 2 on a and at index 0 on b.
    SharedBorderPoint p(jaw->GetVertex(3), &a, &b, 2, 0);
    EXPECT_EQ(p.GetOtherLine(&a), &b);
    EXPECT_EQ(p.GetOtherLine(&b), &a);
    ztseg::CutLine c;
    // A line the point does not join gives nullptr, -1 and false.
    EXPECT_EQ(p.GetOtherLine(&c), nullptr);
    EXPECT_EQ(p.GetIndexOn(&c), -1);
    EXPECT_FALSE(p.Refers(&c));
    // After the move, vertex 9 is at index 3 in both a {1,2,3,9} and b {3,4,10,9,2}.
    p.MoveTo(jaw->GetVertex(3), jaw->GetVertex(9));
    EXPECT_EQ(p.GetVertex().GetVtxId(), 9);
    EXPECT_EQ(p.GetIndexOn(&a), 3);
    EXPECT_EQ(p.GetIndexOn(&b), 3);
    b.line.SetBorderVtx({9, 4});
    // Indices are not refreshed on their own; after b's border changes, UpdateIndexOn finds 9 at
    // index 0.
    p.UpdateIndexOn(&b);
    EXPECT_EQ(p.GetIndexOn(&b), 0);
}

TEST_F(CutLineTest, PathPreviewRunsFromTheLastControlPoint)
{
    auto* ref = AddReference(model.GetReferences(), 11, jaw, Vid(nx, 3, 3));
    ztseg::CutLine s = ztseg::NewLine(ref, jaw, ZtVertex(), ZtVector(0, 0, -1));
    // With no control point there is nothing to run a path from.
    EXPECT_TRUE(ztseg::PathFromLastControlPoint(s.line, Vid(nx, 5, 5)).empty());  // no control point yet
    ztseg::AddPoint(s, Vid(nx, 1, 1));
    // The path runs along row 1 and includes both ends: five vertices from (1,1) to (5,1).
    EXPECT_EQ(ztseg::PathFromLastControlPoint(s.line, Vid(nx, 5, 1)),
              (std::vector<int>{Vid(nx, 1, 1), Vid(nx, 2, 1), Vid(nx, 3, 1), Vid(nx, 4, 1), Vid(nx, 5, 1)}));
    // A path to the last control point itself is empty.
    EXPECT_TRUE(ztseg::PathFromLastControlPoint(s.line, Vid(nx, 1, 1)).empty());
}

TEST_F(CutLineTest, SelectingReleasesTheFacesAndDeselectingMarksThemAgain)
{
    auto s = Line(11, 2, 2, 4, 4, Vid(nx, 3, 3));
    ZtTooth* tooth = CutAndAdopt(*s);
    ASSERT_NE(tooth, nullptr);
    ztseg::SetSelected(*s, true);
    // While the line is selected, its faces belong to no tooth.
    for (int f : s->faces) EXPECT_EQ(Owner(f), -1);
    ztseg::SetSelected(*s, false);
    for (int f : s->faces) EXPECT_EQ(Owner(f), tooth->GetID());
    // Releasing returns the number of faces set back: the 3 x 3 block's 18.
    EXPECT_EQ(ztseg::ReleaseFaces(*s), 18);
}
