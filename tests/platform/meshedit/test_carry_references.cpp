// A jaw's tooth references and face labels through an edit that renumbers
// it (ZtCarryJawEdit), and the copies of references an undo record keeps.
#include <algorithm>

#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "ZtCarryReferences.h"
#include "ZtMeshPlaneCut.h"
#include "ZtMeshSimplify.h"
#include "ZtMeshUndo.h"
#include "ZtNurbsCurve.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"
#include "ZtToothRef.h"

using namespace fixtures;

namespace {

class CarryReferences : public ::testing::Test
{
protected:
    void SetUp() override
    {
        jaw.CopyGeometry(Grid(6));
        jaw.InitFace2ToothIndex();
    }
    void TearDown() override {}

    // A reference of the jaw: a mid curve through the grid points (i, j)
    // given, the second its mid vertex, and a feature point at the first.
    int Place(int fdi, const std::vector<std::pair<int, int>>& at)
    {
        auto* ref = new ZtToothRef(ZtFDI(fdi), &jaw);
        for (size_t k = 0; k < at.size(); ++k)
            ref->GetMidCurve()->AddRefVtx(jaw.GetVertex(GridId(6, at[k].first, at[k].second)), k == 1);
        ref->GetMidCurve()->SetCurve(std::make_shared<ZtBSplineCurve>());
        ref->AddFeaturePoint(jaw.GetVertex(GridId(6, at[0].first, at[0].second)), 1);
        refModel.GetReferences().Add(ref);
        return ref->GetID();
    }
    ZtToothRef* Ref(int id) const { return refModel.GetReferences().Get(id); }
    std::vector<ZtPoint> PlacesOf(int id) const
    {
        std::vector<ZtPoint> out;
        for (const ZtRefVertex& v : Ref(id)->GetMidCurve()->RefVertices().Items()) out.push_back(jaw.GetPos(v.id));
        return out;
    }

    ZtJaw jaw;
    mutable ZtModel refModel;  // owns the references
};

}  // namespace

// A plane cut keeps the grid's right part: references there name the same
// places under their new ids, their mid vertex and feature points too; a
// reference with a point cut away loses that point and its curve; one cut
// away entirely goes; face labels go with their faces.
TEST_F(CarryReferences, APlaneCutCarriesWhatIsLeft)
{
    const int whole = Place(16, {{4, 1}, {5, 2}, {4, 3}});
    const int partly = Place(15, {{4, 4}, {1, 4}, {5, 5}});
    const int gone = Place(11, {{0, 1}, {1, 2}, {0, 3}});
    const std::vector<ZtPoint> wholeAt = PlacesOf(whole);
    const ZtPoint partlyKeeps[] = {jaw.GetPos(GridId(6, 4, 4)), jaw.GetPos(GridId(6, 5, 5))};
    // Cell (4, 2) is labelled; its faces stay whole.
    const int labelled = 2 * (2 * 6 + 4);
    jaw.GetFace2ToothIndex()[size_t(labelled)] = 9;
    jaw.GetFace2ToothIndex()[size_t(labelled + 1)] = 9;
    const ZtPoint labelledCorner = jaw.GetPos(jaw.GetFaceVtx(labelled)[0]);
    const ZtMesh before = jaw;
    const std::vector<int> labels = jaw.GetFace2ToothIndex();

    ZtMeshPlaneCutOptions cut;
    cut.point = ZtPoint(2.5, 0, 0);
    cut.normal = ZtVector(1, 0, 0);
    const ZtMeshPlaneCutResult r = ZtMeshCutByPlane(jaw, cut);
    ASSERT_TRUE(r.IsOk());
    ASSERT_EQ(r.faceSource.size(), size_t(jaw.GetFaceCount()));
    ASSERT_LT(jaw.GetVertexCount(), before.GetVertexCount());
    const ZtCarryReport report = ZtCarryJawEdit(refModel.GetReferences(), jaw, before, labels, r.faceSource);

    EXPECT_EQ(report.references, 3);
    EXPECT_EQ(report.kept, 1);
    EXPECT_EQ(report.shortened, 1);
    EXPECT_EQ(report.dropped, 1);
    ASSERT_TRUE(Ref(whole));
    EXPECT_EQ(PlacesOf(whole), wholeAt);
    EXPECT_EQ(jaw.GetPos(Ref(whole)->GetMidCurve()->GetMidVtxId()), wholeAt[1]);
    EXPECT_EQ(Ref(whole)->GetFeaturePoint().front().GetVtx().GetPos(), wholeAt[0]);
    EXPECT_TRUE(Ref(whole)->GetMidCurve()->GetCurve()) << "a part kept whole keeps its curve";
    ASSERT_TRUE(Ref(partly));
    EXPECT_EQ(PlacesOf(partly), std::vector<ZtPoint>(std::begin(partlyKeeps), std::end(partlyKeeps)));
    EXPECT_EQ(Ref(partly)->GetMidCurve()->GetMidVtxId(), -1) << "its mid vertex was cut away";
    EXPECT_FALSE(Ref(partly)->GetMidCurve()->GetCurve());
    EXPECT_FALSE(Ref(gone));

    ASSERT_EQ(jaw.GetFace2ToothIndex().size(), size_t(jaw.GetFaceCount()));
    int nines = 0;
    for (int f = 0; f < jaw.GetFaceCount(); ++f)
        if (jaw.GetFace2ToothIndex()[size_t(f)] == 9) {
            ++nines;
            EXPECT_EQ(jaw.GetPos(jaw.GetFaceVtx(f)[0]), labelledCorner);
        }
    EXPECT_EQ(nines, 2);
}

