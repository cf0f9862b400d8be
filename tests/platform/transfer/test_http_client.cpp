// The HTTP client against a cpp-httplib server on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include "TestWait.h"
#include "TempDir.h"
#include "ZtFileUtil.h"
#include "ZtHttpClient.h"

namespace {

// A loopback server whose handlers the test sets; a handler may hold its
// answer back until the server stops.
class Loopback : public ::testing::Test
{
protected:
    // Every handler is registered before binding; handlers run on the server's worker threads, so
    // the ones that record go through the mutex.
    void SetUp() override
    {
        server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            res.set_content("posted", "text/plain");
        });
        server.Get("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            res.set_content("got", "text/plain");
        });
        // A 100000-byte body, large enough that streaming it to a file takes several reads.
        server.Get("/file", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(100000, 'x'), "application/octet-stream");
        });
        // An error status with a JSON body; a download that gets it must return the body in memory
        // and leave its target alone.
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("{\"Code\":404}", "application/json");
        });
        // A client that followed this to /echo would reach Record and raise the count.
        server.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/echo");
        });
        // Holds the answer until TearDown sets stopping or 20 seconds pass, well beyond the stall
        // limits of the tests that call it.
        server.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            Hold();
            res.set_content("late", "text/plain");
        });
        // Sends half the body, then stops sending.
        server.Get("/halfway", [this](const httplib::Request&, httplib::Response& res) {
            // Declares 2000 bytes, writes the first 1000, then holds and returns false, so the
            // connection ends short of the declared length.
            res.set_content_provider(2000, "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0) {
                                             sink.write(std::string(1000, 'y').data(), 1000);
                                             return true;
                                         }
                                         Hold();
                                         return false;
                                     });
        });
        // Binding to port 0 lets the system pick a free port; a result of zero or below means
        // binding failed.
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        // listen_after_bind blocks until stop, so it runs on its own thread.
        thread = std::thread([this] { server.listen_after_bind(); });
        // A stop before the loop runs would be lost: wait for it.
        ASSERT_TRUE(WaitUntil([&] { return server.is_running(); }));
    }
    void TearDown() override
    {
        {
            // stopping is set under the lock before the notify, so a handler in Hold cannot miss
            // the wake-up between its check and its wait.
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        cv.notify_all();
        // Held handlers are released before stop, so joining the listen thread does not wait out
        // their 20-second hold.
        server.stop();
        thread.join();
    }
    // The predicate form returns at once if stopping is already set, and it ignores spurious
    // wake-ups.
    void Hold()
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait_for(lock, std::chrono::seconds(20), [this] { return stopping; });
    }
    // Keeps a copy of the whole request for the test thread and counts it; only the two /echo
    // handlers call it.
    void Record(const httplib::Request& req)
    {
        std::lock_guard<std::mutex> lock(mutex);
        last = req;
        ++count;
    }
    // Returns a copy taken under the lock, so the test never reads the request while a handler is
    // writing it.
    httplib::Request Last()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return last;
    }
    // The requests the server answered (read under the server's lock: the
    // answer's arrival orders it for the client, but no lock the thread
    // sanitizer sees does).
    int Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
    // The second value is the stall limit, which the stalled-answer and download tests lower to 1
    // second.
    static void Configure(ZtHttpClient& c, int stallSeconds = 5) { c.SetTimeouts({2, stallSeconds, 30}); }

    httplib::Server server;
    std::thread thread;
    // Set in SetUp from the bound socket; 0 until then.
    int port = 0;
    std::mutex mutex;
    std::condition_variable cv;
    // Guarded by mutex; once it is true, every Hold returns.
    bool stopping = false;
    httplib::Request last;
    int count = 0;
};

