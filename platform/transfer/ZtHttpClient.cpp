/*
 * Sends one blocking HTTP request through a libcurl easy handle and returns the answer, or null
 * with the reason kept on the client. Perform checks the address and headers, builds the URL,
 * header list and body (raw, URL-encoded or multipart), then runs the transfer with one Transfer
 * record shared by three callbacks. OnHeader collects headers and refuses an oversized declared
 * length. OnBody streams a 2xx download to an atomic file writer, or appends any other answer to
 * the in-memory body. OnProgress handles cancel, heartbeat and percent events. After the transfer,
 * a download is bounded again, checked and committed, in that order.
 */
#include "ZtHttpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>

#include <curl/curl.h>

#include "ZtFileUtil.h"

namespace {

// Makes curl_global_init run once, however many clients are built or threads call InitCurl.
std::once_flag g_curlInit;

void InitCurl()
{
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl and its TLS library are set up on the main thread as the program
// loads, before any other thread runs (as libcurl asks). Set up first by a
// worker instead (a request on the thread pool), the TLS library's clean-up
// at exit ran before the pool's threads ended, and their per-thread state
// was never freed.
[[maybe_unused]] const bool g_curlReady = (InitCurl(), true);

// Compares byte by byte after tolower; the cast to unsigned char keeps tolower defined for bytes
// above 0x7F.
bool EqualsNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Any C0 control byte except tab, and DEL, counts; CR and LF are among them, and they are what
// would split one header into two.
bool HasControlCharacter(const std::string& s)
{
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7F;
    });
}

// Strips leading and trailing whitespace, including the CR LF that ends each header line curl
// hands over; an all-space string becomes empty.
std::string Trim(std::string s)
{
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

// Everything one running transfer needs in its curl callbacks.
struct Transfer
{
    CURL* curl = nullptr;
    ZtHttpResponse* response = nullptr;
    ZtHttpHeaders* headers = nullptr;
    // The in-memory body: it takes every answer when target is null, and the non-2xx answers of a
    // download.
    std::string* body = nullptr;
    const std::filesystem::path* target = nullptr;
    // Opened lazily by the first body chunk of a 2xx download, or after the transfer when no chunk
    // came.
    ztfile::AtomicFileWriter writer;
    bool writerOpen = false;
    bool writeFailed = false;
    std::size_t maxBody = 0;
    bool bodyTooLarge = false;
    std::uint64_t fileBytes = 0;
    std::uint64_t maxFileBytes = 0;  // 0: no bound
    bool fileTooLarge = false;
    // The file's first bytes, until the bound they set is known.
    std::size_t boundHeadBytes = 0;
    const ZtHttpClient::FileBound* fileBound = nullptr;
    // Up to boundHeadBytes first bytes of the file; freed once the bound is taken.
    std::string head;
    bool boundKnown = false;
    std::uint64_t declaredLength = 0;  // Content-Length of a 2xx answer; 0: none
    // Summed over every header block of the transfer, interim ones included, since it is never
    // reset.
    std::size_t headerBytes = 0;
    bool headersTooLarge = false;
    ZtHttpProgress* progress = nullptr;
    int heartbeatMs = 0;
    const std::atomic<bool>* cancel = nullptr;
    // Starts at -1 so that a first report of 0 percent still counts as growth.
    int lastPercent = -1;
    std::chrono::steady_clock::time_point lastBeat = std::chrono::steady_clock::now();

    // Asks curl each time, so the answer follows the latest status line received, not the first.
    bool IsSuccessStatus() const
    {
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        return code >= 200 && code < 300;
    }
    // Whether a file of `bytes` passes the bound; when it does not, the
    // transfer is to end with nothing kept.
    bool Fits(std::uint64_t bytes)
    {
        // A bound of 0 lets everything pass. With a bound of 1000, 1000 bytes pass and 1001 set
        // fileTooLarge.
        if (maxFileBytes == 0 || bytes <= maxFileBytes) return true;
        fileTooLarge = true;
        return false;
    }
    // Once the file's first bytes are there, the bound they set (never above
    // the one given); false when the file already passes it.
    bool TakeHeadBound(bool ended)
    {
        // Nothing to refuse when the bound was already taken or no bound callback is set.
        if (boundKnown || !fileBound || !*fileBound) return true;
        // Waits until the head is full, unless the transfer ended with a shorter file.
        if (head.size() < boundHeadBytes && !ended) return true;
        boundKnown = true;
        const std::uint64_t bound = (*fileBound)(head, declaredLength);
        // Only a non-zero bound below the current one replaces it. With a limit of 10 MB, a
        // callback answer of 2 MB gives 2 MB, while 20 MB or 0 keeps 10 MB.
        if (bound > 0 && (maxFileBytes == 0 || bound < maxFileBytes)) maxFileBytes = bound;
        head.clear();
        head.shrink_to_fit();
        // Checks the larger of the bytes received and the declared length, so a declared length
        // over the new bound fails before the rest arrives.
        return Fits(std::max(fileBytes, declaredLength));
    }
};

// curl's write callback. Returning anything but n makes curl end the transfer with an error, and
// Perform then picks its message from the flags set here.
size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Only a 2xx answer goes to the file; any other download answer stays in memory like a plain
    // request's body.
    if (t->target && t->IsSuccessStatus()) {
        if (!t->writerOpen) {
            t->writerOpen = true;
            // A failed Open is only noted here; it ends the transfer at the write below, after the
            // size checks.
            if (!t->writer.Open(*t->target)) t->writeFailed = true;
        }
        // Checked before counting, so fileBytes never passes the bound.
        if (!t->Fits(t->fileBytes + n)) return 0;  // ends the transfer: no file the program reads is this large
        t->fileBytes += n;
        if (!t->boundKnown && t->fileBound) {
            // Takes only what still fits in the head. With boundHeadBytes 64, a head of 60 and n
            // of 10, it appends 4 bytes.
            t->head.append(data, std::min(n, t->boundHeadBytes - std::min(t->head.size(), t->boundHeadBytes)));
            if (!t->TakeHeadBound(false)) return 0;
        }
        if (t->writeFailed || !t->writer.Write(data, n)) {
            t->writeFailed = true;
            return 0;  // ends the transfer with a write error
        }
        return n;
    }
    // A maxBody of 0 refuses any non-empty body.
    if (t->body->size() + n > t->maxBody) {
        t->bodyTooLarge = true;
        return 0;  // ends the transfer: the answer is more than anyone reads
    }
    t->body->append(data, n);
    return n;
}

