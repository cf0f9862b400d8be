/*
 * A local HTTP service on the loopback address that answers case, photo, file, update, upload,
 * result and tooth-gap routes from files under m_options.root. Start builds an httplib server,
 * registers every route through Routes, binds and runs the listen loop on m_thread; Stop sets
 * m_stopping under m_mutex, wakes waiting handlers through m_stopCv, stops the server and joins
 * the thread. Each handler logs a RecordedRequest into m_requests under the same mutex, and
 * per-route trickles, stalls and overrides set by the caller take precedence over the normal
 * answer. ServerConfigXml describes the routes at the bound port, so it is meaningful only after
 * Start succeeds.
 */
#include "DemoWebService.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <unistd.h>

#include <httplib.h>
#include <json/json.h>
#include <zip.h>

#include "ZtFileUtil.h"

namespace fs = std::filesystem;

namespace {

// Compares byte by byte after std::tolower; the cast to unsigned char keeps bytes above 127 out of
// the negative range that tolower does not accept. Header relies on it because HTTP header names
// ignore case.
bool EqualsNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Returns the value of the first pair whose key matches exactly, or an empty string; an absent key
// and an empty value look the same here, which is why HasForm exists.
std::string FindValue(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& name)
{
    for (const auto& [k, v] : pairs)
        if (k == name) return v;
    return {};
}

// Returns -1 for anything that is not a hex digit, which lets Unescape keep a malformed escape as
// literal text.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes '+' to a space and "%XX" to one byte, so "a%20b+c" becomes "a b c"; a '%' without two
// hex digits after it, as in "%zz" or "%4" at the end, is copied unchanged. After a decode, i += 2
// plus the loop step skips all three characters.
std::string Unescape(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out += char(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits on '&', skips empty items such as the one in "a=1&&b=2", and keeps duplicates in order;
// an item without '=' becomes a key with an empty value, because substr(0, npos) takes the whole
// item.
std::vector<std::pair<std::string, std::string>> ParseUrlEncoded(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, '&')) {
        if (item.empty()) continue;
        const std::size_t eq = item.find('=');
        pairs.emplace_back(Unescape(item.substr(0, eq)), eq == std::string::npos ? "" : Unescape(item.substr(eq + 1)));
    }
    return pairs;
}

// A folder below the case root, given with "/" or "\" separators; nullopt
// when it climbs out or names a drive or the root.
std::optional<fs::path> SafeRelative(const std::string& folder)
{
    // A leading separator is rejected before splitting, because the empty part it produces would
    // otherwise just be skipped and the absolute path would pass as relative.
    if (!folder.empty() && (folder[0] == '/' || folder[0] == '\\')) return std::nullopt;
    fs::path result;
    std::string part;
    std::string normalised = folder;
    std::replace(normalised.begin(), normalised.end(), '\\', '/');
    std::istringstream parts(normalised);
    while (std::getline(parts, part, '/')) {
        // Empty parts from "a//b" or a trailing slash are dropped; each remaining part must pass
        // IsSafeOutsideName, and the first that fails rejects the whole folder. An empty input
        // yields an empty path, which the upload route rejects itself.
        if (part.empty()) continue;
        if (!ztfile::IsSafeOutsideName(part)) return std::nullopt;
        result /= part;
    }
    return result;
}

// Directories and missing paths give nullopt without throwing, because the error_code overload is
// used; otherwise the result of ReadWholeFile is passed on as it is.
std::optional<std::string> ReadFile(const fs::path& p)
{
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    return ztfile::ReadWholeFile(p);
}

// Empty indentation makes the writer emit compact single-line JSON.
std::string ToJsonText(const Json::Value& v)
{
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    return Json::writeString(w, v);
}

// Builds {"Code": code} and adds "Message" only when it is not empty. Callers may put a code here
// that differs from the HTTP status, as the result route does.
std::string CodeAnswer(int code, const std::string& message = {})
{
    Json::Value v(Json::objectValue);
    v["Code"] = code;
    if (!message.empty()) v["Message"] = message;
    return ToJsonText(v);
}

// Escapes the four characters that matter inside a double-quoted attribute; apostrophes stay,
// since ServerConfigXml always quotes with '"'.
std::string XmlAttribute(const std::string& v)
{
    std::string out;
    for (char c : v) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Each dot-separated part goes through strtol, so a non-numeric part counts as 0. Trailing zeros
// are trimmed so that "1.2" and "1.2.0" both become {1,2} and compare equal under vector's
// lexicographic <, while "1.10" gives {1,10}, which is above {1,9}.
std::vector<long> VersionParts(const std::string& v)
{
    std::vector<long> parts;
    std::istringstream in(v);
    std::string item;
    while (std::getline(in, item, '.')) parts.push_back(std::strtol(item.c_str(), nullptr, 10));
    while (!parts.empty() && parts.back() == 0) parts.pop_back();
    return parts;
}

}  // namespace

// Header names are matched without regard to case, and the first match wins.
std::string RecordedRequest::Header(const std::string& name) const
{
    for (const auto& [k, v] : headers)
        if (EqualsNoCase(k, name)) return v;
    return {};
}

std::string RecordedRequest::Query(const std::string& name) const
{
    return FindValue(query, name);
}

std::string RecordedRequest::Form(const std::string& name) const
{
    return FindValue(form, name);
}

// Unlike Form, this tells a field sent with an empty value apart from one not sent at all.
bool RecordedRequest::HasForm(const std::string& name) const
{
    return std::any_of(form.begin(), form.end(), [&](const auto& p) { return p.first == name; });
}

// libzip writes to a temporary file made by mkstemp; the descriptor is closed at once and libzip
// reopens the path with ZIP_TRUNCATE, and the bytes are read back afterwards. Any failure returns
// an empty string, which callers treat as failure, and the temporary file is removed in every case
// after creation.
std::string BuildZipArchive(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string pattern = (fs::temp_directory_path() / "varnello-zip-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return {};
    ::close(fd);
    std::string bytes;
    int err = 0;
    zip_t* z = zip_open(pattern.c_str(), ZIP_TRUNCATE, &err);
    bool ok = z != nullptr;
    for (const auto& [name, content] : entries) {
        if (!ok) break;
        // libzip keeps the buffer until zip_close, so it copies the bytes first
        // (and frees them itself); an empty entry needs no buffer.
        void* copy = content.empty() ? nullptr : std::malloc(content.size());
        if (copy) std::memcpy(copy, content.data(), content.size());
        // Passing 1 as the last argument hands the malloc'd copy to libzip, which frees it with
        // the source.
        zip_source_t* src = zip_source_buffer(z, copy, content.size(), copy ? 1 : 0);
        // When no source was created, the copy still belongs to this code and is freed here.
        if (!src) {
            std::free(copy);
            ok = false;
        } else if (zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            ok = false;
        }
    }
    // zip_close writes the archive to disk; on an earlier failure zip_discard drops it without
    // writing, and the temporary file is still removed below.
    if (z) {
        if (ok)
            ok = zip_close(z) == 0;
        else
            zip_discard(z);
    }
    if (ok) bytes = ztfile::ReadWholeFile(pattern).value_or(std::string());
    std::error_code ec;
    fs::remove(pattern, ec);
    return bytes;
}

DemoWebService::DemoWebService(DemoServiceOptions options) : m_options(std::move(options)) {}

DemoWebService::~DemoWebService()
{
    Stop();
}

// An empty token turns the check off; otherwise the header must be exactly "Bearer " followed by
// the token, with case respected.
bool DemoWebService::Authorised(const std::string& header) const
{
    return m_options.token.empty() || header == "Bearer " + m_options.token;
}

// Stop comes first so that a second Start tears down the previous server and thread; m_stopping is
// then cleared under the lock so that stalls and trickles on the new server do not end at once.
int DemoWebService::Start(int port)
{
    Stop();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = false;
    }
    m_server = std::make_unique<httplib::Server>();
    Routes();
    // Loopback only, ever.
    if (port == 0) {
        // Port 0 asks for any free port, and the chosen port becomes the return value.
        m_port = m_server->bind_to_any_port("127.0.0.1");
    } else {
        m_port = m_server->bind_to_port("127.0.0.1", port) ? port : -1;
    }
    // On a failed bind the server is dropped and -1 returned, leaving no thread running.
    if (m_port <= 0) {
        m_server.reset();
        m_port = -1;
        return -1;
    }
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // A stop that comes before the loop runs would be lost: wait for it (at most 5 s).
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

// m_stopping is set under the lock before notify_all, so every handler waiting on m_stopCv sees
// the predicate true and returns. Calling Stop again with no server left only sets the flag.
void DemoWebService::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_stopCv.notify_all();
    if (m_server) m_server->stop();
    if (m_thread.joinable()) m_thread.join();
    m_server.reset();
}

// The server url is the bound port followed by apiBase, and each route path is apiBase plus its
// suffix, matching what Routes registers.
std::string DemoWebService::ServerConfigXml(int connectSeconds, int stallSeconds, int totalSeconds) const
{
    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<ServerConfig>\n"
      << "  <Server name=\"demo\" url=\"http://127.0.0.1:" << m_port << XmlAttribute(m_options.apiBase) << "\">\n"
      << "    <HttpUpload path=\"" << XmlAttribute(m_options.apiBase) << "/upload\" serverFolder=\""
      << XmlAttribute(m_options.serverFolder) << "\"/>\n"
      << "    <SendZTMDataToWeb path=\"" << XmlAttribute(m_options.apiBase) << "/result\" url=\""
      << XmlAttribute(m_options.resultUrl) << "\"/>\n"
      << "    <ToothGap path=\"" << XmlAttribute(m_options.apiBase) << "/toothgap\"/>\n"
      << "    <Timeouts connect=\"" << connectSeconds << "\" stall=\"" << stallSeconds << "\" total=\""
      << totalSeconds << "\"/>\n"
      << "  </Server>\n"
      << "</ServerConfig>\n";
    return x.str();
}

// Returns a copy taken under the lock, so callers can read it while handlers keep appending.
std::vector<RecordedRequest> DemoWebService::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

// Filters that copy by the route name each handler was registered with, not by the URL path.
std::vector<RecordedRequest> DemoWebService::Requests(const std::string& route) const
{
    std::vector<RecordedRequest> out;
    for (const RecordedRequest& r : Requests())
        if (r.route == route) out.push_back(r);
    return out;
}

void DemoWebService::ClearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

void DemoWebService::SetOverride(const std::string& route, int status, std::string body,
                                 std::vector<std::pair<std::string, std::string>> headers, std::string contentType)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second override for the same route replaces the first.
    m_overrides[route] = Override{status, std::move(body), std::move(headers), std::move(contentType)};
}

