// The model tree's rules on a case model, without a display: the order of
// the items, the recycle bin, restoring with what hangs on an object, the
// check boxes, the labels and renaming, the context menu and the selection
// set. The main window's side of the messages is the real CaseScene.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaseFixtures.h"
#include "CaseScene.h"
#include "ModelTree.h"

using namespace casefx;

namespace {

// The main window as the tree sees it: the user messages go to CaseScene,
// the restore back to the tree, as the windows route them.
class TreeHost : public ModelTreeHost
{
public:
    // The model is declared before the tree, so it already exists when the tree is built with this
    // host. The tree reaches the model only through GetModel below.
    ZtModel model;
    // The tree gets this host, so every override below is what the tree sees as the main window.
    ModelTree tree{this};
    RecordingView view;
    // Whole-jaw flags are written by CaseScene through SetWholeJaws. The restore test reads the
    // upper flag back.
    WholeJawFlags whole;
    // Object types reported as pickable. Tests narrow this list so that clicks and right clicks
    // are refused; with only ZT_OBJ_NONE in it, no menu opens.
    std::vector<std::uint64_t> filter{ZT_OBJ_JAW, ZT_OBJ_TOOTH, ZT_OBJ_GUM, ZT_OBJ_DENTITION};
    bool multiSel = true;
    bool pageOpen = false;
    // The reply given to every question box, so a test can refuse a deletion.
    bool answer = true;
    // Messages sent to the main window, in the order they were sent. Tests compare the first
    // entry, the last entry or the whole log.
    std::vector<std::string> calls;
    // Texts of question and plain message boxes, so a test can check that a box was shown without
    // a display.
    std::vector<std::string> boxes;
    std::vector<ZtEntity*> pageSelected;
    // One entry per visibility notification, holding the entities named in it. A single click that
    // changes three entities still makes one entry.
    std::vector<std::vector<ZtEntity*>> visibilityChanges;

    // Builds a new CaseScene over the same model, tree, view and flags on each call. Tests can
    // therefore call Scene() repeatedly and still work on one case.
    CaseScene Scene() { return CaseScene(model, tree, view, whole); }

    ZtModel* GetModel() override { return &model; }
    bool IsPageOpen() override { return pageOpen; }
    void DoSelectOnPage(ZtEntity* e) override { pageSelected.push_back(e); }
    std::vector<std::uint64_t> GetSelectType() override { return filter; }
    bool IsAllowMultiSel() override { return multiSel; }
    void OnEntitiesVisibilityChanged(const std::vector<ZtEntity*>& e) override { visibilityChanges.push_back(e); }
    // The tree's request is routed through the scene, as the main window does, rather than handled
    // by the tree itself.
    void SetWholeJaws(bool fromTeeth, bool w) override { Scene().SetWholeJaws(fromTeeth, w); }
    void CancelExtractedTooth(ZtTooth* t) override { calls.push_back("CancelExtractedTooth " + std::to_string(t->GetID())); }
    void SetShowToothFDI(bool show) override { calls.push_back(std::string("SetShowToothFDI ") + (show ? "1" : "0")); }
    // Logs the message first and then moves the entity to the bin through the scene. That move is
    // what changes the tree's rows in the delete test.
    void SendDeleteEntity(int type, int id) override
    {
        calls.push_back("WM_DELETE_ENTITY " + std::to_string(type) + " " + std::to_string(id));
        Scene().MoveToRecycleBin(std::uint64_t(type), id);
    }
    void SendSetToothFdi(int id, int fdi) override
    {
        calls.push_back("WM_SET_TOOTH_FDI " + std::to_string(id) + " " + std::to_string(fdi));
        // The FDI change goes through the scene, so the model and the tree are updated by the
        // scene's own path.
        Scene().SetToothFdi(id, fdi);
    }
    // The restore message goes straight back to the tree. Note the order: id first, then type,
    // matching OnRestoreEntity's own order.
    void SendRestoreEntity(int id, int type) override { tree.OnRestoreEntity(id, std::uint64_t(type)); }
    bool AskQuestion(const std::string& text) override
    {
        // Every question is recorded even when the answer is no, so a refused delete still leaves
        // its text in boxes.
        boxes.push_back(text);
        return answer;
    }
    void ShowPlainMessage(const std::string& text) override { boxes.push_back(text); }
};

// The items as text: label, children in brackets.
std::string Shape(const std::vector<std::unique_ptr<ModelTreeItem>>& items)
{
    // Puts commas only between siblings and brackets only around non-empty children. For example,
    // an upper jaw whose dentition holds tooth 11 gives "上牙颌[牙列[11]]".
    std::string s;
    for (const auto& i : items)
    {
        if (!s.empty()) s += ",";
        s += i->label;
        if (!i->children.empty()) s += "[" + Shape(i->children) + "]";
    }
    return s;
}

// A case of two jaws, each with its dentition, teeth and gum, in the order a
// case file gives them, filled into the tree the way the main window does.
struct TwoJaws
{
    ZtJaw* upper;
    ZtJaw* lower;
    ZtToothList* upperTeeth;
    ZtToothList* lowerTeeth;
    ZtTooth* t11;
    ZtTooth* t21;
    ZtTooth* t31;
    ZtGum* upperGum;
    ZtGum* lowerGum;
};

// Entities are created in file order: jaws, then dentitions, then teeth with 21 before 11, then
// gums. The tree still shows gum before dentition and 11 before 21, so the tests see the tree's
// own ordering.
TwoJaws MakeCase(TreeHost& h)
{
    // Value-initialised, so any pointer left unset is null.
    TwoJaws c{};
    c.upper = AddJaw(h.model, true);
    c.lower = AddJaw(h.model, false);
    c.upperTeeth = AddDentition(h.model, c.upper);
    c.lowerTeeth = AddDentition(h.model, c.lower);
    c.t21 = AddTooth(h.model, c.upper, 21);
    c.t11 = AddTooth(h.model, c.upper, 11);
    c.t31 = AddTooth(h.model, c.lower, 31);
    c.upperGum = AddGum(h.model, c.upper);
    c.lowerGum = AddGum(h.model, c.lower);
    // Rows are added in the model's order, with each parent before its children.
    for (ZtEntity* e : h.model.GetEntities()) h.tree.AddEntityItem(e);
    return c;
}

// Searches from the tree's root item by entity id. Rows inside the bin are looked up with BinItem
// instead.
HTREEITEM Item(TreeHost& h, const ZtEntity* e) { return h.tree.FindItemByEntityId(h.tree.GetRootItem(), e->GetID()); }

HTREEITEM BinItem(TreeHost& h, const ZtEntity* e, std::uint64_t type, bool upper)
{
    // The tests call this only for entities already moved to the bin and expect a non-null row
    // back.
    return h.tree.FindOrCreateRecycleItem(e->GetID(), type, upper, false);
}

}  // namespace

