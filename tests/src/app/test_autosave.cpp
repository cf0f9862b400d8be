#include <algorithm>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "AutoSaveMgr.h"
#include "CaseSnapshot.h"
#include "JawCase.h"
#include "ZtModel.h"
#include "TestWait.h"
#include "TempDir.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtFileUtil.h"

namespace fs = std::filesystem;

namespace {
// Writes a fixed text, or fails after writing part of it.
class FakeSnapshot : public AutoSaveSnapshot
{
public:
    FakeSnapshot(std::string text, bool fail, std::function<void()> during)
        : m_text(std::move(text)), m_fail(fail), m_during(std::move(during))
    {
    }
    bool WriteTo(const fs::path& file) override
    {
        std::ofstream(file) << m_text.substr(0, m_fail ? m_text.size() / 2 : m_text.size());
        if (m_during) m_during();
        return !m_fail;
    }

private:
    std::string m_text;
    bool m_fail;
    std::function<void()> m_during;
};

class FakeClient : public AutoSaveClient
{
public:
    bool hasJaws = true;
    std::string number = "1234";
    std::string content = "case v1";
    bool failWrite = false;
    std::function<void()> duringWrite;
    std::atomic<int> flushes{0};
    std::atomic<int> snapshots{0};
    std::vector<std::string> order;
    std::mutex orderMutex;

    bool QueryCase(std::string& n) override
    {
        n = number;
        return hasJaws;
    }
    std::unique_ptr<AutoSaveSnapshot> TakeCaseSnapshot() override
    {
        ++snapshots;
        Log("case");
        return std::make_unique<FakeSnapshot>(content, failWrite, duringWrite);
    }
    void NotifyPageAboutToSave(bool) override
    {
        ++flushes;
        Log("cutlines");
    }
    std::string GetPatientNumber() override { return number; }
    std::atomic<int> failuresTold{0};
    void AutoSaveFailed() override { ++failuresTold; }

    void Log(const std::string& s)
    {
        std::lock_guard<std::mutex> l(orderMutex);
        order.push_back(s);
    }
};

class AutoSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZtConfigMgr::ResetInstance();
        AutoSaveMgr::ResetInstance();
        setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
        ZtConfigMgr::GetInstance().SetStoreFile(home / "settings.ini");
        RegisterSettingsTable();
        ZtConfigMgr::GetInstance().SetStringValue(CFG_AUTO_SAVE_DIR, (home / "AutoSave").string());
        AutoSaveMgr::GetInstance().SetClient(&client);
    }
    // The next case write stops after it began: `inside` is set then, and
    // the write goes on once `release` is set.
    void HoldWrites(std::promise<void>& inside, std::promise<void>& release)
    {
        auto released = std::make_shared<std::shared_future<void>>(release.get_future().share());
        client.duringWrite = [&inside, released] {
            inside.set_value();
            released->wait();
        };
    }
    void TearDown() override
    {
        AutoSaveMgr::ResetInstance();
        ZtConfigMgr::ResetInstance();
    }

    fs::path CaseFile() const { return home / "AutoSave" / "m1234.ztm.autosave"; }

    TempDir home;
    FakeClient client;
};
// A generated case of `triangles` a jaw, its teeth and gums.
void BuildGeneratedCase(ZtModel& model, int triangles)
{
    jawgen::CaseOptions opt;
    opt.jaw.triangles = triangles;
    jawgen::BuildCase(model, opt);
}

// The body the case model file would hold of the model, with an autosave origin.
std::string BodyOf(ZtModel& model, const ZtAutoSaveOrigin& origin)
{
    ZtReadWriteFile writer(&model);
    writer.SetAutoSaveOrigin(origin);
    std::string bytes;
    int tag = -1;
    EXPECT_TRUE(writer.SerializeBody(bytes, tag));
    return bytes;
}

}  // namespace

