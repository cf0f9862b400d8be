// The tool-page frame: undo stack, revert variants, the page base's buttons,
// locking, the host's page switching and the keyboard routing.
#include <thread>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "CButtonEx.h"
#include "ZtButtons.h"
#include "ZtMainPage.h"
#include "ZtPage.h"
#include "ZtResources.h"
#include "ZtWinMessages.h"

namespace {

// The case model of these tests: one number the records change.
int g_value = 0;

// Remembers the value before a change and puts it back.
class ValueRecord : public ZtUndoData
{
public:
    // The record takes the value at construction, so it must be made before the value changes;
    // Change keeps that order.
    ValueRecord() : m_old(g_value) {}
    void Undo() override { g_value = m_old; }

private:
    int m_old;
};

void Change(ZtPage* page, int to)
{
    page->AddUndoData(new ValueRecord);
    g_value = to;
}

// This delivers the pending deleteLater requests, so pages closed from their own handlers are
// actually destroyed and their QPointers become null.
void DeleteDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

// A page whose RevertAll is chosen by the test.
class TestRecordPage : public ZtPage
{
    ZT_DECLARE_DYNCREATE(TestRecordPage)

public:
    // The enum chooses which of the page base's revert helpers RevertAll uses.
    enum Revert
    {
        ONCE_PER_RECORD,
        UNTIL_EMPTY
    };
    Revert revert = ONCE_PER_RECORD;
    int undoCalls = 0;
    int revertCalls = 0;
    int applyCalls = 0;
    int initCalls = 0;
    // Setting this to 0 makes Undo take back nothing, which the revert tests use to check the loop
    // guard.
    int recordsPerUndo = 1;  // how many records the page's own Undo takes back
    bool failApply = false;
    // The page records the main window during OnInitDialog to show that it was set before init
    // ran.
    ZtMainPage* mainAtInit = nullptr;
    CCheckEx* check = nullptr;

    // The check box gets id 1413 in the page body, which is how GetDlgItem and ZtCtrl::Find locate
    // it.
    TestRecordPage() { check = new CCheckEx(QStringLiteral("显示侧位片"), GetBody(), 1413); }
    UINT GetTemplateId() override { return 575; }
    BOOL OnInitDialog() override
    {
        // The base runs first. The title and help ids are the ones SetUp registers.
        ZtPage::OnInitDialog();
        LoadTitle(8, 0);
        LoadHelpString(665);
        ++initCalls;
        mainAtInit = GetMainWnd();
        return TRUE;
    }
    void Undo() override
    {
        ++undoCalls;
        for (int i = 0; i < recordsPerUndo; ++i) ZtPage::Undo();
    }
    void RevertAll() override
    {
        ++revertCalls;
        if (revert == ONCE_PER_RECORD)
            RevertUndoOncePerRecord();
        else
            RevertUndoUntilEmpty();
    }
    void Apply() override
    {
        ++applyCalls;
        // Setting the failure flag is what makes the finish button keep the page open.
        if (failApply) m_nApplyFailed = 1;
    }
};
ZT_IMPLEMENT_DYNCREATE(TestRecordPage, ZtPage)

// A page whose key-downs go straight to their control (key pass-through).
class TestPassThroughPage : public TestRecordPage
{
    ZT_DECLARE_DYNCREATE(TestPassThroughPage)

public:
    QLineEdit* edit = nullptr;
    TestPassThroughPage()
    {
        edit = new QLineEdit(GetBody());
        ZtCtrl::SetId(edit, 1325);
    }
    // Every key-down goes to its control and is consumed, so the host's PreTranslateMessage never
    // sees Escape from this page.
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_KEYDOWN)
        {
            DispatchToTarget(msg);
            return TRUE;
        }
        return TestRecordPage::PreTranslateMessage(msg);
    }
};
ZT_IMPLEMENT_DYNCREATE(TestPassThroughPage, TestRecordPage)

// A page class that has no factory, like a tool that opens no page.
class TestNoPage : public ZtPage
{
    ZT_DECLARE_DYNAMIC(TestNoPage)
    UINT GetTemplateId() override { return 1; }
    // The class is registered without a factory, so the host can't create it.
    void RevertAll() override {}
};
ZT_IMPLEMENT_DYNAMIC(TestNoPage, ZtPage)

