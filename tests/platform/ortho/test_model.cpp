/*
 * Tests the case model: the registry that gives each entity a unique id and finds it again through
 * an index, the getters that keep insertion order, deletion that cascades from a jaw or dentition
 * to its dependants, taking entities out and putting them back, and deep cloning and swapping. The
 * same tests cover the tooth references and saved cut lines the model keeps beside its entities.
 * The fixture builds one upper and one lower grid jaw, an upper dentition, four teeth and an upper
 * gum, and hands each to the model; no test deletes an entity itself, and TearDown's Clear is the
 * only cleanup. Two standalone suites exercise cut-line list operations and reference
 * completeness.
 */
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "ZtModel.h"

namespace {
// A jaw made of a small grid, so cut lines and references have real vertices.
ZtJaw* MakeJaw(bool upper)
{
    // The face-to-tooth index is built only after the geometry is copied, so it has one entry per
    // grid face, as FaceToToothIndexFollowsTheFaceCount checks.
    auto* jaw = new ZtJaw;
    jaw->CopyGeometry(fixtures::Grid(4));
    jaw->SetUp(upper);
    jaw->InitFace2ToothIndex();
    return jaw;
}

ZtTooth* MakeTooth(ZtJaw* jaw, int fdi)
{
    // Each tooth is a tetrahedron whose cut line lives on the parent jaw with border vertices 0,
    // 1, 2, so clone tests can compare the border list and check that the line's owner jaw is
    // remapped.
    auto* t = new ZtTooth;
    t->CopyGeometry(fixtures::Tetrahedron());
    t->SetParent(jaw);
    t->SetFDI(fdi);
    ZtCutLine line(jaw, ZtPoint(1, 1, 0), ZtVector(0, 0, 1));
    line.SetBorderVtx({0, 1, 2});
    t->SetCutLine(line);
    return t;
}

class ModelTest : public ::testing::Test
{
protected:
    // The order of AddEntity calls is the model order the getters report: jaws, dentition, then
    // teeth 11, 21, 12, 31, then the gum.
    void SetUp() override
    {
        upper = MakeJaw(true);
        lower = MakeJaw(false);
        model.AddEntity(upper);
        model.AddEntity(lower);
        upperList = new ZtToothList(upper);
        model.AddEntity(upperList);
        t11 = MakeTooth(upper, 11);
        t21 = MakeTooth(upper, 21);
        t12 = MakeTooth(upper, 12);
        t31 = MakeTooth(lower, 31);
        for (auto* t : {t11, t21, t12, t31}) model.AddEntity(t);
        gum = new ZtGum;
        gum->SetParent(upper);
        model.AddEntity(gum);
    }
    void TearDown() override
    {
        model.Clear();
    }

    ZtModel model;
    ZtJaw *upper = nullptr, *lower = nullptr;
    ZtToothList* upperList = nullptr;
    ZtTooth *t11 = nullptr, *t21 = nullptr, *t12 = nullptr, *t31 = nullptr;
    ZtGum* gum = nullptr;
};
}  // namespace

TEST_F(ModelTest, IdsAreUniqueAndKeptWhenFree)
{
    std::set<int> ids;
    for (auto* e : model.GetEntities()) EXPECT_TRUE(ids.insert(e->GetID()).second);
    EXPECT_EQ(model.GetEntityByID(12345), nullptr);
    EXPECT_EQ(model.GetEntityByID(t21->GetID()), t21);

    // A fresh model has used only a handful of ids, so 500 is free and is kept as given.
    auto* loaded = new ZtTooth;
    loaded->SetID(500);
    EXPECT_EQ(model.AddEntity(loaded), 500) << "a free id survives (save and load keep ids)";
    auto* clash = new ZtTooth;
    clash->SetID(500);
    EXPECT_NE(model.AddEntity(clash), 500);
    // Re-adding an entity already in the model returns its current id without a second entry,
    // which is why the count below is 6: four fixture teeth plus loaded and clash.
    EXPECT_EQ(model.AddEntity(clash), clash->GetID()) << "adding twice changes nothing";
    EXPECT_EQ(model.GetTeeth().size(), 6u);
}

