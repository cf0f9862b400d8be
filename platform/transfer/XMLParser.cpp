/*
 * Reads the server configuration file from the first search path that holds one. It picks one
 * Server element: the one matching the launch link's Nationality pair, else the one marked
 * default, else the first. From that element it derives the transfer, upload, submission and
 * tooth-gap endpoints and the time limits. Launch links are split into key=value pairs by
 * SplitLaunchPairs, which both the server choice and FindLaunchPair use. Any failure leaves the
 * parser invalid with a logged error text, and the endpoints and time limits are stored only when
 * every part parsed. One process-wide instance is created lazily under a mutex, and
 * ResetServerConfig can replace it.
 */
#include "XMLParser.h"

#include <cstdlib>
#include <mutex>

#include <tinyxml2.h>

#include "ZtFileUtil.h"
#include "ZtLogger.h"

namespace fs = std::filesystem;

std::vector<LaunchPair> SplitLaunchPairs(const std::string& launch)
{
    std::vector<LaunchPair> pairs;
    // The first slash or backslash marks where the pairs begin; a link with neither yields no
    // pairs.
    const std::size_t sep = launch.find_first_of("/\\");
    if (sep == std::string::npos) return pairs;
    // The parser doubles every backslash and turns slashes into backslashes,
    // then starts two characters after the first backslash: after "//" of
    // "scheme://", or right after a lone "\".
    std::size_t start = sep + (launch[sep] == '\\' ? 1 : 2);
    while (start < launch.size()) {
        std::size_t end = launch.find('&', start);
        if (end == std::string::npos) end = launch.size();
        const std::string pair = launch.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        // pos is where the pair begins, not its value; the value keeps everything after the first
        // '=', so "k=a=b" gives value "a=b".
        if (eq != std::string::npos) pairs.push_back({start, pair.substr(0, eq), pair.substr(eq + 1)});
        // A trailing '&' makes start equal the size, so the loop ends without an empty pair.
        start = end + 1;
    }
    return pairs;
}

int FindLaunchPair(const std::string& launch, const std::string& key, const std::string& value)
{
    // The first matching pair is returned; later duplicates are ignored.
    for (const LaunchPair& p : SplitLaunchPairs(launch))
        if (p.key == key && p.value == value) return int(p.pos);
    return -1;
}

namespace {

// A missing element and a missing attribute both give an empty string, which callers read as "not
// set".
std::string Attr(const tinyxml2::XMLElement* e, const char* name)
{
    if (!e) return {};
    const char* v = e->Attribute(name);
    return v ? std::string(v) : std::string();
}

// Trailing slashes of the base are stripped because the tail starts with '/': "/api/" and
// "/upload" give "/api/upload".
std::string JoinPath(const std::string& base, const std::string& tail)
{
    std::string b = base;
    while (!b.empty() && b.back() == '/') b.pop_back();
    return b + tail;
}

// An endpoint from an element: its "endpoint" URL, or the server's host with
// its "path", or the server's host with the server's path and a fallback tail.
std::optional<ServerEndpoint> Endpoint(const tinyxml2::XMLElement* e, const ServerEndpoint& server,
                                      const std::string& tail, std::string& error, const char* what)
{
    // An explicit endpoint URL wins over a path and is parsed in full, so it may name another
    // host, port or scheme.
    const std::string endpoint = Attr(e, "endpoint");
    if (!endpoint.empty()) {
        auto ep = XMLParser::ParseServerUrl(endpoint);
        if (!ep) error = std::string("bad endpoint of ") + what + ": " + endpoint;
        return ep;
    }
    ServerEndpoint ep = server;
    const std::string path = Attr(e, "path");
    // error is shared by the three calls in Load, so a later failure replaces the message of an
    // earlier one.
    if (!path.empty() && path[0] != '/') {
        error = std::string("the path of ") + what + " must begin with /";
        return std::nullopt;
    }
    // A given path replaces the server's path whole; without one, the server's path gets the tail,
    // e.g. "/api" and "/toothgap" give "/api/toothgap".
    ep.path = path.empty() ? JoinPath(server.path, tail) : path;
    return ep;
}

// An absent attribute keeps out's default and succeeds; otherwise the whole text must parse as a
// base-10 number from 1 to 86400, so "30s", "0" and "90000" fail.
bool ReadSeconds(const tinyxml2::XMLElement* e, const char* name, int& out)
{
    const std::string v = Attr(e, name);
    if (v.empty()) return true;
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    if (*end || n <= 0 || n > 86400) return false;
    out = int(n);
    return true;
}

}  // namespace

