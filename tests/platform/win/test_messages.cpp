/*
 * Tests how Windows-style user messages are numbered and delivered on top of Qt. Message numbers
 * and delivery kinds come from GetUserMessageTable, and the router hands messages to ZtMsgTarget
 * objects and posted calls to ZtCallReceiver objects. Posted messages and calls wait in the queue
 * until the Qt event loop on the application's thread is pumped, and then run in posting order. A
 * sent message runs at once on the application's thread; sent from a worker, it is carried to that
 * thread while the worker blocks. A destroyed target's handle stops being valid and is not handed
 * to a new target, and the colour and word-packing macros are checked as well.
 */
#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include "QtPump.h"

#include "ZtMessageRouter.h"
#include "ZtWinMessages.h"

namespace {

// Records the messages it gets and the thread they arrived on.
class Recorder : public ZtMsgTarget
{
public:
    // The result encodes both arguments, so a test can tell from it what was handled: wParam 4 and
    // lParam 2 give 42.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back({message, wParam, lParam});
        // Only the thread of the latest message is kept; the tests compare it with the
        // application's thread.
        thread = QThread::currentThread();
        return LRESULT(wParam * 10 + lParam);
    }
    struct Msg
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Msg> messages;
    QThread* thread = nullptr;
};

}  // namespace

// Each message number must equal WM_USER plus its listed offset: WM_WAIT_FINISHED is 0x400 + 102 =
// 0x466, and WM_DIGITAL_EDIT_CHANGED is 0x400 + 9999 = 0x2B0F.
TEST(UserMessages, NumbersAreWmUserBasedAndUnique)
{
    struct Case
    {
        UINT number;
        UINT offset;
    };
    const Case cases[] = {
        {WM_WAIT_FINISHED, 102},       {WM_PAGE_FINISHED, 1102},      {WM_DELETE_ENTITY, 1110},
        {WM_SHOW_JAW, 1112},           {WM_UPDATE_GUM_ITEM, 1114},    {WM_EDIT_ENTITY, 1115},
        {WM_SELECT_ENTITY, 1116},      {WM_SORT_TEETH, 1118},         {WM_SET_TOOTH_FDI, 1128},
        {WM_VIEW_COMMAND, 1202},       {WM_VIEW_DIRECTION, 1203},     {WM_OPEN_TOOL_PAGE, 1204},
        {WM_TOGGLE_MODEL_TREE, 1206},  {WM_OPEN_RECENT_FILE, 1207},   {WM_OPEN_CASE, 1208},
        {WM_IMPORT_STL, 1209},         {WM_ZOOM_AREA_DONE, 1211},     {WM_CAPTION_COMMAND, 1212},
        {WM_TREE_PANEL_RESIZED, 1214}, {WM_PHOTO_VIEW_COMMAND, 1217}, {WM_LOAD_CASE, 1220},
        {WM_RESTORE_ENTITY, 3101},     {WM_SHOW_OPTION_PAGE, 6789},   {WM_DIGITAL_EDIT_CHANGED, 9999},
    };
    EXPECT_EQ(WM_USER, 0x400u);
    EXPECT_EQ(WM_WAIT_FINISHED, 0x466u);
    EXPECT_EQ(WM_DIGITAL_EDIT_CHANGED, 0x2B0Fu);
    for (const Case& c : cases) EXPECT_EQ(c.number, WM_USER + c.offset);

    const auto& table = GetUserMessageTable();
    // The table must hold exactly one entry per case, and collecting its numbers into a set gives
    // the same size only if no two entries share a number.
    EXPECT_EQ(table.size(), std::size(cases));
    std::set<UINT> numbers;
    for (const auto& m : table) numbers.insert(m.number);
    EXPECT_EQ(numbers.size(), table.size());
    EXPECT_STREQ(UserMessageName(WM_LOAD_CASE), "WM_LOAD_CASE");
    // A number that is not in the table has no name, so the lookup gives nullptr.
    EXPECT_EQ(UserMessageName(WM_USER + 1), nullptr);
}

