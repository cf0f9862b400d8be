// Message boxes from worker threads and the modal wait dialog.
#include <atomic>
#include <chrono>
#include <thread>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "QtPump.h"

#include "ZtMessageBox.h"
#include "ZtProgressMgr.h"
#include "ZtWait.h"
#include "ZtWinMessages.h"

namespace {
// Each test gets a new scripted answerer whose default is IDNO, and a reset progress manager, so
// no pushed answers, recorded boxes or counters carry over from an earlier test. TearDown removes
// the answerer so it does not outlive the fixture.
class ScriptedBoxes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // IDNO is what a question gets once the pushed answers run out. That is why the second
        // ShowQuestion below returns false, while the info, warning and error boxes still return
        // IDOK with nothing pushed.
        answerer = std::make_shared<ZtScriptedAnswerer>(IDNO);
        SetMessageBoxAnswerer(answerer);
        ZtProgressMgr::ResetInstance();
    }
    void TearDown() override { SetMessageBoxAnswerer(nullptr); }
    std::shared_ptr<ZtScriptedAnswerer> answerer;
};
}  // namespace

// Pushed answers are used first in, first out. IDCANCEL then IDNO give IDCANCEL to the first
// question with cancel and IDNO to the second. The boxes shown add up to 3 plain + 2 questions + 2
// with cancel + 1 direct call = 8, so the direct ZtMessageBox call is entry 7.
TEST_F(ScriptedBoxes, BoxesRecordTheirTextsAndAnswerFromTheScript)
{
    EXPECT_EQ(ShowInfo("该文件已被移除！"), IDOK);
    EXPECT_EQ(ShowWarn(std::string("当前模式下不允许这样操作")), IDOK);
    EXPECT_EQ(ShowError(QStringLiteral("服务器路径无效，请重新输入")), IDOK);
    answerer->Push(IDYES);
    EXPECT_TRUE(ShowQuestion("牙齿将被删除，是否继续？"));
    EXPECT_FALSE(ShowQuestion("牙齿将被删除，是否继续？")) << "script used up: the default answer";
    answerer->Push(IDCANCEL);
    answerer->Push(IDNO);
    EXPECT_EQ(ShowQuestionWithCancel("是否保存修改后的文件？"), IDCANCEL);
    EXPECT_EQ(ShowQuestionWithCancel("是否保存修改后的文件？"), IDNO);
    answerer->Push(IDOK);
    EXPECT_EQ(ZtMessageBox("上传成功", "Varnello", MB_OKCANCEL), IDOK);

    // GetShown returns every box in the order shown, with its text, caption, kind and the thread
    // it was answered on.
    const auto shown = answerer->GetShown();
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(shown[0].text, "该文件已被移除！");
    EXPECT_EQ(shown[0].caption, "提示");
    EXPECT_EQ(shown[1].kind, ZtMsgBoxKind::Warn);
    EXPECT_EQ(shown[1].caption, "警告");
    EXPECT_EQ(shown[2].caption, "错误");
    EXPECT_EQ(shown[3].kind, ZtMsgBoxKind::Question);
    EXPECT_EQ(shown[7].caption, "Varnello");
    // The test body itself runs on the UI thread, so every box here is recorded there.
    for (const auto& s : shown) EXPECT_TRUE(s.onUiThread);
}

// A worker thread asks a question and shows an error. The test expects both to be answered on the
// UI thread while the worker blocks for the result.
TEST_F(ScriptedBoxes, BoxAskedOnAWorkerIsAnsweredOnTheUiThread)
{
    answerer->Push(IDYES);
    // The values are atomic because the worker writes them and the test thread reads them; -1
    // marks a question that never returned.
    std::atomic<int> answer{-1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = ShowQuestion("所有基准将删除，是否继续？") ? 1 : 0;
        ShowError("打开失败");
        done = true;
    });
    // The test thread must keep pumping events instead of joining at once. The worker's boxes are
    // answered on the UI thread, so joining first would leave the worker waiting on a thread that
    // is itself waiting.
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(answer.load(), 1);
    const auto shown = answerer->GetShown();
    // Exactly two boxes are expected: the question, then the error, in the order the worker asked
    // for them.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].onUiThread) << "the worker waited while the UI thread answered";
    EXPECT_TRUE(shown[1].onUiThread);
    EXPECT_EQ(shown[1].text, "打开失败");
}