// ---------------------------------------------------------------- insertion order

TEST(ModelTreeItems, JawsGumsDentitionsAndTeethTakeTheirFixedPlaces)
{
    TreeHost h;
    // Entities are added out of order on purpose: the lower jaw first, and the upper dentition
    // before the lower one. The expected shape shows the fixed places regardless of that order.
    ZtJaw* lower = AddJaw(h.model, false);
    ZtJaw* upper = AddJaw(h.model, true);
    ZtToothList* lowerTeeth = AddDentition(h.model, lower);
    ZtToothList* upperTeeth = AddDentition(h.model, upper);
    ASSERT_TRUE(h.tree.AddEntity(lower));
    ASSERT_TRUE(h.tree.AddEntity(upper));
    ASSERT_TRUE(h.tree.AddEntity(upperTeeth));
    ASSERT_TRUE(h.tree.AddEntity(lowerTeeth));
    // FDI -1 is a tooth without a number; its row is labelled as unnamed and is placed after the
    // numbered teeth. The numbered upper teeth come out as 18, 11, 21, 28, that is quadrant 1 from
    // the back to the midline, then quadrant 2 outwards.
    for (int fdi : {21, 11, -1, 18, 28})
        EXPECT_TRUE(h.tree.AddEntity(AddTooth(h.model, upper, fdi))) << fdi;
    EXPECT_TRUE(h.tree.AddEntity(AddTooth(h.model, lower, 31)));
    EXPECT_TRUE(h.tree.AddEntity(AddTooth(h.model, lower, 41)));
    ZtGum* gum = AddGum(h.model, upper);
    // The gum is marked for recalculation before its row exists, so the row takes the
    // recalculation icon when it is created.
    gum->SetReCalc(true);
    EXPECT_TRUE(h.tree.AddEntity(gum));

    EXPECT_EQ(Shape(h.tree.RootItems()), "上牙颌[牙龈,牙列[18,11,21,28,未命名]],下牙颌[牙列[41,31]]");
    EXPECT_EQ(Item(h, gum)->image, TREE_ICON_GUM_RECALC);
    EXPECT_EQ(Item(h, upper)->image, TREE_ICON_UPPER_JAW);
    EXPECT_EQ(Item(h, lowerTeeth)->image, TREE_ICON_LOWER_DENTITION);
    // New rows start expanded and checked.
    EXPECT_TRUE(Item(h, upper)->expanded);
    EXPECT_TRUE(Item(h, upperTeeth)->checked);
}

TEST(ModelTreeItems, RefusesSecondsAndOrphans)
{
    TreeHost h;
    ZtJaw* upper = AddJaw(h.model, true);
    ZtJaw* lower = AddJaw(h.model, false);
    ZtToothList* dentition = AddDentition(h.model, upper);
    ZtGum* gum = AddGum(h.model, upper);
    // Each refusal returns false and adds no row, so only the upper jaw, its dentition and its gum
    // are counted at the end.
    EXPECT_FALSE(h.tree.AddEntity(dentition)) << "the jaw's item must exist first";
    ASSERT_TRUE(h.tree.AddEntity(upper));
    EXPECT_FALSE(h.tree.AddEntity(AddTooth(h.model, upper, 11))) << "no dentition item yet";
    ASSERT_TRUE(h.tree.AddEntity(dentition));
    ASSERT_TRUE(h.tree.AddEntity(gum));
    EXPECT_FALSE(h.tree.AddEntity(AddJaw(h.model, true))) << "a second upper jaw";
    EXPECT_FALSE(h.tree.AddEntity(AddDentition(h.model, upper)));
    EXPECT_FALSE(h.tree.AddEntity(AddGum(h.model, upper)));
    EXPECT_FALSE(h.tree.AddEntity(AddTooth(h.model, lower, 31))) << "the lower jaw has no item";
    EXPECT_EQ(h.tree.CountItems(), 3u);
}

