// The upload command with its worker and wait dialog, the case-load downloads
// and the update check, against the demo service.
#include <gtest/gtest.h>

#include "CaseExchange.h"
#include "ExchangeTestSupport.h"
#include "MeshFixtures.h"
#include "ZtMesh.h"
#include "ZtStl.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A wait dialog played by the test: it shows at once (or never), starts the
// worker, and waits at most 30 s for the completion.
class ScriptedWait : public WaitDialog
{
public:
    // With shows set to false, the dialog never opens. DoModal then only starts the worker and
    // marks itself gone, so a worker that waits for the window must give up on IsGone instead.
    explicit ScriptedWait(bool shows = true) : m_shows(shows) {}

    // Stores counterId for the checks to read. When shown, it starts the worker first and makes
    // the window valid only 50 ms later. A worker that posts must therefore poll IsWindowValid
    // first. DoModal then blocks until PostWaitFinished or 30 s, and marks itself gone only after
    // that.
    void DoModal(unsigned counterId, const std::function<void()>& startWorker) override
    {
        counter = counterId;
        if (!m_shows) {
            m_gone = true;  // the dialog failed to open
            // m_valid stays false here and m_gone is already true before the worker starts. The
            // worker sees a dialog that is gone at once and never one that is valid.
            startWorker();
            return;
        }
        startWorker();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the window appears a little later
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the lock because PostWaitFinished runs on the worker thread and reads
            // m_shownAt to work out postedAfter.
            m_valid = true;
            m_shownAt = Clock::now();
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate also covers a post that arrives before the wait begins. The 30 s bound
        // keeps a worker that never posts from hanging the test.
        m_cv.wait_for(lock, std::chrono::seconds(30), [this] { return posted; });
        // Atomic because IsGone reads it without taking the mutex.
        m_gone = true;
    }
    bool IsWindowValid() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_valid;
    }
    bool IsGone() const override { return m_gone.load(); }
    // Runs on the worker. It records the outcome and the time since the window became valid, then
    // wakes DoModal.
    void PostWaitFinished(bool success) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        posted = true;
        postedSuccess = success;
        postedAfter = Clock::now() - m_shownAt;
        m_cv.notify_all();
    }

    // Read by the tests once UploadInBackground has returned: the counter DoModal was given, and
    // whether, how and how late the worker posted.
    unsigned counter = 0;
    bool posted = false;
    bool postedSuccess = false;
    Clock::duration postedAfter{};

private:
    bool m_shows;
    // Mutable so the const IsWindowValid can lock it.
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_valid = false;
    std::atomic<bool> m_gone{false};
    Clock::time_point m_shownAt{};
};

// Each test gets a CaseExchange whose launch link names case 1001, phase Data3, and whose saved
// case file already sits at CaseFile(). An upload therefore has something to send unless a test
// removes it.
class UploadCommand : public LoopbackService
{
protected:
    void SetUp() override
    {
        LoopbackService::SetUp();
        exchange = std::make_unique<CaseExchange>(ui);
        exchange->Launch().Parse(std::string("webvarnello://ID=1001&phase=Data3&Token=") + kToken +
                                 "&DesginBillNo=G&DemandBillNo=D&UserID=U");
        // The base folder ends in a slash, in the same form DownloadWebCase is given below.
        exchange->Launch().baseDir = localBase.string() + "/";
        WriteFile(CaseFile(), "ZTM V2.5(250)@3\nsaved case");
    }
    fs::path CaseFile() const { return localBase / "1001" / "Data3" / "m1001.ztm"; }

    std::unique_ptr<CaseExchange> exchange;
};

