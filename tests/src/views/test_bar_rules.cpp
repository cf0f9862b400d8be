// The rules of the caption bar, the view bar, the view-direction panel, the
// left tool bar and its tool box, without a display.
#include <set>

#include <gtest/gtest.h>

#include "../mainwindow/CaseFixtures.h"
#include "LeftToolBarRules.h"
#include "TopBarRules.h"
#include "ZtWinMessages.h"

namespace {

// Each call gives a fresh 42 x 42 bar, so checks and tips set in one case never carry into
// another.
ZtMetroBarLayout ViewBar()
{
    ZtMetroBarLayout bar(42, 42);
    AddBarButtons(bar, viewbar::Buttons());
    return bar;
}

// The caption bar uses 30-pixel buttons; the collapse test's lengths are multiples of 30.
ZtMetroBarLayout CaptionBar()
{
    ZtMetroBarLayout bar(30, 30);
    AddBarButtons(bar, captionbar::Buttons());
    return bar;
}

}  // namespace

// ---------------------------------------------------------------- view bar

struct UpdateCase
{
    const char* name;
    UINT id;
    bool flag;
    // Check state set before the update; checkedAfter is the state expected afterwards.
    bool checkedBefore;
    const char* tip;     // of the button id (for the reset: of 1349)
    UINT image;          // 0: not looked at
    bool checkedAfter;
};

// Has no members of its own; it only carries the table row to the test.
class ViewBarUpdate : public ::testing::TestWithParam<UpdateCase>
{
};

TEST_P(ViewBarUpdate, TipImageAndCheckFollowTheCommandCarriedOut)
{
    const UpdateCase& c = GetParam();
    ZtMetroBarLayout bar = ViewBar();
    // Id 0 is the reset, which names no button, so the row then reads the tooth-reference button.
    const UINT shown = c.id ? c.id : viewbar::ID_TOOTH_REFERENCE;
    bar.SetChecked(shown, c.checkedBefore);
    viewbar::UpdateButtonState(bar, c.id, c.flag);
    EXPECT_EQ(bar.Tip(shown), c.tip);
    EXPECT_EQ(bar.IsChecked(shown), c.checkedAfter);
    // Rows with image 0 leave the picture unchecked.
    if (c.image) EXPECT_EQ(bar.Image(shown), c.image);
}