// A main window that routes Escape and Space to the page, as the program's does.
class TestHost : public ZtMainPage
{
public:
    TestHost() : ZtMainPage(102) { Create(102, nullptr); }
    int escapes = 0;
    BOOL PreTranslateMessage(MSG* msg) override
    {
        // Escape is counted and handed to the current page's EscapeCallback, if a page is open.
        // TRUE keeps it from going further.
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
        {
            ++escapes;
            if (ZtPage* p = GetCurrentPage()) p->EscapeCallback();
            return TRUE;
        }
        return FALSE;
    }
    // Page() returns null when the current page is not a TestRecordPage.
    TestRecordPage* Page() { return dynamic_cast<TestRecordPage*>(GetCurrentPage()); }
};

// A plain dialog for window-validity checks.
class CBaseDlgProbe : public ZtDialog
{
public:
    CBaseDlgProbe() : ZtDialog(240) {}
};

class PageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_value = 0;
        // These string ids are the ones the page's OnInitDialog loads for its title and help text.
        ZtStringTable::Register(8, "牙颌轴向调整");
        ZtStringTable::Register(665, "用于指定上下牙颌的XYZ坐标轴方向。");
    }
};

TEST_F(PageTest, UndoTakesBackTheNewestRecordOnePerCall)
{
    TestRecordPage page;
    Change(&page, 1);
    Change(&page, 2);
    Change(&page, 3);
    ASSERT_EQ(page.GetUndoCount(), 3u);
    // The record made by the change to 3 holds 2, so undoing it sets 2.
    page.UndoCallback();
    EXPECT_EQ(g_value, 2);
    EXPECT_EQ(page.GetUndoCount(), 2u);
    // The oldest record, which held 0, is freed. The record holding 1 is left.
    page.PopBackUndoData();  // drops the oldest, undoing nothing
    EXPECT_EQ(g_value, 2);
    ASSERT_EQ(page.GetUndoCount(), 1u);
    page.Undo();
    EXPECT_EQ(g_value, 1) << "the record left was the one made by the second change";
    page.Undo();  // empty stack: nothing
    EXPECT_EQ(g_value, 1);
    Change(&page, 5);
    // ClearUndoData frees the record made by the change to 5 without undoing it, so the value
    // stays 5.
    page.ClearUndoData();
    EXPECT_EQ(g_value, 5) << "clearing undoes nothing";
    EXPECT_TRUE(page.IsUndoEmpty());
}

TEST_F(PageTest, RevertOncePerRecordCallsUndoAsOftenAsThereWereRecords)
{
    TestRecordPage page;
    Change(&page, 1);
    Change(&page, 2);
    Change(&page, 3);
    // Three records lead to three Undo calls, each taking the newest record.
    page.RevertAll();
    EXPECT_EQ(page.undoCalls, 3);
    EXPECT_EQ(g_value, 0);
    EXPECT_TRUE(page.IsUndoEmpty());

    // A page whose Undo takes two records per call is still called three times.
    TestRecordPage greedy;
    greedy.recordsPerUndo = 2;
    Change(&greedy, 1);
    Change(&greedy, 2);
    Change(&greedy, 3);
    // The number of calls is fixed by the starting count of three. The first call takes two
    // records, the second takes the last one, and the third finds nothing.
    greedy.RevertAll();
    EXPECT_EQ(greedy.undoCalls, 3);
    EXPECT_EQ(g_value, 0);
}

TEST_F(PageTest, RevertUntilEmptyKeepsCallingAndNeverLoopsForEver)
{
    TestRecordPage page;
    page.revert = TestRecordPage::UNTIL_EMPTY;
    page.recordsPerUndo = 2;
    for (int i = 1; i <= 5; ++i) Change(&page, i);
    // Five records at two per call are taken 2, 2 and 1, so there are three calls.
    page.RevertAll();
    EXPECT_EQ(page.undoCalls, 3) << "5 records, two per call";
    EXPECT_EQ(g_value, 0);
    EXPECT_TRUE(page.IsUndoEmpty());

    TestRecordPage stuck;  // an Undo that takes nothing off
    stuck.revert = TestRecordPage::UNTIL_EMPTY;
    stuck.recordsPerUndo = 0;
    Change(&stuck, 1);
    // The helper stops after a call that removed nothing, so a stuck Undo runs once and its record
    // stays.
    stuck.RevertAll();
    EXPECT_EQ(stuck.undoCalls, 1);
    EXPECT_EQ(stuck.GetUndoCount(), 1u);
}

