/*
 * Talks to a case transfer web service through ZtHttpClient. An XMLParser configuration supplies
 * the server and timeouts, and SetPatientInfo supplies case fields that BaseRequest turns into
 * headers and query parameters. The patient-info, stamp and update queries run synchronously.
 * DownloadFile starts one worker thread that writes either a single file or a photo archive to
 * disk. m_progress and m_lastStatus are atomics the caller can poll, while the text results are
 * guarded by m_mutex. A new download joins the previous, finished thread first, and the destructor
 * sets the cancel flag and then joins.
 */
#include "FileImpl.h"

#include <algorithm>
#include <sstream>

#include "ZtFileUtil.h"
#include "ZtJson.h"
#include "ZtLogger.h"

namespace {

// Empty items are skipped, so "a;;b;" gives a and b, and an empty string gives nothing.
std::vector<std::string> SplitList(const std::string& list)
{
    std::vector<std::string> items;
    std::string item;
    std::istringstream in(list);
    while (std::getline(in, item, ';'))
        if (!item.empty()) items.push_back(item);
    return items;
}

// Feeds a transfer's percentage to an atomic the caller polls.
class ProgressToAtomic : public ZtHttpProgress
{
public:
    explicit ProgressToAtomic(std::atomic<double>& target) : m_target(target) {}
    // Capped at 99 so that 100 appears only when Finish reports kFinished after the status is
    // checked; the abort flag is never set, because cancelling goes through the client's cancel
    // flag.
    void PercentDone(int percent, bool& /*abort*/) override { m_target.store(double(std::min(percent, 99))); }

private:
    std::atomic<double>& m_target;
};

}  // namespace

FileImpl::FileImpl()
{
    Init(XMLParser());
}

FileImpl::FileImpl(const std::string& launchString)
{
    Init(XMLParser(launchString));
}

FileImpl::FileImpl(const XMLParser& config)
{
    Init(config);
}

FileImpl::~FileImpl()
{
    // The flag is set before joining so that the worker's client can stop early instead of running
    // its transfer to the end.
    m_cancel = true;
    if (m_thread.joinable()) m_thread.join();
}

void FileImpl::Init(const XMLParser& config)
{
    // An invalid configuration is recorded rather than thrown; each request checks m_configured
    // and reports m_configError.
    m_configured = config.IsValid();
    m_configError = config.ErrorText();
    m_server = config.GetTransferService();
    m_timeouts = config.GetTimeouts();
}

void FileImpl::LimitTimeouts(const ZtHttpTimeouts& cap)
{
    // Each limit takes the smaller value; for the total time a non-positive value means no limit,
    // so a cap of 60 turns 0 into 60, leaves 30 at 30, and a cap of 0 changes nothing.
    m_timeouts.connectSeconds = std::min(m_timeouts.connectSeconds, cap.connectSeconds);
    m_timeouts.stallSeconds = std::min(m_timeouts.stallSeconds, cap.stallSeconds);
    if (cap.totalSeconds > 0 && (m_timeouts.totalSeconds <= 0 || m_timeouts.totalSeconds > cap.totalSeconds))
        m_timeouts.totalSeconds = cap.totalSeconds;
}

void FileImpl::SetPatientInfo(int productKind, int prescriptionId, const std::string& caseId, const std::string& phase,
                              const std::string& name, const std::string& fileNames, const std::string& folder,
                              const std::string& localFolder, const std::string& designBillNo,
                              const std::string& billNo, const std::string& token)
{
    // The short form passes an empty demand bill number, which BaseRequest then leaves out.
    SetPatientInfo(productKind, prescriptionId, caseId, phase, name, fileNames, folder, localFolder, designBillNo,
                   billNo, token, std::string());
}