// Entities are found by id through an index: it follows every way the model
// changes (adding with a free or a taken id, deleting, clearing, cloning,
// swapping), and ids stay unique over thousands of entities.
TEST_F(ModelTest, IdIndexFollowsEveryChange)
{
    std::vector<ZtToothList*> lists;
    // The requested ids run 1000 to 3499 twice over, so the first 2500 lists keep theirs and each
    // of the second 2500 finds its id taken and is given another.
    for (int i = 0; i < 5000; ++i) {
        auto* l = new ZtToothList(upper);
        l->SetID(1000 + (i % 2500));  // every id given twice: the second gets a new one
        model.AddEntity(l);
        lists.push_back(l);
    }
    std::set<int> ids;
    for (auto* e : model.GetEntities()) {
        EXPECT_TRUE(ids.insert(e->GetID()).second);
        EXPECT_EQ(model.GetEntityByID(e->GetID()), e);
    }
    EXPECT_EQ(lists[7]->GetID(), 1007);
    // List 2507 asked for 1007, already held by list 7, so its new id lies above every requested
    // id, past 3499.
    EXPECT_GT(lists[2507]->GetID(), 3499);

    const int goneId = lists[3]->GetID();
    ASSERT_TRUE(model.DelEntityByID(goneId));
    EXPECT_EQ(model.GetEntityByID(goneId), nullptr);
    auto* reused = new ZtToothList(upper);
    reused->SetID(goneId);
    EXPECT_EQ(model.AddEntity(reused), goneId) << "a freed id is free again";

    // A clone keeps every id but holds new objects, so lookup by the same id gives a different
    // pointer of the same type.
    auto copy = model.Clone();
    EXPECT_EQ(copy->GetEntityByID(goneId)->GetObjectType(), reused->GetObjectType());
    EXPECT_NE(copy->GetEntityByID(goneId), reused);

    ZtModel other;
    // Swap exchanges the id indexes together with the entities, so each lookup follows its entity
    // into the other model and back.
    model.Swap(other);
    EXPECT_EQ(model.GetEntityByID(goneId), nullptr);
    EXPECT_EQ(other.GetEntityByID(goneId), reused);
    model.Swap(other);
    EXPECT_EQ(model.GetEntityByID(goneId), reused);
    const int next = model.AddEntity(new ZtToothList(lower));
    // The new list has no id of its own and gets one more than the largest id recorded before the
    // deletion; re-adding goneId raised nothing.
    EXPECT_EQ(next, *std::max_element(ids.begin(), ids.end()) + 1);

    model.Clear();
    EXPECT_EQ(model.GetEntityByID(goneId), nullptr);
    // Clear resets the numbering as well as the index, so the next entity gets id 1.
    EXPECT_EQ(model.AddEntity(new ZtToothList), 1);
}

TEST_F(ModelTest, GettersKeepModelOrderAndIncludeDeleted)
{
    // The delete tag only marks the entity; the getters below still return t21 in its place.
    ASSERT_TRUE(model.SetEntityDelTag(t21->GetID(), true));
    const auto teeth = model.GetTeeth();
    EXPECT_EQ(teeth, (std::vector<ZtTooth*>{t11, t21, t12, t31}));
    EXPECT_TRUE(t21->IsDeleted());
    EXPECT_EQ(model.GetJaw(true), upper);
    EXPECT_EQ(model.GetJaw(false), lower);
    EXPECT_EQ(model.GetToothList(true), upperList);
    EXPECT_EQ(model.GetToothList(false), nullptr);
    EXPECT_EQ(model.GetGum(true), gum);
    EXPECT_EQ(model.GetTooth(12), t12);
    EXPECT_EQ(model.GetLastJaw(), lower);
    // Deleting a jaw to the bin takes its dependants along.
    model.SetEntityDelTag(upper->GetID(), true);
    EXPECT_TRUE(upperList->IsDeleted() && t11->IsDeleted() && gum->IsDeleted());
    EXPECT_FALSE(t31->IsDeleted());
}