TEST_F(Loopback, UrlEncodedFormWithOrderedHeaders)
{
    ZtHttpRequest req;
    req.SetVerb("POST");
    req.SetPath("/echo");
    // The Expect header is added by hand, and the server must still receive the full body with it.
    req.AddHeader("Expect", "100-continue");
    req.AddHeader("Authorization", "Bearer secret");
    req.AddHeader("Content-Type", "application/x-www-form-urlencoded");
    // Parameters go out in the order they were added, b before a; a space becomes %20 rather than
    // +, and '/', '&' and '=' are escaped.
    req.AddParam("b", "x y/&=");
    req.AddParam("a", "中");
    ZtHttpClient client;
    Configure(client);
    const auto res = client.SynchronousRequest("127.0.0.1", port, false, req);
    // On failure the client's error text is streamed into the assertion message.
    ASSERT_TRUE(res) << client.LastErrorText();
    EXPECT_EQ(res->StatusCode(), 200);
    EXPECT_EQ(res->BodyStr(), "posted");
    EXPECT_FALSE(client.LastMethodFailed());
    EXPECT_EQ(client.LastStatus(), 200);
    const httplib::Request got = Last();
    EXPECT_EQ(got.body, "b=x%20y%2F%26%3D&a=%E4%B8%AD");
    EXPECT_EQ(got.get_header_value("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(got.get_header_value("Authorization"), "Bearer secret");
    EXPECT_EQ(got.get_header_value("Expect"), "100-continue");
}

TEST_F(Loopback, MultipartFieldsAndFilePart)
{
    TempDir t;
    // The content holds a NUL; the explicit length of 7 keeps the string from ending at it.
    ASSERT_TRUE(ztfile::WriteFileAtomically(t / "m7.ztm", std::string("bin\0ary", 7)));
    ZtHttpRequest req;
    req.SetVerb("POST");
    req.SetPath("/echo");
    req.AddParam("filesavedir", "/cases/7/Data1");
    ASSERT_TRUE(req.AddFileForUpload("m7.ztm", t / "m7.ztm"));
    // A file that cannot be found is refused when added, and the request goes on without that
    // part.
    EXPECT_FALSE(req.AddFileForUpload("other", t / "absent.ztm"));
    ZtHttpClient client;
    Configure(client);
    ASSERT_TRUE(client.SynchronousRequest("127.0.0.1", port, false, req));
    const httplib::Request got = Last();
    // Plain parameters travel as parts of the multipart body, so the server reads them with
    // get_file_value.
    ASSERT_TRUE(got.is_multipart_form_data());
    EXPECT_EQ(got.get_file_value("filesavedir").content, "/cases/7/Data1");
    const auto file = got.get_file_value("m7.ztm");
    EXPECT_EQ(file.filename, "m7.ztm");
    EXPECT_EQ(file.content, std::string("bin\0ary", 7));
    EXPECT_FALSE(got.has_file("other"));
}

TEST_F(Loopback, JsonBodyWithCharset)
{
    ZtHttpRequest req;
    req.SetVerb("POST");
    req.SetPath("/echo");
    req.SetContentType("application/json");
    req.AddHeader("Accept", "application/json");
    // The charset is appended to the content type set above rather than replacing it.
    req.LoadBodyFromString(R"({"a":"1"})", "utf-8");
    ZtHttpClient client;
    Configure(client);
    ASSERT_TRUE(client.SynchronousRequest("127.0.0.1", port, false, req));
    const httplib::Request got = Last();
    EXPECT_EQ(got.body, R"({"a":"1"})");
    EXPECT_EQ(got.get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(got.get_header_value("Accept"), "application/json");
}

TEST_F(Loopback, GetSendsParametersInTheQuery)
{
    // No verb is set, and the answer "got" shows the request went out as a GET.
    ZtHttpRequest req;
    req.SetPath("/echo");
    // The semicolons and the space survive the query encoding and the server's decoding unchanged.
    req.AddParam("names", "Left;Right;");
    req.AddParam("folder", "a b");
    ZtHttpClient client;
    Configure(client);
    const auto res = client.SynchronousRequest("127.0.0.1", port, false, req);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->BodyStr(), "got");
    const httplib::Request got = Last();
    EXPECT_EQ(got.get_param_value("names"), "Left;Right;");
    EXPECT_EQ(got.get_param_value("folder"), "a b");
}

TEST_F(Loopback, NoServerGivesNoResponse)
{
    // A port that was free a moment ago and has nobody listening.
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    // Binding to port 0 gets a free loopback port from the system, and getsockname reads which one
    // it is.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
    // After the close nothing listens on this port, so the connection is refused rather than
    // waiting for a timeout.
    const int closed = ntohs(addr.sin_port);
    ::close(sock);
    ZtHttpRequest req;
    req.SetPath("/echo");
    ZtHttpClient client;
    Configure(client);
    EXPECT_FALSE(client.SynchronousRequest("127.0.0.1", closed, false, req));
    EXPECT_TRUE(client.LastMethodFailed());
    // With no answer at all the last status stays 0, and the error text is filled.
    EXPECT_EQ(client.LastStatus(), 0);
    EXPECT_FALSE(client.LastErrorText().empty());
}

TEST_F(Loopback, UnconfiguredAddressGivesNoResponse)
{
    ZtHttpRequest req;
    req.SetPath("/echo");
    ZtHttpClient client;
    Configure(client);
    // An empty host, port 0 and a host holding '/' and '@' are each refused; a count of 0 shows
    // nothing reached /echo.
    EXPECT_FALSE(client.SynchronousRequest("", port, false, req));
    EXPECT_FALSE(client.SynchronousRequest("127.0.0.1", 0, false, req));
    EXPECT_FALSE(client.SynchronousRequest("evil.example/x@127.0.0.1", port, false, req));
    EXPECT_EQ(Count(), 0);
}

TEST_F(Loopback, StalledAnswerTimesOut)
{
    ZtHttpRequest req;
    req.SetPath("/stall");
    ZtHttpClient client;
    // A stall limit of 1 second ends the request long before the handler's 20-second hold.
    Configure(client, 1);
    EXPECT_FALSE(client.SynchronousRequest("127.0.0.1", port, false, req));
    EXPECT_TRUE(client.LastMethodFailed());
    EXPECT_FALSE(client.LastErrorText().empty());
}

TEST_F(Loopback, DownloadWritesOnlyACompleteAnswer)
{
    TempDir t;
    const auto target = t / "scan.stl";
    ASSERT_TRUE(ztfile::WriteFileAtomically(target, "old"));
    ZtHttpClient client;
    Configure(client, 1);

    ZtHttpRequest missing;
    missing.SetPath("/missing");
    // A non-success answer comes back in memory with its body, and the target keeps its old
    // content.
    auto res = client.DownloadToFile("127.0.0.1", port, false, missing, target);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->StatusCode(), 404);
    EXPECT_EQ(res->BodyStr(), "{\"Code\":404}");
    EXPECT_EQ(ztfile::ReadWholeFile(target), "old");

    ZtHttpRequest halfway;
    halfway.SetPath("/halfway");
    // The connection ends after 1000 of the 2000 declared bytes, so the download fails and the old
    // file is left as it was.
    EXPECT_FALSE(client.DownloadToFile("127.0.0.1", port, false, halfway, target));
    EXPECT_EQ(ztfile::ReadWholeFile(target), "old");

    ZtHttpRequest file;
    file.SetPath("/file");
    res = client.DownloadToFile("127.0.0.1", port, false, file, target);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->StatusCode(), 200);
    // A successful body goes to the file, so the body held in memory is empty.
    EXPECT_TRUE(res->BodyStr().empty());
    EXPECT_EQ(ztfile::ReadWholeFile(target), std::string(100000, 'x'));
    // No temporary file is left beside it.
    int files = 0;
    // Counts the regular files in the folder; only the target should be there.
    for (const auto& e : std::filesystem::directory_iterator(t.Path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

// What the client holds in memory is bounded: a body larger than the limit
// ends the request; a download's failed answer is bounded the same way,
// while its successful body streams to the file.
TEST_F(Loopback, AnswersHeldInMemoryAreBounded)
{
    // Handlers can be added while the server is already running.
    server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(300000, 'b'), "application/octet-stream");
    });
    server.Get("/bigerror", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content(std::string(300000, 'e'), "text/plain");
    });
    ZtHttpClient client;
    Configure(client);
    // The 300000-byte bodies below are three times this limit.
    client.SetMaxBodyBytes(100000);
    ZtHttpRequest big;
    big.SetPath("/big");
    EXPECT_FALSE(client.SynchronousRequest("127.0.0.1", port, false, big));
    EXPECT_NE(client.LastErrorText().find("larger than 100000 bytes"), std::string::npos) << client.LastErrorText();
    // The server's answer broke the limit, so the failure is not reported as local.
    EXPECT_FALSE(client.LastFailureWasLocal());

    TempDir t;
    const auto res = client.DownloadToFile("127.0.0.1", port, false, big, t / "big.bin");
    ASSERT_TRUE(res);
    // The same 300000 bytes are accepted here, because a successful download's body goes to disk.
    EXPECT_EQ(ztfile::ReadWholeFile(t / "big.bin")->size(), 300000u);
    ZtHttpRequest bigError;
    bigError.SetPath("/bigerror");
    EXPECT_FALSE(client.DownloadToFile("127.0.0.1", port, false, bigError, t / "err.bin"));
    // The 300000-byte error body is over the limit, so the download fails and no file is created.
    EXPECT_FALSE(std::filesystem::exists(t / "err.bin"));

    client.SetMaxBodyBytes(ZtHttpClient::kDefaultMaxBodyBytes);
    // The default limit is above 300000 bytes, so the same request now succeeds.
    EXPECT_TRUE(client.SynchronousRequest("127.0.0.1", port, false, big));
}