// On the success path, the save callback runs once and the worker posts success at least 500 ms
// after the window appeared. The progress counter is released (GetPos gives -1), and the
// exchange's own counter goes back to 0. One info box appears, and exactly one upload and one
// result request reach the service.
TEST_F(UploadCommand, SuccessClosesTheDialogAfterHalfASecondAndSaysSo)
{
    int saves = 0;
    ScriptedWait wait;
    exchange->UploadInBackground([&] { ++saves; return true; }, wait);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(wait.posted);
    EXPECT_TRUE(wait.postedSuccess);
    EXPECT_GE(wait.postedAfter, std::chrono::milliseconds(500));
    EXPECT_NE(wait.counter, 0u);
    EXPECT_EQ(ZtProgressMgr::GetInstance().GetPos(wait.counter), -1);  // released
    EXPECT_EQ(exchange->ProgressCounter(), 0u);
    EXPECT_TRUE(exchange->UploadSucceeded());
    EXPECT_EQ(ui.Boxes(), (std::vector<ScriptedUi::Box>{{"info", "上传成功!", ""}}));
    EXPECT_EQ(service->Requests("upload").size(), 1u);
    EXPECT_EQ(service->Requests("result").size(), 1u);
}

// A save that fails stops everything before the worker: nothing is posted, no request is made and
// only the failure box shows.
TEST_F(UploadCommand, FailedSaveSendsNothing)
{
    ScriptedWait wait;
    exchange->UploadInBackground([] { return false; }, wait);
    EXPECT_FALSE(wait.posted);
    EXPECT_TRUE(service->Requests().empty());
    EXPECT_EQ(ui.Boxes(), (std::vector<ScriptedUi::Box>{{"info", "上传失败", ""}}));
}

// The save succeeds but the file is absent: the worker still runs and posts, with success false,
// so the dialog closes.
TEST_F(UploadCommand, MissingCaseFileEndsInFailure)
{
    fs::remove(CaseFile());
    ScriptedWait wait;
    exchange->UploadInBackground([] { return true; }, wait);
    EXPECT_TRUE(wait.posted);
    EXPECT_FALSE(wait.postedSuccess);
    EXPECT_EQ(ui.Boxes(), (std::vector<ScriptedUi::Box>{{"info", "上传失败", ""}}));
}

TEST_F(UploadCommand, QualityCheckModeRefusesTheUpload)
{
    // operationstyle 6 gives the error box first and the failure box after it, and not one
    // request.
    exchange->Launch().operationstyle = 6;
    ScriptedWait wait;
    exchange->UploadInBackground([] { return true; }, wait);
    EXPECT_TRUE(service->Requests().empty());
    EXPECT_EQ(ui.Boxes(), (std::vector<ScriptedUi::Box>{{"error", "当前模式为质检模式，不能上传文件!", ""},
                                                        {"info", "上传失败", ""}}));
}

TEST_F(UploadCommand, AnswerWithoutCodeIsNoSuccess)
{
    // Status 200 with an empty JSON object: with no Code, the upload does not count as a success.
    service->SetOverride("upload", 200, "{}");
    ScriptedWait wait;
    exchange->UploadInBackground([] { return true; }, wait);
    EXPECT_FALSE(exchange->UploadSucceeded());
    EXPECT_EQ(ui.Boxes().back(), (ScriptedUi::Box{"info", "上传失败", ""}));
}

// The dialog never opened, so the worker neither waits for it nor posts to it. The result is still
// reported, here as the success box.
TEST_F(UploadCommand, WorkerDoesNotWaitForADialogThatIsGone)
{
    ScriptedWait wait(false);
    const auto start = Clock::now();
    exchange->UploadInBackground([] { return true; }, wait);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(9));  // far below the 10 s window wait
    EXPECT_FALSE(wait.posted);
    EXPECT_EQ(ui.Boxes(), (std::vector<ScriptedUi::Box>{{"info", "上传成功!", ""}}));
}

TEST_F(UploadCommand, ThreadProcWithoutMainWindowDoesNothing)
{
    // With no main window argument, the thread procedure returns 0 at once.
    EXPECT_EQ(CaseExchange::UploadThreadProc(nullptr), 0u);
}