std::optional<ServerEndpoint> XMLParser::ParseServerUrl(const std::string& url)
{
    ServerEndpoint ep;
    std::string rest;
    if (url.rfind("http://", 0) == 0) {
        rest = url.substr(7);
    } else if (url.rfind("https://", 0) == 0) {
        rest = url.substr(8);
        ep.tls = true;
    } else {
        return std::nullopt;
    }
    // The authority runs to the first '/', and the rest is the path; a path with '?', '#' or a
    // space, and an authority with user info, are refused.
    const std::size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    ep.path = slash == std::string::npos ? std::string() : rest.substr(slash);
    if (ep.path.find_first_of("?# ") != std::string::npos) return std::nullopt;
    if (authority.empty() || authority.find('@') != std::string::npos) return std::nullopt;
    std::string portText;
    // A bracketed host keeps its inner text, e.g. "[::1]:8080" gives host "::1" and port 8080;
    // anything after ']' other than ":port" is refused.
    if (authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        ep.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return std::nullopt;
            portText = authority.substr(close + 2);
        }
    } else {
        // The first ':' splits the host from the port.
        const std::size_t colon = authority.find(':');
        ep.host = authority.substr(0, colon);
        if (colon != std::string::npos) portText = authority.substr(colon + 1);
    }
    if (ep.host.empty()) return std::nullopt;
    ep.port = ep.tls ? 443 : 80;
    // "h:8443" gives 8443, while "h:" keeps the default port; "h:0" and "h:99999" are refused.
    if (!portText.empty()) {
        char* end = nullptr;
        const long p = std::strtol(portText.c_str(), &end, 10);
        if (*end || p <= 0 || p > 65535) return std::nullopt;
        ep.port = int(p);
    }
    while (!ep.path.empty() && ep.path.back() == '/') ep.path.pop_back();
    return ep;
}

std::vector<fs::path> XMLParser::SearchPaths()
{
    std::vector<fs::path> paths;
    // An empty variable counts as unset.
    if (const char* env = std::getenv("VARNELLO_SERVER_CONFIG"); env && *env) paths.emplace_back(env);
    paths.push_back(ztfile::UserConfigFolder() / "Tandrel" / "ServerConfig.xml");
    paths.push_back(ztfile::ExecutableFolder() / "ServerConfig.xml");
    return paths;
}

namespace {
// The first path that is a regular file wins; an empty result means none was found, which Load
// reports.
fs::path FindConfigFile()
{
    std::error_code ec;
    for (const fs::path& p : XMLParser::SearchPaths())
        if (fs::is_regular_file(p, ec)) return p;
    return {};
}
}  // namespace

// All three constructors defer to Load; a missing or bad file leaves the object built but invalid.
XMLParser::XMLParser()
{
    Load(FindConfigFile(), std::string());
}

XMLParser::XMLParser(const std::string& launchString)
{
    Load(FindConfigFile(), launchString);
}

XMLParser::XMLParser(const fs::path& file, const std::string& launchString)
{
    Load(file, launchString);
}

