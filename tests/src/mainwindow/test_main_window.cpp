// The main window on the offscreen platform: start state, page host, tool
// openers, user messages, keys, layout, timers and the tip.
#include <atomic>
#include <fstream>
#include <thread>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "SkullMatchRules.h"
#include "CButtonEx.h"
#include "CGraphicDispDlg.h"
#include "ZtCacheStuff.h"
#include "ZtRenderStatus.h"
#include "CTeethBiteDlg.h"
#include "CTeethCutDlg.h"
#include "CToothReferenceDlg.h"
#include "CVirtualGumDlg.h"
#include "MainWindowFixture.h"
#include "ShellResources.h"
#include "ZtReadWriteFile.h"
#include "PageHostRules.h"
#include "ZtFileUtil.h"
#include "ZtWait.h"
#include "ZtWinMessages.h"

using namespace casefx;

namespace {

// Everything the switching test watches, in the order it happened.
std::vector<std::string> g_log;

// A page that writes its life into the log and counts what reaches it.
class LoggingPage : public ZtPage
{
public:
    // Counted by the page's callbacks, so the key tests can check how often each kind of key
    // reached the page.
    int escapes = 0;
    int spaces = 0;
    int undos = 0;
    // Keys the page received directly, modifier keys left out.
    std::vector<int> keys;
    // Whether the page could see its main window when OnInitDialog ran.
    bool mainWindowAtInit = false;
    // Starts true, so a false value shows OnInitDialog really ran with autosaving off.
    bool autosaveOnAtInit = true;

    // Writes "ctor" and the name into the shared log; the name defaults to "A".
    explicit LoggingPage(const char* name = "A") : m_name(name) { g_log.push_back(std::string("ctor ") + name); }
    ~LoggingPage() override { g_log.push_back(std::string("dtor ") + m_name); }
    const char* Name() const { return m_name; }
    UINT GetTemplateId() override { return 4001; }
    // Calls the base initialisation first, then records whether the main window is known and
    // whether autosaving is on at that moment, and logs the init.
    BOOL OnInitDialog() override
    {
        ZtPage::OnInitDialog();
        mainWindowAtInit = GetMainWnd() != nullptr;
        autosaveOnAtInit = AutoSaveMgr::GetInstance().IsEnabled();
        g_log.push_back(std::string("init ") + Name());
        return TRUE;
    }
    // Logs the destruction together with the autosave state, so the switching tests can see
    // autosaving is still off when the old page goes.
    void OnDestroy() override
    {
        g_log.push_back(std::string("destroy ") + Name() +
                        (AutoSaveMgr::GetInstance().IsEnabled() ? " autosave on" : " autosave off"));
    }
    void RevertAll() override {}
    void EscapeCallback() override { ++escapes; }
    void SpaceCallback() override { ++spaces; }
    void UndoCallback() override { ++undos; }
    void LButtonDownCallback(UINT, const QPoint& point) override { clicks.push_back("down " + std::to_string(point.x())); }
    void LButtonUpCallback(UINT, const QPoint& point) override { clicks.push_back("up " + std::to_string(point.x())); }
    std::vector<std::string> clicks;

protected:
    // Records every non-modifier key and accepts the event, so Qt does not pass it on to the
    // page's parent.
    void keyPressEvent(QKeyEvent* e) override
    {
        const int k = e->key();
        if (k != Qt::Key_Control && k != Qt::Key_Shift && k != Qt::Key_Alt && k != Qt::Key_Meta) keys.push_back(k);
        e->accept();
    }

private:
    const char* m_name;
};

class TestPageA : public LoggingPage
{
    // Makes the class creatable from its runtime class, which is what SwitchPage takes.
    ZT_DECLARE_DYNCREATE(TestPageA)
};
ZT_IMPLEMENT_DYNCREATE(TestPageA, ZtPage)

// Page B sets its own selection types when it opens.
class TestPageB : public LoggingPage
{
    ZT_DECLARE_DYNCREATE(TestPageB)

public:
    TestPageB() : LoggingPage("B") {}
    UINT GetTemplateId() override { return 4002; }
    // After the logged initialisation, narrows the view's selection to vertices only and turns
    // multiple selection off; the switching test checks these survive the switch and are undone
    // when the page closes. GetMainWnd is taken to be the main window class.
    BOOL OnInitDialog() override
    {
        LoggingPage::OnInitDialog();
        auto* main = dynamic_cast<CVarnelloDlg*>(GetMainWnd());
        main->GetGraphicView().SetSelectType({ZT_OBJ_VERTEX});
        main->GetGraphicView().SetAllowMultiSel(false);
        return TRUE;
    }
};
ZT_IMPLEMENT_DYNCREATE(TestPageB, ZtPage)

// A view that writes the calls of the switch into the same log.
class LoggingView : public RecordingView
{
public:
    // Logs every selection-type change, so both the window's restore and the page's own change
    // appear in the log.
    void SetSelectType(const std::vector<std::uint64_t>& types) override
    {
        RecordingView::SetSelectType(types);
        g_log.push_back("restore selection");
    }
    void SetShowToothRef(bool show) override
    {
        RecordingView::SetShowToothRef(show);
        g_log.push_back(show ? "show references" : "hide references");
    }
    // Replaces the reference update with a log entry only, without calling the recording view.
    void UpdateToothRef() override { g_log.push_back("update references"); }
};

}  // namespace

