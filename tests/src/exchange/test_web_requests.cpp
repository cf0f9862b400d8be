// Upload, result submission and tooth-gap query against the demo service.
#include <gtest/gtest.h>

#include "ExchangeTestSupport.h"
#include "WebRequests.h"

namespace fs = std::filesystem;

namespace {

// The launch fills every field an upload, a submission and a gap query read, including
// PrescriptionId 42. The case file is written under 1001/Data3.
class WebRequests : public LoopbackService
{
protected:
    void SetUp() override
    {
        LoopbackService::SetUp();
        launch.Parse(std::string("webvarnello://ID=1001&phase=Data3&Token=") + kToken +
                     "&DesginBillNo=G7&DemandBillNo=D9&UserID=u5&PrescriptionId=42");
        launch.baseDir = localBase.string() + "/";
        WriteFile(localBase / "1001" / "Data3" / "m1001.ztm", "ZTM V2.5(250)@7\ncase body");
        // The progress counter Upload writes its message and position to, taken from the manager's
        // current count.
        counter = ZtProgressMgr::GetInstance().count();
    }
    // The results seen in these tests: 0 on success, -1 on a local refusal, -2 with no answer, -3
    // on an upload answer that cannot be read, otherwise the status or Code.
    int Upload() { return UploadCase(launch, int(counter), ServerChoice{}, ui); }

    LaunchInfo launch;
    unsigned counter = 0;
};

// The upload is a multipart POST with the bearer token, one filesavedir field and one file part.
// The submission that follows is form-encoded, with Expect: 100-continue and the fields in a fixed
// order.
TEST_F(WebRequests, UploadAndSubmissionCarryEveryField)
{
    EXPECT_EQ(Upload(), 0);
    EXPECT_TRUE(ui.Boxes().empty()) << ::testing::PrintToString(ui.Boxes());

    const auto uploads = service->Requests("upload");
    ASSERT_EQ(uploads.size(), 1u);
    const RecordedRequest& up = uploads[0];
    EXPECT_EQ(up.method, "POST");
    EXPECT_EQ(up.path, "/api/v1/upload");
    EXPECT_EQ(up.Header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u) << up.Header("Content-Type");
    EXPECT_EQ(up.Header("Authorization"), std::string("Bearer ") + kToken);
    ASSERT_EQ(up.form.size(), 1u);
    // The folder is the service's /cases prefix followed by the launch's ID and phase.
    EXPECT_EQ(up.form[0], (std::pair<std::string, std::string>("filesavedir", "/cases/1001/Data3")));
    ASSERT_EQ(up.files.size(), 1u);
    EXPECT_EQ(up.files[0].name, "m1001.ztm");
    EXPECT_EQ(up.files[0].filename, "m1001.ztm");
    EXPECT_EQ(up.files[0].content, "ZTM V2.5(250)@7\ncase body");
    EXPECT_EQ(ReadFile(serverRoot / "1001" / "Data3" / "m1001.ztm"), "ZTM V2.5(250)@7\ncase body");
    // The message and a position of 100 stay on the counter after the upload.
    EXPECT_EQ(ZtProgressMgr::GetInstance().GetMessage(counter), "正在上传 m1001.ztm ");
    EXPECT_EQ(ZtProgressMgr::GetInstance().GetPos(counter), 100);

    const auto results = service->Requests("result");
    ASSERT_EQ(results.size(), 1u);
    const RecordedRequest& sub = results[0];
    EXPECT_EQ(sub.method, "POST");
    EXPECT_EQ(sub.path, "/api/v1/result");
    EXPECT_EQ(sub.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sub.Header("Authorization"), std::string("Bearer ") + kToken);
    EXPECT_EQ(sub.Header("Expect"), "100-continue");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"DesignBillNo", "G7"},
        {"UploadFilePath", "/cases/1001/Data3/m1001.ztm"},
        {"DemandBillNo", "D9"},
        {"URL", "http://127.0.0.1/notify"},
        {"UserID", "u5"}};
    EXPECT_EQ(sub.form, expected);
    // In the body, '/' is sent as %2F and ':' as %3A, in the same field order as the form.
    EXPECT_EQ(sub.body, "DesignBillNo=G7&UploadFilePath=%2Fcases%2F1001%2FData3%2Fm1001.ztm&DemandBillNo=D9"
                        "&URL=http%3A%2F%2F127.0.0.1%2Fnotify&UserID=u5");
}