// ---------------------------------------------------------------- case load

TEST_F(UploadCommand, DownloadWebCaseFetchesEverythingAndRenewsTheCounter)
{
    // The server holds a photograph, two STL scans and a newer case file, all under 1001/Data3.
    ServerFile("1001/Data3/Left.jpg", "left");
    // Scans the STL reader takes: a download keeps nothing else.
    const std::string upper = ztstl::ToBinary(fixtures::Tetrahedron());
    ServerFile("1001/Data3/u.stl", upper);
    ServerFile("1001/Data3/l.stl", ztstl::ToBinary(fixtures::Grid(3)));
    ServerFile("1001/Data3/m1001.ztm", "ZTM V2.5(250)@9\nnewer");
    LaunchInfo& launch = exchange->Launch();
    // Two scan paths with backslashes, separated by ';'. Each file lands in the local Data3 folder
    // under its own name.
    launch.StlUrl = "Data3\\u.stl;Data3\\l.stl";
    // The folder part of modelfile does not decide where the file lands: the model is stored as
    // CaseFile().
    launch.modelfile = "srv\\m1001.ztm";
    // Starts at the manager's current count. The load swaps in a fresh counter and releases this
    // one, which is what the checks below compare.
    std::atomic<unsigned> counter{ZtProgressMgr::GetInstance().count()};
    const unsigned first = counter;

    // Returns the local path of the downloaded model file.
    const std::string model = exchange->DownloadWebCase(localBase.string() + "/", counter);
    EXPECT_EQ(model, CaseFile().string());
    EXPECT_EQ(ReadFile(CaseFile()), "ZTM V2.5(250)@9\nnewer");
    EXPECT_EQ(ReadFile(localBase / "1001" / "Data3" / "Left.jpg"), "left");
    EXPECT_EQ(ReadFile(localBase / "1001" / "Data3" / "u.stl"), upper);
    EXPECT_NE(counter.load(), first);
    EXPECT_EQ(ZtProgressMgr::GetInstance().GetPos(first), -1);
    EXPECT_EQ(ZtProgressMgr::GetInstance().GetPos(counter), 0);  // the fresh counter of the load
    // Nothing went wrong (the nine photographs the server lacks are only logged).
    EXPECT_TRUE(ui.Boxes().empty());
}

// ---------------------------------------------------------------- update check

class UpdateCheck : public LoopbackService
{
protected:
    // latestVersion is the version the service reports as newest; it is assigned before the base
    // SetUp runs.
    void SetUp() override
    {
        latestVersion = "1.2.0.0";
        LoopbackService::SetUp();
        exchange = std::make_unique<CaseExchange>(ui);
        // These hooks record the updater start and the process exit instead of doing them.
        // startUpdater returns updaterStarts, so a test can script a start that fails.
        CaseExchange::UpdateHooks hooks;
        hooks.programFolder = temp / "program";
        hooks.startUpdater = [this](const fs::path& updater, const std::string& launch) {
            started.emplace_back(updater, launch);
            return updaterStarts;
        };
        hooks.exitProcess = [this](int code) { exits.push_back(code); };
        exchange->SetUpdateHooks(hooks);
    }

    std::unique_ptr<CaseExchange> exchange;
    std::vector<std::pair<fs::path, std::string>> started;
    std::vector<int> exits;
    bool updaterStarts = true;
};

// An equal version does nothing visible. One update request carries version and kind=2. With no
// Nationality in the link, ServerConfigPos stays -1, and the whole link is kept.
TEST_F(UpdateCheck, CurrentVersionGoesOn)
{
    exchange->CheckAutoUpdate("webvarnello://ID=1", "1.2.0.0");
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(exits.empty());
    EXPECT_EQ(exchange->ServerConfigPos(), -1);
    EXPECT_EQ(exchange->StoredLaunchString(), "webvarnello://ID=1");
    const auto requests = service->Requests("update");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Query("version"), "1.2.0.0");
    EXPECT_EQ(requests[0].Query("kind"), "2");
    EXPECT_TRUE(ui.Boxes().empty());
}

