/*
 * Test doubles for the exchange, plus a fixture that runs the demo web service on loopback.
 * ScriptedUi records each error, info and message-box call under a mutex, so tests can read them
 * back while other threads may still add more. LoopbackService clears the cached server
 * configuration and the progress manager before each test. It then creates the server and local
 * folders under a temporary directory and starts DemoWebService with a fixed token. Finally it
 * writes the service's configuration XML and points VARNELLO_SERVER_CONFIG at it. TearDown stops
 * the service, removes the variable and clears the configuration again.
 */
#pragma once
// Test doubles of the exchange's user interface, and a fixture that runs the
// demo web service on 127.0.0.1 over a temporary case root and points the
// server configuration at it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DemoWebService.h"
#include "ExchangeUi.h"
#include "TempDir.h"
#include "XMLParser.h"
#include "ZtFileUtil.h"
#include "ZtProgressMgr.h"

// Records every message box; answers none (they all have just OK).
class ScriptedUi : public ExchangeUi
{
public:
    // One recorded call. Equality compares all three fields, so a test can compare whole vectors
    // of boxes.
    struct Box
    {
        std::string kind;  // "error", "info" or "box"
        std::string text;
        std::string caption;
        bool operator==(const Box& o) const { return kind == o.kind && text == o.text && caption == o.caption; }
    };
    // Each override only records the call and returns, so the code under test never waits on an
    // answer.
    void ShowError(const std::string& text) override { Add({"error", text, ""}); }
    void ShowInfo(const std::string& text) override { Add({"info", text, ""}); }
    void ShowMessageBox(const std::string& text, const std::string& caption) override { Add({"box", text, caption}); }

    // Lets a test that runs several rounds in one fixture start each round with no boxes.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_boxes.clear();
    }
    // Returns a copy taken under the lock, so the caller can iterate it while another thread still
    // adds boxes.
    std::vector<Box> Boxes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_boxes;
    }
    // Drops kind and caption; most expectations compare only the texts.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> t;
        for (const Box& b : Boxes()) t.push_back(b.text);
        return t;
    }

private:
    void Add(Box b)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_boxes.push_back(std::move(b));
    }
    // Mutable so the const readers can lock it.
    mutable std::mutex m_mutex;
    std::vector<Box> m_boxes;
};

// Lets gtest print a box in failure output as kind[text | caption], leaving out the caption part
// when it is empty.
inline std::ostream& operator<<(std::ostream& os, const ScriptedUi::Box& b)
{
    return os << b.kind << "[" << b.text << (b.caption.empty() ? "" : " | " + b.caption) << "]";
}

// The demo service on a free loopback port, with the server configuration
// file written for it and named by VARNELLO_SERVER_CONFIG.
class LoopbackService : public ::testing::Test
{
protected:
    static constexpr const char* kToken = "tok-3f9a";

    // Five seconds of stall is the default; tests that need a quick timeout stop the service and
    // call StartService(1) again.
    void SetUp() override { StartService(5); }

    void StartService(int stallSeconds)
    {
        // Clears cached configuration and the progress singleton first, so a second start within
        // one test begins as fresh as the first.
        ResetServerConfig();
        ZtProgressMgr::ResetInstance();
        std::filesystem::create_directories(serverRoot);
        std::filesystem::create_directories(localBase);
        DemoServiceOptions options;
        options.root = serverRoot;
        options.token = kToken;
        options.serverFolder = "/cases/";
        options.resultUrl = "http://127.0.0.1/notify";
        options.latestVersion = latestVersion;
        service = std::make_unique<DemoWebService>(options);
        // Start returns the bound port; a port of 0 or less ends the setup here.
        ASSERT_GT(service->Start(), 0);
        // The configuration is written before the variable names it, so anything reading the
        // configuration afterwards finds this service's file.
        ASSERT_TRUE(ztfile::WriteFileAtomically(configFile, service->ServerConfigXml(2, stallSeconds, 60)));
        ::setenv("VARNELLO_SERVER_CONFIG", configFile.c_str(), 1);
    }

    void TearDown() override
    {
        // The null check covers a setup that ended before the service was made.
        if (service) service->Stop();
        ::unsetenv("VARNELLO_SERVER_CONFIG");
        ResetServerConfig();
    }

    // Writes a file below the server's case root.
    void ServerFile(const std::string& relative, const std::string& content)
    {
        // The relative path is joined under the case root, and missing parent folders are created
        // first.
        const auto p = serverRoot / relative;
        std::filesystem::create_directories(p.parent_path());
        ASSERT_TRUE(ztfile::WriteFileAtomically(p, content));
    }
    static void WriteFile(const std::filesystem::path& p, const std::string& content)
    {
        std::filesystem::create_directories(p.parent_path());
        ASSERT_TRUE(ztfile::WriteFileAtomically(p, content));
    }
    static std::string ReadFile(const std::filesystem::path& p) { return ztfile::ReadWholeFile(p).value_or("<none>"); }

    // Every file below a folder, as paths relative to it.
    static std::vector<std::string> FilesBelow(const std::filesystem::path& folder)
    {
        std::vector<std::string> out;
        std::error_code ec;
        // The error_code overload turns a missing folder into an empty list instead of an
        // exception; iteration stops at the first error.
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file()) out.push_back(std::filesystem::relative(it->path(), folder).string());
        // Sorted, so expectations against fixed lists do not depend on directory order.
        std::sort(out.begin(), out.end());
        return out;
    }

    TempDir temp;
    // These paths are built from temp, which must be declared before them.
    std::filesystem::path serverRoot = temp / "server";
    std::filesystem::path localBase = temp / "local";
    std::filesystem::path configFile = temp / "ServerConfig.xml";
    // Empty unless a derived fixture sets it before StartService.
    std::string latestVersion;
    std::unique_ptr<DemoWebService> service;
    ScriptedUi ui;
};