// After an edit that moves vertices (a simplification) a reference goes to
// the nearest corner of the faces made from its faces; after one that keeps
// places, a vertex not at its place is gone.
TEST_F(CarryReferences, MovedVerticesAreFoundOnlyWhenTheEditMovesThem)
{
    const ZtMesh before = jaw;
    const std::vector<int> labels = jaw.GetFace2ToothIndex();
    std::vector<int> same(size_t(jaw.GetFaceCount()));
    for (size_t f = 0; f < same.size(); ++f) same[f] = int(f);
    for (bool moved : {true, false}) {
        jaw.CopyGeometry(before);
        const int id = Place(21, {{2, 2}, {3, 3}, {4, 2}});
        for (int v = 0; v < jaw.GetVertexCount(); ++v) jaw.SetVertex(v, jaw.GetPos(v) + ZtVector(0.01, 0, 0));
        const ZtCarryReport report = ZtCarryJawEdit(refModel.GetReferences(), jaw, before, labels, same, moved);
        if (moved) {
            ASSERT_TRUE(Ref(id));
            EXPECT_EQ(report.kept, 1);
            EXPECT_EQ(Ref(id)->GetMidCurve()->GetMidVtxId(), GridId(6, 3, 3));
        } else {
            EXPECT_FALSE(Ref(id));
            EXPECT_EQ(report.dropped, 1);
        }
    }
}

// Without a face-origin map nothing can be carried: the jaw's references go
// (another jaw's stay) and its faces lose their labels.
TEST_F(CarryReferences, WithoutAMapTheJawsReferencesGo)
{
    ZtJaw other;
    other.CopyGeometry(Grid(2));
    auto* foreign = new ZtToothRef(ZtFDI(31), &other);
    foreign->GetMidCurve()->AddRefVtx(other.GetVertex(0), true);
    refModel.GetReferences().Add(foreign);
    const int mine = Place(12, {{1, 1}, {2, 2}});
    jaw.GetFace2ToothIndex()[0] = 4;
    const ZtMesh before = jaw;
    const std::vector<int> labels = jaw.GetFace2ToothIndex();
    const ZtCarryReport report = ZtCarryJawEdit(refModel.GetReferences(), jaw, before, labels, {});
    EXPECT_EQ(report.dropped, 1);
    EXPECT_FALSE(Ref(mine));
    EXPECT_TRUE(Ref(ZtFDI(31).GetID()));
    EXPECT_EQ(jaw.GetFace2ToothIndex(), std::vector<int>(size_t(jaw.GetFaceCount()), -1));
}

// The copies an undo keeps: restoring them gives back the references as they
// were; one that did not change stays the same object (a page may hold it),
// one that changed is replaced, one added since goes.
TEST_F(CarryReferences, RestoringCopiesKeepsWhatDidNotChange)
{
    const int still = Place(13, {{1, 1}, {2, 2}});
    const int edited = Place(14, {{3, 3}, {4, 4}});
    const ZtJawReferences kept(refModel.GetReferences(), &jaw);
    ZtToothRef* stillObject = Ref(still);
    Ref(edited)->GetMidCurve()->RemoveRefVtx(jaw.GetVertex(GridId(6, 4, 4)));
    const int added = Place(17, {{5, 5}, {4, 5}});
    kept.Restore();
    EXPECT_EQ(Ref(still), stillObject);
    ASSERT_TRUE(Ref(edited));
    EXPECT_EQ(Ref(edited)->GetMidCurve()->RefVertices().Size(), 2);
    EXPECT_FALSE(Ref(added));
    EXPECT_EQ(kept.Count(), 2);
}

