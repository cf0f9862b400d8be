/*
 * Builds the upload, result-submission and tooth-gap requests and turns the web service's answers
 * into return codes and messages. Every request picks its host, port, path and timeouts from the
 * configuration ChooseServerConfig selects and goes out through Send. Read sorts each answer into
 * one kind: no response, bad HTTP status, no JSON, no Code, or a Code. Each caller then maps that
 * kind to its own return value. UploadCase calls SubmitResult only after the service answers Code
 * 200, so the submission names the file path the upload has just used.
 */
#include "WebRequests.h"

#include <cstdlib>
#include <iostream>

#include <json/writer.h>

#include "ExchangeUi.h"
#include "XMLParser.h"
#include "ZtFileUtil.h"
#include "ZtJson.h"
#include "ZtLogger.h"
#include "ZtProgressMgr.h"

namespace fs = std::filesystem;

XMLParser* ChooseServerConfig(const ServerChoice& choice)
{
    // -1 picks the default configuration; any other position reads the configuration from the kept
    // launch string.
    return choice.serverConfigPos == -1 ? GetServerConfig() : GetServerConfig(choice.launchString);
}

void httpProgress::AbortCheck(bool& /*abort*/) {}

void httpProgress::PercentDone(int percent, bool& /*abort*/)
{
    std::cout << "Percent Done: " << percent << "\n" << std::flush;
    // The counter id is cast to unsigned as the progress manager expects; the message set before
    // the transfer goes with each percentage.
    ZtProgressMgr::GetInstance().SetPosAndMessage(unsigned(m_progressCounterId), percent, m_message);
}

void httpProgress::ProgressInfo(const std::string& name, const std::string& value)
{
    std::cout << name << ": " << value << "\n" << std::flush;
}

namespace {

// What came back from one request.
struct Answer
{
    // The kinds follow the order in which Read checks the answer. Only kCode carries a meaningful
    // code.
    enum Kind { kNoResponse, kBadStatus, kNotJson, kNoCode, kCode } kind = kNoResponse;
    int status = 0;
    int code = 0;
    Json::Value json;
};

Answer Read(const ZtHttpResponse* response)
{
    Answer a;
    // A null response leaves the kind kNoResponse with status and code 0.
    if (!response) return a;
    a.status = response->StatusCode();
    // Any status other than 200 stops here and the body is not read, so an error page in JSON is
    // never looked at.
    if (a.status != 200) {
        a.kind = Answer::kBadStatus;
        return a;
    }
    std::string error;
    auto json = ztjson::Parse(response->BodyStr(), &error);
    if (!json) {
        ZT_LOG_WARN(ztlog::Morvik(), "the web service's answer is no JSON: " << error);
        a.kind = Answer::kNotJson;
        return a;
    }
    a.json = std::move(*json);
    // A JSON answer without a readable Code is kept apart from one whose Code is present, because
    // callers treat the two differently.
    const auto code = ztjson::Code(a.json);
    a.kind = code ? Answer::kCode : Answer::kNoCode;
    a.code = code.value_or(0);
    return a;
}

std::unique_ptr<ZtHttpResponse> Send(ZtHttpClient& client, const std::string& host, int port, bool tls,
                                     const ZtHttpRequest& request, const XMLParser& config, const char* what)
{
    // Timeouts are set on each request, because every call builds a fresh client.
    client.SetTimeouts(config.GetTimeouts());
    // An invalid configuration is only logged; the request is still sent with whatever values it
    // holds.
    if (!config.IsValid()) ZT_LOG_ERROR(ztlog::Morvik(), what << ": " << config.ErrorText());
    auto response = client.SynchronousRequest(host, port, tls, request);
    if (!response) ZT_LOG_WARN(ztlog::Morvik(), what << " got no answer: " << client.LastErrorText());
    return response;
}

// A failure code that is never 0, which callers take for success.
int FailureCode(int code, int fallback)
{
    // For example, FailureCode(0, -3) gives -3, so a service Code of 0 is still reported as a
    // failure.
    return code != 0 ? code : fallback;
}

}  // namespace