void FileImpl::SetPatientInfo(int productKind, int prescriptionId, const std::string& caseId, const std::string& phase,
                              const std::string& name, const std::string& fileNames, const std::string& folder,
                              const std::string& localFolder, const std::string& designBillNo,
                              const std::string& billNo, const std::string& token, const std::string& demandBillNo)
{
    m_productKind = productKind;
    m_prescriptionId = prescriptionId;
    m_caseId = caseId;
    m_phase = phase;
    m_name = name;
    m_fileNames = fileNames;
    m_folder = folder;
    m_localFolder = localFolder;
    m_designBillNo = designBillNo;
    m_billNo = billNo;
    m_token = token;
    m_demandBillNo = demandBillNo;
}

std::string FileImpl::GetFileName() const
{
    // Text results written by the worker thread are copied out under the mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_arrivedName;
}

std::string FileImpl::GetPicNamesFailed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_picNamesFailed;
}

std::string FileImpl::GetLastError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastError;
}

ZtHttpRequest FileImpl::BaseRequest(const std::string& path) const
{
    ZtHttpRequest req;
    req.SetVerb("GET");
    req.SetPath(m_server.path + path);
    req.AddHeader("Accept", "application/json");
    // Only non-empty or non-zero fields are sent, so a zero productKind or an empty name adds no
    // parameter.
    if (!m_token.empty()) req.AddHeader("Authorization", "Bearer " + m_token);
    if (m_productKind != 0) req.AddParam("productKind", std::to_string(m_productKind));
    if (m_prescriptionId != 0) req.AddParam("prescriptionId", std::to_string(m_prescriptionId));
    const std::pair<const char*, const std::string*> fields[] = {{"name", &m_name},
                                                                 {"designBillNo", &m_designBillNo},
                                                                 {"billNo", &m_billNo},
                                                                 {"demandBillNo", &m_demandBillNo}};
    for (const auto& [key, value] : fields)
        if (!value->empty()) req.AddParam(key, *value);
    return req;
}

std::string FileImpl::CasePath(const std::string& tail) const
{
    // The case id is URL-encoded so that a character such as '/' stays inside one path segment.
    return "/cases/" + ZtHttpClient::UrlEncode(m_caseId) + tail;
}

bool FileImpl::DownloadZTMInfo()
{
    // The outputs are reset first, so a failed call never leaves the previous case's data behind.
    m_dataStatus = 0;
    m_dataInfo.clear();
    if (!m_configured || m_caseId.empty()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastError = m_configured ? "no case number" : m_configError;
        return false;
    }
    ZtHttpClient client;
    client.SetTimeouts(m_timeouts);
    const auto response = client.SynchronousRequest(m_server.host, m_server.port, m_server.tls,
                                                    BaseRequest(CasePath("/patient")));
    std::lock_guard<std::mutex> lock(m_mutex);
    // A status of 0 means no HTTP response came back at all.
    m_lastStatus = response ? response->StatusCode() : 0;
    if (!response) {
        m_lastError = client.LastErrorText();
        return false;
    }
    m_dataStatus = response->StatusCode();
    // Any HTTP status returns true, and only 200 keeps the body; for example a 404 returns true
    // with empty data and the error "status 404".
    if (m_dataStatus == 200) m_dataInfo = response->BodyStr();
    m_lastError = m_dataStatus == 200 ? std::string() : "status " + std::to_string(m_dataStatus);
    return true;
}

std::optional<Json::Value> FileImpl::AnswerData(const ZtHttpRequest& request)
{
    ZtHttpClient client;
    client.SetTimeouts(m_timeouts);
    const auto response = client.SynchronousRequest(m_server.host, m_server.port, m_server.tls, request);
    // The error texts follow a fixed precedence: configuration, then transport, then status, then
    // the answer's shape.
    m_lastStatus = response ? response->StatusCode() : 0;
    auto data = response && response->StatusCode() == 200 ? DataOfAnswer(response->BodyStr()) : std::nullopt;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_configured)
        m_lastError = m_configError;
    else if (!response)
        m_lastError = client.LastErrorText();
    else if (response->StatusCode() != 200)
        m_lastError = "status " + std::to_string(response->StatusCode());
    else
        m_lastError = data ? std::string() : "an answer of another shape";
    return data;
}