TEST_F(PageTest, UndoRecordsAreReadable)
{
    TestRecordPage page;
    Change(&page, 1);
    Change(&page, 2);
    ASSERT_EQ(page.GetUndoRecords().size(), 2u);
    // GetUndoData(1) is the last entry of GetUndoRecords, and index 2 is past the end.
    EXPECT_EQ(page.GetUndoData(1), page.GetUndoRecords().back());
    EXPECT_EQ(page.GetUndoData(2), nullptr);
}

TEST_F(PageTest, HostCreatesThePageFromItsClassWithMainWindowSetBeforeInit)
{
    TestHost host;
    // SwitchPage creates the page through the class's factory, parents it to the host and runs
    // OnInitDialog with GetMainWnd already set.
    host.SwitchPage(ZT_RUNTIME_CLASS(TestRecordPage));
    TestRecordPage* page = host.Page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->initCalls, 1);
    EXPECT_EQ(page->mainAtInit, &host);
    EXPECT_EQ(page->parentWidget(), &host);
    EXPECT_FALSE(page->isWindow()) << "a page lives in the main window's tool area";
    EXPECT_EQ(page->property("templateId").toUInt(), 575u);
    EXPECT_EQ(page->GetTitleText(), QStringLiteral("牙颌轴向调整"));
    EXPECT_FALSE(page->GetHelpText().isEmpty());
    // Controls are found by their number.
    EXPECT_EQ(page->GetDlgItem(1413), page->check);
    // The host's search finds the page's control by id as well.
    EXPECT_EQ(ZtCtrl::Find(&host, 1413), page->check);
    EXPECT_NE(page->GetDlgItem(IDOK), nullptr) << "the finish button";

    // TestNoPage has no factory, so switching to it leaves no page open.
    host.SwitchPage(ZT_RUNTIME_CLASS(TestNoPage));
    EXPECT_EQ(host.GetCurrentPage(), nullptr) << "a class without factory leaves no page";
}

TEST_F(PageTest, FinishAppliesAndClosesThePageAfterItsHandlerReturned)
{
    TestHost host;
    host.SwitchPage(ZT_RUNTIME_CLASS(TestRecordPage));
    QPointer<TestRecordPage> page = host.Page();
    ASSERT_TRUE(page);
    page->failApply = true;
    // Clicking the finish button calls Apply, and the failure flag keeps the page current.
    static_cast<CButtonEx*>(page->GetDlgItem(IDOK))->click();
    EXPECT_EQ(page->applyCalls, 1);
    EXPECT_EQ(host.GetCurrentPage(), page.data()) << "a failed apply keeps the page";

    page->failApply = false;
    // A successful finish clears the current page, but the object lives on as a closed window
    // until the deferred delete runs.
    static_cast<CButtonEx*>(page->GetDlgItem(IDOK))->click();
    EXPECT_EQ(host.GetCurrentPage(), nullptr);
    ASSERT_TRUE(page) << "the page asked to be closed from its own handler: deleted later";
    EXPECT_FALSE(page->IsWindow());
    EXPECT_EQ(page->revertCalls, 0) << "finishing keeps the changes";
    DeleteDeferred();
    EXPECT_FALSE(page);
}

TEST_F(PageTest, CancelRevertsAndClosesWithoutGoingOn)
{
    TestHost host;
    int finished = -1;
    // The host's handler records the wParam of the finished message and closes the page. A cancel
    // sends 0.
    host.SetMessageHandler(WM_PAGE_FINISHED, [&](WPARAM w, LPARAM) {
        finished = int(w);
        host.SwitchPage(nullptr);
        return LRESULT(0);
    });
    host.SwitchPage(ZT_RUNTIME_CLASS(TestRecordPage));
    QPointer<TestRecordPage> page = host.Page();
    Change(page, 4);
    Change(page, 9);
    static_cast<CButtonEx*>(page->GetDlgItem(IDCANCEL))->click();
    EXPECT_EQ(finished, 0);
    // The two records were reverted in order, 9 and then 4, bringing the value back to its start
    // of 0.
    EXPECT_EQ(g_value, 0);
    EXPECT_EQ(host.GetCurrentPage(), nullptr);
    DeleteDeferred();
    EXPECT_FALSE(page);
}

