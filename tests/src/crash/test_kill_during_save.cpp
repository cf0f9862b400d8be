// A process that saves a large case again and again is killed at random
// moments: the case model file and the autosave always load, and no
// temporary file of the killed saves stays once the next save has run.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AutoSaveMgr.h"
#include "CaseFiles.h"
#include "CaseSnapshot.h"
#include "JawCase.h"
#include "TestWait.h"
#include "TempDir.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtFileUtil.h"
#include "ZtFileVersionMgr.h"
#include "ZtModel.h"
#include "ZtReadWriteFile.h"

// The child receives this process's environment through posix_spawn.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The helper, started with its standard output on a pipe.
struct Saver
{
    pid_t pid = -1;
    // -1 in pid or out means no child or no pipe. Kill checks both values and then resets them, so
    // calling it a second time from the destructor does nothing.
    int out = -1;

    bool Start(const std::vector<std::string>& args)
    {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, standard output becomes the pipe's write end, and the read end is closed
        // so the parent alone holds it.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out = fds[0];
        // out is set even when the spawn fails, so the destructor still closes the pipe.
        return rc == 0;
    }
    // Waits for the "ready" line (or the child's end).
    bool WaitReady()
    {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TestHangGuardMs());
        while (got.find("ready\n") == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{out, POLLIN, 0};
            // poll waits up to 100 ms. A timeout or an error just loops back to check the deadline
            // again.
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[64];
            const ssize_t n = ::read(out, buf, sizeof buf);
            // A read of 0 means the child closed its output, usually by exiting, before it printed
            // "ready".
            if (n <= 0) return false;
            got.append(buf, size_t(n));
        }
        // Text builds up across reads, so a "ready" line split over two reads is still found.
        return got.find("ready\n") != std::string::npos;
    }
    void Kill()
    {
        // waitpid reaps the killed child before the files are inspected, so no save of its can
        // still be running.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
        pid = -1;
        out = -1;
    }
    ~Saver() { Kill(); }
};

// Names of the temporary files in a folder.
std::vector<std::string> TempFiles(const fs::path& dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code form means a missing folder yields an empty list instead of throwing.
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (n.find(".tmp") != std::string::npos) out.push_back(n);
    }
    return out;
}

bool Loads(const fs::path& file, std::string& error)
{
    ZtModel m;
    ZtReadWriteFile reader(&m);
    // A file that reads but holds no jaws also counts as not loading; error is left unchanged in
    // that case.
    if (reader.ReadZTM(file)) return !m.GetJaws().empty();
    error = reader.GetError();
    return false;
}

}  // namespace

TEST(KillDuringSave, CaseAndAutosaveAlwaysLoadAndNoTemporaryFileStays)
{
    TempDir temp;
    const fs::path phase = temp / "cases" / "1234" / "Data3";
    const fs::path autoDir = temp / "auto";
    fs::create_directories(phase);
    fs::create_directories(autoDir);
    const fs::path source = temp / "source.ztm";
    {
        ZtModel model;
        jawgen::CaseOptions opt;
        opt.jaw.triangles = 60000;  // a file of about ten megabytes
        jawgen::BuildCase(model, opt);
        model.GetPatientInfo().SetPatientNum("1234");
        ZtReadWriteFile writer(&model);
        ASSERT_TRUE(writer.WriteZTM(source)) << writer.GetError();
    }

    const fs::path caseFile = phase / "m1234.ztm";
    const fs::path autosave = autoDir / "m1234.ztm.autosave";

    const unsigned seed = std::random_device{}();
    // The seed appears in every failure message, so a failing run's delays can be traced.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(0, 250);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Saver saver;
        ASSERT_TRUE(saver.Start({VARNELLO_SAVE_LOOP_HELPER, source.string(), phase.string(), autoDir.string()}));
        // The helper prints "ready" only after one case save and one autosave have both completed.
        ASSERT_TRUE(saver.WaitReady());
        // Its first saves are done: what earlier kills left behind is gone;
        // only the running saver's own file may be there.
        for (const std::string& n : TempFiles(phase))
            EXPECT_NE(n.find(".tmp-" + ztfile::TempFileMark(saver.pid) + "-"), std::string::npos) << n;
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        saver.Kill();

        std::string error;
        EXPECT_TRUE(Loads(caseFile, error)) << error;
        EXPECT_TRUE(Loads(autosave, error)) << error;
        // A kill can leave at most three temporary files across the two folders.
        EXPECT_LE(TempFiles(phase).size() + TempFiles(autoDir).size(), 3u);
    }

    // The next save, in this process, leaves no temporary file anywhere.
    ZtModel model;
    ZtReadWriteFile reader(&model);
    ASSERT_TRUE(reader.ReadZTM(caseFile)) << reader.GetError();
    // Both singletons are reset and the settings registered again, so this process's saves use the
    // autosave folder set below.
    ZtConfigMgr::ResetInstance();
    AutoSaveMgr::ResetInstance();
    RegisterSettingsTable();
    ZtConfigMgr::GetInstance().SetStringValue(CFG_AUTO_SAVE_DIR, autoDir.string());
    struct Client : AutoSaveClient
    {
        ZtModel& m;
        explicit Client(ZtModel& model) : m(model) {}
        bool QueryCase(std::string& n) override
        {
            n = "1234";
            return true;
        }
        std::unique_ptr<AutoSaveSnapshot> TakeCaseSnapshot() override
        {
            return ::TakeCaseSnapshot(m, ZtXForm(), {"1234", "Data3"});
        }
        void NotifyPageAboutToSave(bool) override {}
        std::string GetPatientNumber() override { return "1234"; }
    } client(model);
    AutoSaveMgr::GetInstance().SetClient(&client);
    std::string error;
    ASSERT_TRUE(CaseFiles::SaveZTMTo(model, ZtXForm(), caseFile,
                                     ZtFileVersionMgr::GetInstance().GetLatestVersionName(ZT_FILE_CASE_MODEL), &error))
        << error;
    ASSERT_TRUE(AutoSaveMgr::GetInstance().Save(AUTOSAVE_CASE));
    // The saves made in this process must clear both folders, including whatever the killed
    // helpers left behind.
    EXPECT_TRUE(TempFiles(phase).empty()) << ::testing::PrintToString(TempFiles(phase));
    EXPECT_TRUE(TempFiles(autoDir).empty()) << ::testing::PrintToString(TempFiles(autoDir));
    // The reset leaves fresh singletons for any later test in the same process.
    AutoSaveMgr::ResetInstance();
    ZtConfigMgr::ResetInstance();
}