// curl's header callback, called once per header line, status line and blank ending line included.
size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    t->headerBytes += n;
    // The bound covers all header blocks together; passing it ends the transfer with
    // headersTooLarge set.
    if (t->headerBytes > ZtHttpClient::kMaxHeaderBytes) {
        t->headersTooLarge = true;
        return 0;
    }
    const std::string line(data, n);
    // rfind at position 0 is a starts-with test.
    if (line.rfind("HTTP/", 0) == 0) {
        t->headers->clear();  // a new status line (after "100 Continue")
        t->declaredLength = 0;
        return n;
    }
    if (line == "\r\n" || line == "\n") {
        // The headers are complete: a file whose declared length passes the
        // bound is refused now, before anything of it is written.
        if (t->target && t->IsSuccessStatus()) {
            curl_off_t length = -1;
            // Only a positive Content-Length counts; an unknown length (-1) or 0 leaves
            // declaredLength at 0, which always passes Fits.
            if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
                t->declaredLength = std::uint64_t(length);
            if (!t->Fits(t->declaredLength)) return 0;
        }
        return n;
    }
    // Lines without a colon are dropped. Name and value are trimmed, so "X-A:  b\r\n" gives
    // ("X-A", "b").
    const auto colon = line.find(':');
    if (colon != std::string::npos) t->headers->emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    return n;
}

// curl's transfer-info callback, called repeatedly while the transfer runs; a non-zero return
// aborts it with CURLE_ABORTED_BY_CALLBACK.
int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    auto* t = static_cast<Transfer*>(user);
    // The cancel flag is read before the progress check, so it works without any progress object.
    if (t->cancel && t->cancel->load()) return 1;
    if (!t->progress) return 0;
    bool abort = false;
    // A heartbeat of 0 or less turns AbortCheck off. lastBeat starts when the Transfer is made, so
    // the first beat comes heartbeatMs after that.
    if (t->heartbeatMs > 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now - t->lastBeat >= std::chrono::milliseconds(t->heartbeatMs)) {
            t->lastBeat = now;
            t->progress->AbortCheck(abort);
            if (abort) return 1;
        }
    }
    // The upload wins when anything is sent: 300 of 1200 bytes gives 25. Unknown totals leave -1,
    // which never passes lastPercent.
    int percent = -1;
    if (ultotal > 0)
        percent = int(ulnow * 100 / ultotal);
    else if (dltotal > 0)
        percent = int(dlnow * 100 / dltotal);
    if (percent > t->lastPercent) {
        t->lastPercent = percent;
        t->progress->PercentDone(percent, abort);
        if (abort) return 1;
    }
    return 0;
}