// Cancel takes back the page's records with RevertAll, then the records
// sealed out of the user's undo, then what was changed for the page before
// it opened; the last two come back even when the page's revert clears its
// stack, and a finished page never undoes them.
TEST_F(PageTest, CancelAlsoTakesBackSealedRecordsAndWhatWasDoneBeforeThePageOpened)
{
    struct Logged : ZtUndoData
    {
        std::vector<int>& log;
        int id;
        Logged(std::vector<int>& l, int i) : log(l), id(i) {}
        void Undo() override { log.push_back(id); }
    };
    struct ClearingPage : TestRecordPage
    {
        void RevertAll() override
        {
            RevertUndoUntilEmpty();
            ClearUndoData();
        }
    };
    std::vector<int> log;
    ClearingPage page;
    // The entry record (0) goes below records 1 to 4. The two seals then move records 1 and 2 out
    // of the user's reach.
    page.AddEntryUndoData(new Logged(log, 0));
    for (int id = 1; id <= 4; ++id) page.AddUndoData(new Logged(log, id));
    page.SealOldestUndoData();
    page.SealOldestUndoData();
    // This undoes 4, leaving 3 as the only record in reach. Of the next two Undo calls, only the
    // first undoes anything.
    page.Undo();
    EXPECT_EQ(log, (std::vector<int>{4}));
    EXPECT_EQ(page.GetUndoCount(), 1u);
    page.Undo();
    page.Undo();
    EXPECT_EQ(log, (std::vector<int>{4, 3})) << "the user's undo stops above the sealed records";
    page.AddUndoData(new Logged(log, 5));
    log.clear();
    // Cancel runs RevertAll first, which undoes 5 and clears the stack. Then come the sealed
    // records, newest first (2, then 1), and the entry record 0 last.
    ASSERT_TRUE(page.Cancel());
    EXPECT_EQ(log, (std::vector<int>{5, 2, 1, 0}));
    EXPECT_EQ(page.GetSealedUndoCount(), 0u);

    log.clear();
    {
        // The page is destroyed without a cancel, so its records are freed without being undone.
        ClearingPage finished;
        finished.AddEntryUndoData(new Logged(log, 7));
        finished.AddUndoData(new Logged(log, 8));
        finished.SealUndoData();
    }
    EXPECT_TRUE(log.empty()) << "a page that goes without a cancel keeps its changes";
}

TEST_F(PageTest, AnIdlePageIsDeletedAtOnceWhenSwitched)
{
    TestHost host;
    host.SwitchPage(ZT_RUNTIME_CLASS(TestRecordPage));
    QPointer<ZtPage> page = host.GetCurrentPage();
    // A page that is not running one of its own handlers is deleted during the switch itself, so
    // the QPointer is already null.
    host.SwitchPage(ZT_RUNTIME_CLASS(TestPassThroughPage));
    EXPECT_FALSE(page);
    ASSERT_NE(host.GetCurrentPage(), nullptr);
    EXPECT_NE(dynamic_cast<TestPassThroughPage*>(host.GetCurrentPage()), nullptr);
}

TEST_F(PageTest, APageCalledThroughForwardToPageIsNotDeletedUnderIt)
{
    TestHost host;
    host.SwitchPage(ZT_RUNTIME_CLASS(TestRecordPage));
    QPointer<ZtPage> page = host.GetCurrentPage();
    host.ForwardToPage([&](ZtPage* p) {
        // Closing the page from a callback run through ForwardToPage only defers the deletion. The
        // page is gone after DeleteDeferred.
        p->GetMainWnd()->ClosePage();  // a callback that finishes the page
        EXPECT_TRUE(page) << "still alive inside its callback";
    });
    EXPECT_EQ(host.GetCurrentPage(), nullptr);
    DeleteDeferred();
    EXPECT_FALSE(page);
}