// The worker returns true at once. DoModal still returns that flag as 1, and the dialog ends
// without a window ever having been made.
TEST_F(ScriptedBoxes, WaitEndsWhenTheWorkerFinishesBeforeTheDialogIsUp)
{
    const unsigned id = ZtProgressMgr::GetInstance().count();
    ZtWait wait(id, [] { return true; }, false);
    EXPECT_EQ(wait.DoModal(), 1);
    EXPECT_TRUE(wait.IsFinished());
    EXPECT_TRUE(wait.Succeeded());
    EXPECT_FALSE(wait.IsWindow());
}

// The worker waits until the dialog has a window, then reports position 40 with a text. It stays
// until the UI-side probe has read both, then returns false, so DoModal gives 0.
TEST_F(ScriptedBoxes, WaitShowsProgressAndEndsWithTheWorkersFlagWhenItFinishesLater)
{
    const unsigned id = ZtProgressMgr::GetInstance().count();
    std::atomic<bool> sawDialog{false};
    std::atomic<bool> probed{false};
    // This is set right after wait is constructed; the worker reaches it through the lambda's
    // capture.
    ZtWait* waitPtr = nullptr;
    int shownPos = -1;
    QString shownText;
    ZtWait wait(
        id,
        [&] {
            // As the case-load worker does: wait for the dialog's window, report progress.
            while (!IsWindow(waitPtr->GetSafeHwnd())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sawDialog = true;
            ZtProgressMgr::GetInstance().SetPosAndMessage(id, 40, "正在读取模型");
            // Without this handshake the worker could return and end the dialog before the probe
            // ever saw position 40, and the checks below would fail at random.
            WaitUntil([&] { return probed.load(); });  // until the dialog has shown it
            return false;
        },
        false);
    waitPtr = &wait;
    // Read what the dialog shows while it runs.
    QTimer probe;
    // The timer fires inside DoModal's event loop on the UI thread. It records only once the
    // dialog shows 40, and setting probed then releases the worker.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (wait.ShownPos() == 40)
        {
            shownPos = wait.ShownPos();
            shownText = wait.ShownText();
            probed = true;
        }
    });
    probe.start(20);
    EXPECT_EQ(wait.DoModal(), 0) << "the worker's failure flag";
    probe.stop();
    EXPECT_TRUE(sawDialog.load());
    EXPECT_EQ(shownPos, 40);
    EXPECT_EQ(shownText, QStringLiteral("正在读取模型"));
}

// The percentage stands beside the bar, whole at 100 %: its label never
// overlaps the bar, whatever the dialog's width.
TEST_F(ScriptedBoxes, WaitPercentageStandsClearOfItsBar)
{
    // The probe reads the percentage text at 100 and checks it is clear of the bar. It then
    // shrinks the dialog to its minimum size hint and checks again; clear stays true only if both
    // checks pass.
    const unsigned id = ZtProgressMgr::GetInstance().count();
    std::atomic<bool> probed{false};
    ZtWait* waitPtr = nullptr;
    QString percent;
    bool clear = false;
    ZtWait wait(
        id,
        [&] {
            while (!IsWindow(waitPtr->GetSafeHwnd())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ZtProgressMgr::GetInstance().SetPosAndMessage(id, 100, "正在读取病例文件");
            WaitUntil([&] { return probed.load(); });
            return true;
        },
        true);
    waitPtr = &wait;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // This guard makes the probe act once: before the dialog shows 100 it waits, and after
        // probed is set it does nothing.
        if (wait.ShownPos() != 100 || probed) return;
        percent = wait.ShownPercent();
        clear = wait.PercentClearOfBar();
        wait.resize(wait.minimumSizeHint());  // as narrow as the dialog goes
        // Events are processed so the resize is laid out before the label and bar are measured
        // again.
        QApplication::processEvents();
        clear = clear && wait.PercentClearOfBar();
        probed = true;
    });
    probe.start(20);
    EXPECT_EQ(wait.DoModal(), 1);
    probe.stop();
    // The expected text has no space between the number and the sign.
    EXPECT_EQ(percent, QStringLiteral("100%"));
    EXPECT_TRUE(clear);
}