void XMLParser::Load(const fs::path& file, const std::string& launchString)
{
    m_file = file;
    // m_file is kept even when empty, so File() shows what was tried.
    if (file.empty()) {
        m_error = "no server configuration file (ServerConfig.xml) was found";
        ZT_LOG_WARN(ztlog::Kits(), m_error);
        return;
    }
    // TinyXML-2 keeps within its buffer whatever the file holds (one that
    // ends inside a UTF-8 sequence, say); the older TinyXML read past it.
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(file.string().c_str()) != tinyxml2::XML_SUCCESS) {
        m_error = "cannot read the server configuration " + file.string() + ": " + doc.ErrorStr();
        ZT_LOG_ERROR(ztlog::Kits(), m_error);
        return;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root || std::string(root->Name()) != "ServerConfig") {
        m_error = "the server configuration " + file.string() + " has no ServerConfig element";
        ZT_LOG_ERROR(ztlog::Kits(), m_error);
        return;
    }

    // The launch link only chooses among the servers listed here.
    std::string nationality;
    // When the link repeats Nationality, its last value wins.
    for (const LaunchPair& p : SplitLaunchPairs(launchString))
        if (p.key == "Nationality") nationality = p.value;
    const tinyxml2::XMLElement* first = nullptr;
    const tinyxml2::XMLElement* marked = nullptr;
    const tinyxml2::XMLElement* chosen = nullptr;
    // One pass finds the first Server, the first one marked default ("1" or "true") and the first
    // whose nationality matches; the match takes precedence, then the default, then the first.
    for (const tinyxml2::XMLElement* s = root->FirstChildElement("Server"); s; s = s->NextSiblingElement("Server")) {
        if (!first) first = s;
        const std::string isDefault = Attr(s, "default");
        if (!marked && (isDefault == "1" || isDefault == "true")) marked = s;
        if (!chosen && !nationality.empty() && Attr(s, "nationality") == nationality) chosen = s;
    }
    if (!chosen) chosen = marked ? marked : first;
    if (!chosen) {
        m_error = "the server configuration " + file.string() + " lists no server";
        ZT_LOG_ERROR(ztlog::Kits(), m_error);
        return;
    }
    // The name is stored before the url check so that the error can name the server.
    m_serverName = Attr(chosen, "name");
    const auto server = ParseServerUrl(Attr(chosen, "url"));
    if (!server) {
        m_error = "the server \"" + m_serverName + "\" has no valid url (http://host:port/path or https://...)";
        ZT_LOG_ERROR(ztlog::Kits(), m_error);
        return;
    }
    std::string error;
    const tinyxml2::XMLElement* up = chosen->FirstChildElement("HttpUpload");
    const tinyxml2::XMLElement* sub = chosen->FirstChildElement("SendZTMDataToWeb");
    const tinyxml2::XMLElement* gap = chosen->FirstChildElement("ToothGap");
    // A missing child element falls back to the server's endpoint with the given tail; all parts
    // are read before one check reports the last error.
    const auto upEp = Endpoint(up, *server, "/upload", error, "HttpUpload");
    const auto subEp = Endpoint(sub, *server, "/result", error, "SendZTMDataToWeb");
    const auto gapEp = Endpoint(gap, *server, "/toothgap", error, "ToothGap");
    // Limits start from the ZtHttpTimeouts defaults, and only attributes present replace them; the
    // Timeouts element may be absent.
    ZtHttpTimeouts timeouts;
    const tinyxml2::XMLElement* t = chosen->FirstChildElement("Timeouts");
    if (!ReadSeconds(t, "connect", timeouts.connectSeconds) || !ReadSeconds(t, "stall", timeouts.stallSeconds) ||
        !ReadSeconds(t, "total", timeouts.totalSeconds))
        error = "time-outs must be whole seconds from 1 to 86400";
    if (!upEp || !subEp || !gapEp || !error.empty()) {
        m_error = "the server configuration " + file.string() + ": " + error;
        ZT_LOG_ERROR(ztlog::Kits(), m_error);
        return;
    }
    // Fields are stored and the object marked valid only here, after every part parsed.
    m_transfer = *server;
    // serverFolder and the submission's form value come from attributes of their own elements and
    // are empty when absent.
    m_upload = {upEp->host, upEp->port, upEp->path, Attr(up, "serverFolder"), upEp->tls};
    m_submit = {subEp->host, subEp->port, subEp->path, Attr(sub, "url"), subEp->tls};
    m_toothGap = {gapEp->host, gapEp->port, gapEp->path, gapEp->tls};
    m_timeouts = timeouts;
    m_valid = true;
}

namespace {
std::mutex g_ServerConfigLock;
std::unique_ptr<XMLParser> g_ServerConfig;

XMLParser* GetOrCreate(const std::string* name)
{
    std::lock_guard<std::mutex> lock(g_ServerConfigLock);
    // Only the first call constructs the instance; names passed later are ignored, so the first
    // caller's launch link decides the server for the whole process.
    if (!g_ServerConfig) g_ServerConfig = name ? std::make_unique<XMLParser>(*name) : std::make_unique<XMLParser>();
    return g_ServerConfig.get();
}
}  // namespace

XMLParser* GetServerConfig(const std::string& name)
{
    return GetOrCreate(&name);
}

XMLParser* GetServerConfig()
{
    return GetOrCreate(nullptr);
}

void ResetServerConfig(std::unique_ptr<XMLParser> config)
{
    std::lock_guard<std::mutex> lock(g_ServerConfigLock);
    // The old object is destroyed here, so pointers returned by earlier calls must not be used
    // afterwards.
    g_ServerConfig = std::move(config);
}
