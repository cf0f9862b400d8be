// The server configuration file and the launch link's choice among servers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TempDir.h"
#include "XMLParser.h"
#include "ZtFileUtil.h"

namespace {

// One URL and the endpoint expected from it; host, port, path and tls are checked only when ok is
// true.
struct UrlCase
{
    std::string url;
    bool ok;
    std::string host;
    int port;
    std::string path;
    bool tls;
};

TEST(ServerUrl, ParseTable)
{
    // Ports default to 80 for http and 443 for https, a trailing slash is dropped from the path
    // and IPv6 brackets are removed; other schemes, user info, port 0, ports above 65535 or not
    // numeric, an empty host, a query and a missing scheme are all refused.
    const UrlCase table[] = {
        {"http://127.0.0.1:8080/api/v1", true, "127.0.0.1", 8080, "/api/v1", false},
        {"http://host", true, "host", 80, "", false},
        {"https://service.example/api/", true, "service.example", 443, "/api", true},
        {"https://[::1]:9443/x", true, "::1", 9443, "/x", true},
        {"ftp://host/x", false, "", 0, "", false},
        {"file:///etc/passwd", false, "", 0, "", false},
        {"http://user@host/", false, "", 0, "", false},
        {"http://host:0/", false, "", 0, "", false},
        {"http://host:70000/", false, "", 0, "", false},
        {"http://host:8x/", false, "", 0, "", false},
        {"http:///path", false, "", 0, "", false},
        {"http://host/a?b", false, "", 0, "", false},
        {"host:80", false, "", 0, "", false},
    };
    for (const UrlCase& c : table) {
        const auto ep = XMLParser::ParseServerUrl(c.url);
        // ASSERT stops at the first URL whose acceptance is wrong and names it.
        ASSERT_EQ(ep.has_value(), c.ok) << c.url;
        if (!ep) continue;
        EXPECT_EQ(ep->host, c.host) << c.url;
        EXPECT_EQ(ep->port, c.port) << c.url;
        EXPECT_EQ(ep->path, c.path) << c.url;
        EXPECT_EQ(ep->tls, c.tls) << c.url;
    }
}

TEST(LaunchPairs, SplitAndFindWholePairs)
{
    // Pairs start after "://"; "junk" has no '=' and is skipped, a value runs to the next '&' and
    // may itself hold '=', and the empty piece after the last '&' gives nothing.
    const auto pairs = SplitLaunchPairs("webvarnello://ID=1&junk&Nationality=2&k=a=b&");
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].key, "ID");
    // pos is the key's offset in the whole string: the scheme and "://" take up the first 14
    // characters.
    EXPECT_EQ(pairs[0].pos, 14u);
    EXPECT_EQ(pairs[1].key, "Nationality");
    EXPECT_EQ(pairs[1].value, "2");
    EXPECT_EQ(pairs[2].value, "a=b");

    // Only a whole pair matches: a longer value, or a key that appears inside another pair's
    // value, does not count.
    EXPECT_EQ(FindLaunchPair("webvarnello://Nationality=2", "Nationality", "2"), 14);
    EXPECT_EQ(FindLaunchPair("webvarnello://Nationality=20", "Nationality", "2"), -1);
    EXPECT_EQ(FindLaunchPair("webvarnello://ID=Nationality=2", "Nationality", "2"), -1);
    EXPECT_EQ(FindLaunchPair("Nationality=2", "Nationality", "2"), -1);  // no pairs without a separator
    EXPECT_EQ(FindLaunchPair("", "Nationality", "2"), -1);
}

class ConfigFile : public ::testing::Test
{
protected:
    // Each call writes ServerConfig.xml in the fixture's own temporary folder, replacing whatever
    // body was there.
    std::filesystem::path Write(const std::string& body)
    {
        const auto file = temp / "ServerConfig.xml";
        EXPECT_TRUE(ztfile::WriteFileAtomically(file, body));
        return file;
    }
    TempDir temp;
};