// A worker whose steps report to counters of their own (the downloads of a
// web case, then the reading): the dialog shows the counter it is told to,
// each step's position and text in turn, never an empty "0 %".
TEST_F(ScriptedBoxes, WaitFollowsTheCounterItIsToldToShow)
{
    // The dialog is built on counter load but shows whichever counter the SetShownCounter callable
    // returns. The worker opens a second counter for the download step and reports 30 on it before
    // switching the shown id to it, so the dialog never shows that counter at 0. It switches back
    // to load before uncount releases the download counter, then reports 70 on load.
    ZtProgressMgr& progress = ZtProgressMgr::GetInstance();
    const unsigned load = progress.count();
    // The worker writes this atomic and the dialog's callable reads it on the UI thread.
    std::atomic<unsigned> shown{load};
    // The worker blocks on this until the probe has seen each step's position.
    std::atomic<int> probedPos{-1};  // the position the dialog was last seen showing
    ZtWait* waitPtr = nullptr;
    ZtWait wait(
        load,
        [&] {
            while (!IsWindow(waitPtr->GetSafeHwnd())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const unsigned download = progress.count();
            progress.SetPosAndMessage(download, 30, "正在下载 u.stl ");
            shown = download;
            WaitUntil([&] { return probedPos == 30; });  // each step stays until the dialog has shown it
            shown = load;
            progress.uncount(download);
            progress.SetPosAndMessage(load, 70, "正在读取上颌模型 u.stl");
            WaitUntil([&] { return probedPos == 70; });
            return true;
        },
        false);
    waitPtr = &wait;
    // The callable is set before DoModal, so the dialog asks it for the counter to show from its
    // first refresh.
    wait.SetShownCounter([&] { return shown.load(); });
    std::vector<std::pair<int, QString>> seen;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const std::pair<int, QString> now{wait.ShownPos(), wait.ShownText()};
        // Only changes are kept, so seen is the sequence of distinct (position, text) states the
        // dialog passed through.
        if (seen.empty() || seen.back() != now) seen.push_back(now);
        probedPos = now.first;
    });
    probe.start(20);
    EXPECT_EQ(wait.DoModal(), 1);
    probe.stop();
    const std::vector<std::pair<int, QString>> steps = {{30, QStringLiteral("正在下载 u.stl ")},
                                                         {70, QStringLiteral("正在读取上颌模型 u.stl")}};
    std::vector<std::pair<int, QString>> shownSteps;
    // Entries at position 0, such as the state before the first report, are dropped. What remains
    // must be exactly the two steps in order.
    for (const auto& s : seen)
        if (s.first > 0) shownSteps.push_back(s);
    EXPECT_EQ(shownSteps, steps);
}

// The worker posts WM_WAIT_FINISHED with 1 itself, then asks a question and returns false. DoModal
// returns the posted 1, and the question is still answered from the script while the dialog ends.
TEST_F(ScriptedBoxes, WorkerMayPostTheFinishItselfAndAskForBoxesAfterwards)
{
    const unsigned id = ZtProgressMgr::GetInstance().count();
    ZtWait* waitPtr = nullptr;
    answerer->Push(IDYES);
    std::atomic<bool> answered{false};
    ZtWait wait(
        id,
        [&] {
            PostMessage(waitPtr->GetSafeHwnd(), WM_WAIT_FINISHED, 1, 0);
            // The dialog is ending; the box must still be answered.
            answered = ShowQuestion("是否继续？");
            return false;  // the first report counts
        },
        false);
    waitPtr = &wait;
    EXPECT_EQ(wait.DoModal(), 1);
    EXPECT_TRUE(answered.load());
}

// With the cancel button shown, a WM_CLOSE sent after 100 ms only requests a cancel on the
// counter. The worker polls for that request, sets stopped and returns false, so DoModal gives 0.
TEST_F(ScriptedBoxes, CancelAsksTheWorkerToStop)
{
    const unsigned id = ZtProgressMgr::GetInstance().count();
    std::atomic<bool> stopped{false};
    ZtWait wait(
        id,
        [&] {
            while (!ZtProgressMgr::GetInstance().IsCancelRequested(id))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            stopped = true;
            return false;
        },
        false);
    wait.ShowCancel(true);
    // The single-shot is parented to wait, so it fires inside DoModal's loop.
    QTimer::singleShot(100, &wait, [&] {
        EXPECT_TRUE(wait.IsCancelShown());
        SendMessage(&wait, WM_CLOSE);  // closing the window only asks too
    });
    EXPECT_EQ(wait.DoModal(), 0);
    EXPECT_TRUE(stopped.load());
}