// A header value with a line break would end the header and start another:
// such a request is not sent at all.
TEST_F(Loopback, HeaderWithALineBreakIsNeverSent)
{
    ZtHttpClient client;
    Configure(client);
    // CR LF, a bare LF, a bare CR and a NUL each make a value unsendable; the NUL string is built
    // with a length of 3 so that it is kept.
    const std::string values[] = {"Bearer abc\r\nX-Injected: yes", "Bearer abc\nX-Injected: yes", "a\rb",
                                  std::string("a\0b", 3)};
    for (const std::string& value : values) {
        ZtHttpRequest req;
        req.SetPath("/echo");
        req.AddHeader("Authorization", value);
        EXPECT_FALSE(client.SynchronousRequest("127.0.0.1", port, false, req));
    }
    // None of those requests reached the server.
    EXPECT_EQ(Count(), 0);
    ZtHttpRequest ok;
    ok.SetPath("/echo");
    // A tab is allowed inside a header value, and this request is the only one counted.
    ok.AddHeader("Authorization", "Bearer abc\tdef");
    EXPECT_TRUE(client.SynchronousRequest("127.0.0.1", port, false, ok));
    EXPECT_EQ(Count(), 1);
}

TEST_F(Loopback, RedirectsAreNotFollowed)
{
    ZtHttpRequest req;
    req.SetPath("/redirect");
    ZtHttpClient client;
    Configure(client);
    const auto res = client.SynchronousRequest("127.0.0.1", port, false, req);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->StatusCode(), 302);
    // The 302 itself comes back to the caller, and the count of 0 shows /echo was never requested.
    EXPECT_EQ(Count(), 0);
}