TEST(AutoSaveSchedule, IntervalTable)
{
    struct Row
    {
        int caseMin, cutMin;
        int firstCase, firstCut;  // tick (1-based) of the first save of each kind
    } rows[] = {{10, 5, 61, 31}, {0, 0, 1, 1}, {1, 2, 7, 13}, {-3, 1, 1, 7}};
    for (const auto& r : rows) {
        AutoSaveSchedule s;
        std::vector<int> caseTicks, cutTicks;
        for (int tick = 1; tick <= 200; ++tick) {
            const int due = s.Tick(r.caseMin, r.cutMin);
            if (due & AUTOSAVE_CASE) caseTicks.push_back(tick);
            if (due & AUTOSAVE_CUTLINES) cutTicks.push_back(tick);
        }
        ASSERT_FALSE(caseTicks.empty());
        ASSERT_FALSE(cutTicks.empty());
        EXPECT_EQ(caseTicks[0], r.firstCase) << r.caseMin;
        EXPECT_EQ(cutTicks[0], r.firstCut) << r.cutMin;
        // Then every (6 x interval + 1) ticks.
        const int casePeriod = r.caseMin > 0 ? 6 * r.caseMin + 1 : 1;
        for (size_t i = 1; i < caseTicks.size(); ++i) EXPECT_EQ(caseTicks[i] - caseTicks[i - 1], casePeriod);
    }
}

TEST(AutoSaveSchedule, DefaultIntervalsMeetEvery61x31Ticks)
{
    AutoSaveSchedule s;
    int both = 0;
    for (int tick = 1; tick <= 61 * 31; ++tick)
        if (s.Tick(10, 5) == (AUTOSAVE_CASE | AUTOSAVE_CUTLINES)) both = tick;
    EXPECT_EQ(both, 61 * 31);
}

TEST_F(AutoSaveTest, FileNamesFollowThePatientNumber)
{
    auto& mgr = AutoSaveMgr::GetInstance();
    EXPECT_EQ(mgr.GetFilePath(AUTOSAVE_CASE), CaseFile());
    EXPECT_EQ(mgr.GetFilePath(AUTOSAVE_CUTLINES), home / "AutoSave" / "m1234.teethcut.autosave");
    EXPECT_TRUE(mgr.GetFilePath(AUTOSAVE_ALL).empty());
    for (const char* bad : {"", "..", "../x", "a/b", "a\\b", "12..34"}) {
        client.number = bad;
        EXPECT_TRUE(mgr.GetFilePath(AUTOSAVE_CASE).empty()) << bad;
        EXPECT_TRUE(mgr.Save(AUTOSAVE_CASE | AUTOSAVE_CUTLINES));
    }
    EXPECT_EQ(client.snapshots, 0) << "nothing is saved under an unsafe name";
    EXPECT_EQ(client.flushes, 0);
}

TEST_F(AutoSaveTest, SaveWritesCaseThroughTmpAndFlushesPage)
{
    auto& mgr = AutoSaveMgr::GetInstance();
    bool tmpSeen = false;
    client.duringWrite = [&] { tmpSeen = fs::exists(fs::path(CaseFile()) += ".tmp") && mgr.IsSaving(); };
    EXPECT_TRUE(mgr.Save(AUTOSAVE_CASE | AUTOSAVE_CUTLINES));
    EXPECT_TRUE(tmpSeen) << "the case is written as <name>.tmp while saving";
    EXPECT_EQ(*ztfile::ReadWholeFile(CaseFile()), "case v1");
    EXPECT_FALSE(fs::exists(fs::path(CaseFile()) += ".tmp"));
    EXPECT_EQ(client.order, (std::vector<std::string>{"cutlines", "case"}));
    EXPECT_FALSE(mgr.IsSaving());
}

