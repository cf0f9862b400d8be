#pragma once
// The server configuration: where the web service is. Read from the XML file
// "ServerConfig.xml" (see docs/web-protocol.md): the file named by the
// environment variable VARNELLO_SERVER_CONFIG, else "Tandrel/ServerConfig.xml"
// in the user's configuration folder, else "ServerConfig.xml" beside the
// executable. The file lists one or more servers; a launch link can only pick
// one of them by its "Nationality" value, never name a host of its own.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZtHttpClient.h"

// One endpoint of the web service.
struct ServerEndpoint
{
    std::string host;
    int port = 0;
    std::string path;
    bool tls = false;  // https
};

struct HttpUpload
{
    std::string host;
    int port = 0;
    std::string path;
    std::string serverFolder;  // prefix of the server-side case paths
    bool tls = false;
};

struct SendZTMDataToWeb
{
    std::string host;
    int port = 0;
    std::string path;
    std::string URL;  // sent as a form value of the result submission
    bool tls = false;
};

struct StructGetToothGap
{
    std::string host;
    int port = 0;
    std::string path;
    bool tls = false;
};

// One key=value pair of a launch link, with its byte position in the link.
struct LaunchPair
{
    std::size_t pos = 0;
    std::string key;
    std::string value;
};

// The pairs of a launch link ("scheme://k=v&k=v..."), read as the launch
// parser reads them: they begin after the first "/" or "\" and its
// neighbour, and are separated by "&"; a pair without "=" is left out.
std::vector<LaunchPair> SplitLaunchPairs(const std::string& launch);
// The position of the whole pair key=value in the link, -1 when absent.
int FindLaunchPair(const std::string& launch, const std::string& key, const std::string& value);

class XMLParser
{
public:
    // The default server of the configuration file found as above.
    XMLParser();
    // The server picked by the launch link: the one whose "nationality"
    // attribute equals the link's Nationality value; the default server when
    // the link has none or no server matches.
    explicit XMLParser(const std::string& launchString);
    // The same, from a given file (tests and tools).
    XMLParser(const std::filesystem::path& file, const std::string& launchString);

    // Where the configuration is looked for, in order.
    static std::vector<std::filesystem::path> SearchPaths();

    bool IsValid() const { return m_valid; }
    // Why no server is configured ("" when one is).
    const std::string& ErrorText() const { return m_error; }
    const std::filesystem::path& File() const { return m_file; }
    const std::string& ServerName() const { return m_serverName; }

    const HttpUpload& GetHttpUpload() const { return m_upload; }
    const SendZTMDataToWeb& GetZTMDataToWeb() const { return m_submit; }
    const StructGetToothGap& GetToothGapFromWeb() const { return m_toothGap; }
    // The base of the transfer requests (downloads, update query).
    const ServerEndpoint& GetTransferService() const { return m_transfer; }
    const ZtHttpTimeouts& GetTimeouts() const { return m_timeouts; }

    // Parses "http://host[:port][/path]" or "https://...". Nothing else.
    static std::optional<ServerEndpoint> ParseServerUrl(const std::string& url);

private:
    void Load(const std::filesystem::path& file, const std::string& launchString);

    bool m_valid = false;
    std::string m_error;
    std::filesystem::path m_file;
    std::string m_serverName;
    HttpUpload m_upload;
    SendZTMDataToWeb m_submit;
    StructGetToothGap m_toothGap;
    ServerEndpoint m_transfer;
    ZtHttpTimeouts m_timeouts;
};

// The process-wide server configuration, created by the first call of either
// form (from the name, or default) and the same object for every later call,
// whatever name it passes. Safe from any thread.
XMLParser* GetServerConfig(const std::string& name);
XMLParser* GetServerConfig();
// Replaces the process-wide configuration (null: the next call creates it
// again). For tests and tools.
void ResetServerConfig(std::unique_ptr<XMLParser> config = nullptr);
