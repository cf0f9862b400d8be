// The user messages' work on the case: selection, gum items, the recycle
// bin, renaming, view directions, the parts of a jaw and deleting entities.
#include <cmath>

#include <gtest/gtest.h>

#include "CaseFixtures.h"
#include "CaseScene.h"
#include "ZtWinMessages.h"

using namespace casefx;

namespace {

class CaseSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tree.model = &model;
        upper = AddJaw(model, true);
        lower = AddJaw(model, false);
        upperList = AddDentition(model, upper);
        lowerList = AddDentition(model, lower);
        t11 = AddTooth(model, upper, 11);
        t21 = AddTooth(model, upper, 21, 5);
        t31 = AddTooth(model, lower, 31);
        gum = AddGum(model, upper);
    }
    CaseScene Scene() { return CaseScene(model, tree, view, whole); }
    std::string Call(const char* name, int id) const { return std::string(name) + "(" + std::to_string(id) + ")"; }

    ZtModel model;
    RecordingTree tree;
    RecordingView view;
    WholeJawFlags whole;
    ZtJaw* upper = nullptr;
    ZtJaw* lower = nullptr;
    ZtToothList* upperList = nullptr;
    ZtToothList* lowerList = nullptr;
    ZtTooth* t11 = nullptr;
    ZtTooth* t21 = nullptr;
    ZtTooth* t31 = nullptr;
    ZtGum* gum = nullptr;
};

constexpr std::intptr_t kSelect = SELECT_ENTITY_SELECT;
constexpr std::intptr_t kAdditive = SELECT_ENTITY_ADDITIVE;

}  // namespace

TEST_F(CaseSceneTest, SelectEntityBits)
{
    t21->SetSelected(true);
    // Type 128 with select and additive: added to the selection.
    EXPECT_TRUE(Scene().SelectByMessage(t11->GetID(), ZT_OBJ_TOOTH | kSelect | kAdditive));
    EXPECT_TRUE(t11->IsSelected());
    EXPECT_TRUE(t21->IsSelected());
    // Without additive: replaces the selection.
    EXPECT_TRUE(Scene().SelectByMessage(t31->GetID(), ZT_OBJ_TOOTH | kSelect));
    EXPECT_TRUE(t31->IsSelected());
    EXPECT_FALSE(t11->IsSelected());
    EXPECT_FALSE(t21->IsSelected());
    // Bit 30 clear deselects the entity; additive keeps the others.
    t11->SetSelected(true);
    EXPECT_TRUE(Scene().SelectByMessage(t31->GetID(), ZT_OBJ_TOOTH | kAdditive));
    EXPECT_FALSE(t31->IsSelected());
    EXPECT_TRUE(t11->IsSelected());
    // Bits 28 and 29 are not part of the type.
    EXPECT_TRUE(Scene().SelectByMessage(upper->GetID(), ZT_OBJ_JAW | (std::intptr_t(3) << 28) | kSelect));
    EXPECT_TRUE(upper->IsSelected());
    EXPECT_FALSE(t11->IsSelected());
    // A bite frame with the additive bit: nothing at all, not even a repaint.
    EXPECT_FALSE(Scene().SelectByMessage(99, ZT_OBJ_BITE_FRAME | kSelect | kAdditive));
    EXPECT_TRUE(upper->IsSelected());
    // Another type without additive deselects everything.
    EXPECT_TRUE(Scene().SelectByMessage(99, ZT_OBJ_BITE_FRAME | kSelect));
    EXPECT_FALSE(upper->IsSelected());
    // -1 deselects everything; an id that does not exist selects nothing.
    gum->SetSelected(true);
    EXPECT_TRUE(Scene().SelectByMessage(-1, 0));
    EXPECT_FALSE(gum->IsSelected());
    EXPECT_TRUE(Scene().SelectByMessage(12345, ZT_OBJ_GUM | kSelect));
    for (ZtEntity* e : model.GetEntities()) EXPECT_FALSE(e->IsSelected());
}