TEST_F(AutoSaveTest, FailedWriteKeepsThePreviousAutosave)
{
    auto& mgr = AutoSaveMgr::GetInstance();
    ASSERT_TRUE(mgr.Save(AUTOSAVE_CASE));
    client.content = "case v2, a longer text";
    client.failWrite = true;
    EXPECT_FALSE(mgr.Save(AUTOSAVE_CASE));
    EXPECT_EQ(*ztfile::ReadWholeFile(CaseFile()), "case v1");
    EXPECT_FALSE(fs::exists(fs::path(CaseFile()) += ".tmp"));
    EXPECT_FALSE(mgr.IsSaving());
}

TEST_F(AutoSaveTest, NothingWithoutJawsOrWhileDisabled)
{
    auto& mgr = AutoSaveMgr::GetInstance();
    client.hasJaws = false;
    mgr.Save(AUTOSAVE_CASE | AUTOSAVE_CUTLINES);
    EXPECT_EQ(client.flushes, 0);
    EXPECT_FALSE(fs::exists(CaseFile()));
    client.hasJaws = true;
    mgr.SetEnabled(false);
    mgr.Save(AUTOSAVE_CASE | AUTOSAVE_CUTLINES);
    EXPECT_EQ(client.flushes, 0);
    EXPECT_EQ(client.snapshots, 0);
    mgr.SetEnabled(true);
    mgr.Save(AUTOSAVE_CUTLINES);
    EXPECT_EQ(client.flushes, 1);
    EXPECT_EQ(client.snapshots, 0);
}

TEST_F(AutoSaveTest, RemoveFilesOfEachKind)
{
    auto& mgr = AutoSaveMgr::GetInstance();
    const fs::path cut = home / "AutoSave" / "m1234.teethcut.autosave";
    mgr.Save(AUTOSAVE_CASE);
    std::ofstream(cut) << "lines";
    mgr.RemoveFiles(AUTOSAVE_CUTLINES);
    EXPECT_FALSE(fs::exists(cut));
    EXPECT_TRUE(fs::exists(CaseFile()));
    std::ofstream(cut) << "lines";
    mgr.RemoveFiles(AUTOSAVE_ALL);
    EXPECT_FALSE(fs::exists(cut));
    EXPECT_FALSE(fs::exists(CaseFile()));
    mgr.RemoveFiles(AUTOSAVE_ALL);  // missing files are no error
}

TEST_F(AutoSaveTest, CutLineFileIsWrittenWholeAndReadBack)
{
    auto& mgr = AutoSaveMgr::GetInstance();
    ASSERT_TRUE(mgr.WriteFile(AUTOSAVE_CUTLINES, "abc"));  // the folder is created
    ASSERT_TRUE(mgr.WriteFile(AUTOSAVE_CUTLINES, "abcdef"));
    auto in = mgr.OpenForRead(AUTOSAVE_CUTLINES, ZtFStream::kBinary);
    ASSERT_TRUE(in && in->IsOpen());
    char buf[6];
    EXPECT_TRUE(in->Read(buf, 6));
    EXPECT_EQ(std::string(buf, 6), "abcdef");
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(home / "AutoSave")) ++files;
    EXPECT_EQ(files, 1) << "no temporary file is left";
    client.number = "../../etc";
    EXPECT_EQ(mgr.OpenForRead(AUTOSAVE_CUTLINES, 0), nullptr);
    EXPECT_FALSE(mgr.WriteFile(AUTOSAVE_CUTLINES, "x"));
}

TEST_F(AutoSaveTest, WaitIdleCoversTheWholeSaveAndIsBounded)
{
    auto& mgr = AutoSaveMgr::GetInstance();
    EXPECT_TRUE(mgr.WaitIdle(3000)) << "no save running: at once";

    std::promise<void> inside, release;
    HoldWrites(inside, release);
    std::thread saver([&] { mgr.Save(AUTOSAVE_CASE); });
    inside.get_future().wait();
    EXPECT_TRUE(mgr.IsSaving());
    EXPECT_FALSE(mgr.WaitIdle(5)) << "still saving after the bounded wait";
    release.set_value();
    mgr.WaitIdleForever();
    EXPECT_FALSE(mgr.IsSaving());
    saver.join();
}

