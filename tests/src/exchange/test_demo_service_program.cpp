// The demo service program as a script starts it: it prints its port, writes
// the server configuration, and serves a whole web case: launch link,
// downloads, upload and result submission.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CaseExchange.h"
#include "DemoServiceProcess.h"
#include "ExchangeTestSupport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

class DemoProgram : public ::testing::Test
{
protected:
    void TearDown() override
    {
        EXPECT_TRUE(service.Stop());
        ::unsetenv("VARNELLO_SERVER_CONFIG");
        ResetServerConfig();
    }

    // Starts the program and reads its first lines (at most 10 s).
    void Start(const std::vector<std::string>& args)
    {
        ASSERT_TRUE(service.Start(VARNELLO_WEBSERVICE_PROGRAM, args));
        port = service.port;
        token = service.token;
    }

    TempDir temp;
    DemoServiceProcess service;
    int port = 0;
    std::string token;
};

TEST_F(DemoProgram, ServesAWholeWebCase)
{
    const fs::path root = temp / "cases";
    const auto write = [](const fs::path& p, const std::string& s) {
        fs::create_directories(p.parent_path());
        ASSERT_TRUE(ztfile::WriteFileAtomically(p, s));
    };
    write(root / "2001" / "patient.json", R"({"PatientName":"Demo","PatientBirthday":"1991-03-04","PatientSex":1})");
    // Two text scans of one triangle each: only a scan that reads whole is kept.
    const auto scan = [](const char* name) {
        return std::string("solid ") + name +
               "\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
               "endsolid " + name + "\n";
    };
    write(root / "2001" / "Data1" / "u.stl", scan("upper"));
    write(root / "2001" / "Data1" / "l.stl", scan("lower"));
    write(root / "2001" / "Data1" / "Left.jpg", "jpeg");
    const fs::path config = temp / "ServerConfig.xml";

    ::unsetenv("VARNELLO_DEMO_TOKEN");
    Start({"--root", root.string(), "--write-config", config.string()});
    ASSERT_GT(port, 0);
    ASSERT_EQ(token.size(), 32u);
    ASSERT_TRUE(fs::exists(config));
    ::setenv("VARNELLO_SERVER_CONFIG", config.c_str(), 1);
    ResetServerConfig();

    ScriptedUi ui;
    CaseExchange exchange(ui);
    exchange.InitLaunch("webvarnello://ID=2001&phase=Data1&StlUrl=Data1/u.stl;Data1/l.stl&UserID=u1&Token=" + token);
    EXPECT_EQ(exchange.Launch().patientRecord.name, "Demo");
    EXPECT_EQ(exchange.Launch().patientRecord.sex, "男");

    const fs::path local = temp / "local";
    std::atomic<unsigned> counter{ZtProgressMgr::GetInstance().count()};
    EXPECT_EQ(exchange.DownloadWebCase(local.string() + "/", counter), "");  // no model file yet
    EXPECT_EQ(ztfile::ReadWholeFile(local / "2001" / "Data1" / "u.stl"), scan("upper"));
    EXPECT_EQ(ztfile::ReadWholeFile(local / "2001" / "Data1" / "Left.jpg"), "jpeg");

    // The technician saves and uploads.
    write(local / "2001" / "Data1" / "m2001.ztm", "ZTM V2.5(250)@1\nprepared");
    EXPECT_EQ(exchange.UploadCase(), 0);
    EXPECT_EQ(ztfile::ReadWholeFile(root / "2001" / "Data1" / "m2001.ztm"), "ZTM V2.5(250)@1\nprepared");
    // Nothing was reported (the nine photographs the demo case lacks are only logged).
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(DemoProgram, RefusesAMissingRoot)
{
    std::vector<std::string> args = {"--root", (temp / "absent").string()};
    std::vector<char*> argv = {const_cast<char*>(VARNELLO_WEBSERVICE_PROGRAM)};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    ASSERT_EQ(::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
