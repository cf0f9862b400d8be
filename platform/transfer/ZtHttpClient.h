#pragma once
// A blocking HTTP/1.1 client on libcurl: requests with ordered headers, form
// fields, file parts and a body; a call that returns a response or none, with
// the last status code and error text; progress callbacks; time-outs.
//
// Plain HTTP or HTTPS; HTTPS always checks the server's certificate and name.
// Redirects are never followed, and only the http and https protocols are
// spoken. Header values (the access token among them) are never logged.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Time limits of one transfer, in seconds. Every transfer ends: connecting
// takes at most connectSeconds, a transfer that moves no byte for
// stallSeconds is abandoned, and none lasts longer than totalSeconds.
struct ZtHttpTimeouts
{
    int connectSeconds = 10;
    int stallSeconds = 30;
    int totalSeconds = 1800;
};

using ZtHttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One request. A GET sends its parameters in the query string. A POST sends
// them, in the order added, as a multipart form (the default content type,
// with the file parts after the fields), URL-encoded in the body when the
// content type is "application/x-www-form-urlencoded", or not at all when a
// body was loaded.
class ZtHttpRequest
{
public:
    void SetVerb(std::string verb) { m_verb = std::move(verb); }
    // The request path, beginning with "/"; it may carry a query string.
    void SetPath(std::string path) { m_path = std::move(path); }
    void SetContentType(std::string type);
    // Adds a header at the end of the list. "Content-Type" is not added twice:
    // it sets the content type and takes this place in the header order.
    void AddHeader(const std::string& name, const std::string& value);
    void AddParam(const std::string& name, const std::string& value);
    // A file part (form field `name`, file name and bytes from `localPath`).
    // False, and nothing added, when the file cannot be read.
    bool AddFileForUpload(const std::string& name, const std::filesystem::path& localPath);
    void LoadBodyFromString(std::string body, const std::string& charset);

    const std::string& Verb() const { return m_verb; }
    const std::string& Path() const { return m_path; }
    const std::string& ContentType() const { return m_contentType; }
    const ZtHttpHeaders& Headers() const { return m_headers; }
    const ZtHttpHeaders& Params() const { return m_params; }
    struct FilePart
    {
        std::string name;
        std::filesystem::path path;
    };
    const std::vector<FilePart>& Files() const { return m_files; }
    const std::string& Body() const { return m_body; }
    bool HasBody() const { return m_hasBody; }
    bool IsUrlEncodedForm() const;

private:
    std::string m_verb = "GET";
    std::string m_path = "/";
    std::string m_contentType = "multipart/form-data";
    int m_contentTypeHeader = -1;  // index in m_headers, -1 when set apart from the headers
    ZtHttpHeaders m_headers;
    ZtHttpHeaders m_params;
    std::vector<FilePart> m_files;
    std::string m_body;
    bool m_hasBody = false;
};

class ZtHttpResponse
{
public:
    int StatusCode() const { return m_status; }
    const std::string& BodyStr() const { return m_body; }
    const ZtHttpHeaders& Headers() const { return m_headers; }
    // The first header of that name (case-insensitive); "" when there is none.
    std::string Header(const std::string& name) const;

private:
    friend class ZtHttpClient;
    int m_status = 0;
    std::string m_body;
    ZtHttpHeaders m_headers;
};

// Events of a running request, called on the requesting thread. A handler
// that sets `abort` ends the request (no response).
class ZtHttpProgress
{
public:
    virtual ~ZtHttpProgress() = default;
    // Called at every heartbeat while the request runs.
    virtual void AbortCheck(bool& abort) { (void)abort; }
    // Called whenever the whole percentage of the upload (or, when nothing is
    // sent, of the download) grows.
    virtual void PercentDone(int percent, bool& abort)
    {
        (void)percent;
        (void)abort;
    }
    // Named steps of the request ("HttpRequestBegin", "HttpStatusCode", ...).
    virtual void ProgressInfo(const std::string& name, const std::string& value)
    {
        (void)name;
        (void)value;
    }
};

class ZtHttpClient
{
public:
    // What an answer may hold in memory: the body of a request (and of an
    // answer to a download that did not succeed) and its headers. A larger
    // answer ends the request (no response, LastErrorText says why). A
    // download's successful body goes to its file and is not bounded here.
    static constexpr std::size_t kDefaultMaxBodyBytes = std::size_t(8) << 20;
    static constexpr std::size_t kMaxHeaderBytes = std::size_t(256) << 10;