TEST_F(MainWindowTest, StartState)
{
    EXPECT_TRUE(dlg->IsInitialised());
    EXPECT_TRUE(dlg->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(dlg->windowTitle().contains(QStringLiteral("牙颌模型工作站")));
    EXPECT_TRUE(dlg->IsCommonFullScreen());
    EXPECT_EQ(dlg->GetCurrentPage(), nullptr);
    EXPECT_FALSE(dlg->GetCaptionBar()->isVisible());
    EXPECT_FALSE(dlg->GetModelTreeDlg()->isVisible());
    EXPECT_FALSE(dlg->GetMenuButton(CVarnelloDlg::ID_DEBUG_MENU)->isVisible());
    EXPECT_FALSE(dlg->GetMenuButton(CVarnelloDlg::ID_AUX_MENU)->isVisible());
    EXPECT_FALSE(dlg->GetMenuButton(CVarnelloDlg::ID_HELP_MENU)->isVisible());
    EXPECT_TRUE(dlg->GetPatientSelectDlg()->isVisible()) << "the case selection is shown at start";
    EXPECT_EQ(dlg->GetImageViewDlg()->GetMode(), 1);
    EXPECT_FALSE(dlg->GetImageViewDlg()->IsAnnotationEnabled());
    EXPECT_EQ(ZtWait::GetColor(), RGB(0, 115, 181));
    EXPECT_TRUE(std::filesystem::is_directory(m_home.Path() / "Help"));
    EXPECT_EQ(dlg->GetGraphicSlot()->geometry(), QRect(0, 30, dlg->width(), dlg->height() - 30))
        << "the 3D view's place: below the title, the tree panel hidden";
    EXPECT_EQ(dlg->GetGraphicSlot()->property("ctrlId").toInt(), 103);
    // The caption buttons at the top right.
    const int w = dlg->width();
    // Close is 45 pixels wide at the right edge, maximize and minimize 30 each to its left, and
    // the hover button 45 wide left of those: w - 45 - 30 - 30 - 45 = w - 150.
    EXPECT_EQ(dlg->GetCaptionButton(CVarnelloDlg::ID_CLOSE)->geometry(), QRect(w - 45, 0, 45, 30));
    EXPECT_EQ(dlg->GetCaptionButton(CVarnelloDlg::ID_MAXIMIZE)->geometry(), QRect(w - 75, 0, 30, 30));
    EXPECT_EQ(dlg->GetCaptionButton(CVarnelloDlg::ID_MINIMIZE)->geometry(), QRect(w - 105, 0, 30, 30));
    EXPECT_EQ(dlg->GetCaptionButton(CVarnelloDlg::ID_CAPTION_HOVER)->geometry(), QRect(w - 150, 0, 45, 30));
    EXPECT_EQ(dlg->GetCaptionButton(CVarnelloDlg::ID_MAXIMIZE)->toolTip(), QStringLiteral("向下还原"));
    EXPECT_EQ(dlg->GetCaptionButton(CVarnelloDlg::ID_CLOSE)->toolTip(), QStringLiteral("关闭"));
}

TEST_F(MainWindowTest, UpdateCheckKeepsTheLaunchStringAndTheServerMarker)
{
    // The stored position 19 is where "Nationality" begins in this launch string; a string without
    // that key gives -1.
    dlg->Web().CheckAutoUpdate("webvarnello://ID=1&Nationality=2");
    EXPECT_EQ(dlg->Web().GetStoredLaunchString(), "webvarnello://ID=1&Nationality=2");
    EXPECT_EQ(dlg->Web().GetServerConfigPos(), 19);
    dlg->Web().CheckAutoUpdate("webvarnello://ID=1");
    EXPECT_EQ(dlg->Web().GetServerConfigPos(), -1);
    std::string version = "unset";
    WebLaunch::GetExeVersion(version);
    // The version reported is the build's version with ".0" appended.
    EXPECT_EQ(version, std::string(VARNELLO_VERSION) + ".0");
}

TEST_F(MainWindowTest, StartedWithoutACaseNumberTheWindowSaysThePatientRecordWasNotFetched)
{
    // Drops the fixture's window and its recorded messages, so the only message counted is the one
    // this new window shows while it is created.
    dlg.reset();
    answers->Clear();
    dlg = std::make_unique<CVarnelloDlg>();
    dlg->SetGraphicView(&view);
    // A launch string with a phase but no case number.
    dlg->Web().SetLaunchString("webvarnello://phase=Data3");
    dlg->Create(CVarnelloDlg::IDD, nullptr);
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"获取患者基本信息失败，请检查网络连接!"});
}

TEST_F(MainWindowTest, EnableUINests)
{
    dlg->SwitchPage(ZT_RUNTIME_CLASS(TestPageA));
    // The window's parts that EnableUI switches together, the open page among them.
    const std::vector<QWidget*> windows = {dlg->GetLeftToolBar(), dlg->GetTopViewBar(), dlg->GetWelcomeDlg(),
                                           dlg->GetCurrentPage(), dlg->GetCaptionBar(), dlg->GetImageViewDlg()};
    const auto allEnabled = [&](bool enabled) {
        for (QWidget* w : windows)
            if (w->isEnabled() != enabled) return false;
        return true;
    };
    // Counter trace: two disables take the count to 2 and one enable back to 1, still disabled;
    // the second enable reaches 0 and enables.
    dlg->EnableUI(false);
    dlg->EnableUI(false);
    dlg->EnableUI(true);
    EXPECT_TRUE(allEnabled(false)) << "two disables need two enables";
    dlg->EnableUI(true);
    EXPECT_TRUE(allEnabled(true));
    // A third enable leaves the count at 0 instead of going negative, so a single disable
    // afterwards is enough.
    dlg->EnableUI(true);
    EXPECT_TRUE(allEnabled(true));
    EXPECT_EQ(dlg->GetUIDisableCount(), 0) << "a surplus enable changes nothing";
    dlg->EnableUI(false);
    EXPECT_TRUE(allEnabled(false)) << "one disable after the surplus enable disables again";
}

TEST_F(MainWindowTest, SwitchPageOrder)
{
    LoggingView logging;
    // The filter in force before any page, jaws and teeth, is the one SaveSelectionFilter keeps
    // and closing a page gives back.
    logging.SetSelectType({ZT_OBJ_JAW, ZT_OBJ_TOOTH});
    // Swapped in so the window's view calls land in the shared log.
    dlg->SetGraphicView(&logging);
    dlg->SaveSelectionFilter();
    // Clears the entries made while setting up.
    g_log.clear();

    dlg->SwitchPage(ZT_RUNTIME_CLASS(TestPageA));
    auto* a = dynamic_cast<TestPageA*>(dlg->GetCurrentPage());
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->mainWindowAtInit) << "the page knows its main window before it initialises";
    EXPECT_FALSE(a->autosaveOnAtInit) << "autosaving is off while the page is built";
    EXPECT_TRUE(AutoSaveMgr::GetInstance().IsEnabled()) << "and on again afterwards";
    EXPECT_TRUE(a->isVisible());
    const QRect bar = dlg->GetLeftToolBar()->geometry();
    EXPECT_EQ(a->pos(), QPoint(bar.x() + bar.width(), bar.y())) << "beside the left tool bar";
    // A page opened directly, not through a tool, marks no tool as active.
    EXPECT_EQ(dlg->GetLeftToolBar()->GetActiveTool(), 0u);

    g_log.clear();
    const int toolbarUpdates = dlg->GetLeftToolBar()->UpdateCount();
    dlg->SwitchPage(ZT_RUNTIME_CLASS(TestPageB));
    // Old page destroyed with autosaving still off and deleted, saved filter restored, new page
    // built and initialised, then B's own selection change, and the reference update last.
    const std::vector<std::string> expected = {"destroy A autosave off", "dtor A", "restore selection", "ctor B",
                                               "init B", "restore selection", "update references"};
    EXPECT_EQ(g_log, expected);
    // Exactly one tool bar update per switch.
    EXPECT_EQ(dlg->GetLeftToolBar()->UpdateCount(), toolbarUpdates + 1);
    EXPECT_EQ(logging.GetSelectType(), std::vector<std::uint64_t>{ZT_OBJ_VERTEX});

    // Closing B gives the filter back that was in force before B opened.
    dlg->SwitchPage(nullptr);
    EXPECT_EQ(dlg->GetCurrentPage(), nullptr);
    EXPECT_EQ(logging.GetSelectType(), (std::vector<std::uint64_t>{ZT_OBJ_JAW, ZT_OBJ_TOOTH}));
    // Multiple selection is back on although page B turned it off.
    EXPECT_TRUE(logging.IsAllowMultiSel());
    // The logging view lives only in this test, so the fixture's view is put back before it is
    // destroyed.
    dlg->SetGraphicView(&view);
}