// For example, FourViews starts with 1154 unchecked and a true flag, and ends with image 561,
// still unchecked. ResetTrue and ResetFalse both leave a checked reference button unchecked with
// the same tip, whatever the flag. OtherButton shows that 1145 keeps its tip. The last argument
// names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewBarUpdate,
    ::testing::Values(UpdateCase{"UpperHidden", 1152, true, true, "显示上颌", 0, true},
                      UpdateCase{"UpperShown", 1152, false, true, "隐藏上颌", 0, false},
                      UpdateCase{"LowerHidden", 1153, true, true, "显示下颌", 0, true},
                      UpdateCase{"LowerShown", 1153, false, true, "隐藏下颌", 0, false},
                      UpdateCase{"FourViews", 1154, true, false, "取消窗口分割", 561, false},
                      UpdateCase{"OneView", 1154, false, false, "四窗口分割", 391, false},
                      UpdateCase{"ReferencesHidden", 1349, true, false, "显示基准", 0, false},
                      UpdateCase{"ReferencesShown", 1349, false, true, "隐藏基准", 0, true},
                      UpdateCase{"PanelShown", 1151, true, false, "视图控制", 0, false},
                      UpdateCase{"PanelHidden", 1151, false, false, "视图控制", 0, false},
                      UpdateCase{"ResetTrue", 0, true, true, "显示基准", 0, false},
                      UpdateCase{"ResetFalse", 0, false, true, "显示基准", 0, false},
                      UpdateCase{"OtherButton", 1145, true, false, "缩小模型", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Both flag values must bring every toggle back: checks off, the jaw tips, and the split button's
// tip and image 391.
TEST(ViewBarRules, ResetPutsEveryToggleBackInBothForms)
{
    for (bool flag : {true, false})
    {
        ZtMetroBarLayout bar = ViewBar();
        for (UINT id : {1152u, 1153u, 1349u}) bar.SetChecked(id, true);
        // The split and upper-jaw buttons are first moved into their other forms, so the reset has
        // something to undo.
        viewbar::UpdateButtonState(bar, 1154, true);
        viewbar::UpdateButtonState(bar, 1152, true);
        viewbar::UpdateButtonState(bar, 0, flag);
        for (UINT id : {1152u, 1153u, 1349u}) EXPECT_FALSE(bar.IsChecked(id)) << id;
        EXPECT_EQ(bar.Tip(1152), "隐藏上颌");
        EXPECT_EQ(bar.Tip(1153), "隐藏下颌");
        EXPECT_EQ(bar.Tip(1154), "四窗口分割");
        EXPECT_EQ(bar.Image(1154), 391u);
    }
}

struct EnableCase
{
    const char* name;
    UINT id;
    bool checkedBefore;
    bool enable;
    bool checkedAfter;
    const char* tip;
};

class ViewBarEnable : public ::testing::TestWithParam<EnableCase>
{
};

// The tool tip names what the next click does, also after the button was
// disabled and enabled again by the page host.
TEST_P(ViewBarEnable, TheTipNamesTheNextClick)
{
    const EnableCase& c = GetParam();
    ZtMetroBarLayout bar = ViewBar();
    // The check is set before enabling because EnableButton can clear it. In the table, disabling
    // a checked button leaves it unchecked.
    bar.SetChecked(c.id, c.checkedBefore);
    viewbar::EnableButton(bar, c.enable, c.id);
    EXPECT_EQ(bar.IsEnabled(c.id), c.enable);
    EXPECT_EQ(bar.IsChecked(c.id), c.checkedAfter);
    EXPECT_EQ(bar.Tip(c.id), c.tip);
    // The next click toggles the check: its command does what the tip says.
    bar.SetChecked(c.id, !bar.IsChecked(c.id));
    const BarCommand next = viewbar::CommandOf(bar, c.id);
    // For the jaw buttons a check means the jaw is hidden; for the reference button it means the
    // references are shown. So "shows" is read from opposite lParam values, as in the ClickCase
    // table where a checked button always sends 0.
    const bool shows = c.id == 1349 ? next.lParam == 0 : next.lParam == 1;
    // The tip must start with the same prefix that the table's show tips share exactly when the
    // next command shows something.
    EXPECT_EQ(shows, std::string(c.tip).rfind("显示", 0) == 0) << c.tip;
}

// ReferencesDisabledWhileShown loses its check when disabled. ReferencesEnabledAfterThePage
// therefore starts unchecked and keeps the show tip once enabled again.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewBarEnable,
    ::testing::Values(EnableCase{"ReferencesDisabledWhileShown", 1349, true, false, false, "显示基准"},
                      EnableCase{"ReferencesEnabledAfterThePage", 1349, false, true, false, "显示基准"},
                      EnableCase{"ReferencesEnabledWhileShown", 1349, true, true, true, "隐藏基准"},
                      EnableCase{"UpperDisabledWhileHidden", 1152, true, false, false, "隐藏上颌"},
                      EnableCase{"UpperEnabledWhileHidden", 1152, true, true, true, "显示上颌"},
                      EnableCase{"LowerEnabledWhileShown", 1153, false, true, false, "隐藏下颌"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ViewBarRules, EnablingAButtonTheBarLacksChangesNothing)
{
    ZtMetroBarLayout bar = ViewBar();
    // The copy is taken before the call, so every button's enabled flag and tip can be compared
    // index by index.
    const ZtMetroBarLayout before = bar;
    viewbar::EnableButton(bar, false, 4242);
    for (int i = 0; i < bar.Count(); ++i)
    {
        EXPECT_EQ(bar.At(i).enabled, before.At(i).enabled);
        EXPECT_EQ(bar.At(i).tip, before.At(i).tip);
    }
}

TEST(ViewBarRules, TheReferenceButtonFollowsTheDisplay)
{
    ZtMetroBarLayout bar = ViewBar();
    // A single call sets the check and the tip together, in both directions.
    viewbar::SetToothReferenceShown(bar, true);
    EXPECT_TRUE(bar.IsChecked(1349));
    EXPECT_EQ(bar.Tip(1349), "隐藏基准");
    viewbar::SetToothReferenceShown(bar, false);
    EXPECT_FALSE(bar.IsChecked(1349));
    EXPECT_EQ(bar.Tip(1349), "显示基准");
}

struct ClickCase
{
    const char* name;
    UINT id;
    bool checkedAfterClick;
    // Message, wParam and lParam. The Unknown row's {} is a value-initialized command, which is
    // what an id the bar lacks yields.
    BarCommand expected;
};

class ViewBarClick : public ::testing::TestWithParam<ClickCase>
{
};

TEST_P(ViewBarClick, SendsItsCommandWithTheCheckState)
{
    const ClickCase& c = GetParam();
    ZtMetroBarLayout bar = ViewBar();
    // CommandOf reads the check as it stands, so the row sets the state that the click leaves
    // behind.
    bar.SetChecked(c.id, c.checkedAfterClick);
    EXPECT_EQ(viewbar::CommandOf(bar, c.id), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ViewBarClick,
    ::testing::Values(ClickCase{"ZoomOut", 1145, false, {WM_VIEW_COMMAND, VIEWCMD_ZOOM_OUT, 0}},
                      ClickCase{"ZoomIn", 1148, false, {WM_VIEW_COMMAND, VIEWCMD_ZOOM_IN, 0}},
                      ClickCase{"Fit", 1149, false, {WM_VIEW_COMMAND, VIEWCMD_FIT, 0}},
                      ClickCase{"ZoomArea", 1150, false, {WM_VIEW_COMMAND, VIEWCMD_ZOOM_AREA, 0}},
                      ClickCase{"Panel", 1151, false, {WM_VIEW_COMMAND, VIEWCMD_DIRECTION_PANEL, 0}},
                      ClickCase{"UpperChecked", 1152, true, {WM_VIEW_COMMAND, VIEWCMD_UPPER_JAW, 0}},
                      ClickCase{"UpperUnchecked", 1152, false, {WM_VIEW_COMMAND, VIEWCMD_UPPER_JAW, 1}},
                      ClickCase{"LowerChecked", 1153, true, {WM_VIEW_COMMAND, VIEWCMD_LOWER_JAW, 0}},
                      ClickCase{"LowerUnchecked", 1153, false, {WM_VIEW_COMMAND, VIEWCMD_LOWER_JAW, 1}},
                      ClickCase{"Split", 1154, false, {WM_VIEW_COMMAND, VIEWCMD_SPLIT_VIEW, 0}},
                      ClickCase{"ReferencesChecked", 1349, true, {WM_VIEW_COMMAND, VIEWCMD_TOOTH_REFERENCE, 0}},
                      ClickCase{"ReferencesUnchecked", 1349, false, {WM_VIEW_COMMAND, VIEWCMD_TOOTH_REFERENCE, 1}},
                      ClickCase{"Unknown", 777, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ViewBarRules, ButtonsInTheirOrderWithTheirStyles)
{
    const ZtMetroBarLayout bar = ViewBar();
    // Eight buttons. 1150 has a command in the click table but no place in this bar.
    const std::vector<UINT> order = {1145, 1148, 1149, 1151, 1152, 1153, 1154, 1349};
    ASSERT_EQ(bar.Count(), int(order.size()));
    for (int i = 0; i < bar.Count(); ++i)
    {
        EXPECT_EQ(bar.At(i).id, order[std::size_t(i)]);
        // Only 1152, 1153 and 1349 are auto-check; every other button is a push button.
        const bool check = order[std::size_t(i)] == 1152 || order[std::size_t(i)] == 1153 || order[std::size_t(i)] == 1349;
        EXPECT_EQ(bar.At(i).style, check ? ZtMetroBarLayout::STYLE_AUTO_CHECK : ZtMetroBarLayout::STYLE_PUSH);
    }
}

// ---------------------------------------------------------------- view-direction panel

TEST(ViewPanelRules, SevenButtonsInACrossSendTheirDirections)
{
    // Each tuple is id, x, y and direction. x and y are column and row times kButtonSize. Front
    // sits at (39, 39) with top above, bottom below, left and right beside it, back one step
    // further right, and isometric at the bottom left.
    const std::vector<std::tuple<UINT, int, int, int>> expected = {
        {1155, 39, 0, VIEWDIR_TOP},    {1156, 39, 78, VIEWDIR_BOTTOM}, {1158, 0, 39, VIEWDIR_LEFT},
        {1160, 78, 39, VIEWDIR_RIGHT}, {1162, 39, 39, VIEWDIR_FRONT},  {1164, 117, 39, VIEWDIR_BACK},
        {1166, 0, 78, VIEWDIR_ISOMETRIC}};
    ASSERT_EQ(viewpanel::Buttons().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const auto& [id, x, y, direction] = expected[i];
        const viewpanel::DirectionButton& b = viewpanel::Buttons()[i];
        EXPECT_EQ(b.id, id);
        EXPECT_EQ(b.column * viewpanel::kButtonSize, x) << id;
        EXPECT_EQ(b.row * viewpanel::kButtonSize, y) << id;
        EXPECT_EQ(viewpanel::CommandOf(id), (BarCommand{WM_VIEW_DIRECTION, WPARAM(direction), 0}));
    }
    // 1157 is not a panel button, so it yields message 0.
    EXPECT_EQ(viewpanel::CommandOf(1157).message, 0u);
}

// ---------------------------------------------------------------- caption bar

TEST(CaptionBarRules, EveryButtonSendsItsCommand)
{
    // Every caption button sends WM_CAPTION_COMMAND except 1021, which sends WM_COMMAND with its
    // own id as wParam.
    const std::vector<std::pair<UINT, BarCommand>> expected = {
        {1359, {WM_CAPTION_COMMAND, CAPTION_PATIENT_INFO, 0}}, {1168, {WM_CAPTION_COMMAND, CAPTION_OPEN_CASE, 0}},
        {1021, {WM_COMMAND, 1021, 0}},                         {1169, {WM_CAPTION_COMMAND, CAPTION_IMPORT_STL, 0}},
        {1171, {WM_CAPTION_COMMAND, CAPTION_SAVE, 0}},         {1044, {WM_CAPTION_COMMAND, CAPTION_UPLOAD, 0}},
        {1172, {WM_CAPTION_COMMAND, CAPTION_SETTINGS, 0}},     {1322, {WM_CAPTION_COMMAND, CAPTION_HELP, 0}},
        {1323, {WM_CAPTION_COMMAND, CAPTION_ABOUT, 0}}};
    ASSERT_EQ(captionbar::Buttons().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(captionbar::Buttons()[i].id, expected[i].first);
        EXPECT_EQ(captionbar::CommandOf(expected[i].first), expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(captionbar::CommandOf(1167).message, 0u) << "the collapse toggle is the bar's own";
}

TEST(CaptionBarRules, StepSlideMovesByHalfAButton)
{
    // A new state is expanded with no offset.
    captionbar::SlideState s;
    EXPECT_TRUE(s.expanded);
    EXPECT_EQ(s.slideOffset, 0);
    // Each step moves by half the given size and back again, so 48 gives 24. With 45, integer
    // division gives 22, and stepping back by the same 22 returns to 0.
    s.StepSlide(true, 48);
    EXPECT_EQ(s.slideOffset, 24);
    s.StepSlide(false, 48);
    EXPECT_EQ(s.slideOffset, 0);
    s.StepSlide(true, 45);
    EXPECT_EQ(s.slideOffset, 22) << "integer halves";
    s.StepSlide(false, 45);
    EXPECT_EQ(s.slideOffset, 0);
}

TEST(CaptionBarRules, CaseButtonsAndOpenButtonsEnableTogether)
{
    ZtMetroBarLayout bar = CaptionBar();
    const std::set<UINT> caseButtons = {1044, 1171, 1359};
    const std::set<UINT> openButtons = {1168, 1021, 1169};
    // Disabling the case buttons touches only 1044, 1171 and 1359. DisableOpenButton adds the
    // three open buttons, and undoing both calls enables every button again.
    captionbar::EnableCaseButtons(bar, false);
    for (int i = 0; i < bar.Count(); ++i)
        EXPECT_EQ(bar.At(i).enabled, !caseButtons.count(bar.At(i).id)) << bar.At(i).id;
    captionbar::DisableOpenButton(bar, true);
    for (int i = 0; i < bar.Count(); ++i)
    {
        const UINT id = bar.At(i).id;
        EXPECT_EQ(bar.At(i).enabled, !caseButtons.count(id) && !openButtons.count(id)) << id;
    }
    captionbar::EnableCaseButtons(bar, true);
    captionbar::DisableOpenButton(bar, false);
    for (int i = 0; i < bar.Count(); ++i) EXPECT_TRUE(bar.At(i).enabled) << bar.At(i).id;
}

TEST(CaptionBarRules, CollapseHidesUploadAndSettingsAndRelabelsAbout)
{
    ZtMetroBarLayout bar = CaptionBar();
    captionbar::SlideState s;
    // Collapsing hides 1044 and 1172 and packs the rest, so the natural length is two buttons
    // shorter at 30 pixels each. The 1323 button swaps to image 544, and expanding restores image
    // 543.
    captionbar::ToggleCollapse(bar, s);
    EXPECT_FALSE(s.expanded);
    EXPECT_FALSE(bar.IsShown(bar.FindIndexByID(1044)));
    EXPECT_FALSE(bar.IsShown(bar.FindIndexByID(1172)));
    EXPECT_EQ(bar.NaturalLength(), (bar.Count() - 2) * 30) << "the others packed";
    EXPECT_EQ(bar.Tip(1323), "展开");
    EXPECT_EQ(bar.Image(1323), 544u);
    captionbar::ToggleCollapse(bar, s);
    EXPECT_TRUE(s.expanded);
    EXPECT_TRUE(bar.IsShown(bar.FindIndexByID(1044)));
    EXPECT_EQ(bar.NaturalLength(), bar.Count() * 30);
    EXPECT_EQ(bar.Tip(1323), "隐藏");
    EXPECT_EQ(bar.Image(1323), 543u);
}

// ---------------------------------------------------------------- left tool bar

namespace {

// The ColumnState is built only after AddColumnButtons, so it starts from the full vertical column
// of square buttons.
struct Column
{
    explicit Column(int size) : layout(size, size)
    {
        layout.SetOrientation(ZtMetroBarLayout::LAYOUT_VERTICAL);
        lefttoolbar::AddColumnButtons(layout);
        state = std::make_unique<lefttoolbar::ColumnState>(layout);
    }
    // Indices of the shown buttons, top to bottom.
    std::vector<int> Shown() const
    {
        // Sorting by offset makes the returned indices follow the on-screen order, not the index
        // order.
        std::vector<std::pair<int, int>> byOffset;
        for (int i = 0; i < layout.Count(); ++i)
            if (layout.IsShown(i)) byOffset.emplace_back(layout.At(i).offset, i);
        std::sort(byOffset.begin(), byOffset.end());
        std::vector<int> out;
        for (auto& [offset, i] : byOffset) out.push_back(i);
        return out;
    }
    bool Enabled(UINT id) const { return layout.IsEnabled(id); }
    ZtMetroBarLayout layout;
    std::unique_ptr<lefttoolbar::ColumnState> state;
};

const QRect kTall(0, 0, 1280, 1024);
const QRect kShort(0, 0, 800, 600);

}  // namespace

TEST(LeftToolBarRules, VisibleSlotsByButtonSize)
{
    // The 742/741 pair pins a boundary: one pixel less drops a 64-pixel slot from 8 to 7.
    EXPECT_EQ(Column(64).state->VisibleSlots(600), 5);
    EXPECT_EQ(Column(64).state->VisibleSlots(742), 8);
    EXPECT_EQ(Column(64).state->VisibleSlots(741), 7);
    EXPECT_EQ(Column(48).state->VisibleSlots(600), 10);
    EXPECT_EQ(Column(48).state->VisibleSlots(463), 7);
}

TEST(LeftToolBarRules, ATallWindowShowsEveryToolAThirdOfTheWayDown)
{
    Column c(64);
    const lefttoolbar::Placement p = c.state->RecalcLayout(kTall, false);
    // Nine 64-pixel tools are 576 high, and (1024 - 576) / 3 = 149 is the top offset. Every tool
    // fits, so neither end button (indices 0 and 10) is shown and there is no scrolling.
    EXPECT_EQ(p, (lefttoolbar::Placement{6, (1024 - 9 * 64) / 3, 9 * 64}));
    EXPECT_EQ(c.Shown(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(c.layout.At(i).offset, (i - 1) * 64);
    EXPECT_FALSE(c.state->IsScrolling());
}

TEST(LeftToolBarRules, AShortWindowScrollsBetweenTheEnds)
{
    Column c(64);
    const lefttoolbar::Placement p = c.state->RecalcLayout(kShort, false);
    EXPECT_EQ(p, (lefttoolbar::Placement{6, 96, 5 * 64}));
    // Five 64-pixel slots hold the two end buttons around three tools, so button 10 sits at 4 * 64
    // = 256.
    EXPECT_EQ(c.Shown(), (std::vector<int>{0, 1, 2, 3, 10})) << "three tool buttons between the scroll buttons";
    EXPECT_EQ(c.layout.At(10).offset, 4 * 64);
    // At the top, 1207 is disabled and 1208 enabled. The bottom of the column flips both.
    EXPECT_FALSE(c.Enabled(1207));
    EXPECT_TRUE(c.Enabled(1208));

    // Six steps move the first shown tool from 1 to 7. The seventh step leaves First at 7 because
    // tool 9 is already in view.
    for (int i = 0; i < 6; ++i) c.state->ScrollDown(kShort, false);
    EXPECT_EQ(c.Shown(), (std::vector<int>{0, 7, 8, 9, 10})) << "it stops at the adjacent-surface repair button";
    EXPECT_TRUE(c.Enabled(1207));
    EXPECT_FALSE(c.Enabled(1208));
    c.state->ScrollDown(kShort, false);
    EXPECT_EQ(c.state->First(), 7);

    // Seven steps up are more than needed; the window stops with tool 1 first.
    for (int i = 0; i < 7; ++i) c.state->ScrollUp(kShort, false);
    EXPECT_EQ(c.Shown(), (std::vector<int>{0, 1, 2, 3, 10})) << "it stops at the tool box button";
    EXPECT_FALSE(c.Enabled(1207));
    EXPECT_TRUE(c.Enabled(1208));
}

TEST(LeftToolBarRules, TheActiveToolIsKeptVisible)
{
    Column c(64);
    c.state->RecalcLayout(kShort, false);
    // The gum page opens while the window shows the top of the column.
    c.state->SetActiveTool(1022, kShort.height());
    EXPECT_EQ(c.state->Active(), 7);
    EXPECT_TRUE(c.layout.IsShown(7));
    EXPECT_FALSE(c.Enabled(1207));
    EXPECT_FALSE(c.Enabled(1208)) << "no scrolling while a page is open";
    // The next layout with the page open ends the window at the last tool.
    c.state->RecalcLayout(kShort, true);
    EXPECT_EQ(c.Shown(), (std::vector<int>{0, 7, 8, 9, 10}));
    // A page above the window (the wizard back to the tooth reference page).
    c.state->SetActiveTool(1344, kShort.height());
    EXPECT_TRUE(c.layout.IsShown(2));
    EXPECT_EQ(c.Shown(), (std::vector<int>{0, 2, 3, 4, 10}));
    // With the page open the next layout starts at the active tool.
    c.state->RecalcLayout(kShort, true);
    EXPECT_EQ(c.state->First(), 2);
    // Closed: the layout forgets the active tool, the scroll buttons work again.
    c.state->SetActiveTool(0, kShort.height());
    c.state->RecalcLayout(kShort, false);
    EXPECT_EQ(c.state->Active(), -1);
    EXPECT_TRUE(c.Enabled(1207));
    EXPECT_TRUE(c.Enabled(1208));
}

TEST(LeftToolBarRules, TheActiveToolShowsItsActivePicture)
{
    // Both button sizes are checked: the active picture is 621 at 64 and 620 at 48. Switching to
    // 109 (index 8) gives 1159 back its normal picture, and id 0 restores 109's.
    for (int size : {64, 48})
    {
        Column c(size);
        const auto image = [&](UINT id) { return c.layout.Image(id); };
        const UINT cutNormal = image(1159);
        c.state->SetActiveTool(1159, 1024);
        EXPECT_NE(image(1159), cutNormal);
        EXPECT_EQ(image(1159), size == 64 ? 621u : 620u);
        const UINT collisionNormal = image(109);
        EXPECT_NE(collisionNormal, cutNormal) << "the collision button has pictures of its own";
        c.state->SetActiveTool(109, 1024);
        EXPECT_EQ(image(1159), cutNormal);
        EXPECT_NE(image(109), collisionNormal);
        EXPECT_EQ(c.state->Active(), 8);
        c.state->SetActiveTool(0, 1024);
        EXPECT_EQ(image(109), collisionNormal);
        EXPECT_EQ(c.state->Active(), -1);
    }
}

struct EnableRuleCase
{
    const char* name;
    lefttoolbar::CaseCounts counts;
    std::set<UINT> enabled;
};

class LeftToolBarEnable : public ::testing::TestWithParam<EnableRuleCase>
{
};

TEST_P(LeftToolBarEnable, ToolsFollowTheCase)
{
    const EnableRuleCase& c = GetParam();
    Column col(64);
    // The eight ids below cover every enable rule. 1344, 1346 and 109 need only a jaw, and four
    // tools need jaws and references. 1157 also needs teeth: the rows with teeth missing on one
    // jaw, or without references, leave it off.
    col.state->UpdateButtonStates(c.counts);
    for (UINT id : {1344u, 1346u, 1265u, 1159u, 1025u, 1022u, 1157u, 109u})
        EXPECT_EQ(col.Enabled(id), c.enabled.count(id) == 1) << id;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LeftToolBarEnable,
    ::testing::Values(
        EnableRuleCase{"NoCase", {0, 0, 0, false}, {}},
        EnableRuleCase{"ReferencesWithoutJaws", {0, 0, 0, true}, {}},
        EnableRuleCase{"OneJaw", {1, 0, 0, false}, {1344, 1346, 109}},
        EnableRuleCase{"JawsAndReferences", {2, 0, 0, true}, {1344, 1346, 1265, 1159, 1025, 1022, 109}},
        EnableRuleCase{"TeethWithoutReferences", {2, 3, 3, false}, {1344, 1346, 109}},
        EnableRuleCase{"OneJawToothless", {2, 3, 0, true}, {1344, 1346, 1265, 1159, 1025, 1022, 109}},
        EnableRuleCase{"Everything", {2, 3, 3, true}, {1344, 1346, 1265, 1159, 1025, 1022, 1157, 109}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LeftToolBarRules, CountingTheCaseSkipsDeletedAndEmptyParts)
{
    ZtModel model;
    ZtJaw* upper = casefx::AddJaw(model, true);
    ZtJaw* lower = casefx::AddJaw(model, false);
    // Deleted parts are not counted: two jaws, one upper tooth (12 is deleted) and two lower
    // teeth.
    casefx::AddJaw(model, true, true)->SetDeleted(true);  // an empty jaw in the recycle bin
    casefx::AddTooth(model, upper, 11);
    casefx::AddTooth(model, upper, 12)->SetDeleted(true);
    casefx::AddTooth(model, lower, 31);
    casefx::AddTooth(model, lower, 32);
    lefttoolbar::CaseCounts c = lefttoolbar::CountCase(model, true);
    EXPECT_EQ(c.jaws, 2);
    EXPECT_EQ(c.upperTeeth, 1);
    EXPECT_EQ(c.lowerTeeth, 2);
    EXPECT_TRUE(c.referencesComplete);
    // Deleting a jaw drops the count to 1, whatever the second argument.
    lower->SetDeleted(true);
    EXPECT_EQ(lefttoolbar::CountCase(model, false).jaws, 1);
}

TEST(LeftToolBarRules, EveryButtonOpensItsTool)
{
    // The two scroll buttons and 1346 open no tool (-1), and neither does an unknown id like 4242.
    const std::vector<std::pair<UINT, int>> expected = {
        {1207, -1}, {1346, -1}, {1344, 12}, {1159, 2},  {1157, 1},  {1265, 0},  {1025, 7},  {1022, 5},
        {109, 17},  {1163, 4},  {1208, -1}, {2410, 18}, {2408, 14}, {2409, 15}, {1317, 11}, {1024, 6},  {1026, 8},
        {1028, 9}};
    for (const auto& [id, tool] : expected) EXPECT_EQ(lefttoolbar::ToolOfButton(id), tool) << id;
    EXPECT_EQ(lefttoolbar::ToolOfButton(4242), -1);
}

// The buttons that open pages are the page table's: each stands at its slot
// with the row's tip and pictures, and opens the row's tool.
TEST(LeftToolBarRules, ButtonsAgreeWithThePageTable)
{
    for (int size : {64, 48})
    {
        Column c(size);
        // 11 buttons: nine tools plus the two scroll buttons.
        ASSERT_EQ(c.layout.Count(), 11);
        for (const ToolPageRow* row : ToolBarButtons(ToolBar::LeftBar))
        {
            const ToolBarButton& b = row->button;
            EXPECT_EQ(c.layout.FindIndexByID(b.id), b.slot) << b.id;
            EXPECT_EQ(lefttoolbar::ToolOfButton(b.id), row->tool);
            EXPECT_EQ(c.layout.Image(b.id), size == 64 ? b.image64 : b.image48);
            // At 48 pixels, a row's tip48 replaces its tip only when it is set.
            EXPECT_EQ(c.layout.Tip(b.id), size == 48 && b.tip48 ? b.tip48 : b.tip);
        }
    }
    // The 48-pixel tool box still takes each row's image64.
    ZtMetroBarLayout box(48, 48);
    lefttoolbar::AddBoxButtons(box);
    const auto rows = ToolBarButtons(ToolBar::ToolBox);
    ASSERT_EQ(box.Count(), int(rows.size()));
    for (const ToolPageRow* row : rows)
    {
        EXPECT_EQ(box.FindIndexByID(row->button.id), row->button.slot);
        EXPECT_EQ(box.Image(row->button.id), row->button.image64);
        EXPECT_EQ(lefttoolbar::ToolOfButton(row->button.id), row->tool);
    }
}

TEST(LeftToolBarRules, TheToolBoxPopsOutOnlyOverItsUsableButtonWithoutAnActiveTool)
{
    using lefttoolbar::BoxAction;
    using lefttoolbar::ToolBoxOnMouseMove;
    // Arguments are the button under the mouse, whether it is usable, the active tool and whether
    // the box is shown. Show comes only over a usable 1346 with no active tool and the box hidden.
    // None means nothing to change, and Hide covers any other case while the box is shown.
    EXPECT_EQ(ToolBoxOnMouseMove(1346, true, -1, false), BoxAction::Show);
    EXPECT_EQ(ToolBoxOnMouseMove(1346, true, -1, true), BoxAction::None);
    EXPECT_EQ(ToolBoxOnMouseMove(1346, false, -1, true), BoxAction::Hide) << "hidden or disabled button";
    EXPECT_EQ(ToolBoxOnMouseMove(1346, true, 3, true), BoxAction::Hide) << "a tool is active";
    EXPECT_EQ(ToolBoxOnMouseMove(1346, true, 3, false), BoxAction::None);
    EXPECT_EQ(ToolBoxOnMouseMove(1344, true, -1, true), BoxAction::Hide) << "another button";
    EXPECT_EQ(ToolBoxOnMouseMove(0, false, -1, true), BoxAction::Hide) << "no button";
    // The box starts at the button's right edge (6 + 64 = 70) and 8 pixels lower (242). It is
    // seven 48-pixel buttons wide.
    EXPECT_EQ(lefttoolbar::ToolBoxRect(QRect(6, 234, 64, 64), 7), QRect(70, 242, 7 * 48, 48));
}