TEST_F(ModelTest, DeletingADentitionTakesItsTeeth)
{
    const int listId = upperList->GetID();
    // Deleting the upper dentition removes it and its three teeth for good but leaves the jaw and
    // gum; the second call fails because the id no longer resolves.
    ASSERT_TRUE(model.DelEntityByID(listId));
    EXPECT_EQ(model.GetTeeth(), (std::vector<ZtTooth*>{t31}));
    EXPECT_EQ(model.GetJaw(true), upper);
    EXPECT_EQ(model.GetGum(true), gum);
    EXPECT_FALSE(model.DelEntityByID(listId)) << "already gone";
}

// Entities taken out as a deletion takes them stay alive and go back exactly:
// the same objects, ids and model order, whatever was added meanwhile (which
// never gets one of their ids). A jaw is not taken.
TEST_F(ModelTest, TakenEntitiesGoBackToTheirPlaces)
{
    const std::vector<ZtEntity*> before = model.GetEntities();
    // Taking the dentition brings its three teeth along in the returned Taken; while taken, none
    // of them resolves by id.
    ZtModel::Taken dentition = model.TakeEntityByID(upperList->GetID());
    ZtModel::Taken gumTaken = model.TakeEntityByID(gum->GetID());
    EXPECT_EQ(dentition.entities.size(), 4u) << "the dentition with its three teeth";
    EXPECT_EQ(model.GetTeeth(), (std::vector<ZtTooth*>{t31}));
    EXPECT_EQ(model.GetGum(true), nullptr);
    EXPECT_EQ(model.GetEntityByID(t11->GetID()), nullptr);

    auto* added = new ZtGum;
    added->SetParent(upper);
    const int addedId = model.AddEntity(added);
    for (const ZtEntity* e : before) EXPECT_NE(e->GetID(), addedId) << "a new entity takes no taken id";
    ASSERT_TRUE(model.DelEntityByID(addedId));

    // The test restores in the reverse of the order taken and expects the original model order.
    model.PutBack(std::move(gumTaken));
    model.PutBack(std::move(dentition));
    EXPECT_EQ(model.GetEntities(), before);
    for (ZtEntity* e : before) EXPECT_EQ(model.GetEntityByID(e->GetID()), e);
    EXPECT_EQ(t11->GetParent(), upper);

    EXPECT_TRUE(model.TakeEntityByID(upper->GetID()).Empty()) << "a jaw is not taken";
    EXPECT_TRUE(model.TakeEntityByID(9999).Empty());
    EXPECT_EQ(model.GetEntities(), before);
}

TEST_F(ModelTest, DeletingAJawDropsEverythingThatPointsAtIt)
{
    ZtToothRefStore& refs = model.GetReferences();
    SavedCutLines& saved = model.GetSavedCutLines();
    // References and saved cut lines are keyed by tooth number; deleting the upper jaw drops the
    // entries for 11, which belong to it, and keeps those for 31 on the lower jaw.
    refs.Add(new ZtToothRef(ZtFDI(11), upper));
    refs.Add(new ZtToothRef(ZtFDI(31), lower));
    saved.Set(11, t11->GetCutLine());
    saved.Set(31, t31->GetCutLine());

    ASSERT_TRUE(model.DelEntityByID(upper->GetID()));
    EXPECT_EQ(model.GetJaws(), (std::vector<ZtJaw*>{lower}));
    EXPECT_EQ(model.GetTeeth(), (std::vector<ZtTooth*>{t31}));
    EXPECT_EQ(model.GetGums().size(), 0u);
    EXPECT_EQ(model.GetToothLists().size(), 0u);
    EXPECT_EQ(refs.Get(11), nullptr);
    EXPECT_NE(refs.Get(31), nullptr);
    EXPECT_EQ(saved.Get(11), nullptr);
    EXPECT_NE(saved.Get(31), nullptr);

    // The stores are members of the model, so the references taken above stay usable and see Clear
    // empty them.
    model.Clear();
    EXPECT_TRUE(model.IsEmpty());
    EXPECT_EQ(refs.Size(), 0);
    EXPECT_EQ(saved.Size(), 0) << "no line of this case survives into another";
}