namespace {
// A page whose flush before an autosave takes longer than any bounded wait.
class SlowFlushPage : public LoggingPage
{
    ZT_DECLARE_DYNCREATE(SlowFlushPage)

public:
    SlowFlushPage() : LoggingPage("slow") {}
    // Set on the autosave thread and read on the test thread, hence atomic.
    std::atomic<bool> flushing{false};
    // Marks the flush as started, then sleeps 3.3 seconds before logging its end, so a switch
    // whose wait gave up sooner would destroy the page before this entry.
    bool AboutToSave(bool) override
    {
        flushing = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(3300));
        g_log.push_back("flushed");
        return true;
    }
};
ZT_IMPLEMENT_DYNCREATE(SlowFlushPage, ZtPage)
}  // namespace

TEST_F(MainWindowTest, SwitchingWaitsForARunningAutosaveHoweverLongItTakes)
{
    // Autosave files go under the test's home folder.
    ZtConfigMgr::GetInstance().SetStringValue(CFG_AUTO_SAVE_DIR, (m_home.Path() / "AutoSave").string());
    // A jaw and a patient number give the autosave a case to save; without a jaw the window
    // reports none.
    AddJaw(Model(), true);
    Model().GetPatientInfo().SetPatientNum("1234");
    // The autosave manager asks this window's autosave client about the case.
    AutoSaveMgr::GetInstance().SetClient(&dlg->AutoSave());
    dlg->SwitchPage(ZT_RUNTIME_CLASS(SlowFlushPage));
    auto* page = dynamic_cast<SlowFlushPage*>(dlg->GetCurrentPage());
    g_log.clear();
    // The save runs on its own thread because this thread must keep processing events while the
    // window answers it.
    std::thread autosave([] { AutoSaveMgr::GetInstance().Save(AUTOSAVE_CUTLINES); });
    // Waits until the page is inside its flush before asking for the switch.
    ASSERT_TRUE(PumpUntil([&] { return page->flushing.load(); }, 3000));
    // Returns only once the page is gone, after the flush, as the log order shows; join then ends
    // the save thread.
    dlg->SwitchPage(nullptr);
    autosave.join();
    ASSERT_GE(g_log.size(), 2u);
    EXPECT_EQ(g_log[0], "flushed") << "the page is destroyed only after its flush has ended";
    EXPECT_EQ(g_log[1], "destroy slow autosave off");
}

TEST_F(MainWindowTest, ALockedPageIsNotSwitchedAway)
{
    dlg->SwitchPage(ZT_RUNTIME_CLASS(TestPageA));
    ZtPage* a = dlg->GetCurrentPage();
    // While locked, SwitchPage leaves the page open.
    a->Lock();
    dlg->SwitchPage(ZT_RUNTIME_CLASS(TestPageB));
    EXPECT_EQ(dlg->GetCurrentPage(), a);
    // Unlocked, the same page can be closed.
    a->UnLock();
    dlg->SwitchPage(nullptr);
    EXPECT_EQ(dlg->GetCurrentPage(), nullptr);
}

TEST_F(MainWindowTest, ToolBarHighlightAndTheOpenButton)
{
    // Opening through the message marks the fill-hole tool active in the tool bar and disables the
    // caption bar's open button; closing undoes both.
    Send(WM_OPEN_TOOL_PAGE, TOOL_FILL_HOLE);
    EXPECT_EQ(PageClass(), "CFillHolePage");
    EXPECT_EQ(dlg->GetLeftToolBar()->GetActiveTool(), 1346u);
    EXPECT_TRUE(dlg->GetCaptionBar()->IsOpenButtonDisabled());
    dlg->ClosePage();
    EXPECT_EQ(dlg->GetLeftToolBar()->GetActiveTool(), 0u);
    EXPECT_FALSE(dlg->GetCaptionBar()->IsOpenButtonDisabled());

    // The jaw trim page opens without marking a tool or disabling the open button.
    Send(WM_OPEN_TOOL_PAGE, TOOL_JAW_TRIM);
    EXPECT_EQ(PageClass(), "JawTailorDlg");
    EXPECT_EQ(dlg->GetLeftToolBar()->GetActiveTool(), 0u);
    EXPECT_FALSE(dlg->GetCaptionBar()->IsOpenButtonDisabled());
    EXPECT_TRUE(answers->Texts().empty()) << "a case without teeth and gums is not asked about";
}

TEST_F(MainWindowTest, ReferencePagesHideTheToothReferences)
{
    Send(WM_OPEN_TOOL_PAGE, TOOL_TOOTH_REFERENCE);
    ASSERT_EQ(PageClass(), "CToothReferenceDlg");
    EXPECT_FALSE(view.IsShowToothRef());
    EXPECT_FALSE(dlg->GetTopViewBar()->IsButtonEnabled(1349));
    EXPECT_EQ(dlg->GetLeftToolBar()->GetActiveTool(), 1344u);
    // Wizard mode off, so closing the reference page opens no next page.
    SetWizardMode(false);
    dlg->ClosePage();
    EXPECT_TRUE(dlg->GetTopViewBar()->IsButtonEnabled(1349));
    // The bite and tooth-cut pages hide them too.
    for (ZtRuntimeClass* cls : {ZT_RUNTIME_CLASS(CTeethBiteDlg), ZT_RUNTIME_CLASS(CTeethCutDlg)})
    {
        // References shown again before each page, so each page is seen hiding them itself.
        view.SetShowToothRef(true);
        dlg->SwitchPage(cls);
        EXPECT_FALSE(view.IsShowToothRef()) << cls->m_lpszClassName;
        EXPECT_FALSE(dlg->GetTopViewBar()->IsButtonEnabled(1349));
    }
}

TEST_F(MainWindowTest, WizardGoesOnThroughTheNextPagesOpener)
{
    SetWizardMode(true);
    CompleteReferences();
    // Finishing the tooth-cut page runs the bite opener, whose teeth test fails.
    dlg->SwitchPage(ZT_RUNTIME_CLASS(CTeethCutDlg));
    // Finishing with 1 in wizard mode runs the bite opener; with no jaws or teeth it refuses,
    // shows its message and leaves no page open.
    dlg->PageFinished(1);
    EXPECT_EQ(dlg->GetCurrentPage(), nullptr);
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"牙齿缺失，牙颌咬合不可用"});

    // Finishing the bite page opens the jaw axis page when its check passes.
    AddJaw(Model(), true);
    AddJaw(Model(), false);
    dlg->SwitchPage(ZT_RUNTIME_CLASS(CTeethBiteDlg));
    // In wizard mode even ClosePage on the bite page goes on through the next opener, here to the
    // jaw axis page.
    dlg->ClosePage();
    EXPECT_EQ(PageClass(), "CJawsAxialDlg");

    // Finishing with 0 closes and opens nothing, also in wizard mode.
    dlg->PageFinished(0);
    EXPECT_EQ(dlg->GetCurrentPage(), nullptr);
}