TEST(ModelTreeItems, RecycleBinStaysLast)
{
    TreeHost h;
    ZtJaw* upper = AddJaw(h.model, true);
    h.tree.AddEntity(upper);
    // The jaw is moved to the bin before the lower jaw's row is added. The bin root must still end
    // up after the new jaw.
    h.Scene().MoveToRecycleBin(ZT_OBJ_JAW, upper->GetID());
    ZtJaw* lower = AddJaw(h.model, false);
    h.tree.AddEntity(lower);
    EXPECT_EQ(Shape(h.tree.RootItems()), "下牙颌,回收站[上牙颌]");
    EXPECT_EQ(h.tree.RootItems().back()->image, TREE_ICON_RECYCLE_BIN);
    // A row inside the bin uses the icon that follows its normal icon.
    EXPECT_EQ(h.tree.RootItems().back()->children[0]->image, TREE_ICON_UPPER_JAW + 1);
}

// ---------------------------------------------------------------- recycle bin

TEST(ModelTreeRecycleBin, JawWithChildrenTakesGumDentitionAndTeeth)
{
    TreeHost h;
    TwoJaws c = MakeCase(h);
    // Moving a jaw takes its gum, its dentition and all its teeth into the bin with it, so the
    // lower jaw becomes the first root.
    h.Scene().MoveToRecycleBin(ZT_OBJ_JAW, c.upper->GetID());
    EXPECT_EQ(Shape(h.tree.RootItems()), "下牙颌[牙龈,牙列[31]],回收站[上牙颌[牙龈,牙列[11,21]]]");
    HTREEITEM binTooth = BinItem(h, c.t11, ZT_OBJ_TOOTH, true);
    ASSERT_NE(binTooth, nullptr);
    // Rows under the bin carry the inRecycleBin flag in their data.
    EXPECT_TRUE(binTooth->data->inRecycleBin);
    EXPECT_EQ(BinItem(h, c.upperGum, ZT_OBJ_GUM, true)->image, TREE_ICON_GUM + 1);
    EXPECT_EQ(BinItem(h, c.upperTeeth, ZT_OBJ_DENTITION, true)->image, TREE_ICON_UPPER_DENTITION + 1);
}

TEST(ModelTreeRecycleBin, BareJawAloneAndTeethInArchOrder)
{
    TreeHost h;
    ZtJaw* upper = AddJaw(h.model, true);
    h.tree.AddEntity(upper);
    ZtJaw* lower = AddJaw(h.model, false);
    ZtToothList* d = AddDentition(h.model, lower);
    ZtTooth* t31 = AddTooth(h.model, lower, 31);
    ZtTooth* t42 = AddTooth(h.model, lower, 42);
    ZtTooth* t41 = AddTooth(h.model, lower, 41);
    AddTooth(h.model, lower, 32);
    // The lower jaw and its dentition are added by hand, because the upper jaw's row already
    // exists. Teeth follow in the model's order: 31, 42, 41, 32.
    for (ZtEntity* e : {static_cast<ZtEntity*>(lower), static_cast<ZtEntity*>(d)}) h.tree.AddEntity(e);
    for (ZtTooth* t : h.model.GetTeeth()) h.tree.AddEntity(t);

    h.Scene().MoveToRecycleBin(ZT_OBJ_JAW, upper->GetID());
    // The teeth are moved in the order 31, 42, 41, yet the bin lists them as 42, 41, 31. The bin
    // builds a lower jaw and dentition path for them and sorts them like the live arch; the upper
    // jaw has no children and goes into the bin alone.
    for (ZtTooth* t : {t31, t42, t41}) h.Scene().MoveToRecycleBin(ZT_OBJ_TOOTH, t->GetID());
    EXPECT_EQ(Shape(h.tree.RootItems()), "下牙颌[牙列[32]],回收站[上牙颌,下牙颌[牙列[42,41,31]]]");
}

TEST(ModelTreeRecycleBin, BinRootIsNoEntityItem)
{
    TreeHost h;
    TwoJaws c = MakeCase(h);
    // The upper jaw has id 1, the same id as the bin root. Selection sync and deletion by id must
    // still find the jaw's row and not the bin root.
    ASSERT_EQ(c.upper->GetID(), 1) << "the case's first entity carries the bin root's id";
    h.Scene().MoveToRecycleBin(ZT_OBJ_TOOTH, c.t31->GetID());
    c.upper->SetSelected(true);
    h.tree.SyncSelectionFromScene();
    EXPECT_EQ(h.tree.GetSelectionSet(), std::vector<HTREEITEM>{Item(h, c.upper)});
    // The second delete finds nothing further to remove: the bin root stays, as the expected shape
    // shows.
    h.tree.DeleteEntityItem(c.upper->GetID());
    h.tree.DeleteEntityItem(c.upper->GetID());
    // The lower dentition went to the bin with its last tooth, 31, so only the lower gum is left
    // live.
    EXPECT_EQ(Shape(h.tree.RootItems()), "下牙颌[牙龈],回收站[下牙颌[牙列[31]]]");
}