// main comes first, has no nationality and sets every record; intl has nationality 2 and sets only
// its upload.
const char* const kTwoServers = R"(<?xml version="1.0" encoding="UTF-8"?>
<ServerConfig>
  <Server name="main" url="http://127.0.0.1:8080/api/v1">
    <HttpUpload serverFolder="/cases/"/>
    <SendZTMDataToWeb path="/submit" url="http://portal/notify"/>
    <ToothGap endpoint="https://gaps.example:8443/gap"/>
    <Timeouts connect="3" stall="7" total="90"/>
  </Server>
  <Server name="intl" nationality="2" url="https://intl.example/api">
    <HttpUpload path="/files/upload" serverFolder="/intl/"/>
  </Server>
</ServerConfig>
)";

TEST_F(ConfigFile, RecordsOfTheDefaultServer)
{
    // With an empty launch string and no server marked default, the first server is chosen.
    const XMLParser config(Write(kTwoServers), "");
    ASSERT_TRUE(config.IsValid()) << config.ErrorText();
    EXPECT_EQ(config.ServerName(), "main");
    const HttpUpload& up = config.GetHttpUpload();
    EXPECT_EQ(up.host, "127.0.0.1");
    EXPECT_EQ(up.port, 8080);
    // HttpUpload has no path here, so the upload path is the server URL's path plus "/upload":
    // "/api/v1/upload".
    EXPECT_EQ(up.path, "/api/v1/upload");
    EXPECT_EQ(up.serverFolder, "/cases/");
    EXPECT_FALSE(up.tls);
    const SendZTMDataToWeb& sub = config.GetZTMDataToWeb();
    EXPECT_EQ(sub.path, "/submit");
    EXPECT_EQ(sub.URL, "http://portal/notify");
    const StructGetToothGap& gap = config.GetToothGapFromWeb();
    // The ToothGap endpoint is parsed as a URL of its own, with its own host, port and scheme.
    EXPECT_EQ(gap.host, "gaps.example");
    EXPECT_EQ(gap.port, 8443);
    EXPECT_EQ(gap.path, "/gap");
    EXPECT_TRUE(gap.tls);
    // The transfer service path is the server URL's path as it stands.
    EXPECT_EQ(config.GetTransferService().path, "/api/v1");
    EXPECT_EQ(config.GetTimeouts().connectSeconds, 3);
    EXPECT_EQ(config.GetTimeouts().stallSeconds, 7);
    EXPECT_EQ(config.GetTimeouts().totalSeconds, 90);
}

TEST_F(ConfigFile, LaunchLinkPicksOnlyAmongConfiguredServers)
{
    const auto file = Write(kTwoServers);
    // Nationality 2 picks intl; 20 and 3 match no server and fall back to main, as does a link
    // without the pair or an empty link.
    const std::pair<std::string, std::string> table[] = {
        {"webvarnello://ID=1&Nationality=2", "intl"},
        {"webvarnello://ID=1&Nationality=20", "main"},
        {"webvarnello://ID=1&Nationality=3", "main"},
        {"webvarnello://ID=1", "main"},
        {"", "main"},
        {"webvarnello://Nationality=2&url=http://evil.example&host=evil.example", "intl"},
    };
    for (const auto& [launch, server] : table) {
        const XMLParser config(file, launch);
        ASSERT_TRUE(config.IsValid()) << launch;
        EXPECT_EQ(config.ServerName(), server) << launch;
        // Extra url and host pairs in the link never change where uploads go.
        EXPECT_NE(config.GetHttpUpload().host, "evil.example");
    }
    const XMLParser intl(file, "webvarnello://Nationality=2");
    EXPECT_EQ(intl.GetHttpUpload().host, "intl.example");
    EXPECT_EQ(intl.GetHttpUpload().port, 443);
    EXPECT_TRUE(intl.GetHttpUpload().tls);
    EXPECT_EQ(intl.GetHttpUpload().path, "/files/upload");
    // intl has no ToothGap element, so the path is its server path "/api" plus "/toothgap".
    EXPECT_EQ(intl.GetToothGapFromWeb().path, "/api/toothgap");
}