TEST_F(MainWindowTest, WithoutWizardModeFinishingOnlyCloses)
{
    SetWizardMode(false);
    CompleteReferences();
    AddJaw(Model(), true);
    AddJaw(Model(), false);
    dlg->SwitchPage(ZT_RUNTIME_CLASS(CTeethBiteDlg));
    // Without wizard mode, finishing with 1 and closing both end with no page and no message.
    dlg->PageFinished(1);
    EXPECT_EQ(dlg->GetCurrentPage(), nullptr);
    dlg->SwitchPage(ZT_RUNTIME_CLASS(CTeethBiteDlg));
    dlg->ClosePage();
    EXPECT_EQ(dlg->GetCurrentPage(), nullptr);
    EXPECT_TRUE(answers->Texts().empty());
    // With nothing open, closing and finishing only switch to no page.
    dlg->PageFinished(1);
    dlg->ClosePage();
    EXPECT_EQ(dlg->GetCurrentPage(), nullptr);
}

TEST_F(MainWindowTest, OpenToolPageMessage)
{
    // These values, WPARAM(-1) being the largest one, open no page.
    for (WPARAM tool : {WPARAM(3), WPARAM(19), WPARAM(-1)})
    {
        Send(WM_OPEN_TOOL_PAGE, tool);
        EXPECT_EQ(dlg->GetCurrentPage(), nullptr);
    }
    Send(WM_OPEN_TOOL_PAGE, TOOL_JAW_PLANE);
    EXPECT_EQ(dlg->GetCurrentPage(), nullptr) << "the jaw plane class makes no page";
    // None of these openers showed a message.
    EXPECT_TRUE(answers->Texts().empty());

    // The collision tool replaces an open page when the case has teeth.
    ZtJaw* upper = AddJaw(Model(), true);
    AddTooth(Model(), upper, 11);
    // With a tooth in the case the smooth page opens.
    Send(WM_OPEN_TOOL_PAGE, TOOL_SMOOTH);
    ASSERT_EQ(PageClass(), "CSmoothDlg");
    Send(WM_OPEN_TOOL_PAGE, TOOL_CARVE);
    EXPECT_EQ(PageClass(), "CSmoothDlg") << "the carve opener does nothing while a page is open";
    Send(WM_OPEN_TOOL_PAGE, TOOL_COLLISION);
    // The collision opener closes the smooth page and opens its own.
    EXPECT_EQ(PageClass(), "CAuxCtrlDlg");
}

TEST_F(MainWindowTest, BiteOpenerShowsThePagesOwnErrorAndOpensNothing)
{
    CompleteReferences();
    ZtJaw* upper = AddJaw(Model(), true);
    ZtJaw* lower = AddJaw(Model(), false);
    AddTooth(Model(), upper, 11);
    ZtTooth* lowerTooth = AddTooth(Model(), lower, 31);
    lower->ClearData();  // the lower scan is empty
    (void)lowerTooth;
    // The lower jaw has a tooth but no scan data, so the opener refuses with the error the page
    // gives.
    Send(WM_OPEN_TOOL_PAGE, TOOL_BITE);
    EXPECT_EQ(dlg->GetCurrentPage(), nullptr);
    // Exactly one message, of the error kind.
    ASSERT_EQ(answers->GetShown().size(), 1u);
    EXPECT_EQ(answers->GetShown()[0].kind, ZtMsgBoxKind::Error);
    EXPECT_EQ(answers->GetShown()[0].text, "不能咬合! 下牙颌没有数据！");
}

TEST_F(MainWindowTest, ToolElevenDeletesTeethAndGumsAfterYes)
{
    ZtJaw* upper = AddJaw(Model(), true);
    AddDentition(Model(), upper);
    AddTooth(Model(), upper, 11);
    AddTooth(Model(), upper, 12, 5);
    AddGum(Model(), upper);
    // The split opener asks once; the page then opens, and the case has lost its teeth, gums and
    // tooth lists while the cut lines of teeth 11 and 12 are kept by their ids.
    Send(WM_OPEN_TOOL_PAGE, TOOL_JAW_SPLIT);
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"牙齿和牙龈将被删除，是否继续？"});
    EXPECT_EQ(PageClass(), "CJawSplitDlg");
    EXPECT_EQ(Model().GetSavedCutLines().Ids(), (std::vector<int>{11, 12}));
    EXPECT_TRUE(Model().GetTeeth().empty());
    EXPECT_TRUE(Model().GetGums().empty());
    EXPECT_TRUE(Model().GetToothLists().empty());
}

TEST_F(MainWindowTest, DeleteEntityWhileAPageIsOpenIsRefused)
{
    ZtJaw* upper = AddJaw(Model(), true);
    AddDentition(Model(), upper);
    ZtTooth* t11 = AddTooth(Model(), upper, 11);
    ZtTooth* t12 = AddTooth(Model(), upper, 12, 5);
    dlg->SwitchPage(ZT_RUNTIME_CLASS(TestPageA));
    // The delete message carries the entity type and id; with a page open the window refuses with
    // a message and deletes nothing.
    Send(WM_DELETE_ENTITY, ZT_OBJ_TOOTH, t11->GetID());
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"当前模式下不允许这样操作"});
    EXPECT_FALSE(t11->IsDeleted());
    dlg->SwitchPage(nullptr);
    // Counts taken after the page is closed, so the rise below comes from the delete alone.
    const int updates = dlg->GetLeftToolBar()->UpdateCount();
    const int repaints = view.invalidations;
    Send(WM_DELETE_ENTITY, ZT_OBJ_TOOTH, t11->GetID());
    EXPECT_TRUE(t11->IsDeleted());
    // Only the named tooth goes.
    EXPECT_FALSE(t12->IsDeleted());
    EXPECT_GT(dlg->GetLeftToolBar()->UpdateCount(), updates);
    EXPECT_GT(view.invalidations, repaints);
}

TEST_F(MainWindowTest, GumMessagesOnlyReachGumsOfTheCase)
{
    ZtJaw* upper = AddJaw(Model(), true);
    ZtGum* gum = AddGum(Model(), upper);
    // The gum's pointer travels in WPARAM; a gum of the case is marked for recalculation.
    Send(WM_UPDATE_GUM_ITEM, reinterpret_cast<WPARAM>(gum), GUM_ITEM_TO_RECYCLE_BIN);
    EXPECT_TRUE(gum->NeedReCalc());
    ZtGum stranger;
    // A gum outside the case is not marked.
    Send(WM_UPDATE_GUM_ITEM, reinterpret_cast<WPARAM>(&stranger), GUM_ITEM_TO_RECYCLE_BIN);
    EXPECT_FALSE(stranger.NeedReCalc()) << "a gum that is not in the case is left alone";
}