TEST(ModelTreeRecycleBin, DeletingForGoodRemovesEmptyLevels)
{
    TreeHost h;
    TwoJaws c = MakeCase(h);
    // Once the dentition is in the bin, deleting it for good also removes the bin's now-empty
    // lower jaw level and the bin root.
    h.Scene().MoveToRecycleBin(ZT_OBJ_TOOTH, c.t31->GetID());  // the lower jaw's last tooth: its dentition goes
    EXPECT_EQ(Shape(h.tree.RootItems()), "上牙颌[牙龈,牙列[11,21]],下牙颌[牙龈],回收站[下牙颌[牙列[31]]]");
    h.Scene().DeleteEntity(c.lowerTeeth->GetID());
    EXPECT_EQ(Shape(h.tree.RootItems()), "上牙颌[牙龈,牙列[11,21]],下牙颌[牙龈]");
}

// ---------------------------------------------------------------- restore

TEST(ModelTreeRestore, ToothRestoresDeletedDentitionAndJawFirst)
{
    TreeHost h;
    TwoJaws c = MakeCase(h);
    h.Scene().MoveToRecycleBin(ZT_OBJ_JAW, c.upper->GetID());
    // The caret row selects what the restore command acts on; here it is the tooth inside the bin.
    h.tree.SetCaretItem(BinItem(h, c.t11, ZT_OBJ_TOOTH, true));
    h.tree.OnCommand(ID_TREE_RESTORE);

    EXPECT_FALSE(c.upper->IsDeleted());
    EXPECT_FALSE(c.upperTeeth->IsDeleted());
    EXPECT_FALSE(c.t11->IsDeleted());
    // Only the restored tooth's path comes back. Its sibling 21 and the gum stay in the bin.
    EXPECT_TRUE(c.t21->IsDeleted());
    EXPECT_TRUE(c.upperGum->IsDeleted());
    EXPECT_TRUE(c.upperGum->NeedReCalc()) << "the gum of the restored tooth's side is marked";
    EXPECT_EQ(BinItem(h, c.upperGum, ZT_OBJ_GUM, true)->image, TREE_ICON_GUM_RECALC);
    EXPECT_EQ(Shape(h.tree.RootItems()), "上牙颌[牙列[11]],下牙颌[牙龈,牙列[31]],回收站[上牙颌[牙龈,牙列[21]]]");
    // Restoring a tooth first asks the main window to cancel its extraction.
    EXPECT_EQ(h.calls.front(), "CancelExtractedTooth " + std::to_string(c.t11->GetID()));
    EXPECT_FALSE(h.whole.upper) << "the jaw with a live tooth is shown through its parts";
}

TEST(ModelTreeRestore, JawRestoresGumDentitionAndEveryTooth)
{
    TreeHost h;
    TwoJaws c = MakeCase(h);
    h.Scene().MoveToRecycleBin(ZT_OBJ_JAW, c.upper->GetID());
    h.tree.SetCaretItem(BinItem(h, c.upper, ZT_OBJ_JAW, true));
    h.tree.OnCommand(ID_TREE_RESTORE);
    for (ZtEntity* e : h.model.GetEntities()) EXPECT_FALSE(e->IsDeleted()) << e->GetID();
    EXPECT_EQ(Shape(h.tree.RootItems()), "上牙颌[牙龈,牙列[11,21]],下牙颌[牙龈,牙列[31]]");
    EXPECT_EQ(Item(h, c.upperGum)->image, TREE_ICON_GUM_RECALC);
}

TEST(ModelTreeRestore, ToothMarksGumAndShowsHiddenDentitionOnlyWhenNoToothIsHidden)
{
    struct Case
    {
        bool otherHidden;
        bool dentitionShown;
    };
    // Table of two cases: with tooth 21 visible, the hidden dentition is shown again on restore;
    // with 21 hidden, it stays hidden.
    for (const Case& k : {Case{false, true}, Case{true, false}})
    {
        TreeHost h;
        TwoJaws c = MakeCase(h);
        h.Scene().MoveToRecycleBin(ZT_OBJ_TOOTH, c.t11->GetID());
        // The recalculation mark is cleared first, so the expectation below proves that the
        // restore sets it again.
        c.upperGum->SetReCalc(false);
        c.upperTeeth->SetVisible(false);
        c.t21->SetVisible(!k.otherHidden);
        h.tree.SetCaretItem(BinItem(h, c.t11, ZT_OBJ_TOOTH, true));
        h.tree.OnCommand(ID_TREE_RESTORE);
        EXPECT_EQ(c.upperTeeth->IsVisible(), k.dentitionShown) << k.otherHidden;
        EXPECT_TRUE(c.upperGum->NeedReCalc());
        EXPECT_EQ(Item(h, c.upperGum)->image, TREE_ICON_GUM_RECALC);
        EXPECT_EQ(Shape(h.tree.RootItems()), "上牙颌[牙龈,牙列[11,21]],下牙颌[牙龈,牙列[31]]");
    }
}