TEST_F(Loopback, TlsIsNotSilentlyDroppedToPlainHttp)
{
    ZtHttpRequest req;
    req.SetPath("/echo");
    ZtHttpClient client;
    Configure(client);
    // The server speaks plain HTTP; asking for TLS fails instead of retrying unencrypted, and no
    // handler runs.
    EXPECT_FALSE(client.SynchronousRequest("127.0.0.1", port, true, req));
    EXPECT_EQ(Count(), 0);
}

// Records every progress call: the number of abort checks, each percent in order and each info as
// name=value.
class Recorder : public ZtHttpProgress
{
public:
    void AbortCheck(bool& abort) override
    {
        ++checks;
        // abortNow is handed back on every check, so setting it before the request cancels at the
        // first check.
        abort = abortNow;
    }
    // The abort flag that PercentDone receives is left untouched.
    void PercentDone(int percent, bool&) override { percents.push_back(percent); }
    void ProgressInfo(const std::string& name, const std::string& value) override { infos.push_back(name + "=" + value); }
    std::vector<int> percents;
    std::vector<std::string> infos;
    int checks = 0;
    bool abortNow = false;
};

TEST_F(Loopback, ProgressOfAnUploadRisesToAHundred)
{
    TempDir t;
    // 2 << 20 is 2097152 bytes, large enough for the upload to report several percents.
    ASSERT_TRUE(ztfile::WriteFileAtomically(t / "big.bin", std::string(2 << 20, 'z')));
    ZtHttpRequest req;
    req.SetVerb("POST");
    req.SetPath("/echo");
    ASSERT_TRUE(req.AddFileForUpload("big.bin", t / "big.bin"));
    Recorder progress;
    ZtHttpClient client;
    Configure(client);
    client.SetEventCallbackObject(&progress);
    ASSERT_TRUE(client.SynchronousRequest("127.0.0.1", port, false, req));
    ASSERT_FALSE(progress.percents.empty());
    // The percents never go down, and the last one is 100.
    EXPECT_TRUE(std::is_sorted(progress.percents.begin(), progress.percents.end()));
    EXPECT_EQ(progress.percents.back(), 100);
    // The first info gives the verb and path, and the last gives the status.
    EXPECT_EQ(progress.infos.front(), "HttpRequestBegin=POST /echo");
    EXPECT_EQ(progress.infos.back(), "HttpStatusCode=200");
}