TEST_F(MainWindowTest, EditingAGumOpensTheGumPageOnItsJaw)
{
    CompleteReferences();
    ZtJaw* upper = AddJaw(Model(), true);
    ZtJaw* lower = AddJaw(Model(), false);
    AddDentition(Model(), lower);
    AddTooth(Model(), lower, 31);
    ZtGum* lowerGum = AddGum(Model(), lower);
    (void)upper;
    // Editing the lower gum opens the gum page with the lower jaw chosen.
    Send(WM_EDIT_ENTITY, ZT_OBJ_GUM, lowerGum->GetID());
    ASSERT_EQ(PageClass(), "CVirtualGumDlg");
    EXPECT_FALSE(dynamic_cast<CVirtualGumDlg*>(dlg->GetCurrentPage())->IsUpperJawSelected());
    // A tooth edit message while the gum page is open leaves that page in place.
    Send(WM_EDIT_ENTITY, ZT_OBJ_TOOTH, 1);
    EXPECT_EQ(PageClass(), "CVirtualGumDlg");
}

TEST_F(MainWindowTest, ViewCommands)
{
    AddJaw(Model(), false);
    // The button starts true so the test can see it go false.
    dlg->GetTopViewBar()->UpdateButtonState(1152, true);
    // The case has only a lower jaw, so the upper-jaw command only clears its button and calls
    // nothing on the view.
    Send(WM_VIEW_COMMAND, VIEWCMD_UPPER_JAW, 1);
    EXPECT_FALSE(dlg->GetTopViewBar()->GetButtonState(1152)) << "no upper jaw: the button only goes false";
    EXPECT_TRUE(view.calls.empty());
    // The lower-jaw command with 0 reaches the view as one ShowJaw call.
    Send(WM_VIEW_COMMAND, VIEWCMD_LOWER_JAW, 0);
    EXPECT_EQ(view.calls, std::vector<std::string>{"ShowJaw(lower,hide,whole)"});
    EXPECT_TRUE(dlg->GetTopViewBar()->GetButtonState(1153));

    // Two splits return to a single view with the view bar centred over the 3D view.
    Send(WM_VIEW_COMMAND, VIEWCMD_SPLIT_VIEW);
    EXPECT_TRUE(view.IsMultiView());
    EXPECT_TRUE(dlg->GetTopViewBar()->GetButtonState(1154));
    // The second split toggles back to one view and clears the button.
    Send(WM_VIEW_COMMAND, VIEWCMD_SPLIT_VIEW);
    EXPECT_FALSE(view.IsMultiView());
    EXPECT_FALSE(dlg->GetTopViewBar()->GetButtonState(1154));
    const ShellRect v = dlg->GetFrameLayout().view;
    // The view bar is centred: its left edge lies 165 pixels left of the view's centre, at the
    // view's top.
    EXPECT_EQ(dlg->GetTopViewBar()->pos(), QPoint(v.left + v.Width() / 2 - 165, v.top));

    // The direction panel toggles with its button; a zoom hides it.
    dlg->GetViewCtrlDlg()->hide();
    Send(WM_VIEW_COMMAND, VIEWCMD_DIRECTION_PANEL);
    EXPECT_TRUE(dlg->GetViewCtrlDlg()->isVisible());
    EXPECT_TRUE(dlg->GetTopViewBar()->GetButtonState(1151));
    // A zoom command hides the panel again.
    Send(WM_VIEW_COMMAND, VIEWCMD_ZOOM_IN);
    EXPECT_FALSE(dlg->GetViewCtrlDlg()->isVisible());

    Send(WM_VIEW_COMMAND, VIEWCMD_TOOTH_REFERENCE, 1);
    EXPECT_FALSE(view.IsShowToothRef());
    EXPECT_TRUE(dlg->GetTopViewBar()->GetButtonState(1349));
    // A command number beyond the table is ignored.
    Send(WM_VIEW_COMMAND, 9);  // outside the table
    // Direction 7 fits nothing; the back direction fits the view once and turns it so the
    // rotation's first element is -1.
    Send(WM_VIEW_DIRECTION, 7);
    EXPECT_EQ(view.fits, 0);
    Send(WM_VIEW_DIRECTION, VIEWDIR_BACK);
    EXPECT_EQ(view.fits, 1);
    EXPECT_DOUBLE_EQ(view.GetActiveViewRotation()[0][0], -1.0);
}

TEST_F(MainWindowTest, ModelTreeToggleAndResize)
{
    // The tree panel shows at 220 pixels wide at the right, below the 30-pixel title, and the
    // view's right edge moves left by the same width.
    Send(WM_TOGGLE_MODEL_TREE);
    EXPECT_TRUE(dlg->IsModelTreeVisible());
    EXPECT_EQ(dlg->GetFrameLayout().view.right, dlg->width() - 220);
    EXPECT_EQ(dlg->GetModelTreeDlg()->geometry(), QRect(dlg->width() - 220, 30, 220, dlg->height() - 30));
    // The second parameter becomes the panel width; the panel moves so its right edge stays at the
    // window's right.
    Send(WM_TREE_PANEL_RESIZED, 40, 260);
    EXPECT_EQ(dlg->GetTreePanelWidth(), 260);
    EXPECT_EQ(dlg->GetModelTreeDlg()->x(), dlg->width() - 260);
    Send(WM_TOGGLE_MODEL_TREE);
    EXPECT_FALSE(dlg->IsModelTreeVisible());
    // Hidden again, the panel gives its width back to the 3D view.
    EXPECT_EQ(dlg->GetGraphicSlot()->width(), dlg->width());
}

// ---------------------------------------------------------------- keys