TEST(ModelTreeRestore, MainWindowRestoreBeforeToothCut)
{
    TreeHost h;
    TwoJaws c = MakeCase(h);
    h.Scene().MoveToRecycleBin(ZT_OBJ_TOOTH, c.t21->GetID());
    h.Scene().MoveToRecycleBin(ZT_OBJ_TOOTH, c.t31->GetID());
    // The callback accepts any text and returns true. Every tooth in the bin comes back, and so
    // does the lower dentition that left with tooth 31.
    EXPECT_TRUE(h.Scene().RestoreRecycleBinForToothCut([](const std::string&) { return true; }));
    for (ZtTooth* t : h.model.GetTeeth()) EXPECT_FALSE(t->IsDeleted());
    EXPECT_EQ(Shape(h.tree.RootItems()), "上牙颌[牙龈,牙列[11,21]],下牙颌[牙龈,牙列[31]]");
}

// ---------------------------------------------------------------- check boxes

TEST(ModelTreeCheckBoxes, ToothAndDentitionFollowEachOther)
{
    TreeHost h;
    TwoJaws c = MakeCase(h);
    HTREEITEM t11 = Item(h, c.t11);
    HTREEITEM dentition = Item(h, c.upperTeeth);

    // True means the press is on the check box. Hiding the only checked-off tooth also unchecks
    // and hides its dentition, but the notification names only the tooth.
    h.tree.OnClick(t11, true);  // uncheck
    EXPECT_FALSE(t11->checked);
    EXPECT_FALSE(c.t11->IsVisible());
    EXPECT_FALSE(dentition->checked);
    EXPECT_FALSE(c.upperTeeth->IsVisible());
    EXPECT_EQ(dentition->image, TREE_ICON_UPPER_DENTITION + 1);
    ASSERT_EQ(h.visibilityChanges.size(), 1u);
    EXPECT_EQ(h.visibilityChanges[0], std::vector<ZtEntity*>{c.t11});

    // Checking the last unchecked tooth of a dentition checks the dentition again.
    h.tree.OnClick(t11, true);  // the last unchecked tooth checked again
    EXPECT_TRUE(dentition->checked);
    EXPECT_TRUE(c.upperTeeth->IsVisible());
    EXPECT_TRUE(c.t11->IsVisible());

    h.tree.OnClick(dentition, true);  // the dentition takes its teeth with it
    EXPECT_FALSE(dentition->checked);
    for (ZtTooth* t : {c.t11, c.t21}) EXPECT_FALSE(t->IsVisible());
    EXPECT_FALSE(Item(h, c.t21)->checked);
    EXPECT_TRUE(c.t31->IsVisible());
    // The notification holds the dentition plus its two upper teeth, which makes three. Tooth 31
    // of the other jaw is untouched.
    EXPECT_EQ(h.visibilityChanges.back().size(), 3u);
}

TEST(ModelTreeCheckBoxes, JawNotShownWholeIgnoresClick)
{
    TreeHost h;
    TwoJaws c = MakeCase(h);
    // With the last flag false, the jaw's row shows the following icon and its check box ignores
    // clicks: no change and no notification.
    h.tree.SetItemDisplayState(c.upper->GetID(), true, false);
    HTREEITEM jaw = Item(h, c.upper);
    EXPECT_EQ(jaw->image, TREE_ICON_UPPER_JAW + 1);
    h.tree.OnClick(jaw, true);
    EXPECT_TRUE(jaw->checked);
    EXPECT_TRUE(c.upper->IsVisible());
    EXPECT_TRUE(h.visibilityChanges.empty());

    // With both flags true, the same click unchecks and hides the jaw.
    h.tree.SetItemDisplayState(c.upper->GetID(), true, true);
    h.tree.OnClick(jaw, true);
    EXPECT_FALSE(jaw->checked);
    EXPECT_FALSE(c.upper->IsVisible());
}

TEST(ModelTreeCheckBoxes, SceneVisibilityAndSiblingsReachTheBoxes)
{
    TreeHost h;
    TwoJaws c = MakeCase(h);
    c.lowerGum->SetVisible(false);
    // The tree pulls visibility from the model. A hidden gum becomes unchecked and takes the
    // following icon.
    h.tree.SyncVisibilityFromScene();
    EXPECT_FALSE(Item(h, c.lowerGum)->checked);
    EXPECT_EQ(Item(h, c.lowerGum)->image, TREE_ICON_GUM + 1);
    // Through the scene, the upper jaw's gum, dentition and tooth rows are unchecked, while the
    // jaw's own row stays checked.
    h.Scene().ShowJawParts(false, true, false);
    for (const ZtEntity* e : {static_cast<ZtEntity*>(c.upperGum), static_cast<ZtEntity*>(c.upperTeeth),
                              static_cast<ZtEntity*>(c.t11)})
        EXPECT_FALSE(Item(h, e)->checked) << e->GetID();
    EXPECT_TRUE(Item(h, c.upper)->checked);
}

// ---------------------------------------------------------------- labels

