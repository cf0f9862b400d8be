// The door every tool page speaks through (ToolPageContext.h): the main
// window's context shows each kind of message in its own box and answers
// questions as the user does; a page that no main window serves gets a
// context of its own that shows nothing, answers no, keeps and frees the
// overlay objects it is given and takes undo records onto the page's stack.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "JawSimplifyDlg.h"
#include "../mainwindow/MainWindowFixture.h"
#include "ToolPage.h"
#include "ZtAuxObjects.h"
#include "ZtUndoData.h"

namespace {

using ContextTest = MainWindowTest;

struct TellCase
{
    PageMessageKind kind;
    ZtMsgBoxKind box;
};

// An undo record that counts its undos.
class UndoCountingRecord : public ZtUndoData
{
public:
    explicit UndoCountingRecord(int* undone) : m_undone(undone) {}
    void Undo() override { ++*m_undone; }

private:
    int* m_undone;
};

// An overlay object that says when it goes.
class WatchedPoint : public ZtAuxPoint
{
public:
    explicit WatchedPoint(bool* gone) : m_gone(gone) {}
    ~WatchedPoint() override { *m_gone = true; }

private:
    bool* m_gone;
};

}  // namespace

TEST_F(ContextTest, TheMainWindowShowsEachKindOfMessageInItsOwnBox)
{
    ToolPageContext& context = dlg->PageContext();
    const TellCase cases[] = {
        {PageMessageKind::Info, ZtMsgBoxKind::Info},
        {PageMessageKind::Warning, ZtMsgBoxKind::Warn},
        {PageMessageKind::Error, ZtMsgBoxKind::Error},
        {PageMessageKind::Plain, ZtMsgBoxKind::Plain},
    };
    for (const TellCase& c : cases)
    {
        answers->Clear();
        const std::string text = "消息 " + std::to_string(int(c.kind));
        context.Tell(c.kind, text);
        const auto shown = answers->GetShown();
        ASSERT_EQ(shown.size(), 1u) << text;
        EXPECT_EQ(shown[0].kind, c.box) << text;
        EXPECT_EQ(shown[0].text, text);
    }
}

TEST_F(ContextTest, QuestionsAreAnsweredAsTheUserAnswers)
{
    struct Case
    {
        PageQuestion question;
        int answer;
        bool yes;
        ZtMsgBoxKind box;
    };
    const Case cases[] = {
        {PageQuestion::YesNo, IDYES, true, ZtMsgBoxKind::Question},
        {PageQuestion::YesNo, IDNO, false, ZtMsgBoxKind::Question},
        {PageQuestion::YesNoDefaultYes, IDNO, false, ZtMsgBoxKind::Question},
        {PageQuestion::OkCancel, IDOK, true, ZtMsgBoxKind::Plain},
        {PageQuestion::OkCancel, IDCANCEL, false, ZtMsgBoxKind::Plain},
    };
    ToolPageContext& context = dlg->PageContext();
    for (const Case& c : cases)
    {
        answers->Clear();
        answers->Push(c.answer);
        EXPECT_EQ(context.Ask("问题", c.question), c.yes) << int(c.question) << " " << c.answer;
        const auto shown = answers->GetShown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, c.box);
    }
}

TEST_F(ContextTest, APageNoMainWindowServesShowsNothingAndKeepsItsOwnUndo)
{
    JawSimplifyDlg page;  // made alone: never attached
    ToolPageContext& context = page.Context();
    EXPECT_NE(&context, static_cast<ToolPageContext*>(&dlg->PageContext()));
    EXPECT_EQ(context.GetModel(), nullptr);

    answers->Clear();
    context.ShowError("无窗口");
    context.Tell(PageMessageKind::Plain, "无窗口");
    EXPECT_FALSE(context.AskYesNo("继续吗？", true)) << "no one to answer yes";
    EXPECT_EQ(answers->Count(), 0u) << "no box without a main window";

    // Nothing is hit or picked; rays are empty.
    EXPECT_EQ(context.GetHitObject(), nullptr);
    EXPECT_EQ(context.PickAt(QPoint(10, 10)), nullptr);
    bool onScreen = true;
    context.MapModelPointToScreen(ZtPoint(1, 2, 3), &onScreen);
    EXPECT_FALSE(onScreen);

    // Overlay objects are kept until removed, and freed then.
    bool gone = false;
    context.AddEntity(new WatchedPoint(&gone));
    EXPECT_FALSE(gone);
    bool goneAtEnd = false;
    auto* kept = new WatchedPoint(&goneAtEnd);
    context.AddEntity(kept);
    bool goneWithIt = false;
    {
        DetachedPageContext alone;
        alone.AddEntity(new WatchedPoint(&goneWithIt));
        EXPECT_FALSE(goneWithIt);
    }
    EXPECT_TRUE(goneWithIt) << "what is never removed goes with the context";
    context.RemoveEntity(kept);
    EXPECT_TRUE(goneAtEnd);

    // Undo records go to the page's own stack.
    int undone = 0;
    context.AddUndoData(new UndoCountingRecord(&undone));
    EXPECT_EQ(page.GetUndoCount(), 1u);
    context.UndoNewest();
    EXPECT_EQ(undone, 1);
    EXPECT_TRUE(page.IsUndoEmpty());
}

TEST_F(ContextTest, AttachedPagesSpeakThroughTheMainWindow)
{
    Send(WM_OPEN_TOOL_PAGE, TOOL_JAW_SIMPLIFY);
    auto* page = dynamic_cast<ToolPage*>(dlg->GetCurrentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(&page->Context(), static_cast<ToolPageContext*>(&dlg->PageContext()));
    EXPECT_EQ(page->Context().GetModel(), &Model());
    answers->Clear();
    page->Context().ShowWarn("经主窗口");
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"经主窗口"});
    int undone = 0;
    page->Context().AddUndoData(new UndoCountingRecord(&undone));
    EXPECT_EQ(page->GetUndoCount(), 1u) << "the page's stack";
}