int UploadCase(const LaunchParams& launch, int progressCounterId, const ServerChoice& choice, ExchangeUi& ui)
{
    const LaunchParams record = launch;
    // Mode 6 refuses before any path is built or any request is sent.
    if (record.operationstyle == 6) {
        ui.ShowError("当前模式为质检模式，不能上传文件!");
        return -1;
    }
    const std::string fileName = "m" + record.ID + ".ztm";
    // ID and phase become both local folder names and parts of the server folder, so both are
    // checked before either is used.
    if (!ztfile::IsSafeOutsideName(record.ID) || !ztfile::IsSafeOutsideName(record.phase)) {
        ui.ShowError("启动链接中的病例号或阶段不是有效的文件夹名称，不能上传文件!");
        return -1;
    }
    const XMLParser& config = *ChooseServerConfig(choice);
    const HttpUpload upload = config.GetHttpUpload();

    ZtHttpRequest request;
    request.SetVerb("POST");
    request.SetPath(upload.path);
    request.SetContentType("multipart/form-data");
    // The bearer header is sent only when a token exists. SubmitResult, by contrast, always sends
    // it.
    if (!record.Token.empty()) request.AddHeader("Authorization", "Bearer " + record.Token);
    // For example, serverFolder "cases/", ID "A1" and phase "Data3" give "cases/A1/Data3".
    request.AddParam("filesavedir", upload.serverFolder + record.ID + "/" + record.phase);
    const fs::path local = fs::path(record.baseDir) / record.ID / record.phase / fileName;
    // A local file that cannot be attached ends the upload with -1 and no message.
    if (!request.AddFileForUpload(fileName, local)) return -1;

    ZtHttpClient client;
    httpProgress progress;
    progress.SetMessage("正在上传 " + fileName + " ");
    progress.SetProgressCounter(progressCounterId);
    client.SetEventCallbackObject(&progress);
    // The heartbeat lets the progress object report every 200 ms while the synchronous request
    // runs.
    client.SetHeartbeatMs(200);
    const auto response = Send(client, upload.host, upload.port, upload.tls, request, config, "upload");

    const Answer a = Read(response.get());
    // Return values are -2 for no response, the HTTP status for a bad status, -3 when the answer
    // is unreadable, and otherwise whatever the Code leads to.
    switch (a.kind) {
    case Answer::kNoResponse:
        ui.ShowMessageBox(std::to_string(client.LastStatus()), "4");
        return -2;
    case Answer::kBadStatus:
        ui.ShowMessageBox(std::to_string(a.status), "nStatusCode");
        return a.status;
    case Answer::kNotJson:
    case Answer::kNoCode:
        ui.ShowMessageBox("解析JSon失败", "提交ZTM结果");
        return -3;
    case Answer::kCode:
        break;
    }
    // Code 200 hands the whole outcome to the submission, so UploadCase then returns
    // SubmitResult's value.
    if (a.code == 200) return SubmitResult(record, choice, ui);
    ui.ShowMessageBox(std::to_string(a.code), "nCode");
    return FailureCode(a.code, -3);
}