// The references are the case model's: a clone has them on its own jaws, a
// swap takes them along, a removed jaw takes its own. The saved cut lines go
// the same way.
TEST_F(ModelTest, ReferencesAndSavedLinesBelongToTheModel)
{
    // refs stays bound to this model's store object, so after the swap it is empty: the store's
    // contents move to the other model, not the store itself.
    auto& refs = model.GetReferences();
    refs.Add(new ZtToothRef(ZtFDI(11), upper));
    refs.Add(new ZtToothRef(ZtFDI(31), lower));
    model.GetSavedCutLines().Set(11, t11->GetCutLine());

    // The clone rebuilds each reference and saved line on its own jaws, found through GetJaw on
    // the copy rather than the original pointers.
    auto copy = model.Clone();
    ASSERT_EQ(copy->GetReferences().Size(), 2);
    EXPECT_EQ(copy->GetReferences().Get(11)->GetOwnJaw(), copy->GetJaw(true));
    EXPECT_EQ(copy->GetReferences().Get(31)->GetOwnJaw(), copy->GetJaw(false));
    ASSERT_NE(copy->GetSavedCutLines().Get(11), nullptr);
    EXPECT_EQ(copy->GetSavedCutLines().Get(11)->GetOwnerJaw(), copy->GetJaw(true));
    EXPECT_EQ(copy->GetSavedCutLines().Get(11)->GetBorderVtx(), t11->GetCutLine().GetBorderVtx());

    ZtModel other;
    model.Swap(other);
    EXPECT_EQ(refs.Size(), 0) << "the model's references went with its jaws";
    EXPECT_EQ(model.GetSavedCutLines().Size(), 0) << "and its saved lines";
    EXPECT_EQ(other.GetSavedCutLines().Ids(), std::vector<int>{11});
    model.Swap(other);
    EXPECT_EQ(refs.Get(11)->GetOwnJaw(), upper);
    EXPECT_NE(model.GetSavedCutLines().Get(11), nullptr);

    // Deleting the lower jaw removes only its reference 31; reference 11 on the upper jaw stays.
    ASSERT_TRUE(model.DelEntityByID(lower->GetID()));
    EXPECT_EQ(refs.Get(31), nullptr);
    EXPECT_NE(refs.Get(11), nullptr);
}

TEST_F(ModelTest, CloneIsDeepAndRemapped)
{
    model.GetPatientInfo().SetPatientNum("1234");
    // The name is non-ASCII text, checked to come through the clone unchanged.
    model.GetPatientInfo().SetName("张三");
    auto copy = model.Clone();
    ASSERT_EQ(copy->GetEntities().size(), model.GetEntities().size());
    for (auto* e : model.GetEntities()) ASSERT_NE(copy->GetEntityByID(e->GetID()), e);
    auto* c11 = static_cast<ZtTooth*>(copy->GetEntityByID(t11->GetID()));
    EXPECT_EQ(c11->GetParent(), copy->GetJaw(true));
    EXPECT_EQ(c11->GetCutLine().GetOwnerJaw(), copy->GetJaw(true));
    EXPECT_EQ(c11->GetCutLine().GetBorderVtx(), t11->GetCutLine().GetBorderVtx());
    EXPECT_EQ(copy->GetToothList(true)->GetParent(), copy->GetJaw(true));
    EXPECT_EQ(copy->GetPatientInfo().GetName(), "张三");
    // Changing the copy leaves the original alone.
    copy->GetJaw(true)->SetVertex(0, ZtPoint(9, 9, 9));
    EXPECT_EQ(upper->GetPos(0), ZtPoint(0, 0, 0));
}

TEST_F(ModelTest, SwapMovesEntitiesWithTheirModel)
{
    // After the swap this model holds only the new jaw, and the fixture's four teeth keep their
    // order in other.
    ZtModel other;
    auto* j = MakeJaw(true);
    other.AddEntity(j);
    model.Swap(other);
    EXPECT_EQ(model.GetJaws(), (std::vector<ZtJaw*>{j}));
    EXPECT_EQ(other.GetTeeth().size(), 4u);
    EXPECT_EQ(other.GetTeeth()[0], t11);
}