TEST_F(AutoSaveTest, DisableAndWaitIdleWaitsForTheRunningStepAndStartsNoOther)
{
    auto& mgr = AutoSaveMgr::GetInstance();
    std::promise<void> inside, release;
    HoldWrites(inside, release);
    std::thread saver([&] { mgr.Save(AUTOSAVE_CASE); });
    inside.get_future().wait();
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        mgr.DisableAndWaitIdle();
        returned = true;
    });
    // The waiter switches autosaving off first (a loaded machine may start
    // it late), then waits for the step, which is still held.
    for (int i = 0; i < 1000 && mgr.IsEnabled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(mgr.IsEnabled());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned) << "the step is still running";
    release.set_value();
    waiter.join();
    saver.join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(mgr.IsSaving());
    const int snapshots = client.snapshots;
    const int flushes = client.flushes;
    EXPECT_TRUE(mgr.Save(AUTOSAVE_CASE | AUTOSAVE_CUTLINES));
    EXPECT_EQ(client.snapshots, snapshots) << "no step starts while autosaving is off";
    EXPECT_EQ(client.flushes, flushes);
}

TEST_F(AutoSaveTest, ThreadSavesOnTicksAndStopsPromptly)
{
    auto& mgr = AutoSaveMgr::GetInstance();
    ZtConfigMgr::GetInstance().SetIntValue(CFG_AUTO_SAVE_INTERVAL, 0);
    ZtConfigMgr::GetInstance().SetIntValue(CFG_AUTO_SAVE_INTERVAL_CUTLINE, 0);
    mgr.SetTickPeriod(std::chrono::milliseconds(2));
    mgr.StartThread();
    WaitUntil([&] { return client.snapshots >= 3; });
    mgr.StopThread();
    EXPECT_GE(client.snapshots, 3);
    EXPECT_TRUE(fs::exists(CaseFile()));
    {
        // On a common tick the case goes first.
        std::lock_guard<std::mutex> l(client.orderMutex);
        ASSERT_GE(client.order.size(), 2u);
        EXPECT_EQ(client.order[0], "case");
        EXPECT_EQ(client.order[1], "cutlines");
    }

    // With the real 10-second tick, stopping does not wait for the tick.
    mgr.SetTickPeriod(std::chrono::milliseconds(10000));
    mgr.StartThread();
    const auto t0 = std::chrono::steady_clock::now();
    mgr.StopThread();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(mgr.TickCount(), 0);
    EXPECT_FALSE(mgr.IsThreadRunning());
}

// The real snapshot: the case is serialised at once, written later, and the
// autosave file loads back into the same case with its origin.
TEST_F(AutoSaveTest, CaseSnapshotWritesALoadableAutosave)
{
    ZtModel model;
    jawgen::CaseOptions opt;
    opt.jaw.triangles = 3000;
    jawgen::BuildCase(model, opt);
    auto snapshot = TakeCaseSnapshot(model, ZtXForm(), ZtAutoSaveOrigin{"/cases/1234", "Data3"});
    ASSERT_NE(snapshot, nullptr);
    // Changes after the snapshot do not reach the file.
    model.GetTooth(11)->SetFDI(48);
    const fs::path file = home / "m1234.ztm.autosave";
    ASSERT_TRUE(snapshot->WriteTo(file));
    ZtModel loaded;
    ZtReadWriteFile reader(&loaded);
    ASSERT_TRUE(reader.ReadZTM(file)) << reader.GetError();
    EXPECT_EQ(loaded.GetTeeth().size(), model.GetTeeth().size());
    EXPECT_NE(loaded.GetTooth(11), nullptr);
    ZtAutoSaveOrigin origin;
    ASSERT_TRUE(reader.GetAutoSaveOrigin(origin));
    EXPECT_EQ(origin.phase, "Data3");

    ZtModel empty;
    EXPECT_EQ(TakeCaseSnapshot(empty, ZtXForm(), {}), nullptr);
}