int SubmitResult(const LaunchParams& launch, const ServerChoice& choice, ExchangeUi& ui)
{
    const XMLParser& config = *ChooseServerConfig(choice);
    const SendZTMDataToWeb submit = config.GetZTMDataToWeb();
    const LaunchParams record = launch;

    ZtHttpRequest request;
    request.SetVerb("POST");
    request.SetContentType("multipart/form-data");
    request.SetPath(submit.path);
    request.AddHeader("Expect", "100-continue");
    request.AddHeader("Authorization", "Bearer " + record.Token);
    request.AddHeader("Content-Type", "application/x-www-form-urlencoded");
    request.AddParam("DesignBillNo", record.DesginBillNo);
    // This path is rebuilt from the same upload configuration, ID and phase as the upload's
    // filesavedir and file name, so it names the file just uploaded.
    request.AddParam("UploadFilePath", config.GetHttpUpload().serverFolder + record.ID + "/" + record.phase + "/m" +
                                           record.ID + ".ztm");
    request.AddParam("DemandBillNo", record.DemandBillNo);
    request.AddParam("URL", submit.URL);
    request.AddParam("UserID", record.UserID);

    ZtHttpClient client;
    const auto response = Send(client, submit.host, submit.port, submit.tls, request, config, "result submission");
    const Answer a = Read(response.get());
    switch (a.kind) {
    case Answer::kNoResponse:
        // With no response, the client's last status and error text are shown together in one
        // message.
        ui.ShowError("nStatusCode = " + std::to_string(client.LastStatus()) + ";;;" + client.LastErrorText());
        return -1;
    case Answer::kBadStatus:
        ui.ShowMessageBox(std::to_string(a.status), "nCode");
        return a.status;
    case Answer::kNotJson:
    case Answer::kNoCode:
        ui.ShowMessageBox("解析JSon失败", "提交ZTM结果到Web端");
        return -1;
    case Answer::kCode:
        break;
    }
    // Returns -1 for no response or an unreadable answer, the HTTP status for a bad status, 0 for
    // Code 200, and otherwise the Code (or -1 for Code 0).
    if (a.code == 200) return 0;
    ui.ShowMessageBox(std::to_string(a.code), "nCode Web端");
    return FailureCode(a.code, -1);
}

bool QueryToothGaps(const LaunchParams& launch, const ServerChoice& choice, PlannedGapMap& out)
{
    const XMLParser& config = *ChooseServerConfig(choice);
    const StructGetToothGap gap = config.GetToothGapFromWeb();

    ZtHttpRequest request;
    request.SetVerb("POST");
    request.SetPath(gap.path);
    request.SetContentType("application/json");
    request.AddHeader("Accept", "application/json");
    if (!launch.Token.empty()) request.AddHeader("Authorization", "Bearer " + launch.Token);
    // Both values are written as quoted, escaped JSON strings. For example, PrescriptionId 42 and
    // ID "A1" give {"PrescriptionId":"42","CaseNo":"A1"}.
    const std::string body = "{\"PrescriptionId\":" + Json::valueToQuotedString(std::to_string(launch.PrescriptionId).c_str()) +
                             ",\"CaseNo\":" + Json::valueToQuotedString(launch.ID.c_str()) + "}";
    request.LoadBodyFromString(body, "utf-8");

    ZtHttpClient client;
    const auto response = Send(client, gap.host, gap.port, gap.tls, request, config, "tooth-gap query");
    // With no answer or a status other than 200, `out` is left untouched.
    if (!response || response->StatusCode() != 200) return false;
    return ReadToothGapAnswer(response->BodyStr(), out);
}

bool ReadToothGapAnswer(const std::string& body, PlannedGapMap& out)
{
    std::string error;
    const auto answer = ztjson::Parse(body, &error);
    if (!answer) {
        ZT_LOG_WARN(ztlog::Morvik(), "the tooth-gap answer is no JSON: " << error);
        return false;
    }
    // A missing Code counts the same as a wrong one.
    if (ztjson::Code(*answer) != 200) return false;

    const Json::Value* data = ztjson::Member(*answer, "Data");
    // The gaps arrive as JSON text inside the Data.ToothGap member, so they are parsed a second
    // time.
    const auto text = ztjson::AsText(data ? ztjson::Member(*data, "ToothGap") : nullptr);
    const auto list = text ? ztjson::Parse(*text, &error) : std::nullopt;
    if (text && !list) ZT_LOG_WARN(ztlog::Morvik(), "the tooth gaps are no JSON: " << error);
    // A missing, unparsable or non-array gap list still returns true, because the service did
    // answer Code 200.
    if (!list || !list->isArray()) return true;
    for (const Json::Value& element : *list) {
        const auto id = ztjson::AsText(ztjson::Member(element, "id"));
        const auto value = ztjson::AsText(ztjson::Member(element, "value"));
        // An element whose id or value cannot be read as text is skipped, and the others are still
        // read.
        if (!id || !value) continue;
        // For example, {"id":"11","value":"0.25"} adds 11 -> 0.25f. emplace leaves an existing key
        // alone, so for a repeated id the first value stays.
        out.emplace(ToInt(*id), float(std::strtod(value->c_str(), nullptr)));
    }
    return true;
}