// Clears stalls and trickles as well, but leaves the request log, which only ClearRequests
// empties.
void DemoWebService::ClearOverrides()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_overrides.clear();
    m_stalls.clear();
    m_trickles.clear();
}

void DemoWebService::SetStall(const std::string& route, std::chrono::milliseconds duration)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stalls[route] = duration;
}

void DemoWebService::SetTrickle(const std::string& route, std::chrono::milliseconds interval, std::string head,
                                std::uint64_t declaredLength)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_trickles[route] = Trickle{interval, std::move(head), declaredLength};
}

// Every handler is wrapped by route, which fills a RecordedRequest before deciding how to answer
// and logs it with the final status afterwards.
void DemoWebService::Routes()
{
    using Handler = std::function<void(const httplib::Request&, httplib::Response&, RecordedRequest&)>;
    // Every route: record the request, honour a stall or an override, check
    // the token, then answer.
    const auto route = [this](const std::string& name, bool needsToken, Handler answer) {
        return [this, name, needsToken, answer](const httplib::Request& req, httplib::Response& res) {
            RecordedRequest r;
            r.method = req.method;
            r.path = req.path;
            r.route = name;
            for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
            // The query is parsed from the raw target rather than taken from httplib's parsed
            // parameters, so duplicates and order are kept.
            if (const std::size_t q = req.target.find('?'); q != std::string::npos)
                r.query = ParseUrlEncoded(req.target.substr(q + 1));
            r.body = req.body;
            // Multipart parts without a file name count as form fields and parts with one count as
            // files; a url-encoded body is parsed only when the Content-Type starts with that
            // type, so a "; charset=..." suffix still matches.
            if (req.is_multipart_form_data()) {
                for (const auto& [k, part] : req.files) {
                    if (part.filename.empty())
                        r.form.emplace_back(part.name, part.content);
                    else
                        r.files.push_back({part.name, part.filename, part.content});
                }
            } else if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
                r.form = ParseUrlEncoded(req.body);
            }

            // The settings are copied under the lock once, so changing them while a request runs
            // does not affect that request.
            std::optional<std::chrono::milliseconds> stall;
            std::optional<Trickle> trickle;
            std::optional<Override> fixed;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (auto it = m_stalls.find(name); it != m_stalls.end()) stall = it->second;
                if (auto it = m_overrides.find(name); it != m_overrides.end()) fixed = it->second;
                if (auto it = m_trickles.find(name); it != m_trickles.end()) trickle = it->second;
            }
            // A trickle takes precedence over stalls, overrides and the token check; the request
            // is logged with status 200 before any body byte is sent.
            if (trickle) {
                res.status = 200;
                // The head first, then a space per interval until Stop.
                auto sent = std::make_shared<std::uint64_t>(0);
                // The first call sends the whole head; every later call waits one interval and
                // writes a single space. When Stop arrives, a chunked answer is ended cleanly,
                // while one with a declared length returns false so that the connection drops
                // short of that length.
                const auto next = [this, t = *trickle, sent](httplib::DataSink& sink) {
                    if (*sent < t.head.size()) {
                        const std::size_t n = t.head.size() - std::size_t(*sent);
                        *sent += n;
                        return sink.write(t.head.data() + (t.head.size() - n), n);
                    }
                    std::unique_lock<std::mutex> lock(m_mutex);
                    if (m_stopCv.wait_for(lock, t.interval, [this] { return m_stopping; })) {
                        // A chunked answer ends there; one of a declared length never does.
                        if (t.declaredLength > 0) return false;
                        sink.done();
                        return true;
                    }
                    lock.unlock();
                    ++*sent;
                    return sink.write(" ", 1);
                };
                if (trickle->declaredLength > 0)
                    res.set_content_provider(size_t(trickle->declaredLength), "application/octet-stream",
                                             [next](size_t, size_t, httplib::DataSink& sink) { return next(sink); });
                else
                    res.set_chunked_content_provider("application/json", [next](size_t, httplib::DataSink& sink) {
                        return next(sink);
                    });
                r.status = 200;
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(std::move(r));
                return;
            }
            // The stall waits up to its duration and ends early on Stop; afterwards the request is
            // answered as usual.
            if (stall) {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_stopCv.wait_for(lock, *stall, [this] { return m_stopping; });
            }
            // An override answers even without a valid token, because it is checked before
            // Authorised.
            if (fixed) {
                res.status = fixed->status;
                for (const auto& [k, v] : fixed->headers) res.set_header(k, v);
                res.set_content(fixed->body, fixed->contentType.c_str());
            } else if (needsToken && !Authorised(req.get_header_value("Authorization"))) {
                res.status = 401;
                res.set_content(CodeAnswer(401, "unauthorised"), "application/json");
            } else {
                answer(req, res, r);
            }
            r.status = res.status;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(std::move(r));
        };
    };
    const auto json = [](httplib::Response& res, int status, const std::string& body) {
        res.status = status;
        res.set_content(body, "application/json");
    };
    const std::string base = m_options.apiBase;
    const fs::path root = m_options.root;

    // The id must pass IsSafeOutsideName; a missing patient.json gives 404, a file that is not
    // valid JSON gives 500, and a parsed record is returned under "Data".
    m_server->Get(base + R"(/cases/([^/]+)/patient)", route("patient", true, [=, this](const auto& req, auto& res, auto&) {
        const std::string id = req.matches[1];
        const auto text = ztfile::IsSafeOutsideName(id) ? ReadFile(root / id / "patient.json") : std::nullopt;
        Json::Value data;
        Json::CharReaderBuilder b;
        std::string errors;
        std::istringstream in(text.value_or(""));
        if (!text) return json(res, 404, CodeAnswer(404, "no such case"));
        if (!Json::parseFromStream(b, in, &data, &errors)) return json(res, 500, CodeAnswer(500, "bad record"));
        Json::Value answer(Json::objectValue);
        answer["Code"] = 200;
        answer["Data"] = data;
        json(res, 200, ToJsonText(answer));
    }));

    // The stage comes from the "phase" query parameter, and the photo names come from "names"
    // separated by ';'. Each name is looked up as root/id/stage/name.jpg; with names "a;b" and
    // only a.jpg present, the zip holds a.jpg and X-Missing-Photos is "b;".
    m_server->Get(base + R"(/cases/([^/]+)/photos/([^/]+))", route("photos", true, [=](const auto& req, auto& res,
                                                                                        auto&) {
        const std::string id = req.matches[1];
        const std::string stage = req.get_param_value("phase");
        if (!ztfile::IsSafeOutsideName(id) || !ztfile::IsSafeOutsideName(stage))
            return json(res, 400, CodeAnswer(400, "bad case or stage"));
        std::vector<std::pair<std::string, std::string>> entries;
        std::string missing;
        std::istringstream names(req.get_param_value("names"));
        std::string n;
        while (std::getline(names, n, ';')) {
            if (n.empty()) continue;
            const auto bytes = ztfile::IsSafeOutsideName(n) ? ReadFile(root / id / stage / (n + ".jpg")) : std::nullopt;
            if (bytes)
                entries.emplace_back(n + ".jpg", *bytes);
            else
                missing += n + ";";
        }
        res.set_header("X-Missing-Photos", missing);
        if (entries.empty()) return json(res, 404, CodeAnswer(404, "no photographs"));
        const std::string zipBytes = BuildZipArchive(entries);
        if (zipBytes.empty()) return json(res, 500, CodeAnswer(500, "cannot pack"));
        res.status = 200;
        res.set_content(zipBytes, "application/zip");
    }));

    // Builds root/id/folder/file from the two captures and the "folder" parameter; nullopt when
    // any part fails its check. An empty folder gives root/id/file.
    const auto caseFile = [root](const httplib::Request& req) -> std::optional<fs::path> {
        const std::string id = req.matches[1];
        const std::string file = req.matches[2];
        const auto folder = SafeRelative(req.get_param_value("folder"));
        if (!ztfile::IsSafeOutsideName(id) || !ztfile::IsSafeOutsideName(file) || !folder) return std::nullopt;
        return root / id / *folder / file;
    };
    // The stamp is the text after the first '@' on the file's first line, with trailing '\r' and
    // spaces trimmed, so "x@ab \r" yields "ab". A first line without '@' still answers 200 with an
    // empty stamp.
    m_server->Get(base + R"(/cases/([^/]+)/files/([^/]+)/stamp)",
                  route("stamp", true, [=, this](const auto& req, auto& res, auto&) {
                      const auto path = caseFile(req);
                      if (!path) return json(res, 400, CodeAnswer(400, "bad path"));
                      std::ifstream in(*path, std::ios::binary);
                      std::string line;
                      if (!in || !std::getline(in, line)) return json(res, 404, CodeAnswer(404, "no such file"));
                      const std::size_t at = line.find('@');
                      std::string stamp = at == std::string::npos ? "" : line.substr(at + 1);
                      while (!stamp.empty() && (stamp.back() == '\r' || stamp.back() == ' ')) stamp.pop_back();
                      Json::Value answer(Json::objectValue);
                      answer["Code"] = 200;
                      answer["Data"]["Stamp"] = stamp;
                      json(res, 200, ToJsonText(answer));
                  }));
    m_server->Get(base + R"(/cases/([^/]+)/files/([^/]+))", route("file", true, [=, this](const auto& req, auto& res, auto&) {
        const auto path = caseFile(req);
        if (!path) return json(res, 400, CodeAnswer(400, "bad path"));
        const auto bytes = ReadFile(*path);
        if (!bytes) return json(res, 404, CodeAnswer(404, "no such file"));
        res.status = 200;
        res.set_content(*bytes, "application/octet-stream");
    }));

    // No token is needed here. NeedUpdate is true only when latestVersion is set and the sent
    // version's parts compare lower, so "1.2" against "1.10" is due; a missing version parses to
    // {} and is due whenever latestVersion has a nonzero part.
    m_server->Get(base + "/update", route("update", false, [=, this](const auto& req, auto& res, auto&) {
        const std::string version = req.get_param_value("version");
        const bool due = !m_options.latestVersion.empty() &&
                         VersionParts(version) < VersionParts(m_options.latestVersion);
        Json::Value answer(Json::objectValue);
        answer["Code"] = 200;
        answer["Data"]["NeedUpdate"] = due;
        answer["Data"]["Version"] = m_options.latestVersion;
        json(res, 200, ToJsonText(answer));
    }));

    // filesavedir must start with serverFolder, and the rest must be a non-empty relative folder.
    // Exactly one file is required, its form name must equal its file name, and JoinOutsideName
    // must accept that name. Directories are created as needed, and a failed atomic write answers
    // 500.
    m_server->Post(base + "/upload", route("upload", true, [=, this](const auto& req, auto& res, RecordedRequest& r) {
        if (!req.is_multipart_form_data()) return json(res, 400, CodeAnswer(400, "multipart form expected"));
        const std::string dir = r.Form("filesavedir");
        const std::string& prefix = m_options.serverFolder;
        if (dir.rfind(prefix, 0) != 0) return json(res, 400, CodeAnswer(400, "filesavedir outside the server folder"));
        const auto folder = SafeRelative(dir.substr(prefix.size()));
        if (!folder || folder->empty() || r.files.size() != 1)
            return json(res, 400, CodeAnswer(400, "one file and a valid filesavedir expected"));
        const auto target = ztfile::JoinOutsideName(root / *folder, r.files[0].filename);
        if (!target || r.files[0].name != r.files[0].filename)
            return json(res, 400, CodeAnswer(400, "bad file name"));
        std::error_code ec;
        fs::create_directories(target->parent_path(), ec);
        if (!ztfile::WriteFileAtomically(*target, r.files[0].content))
            return json(res, 500, CodeAnswer(500, "cannot store the file"));
        json(res, 200, CodeAnswer(200, "ok"));
    }));

    // All five fields must be present, but they may be empty. A URL mismatch or an upload missing
    // under root answers HTTP 200 with Code 400 or 404 in the body, so clients must read Code and
    // not the status.
    m_server->Post(base + "/result", route("result", true, [=, this](const auto&, auto& res, RecordedRequest& r) {
        for (const char* field : {"DesignBillNo", "UploadFilePath", "DemandBillNo", "URL", "UserID"})
            if (!r.HasForm(field)) return json(res, 400, CodeAnswer(400, std::string("missing ") + field));
        if (!m_options.resultUrl.empty() && r.Form("URL") != m_options.resultUrl)
            return json(res, 200, CodeAnswer(400, "unexpected URL"));
        const std::string path = r.Form("UploadFilePath");
        const std::string& prefix = m_options.serverFolder;
        const auto rel = path.rfind(prefix, 0) == 0 ? SafeRelative(path.substr(prefix.size())) : std::nullopt;
        std::error_code ec;
        if (!rel || !fs::is_regular_file(root / *rel, ec)) return json(res, 200, CodeAnswer(404, "no such upload"));
        json(res, 200, CodeAnswer(200, "ok"));
    }));

    // CaseNo picks the folder, and toothgap.json is returned as a JSON string without being
    // parsed; "[]" is used when the id fails its check or the file is absent.
    m_server->Post(base + "/toothgap", route("toothgap", true, [=, this](const auto& req, auto& res, auto&) {
        Json::Value body;
        Json::CharReaderBuilder b;
        std::string errors;
        std::istringstream in(req.body);
        if (!Json::parseFromStream(b, in, &body, &errors) || !body.isObject() || !body["PrescriptionId"].isString() ||
            !body["CaseNo"].isString())
            return json(res, 400, CodeAnswer(400, "PrescriptionId and CaseNo expected as text"));
        const std::string id = body["CaseNo"].asString();
        const auto gaps = ztfile::IsSafeOutsideName(id) ? ReadFile(root / id / "toothgap.json") : std::nullopt;
        Json::Value answer(Json::objectValue);
        answer["Code"] = 200;
        answer["Data"]["ToothGap"] = gaps.value_or("[]");
        json(res, 200, ToJsonText(answer));
    }));
}