TEST(ModelTreeLabels, RenameRules)
{
    struct Case
    {
        const char* text;
        bool accepted;
        const char* box;  // nullptr: refused or accepted without a word
    };
    // Each case runs on a fresh case whose tooth being renamed is 11. One digit, 50, a leading
    // zero, a letter and a full-width digit get the bad-number box. 11 (its own number) and 21 (a
    // sibling's) get the duplicate box. 123 and the empty text are refused silently, and 19 is
    // accepted silently.
    const Case cases[] = {
        {"5", false, kTreeBadToothNumber},   {"50", false, kTreeBadToothNumber},
        {"07", false, kTreeBadToothNumber},  {"1a", false, kTreeBadToothNumber},
        {"19", true, nullptr},               {"11", false, kTreeDuplicateNumber},
        {"21", false, kTreeDuplicateNumber}, {"123", false, nullptr},
        {"", false, nullptr},                {"１", false, kTreeBadToothNumber},
    };
    for (const Case& k : cases)
    {
        TreeHost h;
        TwoJaws c = MakeCase(h);
        HTREEITEM item = Item(h, c.t11);
        EXPECT_EQ(h.tree.EndLabelEdit(item, k.text), k.accepted) << k.text;
        EXPECT_EQ(item->label, k.accepted ? k.text : "11") << k.text;
        // On acceptance the tooth's FDI takes the number typed, for example "19" gives 19; on
        // refusal it stays 11.
        EXPECT_EQ(c.t11->GetFDI(), k.accepted ? std::atoi(k.text) : 11) << k.text;
        EXPECT_EQ(h.boxes, k.box ? std::vector<std::string>{k.box} : std::vector<std::string>{}) << k.text;
    }
}

TEST(ModelTreeLabels, OnlyTeethAreRenamedAndTheLabelFollowsTheTooth)
{
    TreeHost h;
    TwoJaws c = MakeCase(h);
    // A jaw row refuses any new label and keeps its own.
    EXPECT_FALSE(h.tree.EndLabelEdit(Item(h, c.upper), "18"));
    EXPECT_EQ(Item(h, c.upper)->label, "上牙颌");
    // A deciduous 21 is shown as 61; "21" is free among the labels, but the
    // main window keeps 11's number, so the label stays.
    c.t21->SetToothKind(TOOTH_KIND_DECIDUOUS);
    // The deciduous labels appear only after the label rules are applied.
    h.tree.ApplyToothLabelRules();
    EXPECT_EQ(Item(h, c.t21)->label, "61");
    EXPECT_FALSE(h.tree.EndLabelEdit(Item(h, c.t11), "21"));
    EXPECT_EQ(Item(h, c.t11)->label, "11");
    EXPECT_EQ(c.t11->GetFDI(), 11);
}

TEST(ModelTreeLabels, KindRuleOfToothRows)
{
    TreeHost h;
    TwoJaws c = MakeCase(h);
    // The unnamed tooth is made deciduous too, yet its label stays the unnamed label after the
    // rules run.
    ZtTooth* unnamed = AddTooth(h.model, c.lower, -1);
    h.tree.AddEntity(unnamed);
    unnamed->SetToothKind(TOOTH_KIND_DECIDUOUS);
    h.tree.SetCaretItem(Item(h, c.t31));
    // Kind commands act on the caret tooth; 31 made deciduous is labelled 71.
    h.tree.OnCommand(ID_TREE_KIND_DECIDUOUS);
    h.tree.ApplyToothLabelRules();
    EXPECT_EQ(Item(h, c.t31)->label, "71");
    EXPECT_EQ(Item(h, unnamed)->label, "未命名");
    h.tree.OnCommand(ID_TREE_KIND_DECIDUOUS);  // the same kind again: a normal tooth
    EXPECT_EQ(c.t31->GetToothKind(), TOOTH_KIND_NORMAL);
    h.tree.ApplyToothLabelRules();
    EXPECT_EQ(Item(h, c.t31)->label, "31");
    // Turning the tooth back to normal sends SetShowToothFDI with 0 as the last message.
    EXPECT_EQ(h.calls.back(), "SetShowToothFDI 0");

    h.tree.OnCommand(ID_TREE_KIND_IMPLANT);
    // ToothKindOf reads the kind through the row. Choosing the same kind a second time returns the
    // tooth to normal, as with deciduous.
    EXPECT_EQ(h.tree.ToothKindOf(Item(h, c.t31)), TOOTH_KIND_IMPLANT);
    h.tree.OnCommand(ID_TREE_KIND_IMPLANT);
    EXPECT_EQ(c.t31->GetToothKind(), TOOTH_KIND_NORMAL);
}

// ---------------------------------------------------------------- context menu and commands