// Exactly these five table entries may be marked Posted; every other entry must have a different
// delivery kind.
TEST(UserMessages, PostedOnesAreThoseWorkersAndTheWelcomeScreenSend)
{
    std::set<std::string> posted;
    for (const auto& m : GetUserMessageTable())
        if (m.delivery == ZtMsgDelivery::Posted) posted.insert(m.name);
    EXPECT_EQ(posted, (std::set<std::string>{"WM_WAIT_FINISHED", "WM_OPEN_RECENT_FILE", "WM_OPEN_CASE",
                                             "WM_IMPORT_STL", "WM_LOAD_CASE"}));
}

TEST(MessageRouter, PostFromWorkerReachesHandlerOnUiThreadAfterSenderReturned)
{
    Recorder target;
    const HWND hwnd = target.GetSafeHwnd();
    std::atomic<bool> sent{false};
    std::atomic<int> postResult{-1};
    std::thread worker([&] {
        // The worker posts through the raw handle, and PostMessage returns TRUE as soon as the
        // message is queued, so the worker can finish before anything is delivered.
        postResult = PostMessage(hwnd, WM_WAIT_FINISHED, 1, 0);
        sent = true;
    });
    worker.join();
    EXPECT_EQ(postResult.load(), TRUE);
    EXPECT_TRUE(sent.load());
    EXPECT_TRUE(target.messages.empty()) << "a posted message waits for the event loop";
    ASSERT_TRUE(PumpUntil([&] { return !target.messages.empty(); }));
    ASSERT_EQ(target.messages.size(), 1u);
    EXPECT_EQ(target.messages[0].message, WM_WAIT_FINISHED);
    EXPECT_EQ(target.messages[0].wParam, 1u);
    // The handler must run on the application's thread, not on the worker that posted.
    EXPECT_EQ(target.thread, QCoreApplication::instance()->thread());
}

TEST(MessageRouter, PostedMessagesKeepTheirOrder)
{
    Recorder target;
    // PostMessage also accepts the target pointer itself; the wParam values 0 to 4 must come back
    // in the order they were posted.
    for (WPARAM i = 0; i < 5; ++i) PostMessage(&target, WM_OPEN_RECENT_FILE, i, 0);
    ASSERT_TRUE(PumpUntil([&] { return target.messages.size() == 5; }));
    for (WPARAM i = 0; i < 5; ++i) EXPECT_EQ(target.messages[i].wParam, i);
}

// The target lives only in the inner scope. The post made while it exists is accepted, but the
// target is destroyed before any pump, so that queued message must be dropped, and later calls on
// the dead handle are refused.
TEST(MessageRouter, MessageToAGoneTargetIsDroppedAndRefused)
{
    std::vector<UINT> seen;
    HWND hwnd = 0;
    {
        ZtMsgTarget target;
        target.SetMessageHandler(WM_LOAD_CASE, [&](WPARAM, LPARAM) {
            seen.push_back(WM_LOAD_CASE);
            return LRESULT(1);
        });
        hwnd = target.GetSafeHwnd();
        EXPECT_TRUE(IsWindow(hwnd));
        EXPECT_EQ(PostMessage(hwnd, WM_LOAD_CASE), TRUE);
    }
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(PostMessage(hwnd, WM_LOAD_CASE), FALSE);
    EXPECT_EQ(SendMessage(hwnd, WM_LOAD_CASE), 0);
    // Flushing and processing events here proves the message queued before destruction is
    // discarded rather than delivered late.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.empty());
    // A new target never takes the old handle.
    ZtMsgTarget other;
    EXPECT_NE(other.GetSafeHwnd(), hwnd);
}