TEST_F(PageTest, LockFromAWorkerKeepsThePageOpenAndDisabled)
{
    TestHost host;
    host.SwitchPage(ZT_RUNTIME_CLASS(TestRecordPage));
    TestRecordPage* page = host.Page();
    // Lock is called twice from a worker thread. IsLocked is true as soon as the thread has
    // joined.
    std::thread([page] {
        page->Lock();
        page->Lock();
    }).join();
    EXPECT_TRUE(page->IsLocked());
    // The widgets are only disabled after the event loop runs, so events are processed before
    // checking.
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->check->isEnabled());
    EXPECT_FALSE(page->GetBody()->isEnabled());

    host.SwitchPage(nullptr);
    EXPECT_EQ(host.GetCurrentPage(), page) << "a locked page is neither closed nor switched";
    Change(page, 3);
    // While locked, Cancel returns false and reverts nothing, so the value stays 3.
    EXPECT_FALSE(page->Cancel());
    EXPECT_EQ(g_value, 3);

    std::thread([page] { page->UnLock(); }).join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->IsLocked()) << "two locks, one unlock";
    std::thread([page] {
        page->UnLock();
        // Two locks need two unlocks. The third does nothing and leaves the count at 0.
        page->UnLock();  // a surplus unlock does nothing
    }).join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->IsLocked());
    EXPECT_EQ(page->LockCount(), 0);
    EXPECT_TRUE(page->check->isEnabled());
    host.SwitchPage(nullptr);
    EXPECT_EQ(host.GetCurrentPage(), nullptr);
}

TEST_F(PageTest, EnablingTheUserInterfaceNests)
{
    TestHost host;
    host.SwitchPage(ZT_RUNTIME_CLASS(TestRecordPage));
    ZtPage* page = host.GetCurrentPage();
    host.EnableUI(false);
    host.EnableUI(false);
    host.EnableUI(true);
    // Two disables and one enable leave the page disabled. The count works like ZtUIDisableCount,
    // and a surplus enable changes nothing.
    EXPECT_FALSE(page->isEnabled());
    host.EnableUI(true);
    EXPECT_TRUE(page->isEnabled());
    host.EnableUI(true);
    EXPECT_TRUE(page->isEnabled());
    EXPECT_EQ(host.GetUIDisableCount(), 0);
    // A page opened while the user interface is disabled starts disabled.
    host.EnableUI(false);
    // The interface is disabled when this page is created, so it starts disabled.
    host.SwitchPage(ZT_RUNTIME_CLASS(TestRecordPage));
    EXPECT_FALSE(host.GetCurrentPage()->isEnabled());
    host.EnableUI(true);
    EXPECT_TRUE(host.GetCurrentPage()->isEnabled());
}

TEST_F(PageTest, EscapeInAPageReachesTheHostNotTheDialogManager)
{
    TestHost host;
    host.show();
    host.SwitchPage(ZT_RUNTIME_CLASS(TestRecordPage));
    TestRecordPage* page = host.Page();
    // Escape from the page's control reaches the host's PreTranslateMessage, which only counts it
    // and forwards it to the page's EscapeCallback, so nothing is reverted.
    QTest::keyClick(page->check, Qt::Key_Escape);
    EXPECT_EQ(host.escapes, 1);
    EXPECT_EQ(host.GetCurrentPage(), page) << "the host took Escape: the page was not cancelled";
    EXPECT_EQ(page->revertCalls, 0);
}

TEST_F(PageTest, KeyPassThroughPageKeepsEnterEscapeAndTabInItsControl)
{
    TestHost host;
    host.show();
    host.SwitchPage(ZT_RUNTIME_CLASS(TestPassThroughPage));
    auto* page = dynamic_cast<TestPassThroughPage*>(host.GetCurrentPage());
    ASSERT_NE(page, nullptr);
    QApplication::setActiveWindow(&host);
    page->edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), page->edit);
    QTest::keyClicks(page->edit, "aa1");
    EXPECT_EQ(page->edit->text(), QStringLiteral("aa1"));
    QTest::keyClick(page->edit, Qt::Key_Escape);
    QTest::keyClick(page->edit, Qt::Key_Return);
    // The page consumes every key-down, so Escape, Enter and Tab reach neither the host nor the
    // dialog handling.
    QTest::keyClick(page->edit, Qt::Key_Tab);
    EXPECT_EQ(host.escapes, 0) << "the page handled its key-downs itself";
    EXPECT_EQ(page->revertCalls, 0);
    EXPECT_EQ(page->applyCalls, 0);
    EXPECT_EQ(host.GetCurrentPage(), page);
    EXPECT_EQ(QApplication::focusWidget(), page->edit) << "Tab moved no focus";
}