TEST_F(ConfigFile, DefaultMarkedServerWins)
{
    // default="1" outweighs the order in which the servers appear.
    const XMLParser config(Write(R"(<ServerConfig>
  <Server name="a" url="http://a/"/>
  <Server name="b" default="1" url="http://b/"/>
</ServerConfig>)"),
                           "");
    EXPECT_EQ(config.ServerName(), "b");
}

TEST_F(ConfigFile, BadFilesConfigureNothing)
{
    // Each body fails for its own reason: not XML, the wrong root, no server, a refused scheme, a
    // relative upload path, a refused endpoint scheme, a zero stall limit, or input that ends
    // partway through a multi-byte sequence.
    const std::string bad[] = {
        "not xml at all <",
        "<Other/>",
        "<ServerConfig/>",
        R"(<ServerConfig><Server url="ftp://x/"/></ServerConfig>)",
        R"(<ServerConfig><Server url="http://x/"><HttpUpload path="relative"/></Server></ServerConfig>)",
        R"(<ServerConfig><Server url="http://x/"><ToothGap endpoint="gopher://x"/></Server></ServerConfig>)",
        R"(<ServerConfig><Server url="http://x/"><Timeouts stall="0"/></Server></ServerConfig>)",
        // Files that end inside a UTF-8 sequence (the older parser read past its buffer on these).
        "<?xml version=\"1.0\"?><ServerConfig>abc\xE4",
        "\xEF\xBB\xBF<ServerConfig a=\"abcdefghijkl\xE4",
        "<?xml version=\"1.0\"?><ServerConfig><Server name=\"\xE4\xB8\xAD\" url=\"http://x/\"/>&\xF0",
    };
    for (const std::string& body : bad) {
        const XMLParser config(Write(body), "");
        EXPECT_FALSE(config.IsValid()) << body;
        EXPECT_FALSE(config.ErrorText().empty()) << body;
        // A refused file leaves every record empty rather than partly filled.
        EXPECT_TRUE(config.GetHttpUpload().host.empty()) << body;
    }
    // A file that does not exist is invalid as well.
    const XMLParser none(temp / "absent.xml", "");
    EXPECT_FALSE(none.IsValid());
}

TEST_F(ConfigFile, FoundThroughTheEnvironmentFirst)
{
    const auto file = Write(kTwoServers);
    ::setenv("VARNELLO_SERVER_CONFIG", file.c_str(), 1);
    // The variable's path comes first among the search paths, and a parser built with no arguments
    // loads it.
    EXPECT_EQ(XMLParser::SearchPaths().front(), file);
    const XMLParser config;
    EXPECT_TRUE(config.IsValid());
    EXPECT_EQ(config.File(), file);
    ::unsetenv("VARNELLO_SERVER_CONFIG");
    // Without the variable two paths remain: the per-user configuration folder first, then the
    // executable's folder.
    const auto paths = XMLParser::SearchPaths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], ztfile::UserConfigFolder() / "Tandrel" / "ServerConfig.xml");
    EXPECT_EQ(paths[1], ztfile::ExecutableFolder() / "ServerConfig.xml");
}

TEST_F(ConfigFile, ProcessWideConfigurationIsCreatedOnce)
{
    const auto file = Write(kTwoServers);
    ::setenv("VARNELLO_SERVER_CONFIG", file.c_str(), 1);
    // Clears any configuration an earlier test created, so the first call below builds it.
    ResetServerConfig();
    XMLParser* first = GetServerConfig("webvarnello://Nationality=2");
    EXPECT_EQ(first->ServerName(), "intl");
    // Later calls return the same object and ignore their launch string, even one that would pick
    // main.
    EXPECT_EQ(GetServerConfig(), first);
    EXPECT_EQ(GetServerConfig("webvarnello://ID=1"), first);
    ResetServerConfig();
    // After a reset the next call builds a new object, and with no launch string it picks main.
    EXPECT_EQ(GetServerConfig()->ServerName(), "main");
    // Reset and unset at the end so no later test inherits this file.
    ResetServerConfig();
    ::unsetenv("VARNELLO_SERVER_CONFIG");
}

}  // namespace