// Frees the mime, header list and handle on every return path of Perform; the mime belongs to the
// handle, so it is freed before it.
struct CurlCleanup
{
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    ~CurlCleanup()
    {
        if (mime) curl_mime_free(mime);
        if (headers) curl_slist_free_all(headers);
        if (curl) curl_easy_cleanup(curl);
    }
};

// The path up to the first '?'; with no '?', npos keeps the whole path.
std::string PathWithoutQuery(const std::string& path)
{
    return path.substr(0, path.find('?'));
}

}  // namespace

void ZtHttpRequest::SetContentType(std::string type)
{
    m_contentType = std::move(type);
}

// A Content-Type header is kept once, under that spelling. The first call records its index, later
// calls overwrite that entry in place, and m_contentType follows each call.
void ZtHttpRequest::AddHeader(const std::string& name, const std::string& value)
{
    if (EqualsNoCase(name, "Content-Type")) {
        m_contentType = value;
        if (m_contentTypeHeader < 0) {
            m_contentTypeHeader = int(m_headers.size());
            m_headers.emplace_back("Content-Type", value);
        } else {
            m_headers[size_t(m_contentTypeHeader)].second = value;
        }
        return;
    }
    m_headers.emplace_back(name, value);
}

void ZtHttpRequest::AddParam(const std::string& name, const std::string& value)
{
    m_params.emplace_back(name, value);
}

// Tests that the path is a regular file that opens for reading, then stores only the name and
// path; the bytes are read when the request is sent.
bool ZtHttpRequest::AddFileForUpload(const std::string& name, const std::filesystem::path& localPath)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(localPath, ec)) return false;
    std::ifstream probe(localPath, std::ios::binary);
    if (!probe) return false;
    m_files.push_back({name, localPath});
    return true;
}

// Adds "; charset=" only when the type has none yet, and copies the result into the Content-Type
// header entry if there is one. For example, "application/json" with "utf-8" becomes
// "application/json; charset=utf-8".
void ZtHttpRequest::LoadBodyFromString(std::string body, const std::string& charset)
{
    m_body = std::move(body);
    m_hasBody = true;
    if (!charset.empty() && m_contentType.find("charset=") == std::string::npos) {
        m_contentType += "; charset=" + charset;
        if (m_contentTypeHeader >= 0) m_headers[size_t(m_contentTypeHeader)].second = m_contentType;
    }
}

bool ZtHttpRequest::IsUrlEncodedForm() const
{
    // A prefix test, so a type with parameters after it still counts.
    return m_contentType.rfind("application/x-www-form-urlencoded", 0) == 0;
}

std::string ZtHttpResponse::Header(const std::string& name) const
{
    // A linear scan; the first match wins.
    for (const auto& [k, v] : m_headers)
        if (EqualsNoCase(k, name)) return v;
    return {};
}

ZtHttpClient::ZtHttpClient()
{
    // A no-op once the once_flag has run.
    InitCurl();
}

ZtHttpClient::~ZtHttpClient() = default;