// A geometry snapshot of a jaw keeps its references with it: undoing a cut
// that carried them gives back the references that named the old mesh.
TEST_F(CarryReferences, AGeometrySnapshotOfAJawBringsItsReferencesBack)
{
    const int id = Place(22, {{0, 0}, {1, 1}, {0, 2}});
    const ZtToothRef original(*Ref(id));
    ZtMeshUndoData record(&jaw, ZtMeshSnapshot::Geometry, &refModel.GetReferences());
    const ZtMeshSnapshot& before = record.GetSnapshot();
    ZtMeshPlaneCutOptions cut;
    cut.point = ZtPoint(2.5, 0, 0);
    cut.normal = ZtVector(1, 0, 0);
    const ZtMeshPlaneCutResult r = ZtMeshCutByPlane(jaw, cut);
    ZtCarryJawEdit(refModel.GetReferences(), jaw, before.GetGeometry(), before.GetFace2Tooth(), r.faceSource);
    ASSERT_FALSE(Ref(id));
    record.Undo();
    ASSERT_TRUE(Ref(id));
    EXPECT_TRUE(*Ref(id) == original);
    EXPECT_EQ(jaw.GetVertexCount(), Grid(6).GetVertexCount());
}

// A simplification says where each face came from, so an edit through it
// carries the jaw's labels and references (ZtCarryEdit): every label is its
// source face's, every reference point lands on a vertex near where it was,
// and the refresh is told the references changed. Undo gives back the mesh
// with its labels and references as they were.
TEST_F(CarryReferences, ASimplificationCarriesLabelsAndReferences)
{
    for (int f = 0; f < jaw.GetFaceCount(); ++f)
        jaw.GetFace2ToothIndex()[size_t(f)] = jaw.GetPos(jaw.GetFaceVtx(f)[0]).x < 3 ? 1 : 2;
    const int id = Place(23, {{2, 2}, {3, 3}, {4, 2}});
    const ZtToothRef original(*Ref(id));
    const std::vector<ZtPoint> placed = PlacesOf(id);
    const std::vector<int> labels = jaw.GetFace2ToothIndex();
    ZtMeshUndoData record(&jaw, ZtMeshSnapshot::Geometry, &refModel.GetReferences());
    const ZtMeshSnapshot& before = record.GetSnapshot();
    const ZtMeshSimplifyResult r = ZtMeshSimplify(jaw, ZtMeshSimplifyOptions{0.5});
    ASSERT_TRUE(r.IsOk()) << r.log;
    ASSERT_LT(jaw.GetVertexCount(), before.GetGeometry().GetVertexCount());
    ASSERT_EQ(r.faceSource.size(), size_t(jaw.GetFaceCount()));

    ZtCarryReport report;
    const ZtMeshChanges changes = ZtCarryEdit(refModel.GetReferences(), jaw, before, r, &report);
    EXPECT_TRUE(changes & ZT_MESH_REFERENCES);
    EXPECT_TRUE(changes & ZT_MESH_FACES);
    EXPECT_EQ(report.dropped, 0);
    for (int f = 0; f < jaw.GetFaceCount(); ++f)
        EXPECT_EQ(jaw.GetFace2ToothIndex()[size_t(f)], labels[size_t(r.faceSource[size_t(f)])]);
    ASSERT_TRUE(Ref(id));
    const std::vector<ZtPoint> carried = PlacesOf(id);
    ASSERT_FALSE(carried.empty());
    for (const ZtPoint& p : carried) {
        double nearest = 1e9;
        for (const ZtPoint& q : placed) nearest = std::min(nearest, p.DistanceToPoint(q));
        EXPECT_LT(nearest, 1.5) << "a carried point stays near a placed one";
    }

    record.Undo();
    ASSERT_TRUE(Ref(id));
    EXPECT_TRUE(*Ref(id) == original);
    EXPECT_EQ(jaw.GetFace2ToothIndex(), labels);
}

// The copies of every reference of the case (an edit that drops them all):
// restoring them gives back both jaws' references and drops any made since.
TEST_F(CarryReferences, TheCasesReferencesComeBackTogether)
{
    ZtJaw other;
    other.CopyGeometry(Grid(2));
    auto* foreign = new ZtToothRef(ZtFDI(31), &other);
    foreign->GetMidCurve()->AddRefVtx(other.GetVertex(0), true);
    refModel.GetReferences().Add(foreign);
    const int mine = Place(12, {{1, 1}, {2, 2}});
    const ZtJawReferences all = ZtJawReferences::OfCase(refModel.GetReferences());
    EXPECT_FALSE(ZtJawReferences().IsTaken());
    refModel.GetReferences().Clear();
    const int since = Place(17, {{5, 5}, {4, 5}});
    all.Restore();
    EXPECT_TRUE(Ref(mine));
    EXPECT_TRUE(Ref(ZtFDI(31).GetID()));
    EXPECT_FALSE(Ref(since));
    EXPECT_EQ(all.Count(), 2);
}