TEST_F(MainWindowTest, EscapeWithoutAPageKeepsTheWindowOpen)
{
    // Escape with no page, on the 3D view and on the window itself, must not close the window.
    QTest::keyClick(dlg->GetGraphicSlot(), Qt::Key_Escape);
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(MainWindowTest, KeysReachThePage)
{
    dlg->SwitchPage(ZT_RUNTIME_CLASS(TestPageA));
    auto* page = dynamic_cast<TestPageA*>(dlg->GetCurrentPage());
    QWidget* slot = dlg->GetGraphicSlot();
    // Escape and Space on the 3D view reach the page's callbacks once each.
    QTest::keyClick(slot, Qt::Key_Escape);
    QTest::keyClick(slot, Qt::Key_Space);
    EXPECT_EQ(page->escapes, 1);
    EXPECT_EQ(page->spaces, 1);

    // Ctrl+Z and Ctrl+F11 both count as undo.
    QTest::keyClick(slot, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(slot, Qt::Key_F11, Qt::ControlModifier);
    EXPECT_EQ(page->undos, 2);
    dlg->EnableUI(false);
    // While the UI is disabled, Ctrl+Z does not reach the page.
    QTest::keyClick(slot, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(page->undos, 2) << "a disabled page gets no undo";
    dlg->EnableUI(true);

    // Any other letter goes to the page once; Z alone does not.
    QTest::keyClick(slot, Qt::Key_A);
    QTest::keyClick(slot, Qt::Key_Z);
    // Several rounds of event processing, so a key passed on through the event queue has arrived
    // before the check.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(page->keys, std::vector<int>{Qt::Key_A});
    // A key typed in the page itself is not sent to it a second time.
    page->keys.clear();
    // The page records B once, so a key that starts in the page is not forwarded back to it.
    QTest::keyClick(page, Qt::Key_B);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(page->keys, std::vector<int>{Qt::Key_B});
}

TEST_F(MainWindowTest, CtrlF12TogglesTheAuxiliaryMenuButton)
{
    QWidget* aux = dlg->GetMenuButton(CVarnelloDlg::ID_AUX_MENU);
    ASSERT_FALSE(aux->isVisible());
    // Ctrl+F12 on the 3D view shows the hidden auxiliary menu button at (250, 0), the place the
    // frame layout gives it; a second press hides it.
    QTest::keyClick(dlg->GetGraphicSlot(), Qt::Key_F12, Qt::ControlModifier);
    EXPECT_TRUE(aux->isVisible());
    EXPECT_EQ(aux->pos(), QPoint(250, 0));
    QTest::keyClick(dlg->GetGraphicSlot(), Qt::Key_F12, Qt::ControlModifier);
    EXPECT_FALSE(aux->isVisible());
    // F7 reaches the view as one ToggleTestVersion call.
    QTest::keyClick(dlg->GetGraphicSlot(), Qt::Key_F7);
    EXPECT_EQ(view.calls, std::vector<std::string>{"ToggleTestVersion"});
}

TEST_F(MainWindowTest, AltF4Closes)
{
    // Alt+F4 hides the window.
    QTest::keyClick(dlg->GetGraphicSlot(), Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(dlg->isVisible());
}

// ---------------------------------------------------------------- layout, timers, tip

TEST_F(MainWindowTest, ToolButtonSizeFollowsTheWorkArea)
{
    for (auto [height, size] : {std::pair{677, 48}, std::pair{678, 64}})
    {
        // Each window is made after the forced work-area height: 677 gives 48-pixel tool buttons,
        // 678 gives 64, and the left tool bar takes the same size.
        CVarnelloDlg::SetWorkAreaHeightForTest(height);
        CVarnelloDlg w;
        w.Create(CVarnelloDlg::IDD, nullptr);
        EXPECT_EQ(w.GetToolButtonSize(), size);
        EXPECT_EQ(w.GetLeftToolBar()->GetBtnHeight(), size);
    }
}

TEST_F(MainWindowTest, TheTransientSizeLaysOutNothingUntilTheNextMove)
{
    // A normal window of 924 × 650 at (100, 0), laid out.
    dlg->setGeometry(QRect(100, 0, 924, 650));
    QApplication::processEvents();
    ASSERT_TRUE(dlg->IsLayoutReady());
    EXPECT_EQ(dlg->minimumSize(), QSize(800, 600)) << "the user cannot size it smaller";
    // Without this the 800 × 600 minimum would keep the window from reaching 786 × 586.
    dlg->setMinimumSize(0, 0);  // the size a window passes through while it is made
    dlg->resize(786, 586);
    QApplication::processEvents();
    // That size marks the layout not ready and moves no caption button.
    EXPECT_FALSE(dlg->IsLayoutReady());
    EXPECT_NE(dlg->GetCaptionButton(CVarnelloDlg::ID_CLOSE)->x(), 786 - 45) << "not laid out for that size";
    // A move ends the transient state, so the next resize lays out again: close button at 900 - 45
    // = 855.
    dlg->move(dlg->x() + 10, dlg->y());
    QApplication::processEvents();
    EXPECT_TRUE(dlg->IsLayoutReady());
    dlg->resize(900, 700);
    QApplication::processEvents();
    EXPECT_EQ(dlg->GetCaptionButton(CVarnelloDlg::ID_CLOSE)->x(), 900 - 45);
}

TEST_F(MainWindowTest, DoubleClickInTheTitleBandTogglesFullScreen)
{
    ASSERT_TRUE(dlg->IsCommonFullScreen());
    // (500, 35) is below the 30-pixel title but inside the 40-pixel double-click band; the first
    // double click leaves full screen for the restore rectangle.
    QTest::mouseDClick(dlg.get(), Qt::LeftButton, {}, QPoint(500, 35));
    QApplication::processEvents();
    EXPECT_FALSE(dlg->IsCommonFullScreen());
    EXPECT_EQ(dlg->geometry(), QRect(100, 0, 924, 650)) << "the restore rectangle";
    EXPECT_EQ(dlg->GetCaptionButton(CVarnelloDlg::ID_MAXIMIZE)->toolTip(), QStringLiteral("最大化"));
    QTest::mouseDClick(dlg.get(), Qt::LeftButton, {}, QPoint(500, 35));
    QApplication::processEvents();
    EXPECT_TRUE(dlg->IsCommonFullScreen());
    // The restore rectangle is kept as left, top, right, bottom: 100 + 924 = 1024 on the right and
    // 0 + 650 at the bottom.
    EXPECT_EQ(dlg->GetRestoreRect(), (ShellRect{100, 0, 1024, 650}));
    // Below the band nothing happens.
    QTest::mouseDClick(dlg.get(), Qt::LeftButton, {}, QPoint(500, 45));
    EXPECT_TRUE(dlg->IsCommonFullScreen());
}

TEST_F(MainWindowTest, CaptionBarSlidesOpenOverTheHoverButtonAndClosesAway)
{
    CTopCaptionBar* bar = dlg->GetCaptionBar();
    ASSERT_EQ(bar->GetBtnCount(), 9);
    // Open width: 9 buttons times the button width.
    const int full = 9 * bar->GetBtnWidth();
    MSG over;
    over.pt = dlg->mapToGlobal(dlg->GetCaptionButton(CVarnelloDlg::ID_CAPTION_HOVER)->geometry().center());
    // A cursor over the hover button starts the bar expanding.
    dlg->TrackCaptionBarHover(over);
    EXPECT_TRUE(dlg->IsCaptionBarExpanding());
    ASSERT_TRUE(PumpUntil([&] { return bar->GetSlideOffset() >= full; }, 3000));
    EXPECT_EQ(bar->GetSlideOffset(), full) << "it stops when it is as wide as all its buttons";
    // The bar ends at the hover button's left edge plus one, (w - 150) + 1 = w - 149, and reaches
    // leftwards the full width.
    EXPECT_EQ(bar->geometry(), QRect(dlg->width() - full - 149, 0, full, 30));
    MSG away;
    away.pt = dlg->mapToGlobal(QPoint(10, 300));
    // A cursor far from the bar makes it slide shut until its offset is back at 0.
    dlg->TrackCaptionBarHover(away);
    ASSERT_TRUE(PumpUntil([&] { return bar->GetSlideOffset() == 0; }, 3000));
}

TEST_F(MainWindowTest, ATipDisappearsAfterItsTime)
{
    // A tip with time 60 is shown at once and hides by itself well within the 3-second pump.
    dlg->Notices().ShowTip(QStringLiteral("请先选择牙齿"), 60);
    EXPECT_TRUE(dlg->Notices().IsTipShown());
    EXPECT_EQ(dlg->Notices().GetTipText(), QStringLiteral("请先选择牙齿"));
    EXPECT_TRUE(PumpUntil([&] { return !dlg->Notices().IsTipShown(); }, 3000));
}

TEST_F(MainWindowTest, TheCaseTitleIsDrawnWithFullWidthAmpersands)
{
    dlg->SetCaseTitle("张三&李四");
    // The stored title is read after this paint and then holds full-width ampersands.
    dlg->grab();  // paints
    EXPECT_EQ(dlg->GetCaseTitle(), "张三＆李四");
}

TEST_F(MainWindowTest, AutosaveAsksTheCaseOnTheWindowsThread)
{
    std::string number = "unset";
    // With no jaw there is no case, and QueryCase answers false.
    EXPECT_FALSE(dlg->AutoSave().QueryCase(number)) << "no jaw: no case to save";
    AddJaw(Model(), true);
    Model().GetPatientInfo().SetPatientNum("1234");
    std::atomic<bool> open{false};
    // Asked from a worker thread while the test thread keeps pumping events, so the window can
    // answer on its own thread and release the worker.
    std::thread worker([&] { open = dlg->AutoSave().QueryCase(number); });
    ASSERT_TRUE(PumpUntil([&] { return open.load(); }, 3000));
    worker.join();
    // The number comes back through the reference once the query has returned.
    EXPECT_EQ(number, "1234");
}

TEST_F(MainWindowTest, The3DModelProgramGetsTheLaunchStringOnItsStandardInput)
{
    namespace fs = std::filesystem;
    const fs::path folder = m_home / "bin_Release";
    fs::create_directories(folder);
    const fs::path program = folder / "3DModel";
    const fs::path out = m_home / "args.txt";
    const fs::path marker = m_home / "touched";
    {
        // Writes its argument count, the line it reads and its working folder.
        std::ofstream script(program);
        // The script writes to a temporary file and renames it, so the output file appears only
        // when complete and the check below never reads it half written.
        script << "#!/bin/sh\nIFS= read -r line\nprintf '%s|%s|%s' \"$#\" \"$line\" \"$(pwd)\" > \"" << out.string()
               << ".tmp\"\nmv \"" << out.string() << ".tmp\" \"" << out.string() << "\"\n";
    }
    // Owner read, write and execute, so the script can be started.
    fs::permissions(program, fs::perms::owner_all);
    ZtConfigMgr::GetInstance().SetStringValue(CFG_3DMODEL_PROGRAM, program.string());
    // Spaces, a semicolon with a touch command, a $(...) expansion and a token: any shell reading
    // this string as a command line would leave traces.
    const std::string launch = "webvarnello://ID=1&name=a b;touch " + marker.string() + "&x=$(id)&Token=secret";
    dlg->Web().SetLaunchString(launch);
    dlg->Launch3DModel();
    EXPECT_TRUE(PumpUntil([&] { return fs::exists(out); }, 5000));
    std::ifstream in(out);
    std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // No arguments, the launch string unchanged on standard input, and the program run in the work
    // folder.
    EXPECT_EQ(args, "0|" + launch + "|" + fs::canonical(skullmatch::WorkFolder()).string())
        << "no argument: the launch string and its token never stand on a command line";
    // The touch command inside the string never ran.
    EXPECT_FALSE(fs::exists(marker)) << "no shell read the launch string";

    // A program that is not there: nothing started, nothing thrown.
    ZtConfigMgr::GetInstance().SetStringValue(CFG_3DMODEL_PROGRAM, (folder / "missing").string());
    // The call must return without throwing when the program file does not exist.
    dlg->Launch3DModel();
}

TEST_F(MainWindowTest, ServerPathFromTheSetting)
{
    ZtConfigMgr& store = ZtConfigMgr::GetInstance();
    // Without the setting, a default folder under the test's home with a trailing slash.
    EXPECT_EQ(dlg->GetServerPath(), (m_home.Path() / "Tandrel").string() + "/") << "the default folder";
    store.SetStringValue(CFG_SERVER_PATH, "/srv/cases");
    // A set path also gets the slash appended.
    EXPECT_EQ(dlg->GetServerPath(), "/srv/cases/");
    store.SetStringValue(CFG_SERVER_PATH, "");
    // An empty setting gives an empty path, not a lone slash.
    EXPECT_EQ(dlg->GetServerPath(), "");
}

TEST_F(MainWindowTest, SelectEntityMessageRepaintsTheViewUnlessNothingHappens)
{
    ZtJaw* upper = AddJaw(Model(), true);
    ZtTooth* t = AddTooth(Model(), upper, 11);
    int repaints = view.invalidations;
    // Selecting with the additive flag selects the tooth and repaints exactly once.
    Send(WM_SELECT_ENTITY, WPARAM(t->GetID()), ZT_OBJ_TOOTH | SELECT_ENTITY_SELECT | SELECT_ENTITY_ADDITIVE);
    EXPECT_TRUE(t->IsSelected());
    EXPECT_EQ(view.invalidations, repaints + 1);
    repaints = view.invalidations;
    Send(WM_SELECT_ENTITY, 5, ZT_OBJ_BITE_FRAME | SELECT_ENTITY_SELECT | SELECT_ENTITY_ADDITIVE);
    EXPECT_EQ(view.invalidations, repaints) << "an additive pick of another type does nothing at all";
    EXPECT_TRUE(t->IsSelected());
    // Id -1 with no flags clears the selection.
    Send(WM_SELECT_ENTITY, WPARAM(-1), 0);
    EXPECT_FALSE(t->IsSelected());
    // Renaming through the tree's message: only to a number no sibling carries.
    ZtTooth* t12 = AddTooth(Model(), upper, 12);
    // Number 11 is held by the sibling tooth 11, so the rename is refused; 13 is free and taken.
    Send(WM_SET_TOOTH_FDI, WPARAM(t12->GetID()), 11);
    EXPECT_EQ(t12->GetFDI(), 12);
    Send(WM_SET_TOOTH_FDI, WPARAM(t12->GetID()), 13);
    EXPECT_EQ(t12->GetFDI(), 13);
}

// The main window's autosave: the snapshot taken through it is the open case,
// written to the autosave file and loadable, with the case it came from.
TEST_F(MainWindowTest, AutosaveSnapshotOfTheOpenCase)
{
    // No jaw yet, so no snapshot.
    EXPECT_EQ(dlg->AutoSave().TakeCaseSnapshot(), nullptr) << "no case, no snapshot";
    ZtJaw* jaw = AddJaw(Model(), true);
    AddTooth(Model(), jaw, 11);
    Model().GetPatientInfo().SetPatientNum("1234");
    // Period 2 turns into the phase Data2 stored with the snapshot.
    Model().GetPatientInfo().SetPeriod(2);
    std::string number;
    ASSERT_TRUE(dlg->AutoSave().QueryCase(number));
    EXPECT_EQ(number, "1234");
    auto snapshot = dlg->AutoSave().TakeCaseSnapshot();
    ASSERT_NE(snapshot, nullptr);
    const auto file = m_home / "m1234.ztm.autosave";
    // Written as an autosave file named after the patient number.
    ASSERT_TRUE(snapshot->WriteTo(file));
    ZtModel loaded;
    ZtReadWriteFile reader(&loaded);
    ASSERT_TRUE(reader.ReadZTM(file)) << reader.GetError();
    EXPECT_EQ(loaded.GetTeeth().size(), 1u);
    ZtAutoSaveOrigin origin;
    // The origin recorded in the file gives the case folder 1234 and the phase from the period.
    ASSERT_TRUE(reader.GetAutoSaveOrigin(origin));
    EXPECT_EQ(origin.caseFolder, "1234");
    EXPECT_EQ(origin.phase, "Data2");
}

// ---------------------------------------------------------------- the 3D view window

TEST_F(MainWindowTest, TheViewWindowFillsTheViewsPlaceAndDrawsTheCase)
{
    CGraphicDispDlg* view3d = dlg->GetGraphicDispDlg();
    ASSERT_NE(view3d, nullptr);
    // The view window is itself the widget placed in the graphic slot.
    EXPECT_EQ(static_cast<QWidget*>(view3d), dlg->GetGraphicSlot());
    EXPECT_EQ(view3d->GetModel(), dlg->GetModel()) << "one case model, not a copy";
    const ShellRect place = dlg->GetFrameLayout().view;
    // It covers exactly the view rectangle of the frame layout.
    EXPECT_EQ(view3d->geometry(), QRect(place.left, place.top, place.Width(), place.Height()));
    // Without OpenGL windows (offscreen) the view says why it does not draw.
    EXPECT_FALSE(view3d->IsRendererValid());
    EXPECT_FALSE(view3d->GetRendererError().isEmpty());
    EXPECT_EQ(answers->Count(), 0u) << "no error box for a platform that has no OpenGL at all";

    // An entity the view adds is the case's.
    auto* jaw = new ZtJaw;
    jaw->SetUp(true);
    view3d->AddEntity(jaw);
    EXPECT_EQ(Model().GetJaws(), std::vector<ZtJaw*>{jaw});
}

TEST_F(MainWindowTest, TheViewsTreeButtonTogglesTheTreePanel)
{
    CGraphicDispDlg* view3d = dlg->GetGraphicDispDlg();
    ASSERT_NE(view3d, nullptr);
    const bool shown = dlg->IsModelTreeVisible();
    // Each click of the view's tree button toggles the tree panel, so two clicks restore its
    // state.
    view3d->GetTreeButton()->click();
    EXPECT_NE(dlg->IsModelTreeVisible(), shown);
    view3d->GetTreeButton()->click();
    EXPECT_EQ(dlg->IsModelTreeVisible(), shown);
}

TEST_F(MainWindowTest, TheViewsMouseReachesTheOpenPage)
{
    CGraphicDispDlg* view3d = dlg->GetGraphicDispDlg();
    ASSERT_NE(view3d, nullptr);
    view3d->OnLButtonDown(MK_LBUTTON, QPoint(5, 5));
    view3d->OnLButtonUp(0, QPoint(5, 5));  // no page: nothing to reach
    dlg->SwitchPage(ZT_RUNTIME_CLASS(TestPageA));
    auto* page = dynamic_cast<TestPageA*>(dlg->GetCurrentPage());
    ASSERT_NE(page, nullptr);
    view3d->OnLButtonDown(MK_LBUTTON, QPoint(40, 30));
    view3d->OnLButtonUp(0, QPoint(41, 30));
    // With a page open, press and release reach its callbacks with their x positions.
    EXPECT_EQ(page->clicks, (std::vector<std::string>{"down 40", "up 41"}));
}

TEST_F(MainWindowTest, WithoutAStandInTheMainWindowCallsTheViewWindow)
{
    // With no view set, the main window's graphic view calls go to its own view window, whose
    // state lives in shared singletons.
    dlg->SetGraphicView(nullptr);
    IGraphicView& gv = dlg->GetGraphicView();
    gv.SetSelectType({ZT_OBJ_TOOTH, ZT_OBJ_JAW});
    // Selection types land in the render status.
    EXPECT_EQ(ZtRenderStatus::GetInstance().GetSelectType(), (std::vector<std::uint64_t>{ZT_OBJ_TOOTH, ZT_OBJ_JAW}));
    gv.SetAllowMultiSel(false);
    EXPECT_FALSE(ZtRenderStatus::GetInstance().IsAllowMultiSel());
    // Multiple selection is set back on because the render status outlives this test.
    gv.SetAllowMultiSel(true);
    // No view region without a renderer: the placement is the whole window.
    const ActiveViewPlacement a = gv.GetActiveViewPlacement();
    EXPECT_EQ(a.width, dlg->GetGraphicDispDlg()->width());
    EXPECT_EQ(a.height, dlg->GetGraphicDispDlg()->height());
    // Switching views without regions changes nothing and does not crash.
    gv.SwitchToMultiView();
    EXPECT_FALSE(gv.IsMultiView());
    gv.SetShowToothRef(false);
    EXPECT_FALSE(gv.IsShowToothRef());
    gv.SetShowToothRef(true);
    gv.SetShowToothFDI(true);
    // The FDI display flag lives in the cache singleton and is reset to false at the end.
    EXPECT_TRUE(ZtCacheStuff::GetInstance().IsShowToothFDI());
    gv.SetShowToothFDI(false);
    EXPECT_FALSE(ZtCacheStuff::GetInstance().IsShowToothFDI());
}

// Qt's own texts speak the program's language once Qt's translation is
// installed, as the program does at start: the standard buttons, and the
// file dialog the case is saved and opened with.
TEST(QtTexts, TheStandardButtonsAndTheFileDialogAreInChinese)
{
    // The translations must be installed first; the message names the setup step that provides
    // them.
    ASSERT_TRUE(InstallQtTranslations()) << "scripts/setup installs qt6-translations-l10n";
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));
    QFileDialog dialog(nullptr, QStringLiteral("保存..."));
    // A non-native dialog is built from Qt widgets, so its labels and buttons can be searched.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList texts;
    // Gathers every label and button text into one string.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
    for (const QPushButton* button : dialog.findChildren<QPushButton*>()) texts << button->text();
    const QString all = texts.join(QStringLiteral("|"));
    EXPECT_TRUE(all.contains(QStringLiteral("取消"))) << all.toStdString();
    // No English text of the standard buttons or labels remains.
    EXPECT_FALSE(all.contains(QStringLiteral("Cancel"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("File name"))) << all.toStdString();
}