// An older version starts program/ZTAutoUpdate with the unchanged launch link, then exits with
// code 0.
TEST_F(UpdateCheck, OlderVersionStartsTheUpdaterAndEnds)
{
    const std::string launch = std::string("webvarnello://ID=1&Token=") + kToken;
    exchange->CheckAutoUpdate(launch, "1.1.9.0");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, temp / "program" / "ZTAutoUpdate");
    EXPECT_EQ(started[0].second, launch);
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(UpdateCheck, UpdaterThatCannotStartLetsTheProgramGoOn)
{
    // If the updater cannot start, no exit is requested, so the program goes on.
    updaterStarts = false;
    exchange->CheckAutoUpdate("webvarnello://ID=1", "1.0.0.0");
    EXPECT_EQ(started.size(), 1u);
    EXPECT_TRUE(exits.empty());
}

// The service answers the update query with a text nested 1100 deep: the
// program neither crashes nor updates; it goes on.
TEST_F(UpdateCheck, AnswerNestedTooDeepGoesOn)
{
    service->SetOverride("update", 200, std::string(1100, '[') + std::string(1100, ']'));
    exchange->CheckAutoUpdate("webvarnello://ID=1", "1.0.0.0");
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(exits.empty());
    EXPECT_EQ(service->Requests("update").size(), 1u);
    std::string deepObject;
    for (int i = 0; i < 1100; ++i) deepObject += R"({"a":)";
    // Second answer: Code 200 whose Data is an object nested 1100 deep and never closed.
    service->SetOverride("update", 200, R"({"Code":200,"Data":)" + deepObject);
    exchange->CheckAutoUpdate("webvarnello://ID=1", "1.0.0.0");
    EXPECT_TRUE(exits.empty());
}

// A server that trickles one byte now and then never stalls, and at start-up
// the program waits only the start-up checks' own short time for it.
TEST_F(UpdateCheck, TricklingServerHoldsStartUpOnlyForTheStartUpLimit)
{
    // The service sends one byte every 200 ms on both routes. With start-up limits of 2 s, the
    // update check and the patient query of InitLaunch end well under 20 s. The patient query
    // fails and shows its one text.
    service->SetTrickle("update", std::chrono::milliseconds(200));
    service->SetTrickle("patient", std::chrono::milliseconds(200));
    exchange->SetStartupTimeouts({2, 2, 2});
    const auto begin = std::chrono::steady_clock::now();
    exchange->CheckAutoUpdate("webvarnello://ID=1", "1.0.0.0");
    exchange->InitLaunch(std::string("webvarnello://ID=1001&Token=") + kToken);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The server configuration allows 60 s; two checks of 2 s each took far less.
    EXPECT_LT(seconds, 20.0);
    EXPECT_TRUE(exits.empty());
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"获取患者基本信息失败，请检查网络连接!"});
    EXPECT_LE(CaseExchange::kStartupTimeouts.totalSeconds, 15);
}

// A launch link whose token holds a line break: the user is told once, and
// no request carries the token or an injected header.
TEST_F(UpdateCheck, LineBreakInTheTokenNeverReachesARequest)
{
    // The token carries CR LF and a second header line. The user gets the refusal text. The
    // patient request is still made, but with no Authorization header at all and without the extra
    // header.
    exchange->InitLaunch(std::string("webvarnello://ID=1001&Token=") + kToken + "\r\nX-Injected: yes");
    ASSERT_FALSE(ui.Texts().empty());
    EXPECT_EQ(ui.Texts().front(), "启动链接中的 Token 含有控制字符，已拒绝!");
    const auto requests = service->Requests("patient");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("X-Injected"), "");
    EXPECT_EQ(requests[0].Header("Authorization"), "");
}

