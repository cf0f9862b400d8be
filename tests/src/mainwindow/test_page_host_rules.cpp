// The page host's server folder.
#include <fstream>

#include <gtest/gtest.h>

#include "KeyRouting.h"
#include "PageHostRules.h"
#include "TempDir.h"
#include "ZtWinTypes.h"

// The test expects ServerPathWithSeparator to add a '/' only when the setting lacks one, so
// "/srv/cases" and "/srv/cases/" both give "/srv/cases/", and a relative "cases" gets one too.
TEST(PageHostRules, ServerPathEndsInOneSeparatorAndNeverNamesTheRoot)
{
    // Each row pairs a stored setting with the folder string expected back; the empty row checks
    // that no separator is added to nothing.
    const std::pair<const char*, const char*> rows[] = {
        {"/srv/cases", "/srv/cases/"},
        {"/srv/cases/", "/srv/cases/"},
        {"cases", "cases/"},
        {"", ""},  // an empty setting names no folder at all, not "/"
    };
    // Streaming the setting into the failure message shows which row broke.
    for (const auto& [setting, expected] : rows) EXPECT_EQ(ServerPathWithSeparator(setting), expected) << setting;
}

// Only regular, non-hidden files with an xml extension count, and the extension is matched without
// regard to case.
TEST(PageHostRules, FindsTheFirstVisibleXmlFile)
{
    TempDir dir;
    std::string path = "unchanged";
    // A failed search must leave the output argument as it was, which is why it starts as
    // "unchanged" and is checked after each miss.
    EXPECT_FALSE(FindFirstXmlFile(dir.Path().string(), path));
    EXPECT_EQ(path, "unchanged");
    // A folder named like an xml file, a dot-hidden xml file and a text file must all be passed
    // over, so the search still fails here.
    std::filesystem::create_directory(dir / "a.xml");  // a folder
    std::ofstream(dir / ".hidden.xml") << "x";
    std::ofstream(dir / "notes.txt") << "x";
    EXPECT_FALSE(FindFirstXmlFile(dir.Path().string(), path));
    std::ofstream(dir / "Patient.XML") << "x";
    std::ofstream(dir / "z.xml") << "x";
    // With Patient.XML and z.xml both present the expected hit is Patient.XML, so an upper-case
    // extension matches.
    ASSERT_TRUE(FindFirstXmlFile(dir.Path().string(), path));
    EXPECT_EQ(path, (dir / "Patient.XML").string());
}

// ---------------------------------------------------------------- keys

struct KeyCase
{
    // The name becomes the test's name; key, ctrl, hasPage, pageEnabled and reachesPage are the
    // inputs to RouteKeyDown, and the last three fields are the route it must return.
    const char* name;
    unsigned key;
    bool ctrl;
    bool hasPage;
    bool pageEnabled;
    // Judging by the case names, true when the key is already on its way to the page, so routing
    // must not send it a second time.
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

// Escape and Space are handled with or without a page; Enter is handled but presses nothing;
// Ctrl+Z and Ctrl+F11 give Undo only on an enabled page; a plain letter is forwarded only when a
// page exists and the key is not already reaching it; Ctrl+F12 toggles the menu even with no page.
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

// An undo key with no page open has nothing to undo (a finished page's steps
// went with it), and the window says so; with a page the page answers.
TEST(KeyRouting, AnUndoKeyWithoutAPageHasNothingToUndo)
{
    // Ctrl must be held and no page open: the same key without Ctrl, with an enabled page, or with
    // a disabled one, gives no such report, and neither does Ctrl+A.
    for (unsigned key : {unsigned('Z'), unsigned(VK_F11)}) {
        EXPECT_TRUE(RouteKeyDown(key, true, false, false, false).undoWithoutPage) << key;
        EXPECT_FALSE(RouteKeyDown(key, false, false, false, false).undoWithoutPage) << key;
        EXPECT_FALSE(RouteKeyDown(key, true, true, true, false).undoWithoutPage) << key;
        EXPECT_FALSE(RouteKeyDown(key, true, true, false, false).undoWithoutPage) << "a busy page: " << key;
    }
    EXPECT_FALSE(RouteKeyDown('A', true, false, false, false).undoWithoutPage);
}