TEST_F(WebRequests, QualityCheckModeSendsNothing)
{
    launch.operationstyle = 6;
    EXPECT_EQ(Upload(), -1);
    EXPECT_EQ(ui.Boxes(), (std::vector<ScriptedUi::Box>{{"error", "当前模式为质检模式，不能上传文件!", ""}}));
    EXPECT_TRUE(service->Requests().empty());
}

// A missing case file gives -1 with no box and no request.
TEST_F(WebRequests, MissingLocalFileFailsSilently)
{
    fs::remove(localBase / "1001" / "Data3" / "m1001.ztm");
    EXPECT_EQ(Upload(), -1);
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_TRUE(service->Requests().empty());
}

TEST_F(WebRequests, HostileCaseValuesAreNotUploaded)
{
    // ".." or a slash in ID or phase is refused before any request. Each row has its own
    // ScriptedUi, so exactly one text per row is checked.
    for (const char* pairs : {"ID=..&phase=Data3", "ID=1001&phase=../x", "ID=a/b&phase=Data3"}) {
        LaunchInfo hostile;
        hostile.Parse(std::string("webvarnello://") + pairs);
        hostile.baseDir = launch.baseDir;
        ScriptedUi local;
        EXPECT_EQ(UploadCase(hostile, 0, ServerChoice{}, local), -1) << pairs;
        EXPECT_EQ(local.Texts(), std::vector<std::string>{"启动链接中的病例号或阶段不是有效的文件夹名称，不能上传文件!"});
    }
    EXPECT_TRUE(service->Requests().empty());
}

TEST_F(WebRequests, UploadWithoutAServer)
{
    service->Stop();
    EXPECT_EQ(Upload(), -2);
    EXPECT_EQ(ui.Boxes(), (std::vector<ScriptedUi::Box>{{"box", "0", "4"}}));
}

TEST_F(WebRequests, UploadToAStalledServerTimesOut)
{
    service->Stop();
    StartService(1);
    // The upload route stalls for 20 s; the upload ends with the same -2 and box as when no server
    // is there.
    service->SetStall("upload", std::chrono::seconds(20));
    EXPECT_EQ(Upload(), -2);
    EXPECT_EQ(ui.Boxes(), (std::vector<ScriptedUi::Box>{{"box", "0", "4"}}));
}

TEST_F(WebRequests, WrongTokenIsRefusedByTheService)
{
    // The service refuses a token it does not know, and its 401 is returned.
    launch.Token = "stolen";
    EXPECT_EQ(Upload(), 401);
    EXPECT_EQ(ui.Boxes(), (std::vector<ScriptedUi::Box>{{"box", "401", "nStatusCode"}}));
}

// Each answer of the upload and of the submission, and what it becomes.
struct CodeMapping
{
    const char* name;
    std::string route;  // the overridden route
    int status;
    std::string body;
    int result;
    std::vector<ScriptedUi::Box> boxes;
    bool submitted;
};

// Prints only the row name, so a failing row is named briefly.
void PrintTo(const CodeMapping& c, std::ostream* os)
{
    *os << c.name;
}

class ResultCodes : public WebRequests, public ::testing::WithParamInterface<CodeMapping>
{
};

TEST_P(ResultCodes, MapToResultAndBoxes)
{
    const CodeMapping& m = GetParam();
    service->SetOverride(m.route, m.status, m.body);
    EXPECT_EQ(Upload(), m.result);
    EXPECT_EQ(ui.Boxes(), m.boxes);
    EXPECT_EQ(service->Requests("result").size(), m.submitted ? 1u : 0u);
}