TEST_F(ModelTest, ArchNeighboursAndSorting)
{
    // Passing true steps from 11 across the midline to 21, false steps from 11 to 12; 21 has no
    // next tooth here, and a lower tooth is never returned for an upper one.
    EXPECT_EQ(model.GetNextTooth(t11, true), t21);   // 11 -> 21 across the midline
    EXPECT_EQ(model.GetNextTooth(t11, false), t12);  // 11 <- 12
    EXPECT_EQ(model.GetNextTooth(t21, true), nullptr);
    EXPECT_EQ(model.GetNextTooth(t31, true), nullptr) << "the other arch is not a neighbour";
    // Sorting orders the upper arch from 12 through 11 to 21, then the lower tooth.
    model.SortTeeth();
    EXPECT_EQ(model.GetTeeth(), (std::vector<ZtTooth*>{t12, t11, t21, t31}));
    EXPECT_TRUE(model.IsAllToothNamed());
    // An FDI of -1 counts as unnamed, but once that tooth is tagged deleted it is ignored.
    t31->SetFDI(-1);
    EXPECT_FALSE(model.IsAllToothNamed());
    model.SetEntityDelTag(t31->GetID(), true);
    EXPECT_TRUE(model.IsAllToothNamed()) << "deleted teeth need no number";
}

TEST_F(ModelTest, SelectionResetAndParentMesh)
{
    t11->SetSelected(true);
    upper->SetSelected(true);
    model.ResetObjectState(ZT_OBJ_ENTITY, 0);
    EXPECT_FALSE(t11->IsSelected() || upper->IsSelected());
    // The owning mesh is found from a vertex handle; a vertex of a mesh that was never added to
    // the model gives null.
    EXPECT_EQ(model.GetParentMesh(upper->GetVertex(3)), upper);
    EXPECT_EQ(model.GetParentMesh(t11->GetVertex(1)), t11);
    ZtMesh stray = fixtures::Tetrahedron();
    EXPECT_EQ(model.GetParentMesh(stray.GetVertex(0)), nullptr);
}

TEST_F(ModelTest, FaceToToothIndexFollowsTheFaceCount)
{
    // index is a reference to the jaw's own vector, so it sees InitFace2ToothIndex resize it after
    // AddFace.
    auto& index = upper->GetFace2ToothIndex();
    ASSERT_EQ(int(index.size()), upper->GetFaceCount());
    index[3] = t11->GetID();
    upper->AddFace(0, 6, 5);
    // Rebuilding after adding a face keeps the existing entries, such as face 3's tooth id, and
    // fills the new face's entry with -1.
    upper->InitFace2ToothIndex();
    ASSERT_EQ(int(index.size()), upper->GetFaceCount());
    EXPECT_EQ(index[3], t11->GetID());
    EXPECT_EQ(index.back(), -1);
}