// Without a cancel button, reject() after 20 ms does not end the wait early. DoModal still returns
// the worker's true after its 150 ms sleep, and no cancel was requested on the counter.
TEST_F(ScriptedBoxes, WithoutCancelButtonClosingDoesNotStopTheWorker)
{
    const unsigned id = ZtProgressMgr::GetInstance().count();
    ZtWait wait(
        id,
        [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return true;
        },
        false);
    QTimer::singleShot(20, &wait, [&] { wait.reject(); });
    EXPECT_EQ(wait.DoModal(), 1);
    EXPECT_FALSE(ZtProgressMgr::GetInstance().IsCancelRequested(id));
}

// The colour is set and read through static members, so it is one value for all wait dialogs
// rather than per instance.
TEST(WaitColour, IsSharedByEveryWaitDialog)
{
    ZtWait::SetColor(RGB(0, 115, 181));
    EXPECT_EQ(ZtWait::GetColor(), RGB(0, 115, 181));
}

// A box placed clear of points it must not cover (what its text is about):
// inside its area, nearest the middle, none of the points within its margin;
// in the middle when nothing is in the way or nothing can be cleared.
TEST(BoxPlace, StandsClearOfThePointsNearestTheMiddle)
{
    // The area's centre is (599, 399). Offsetting by half the box (180, 80) gives middle = (419,
    // 319), the top-left corner the box takes when it is centred.
    const QRect area(100, 50, 1000, 700);
    const QSize box(360, 160);
    const QPoint middle = area.center() - QPoint(box.width() / 2, box.height() / 2);
    struct Row
    {
        const char* what;
        std::vector<QPoint> keep;
        bool clearable;
    };
    // This is a 60-pixel grid over the whole area: 17 columns by 12 rows, 204 points. A 360 x 160
    // box with a 40-pixel margin needs a 440 x 240 free space, which this grid never leaves, so
    // that row expects the fallback to middle.
    std::vector<QPoint> everywhere;
    for (int y = area.top(); y <= area.bottom(); y += 60)
        for (int x = area.left(); x <= area.right(); x += 60) everywhere.emplace_back(x, y);
    const Row rows[] = {
        {"nothing in the way", {}, true},
        {"a point at the middle", {area.center()}, true},
        {"a point beside the middle", {area.center() + QPoint(150, -40)}, true},
        {"a row across the middle", {{area.left() + 100, area.center().y()}, area.center(), {area.right() - 100, area.center().y()}}, true},
        {"points everywhere", everywhere, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QPoint at = PlaceClearOf(area, box, row.keep);
        const QRect placed(at, box);
        // With nothing to avoid, or nothing that can be avoided, the result must be exactly the
        // centred corner.
        if (!row.clearable || row.keep.empty()) {
            EXPECT_EQ(at, middle);
            continue;
        }
        EXPECT_TRUE(area.contains(placed));
        // The box grown by 40 on every side must hold none of the kept points, so each point stays
        // at least that far outside it.
        for (const QPoint& p : row.keep) EXPECT_FALSE(placed.adjusted(-40, -40, 40, 40).contains(p)) << p.x() << "," << p.y();
        // Near the middle, not thrown to a corner of the area.
        EXPECT_LT((placed.center() - area.center()).manhattanLength(), 600);
    }
}

// The program's own modal question, asked about a point at the middle of
// its window: the box the user sees does not cover it.
TEST(BoxPlace, AModalQuestionStandsClearOfWhatItIsAbout)
{
    // With no answerer set, ShowQuestionClearOf shows a real QMessageBox, and this test finds and
    // clicks it through the event loop.
    SetMessageBoxAnswerer(nullptr);
    QWidget window;
    window.setGeometry(100, 100, 1000, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    const QPoint named = window.frameGeometry().center();
    QRect seen;
    int ticks = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The probe waits five ticks, about 100 ms, after the box appears so that its final
        // placement is recorded. It then clicks the button with that label, which the call reports
        // as true.
        if (!box || ++ticks < 5) return;
        seen = box->frameGeometry();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("是")) b->click();
    });
    poll.start(20);
    EXPECT_TRUE(ShowQuestionClearOf(QStringLiteral("牙位 11 是否缺失？"), {named}));
    poll.stop();
    // A null rect would mean the poll never saw the box, so the check below would prove nothing.
    ASSERT_FALSE(seen.isNull());
    EXPECT_FALSE(seen.contains(named));
}