// Upload: a status other than 200 is returned as is. A body that is not an object with a numeric
// Code gives -3, and so does Code 0. Any other Code is returned. Submission: the status is
// returned, an unreadable answer or Code 0 gives -1, other Codes are returned, and Code 200 gives
// 0 with no box.
INSTANTIATE_TEST_SUITE_P(
    Table, ResultCodes,
    ::testing::Values(
        CodeMapping{"UploadStatus500", "upload", 500, "{}", 500, {{"box", "500", "nStatusCode"}}, false},
        CodeMapping{"UploadNotJson", "upload", 200, "ok", -3, {{"box", "解析JSon失败", "提交ZTM结果"}}, false},
        CodeMapping{"UploadNoCode", "upload", 200, "{}", -3, {{"box", "解析JSon失败", "提交ZTM结果"}}, false},
        CodeMapping{"UploadCodeAsText", "upload", 200, R"({"Code":"200"})", -3,
                    {{"box", "解析JSon失败", "提交ZTM结果"}}, false},
        CodeMapping{"UploadCodeNotObject", "upload", 200, "[200]", -3, {{"box", "解析JSon失败", "提交ZTM结果"}}, false},
        CodeMapping{"UploadCode0IsAFailure", "upload", 200, R"({"Code":0})", -3, {{"box", "0", "nCode"}}, false},
        CodeMapping{"UploadCode500", "upload", 200, R"({"Code":500})", 500, {{"box", "500", "nCode"}}, false},
        CodeMapping{"SubmitStatus404", "result", 404, "", 404, {{"box", "404", "nCode"}}, true},
        CodeMapping{"SubmitNotJson", "result", 200, "<x>", -1, {{"box", "解析JSon失败", "提交ZTM结果到Web端"}}, true},
        CodeMapping{"SubmitNoCode", "result", 200, R"({"Data":1})", -1,
                    {{"box", "解析JSon失败", "提交ZTM结果到Web端"}}, true},
        CodeMapping{"SubmitCode0IsAFailure", "result", 200, R"({"Code":0})", -1, {{"box", "0", "nCode Web端"}}, true},
        CodeMapping{"SubmitCode401", "result", 200, R"({"Code":401})", 401, {{"box", "401", "nCode Web端"}}, true},
        CodeMapping{"SubmitCode200", "result", 200, R"({"Code":200, "Message":"ok"})", 0, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// With no server, the submission gives -1 and one error box. Its text starts with "nStatusCode =
// 0;;;", goes on with more, and never contains the token.
TEST_F(WebRequests, SubmissionWithoutAServerShowsStatusAndError)
{
    service->Stop();
    EXPECT_EQ(SubmitResult(launch, ServerChoice{}, ui), -1);
    const auto boxes = ui.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, "error");
    EXPECT_EQ(boxes[0].text.rfind("nStatusCode = 0;;;", 0), 0u) << boxes[0].text;
    EXPECT_GT(boxes[0].text.size(), std::string("nStatusCode = 0;;;").size());
    EXPECT_EQ(boxes[0].text.find(kToken), std::string::npos);
}

// ---------------------------------------------------------------- tooth gaps

TEST_F(WebRequests, ToothGapAnswerExample)
{
    // The demo service answers with this file. Tooth 11 appears twice and the first value, 0.2, is
    // kept. The values are strings read as floats.
    ServerFile("1001/toothgap.json",
               R"([{"id":"11","value":"0.2"},{"id":"11","value":"0.4"},{"id":"21","value":"0.3"}])");
    PlannedGapMap gaps;
    EXPECT_TRUE(QueryToothGaps(launch, ServerChoice{}, gaps));
    EXPECT_EQ(gaps, (PlannedGapMap{{11, 0.2f}, {21, 0.3f}}));

    const auto requests = service->Requests("toothgap");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/v1/toothgap");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(requests[0].Header("Accept"), "application/json");
    // The body is JSON built from the launch's PrescriptionId and ID.
    EXPECT_EQ(requests[0].body, R"({"PrescriptionId":"42","CaseNo":"1001"})");
    EXPECT_TRUE(ui.Boxes().empty());
}

struct GapCase
{
    const char* name;
    int status;
    std::string body;
    bool result;
    PlannedGapMap gaps;
};

void PrintTo(const GapCase& c, std::ostream* os)
{
    *os << c.name;
}

class ToothGapAnswers : public WebRequests, public ::testing::WithParamInterface<GapCase>
{
};

// No row leaves a box: a failed gap query stays silent.
TEST_P(ToothGapAnswers, AreReadSafely)
{
    service->SetOverride("toothgap", GetParam().status, GetParam().body);
    PlannedGapMap gaps;
    EXPECT_EQ(QueryToothGaps(launch, ServerChoice{}, gaps), GetParam().result);
    EXPECT_EQ(gaps, GetParam().gaps);
    EXPECT_TRUE(ui.Boxes().empty());
}

// ToothGap is a text holding a JSON array. A numeric value or a non-object element is skipped, and
// a null id is stored under 0. A ToothGap that is not an array or not a text, or a Data that is
// not an object, still gives true with an empty map. Any answer whose Code is not 200 gives false.
INSTANTIATE_TEST_SUITE_P(
    Table, ToothGapAnswers,
    ::testing::Values(
        GapCase{"NumericValueSkipped", 200,
                R"({"Code":200,"Data":{"ToothGap":"[{\"id\":\"11\",\"value\":0.5},{\"id\":\"12\",\"value\":\"0.1\"}]"}})",
                true, {{12, 0.1f}}},
        GapCase{"NullIdStoredUnderZero", 200, R"({"Code":200,"Data":{"ToothGap":"[{\"id\":null,\"value\":\"1.5\"}]"}})",
                true, {{0, 1.5f}}},
        GapCase{"ElementNotObjectSkipped", 200,
                R"({"Code":200,"Data":{"ToothGap":"[3,\"x\",{\"id\":\"31\",\"value\":\"0.25\"}]"}})", true, {{31, 0.25f}}},
        GapCase{"ToothGapNotArray", 200, R"({"Code":200,"Data":{"ToothGap":"{\"id\":\"1\"}"}})", true, {}},
        GapCase{"ToothGapNotText", 200, R"({"Code":200,"Data":{"ToothGap":[1]}})", true, {}},
        GapCase{"DataNotObject", 200, R"({"Code":200,"Data":5})", true, {}},
        GapCase{"OtherCode", 200, R"({"Code":500,"Data":{"ToothGap":"[]"}})", false, {}},
        GapCase{"CodeMissing", 200, R"({"Data":{"ToothGap":"[]"}})", false, {}},
        GapCase{"NotJson", 200, "oops", false, {}},
        GapCase{"Status500", 500, "{}", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An answer nested deeper than the JSON reader goes is refused, not a crash:
// the answer itself, and the gap list inside it.
TEST_F(WebRequests, ToothGapAnswerNestedTooDeepIsRefused)
{
    // The whole answer is 1100 levels deep, and the query fails.
    const std::string deep = std::string(1100, '[') + std::string(1100, ']');
    service->SetOverride("toothgap", 200, deep);
    PlannedGapMap gaps;
    EXPECT_FALSE(QueryToothGaps(launch, ServerChoice{}, gaps));

    std::string inner;
    for (int i = 0; i < 1100; ++i) inner += "[";
    // The outer answer is valid with Code 200; only the inner text of 1100 unclosed brackets
    // cannot be read, so the query is true with no gaps.
    service->SetOverride("toothgap", 200, R"({"Code":200,"Data":{"ToothGap":")" + inner + R"("}})");
    EXPECT_TRUE(QueryToothGaps(launch, ServerChoice{}, gaps));
    EXPECT_TRUE(gaps.empty());
    EXPECT_TRUE(ui.Boxes().empty());
}

// An answer larger than anyone reads ends the request instead of filling
// the memory: the query fails as on no answer.
TEST_F(WebRequests, HugeAnswerEndsTheRequest)
{
    // The padding alone is kDefaultMaxBodyBytes long, so the whole body is larger than that. The
    // well-formed answer at its start does not help.
    std::string huge = R"({"Code":200,"Data":{"ToothGap":"[]"},"pad":")";
    huge += std::string(ZtHttpClient::kDefaultMaxBodyBytes, 'x');
    huge += "\"}";
    service->SetOverride("toothgap", 200, huge);
    PlannedGapMap gaps;
    EXPECT_FALSE(QueryToothGaps(launch, ServerChoice{}, gaps));
}

TEST_F(WebRequests, ToothGapWithoutAServerIsFalseSilently)
{
    // With no server, the query is false and shows no box.
    service->Stop();
    PlannedGapMap gaps;
    EXPECT_FALSE(QueryToothGaps(launch, ServerChoice{}, gaps));
    EXPECT_TRUE(ui.Boxes().empty());
}

}  // namespace