TEST(MessageRouter, SendIsDirectOnUiThreadAndCarriedThereFromWorker)
{
    Recorder target;
    // On the application's thread SendMessage calls the handler directly: 4 * 10 + 2 = 42 is
    // returned, and the message is already recorded when the call returns.
    EXPECT_EQ(SendMessage(&target, WM_OPEN_TOOL_PAGE, 4, 2), 42);
    ASSERT_EQ(target.messages.size(), 1u) << "handled before SendMessage returned";

    std::atomic<LRESULT> result{-1};
    std::atomic<bool> done{false};
    // From a worker, SendMessage blocks until the application's thread handles the message, so the
    // test must pump events until done is set; without pumping the worker would never finish. The
    // result is 3 * 10 + 1 = 31.
    std::thread worker([&] {
        result = SendMessage(target.GetSafeHwnd(), WM_CAPTION_COMMAND, 3, 1);
        done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result.load(), 31);
    EXPECT_EQ(target.thread, QCoreApplication::instance()->thread());
}

// Calls posted from a worker to a receiver run on the user-interface thread,
// in their order, once the event loop comes to them; those for a receiver
// that went meanwhile never run.
TEST(MessageRouter, CallsPostedFromAWorkerRunInOrderOnTheUiThreadWhileTheReceiverLives)
{
    auto kept = std::make_unique<ZtCallReceiver>();
    auto gone = std::make_unique<ZtCallReceiver>();
    std::vector<int> ran;  // touched on the user-interface thread only
    std::atomic<int> wrongThread{0};
    const QThread* ui = QCoreApplication::instance()->thread();
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) {
            ZtPostCall(kept.get(), [&, i] {
                if (QThread::currentThread() != ui) ++wrongThread;
                ran.push_back(i);
            });
            // Every call posted to gone would push -1, and gone is destroyed before any pump, so
            // -1 must never appear in ran.
            ZtPostCall(gone.get(), [&] { ran.push_back(-1); });
        }
    });
    worker.join();
    EXPECT_TRUE(ran.empty()) << "a posted call waits for the event loop";
    gone.reset();
    ASSERT_TRUE(PumpUntil([&] { return ran.size() >= 5; }));
    // Once five calls have run, anything still queued is flushed, so a stray call for gone would
    // show up before the comparison.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(wrongThread.load(), 0);
}

// Setting nullptr removes a handler, and a message with no handler returns 0 without calling
// anything, so the count stays at 1.
TEST(MessageRouter, HandlersAreSetAndRemoved)
{
    ZtMsgTarget target;
    int calls = 0;
    target.SetMessageHandler(WM_SHOW_JAW, [&](WPARAM w, LPARAM l) {
        ++calls;
        return LRESULT(w + l);
    });
    EXPECT_TRUE(target.HasMessageHandler(WM_SHOW_JAW));
    EXPECT_EQ(SendMessage(&target, WM_SHOW_JAW, 2, 3), 5);
    EXPECT_EQ(SendMessage(&target, WM_SORT_TEETH, 2, 3), 0) << "a message without handler gives 0";
    target.SetMessageHandler(WM_SHOW_JAW, nullptr);
    EXPECT_FALSE(target.HasMessageHandler(WM_SHOW_JAW));
    EXPECT_EQ(SendMessage(&target, WM_SHOW_JAW, 2, 3), 0);
    EXPECT_EQ(calls, 1);
}

// RGB packs red into the lowest byte, so RGB(201, 201, 151) is 0x97C9C9: blue 151 is 0x97 in the
// high byte and 201 is 0xC9 below it. MAKEWPARAM puts its first argument in the low word and its
// second in the high word.
TEST(WinTypes, ColourValuesKeepRedInTheLowByte)
{
    constexpr COLORREF c = RGB(201, 201, 151);
    static_assert(c == 0x97C9C9);
    EXPECT_EQ(GetRValue(RGB(12, 34, 56)), 12);
    EXPECT_EQ(GetGValue(RGB(12, 34, 56)), 34);
    EXPECT_EQ(GetBValue(RGB(12, 34, 56)), 56);
    EXPECT_EQ(LOWORD(MAKEWPARAM(1413, 0)), 1413u);
    EXPECT_EQ(HIWORD(MAKEWPARAM(1413, 7)), 7u);
}