TEST_F(CaseSceneTest, UpdateGumItemFlags)
{
    struct Row
    {
        std::intptr_t flags;
        std::vector<std::string> calls;  // besides the icon
        bool recalc;
    };
    const int id = gum->GetID();
    const Row rows[] = {
        {GUM_ITEM_ADD, {Call("AddEntityItem", id)}, false},
        {GUM_ITEM_DELETE, {Call("DeleteEntityItem", id)}, false},
        {GUM_ITEM_ADD | GUM_ITEM_DELETE, {Call("AddEntityItem", id)}, false},
        {GUM_ITEM_DELETE | GUM_ITEM_TO_RECYCLE_BIN, {Call("DeleteEntityItem", id), "MoveToRecycleBin(" + std::to_string(id) + ",0)"}, true},
        {GUM_ITEM_ADD | GUM_ITEM_FROM_RECYCLE_BIN, {Call("AddEntityItem", id), Call("DeleteRecycledItem", id)}, false},
        {GUM_ITEM_TO_RECYCLE_BIN | GUM_ITEM_FROM_RECYCLE_BIN, {"MoveToRecycleBin(" + std::to_string(id) + ",0)"}, true},
        {0, {}, false},
    };
    for (const Row& r : rows)
    {
        tree.calls.clear();
        gum->SetReCalc(!r.recalc);
        Scene().UpdateGumItem(gum, r.flags);
        std::vector<std::string> expected = r.calls;
        expected.push_back("SetGumItemImage(" + std::to_string(id) + ",1," + (r.recalc ? "1" : "0") + ")");
        EXPECT_EQ(tree.calls, expected) << "flags " << r.flags;
        EXPECT_EQ(gum->NeedReCalc(), r.recalc) << "flags " << r.flags;
    }
    tree.calls.clear();
    Scene().UpdateGumItem(nullptr, GUM_ITEM_ADD);
    EXPECT_TRUE(tree.calls.empty());
}

TEST_F(CaseSceneTest, DeletingTheLastToothOfAJawRecyclesItsDentition)
{
    whole.lower = false;
    ASSERT_TRUE(Scene().MoveToRecycleBin(ZT_OBJ_TOOTH, t31->GetID()));
    EXPECT_EQ(view.extracted, std::vector<ZtTooth*>{t31});
    EXPECT_TRUE(lowerList->IsDeleted());
    EXPECT_TRUE(t31->IsDeleted()) << "the dentition takes its teeth with it";
    EXPECT_TRUE(tree.Has("MoveToRecycleBin(" + std::to_string(lowerList->GetID()) + ",1)"));
    EXPECT_TRUE(whole.lower) << "without its dentition the jaw is whole again";
}

TEST_F(CaseSceneTest, DeletingAnotherToothMarksTheGumAndMovesOnlyThatTooth)
{
    ASSERT_TRUE(Scene().MoveToRecycleBin(ZT_OBJ_TOOTH, t11->GetID()));
    EXPECT_TRUE(t11->IsDeleted());
    EXPECT_FALSE(t21->IsDeleted());
    EXPECT_FALSE(upperList->IsDeleted());
    EXPECT_TRUE(gum->NeedReCalc());
    EXPECT_TRUE(tree.Has("SetGumItemImage(" + std::to_string(gum->GetID()) + ",1,1)"));
    EXPECT_TRUE(tree.Has("DeleteEntityItem(" + std::to_string(t11->GetID()) + ")"));
    // Now t21 is the last live tooth of the upper jaw.
    ASSERT_TRUE(Scene().MoveToRecycleBin(ZT_OBJ_TOOTH, t21->GetID()));
    EXPECT_TRUE(upperList->IsDeleted());
}

TEST_F(CaseSceneTest, RecycleBinByType)
{
    EXPECT_TRUE(Scene().MoveToRecycleBin(ZT_OBJ_BITE_FRAME, 77));
    EXPECT_EQ(tree.calls, std::vector<std::string>{"DeleteEntityItem(77)"});
    EXPECT_FALSE(Scene().MoveToRecycleBin(ZT_OBJ_SKULL, upper->GetID())) << "a type it does not handle";
    EXPECT_FALSE(upper->IsDeleted());
    ASSERT_TRUE(Scene().MoveToRecycleBin(ZT_OBJ_JAW, upper->GetID()));
    EXPECT_TRUE(upper->IsDeleted());
    EXPECT_TRUE(t11->IsDeleted());
    // A missing tooth still goes through the recycle-bin steps, which find nothing.
    tree.calls.clear();
    EXPECT_TRUE(Scene().MoveToRecycleBin(ZT_OBJ_TOOTH, 4242));
    EXPECT_TRUE(tree.Has("DeleteEntityItem(4242)"));
}