TEST(CutLine, CyclicListOperationsKeepTypesInStep)
{
    ZtJaw jaw;
    jaw.CopyGeometry(fixtures::Grid(4));
    ZtCutLine line(&jaw, ZtPoint(), ZtVector(0, 0, 1));
    // Ids, types and points are three parallel lists that every operation below must keep the same
    // length and order.
    line.SetBorderVtx({0, 1, 2, 3, 4, 9, 14});
    line.SetBorderVtxType({ZT_PT_ANCHOR, ZT_PT_PATH, ZT_PT_CONTROL, ZT_PT_PATH, ZT_PT_ADJACENT, ZT_PT_PATH, ZT_PT_PATH});
    EXPECT_EQ(line.GetBorderPts()[5], jaw.GetPos(9));

    // Removal wraps past the end: 5, 6, 0 go; "to" is excluded.
    ZtCutLine wrap = line;
    // Removal runs from index 5 up to but not including index 1, wrapping: indices 5, 6 and 0 go,
    // leaving ids 1 to 4 with their types.
    ASSERT_TRUE(wrap.RemovePoints(5, 1));
    EXPECT_EQ(wrap.GetBorderVtx(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(wrap.GetBorderVtxType(), (std::vector<ZtPointType_e>{ZT_PT_PATH, ZT_PT_CONTROL, ZT_PT_PATH, ZT_PT_ADJACENT}));
    EXPECT_EQ(wrap.GetBorderPts().size(), 4u);
    ZtCutLine same = line;
    EXPECT_TRUE(same.RemovePoints(2, 2));
    EXPECT_EQ(same.Size(), 7) << "from == to removes nothing";
    // A start index equal to the size is out of range and is refused.
    EXPECT_FALSE(same.RemovePoints(7, 0));

    // Insertion: the first new point takes the index, the old one follows.
    ZtCutLine ins = line;
    // Inserting at 2 puts 6 and 7 before old index 2; they get path type, and the old control
    // point moves from index 2 to 4.
    ASSERT_TRUE(ins.InsertPoints(2, {6, 7}));
    EXPECT_EQ(ins.GetBorderVtx(), (std::vector<int>{0, 1, 6, 7, 2, 3, 4, 9, 14}));
    EXPECT_EQ(ins.GetTypeByIndex(2), ZT_PT_PATH);
    EXPECT_EQ(ins.GetTypeByIndex(4), ZT_PT_CONTROL);
    EXPECT_EQ(ins.GetBorderPts()[3], jaw.GetPos(7));
    EXPECT_TRUE(ins.InsertPoints(ins.Size(), {20}));
    EXPECT_EQ(ins.GetIdByIndex(ins.Size() - 1), 20);
    // Inserting at the size appends, but one past the size is refused.
    EXPECT_FALSE(ins.InsertPoints(ins.Size() + 1, {21}));

    // Indices, control points, wrap-around lookups.
    EXPECT_EQ(line.ToIndex(9), 5);
    EXPECT_EQ(line.ToIndex(77), -1);
    EXPECT_EQ(line.GetIdByIndex(7), -1);
    EXPECT_EQ(line.GetLastControlPtId(), 4);
    int prev = -1, next = -1;
    // Anchor, control and adjacent points count as control points here, at indices 0, 2 and 4
    // (also their vertex ids); from 14 at index 6 the previous one is 4 and the search wraps
    // forward to 0.
    ASSERT_TRUE(line.GetAdjacentControlPoint(14, prev, next));
    EXPECT_EQ(prev, 4);
    EXPECT_EQ(next, 0) << "the search wraps to the start";
    ASSERT_TRUE(line.GetAdjacentControlPoint(0, prev, next));
    EXPECT_EQ(prev, 4);
    EXPECT_EQ(next, 2);
    EXPECT_EQ(line.GetAdjacentPointIdx(), (std::vector<int>{4}));
    // The Tc lookup wraps both ways, -1 to the last point and 8 to index 1, while the Qd lookup
    // gives an invalid vertex past the end.
    EXPECT_EQ(line.GetTcVexByIndex(-1).GetVtxId(), 14);
    EXPECT_EQ(line.GetTcVexByIndex(8).GetVtxId(), 1);
    EXPECT_FALSE(line.GetQdVexByIndex(7).IsValid());
    EXPECT_EQ(line.GetQdVexByIndex(6).GetVtxId(), 14);

    ZtCutLine rev = line;
    // Reversing reverses the ids, the types and the points together.
    rev.Reverse();
    EXPECT_EQ(rev.GetBorderVtx(), (std::vector<int>{14, 9, 4, 3, 2, 1, 0}));
    EXPECT_EQ(rev.GetTypeByIndex(0), ZT_PT_PATH);
    EXPECT_EQ(rev.GetTypeByIndex(6), ZT_PT_ANCHOR);
    EXPECT_EQ(rev.GetBorderPts()[0], jaw.GetPos(14));

    ZtCutLine single(&jaw, ZtPoint(), ZtVector());
    single.SetBorderVtx({5, 6});
    single.SetBorderVtxType(0, ZT_PT_CONTROL);
    EXPECT_FALSE(single.GetAdjacentControlPoint(5, prev, next)) << "no other control point";
    // One type for a two-point line has the wrong length and is refused.
    EXPECT_FALSE(single.SetBorderVtxType({ZT_PT_PATH}));
}

TEST(References, CompletenessByToothType)
{
    ZtJaw jaw;
    jaw.CopyGeometry(fixtures::Grid(6));
    // Tooth 16 is a molar; a new reference with no marked points is incomplete.
    ZtToothRef ref(ZtFDI(16), &jaw);
    EXPECT_EQ(ref.GetToothType(), TOOTH_TYPE_MOLAR);
    EXPECT_FALSE(ref.IsComplete());
    EXPECT_TRUE(ref.GetToothSide()->AddRefVtx(jaw.GetVertex(1), ZtVector(0, 0, -1)));
    EXPECT_FALSE(ref.HasToothSidePointFixed());
    EXPECT_TRUE(ref.GetToothSide()->AddRefVtx(jaw.GetVertex(5), ZtVector(0, 0, -1)));
    // The tooth side takes at most two points, so the third is refused; the FACC refuses a vertex
    // it already has.
    EXPECT_FALSE(ref.GetToothSide()->AddRefVtx(jaw.GetVertex(9), ZtVector(0, 0, -1))) << "two side points";
    EXPECT_TRUE(ref.HasToothSidePointFixed());
    EXPECT_TRUE(ref.GetFacc()->AddRefVtx(jaw.GetVertex(10), ZtVector(0, 1, 0)));
    EXPECT_FALSE(ref.GetFacc()->AddRefVtx(jaw.GetVertex(10), ZtVector(0, 1, 0)));
    EXPECT_TRUE(ref.GetFacc()->AddRefVtx(jaw.GetVertex(24), ZtVector(0, 1, 0)));
    // Only vertex 17 is flagged as the mid vertex; 19 ends up among the base vertices.
    for (int v : {15, 17, 19}) ref.GetMidCurve()->AddRefVtx(jaw.GetVertex(v), v == 17);
    EXPECT_TRUE(ref.HasMidCurvePointFixed());
    EXPECT_TRUE(ref.GetMidCurve()->IsBaseVtx(jaw.GetVertex(19)));
    EXPECT_EQ(ref.GetMidCurve()->GetMidVtx().GetVtxId(), 17);
    for (int v : {20, 21, 22}) ref.AddFeaturePoint(jaw.GetVertex(v), 1);
    EXPECT_FALSE(ref.IsComplete()) << "a molar needs four feature points";
    ref.AddFeaturePoint(jaw.GetVertex(23), 4);
    EXPECT_TRUE(ref.IsComplete());
    EXPECT_EQ(ref.GetRelatedVtxs().front().GetVtxId(), 17) << "the mid vertex seeds first";
    EXPECT_EQ(ref.GetAcrVtxs().size(), 2u);

    // A copy owns its own tooth side.
    ZtToothRef copy = ref;
    EXPECT_TRUE(copy == ref);
    copy.GetToothSide()->RemoveRefVtx(jaw.GetVertex(1));
    EXPECT_TRUE(ref.HasToothSidePointFixed());
    EXPECT_FALSE(copy.HasToothSidePointFixed());

    ZtToothRef missing(ZtFDI(17), &jaw);
    // A missing tooth is complete with no points marked.
    missing.SetToothKind(TOOTH_KIND_MISSING);
    EXPECT_TRUE(missing.IsComplete());
}

TEST(References, SupernumeraryKeysNeverCollide)
{
    ZtToothRefStore mgr;
    ZtJaw jaw;
    mgr.Add(new ZtToothRef(ZtFDI(11), &jaw));
    mgr.Add(new ZtToothRef(ZtFDI(21), &jaw));
    // The supernumerary between 11 and 21 is stored under the key 1121, so it neither clashes with
    // 11 nor replaces it, yet reports FDI 11.
    mgr.Add(new ZtToothRef(ZtFDI(11, 21, 1), &jaw));
    EXPECT_EQ(mgr.Size(), 3);
    EXPECT_EQ(mgr.Get(11)->GetFDIEx().GetFDIType(), 0);
    EXPECT_EQ(mgr.Get(1121)->GetFDI(), 11);
    mgr.Remove(1121);
    EXPECT_NE(mgr.Get(11), nullptr) << "removing the supernumerary leaves its neighbour";
    // A second reference under one id replaces the first.
    auto* again = new ZtToothRef(ZtFDI(11), &jaw);
    // A second reference under key 11 replaces the first, leaving 21 and the new 11.
    mgr.Add(again);
    EXPECT_EQ(mgr.Get(11), again);
    EXPECT_EQ(mgr.Size(), 2);
    EXPECT_FALSE(mgr.AllRefComplete());
    // PostProcess drops references with nothing marked, and an empty store still reports not all
    // complete.
    mgr.PostProcess();
    EXPECT_EQ(mgr.Size(), 0) << "references that mark nothing are dropped";
    EXPECT_FALSE(mgr.AllRefComplete());
}