std::optional<Json::Value> FileImpl::DataOfAnswer(const std::string& body)
{
    std::string error;
    const auto answer = ztjson::Parse(body, &error);
    if (!answer) {
        ZT_LOG_WARN(ztlog::Morvik(), "the web service's answer is no JSON: " << error);
        return std::nullopt;
    }
    // The envelope's own Code must also be 200 and its Data must be an object; any other shape
    // gives nullopt, which is logged only when the body is not JSON.
    if (ztjson::Code(*answer) != 200) return std::nullopt;
    const Json::Value* data = ztjson::Member(*answer, "Data");
    if (!data || !data->isObject()) return std::nullopt;
    return *data;
}

bool FileImpl::QueryDownloadFileVersion()
{
    m_serverStamp.clear();
    // The file name must pass IsSafeOutsideName before it is put into the request path.
    if (!m_configured || m_caseId.empty() || !ztfile::IsSafeOutsideName(m_fileNames)) return false;
    ZtHttpRequest req = BaseRequest(CasePath("/files/" + ZtHttpClient::UrlEncode(m_fileNames) + "/stamp"));
    req.AddParam("folder", m_folder);
    const auto data = AnswerData(req);
    // A 404 counts as success with an empty stamp; every other failure, including a 200 with a
    // malformed answer, returns false.
    if (!data) return m_lastStatus.load() == 404;  // no such file on the server: no stamp
    const Json::Value* stamp = ztjson::Member(*data, "Stamp");
    // The stamp is accepted as text or as an integer; any other type leaves it empty but still
    // returns true.
    if (const auto text = ztjson::AsText(stamp)) {
        m_serverStamp = *text;
    } else if (stamp && stamp->isIntegral()) {
        m_serverStamp = stamp->asString();
    }
    return true;
}

bool FileImpl::QueryAutoUpdate(const std::string& version, int kind)
{
    m_needUpdate = false;
    if (!m_configured) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastError = m_configError;
        return false;
    }
    ZtHttpRequest req = BaseRequest("/update");
    req.AddParam("version", version);
    req.AddParam("kind", std::to_string(kind));
    const auto data = AnswerData(req);
    const Json::Value* need = data ? ztjson::Member(*data, "NeedUpdate") : nullptr;
    // A failed request or a missing or non-boolean NeedUpdate returns false and leaves
    // m_needUpdate false.
    if (!need || !need->isBool()) return false;
    m_needUpdate = need->asBool();
    return true;
}

void FileImpl::Finish(State state, int status, const std::string& error)
{
    // m_state is set last, so a caller that sees the final state also finds that run's status,
    // error and progress.
    m_lastStatus = status;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastError = error;
    }
    if (state == kFinished) m_progress = 100.0;
    m_state = state;
}

bool FileImpl::DownloadFile()
{
    // A running download is refused, and a finished thread is joined because assigning to a
    // joinable std::thread terminates the program.
    if (m_state == kRunning) return false;
    if (m_thread.joinable()) m_thread.join();
    m_progress = 0.0;
    m_state = kIdle;
    m_lastStatus = 0;
    m_localWriteFailed = false;
    m_fileRefused = false;
    m_fileTooLarge = false;
    m_fileBoundPassed = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_arrivedName.clear();
        m_picNamesFailed.clear();
        m_lastError = m_configured ? std::string() : m_configError;
    }
    // With a valid configuration but no case or no local folder, this returns false with an empty
    // error text.
    if (!m_configured || m_caseId.empty() || m_localFolder.empty()) return false;

    // A name with no ';' is a single file, and any ';' switches to the photo path.
    if (m_fileNames.find(';') == std::string::npos) {
        const auto target = ztfile::JoinOutsideName(m_localFolder, m_fileNames);
        // When JoinOutsideName rejects the name, no request is sent.
        if (!target) return false;
        ZtHttpRequest req = BaseRequest(CasePath("/files/" + ZtHttpClient::UrlEncode(m_fileNames)));
        req.AddParam("folder", m_folder);
        m_state = kRunning;
        // m_state becomes kRunning before the thread starts, so a second call in the meantime is
        // refused.
        m_thread = std::thread(&FileImpl::RunSingleFile, this, *target, std::move(req));
        return true;
    }

    // Photographs: names without an extension, and the archive to receive.
    std::string archive = "pic.zip";
    std::string names;
    // Example: "a;b;photos.zip" gives the archive photos.zip and the names "a;b;"; with no dotted
    // item the archive stays pic.zip, and with several the last one wins.
    for (const std::string& item : SplitList(m_fileNames)) {
        if (item.find('.') != std::string::npos)
            archive = item;
        else
            names += item + ";";
    }
    const auto target = ztfile::JoinOutsideName(m_localFolder, archive);
    // A list holding only an archive name, such as "x.zip;", sends nothing and returns false.
    if (!target || names.empty()) return false;
    ZtHttpRequest req = BaseRequest(CasePath("/photos/" + ZtHttpClient::UrlEncode(archive)));
    req.AddParam("phase", m_phase);
    req.AddParam("names", names);
    m_state = kRunning;
    m_thread = std::thread(&FileImpl::RunPhotos, this, *target, archive, names, std::move(req));
    return true;
}