TEST_F(CaseSceneTest, RenamingATooth)
{
    EXPECT_TRUE(Scene().SetToothFdi(t11->GetID(), 12));
    EXPECT_EQ(t11->GetFDI(), 12);
    EXPECT_FALSE(Scene().SetToothFdi(t11->GetID(), 21)) << "a sibling carries 21";
    EXPECT_FALSE(Scene().SetToothFdi(t11->GetID(), 10)) << "position 0";
    EXPECT_FALSE(Scene().SetToothFdi(t11->GetID(), 51)) << "not a number the model keeps";
    EXPECT_FALSE(Scene().SetToothFdi(t11->GetID(), -1));
    EXPECT_FALSE(Scene().SetToothFdi(t11->GetID(), 123));
    EXPECT_EQ(t11->GetFDI(), 12);
    EXPECT_FALSE(Scene().SetToothFdi(gum->GetID(), 13)) << "only teeth are renamed";
    EXPECT_FALSE(Scene().SetToothFdi(9999, 13));
    // A tooth of the other jaw, or one in the recycle bin, is no sibling.
    EXPECT_TRUE(Scene().SetToothFdi(t11->GetID(), 31));
    t21->SetDeleted(true);
    EXPECT_TRUE(Scene().SetToothFdi(t11->GetID(), 21));
}

TEST_F(CaseSceneTest, ViewDirectionsAgainstAJawFrame)
{
    // Without a valid frame the table's rotation is used as it stands.
    ZtMatrix r;
    ASSERT_TRUE(Scene().ViewDirectionRotation(VIEWDIR_TOP, r));
    EXPECT_DOUBLE_EQ(r[1][2], -1.0);
    EXPECT_DOUBLE_EQ(r[2][1], 1.0);
    EXPECT_FALSE(Scene().ViewDirectionRotation(7, r));
    EXPECT_FALSE(Scene().ViewDirectionRotation(-1, r));

    // The first jaw's frame, turned: X along world Y, Y along -X.
    upper->SetFrame(ZtFrame(ZtPoint(3, 4, 5), ZtVector(0, 1, 0), ZtVector(-1, 0, 0)));
    ASSERT_TRUE(upper->GetFrame().IsValid());
    for (int dir = VIEWDIR_TOP; dir <= VIEWDIR_ISOMETRIC; ++dir)
    {
        ZtMatrix table;
        ASSERT_TRUE(ViewDirectionRows(dir, table));
        ASSERT_TRUE(Scene().ViewDirectionRotation(dir, r));
        // The jaw's axes land where the table sends the target frame's axes:
        // X onto (0, 0, 1), Y onto (1, 0, 0).
        const ZtVector x = r * upper->GetFrame().DirX();
        const ZtVector y = r * upper->GetFrame().DirY();
        const ZtVector tx = table * ZtVector(0, 0, 1);
        const ZtVector ty = table * ZtVector(1, 0, 0);
        EXPECT_NEAR((x - tx).Magnitude(), 0.0, 1e-9) << "direction " << dir;
        EXPECT_NEAR((y - ty).Magnitude(), 0.0, 1e-9) << "direction " << dir;
    }
    // Front on that case: the view is aligned with the jaw frame, then fitted.
    ASSERT_TRUE(Scene().SetViewDirection(VIEWDIR_FRONT));
    const ZtVector front = view.GetActiveViewRotation() * upper->GetFrame().DirX();
    EXPECT_NEAR((front - ZtVector(0, 0, 1)).Magnitude(), 0.0, 1e-9);
    EXPECT_EQ(view.fits, 1);

    // A later jaw's frame is laid onto X (0, 0, 1), Y (-1, 0, 0).
    upper->GetFrame().Invalidate();
    lower->SetFrame(ZtFrame(ZtPoint(0, 0, 0), ZtVector(1, 0, 0), ZtVector(0, 1, 0)));
    ASSERT_TRUE(Scene().ViewDirectionRotation(VIEWDIR_FRONT, r));
    const ZtVector ly = r * ZtVector(0, 1, 0);
    EXPECT_NEAR((ly - ZtVector(-1, 0, 0)).Magnitude(), 0.0, 1e-9);
}

TEST_F(CaseSceneTest, HidingAJawHidesItsPartsShowingLeavesTheJawMesh)
{
    Scene().ShowJawParts(false, true, false);
    EXPECT_FALSE(gum->IsVisible());
    EXPECT_FALSE(upperList->IsVisible());
    EXPECT_FALSE(t11->IsVisible());
    EXPECT_FALSE(t21->IsVisible());
    EXPECT_TRUE(upper->IsVisible()) << "the jaw mesh is a second call";
    EXPECT_TRUE(t31->IsVisible());
    Scene().ShowJawParts(false, true, true);
    EXPECT_FALSE(upper->IsVisible());
    Scene().ShowJawParts(true, true, false);
    EXPECT_TRUE(t11->IsVisible());
    EXPECT_TRUE(gum->IsVisible());
    EXPECT_FALSE(upper->IsVisible()) << "showing does not show the jaw mesh";
}