TEST_F(PageTest, ActionButtonAndButtonTypes)
{
    TestRecordPage page;
    EXPECT_EQ(page.GetButtonType(), BUTTON_DEFAULT);
    // The button type is set before Create. With it, the undo button shows and the apply button is
    // hidden.
    page.SetButtonType(14);
    page.Create(575, nullptr);
    EXPECT_FALSE(page.GetDlgItem(ZTPAGE_ID_UNDO)->isHidden());
    EXPECT_TRUE(page.GetDlgItem(ZTPAGE_ID_APPLY)->isHidden());
    page.EnableActionButton(false);
    EXPECT_FALSE(page.GetActionButton()->isEnabled());
    Change(&page, 8);
    // The undo button takes back the change to 8.
    static_cast<CButtonEx*>(page.GetDlgItem(ZTPAGE_ID_UNDO))->click();
    EXPECT_EQ(g_value, 0);
}

TEST_F(PageTest, ADialogHoldingADisableGivesItBackOnce)
{
    TestHost host;
    host.SwitchPage(ZT_RUNTIME_CLASS(TestRecordPage));
    {
        // A hold never passed to DisableUIFor leaves the interface enabled when it is destroyed.
        ZtUIDisableHold neverShown;  // a box destroyed before it disabled anything
    }
    EXPECT_TRUE(host.IsUIEnabled());
    {
        ZtUIDisableHold shown;
        host.DisableUIFor(shown);
        EXPECT_FALSE(host.GetCurrentPage()->isEnabled());
        shown.Release();
    }
    EXPECT_TRUE(host.GetCurrentPage()->isEnabled());
    EXPECT_EQ(host.GetUIDisableCount(), 0);
    // Another window's disable stays in force after the hold is gone.
    host.EnableUI(false);
    {
        // The hold's own disable is given back by its destructor, but the earlier EnableUI(false)
        // keeps the count at 1.
        ZtUIDisableHold shown;
        host.DisableUIFor(shown);
    }
    EXPECT_EQ(host.GetUIDisableCount(), 1);
    EXPECT_FALSE(host.GetCurrentPage()->isEnabled());
}

TEST_F(PageTest, FullScreenAndRelatedWindows)
{
    TestHost host;
    // Moving the window away from the full-screen position makes IsCommonFullScreen return 0.
    host.SetFullScreen();
    EXPECT_NE(host.IsCommonFullScreen(), 0);
    host.move(host.x() + 10, host.y());
    EXPECT_EQ(host.IsCommonFullScreen(), 0);

    QWidget popup;
    // A related window counted twice needs two RelatedCountMinus calls before it leaves the list.
    host.RelatedCountPlus(&popup);
    host.RelatedCountPlus(&popup);
    // The popup state is true only while a related window is shown.
    EXPECT_FALSE(host.GetPopupWindowsState());
    popup.show();
    EXPECT_TRUE(host.GetPopupWindowsState());
    // Disabling the interface also disables the related windows.
    host.EnableUI(false);
    EXPECT_FALSE(popup.isEnabled());
    host.EnableUI(true);
    host.RelatedCountMinus(&popup);
    EXPECT_EQ(host.GetRelatedWindows().size(), 1u) << "counted twice, released once";
    host.RelatedCountMinus(&popup);
    EXPECT_TRUE(host.GetRelatedWindows().empty());
    EXPECT_FALSE(host.GetPopupWindowsState());

    EXPECT_TRUE(ZtMainPage::IsWndValid(&host));
    auto* gone = new CBaseDlgProbe;
    // IsWndValid is false before Create and again after DestroyWindow, even while the object still
    // exists.
    EXPECT_FALSE(ZtMainPage::IsWndValid(gone)) << "no window before Create";
    gone->Create(240, nullptr);
    EXPECT_TRUE(ZtMainPage::IsWndValid(gone));
    gone->DestroyWindow();
    EXPECT_FALSE(ZtMainPage::IsWndValid(gone));
    delete gone;
}