TEST(ModelTreeMenu, MenusByItemPageAndKind)
{
    TreeHost h;
    TwoJaws c = MakeCase(h);
    // A porcelain tooth gives a tooth menu of five entries. The third is disabled, the fourth is
    // checked and the fifth is disabled.
    c.t11->SetToothKind(TOOTH_KIND_PORCELAIN);
    auto menu = h.tree.OnRButtonDown(Item(h, c.t11));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->id, IDR_TREE_TOOTH);
    ASSERT_EQ(menu->entries.size(), 5u);
    EXPECT_TRUE(menu->entries[0].enabled);
    EXPECT_FALSE(menu->entries[2].enabled) << "种植牙 on a crown";
    EXPECT_TRUE(menu->entries[3].checked);
    EXPECT_FALSE(menu->entries[4].enabled);
    EXPECT_EQ(h.tree.GetCaretItem(), Item(h, c.t11));
    // The right click also moves the caret to the row and makes the tooth the only selection.
    EXPECT_TRUE(c.t11->IsSelected()) << "a right click selects the item alone";

    EXPECT_EQ(h.tree.OnRButtonDown(Item(h, c.upperGum))->id, IDR_TREE_GUM);
    EXPECT_EQ(h.tree.OnRButtonDown(Item(h, c.upperTeeth))->id, IDR_TREE_DENTITION);
    h.Scene().MoveToRecycleBin(ZT_OBJ_TOOTH, c.t21->GetID());
    // A tooth is moved first so that the bin root exists. Right-clicking the bin root gives no
    // menu.
    EXPECT_FALSE(h.tree.OnRButtonDown(h.tree.RootItems().back().get())) << "the bin root has no menu";

    // With the page open, the bin's restore entry and the live jaw's first entry are shown but
    // disabled.
    h.pageOpen = true;
    menu = h.tree.OnRButtonDown(BinItem(h, c.t21, ZT_OBJ_TOOTH, true));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->id, IDR_TREE_RESTORE);
    EXPECT_FALSE(menu->entries[0].enabled);
    EXPECT_EQ(menu->entries[0].text, "还原");
    menu = h.tree.OnRButtonDown(Item(h, c.upper));
    EXPECT_FALSE(menu->entries[0].enabled);

    // With nothing pickable there is no menu, and the caret stays on the last right-clicked row,
    // the upper jaw.
    h.filter = {ZT_OBJ_NONE};
    EXPECT_FALSE(h.tree.OnRButtonDown(Item(h, c.t11)));
    EXPECT_EQ(h.tree.GetCaretItem(), Item(h, c.upper)) << "picking off: nothing happens";
}

TEST(ModelTreeMenu, DeleteAsksEveryTime)
{
    TreeHost h;
    TwoJaws c = MakeCase(h);
    h.tree.SetCaretItem(Item(h, c.t21));
    h.answer = false;
    // With the answer no, the question is still asked, but nothing is sent.
    h.tree.OnCommand(ID_TREE_DELETE_TOOTH);
    EXPECT_TRUE(h.calls.empty());
    h.answer = true;
    h.tree.OnCommand(ID_TREE_DELETE_TOOTH);
    EXPECT_EQ(h.boxes, (std::vector<std::string>{kTreeAskDelete, kTreeAskDelete}));
    ASSERT_EQ(h.calls.size(), 1u);
    // The recorded type is the number the host received for a tooth, followed by the tooth's id.
    EXPECT_EQ(h.calls[0], "WM_DELETE_ENTITY 128 " + std::to_string(c.t21->GetID()));
    // The caret is cleared because its row moved into the bin.
    EXPECT_EQ(h.tree.GetCaretItem(), nullptr) << "the caret item left with its row";
    EXPECT_EQ(Shape(h.tree.RootItems()), "上牙颌[牙龈,牙列[11]],下牙颌[牙龈,牙列[31]],回收站[上牙颌[牙列[21]]]");
}

// ---------------------------------------------------------------- selection

TEST(ModelTreeSelection, ClicksPushTheSetToTheScene)
{
    TreeHost h;
    TwoJaws c = MakeCase(h);
    // OnLButtonDown returns true when the press is taken, and OnClick then finishes it. The second
    // flag is Ctrl.
    EXPECT_TRUE(h.tree.OnLButtonDown(Item(h, c.t11), false, false));
    h.tree.OnClick(Item(h, c.t11), false);
    EXPECT_TRUE(c.t11->IsSelected());
    EXPECT_EQ(h.tree.GetCaretItem(), Item(h, c.t11));

    h.tree.OnLButtonDown(Item(h, c.t31), false, true);
    EXPECT_TRUE(c.t11->IsSelected());
    EXPECT_TRUE(c.t31->IsSelected());
    // Ctrl-clicking a row already in the set removes it, so only 31 remains.
    h.tree.OnLButtonDown(Item(h, c.t11), false, true);  // Ctrl toggles
    EXPECT_FALSE(c.t11->IsSelected());

    // The gum is marked selected directly in the model, outside the tree's set. The next push from
    // the tree clears it.
    c.upperGum->SetSelected(true);  // stale in the scene: the push corrects it
    h.tree.OnLButtonDown(Item(h, c.upperTeeth), false, true);
    // After the Ctrl press on the dentition row, the set still holds only tooth 31, and the
    // dentition is not selected in the model.
    EXPECT_EQ(h.tree.GetSelectionSet(), std::vector<HTREEITEM>{Item(h, c.t31)});
    EXPECT_FALSE(c.upperGum->IsSelected());
    EXPECT_FALSE(c.upperTeeth->IsSelected());

    // Without multiple selection, Ctrl still clicks the new row but replaces the set instead of
    // adding to it.
    h.multiSel = false;
    h.tree.OnLButtonDown(Item(h, c.t21), false, true);
    EXPECT_EQ(h.tree.GetSelectionSet(), std::vector<HTREEITEM>{Item(h, c.t21)});
}

TEST(ModelTreeSelection, FilterSwallowsTheClick)
{
    TreeHost h;
    TwoJaws c = MakeCase(h);
    h.tree.OnLButtonDown(Item(h, c.t11), false, false);
    h.tree.OnClick(Item(h, c.t11), false);
    // With only jaws pickable, a tooth press returns false and leaves the caret and the selection
    // as they were.
    h.filter = {ZT_OBJ_JAW};
    EXPECT_FALSE(h.tree.OnLButtonDown(Item(h, c.t21), false, false));
    EXPECT_EQ(h.tree.GetCaretItem(), Item(h, c.t11));
    EXPECT_TRUE(c.t11->IsSelected());
    EXPECT_FALSE(c.t21->IsSelected());
}