TEST_F(UpdateCheck, NoServerShowsNothingAndGoesOn)
{
    // With the service stopped, the check shows nothing and neither updates nor exits.
    service->Stop();
    exchange->CheckAutoUpdate("webvarnello://ID=1", "1.0.0.0");
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(exits.empty());
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(UpdateCheck, NationalityPairMustBeWhole)
{
    const std::pair<std::string, int> table[] = {
        {"webvarnello://ID=1&Nationality=2", 19},
        {"webvarnello://Nationality=2&ID=1", 14},
        {"webvarnello://ID=1&Nationality=20", -1},
        {"webvarnello://ID=1&XNationality=2", -1},
        {"webvarnello://name=Nationality=2", -1},
        {"webvarnello://ID=1", -1},
    };
    // Each check sets the position afresh: the -1 row right after the 14 row shows that no earlier
    // value carries over.
    for (const auto& [launch, pos] : table) {
        exchange->CheckAutoUpdate(launch, "1.2.0.0");
        EXPECT_EQ(exchange->ServerConfigPos(), pos) << launch;
    }
}

// Two configured servers: the launch link picks the second by its
// Nationality, and the web requests follow the same choice.
TEST_F(UpdateCheck, NationalityPicksTheConfiguredAlternativeServer)
{
    DemoServiceOptions options;
    options.root = serverRoot;
    options.latestVersion = "9.0";
    // A second service on the same files that reports 9.0 as the newest version.
    DemoWebService alternative(options);
    ASSERT_GT(alternative.Start(), 0);
    std::string xml = service->ServerConfigXml(2, 5, 60);
    std::string alt = alternative.ServerConfigXml(2, 5, 60);
    // Cuts one Server element out of a configuration text. The +10 covers the 9 characters of
    // </Server> and the character after them.
    const auto serverOf = [](const std::string& doc) {
        const auto b = doc.find("  <Server");
        return doc.substr(b, doc.find("</Server>") + 10 - b);
    };
    std::string second = serverOf(alt);
    // 11 is the length of name="demo". The copied entry becomes intl and is marked for nationality
    // 2.
    second.replace(second.find("name=\"demo\""), 11, "name=\"intl\" nationality=\"2\"");
    // Inserted before the closing tag, so the configuration lists the default server first and
    // intl second.
    xml.insert(xml.find("</ServerConfig>"), second);
    WriteFile(configFile, xml);

    exchange->CheckAutoUpdate("webvarnello://ID=1001&Nationality=2", "1.2.0.0");
    EXPECT_EQ(alternative.Requests("update").size(), 1u);
    EXPECT_TRUE(service->Requests("update").empty());
    EXPECT_EQ(exits, std::vector<int>{0});  // the alternative server knows version 9

    // The later tooth-gap query goes to the server the update check chose, not to the default one.
    PlannedGapMap gaps;
    EXPECT_TRUE(exchange->QueryToothGaps(gaps));
    EXPECT_EQ(alternative.Requests("toothgap").size(), 1u);
    EXPECT_TRUE(service->Requests("toothgap").empty());
    alternative.Stop();
}

TEST_F(UpdateCheck, WithoutTheCheckTheDefaultServerIsUsed)
{
    // Exactly two command-line parameters: the check never runs.
    EXPECT_EQ(exchange->ServerConfigPos(), -1);
    EXPECT_EQ(exchange->StoredLaunchString(), "");
    // Even a link with Nationality=2 parsed afterwards does not switch servers, since no check set
    // a position.
    exchange->Launch().Parse(std::string("webvarnello://ID=1001&Nationality=2&Token=") + kToken);
    PlannedGapMap gaps;
    EXPECT_TRUE(exchange->QueryToothGaps(gaps));
    EXPECT_EQ(service->Requests("toothgap").size(), 1u);
}

}  // namespace