// Keeps letters, digits and -_.~ and writes every other byte as %XX in upper-case hex: "a b/c"
// becomes "a%20b%2Fc".
std::string ZtHttpClient::UrlEncode(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Joins the encoded pairs with '&' in order, so an empty list gives "". For example, (q, "a b"),
// (n, "1") gives "q=a%20b&n=1".
std::string ZtHttpClient::FormEncode(const ZtHttpHeaders& pairs)
{
    std::string out;
    for (const auto& [k, v] : pairs) {
        if (!out.empty()) out += '&';
        out += UrlEncode(k) + "=" + UrlEncode(v);
    }
    return out;
}

std::unique_ptr<ZtHttpResponse> ZtHttpClient::SynchronousRequest(const std::string& host, int port, bool tls,
                                                                const ZtHttpRequest& request)
{
    // With no target, every answer body stays in memory.
    return Perform(host, port, tls, request, nullptr);
}

std::unique_ptr<ZtHttpResponse> ZtHttpClient::DownloadToFile(const std::string& host, int port, bool tls,
                                                            const ZtHttpRequest& request,
                                                            const std::filesystem::path& target)
{
    return Perform(host, port, tls, request, &target);
}

std::unique_ptr<ZtHttpResponse> ZtHttpClient::Perform(const std::string& host, int port, bool tls,
                                                      const ZtHttpRequest& request,
                                                      const std::filesystem::path* target)
{
    // Every last-request field is reset first. m_lastFailed starts true and turns false only at
    // the final successful return.
    m_lastFailed = true;
    m_lastLocal = false;
    m_lastRefused = false;
    m_lastTooLarge = false;
    m_lastBound = 0;
    m_lastStatus = 0;
    m_lastError.clear();
    // Refuses an empty host, ports outside 1 to 65535, and paths that do not begin with '/'.
    if (host.empty() || port <= 0 || port > 65535 || request.Path().empty() || request.Path()[0] != '/') {
        m_lastError = "no server address configured for this request";
        return nullptr;
    }
    // These characters would move the URL's user, path, query or fragment boundaries into the
    // host.
    for (char c : host)
        if (std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == '@' || c == '?' || c == '#') {
            m_lastError = "invalid server host";
            return nullptr;
        }

    // A line break in a header would end it and start another one of the
    // sender's choosing: such a request is never sent.
    for (const auto& [name, value] : request.Headers())
        if (HasControlCharacter(name) || HasControlCharacter(value)) {
            m_lastError = "a request header holds a control character";
            return nullptr;
        }

    CurlCleanup res;
    res.curl = curl_easy_init();
    if (!res.curl) {
        m_lastError = "cannot start an HTTP transfer";
        return nullptr;
    }
    CURL* curl = res.curl;

    // The verb is compared case-sensitively.
    const bool isGet = request.Verb() == "GET";
    std::string path = request.Path();
    // Uses '&' when the path already has a query: "/a?x=1" with p=2 gives "/a?x=1&p=2".
    if (isGet && !request.Params().empty())
        path += (path.find('?') == std::string::npos ? "?" : "&") + FormEncode(request.Params());
    const std::string hostPart = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    const std::string url = std::string(tls ? "https" : "http") + "://" + hostPart + ":" + std::to_string(port) + path;

    // Multipart applies to a non-GET with no loaded body and a type other than URL-encoded.
    const bool multipart = !isGet && !request.HasBody() && !request.IsUrlEncodedForm();
    bool contentTypeSent = false;
    bool expectGiven = false;
    for (const auto& [name, value] : request.Headers()) {
        if (EqualsNoCase(name, "Content-Type")) {
            if (multipart || isGet) continue;  // curl writes the multipart type with its boundary
            contentTypeSent = true;
        }
        if (EqualsNoCase(name, "Expect")) expectGiven = true;
        res.headers = curl_slist_append(res.headers, (name + ": " + value).c_str());
    }
    if (!isGet && !multipart && !contentTypeSent)
        res.headers = curl_slist_append(res.headers, ("Content-Type: " + request.ContentType()).c_str());
    // An empty "Expect:" keeps curl from adding "Expect: 100-continue" to larger posts, unless the
    // caller set Expect.
    if (!expectGiven) res.headers = curl_slist_append(res.headers, "Expect:");

    // Declared at this level because CURLOPT_POSTFIELDS keeps only the pointer, which must stay
    // valid until curl_easy_perform returns.
    std::string formBody;
    if (!isGet) {
        if (request.HasBody() || request.IsUrlEncodedForm()) {
            formBody = request.HasBody() ? request.Body() : FormEncode(request.Params());
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            // An explicit size sends bytes after an embedded NUL too.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(formBody.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, formBody.c_str());
        } else {
            // Fields come first, then files, each in the order added.
            res.mime = curl_mime_init(curl);
            for (const auto& [name, value] : request.Params()) {
                curl_mimepart* part = curl_mime_addpart(res.mime);
                curl_mime_name(part, name.c_str());
                curl_mime_data(part, value.data(), value.size());
            }
            for (const auto& file : request.Files()) {
                curl_mimepart* part = curl_mime_addpart(res.mime);
                curl_mime_name(part, file.name.c_str());
                // The early return leaves the freeing of the handle and the mime to CurlCleanup.
                if (curl_mime_filedata(part, file.path.c_str()) != CURLE_OK) {
                    m_lastError = "cannot read " + file.path.string();
                    return nullptr;
                }
                curl_mime_filename(part, file.path.filename().c_str());
            }
            curl_easy_setopt(curl, CURLOPT_MIMEPOST, res.mime);
        }
        // Another verb keeps the body set above but sends its own name in the request line.
        if (request.Verb() != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.Verb().c_str());
    }

    auto response = std::unique_ptr<ZtHttpResponse>(new ZtHttpResponse());
    // Lives on this frame; the callbacks get its address, which is valid only during
    // curl_easy_perform.
    Transfer t;
    t.curl = curl;
    t.response = response.get();
    t.headers = &response->m_headers;
    t.body = &response->m_body;
    t.target = target;
    t.progress = m_progress;
    t.heartbeatMs = m_heartbeatMs;
    t.cancel = m_cancel;
    t.maxBody = m_maxBodyBytes;
    t.maxFileBytes = m_maxFileBytes;
    t.boundHeadBytes = m_boundHeadBytes;
    // Points at the client's own callback, which therefore must not change while the request runs.
    t.fileBound = m_fileBound ? &m_fileBound : nullptr;

    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl's time-outs from relying on signals, as libcurl asks for when it is used from
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Varnello");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, res.headers);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Connect and stall limits are at least 1 s, so a setting of 0 or less becomes 1. Under 1
    // byte/s for stallSeconds aborts; a total of 0 or less sets no total limit.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(std::max(1, m_timeouts.connectSeconds)));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(std::max(1, m_timeouts.stallSeconds)));
    if (m_timeouts.totalSeconds > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(m_timeouts.totalSeconds));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    // Without this, curl never calls OnProgress, and cancel and heartbeats would be ignored.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    if (m_progress) m_progress->ProgressInfo("HttpRequestBegin", request.Verb() + " " + PathWithoutQuery(request.Path()));
    const CURLcode rc = curl_easy_perform(curl);
    long code = 0;
    // Read even on failure, so LastStatus reports a status that arrived before an abort, such as
    // an oversized file.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    m_lastStatus = int(code);

    if (rc != CURLE_OK) {
        // The reason follows this precedence: file too large, local write failure, body too large,
        // headers too large, abort by callback, then curl's own message.
        m_lastLocal = t.writeFailed;
        m_lastTooLarge = t.fileTooLarge;
        if (t.fileTooLarge) m_lastBound = t.maxFileBytes;
        if (t.fileTooLarge)
            m_lastError = "the file is larger than " + std::to_string(t.maxFileBytes) + " bytes";
        else if (t.writeFailed)
            m_lastError = "cannot write " + (target ? target->string() : std::string()) + ": " + t.writer.Error();
        else if (t.bodyTooLarge)
            m_lastError = "the answer is larger than " + std::to_string(m_maxBodyBytes) + " bytes";
        else if (t.headersTooLarge)
            m_lastError = "the answer's headers are larger than " + std::to_string(kMaxHeaderBytes) + " bytes";
        else if (rc == CURLE_ABORTED_BY_CALLBACK)
            m_lastError = "the transfer was cancelled";
        else
            m_lastError = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
        if (m_progress) m_progress->ProgressInfo("HttpRequestFailed", m_lastError);
        return nullptr;
    }
    response->m_status = int(code);
    if (target && t.IsSuccessStatus()) {
        // A file shorter than the head the bound is read from: its bound now.
        if (!t.TakeHeadBound(true)) {
            t.writer.Abort();
            m_lastTooLarge = true;
            m_lastBound = t.maxFileBytes;
            m_lastStatus = int(code);
            m_lastError = "the file is larger than " + std::to_string(t.maxFileBytes) + " bytes";
            return nullptr;
        }
        // A 2xx answer with an empty body never reached OnBody, so the writer is opened here and
        // the empty file is still written.
        if (!t.writerOpen && !t.writer.Open(*target)) t.writeFailed = true;
        if (!t.writeFailed && m_fileCheck) {
            // The file is kept only when it is what was asked for.
            if (!t.writer.Flush()) {
                t.writeFailed = true;
            } else if (std::string why = m_fileCheck(t.writer.TempPath()); !why.empty()) {
                t.writer.Abort();
                m_lastRefused = true;
                m_lastStatus = int(code);
                m_lastError = std::move(why);
                return nullptr;
            }
        }
        if (t.writeFailed || !t.writer.Commit()) {
            m_lastLocal = true;
            m_lastError = "cannot write " + target->string() + ": " + t.writer.Error();
            return nullptr;
        }
    }
    if (m_progress) m_progress->ProgressInfo("HttpStatusCode", std::to_string(code));
    m_lastFailed = false;
    return response;
}