TEST_F(Loopback, AbortCheckEndsTheRequest)
{
    ZtHttpRequest req;
    req.SetPath("/stall");
    Recorder progress;
    progress.abortNow = true;
    ZtHttpClient client;
    Configure(client);
    client.SetEventCallbackObject(&progress);
    // A 50 ms heartbeat makes the client call AbortCheck while the server holds back its answer.
    client.SetHeartbeatMs(50);
    EXPECT_FALSE(client.SynchronousRequest("127.0.0.1", port, false, req));
    EXPECT_GE(progress.checks, 1);
    // The exact text shows cancellation ended the request, not the 5-second stall limit.
    EXPECT_EQ(client.LastErrorText(), "the transfer was cancelled");
}

TEST_F(Loopback, CancelFlagEndsTheRequest)
{
    ZtHttpRequest req;
    req.SetPath("/stall");
    std::atomic<bool> cancel{false};
    ZtHttpClient client;
    Configure(client);
    // The flag is atomic because another thread sets it while the client reads it during the
    // transfer.
    client.SetCancelFlag(&cancel);
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Set after 100 ms, while the request waits on /stall and far short of the 5-second stall
        // limit.
        cancel = true;
    });
    EXPECT_FALSE(client.SynchronousRequest("127.0.0.1", port, false, req));
    // Joined before the checks so the thread does not outlive the flag it writes.
    canceller.join();
    EXPECT_EQ(client.LastErrorText(), "the transfer was cancelled");
}

TEST(HttpEncoding, UrlAndFormEncoding)
{
    // Letters, digits and - _ . ~ pass unchanged, while space, '/', '?', '&', '=', '%' and '+'
    // become percent escapes.
    EXPECT_EQ(ZtHttpClient::UrlEncode("aZ09-_.~ /?&=%+"), "aZ09-_.~%20%2F%3F%26%3D%25%2B");
    // Keys and values are each encoded, pairs are joined by '&', and an empty value still gives
    // "x=".
    EXPECT_EQ(ZtHttpClient::FormEncode({{"k 1", "v&"}, {"x", ""}}), "k%201=v%26&x=");
}

}  // namespace
