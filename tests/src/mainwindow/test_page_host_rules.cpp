// The page host's tables and the server folder.
#include <fstream>

#include <gtest/gtest.h>

#include "KeyRouting.h"
#include "PageHostRules.h"
#include "TempDir.h"
#include "ZtWinTypes.h"

TEST(PageHostRules, ToolBarHighlightTable)
{
    struct Row
    {
        int templateId;
        int button;
    };
    const Row rows[] = {
        {575, 1265}, {135, 1157}, {131, 1159}, {233, 1022}, {235, 1025}, {860, 109}, {671, 1344}, {231, 1163},
        {230, 1161},
        // the pages of the tool box highlight the tool box button
        {234, 1346}, {239, 1346}, {606, 1346}, {237, 1346},
        // no highlight
        {870, 0}, {874, 0}, {882, 0}, {549, 0}, {858, 0}, {0, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(ToolBarHighlight(r.templateId), r.button) << "template " << r.templateId;
}

TEST(PageHostRules, WizardOpenersNameTheToolOfEachPage)
{
    const auto& table = WizardOpenerTable();
    EXPECT_EQ(table.size(), 7u);
    for (const auto& [className, tool] : table)
        EXPECT_STREQ(ToolPageClassName(tool), className.c_str()) << "the opener of " << className;
    EXPECT_EQ(table.count("CAuxCtrlDlg"), 0u) << "a page no page names as its next opens no wizard step";
    EXPECT_EQ(ToolPageClassName(TOOL_TOOTH_NUMBERING), nullptr);
    EXPECT_EQ(ToolPageClassName(19), nullptr);
    EXPECT_EQ(ToolPageClassName(-1), nullptr);
}

TEST(PageHostRules, ServerPathEndsInOneSeparatorAndNeverNamesTheRoot)
{
    const std::pair<const char*, const char*> rows[] = {
        {"/srv/cases", "/srv/cases/"},
        {"/srv/cases/", "/srv/cases/"},
        {"cases", "cases/"},
        {"", ""},  // an empty setting names no folder at all, not "/"
    };
    for (const auto& [setting, expected] : rows) EXPECT_EQ(ServerPathWithSeparator(setting), expected) << setting;
}

TEST(PageHostRules, FindsTheFirstVisibleXmlFile)
{
    TempDir dir;
    std::string path = "unchanged";
    EXPECT_FALSE(FindFirstXmlFile(dir.Path().string(), path));
    EXPECT_EQ(path, "unchanged");
    std::filesystem::create_directory(dir / "a.xml");  // a folder
    std::ofstream(dir / ".hidden.xml") << "x";
    std::ofstream(dir / "notes.txt") << "x";
    EXPECT_FALSE(FindFirstXmlFile(dir.Path().string(), path));
    std::ofstream(dir / "Patient.XML") << "x";
    std::ofstream(dir / "z.xml") << "x";
    ASSERT_TRUE(FindFirstXmlFile(dir.Path().string(), path));
    EXPECT_EQ(path, (dir / "Patient.XML").string());
}

// ---------------------------------------------------------------- keys

struct KeyCase
{
    const char* name;
    unsigned key;
    bool ctrl;
    bool hasPage;
    bool pageEnabled;
    bool reachesPage;
    KeyAction action;
    bool handled;
    bool toggleAux;
};

class KeyRoutingTable : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(KeyRoutingTable, Routes)
{
    const KeyCase c = GetParam();
    const KeyRoute r = RouteKeyDown(c.key, c.ctrl, c.hasPage, c.pageEnabled, c.reachesPage);
    EXPECT_EQ(r.action, c.action);
    EXPECT_EQ(r.handled, c.handled);
    EXPECT_EQ(r.toggleAuxMenu, c.toggleAux);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyRoutingTable,
    ::testing::Values(
        KeyCase{"EscapeWithoutPage", VK_ESCAPE, false, false, false, false, KeyAction::Escape, true, false},
        KeyCase{"EscapeWithPage", VK_ESCAPE, false, true, true, true, KeyAction::Escape, true, false},
        KeyCase{"Space", VK_SPACE, false, true, true, false, KeyAction::Space, true, false},
        KeyCase{"EnterPressesNoButton", VK_RETURN, false, true, true, true, KeyAction::None, true, false},
        KeyCase{"F7", VK_F7, false, false, false, false, KeyAction::ToggleTestVersion, true, false},
        KeyCase{"CtrlZ", 'Z', true, true, true, false, KeyAction::Undo, false, false},
        KeyCase{"CtrlF11", VK_F11, true, true, true, false, KeyAction::Undo, false, false},
        KeyCase{"CtrlZOnADisabledPage", 'Z', true, true, false, false, KeyAction::None, false, false},
        KeyCase{"ZAloneIsNotPassedOn", 'Z', false, true, true, false, KeyAction::None, false, false},
        KeyCase{"F11Alone", VK_F11, false, true, true, false, KeyAction::None, false, false},
        KeyCase{"LetterGoesToThePage", 'A', false, true, true, false, KeyAction::ForwardToPage, false, false},
        KeyCase{"LetterOnItsWayToThePageIsNotSentAgain", 'A', false, true, true, true, KeyAction::None, false,
                false},
        KeyCase{"LetterWithoutPage", 'A', false, false, false, false, KeyAction::None, false, false},
        KeyCase{"CtrlF12ReachesThePageAndTogglesTheMenu", VK_F12, true, true, true, false,
                KeyAction::ForwardToPage, false, true},
        KeyCase{"CtrlF12WithoutPage", VK_F12, true, false, false, false, KeyAction::None, false, true},
        KeyCase{"F12Alone", VK_F12, false, false, false, false, KeyAction::None, false, false}),
    [](const auto& info) { return std::string(info.param.name); });