// Each snapshot is written into the buffer the one before it left: a body
// taken after the case got smaller is that case's body and nothing of the
// earlier, larger one.
TEST_F(AutoSaveTest, ASnapshotIsTheCaseAsItIsNowWhateverTheOneBeforeLeft)
{
    ZtModel model;
    BuildGeneratedCase(model, 3000);
    const auto body = [&] { return BodyOf(model, ZtAutoSaveOrigin{"/cases/1234", "Data3"}); };
    const std::string whole = body();
    TakeCaseSnapshot(model, ZtXForm(), ZtAutoSaveOrigin{"/cases/1234", "Data3"}).reset();
    for (ZtTooth* t : model.GetTeeth())
        if (t->GetFDIEx().GetFDI() != 11) model.DelEntityByID(t->GetID());
    const std::string smaller = body();
    ASSERT_LT(smaller.size(), whole.size());
    for (int round = 0; round < 2; ++round) {
        const auto snapshot = TakeCaseSnapshot(model, ZtXForm(), ZtAutoSaveOrigin{"/cases/1234", "Data3"});
        ASSERT_NE(snapshot, nullptr);
        EXPECT_EQ(snapshot->Body(), smaller) << round;
    }
}

// The user-interface thread copies no mesh unchanged since the last
// snapshot, nor any of a case the loading thread readied: each snapshot is
// still the case as it is, a mesh changed in between included.
TEST_F(AutoSaveTest, ASnapshotCopiesOnlyWhatChangedAndIsStillTheWholeCase)
{
    ZtModel model;
    BuildGeneratedCase(model, 20000);
    const ZtAutoSaveOrigin origin{"/cases/1234", "Data3"};
    const auto body = [&] { return BodyOf(model, origin); };
    PrepareCaseSnapshot(model);  // as the loading thread does
    const auto first = TakeCaseSnapshot(model, ZtXForm(), origin);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Body(), body());
    EXPECT_LT(first->CopiedSize() * 4, first->Size()) << "the meshes' arrays were readied, not copied";
    // A tooth moved: its arrays are copied anew, the jaws' are not.
    ZtTooth* t = model.GetTooth(11);
    ASSERT_NE(t, nullptr);
    t->SetVertex(0, t->GetPos(0) + ZtVector(0.5, 0, 0));
    const auto second = TakeCaseSnapshot(model, ZtXForm(), origin);
    EXPECT_EQ(second->Body(), body());
    EXPECT_LT(second->CopiedSize() * 4, second->Size());
    // The case's fingerprint, from the sums the cache keeps of the meshes'
    // arrays, is the size and sum of its body as the file would hold it.
    const CaseFingerprint print = FingerprintOfCase(model);
    ZtReadWriteFile writer(&model);
    writer.SetViewForm(ZtXForm());
    std::string whole;
    int tag = -1;
    ASSERT_TRUE(writer.SerializeBody(whole, tag));
    EXPECT_EQ(print.bytes, whole.size());
    EXPECT_EQ(print.crc, ztbin::Crc32(whole.data(), whole.size()));
}

// A failed autosave is told to the user once, not on every tick; after a
// save succeeds again, the next failure is told again.
TEST_F(AutoSaveTest, FailureIsToldOnceUntilASaveSucceeds)
{
    client.failWrite = true;
    for (int tick = 0; tick < 5; ++tick) EXPECT_FALSE(AutoSaveMgr::GetInstance().Save(AUTOSAVE_CASE));
    EXPECT_EQ(client.failuresTold.load(), 1);
    client.failWrite = false;
    EXPECT_TRUE(AutoSaveMgr::GetInstance().Save(AUTOSAVE_CASE));
    EXPECT_EQ(client.failuresTold.load(), 1);
    client.failWrite = true;
    EXPECT_FALSE(AutoSaveMgr::GetInstance().Save(AUTOSAVE_CASE));
    EXPECT_FALSE(AutoSaveMgr::GetInstance().Save(AUTOSAVE_CASE));
    EXPECT_EQ(client.failuresTold.load(), 2);
    EXPECT_FALSE(kMsgAutoSaveFailed[0] == '\0');
}