TEST(ModelTreeSelection, PageGetsFirstOfTheSet)
{
    TreeHost h;
    TwoJaws c = MakeCase(h);
    h.pageOpen = true;
    // With the page open, each press hands the first item of the set to the page.
    h.tree.OnLButtonDown(Item(h, c.t31), false, false);
    h.tree.OnLButtonDown(Item(h, c.t11), false, true);
    ASSERT_EQ(h.pageSelected.size(), 2u);
    // Row 11 was made before row 31, so after the Ctrl press the set's first item is 11, even
    // though 31 was pressed first.
    EXPECT_EQ(h.pageSelected[1], c.t11) << "the set runs in the order the rows were made";
    // The first flag marks a press on the check box, and such a press hands nothing to the page.
    h.tree.OnLButtonDown(Item(h, c.t21), true, false);
    EXPECT_EQ(h.pageSelected.size(), 2u) << "a check-box press hands nothing over";
}

TEST(ModelTreeSelection, PullFromSceneAndSelectById)
{
    TreeHost h;
    TwoJaws c = MakeCase(h);
    c.t21->SetSelected(true);
    c.lowerGum->SetSelected(true);
    // The set is pulled from the model's selection flags and ordered by rows.
    h.tree.SyncSelectionFromScene();
    EXPECT_EQ(h.tree.GetSelectionSet(), (std::vector<HTREEITEM>{Item(h, c.t21), Item(h, c.lowerGum)}));

    // With these flags the jaw is added and 21 is kept. (21, true, false) deselects 21, and id -1
    // with (false, true) clears every selection.
    h.tree.SelectEntityItem(c.upper->GetID(), true, true);
    EXPECT_TRUE(c.upper->IsSelected());
    EXPECT_TRUE(c.t21->IsSelected());
    h.tree.SelectEntityItem(c.t21->GetID(), true, false);
    EXPECT_FALSE(c.t21->IsSelected());
    h.tree.SelectEntityItem(-1, false, true);
    for (ZtEntity* e : h.model.GetEntities()) EXPECT_FALSE(e->IsSelected());
    EXPECT_TRUE(h.tree.GetSelectionSet().empty());
}

TEST(ModelTreeItems, ClearAndExpand)
{
    TreeHost h;
    TwoJaws c = MakeCase(h);
    // A tooth is selected before clearing, so the test can check that ClearTree empties the
    // selection set too.
    h.tree.SelectEntityItem(c.t11->GetID(), false, true);
    h.tree.ExpandAll(false);
    EXPECT_FALSE(Item(h, c.upperTeeth)->expanded);
    // Expanding the upper jaw's subtree opens its dentition but leaves the lower jaw collapsed.
    h.tree.ExpandSubtree(Item(h, c.upper), true);
    EXPECT_TRUE(Item(h, c.upperTeeth)->expanded);
    EXPECT_FALSE(Item(h, c.lower)->expanded);
    h.tree.ClearTree();
    EXPECT_EQ(h.tree.CountItems(), 0u);
    EXPECT_TRUE(h.tree.GetSelectionSet().empty());
}

// ---------------------------------------------------------------- the panel's layout

TEST(ModelTreePanelLayoutRules, SizesReportWidthChanges)
{
    ModelTreePanelLayout l;
    // The first size only marks the panel and lays out nothing. The later sizes give the pinned
    // width, tree and check-box values.
    EXPECT_FALSE(l.OnSize(256, 600).layOut) << "the first size only marks the panel";
    auto r = l.OnSize(300, 600);
    EXPECT_TRUE(r.layOut);
    EXPECT_TRUE(r.reportWidth);
    EXPECT_EQ(r.widthChange, 80);
    EXPECT_EQ(r.treeHeight, 552);
    EXPECT_EQ(r.checkY, 552);
    r = l.OnSize(260, 500);
    EXPECT_EQ(r.widthChange, 40);
    // Changing only the height does not report a width.
    EXPECT_FALSE(l.OnSize(260, 400).reportWidth);
    // A zero size lays out nothing and resets the panel, so the next size again only marks it.
    EXPECT_FALSE(l.OnSize(0, 0).layOut);
    EXPECT_FALSE(l.OnSize(200, 400).layOut) << "after an empty size, the next one only marks again";
    // The two probes pin the tracking width limits: 10 is raised to 40 and 900 is lowered to 400.
    EXPECT_EQ(ModelTreePanelLayout::ClampTrackingWidth(10), 40);
    EXPECT_EQ(ModelTreePanelLayout::ClampTrackingWidth(900), 400);
    EXPECT_TRUE(ModelTreePanelLayout::IsOnLeftSizingBorder(3, 32));
    EXPECT_FALSE(ModelTreePanelLayout::IsOnLeftSizingBorder(4, 40));
    EXPECT_FALSE(ModelTreePanelLayout::IsOnLeftSizingBorder(0, 31));
    // Level of the band for a row position within a height of 800. Position 47 gives 216, two
    // below position 0.
    EXPECT_EQ(ModelTreePanelLayout::BandLevel(0, 800), 218);
    EXPECT_EQ(ModelTreePanelLayout::BandLevel(47, 800), 216) << "the step runs over the whole height";
}