TEST_F(CaseSceneTest, WholeJawsFollowTheTeeth)
{
    ZtModel m;
    RecordingTree t;
    ZtJaw* up = AddJaw(m, true);
    ZtJaw* low = AddJaw(m, false);
    AddTooth(m, up, 11);
    WholeJawFlags flags;
    CaseScene scene(m, t, view, flags);
    scene.SetWholeJaws(true, true);
    EXPECT_FALSE(flags.upper);
    EXPECT_FALSE(up->IsVisible()) << "a jaw with cut teeth hides behind them";
    EXPECT_TRUE(flags.lower);
    EXPECT_TRUE(low->IsVisible());
    EXPECT_TRUE(t.Has("SetItemDisplayState(" + std::to_string(up->GetID()) + ",0,0)"));
    scene.SetWholeJaws(false, true);
    EXPECT_TRUE(flags.upper);
    EXPECT_FALSE(up->IsVisible()) << "marked whole, not shown";
    scene.SetWholeJaws(false, false);
    EXPECT_FALSE(low->IsVisible());
}

TEST_F(CaseSceneTest, ShowingAJawFromTheViewBarNeedsThatJaw)
{
    ZtModel onlyLower;
    AddJaw(onlyLower, false);
    WholeJawFlags flags;
    CaseScene scene(onlyLower, tree, view, flags);
    EXPECT_FALSE(scene.ShowJawByView(true, true));
    EXPECT_TRUE(view.calls.empty()) << "nothing changes in the view";
    whole.upper = false;
    EXPECT_TRUE(Scene().ShowJawByView(true, true));
    EXPECT_EQ(view.calls, std::vector<std::string>{"ShowJaw(upper,show,parts)"});
}

TEST_F(CaseSceneTest, DeleteEntityWidensTheLastToothToItsDentition)
{
    const int listId = lowerList->GetID();
    Scene().DeleteEntity(t31->GetID());
    EXPECT_EQ(model.GetEntityByID(listId), nullptr);
    EXPECT_TRUE(tree.Has(Call("DeleteEntityItem", listId)));
    EXPECT_TRUE(tree.Has(Call("DeleteRecycledItem", listId)));
    // Another tooth of the upper jaw: only that tooth goes, and the upper gum must be rebuilt.
    Scene().DeleteEntity(t11->GetID());
    EXPECT_NE(model.GetEntityByID(upperList->GetID()), nullptr);
    EXPECT_TRUE(gum->NeedReCalc());
    const std::size_t before = tree.calls.size();
    Scene().DeleteEntity(424242);
    EXPECT_EQ(tree.calls.size(), before) << "an unknown id does nothing";
}

TEST_F(CaseSceneTest, SortTeethRebuildsTheDentitionItems)
{
    Scene().SortTeeth(true);
    const std::vector<std::string> expected = {
        Call("DeleteEntityItem", upperList->GetID()), Call("AddEntityItem", upperList->GetID()),
        Call("AddEntityItem", t11->GetID()), Call("AddEntityItem", t21->GetID()),
        "ResetRecycledToothLabels(" + std::to_string(upperList->GetID()) + ",1)"};
    EXPECT_EQ(tree.calls, expected);
    tree.calls.clear();
    t31->SetDeleted(true);
    Scene().SortTeeth(false);
    EXPECT_TRUE(tree.calls.empty()) << "no live lower tooth";
}

// A page closes: what it hid shows again; a gum built on the page (and hidden
// by it while it showed the other jaw) shows as its jaw's teeth were shown.
TEST_F(CaseSceneTest, AClosingPageGivesBackTheDisplayAndShowsTheGumsItBuilt)
{
    lower->SetVisible(false);
    const PageDisplayRecord record = Scene().RecordDisplay();
    ZtGum* lowerGum = AddGum(model, lower);
    // The page showed the lower jaw alone, then the upper jaw alone.
    for (ZtEntity* e : model.GetEntities()) e->SetVisible(false);
    Scene().RestoreDisplay(record);
    EXPECT_TRUE(gum->IsVisible()) << "the gum the case had, as it was";
    EXPECT_TRUE(lowerGum->IsVisible()) << "the gum built on the page, as its teeth";
    EXPECT_TRUE(t11->IsVisible());
    EXPECT_TRUE(t31->IsVisible());
    EXPECT_FALSE(lower->IsVisible()) << "a jaw shown through its teeth stays hidden";

    // Teeth that were hidden when the page opened keep a new gum hidden too.
    lowerList->SetVisible(false);
    model.DelEntityByID(lowerGum->GetID());
    const PageDisplayRecord hidden = Scene().RecordDisplay();
    ZtGum* again = AddGum(model, lower);
    again->SetVisible(true);
    Scene().RestoreDisplay(hidden);
    EXPECT_FALSE(again->IsVisible());
}