    ZtHttpClient();
    ~ZtHttpClient();
    ZtHttpClient(const ZtHttpClient&) = delete;
    ZtHttpClient& operator=(const ZtHttpClient&) = delete;

    // What a download's file must pass before it is kept: the reason it is
    // refused ("" keeps it), asked of the complete temporary file before the
    // rename; and the most bytes it may have (0: no bound), past which the
    // transfer ends. A refused or oversized file is not kept, and the request
    // fails with LastFileRefused true.
    using FileCheck = std::function<std::string(const std::filesystem::path& arrived)>;
    void SetFileCheck(FileCheck check) { m_fileCheck = std::move(check); }
    // A length the answer declares (Content-Length) beyond the bound is
    // refused from the header, before anything is written.
    void SetMaxFileBytes(std::uint64_t n) { m_maxFileBytes = n; }
    // A tighter bound that the file's first bytes set (a binary scan's
    // triangle count): once `headBytes` of the file have arrived (or the
    // whole file, when it is shorter), `bound` is asked with them and the
    // length the answer declared (0: none) and gives the most bytes the file
    // may have; never more than SetMaxFileBytes.
    using FileBound = std::function<std::uint64_t(std::string_view head, std::uint64_t declaredLength)>;
    void SetFileBound(std::size_t headBytes, FileBound bound)
    {
        m_boundHeadBytes = headBytes;
        m_fileBound = std::move(bound);
    }
    void SetTimeouts(const ZtHttpTimeouts& t) { m_timeouts = t; }
    void SetMaxBodyBytes(std::size_t n) { m_maxBodyBytes = n; }
    const ZtHttpTimeouts& Timeouts() const { return m_timeouts; }
    void SetEventCallbackObject(ZtHttpProgress* progress) { m_progress = progress; }
    void SetHeartbeatMs(int ms) { m_heartbeatMs = ms; }
    // A flag another thread may set to end the running request.
    void SetCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }

    // Sends the request and waits for the answer. A response whatever its
    // status, or null when none came (no connection, time-out, abort, TLS
    // failure); then LastMethodFailed is true and LastErrorText says why.
    std::unique_ptr<ZtHttpResponse> SynchronousRequest(const std::string& host, int port, bool tls,
                                                      const ZtHttpRequest& request);

    // The same, but a 2xx answer's body goes to `target` (written through a
    // temporary file and renamed when complete; an interrupted transfer
    // leaves the old file). Other answers keep their body in memory.
    std::unique_ptr<ZtHttpResponse> DownloadToFile(const std::string& host, int port, bool tls,
                                                  const ZtHttpRequest& request, const std::filesystem::path& target);

    bool LastMethodFailed() const { return m_lastFailed; }
    // The last request failed on this machine: its download could not be
    // written to the target file (no space, no permission), not on the network.
    bool LastFailureWasLocal() const { return m_lastLocal; }
    // The last download's file arrived but was refused: by the file check
    // (LastErrorText is its reason) or for its size.
    bool LastFileRefused() const { return m_lastRefused || m_lastTooLarge; }
    // ... for its size.
    bool LastFileTooLarge() const { return m_lastTooLarge; }
    // The bound the last refused file passed (SetMaxFileBytes, or the tighter
    // one of SetFileBound); 0 when none was passed.
    std::uint64_t LastFileBound() const { return m_lastBound; }
    // The status code of the last response, 0 when none came.
    int LastStatus() const { return m_lastStatus; }
    const std::string& LastErrorText() const { return m_lastError; }

    // Percent-encodes everything but unreserved characters (RFC 3986).
    static std::string UrlEncode(const std::string& text);
    // "application/x-www-form-urlencoded" text of the pairs.
    static std::string FormEncode(const ZtHttpHeaders& pairs);

private:
    std::unique_ptr<ZtHttpResponse> Perform(const std::string& host, int port, bool tls, const ZtHttpRequest& request,
                                            const std::filesystem::path* target);

    ZtHttpTimeouts m_timeouts;
    std::size_t m_maxBodyBytes = kDefaultMaxBodyBytes;
    bool m_lastLocal = false;
    bool m_lastRefused = false;
    bool m_lastTooLarge = false;
    FileCheck m_fileCheck;
    std::uint64_t m_maxFileBytes = 0;
    std::size_t m_boundHeadBytes = 0;
    FileBound m_fileBound;
    std::uint64_t m_lastBound = 0;
    ZtHttpProgress* m_progress = nullptr;
    int m_heartbeatMs = 0;
    const std::atomic<bool>* m_cancel = nullptr;
    bool m_lastFailed = false;
    int m_lastStatus = 0;
    std::string m_lastError;
};