std::unique_ptr<ZtHttpResponse> FileImpl::Fetch(const std::filesystem::path& target, const ZtHttpRequest& request)
{
    ZtHttpClient client;
    // The progress adapter lives on this stack frame, so the client may use it only during
    // DownloadToFile.
    ProgressToAtomic progress(m_progress);
    client.SetTimeouts(m_timeouts);
    client.SetEventCallbackObject(&progress);
    client.SetCancelFlag(&m_cancel);
    client.SetFileCheck(m_fileCheck);
    client.SetMaxFileBytes(m_maxFileBytes);
    client.SetFileBound(m_boundHeadBytes, m_fileBound);
    auto response = client.DownloadToFile(m_server.host, m_server.port, m_server.tls, request, target);
    if (!response) {
        // The failure details are stored before Finish, so they are in place when the state turns
        // kFailed.
        m_localWriteFailed = client.LastFailureWasLocal();
        m_fileRefused = client.LastFileRefused();
        m_fileTooLarge = client.LastFileTooLarge();
        m_fileBoundPassed = client.LastFileBound();
        Finish(kFailed, 0, client.LastErrorText());
    }
    return response;
}

void FileImpl::RunSingleFile(std::filesystem::path target, ZtHttpRequest request)
{
    const auto response = Fetch(target, request);
    if (!response) return;
    // A response other than 200 is still a failure, even though the client returned it.
    if (response->StatusCode() != 200)
        return Finish(kFailed, response->StatusCode(), "status " + std::to_string(response->StatusCode()));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the file name is reported, not the local folder.
        m_arrivedName = target.filename().string();
    }
    Finish(kFinished, 200, std::string());
}

void FileImpl::RunPhotos(std::filesystem::path target, std::string archive, std::string names,
                         ZtHttpRequest request)
{
    const auto response = Fetch(target, request);
    if (!response) return;
    const int status = response->StatusCode();
    // A 404 is not a failure here: it means some or all of the photos are missing.
    if (status != 200 && status != 404) return Finish(kFailed, status, "status " + std::to_string(status));

    // Only names that were asked for are reported missing, so no other text
    // of the server reaches a message.
    const std::vector<std::string> requested = SplitList(names);
    std::vector<std::string> missing = requested;
    // Example: for the names a;b;c, a 404 with the header "b;z" reports only b missing, and a 404
    // without the header reports all three.
    if (status == 200 || !response->Header("X-Missing-Photos").empty()) {
        const std::vector<std::string> reported = SplitList(response->Header("X-Missing-Photos"));
        missing.clear();
        for (const std::string& name : requested)
            if (std::find(reported.begin(), reported.end(), name) != reported.end()) missing.push_back(name);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The archive name is reported only on a 200; a 404 still finishes as kFinished, but with
        // no arrived name.
        m_arrivedName = status == 200 ? archive : std::string();
        for (const std::string& name : missing) m_picNamesFailed += name + ";";
    }
    Finish(kFinished, status, std::string());
}