// A patient number may hold dots and dashes, so another case's autosave can
// begin like this case's declined copies. Every case's declined recovery is
// found and removed by its whole name: saving case 1234 keeps the others'
// work, and 1234 is offered none of theirs.
TEST(AutoSaveDeclined, AreMatchedByTheirWholeNameNeverByTheirBeginning)
{
    TempDir dir;
    const std::vector<std::string> numbers = {
        "1234",
        "1234.ztm.autosave.declined",                        // its autosave: "m1234.ztm.autosave.declined.ztm.autosave"
        "1234.ztm.autosave.declined-20240101-120000",        // a stamp after the mark
        "1234.ztm.autosave.declined-20240101-120000-2",      // and a number after the stamp
        "1234.teethcut.autosave.declined-20240101-120000",   // shaped like the cut-line copy
        "1234.ztm.autosave.declined-20240101-120000-2-3.a",  // digits, dashes, dots
    };
    // Each case's autosave files, written an hour apart, then declined.
    const auto now = fs::file_time_type::clock::now();
    for (size_t i = 0; i < numbers.size(); ++i) {
        for (int kind : {AUTOSAVE_CASE, AUTOSAVE_CUTLINES}) {
            const fs::path file = AutoSaveMgr::FilePathFor(dir.Path(), numbers[i], kind);
            ASSERT_FALSE(file.empty()) << numbers[i];
            std::ofstream(file) << numbers[i] << " kind " << kind;
            fs::last_write_time(file, now - std::chrono::hours(1 + long(i)));
        }
        AutoSaveMgr::KeepDeclined(dir.Path(), numbers[i]);
    }
    // An own copy kept before copies had a time is still one.
    std::ofstream(dir.Path() / "m1234.ztm.autosave.declined") << "1234 kind 2, older";
    const auto contentOf = [](const fs::path& f) {
        std::ifstream in(f);
        std::string s;
        std::getline(in, s);
        return s;
    };
    for (const std::string& n : numbers) {
        SCOPED_TRACE(n);
        const auto declined = AutoSaveMgr::DeclinedFor(dir.Path(), n);
        ASSERT_EQ(declined.size(), n == "1234" ? 2u : 1u);
        for (const auto& d : declined) {
            EXPECT_EQ(contentOf(d.caseFile).rfind(n + " kind 2", 0), 0u) << d.caseFile;
            if (!d.cutLineFile.empty()) EXPECT_EQ(contentOf(d.cutLineFile), n + " kind 1") << d.cutLineFile;
        }
        EXPECT_EQ(std::count_if(declined.begin(), declined.end(), [](const auto& d) { return !d.cutLineFile.empty(); }), 1)
            << "the cut lines were kept with the case";
    }
    const auto filesLeft = [&] {
        size_t count = 0;
        for (const auto& e : fs::directory_iterator(dir.Path())) (void)e, ++count;
        return count;
    };
    const size_t before = filesLeft();
    ASSERT_EQ(before, 2 * numbers.size() + 1);
    // Case 1234 saved: its three copies go, every other case's stay.
    AutoSaveMgr::RemoveDeclined(dir.Path(), "1234");
    EXPECT_EQ(filesLeft(), before - 3);
    EXPECT_TRUE(AutoSaveMgr::DeclinedFor(dir.Path(), "1234").empty());
    for (size_t i = 1; i < numbers.size(); ++i)
        EXPECT_EQ(AutoSaveMgr::DeclinedFor(dir.Path(), numbers[i]).size(), 1u) << numbers[i];
    // Then each of the others, one by one, takes only its own two.
    for (size_t i = 1; i < numbers.size(); ++i) {
        AutoSaveMgr::RemoveDeclined(dir.Path(), numbers[i]);
        EXPECT_EQ(filesLeft(), before - 3 - 2 * i) << numbers[i];
    }
}
