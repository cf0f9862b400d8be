// The downloads of a web case against the demo service on 127.0.0.1.
#include <cstring>
#include <fstream>
#include <sstream>
#include <functional>

#include <gtest/gtest.h>

#include "ExchangeTestSupport.h"
#include "LaunchInfo.h"
#include "LogCapture.h"
#include "MeshFixtures.h"
#include "ZtLogger.h"
#include "ZtMesh.h"
#include "ZtStl.h"

namespace fs = std::filesystem;

namespace {

// Small scans the STL reader takes, told apart by their size.
std::string UpperScan() { return ztstl::ToBinary(fixtures::Tetrahedron()); }
// The grid and the tetrahedron differ in size, so a swapped or mixed-up download shows in the byte
// comparison.
std::string LowerScan() { return ztstl::ToBinary(fixtures::Grid(3)); }

// A text scan of a grid, as scanners that write text write it.
std::string TextScan()
{
    // The normal is always written as 0 0 1, and the coordinates use std::to_string, which gives
    // six decimals; the grid makes the text long enough to cut in half.
    const ZtMesh grid = fixtures::Grid(6);
    std::string out = "solid grid\n";
    for (int f = 0; f < grid.GetFaceCount(); ++f) {
        out += "  facet normal 0 0 1\n    outer loop\n";
        for (int v : grid.GetFaceVtx(f)) {
            const ZtPoint& p = grid.GetPos(v);
            out += "      vertex " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
        }
        out += "    endloop\n  endfacet\n";
    }
    return out + "endsolid grid\n";
}
// The same cut off after its first half: its head is a text scan's.
std::string TextScanCutShort()
{
    // Halving keeps the "solid grid" head but loses the closing "endsolid" line, so a check of the
    // head alone would accept it.
    const std::string whole = TextScan();
    return whole.substr(0, whole.size() / 2);
}

// The ten photograph names, in the same order the logged missing lists use.
const char* const kAllPhotos[] = {"Anterior", "Cephalometric", "FrontalRepose", "FrontalSmile", "Left",
                                  "Lower",    "Panoramic",     "Profile",       "Right",        "Upper"};

// Fixture for LaunchInfo's downloads against the loopback service started by LoopbackService.
class Downloads : public LoopbackService
{
protected:
    // Builds a LaunchInfo the way a launch link does. It attaches the scripted UI and parses the
    // pairs after the scheme. It sets the local base with a trailing slash and takes a fresh
    // progress counter.
    LaunchInfo Launch(const std::string& pairs)
    {
        LaunchInfo info;
        info.SetUi(&ui);
        info.Parse("webvarnello://" + pairs);
        info.SetBaseDir(localBase.string() + "/");
        // The counter is kept as a member, so a test can read its position and message after the
        // download.
        counter = ZtProgressMgr::GetInstance().count();
        info.SetProgressCounter(int(counter));
        return info;
    }
    // A full launch link for case 1001, phase Data3. The bill numbers, prescription id and name
    // reappear as query parameters in the requests checked below.
    std::string Standard() const
    {
        return std::string("ID=1001&phase=Data3&Token=") + kToken +
               "&DesginBillNo=G7&BillNo=B8&DemandBillNo=D9&PrescriptionId=42&name=case";
    }
    // The folder a standard launch downloads into: local base, then ID, then phase.
    fs::path Stage() const { return localBase / "1001" / "Data3"; }
    // The warnings the program's log takes while `run` runs.
    std::string LoggedWarnings(const std::function<void()>& run)
    {
        // The pattern "%p|%m%n" makes each line "LEVEL|message"; only lines starting with "WARN|"
        // are kept, with that five-character prefix stripped.
        LogCapture log(ztlog::Morvik(), localBase / "warnings.log", "%p|%m%n");
        run();
        std::string warnings;
        std::istringstream in(log.Stop());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("WARN|", 0) == 0) warnings += line.substr(5) + "\n";
        return warnings;
    }

    unsigned counter = 0;
};

// ---------------------------------------------------------------- patient record

TEST_F(Downloads, PatientRecordFillsNameBirthdayAndSex)
{
    // The birthday carries a time part and the record carries an extra field; the expectations
    // below show the date cut to its date and the extra field ignored.
    ServerFile("1001/patient.json",
               R"({"PatientName":"王芳","PatientBirthday":"1990-01-01T00:00:00","PatientSex":2,"Other":[1]})");
    LaunchInfo info = Launch(Standard());
    EXPECT_EQ(info.DownloadPatientInfo(), 0);
    EXPECT_EQ(info.patientRecord.name, "王芳");
    EXPECT_EQ(info.patientRecord.birthday, "1990-01-01");
    EXPECT_EQ(info.patientRecord.sex, "女");
    EXPECT_TRUE(ui.Boxes().empty());

    // Only requests the service recorded under the "patient" route.
    const auto requests = service->Requests("patient");
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& r = requests[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/api/v1/cases/1001/patient");
    EXPECT_EQ(r.Header("Authorization"), std::string("Bearer ") + kToken);
    EXPECT_EQ(r.Query("productKind"), "1");
    EXPECT_EQ(r.Query("designBillNo"), "G7");
    EXPECT_EQ(r.Query("billNo"), "B8");
    EXPECT_EQ(r.Query("name"), "case");
    // The token travels in the header only.
    for (const auto& [k, v] : r.query) EXPECT_EQ(v.find(kToken), std::string::npos) << k;
}

TEST_F(Downloads, PatientSexOneIsMale)
{
    // Complements the first test: PatientSex 2 and 1 map to two different values.
    ServerFile("1001/patient.json", R"({"PatientName":"Li","PatientBirthday":"1985-02-03","PatientSex":1})");
    LaunchInfo info = Launch(Standard());
    EXPECT_EQ(info.DownloadPatientInfo(), 0);
    EXPECT_EQ(info.patientRecord.sex, "男");
    EXPECT_EQ(info.patientRecord.birthday, "1985-02-03");
}

TEST_F(Downloads, PatientRecordOfAnotherShapeIsNoException)
{
    // Numbers where text is expected and text where a number is: read as missing.
    ServerFile("1001/patient.json", R"({"PatientName":12,"PatientBirthday":["x"],"PatientSex":"1"})");
    // Values of the wrong JSON type read as missing. The string "1" therefore yields the same sex
    // value as PatientSex 2 above, not the one for 1.
    LaunchInfo info = Launch(Standard());
    EXPECT_EQ(info.DownloadPatientInfo(), 0);
    EXPECT_EQ(info.patientRecord.name, "");
    EXPECT_EQ(info.patientRecord.birthday, "");
    EXPECT_EQ(info.patientRecord.sex, "女");
}

// One row of the failure table: the status and body the service answers with, the expected return
// code and the expected box text.
struct PatientFailure
{
    const char* name;
    int status;
    std::string body;
    int result;
    std::string message;  // "" when none
};

// Prints only the row's name, so gtest output stays short.
void PrintTo(const PatientFailure& c, std::ostream* os)
{
    *os << c.name;
}

class PatientFailures : public Downloads, public ::testing::WithParamInterface<PatientFailure>
{
};

// Replaces the patient route's answer for every row. The record is preset to "keep" to show that
// no failure overwrites it, including the rows that return 0 quietly.
TEST_P(PatientFailures, MapToResultAndMessage)
{
    const PatientFailure& f = GetParam();
    service->SetOverride("patient", f.status, f.body);
    LaunchInfo info = Launch(Standard());
    info.patientRecord = {"keep", "男", "2000-01-01"};
    EXPECT_EQ(info.DownloadPatientInfo(), f.result);
    if (f.message.empty())
        EXPECT_TRUE(ui.Boxes().empty());
    else
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{f.message});
    EXPECT_EQ(info.patientRecord.name, "keep");
}

// Status 404 and 500 give 2, and an empty 200 body gives 3, each with one box. Bodies that are not
// the expected JSON object give 0 with no box and an unchanged record.
INSTANTIATE_TEST_SUITE_P(Table, PatientFailures,
                         ::testing::Values(PatientFailure{"NotFound", 404, "{}", 2,
                                                          "获取患者基本信息失败：服务器上没有该病例的患者信息（状态 404）!"},
                                           PatientFailure{"ServerError", 500, "", 2,
                                                          "获取患者基本信息失败：服务器未能提供患者信息（状态 500）!"},
                                           PatientFailure{"EmptyAnswer", 200, "", 3, "获取患者基本信息失败：服务器的应答是空的!"},
                                           PatientFailure{"NotJson", 200, "<html>", 0, ""},
                                           PatientFailure{"DataNoObject", 200, R"({"Data":[1,2]})", 0, ""},
                                           PatientFailure{"TopLevelArray", 200, "[1]", 0, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Downloads, PatientRecordWithoutServerFailsWithAMessage)
{
    // With the service stopped the connection fails, which gives 1 and the network message.
    service->Stop();
    LaunchInfo info = Launch(Standard());
    EXPECT_EQ(info.DownloadPatientInfo(), 1);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"获取患者基本信息失败，请检查网络连接!"});
}

TEST_F(Downloads, PatientRecordIsAskedForAlsoWithoutACaseNumber)
{
    // The transfer sends nothing without a case number; the user hears of it.
    LaunchInfo info = Launch(std::string("phase=Data3&Token=") + kToken);
    // Without ID, nothing reaches the service, yet the user still gets the same network message
    // and the record is left as it was.
    info.patientRecord = {"keep", "男", "2000-01-01"};
    EXPECT_EQ(info.DownloadPatientInfo(), 1);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"获取患者基本信息失败，请检查网络连接!"});
    EXPECT_TRUE(service->Requests("patient").empty());
    EXPECT_EQ(info.patientRecord.name, "keep");
}

TEST_F(Downloads, PatientRecordOfAStalledServerTimesOut)
{
    service->Stop();
    // Restarts with a 1 s stall limit while the route waits 20 s, so the client gives up long
    // before the answer.
    StartService(1);  // a transfer that moves nothing for 1 s ends
    service->SetStall("patient", std::chrono::seconds(20));
    LaunchInfo info = Launch(Standard());
    EXPECT_EQ(info.DownloadPatientInfo(), 1);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"获取患者基本信息失败，请检查网络连接!"});
}

// ---------------------------------------------------------------- photographs

TEST_F(Downloads, AllPhotographsPresentMakesNoRequest)
{
    // All ten photographs already exist, so DownloadPhotos succeeds without contacting the
    // service.
    LaunchInfo info = Launch(Standard());
    for (const char* p : kAllPhotos) WriteFile(Stage() / (std::string(p) + ".jpg"), "local");
    EXPECT_TRUE(info.DownloadPhotos());
    EXPECT_TRUE(service->Requests().empty());
}

TEST_F(Downloads, MissingPhotographsArriveInTheArchive)
{
    // The server has all ten, but only Left and Right are missing locally. The request names just
    // those two, each followed by a semicolon.
    for (const char* p : kAllPhotos) ServerFile(std::string("1001/Data3/") + p + ".jpg", std::string("server ") + p);
    LaunchInfo info = Launch(Standard());
    for (const char* p : kAllPhotos)
        if (std::string(p) != "Left" && std::string(p) != "Right")
            WriteFile(Stage() / (std::string(p) + ".jpg"), "local");
    EXPECT_TRUE(info.DownloadPhotos());
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(ReadFile(Stage() / "Left.jpg"), "server Left");
    EXPECT_EQ(ReadFile(Stage() / "Right.jpg"), "server Right");
    EXPECT_EQ(ReadFile(Stage() / "Anterior.jpg"), "local");
    // The downloaded archive pic.zip is unpacked into the stage folder and then deleted.
    EXPECT_FALSE(fs::exists(Stage() / "pic.zip"));  // extracted, then removed

    const auto requests = service->Requests("photos");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/api/v1/cases/1001/photos/pic.zip");
    EXPECT_EQ(requests[0].Query("names"), "Left;Right;");
    EXPECT_EQ(requests[0].Query("phase"), "Data3");
    EXPECT_EQ(requests[0].Query("prescriptionId"), "42");
    EXPECT_EQ(requests[0].Query("demandBillNo"), "D9");
    EXPECT_EQ(requests[0].Header("Authorization"), std::string("Bearer ") + kToken);
    EXPECT_EQ(ZtProgressMgr::GetInstance().GetMessage(counter), "正在下载图片");
}

// Photographs the service does not keep are no failure of the case's open,
// which looks for them at every open: the log names them, no box stops the
// technician (the photo viewer names each photograph it lacks).
TEST_F(Downloads, PhotographsTheServerLacksAreLoggedNotShown)
{
    // picfile=pics/Data2 moves the photo folder to Data2. The server holds only Anterior and Left
    // there, so the other eight stay missing and are logged in list order, while DownloadPhotos
    // returns false.
    ServerFile("1001/Data2/Anterior.jpg", "a");
    ServerFile("1001/Data2/Left.jpg", "l");
    LaunchInfo info = Launch(Standard() + "&picfile=pics/Data2");
    const std::string logged = LoggedWarnings([&] { EXPECT_FALSE(info.DownloadPhotos()); });
    const fs::path photos = localBase / "1001" / "Data2";
    EXPECT_EQ(ReadFile(photos / "Anterior.jpg"), "a");
    EXPECT_EQ(ReadFile(photos / "Left.jpg"), "l");
    EXPECT_TRUE(ui.Texts().empty()) << ui.Texts().front();
    EXPECT_NE(logged.find("Cephalometric;FrontalRepose;FrontalSmile;Lower;Panoramic;Profile;Right;Upper"),
              std::string::npos)
        << logged;
}

TEST_F(Downloads, NoPhotographOnTheServerIsLoggedWithTheOneAskedFor)
{
    // Only Upper is missing, and the server has none; the call fails quietly and the log names
    // Upper.
    LaunchInfo info = Launch(Standard());
    for (const char* p : kAllPhotos)
        if (std::string(p) != "Upper") WriteFile(Stage() / (std::string(p) + ".jpg"), "local");
    const std::string logged = LoggedWarnings([&] { EXPECT_FALSE(info.DownloadPhotos()); });
    EXPECT_TRUE(ui.Texts().empty()) << ui.Texts().front();
    EXPECT_NE(logged.find("Upper"), std::string::npos) << logged;
}

TEST_F(Downloads, PhotographsOfAStalledServerTimeOut)
{
    service->Stop();
    // Same stall setup as the patient test; this time the failure is reported in a box.
    StartService(1);
    service->SetStall("photos", std::chrono::seconds(20));
    LaunchInfo info = Launch(Standard());
    EXPECT_FALSE(info.DownloadPhotos());
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"下载图片失败，请检查网络连接!"});
}

TEST_F(Downloads, HostileArchiveEntriesStayInsideThePhotoFolder)
{
    // Entries that climb out, are absolute, sit in a subfolder, name a drive or use backslashes
    // are listed in archive order and skipped. The folder entry is skipped without being listed.
    const std::string zip = BuildZipArchive({{"Left.jpg", "good"},
                                             {"../escape.jpg", "bad"},
                                             {"../../1001/escape2.jpg", "bad"},
                                             {"/tmp/abs.jpg", "bad"},
                                             {"sub/Right.jpg", "bad"},
                                             {"C:evil.jpg", "bad"},
                                             {"..\\win.jpg", "bad"},
                                             {"folder/", ""}});
    ASSERT_FALSE(zip.empty());
    // An empty X-Missing-Photos header means the server reports nothing missing, so the call
    // succeeds once Left.jpg is written.
    service->SetOverride("photos", 200, zip, {{"X-Missing-Photos", ""}}, "application/zip");
    LaunchInfo info = Launch(Standard());
    EXPECT_TRUE(info.DownloadPhotos());
    EXPECT_EQ(ReadFile(Stage() / "Left.jpg"), "good");
    // Lists the whole local base, so a file escaping the case folder anywhere below it would show
    // here.
    EXPECT_EQ(FilesBelow(localBase), std::vector<std::string>{"1001/Data3/Left.jpg"});
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"图片压缩包中的文件名无效，已跳过：../escape.jpg, "
                                                   "../../1001/escape2.jpg, /tmp/abs.jpg, sub/Right.jpg, "
                                                   "C:evil.jpg, ..\\win.jpg"});
}

// The photo archive lands in the stage folder: an entry named like a scan,
// the case model file or a photograph already there replaces nothing. A
// local case model file newer than the server's then stays, and so does
// everything else of the case.
TEST_F(Downloads, ArchiveEntryNamedLikeAScanOrTheCaseFileReplacesNothing)
{
    // Local files that the archive tries to replace: a scan, a model file stamped newer than the
    // server's, and an existing photograph.
    WriteFile(Stage() / "u.stl", "local scan");
    WriteFile(Stage() / "m1001.ztm", "ZTM V2.5(250)@20240506120001\nlocal, newer");
    WriteFile(Stage() / "Right.jpg", "local right");
    ServerFile("1001/Data3/m1001.ztm", "ZTM V2.5(250)@20240506120000\nserver, older");
    const std::string zip = BuildZipArchive({{"Left.jpg", "server left"},
                                             {"u.stl", "evil scan"},
                                             {"m1001.ztm", "ZTM V2.5(250)\nevil, no stamp"},
                                             {"Right.jpg", "evil right"},
                                             {"Left.JPG", "evil"}});
    // Entries named like the scan, the model file, the existing Right.jpg, and Left.JPG (which
    // differs from the requested name only in letter case) are all skipped, reported together in
    // archive order.
    ASSERT_FALSE(zip.empty());
    service->SetOverride("photos", 200, zip, {{"X-Missing-Photos", ""}}, "application/zip");
    // GetModelFileName below shows that only the file name after the last slash of modelfile is
    // used.
    LaunchInfo info = Launch(Standard() + "&modelfile=srv/1001/Data3/m1001.ztm");
    // Right.jpg already exists from above, so Left is the only photograph asked for.
    for (const char* p : kAllPhotos)
        if (std::string(p) != "Left" && std::string(p) != "Right") WriteFile(Stage() / (std::string(p) + ".jpg"), "");
    EXPECT_TRUE(info.DownloadPhotos());
    EXPECT_EQ(ReadFile(Stage() / "Left.jpg"), "server left");
    EXPECT_EQ(ReadFile(Stage() / "u.stl"), "local scan");
    EXPECT_EQ(ReadFile(Stage() / "Right.jpg"), "local right");
    EXPECT_EQ(ui.Texts(),
              std::vector<std::string>{"图片压缩包中含有不是所需图片的文件，已跳过：u.stl, m1001.ztm, Right.jpg, Left.JPG"});
    // The local stamp 20240506120001 is newer than the server's 20240506120000, so the model file
    // is not fetched and no file request is made.
    EXPECT_TRUE(info.DownloadModelFile());
    EXPECT_EQ(ReadFile(Stage() / "m1001.ztm"), "ZTM V2.5(250)@20240506120001\nlocal, newer");
    EXPECT_TRUE(service->Requests("file").empty());
}

TEST_F(Downloads, MissingNamesTheServerInventsAreNotShown)
{
    const std::string zip = BuildZipArchive({{"Left.jpg", "x"}});
    // Only names among the ten known photographs reach the log; the invented "<script>" is
    // dropped.
    service->SetOverride("photos", 200, zip, {{"X-Missing-Photos", "<script>;Upper;"}}, "application/zip");
    LaunchInfo info = Launch(Standard());
    for (const char* p : kAllPhotos)
        if (std::string(p) != "Left" && std::string(p) != "Upper") WriteFile(Stage() / (std::string(p) + ".jpg"), "");
    const std::string logged = LoggedWarnings([&] { EXPECT_FALSE(info.DownloadPhotos()); });
    EXPECT_TRUE(ui.Texts().empty()) << ui.Texts().front();
    EXPECT_NE(logged.find("Upper"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("<script>"), std::string::npos) << logged;
}

// ---------------------------------------------------------------- jaw scans

TEST_F(Downloads, JawScansAreFetchedIntoTheStageFolder)
{
    // The scans are fetched in the order StlUrl lists them. The folder part of each path becomes
    // the folder query, and the progress ends at 100 with the last file's message.
    ServerFile("1001/Data3/u.stl", UpperScan());
    ServerFile("1001/Data3/l.stl", LowerScan());
    LaunchInfo info = Launch(Standard() + "&StlUrl=Data3/u.stl;Data3/l.stl");
    EXPECT_TRUE(info.DownloadStlFiles());
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(ReadFile(Stage() / "u.stl"), UpperScan());
    EXPECT_EQ(ReadFile(Stage() / "l.stl"), LowerScan());
    const auto requests = service->Requests("file");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/api/v1/cases/1001/files/u.stl");
    EXPECT_EQ(requests[0].Query("folder"), "Data3");
    EXPECT_EQ(requests[1].path, "/api/v1/cases/1001/files/l.stl");
    EXPECT_EQ(ZtProgressMgr::GetInstance().GetPos(counter), 100);
    EXPECT_EQ(ZtProgressMgr::GetInstance().GetMessage(counter), "正在下载 l.stl ");
}

TEST_F(Downloads, OnlyTheMissingJawScanIsFetched)
{
    ServerFile("1001/Data3/l.stl", LowerScan());
    LaunchInfo info = Launch(Standard() + "&StlUrl=Data3/u.stl;Data3/l.stl");
    // A readable local scan stands, so only the lower scan is requested.
    const std::string localUpper = ztstl::ToBinary(fixtures::Grid(4));
    WriteFile(Stage() / "u.stl", localUpper);
    EXPECT_TRUE(info.DownloadStlFiles());
    EXPECT_EQ(ReadFile(Stage() / "u.stl"), localUpper);
    const auto requests = service->Requests("file");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/api/v1/cases/1001/files/l.stl");
}

TEST_F(Downloads, SingleJawScanWithoutSemicolonIsRefusedSilently)
{
    // StlUrl must hold two paths separated by a semicolon; a single path is refused with no
    // request and no box.
    LaunchInfo info = Launch(Standard() + "&StlUrl=Data3/u.stl");
    EXPECT_FALSE(info.DownloadStlFiles());
    EXPECT_TRUE(service->Requests().empty());
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(Downloads, WithoutALaunchLinkNothingIsFetched)
{
    // An empty launch link gives every download nothing to fetch: each returns false quietly.
    LaunchInfo info = Launch("");
    EXPECT_FALSE(info.DownloadPhotos());
    EXPECT_FALSE(info.DownloadStlFiles());
    EXPECT_FALSE(info.DownloadModelFile());
    EXPECT_TRUE(service->Requests().empty());
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(Downloads, JawScanTheServerLacks)
{
    // The 404 for l.stl produces one box and leaves no l.stl behind.
    ServerFile("1001/Data3/u.stl", UpperScan());
    LaunchInfo info = Launch(Standard() + "&StlUrl=Data3/u.stl;Data3/l.stl");
    EXPECT_FALSE(info.DownloadStlFiles());
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"服务器不存在该文件，下载文件l.stl失败!"});
    EXPECT_FALSE(fs::exists(Stage() / "l.stl"));
}

TEST_F(Downloads, JawScanOfAStalledServerTimesOutAndLeavesNoPartialFile)
{
    service->Stop();
    StartService(1);
    // The first scan times out, and no partial or temporary file stays anywhere under the local
    // base.
    service->SetStall("file", std::chrono::seconds(20));
    ServerFile("1001/Data3/u.stl", "upper");
    LaunchInfo info = Launch(Standard() + "&StlUrl=Data3/u.stl;Data3/l.stl");
    EXPECT_FALSE(info.DownloadStlFiles());
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"下载文件 u.stl 失败，请检查网络连接!"});
    EXPECT_TRUE(FilesBelow(localBase).empty());
}

// An answer of status 200 that is no scan (the service's JSON error, a
// proxy's page) is not kept as the scan: the user is told which file and
// why, and the next launch fetches it again, which opens the case once the
// service answers with the scan.
TEST_F(Downloads, AnAnswerThatIsNoScanIsNotKeptAndTheNextLaunchFetchesItAgain)
{
    // Four answers that are not a whole scan. The truncated one is 150 of the tetrahedron's 284
    // bytes (84 + 50 × 4), so it ends inside the triangles.
    const struct
    {
        const char* name;
        std::string body;
    } answers[] = {
        {"JSON error", R"({"Code":500,"Message":"file service unavailable","Data":null})"},
        {"proxy page", "<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>"},
        {"truncated scan", UpperScan().substr(0, 150)},
        {"text scan cut short", TextScanCutShort()},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.name);
        // Each round starts without local files, boxes or recorded requests, so the rounds cannot
        // affect one another.
        std::filesystem::remove_all(localBase / "1001");
        ServerFile("1001/Data3/u.stl", answer.body);
        ServerFile("1001/Data3/l.stl", LowerScan());
        ui.Clear();
        service->ClearRequests();
        LaunchInfo first = Launch(Standard() + "&StlUrl=Data3/u.stl;Data3/l.stl");
        EXPECT_FALSE(first.DownloadStlFiles());
        ASSERT_EQ(ui.Texts().size(), 1u);
        // Only the message's prefix is fixed; the reason after the colon differs per answer.
        EXPECT_EQ(ui.Texts()[0].rfind("服务器发来的文件 u.stl 不是可读取的STL模型，未保存，下载失败：", 0), 0u) << ui.Texts()[0];
        EXPECT_FALSE(fs::exists(Stage() / "u.stl"));
        EXPECT_EQ(FilesBelow(Stage()), std::vector<std::string>{}) << "no temporary file stays either";

        // The service mended: the second launch fetches both scans.
        ServerFile("1001/Data3/u.stl", UpperScan());
        ui.Clear();
        LaunchInfo second = Launch(Standard() + "&StlUrl=Data3/u.stl;Data3/l.stl");
        // The refused scan was not kept, so the second launch fetches it again and now succeeds.
        EXPECT_TRUE(second.DownloadStlFiles());
        EXPECT_TRUE(ui.Boxes().empty());
        EXPECT_EQ(ReadFile(Stage() / "u.stl"), UpperScan());
        EXPECT_EQ(ReadFile(Stage() / "l.stl"), LowerScan());
    }
}

// A scan kept by an earlier run that does not read whole (an answer an
// older version kept, a text scan cut short whose head looks right) is
// fetched again instead of being skipped for ever.
TEST_F(Downloads, AKeptScanThatDoesNotReadIsFetchedAgain)
{
    // A kept file that does not read whole is fetched again. The readable l.stl is not, so exactly
    // one file request is expected.
    const struct
    {
        const char* name;
        std::string kept;
        std::string served;
    } rows[] = {
        {"JSON error", R"({"Code":500,"Message":"file service unavailable"})", UpperScan()},
        {"text scan cut short", TextScanCutShort(), TextScan()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(localBase / "1001");
        service->ClearRequests();
        ui.Clear();
        ServerFile("1001/Data3/u.stl", row.served);
        ServerFile("1001/Data3/l.stl", LowerScan());
        WriteFile(Stage() / "u.stl", row.kept);
        WriteFile(Stage() / "l.stl", LowerScan());
        LaunchInfo info = Launch(Standard() + "&StlUrl=Data3/u.stl;Data3/l.stl");
        EXPECT_TRUE(info.DownloadStlFiles());
        EXPECT_TRUE(ui.Boxes().empty());
        EXPECT_EQ(ReadFile(Stage() / "u.stl"), row.served);
        const auto requests = service->Requests("file");
        ASSERT_EQ(requests.size(), 1u) << "the scan that reads is not fetched again";
        EXPECT_EQ(requests[0].path, "/api/v1/cases/1001/files/u.stl");
    }
}

// An answer whose declared length (Content-Length) passes the bound is
// refused from its header: nothing of it is written, and the launch does not
// wait for a body that would fill the disk.
TEST_F(Downloads, AScanWhoseDeclaredLengthPassesTheBoundIsRefusedFromTheHeader)
{
    // Declares one byte more than the reader's bound, then sends the body one byte a second. The
    // refusal must come from the header alone, before any body arrives.
    ServerFile("1001/Data3/l.stl", LowerScan());
    // Headers only, then one byte a second: the old way waited for it all.
    service->SetTrickle("file", std::chrono::milliseconds(1000), "", ztstl::kMaxFileBytes + 1);
    LaunchInfo info = Launch(Standard() + "&StlUrl=Data3/u.stl;Data3/l.stl");
    EXPECT_FALSE(info.DownloadStlFiles());
    // The message states the bound in bytes, taken from ztstl::kMaxFileBytes.
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"服务器发来的文件 u.stl 超过了可读取的STL文件的上限 " +
                                                   std::to_string(ztstl::kMaxFileBytes) + " 字节，未保存，下载失败!"});
    EXPECT_EQ(FilesBelow(Stage()), std::vector<std::string>{});
}

// A binary scan is allowed the bytes its triangle count asks for (84 + 50
// per triangle), not the far larger bound of a text scan: an answer that
// runs on past them is refused as soon as it does, whether or not it
// declared its length.
TEST_F(Downloads, ABinaryScanMayNotRunPastItsTriangleCount)
{
    // The scan is longer than a head, so its bound of 84 + 50 per triangle is known before its end
    // arrives. The trailing spaces then push past that bound.
    const std::string scan = ztstl::ToBinary(fixtures::Grid(8));
    ASSERT_GT(scan.size(), ztstl::kHeadBytes) << "the bound is read from the head, before the scan has ended";
    const struct
    {
        const char* name;
        std::uint64_t declared;  // 0: sent in chunks
    } rows[] = {{"in chunks", 0}, {"declared longer", ztstl::kMaxFileBytes - 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(localBase / "1001");
        ui.Clear();
        // The scan, then a space every millisecond for ever.
        service->SetTrickle("file", std::chrono::milliseconds(1), scan, row.declared);
        LaunchInfo info = Launch(Standard() + "&StlUrl=Data3/u.stl;Data3/l.stl");
        EXPECT_FALSE(info.DownloadStlFiles());
        // The number in the message is the scan's own size, which equals the bound its triangle
        // count sets.
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{"服务器发来的文件 u.stl 长于其文件头的三角形数所定的 " +
                                                       std::to_string(scan.size()) + " 字节，未保存，下载失败!"});
        EXPECT_EQ(FilesBelow(Stage()), std::vector<std::string>{});
    }
}

// The bound a file's head sets: a binary scan's triangle count, else the
// reader's bound for any file.
TEST(StlFileBound, FollowsABinaryScansTriangleCount)
{
    // FileBoundFromHead(head, declared) reads the triangle count of a binary head. It gives 84 +
    // 50 per triangle, capped at kMaxTriangles; anything else gets kMaxFileBytes.
    const std::string binary = ztstl::ToBinary(fixtures::Grid(8));
    const std::string text = TextScan();
    const std::uint64_t n = std::uint64_t(fixtures::Grid(8).GetFaceCount());
    const std::uint64_t tooMany = std::uint64_t(ztstl::kMaxTriangles) + 1;
    std::string hostile = binary.substr(0, ztstl::kHeadBytes);
    // Overwrites the four-byte triangle count at offset 80 with the first four bytes of tooMany.
    std::memcpy(hostile.data() + 80, &tooMany, 4);
    const struct
    {
        const char* name;
        std::string head;
        std::uint64_t declared;
        std::uint64_t bound;
    } rows[] = {
        {"binary", binary.substr(0, ztstl::kHeadBytes), 0, 84 + 50 * n},
        {"binary, declared longer", binary.substr(0, ztstl::kHeadBytes), 1u << 30, 84 + 50 * n},
        {"binary shorter than a head", ztstl::ToBinary(fixtures::Tetrahedron()), 0, 84 + 50 * 4},
        {"binary of more triangles than the reader takes", hostile, 0,
         84 + 50 * std::uint64_t(ztstl::kMaxTriangles)},
        {"text", text.substr(0, ztstl::kHeadBytes), 0, ztstl::kMaxFileBytes},
        {"no scan", "<html>502</html>", 0, ztstl::kMaxFileBytes},
    };
    // A declared length of 1 << 30 does not raise a binary scan's bound, and text or non-scan
    // heads get the reader's general bound.
    for (const auto& row : rows) EXPECT_EQ(ztstl::FileBoundFromHead(row.head, row.declared), row.bound) << row.name;
}

// A scan download stops at the largest file the STL reader takes: an endless
// or oversized answer never fills the disk, and nothing of it is kept.
TEST_F(Downloads, AScanDownloadStopsAtTheLargestFileTheReaderTakes)
{
    ServerFile("1001/Data3/l.stl", LowerScan());
    // u.stl is 64 KiB of spaces. With the bound lowered to 16384 it is refused, and nothing is
    // kept.
    ServerFile("1001/Data3/u.stl", std::string(64 * 1024, ' '));
    LaunchInfo info = Launch(Standard() + "&StlUrl=Data3/u.stl;Data3/l.stl");
    EXPECT_EQ(info.maxScanBytes, ztstl::kMaxFileBytes) << "the bound of every launch is the reader's";
    info.maxScanBytes = 16 * 1024;  // the reader's bound, scaled down for the test
    EXPECT_FALSE(info.DownloadStlFiles());
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_EQ(ui.Texts()[0], "服务器发来的文件 u.stl 超过了可读取的STL文件的上限 16384 字节，未保存，下载失败!");
    EXPECT_EQ(FilesBelow(Stage()), std::vector<std::string>{});
}

// ---------------------------------------------------------------- case model file

class ModelDownload : public Downloads
{
protected:
    // Every model test starts with a server file stamped 20240506120000.
    void SetUp() override
    {
        Downloads::SetUp();
        ServerFile("1001/Data3/m1001.ztm", "ZTM V2.5(250)@20240506120000\nserver body");
    }
    LaunchInfo ModelLaunch() { return Launch(Standard() + "&modelfile=srv/1001/Data3/m1001.ztm"); }
};

TEST_F(ModelDownload, MissingLocalFileIsFetched)
{
    LaunchInfo info = ModelLaunch();
    // Without a local file, the stamp is queried first and then the file is fetched once.
    EXPECT_TRUE(info.DownloadModelFile());
    EXPECT_EQ(info.GetModelFileName(), "m1001.ztm");
    EXPECT_EQ(ReadFile(Stage() / "m1001.ztm"), "ZTM V2.5(250)@20240506120000\nserver body");
    ASSERT_EQ(service->Requests("stamp").size(), 1u);
    EXPECT_EQ(service->Requests("stamp")[0].path, "/api/v1/cases/1001/files/m1001.ztm/stamp");
    EXPECT_EQ(service->Requests("stamp")[0].Query("folder"), "Data3");
    EXPECT_EQ(service->Requests("file").size(), 1u);
}

// Stamps compare as numbers. Here 9 is older than 20240506120000, and a leading zero gives the
// same number; a missing or non-numeric stamp counts as older, so it is fetched.
TEST_F(ModelDownload, StampsAreComparedAsNumbers)
{
    struct Row
    {
        std::string local;  // first line of the local file
        bool fetched;
    };
    const Row rows[] = {
        {"ZTM V2.5(250)@20240506120000", false},  // equal
        {"ZTM V2.5(250)@20240506120001", false},  // local newer
        {"ZTM V2.5(250)@9", true},                // as text "9" > "2...", as numbers older
        {"ZTM V2.5(250)@020240506120000", false}, // leading zero, same number
        {"ZTM V2.5(250)", true},                  // no stamp
        {"ZTM V2.5(250)@abc", true},              // no number
    };
    for (const Row& row : rows) {
        service->ClearRequests();
        WriteFile(Stage() / "m1001.ztm", row.local + "\nlocal body");
        LaunchInfo info = ModelLaunch();
        // Returns true whether or not the file was fetched.
        EXPECT_TRUE(info.DownloadModelFile()) << row.local;
        EXPECT_EQ(service->Requests("file").size(), row.fetched ? 1u : 0u) << row.local;
        EXPECT_EQ(ReadFile(Stage() / "m1001.ztm").find("server body") != std::string::npos, row.fetched) << row.local;
    }
}

TEST(ModelStamp, IsNewerStampTable)
{
    // IsNewerStamp(a, b) is true only when a reads as a number greater than b.
    EXPECT_TRUE(LaunchInfo::IsNewerStamp("10", "9"));
    EXPECT_FALSE(LaunchInfo::IsNewerStamp("9", "10"));
    EXPECT_FALSE(LaunchInfo::IsNewerStamp("", ""));
    // An empty first stamp is never newer; a numeric one beats an empty second.
    EXPECT_FALSE(LaunchInfo::IsNewerStamp("", "5"));
    EXPECT_TRUE(LaunchInfo::IsNewerStamp("1", ""));
    EXPECT_FALSE(LaunchInfo::IsNewerStamp("x1", ""));
    // Thirty digits exceed 64-bit integers, yet the comparison still orders them correctly.
    EXPECT_TRUE(LaunchInfo::IsNewerStamp("123456789012345678901234567890", "123456789012345678901234567889"));
    EXPECT_FALSE(LaunchInfo::IsNewerStamp("007", "7"));
    // Surrounding space and carriage return do not stop " 8\r" reading as 8.
    EXPECT_TRUE(LaunchInfo::IsNewerStamp(" 8\r", "7"));
}

TEST_F(ModelDownload, ServerWithoutAStampNeverOverwrites)
{
    // When neither file has a stamp, the local file is never overwritten and no file request is
    // made.
    ServerFile("1001/Data3/m1001.ztm", "ZTM V2.5(250)\nserver body");
    WriteFile(Stage() / "m1001.ztm", "ZTM V2.5(250)\nlocal body");
    LaunchInfo info = ModelLaunch();
    EXPECT_TRUE(info.DownloadModelFile());
    EXPECT_TRUE(service->Requests("file").empty());
    EXPECT_EQ(ReadFile(Stage() / "m1001.ztm"), "ZTM V2.5(250)\nlocal body");
}

TEST_F(ModelDownload, ModelFileNameWithoutSeparatorIsAnError)
{
    // A modelfile without a separator fails to parse: one box, no request.
    LaunchInfo info = Launch(Standard() + "&modelfile=m1001.ztm");
    EXPECT_FALSE(info.DownloadModelFile());
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"解析模型文件错误，下载失败!"});
    EXPECT_TRUE(service->Requests().empty());
}

TEST_F(ModelDownload, FailedTransferKeepsTheLocalFile)
{
    // Local stamp 1 is older than the server's, so a fetch is tried. The 500 answer leaves the
    // local file untouched.
    WriteFile(Stage() / "m1001.ztm", "ZTM V2.5(250)@1\nlocal body");
    service->SetOverride("file", 500, "{}");
    LaunchInfo info = ModelLaunch();
    EXPECT_FALSE(info.DownloadModelFile());
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"服务器不存在该文件，下载模板文件失败，请重新下载!"});
    EXPECT_EQ(ReadFile(Stage() / "m1001.ztm"), "ZTM V2.5(250)@1\nlocal body");
}

// Each failure of a started transfer is told for what it was.
TEST_F(Downloads, RedirectIsToldAsARedirectNotAsAMissingFile)
{
    // The 302 is not followed; the message names the status, and nothing is written locally.
    service->SetOverride("file", 302, "", {{"Location", "http://127.0.0.1:1/elsewhere"}});
    LaunchInfo info = Launch(Standard() + "&StlUrl=Data3/u.stl;Data3/l.stl");
    EXPECT_FALSE(info.DownloadStlFiles());
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"服务器要求跳转到其他地址（状态 302），程序不跟随跳转，下载文件 u.stl 失败!"});
    EXPECT_TRUE(FilesBelow(localBase).empty());
}

// A download that arrives but cannot be written here (the target is taken by
// a folder) is a problem of this machine, not of the network.
TEST_F(Downloads, LocalWriteFailureIsNotBlamedOnTheNetwork)
{
    // A folder sits where the model file must go, so the write fails after the transfer. The
    // message points at the disk, not the network.
    fs::create_directories(Stage() / "m1001.ztm");  // the arriving file cannot take this name
    ServerFile("1001/Data3/m1001.ztm", "ZTM V2.5(250)@5\nserver");
    LaunchInfo info = Launch(Standard() + "&modelfile=srv/1001/Data3/m1001.ztm");
    EXPECT_FALSE(info.DownloadModelFile());
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"保存模型文件失败，请检查磁盘空间和文件夹的写入权限!"});

    // The same holds for the photo archive. The second message is the last of the two boxes, so
    // back() reads it.
    fs::create_directories(Stage() / "pic.zip");
    ServerFile("1001/Data3/Left.jpg", "l");
    LaunchInfo photos = Launch(Standard());
    EXPECT_FALSE(photos.DownloadPhotos());
    EXPECT_EQ(ui.Texts().back(), "保存图片失败，请检查磁盘空间和文件夹的写入权限!");
}

// Without the server's stamp nobody knows whether the local case model file
// is current: the user is told instead of the download being skipped
// silently. A server that has no such file (404) is no failure.
TEST_F(Downloads, FailedStampQueryIsTold)
{
    // A failed stamp query skips the download and leaves the local file, with a box telling the
    // user.
    WriteFile(Stage() / "m1001.ztm", "ZTM V2.5(250)@5\nlocal");
    service->SetOverride("stamp", 500, "{}");
    LaunchInfo info = Launch(Standard() + "&modelfile=srv/1001/Data3/m1001.ztm");
    EXPECT_FALSE(info.DownloadModelFile());
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"查询服务器上模型文件的版本失败，未下载模型文件，请检查网络连接!"});
    EXPECT_TRUE(service->Requests("file").empty());
    EXPECT_EQ(ReadFile(Stage() / "m1001.ztm"), "ZTM V2.5(250)@5\nlocal");

    // Without overrides the server answers 404 for the stamp. That gives true and adds no box, so
    // the count stays 1.
    service->ClearOverrides();  // the server has no m1001.ztm: 404
    LaunchInfo none = Launch(Standard() + "&modelfile=srv/1001/Data3/m1001.ztm");
    EXPECT_TRUE(none.DownloadModelFile());
    EXPECT_EQ(ui.Texts().size(), 1u);
}

// One bad case number in the launch link is told once, not by every download.
TEST_F(Downloads, BadCaseNumberIsToldOnce)
{
    // An invalid ID produces one box for all four downloads and no request at all.
    LaunchInfo info = Launch("ID=..&phase=Data3&StlUrl=Data3/u.stl;Data3/l.stl&modelfile=s/m1.ztm&Token=" +
                             std::string(kToken));
    info.DownloadPatientInfo();
    info.DownloadPhotos();
    info.DownloadStlFiles();
    info.DownloadModelFile();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"启动链接中的 ID 不是有效的文件或文件夹名称，已拒绝：.."});
    EXPECT_TRUE(service->Requests().empty());
}

// ---------------------------------------------------------------- hostile launch values

struct HostileValue
{
    const char* name;
    std::string pairs;  // added to a valid launch link
    std::string message;
};

void PrintTo(const HostileValue& c, std::ostream* os)
{
    *os << c.name;
}

class HostileLaunchValues : public Downloads, public ::testing::WithParamInterface<HostileValue>
{
};

TEST_P(HostileLaunchValues, AreRefusedWithAMessageAndNothingLeavesTheCaseFolder)
{
    ServerFile("1001/Data3/u.stl", UpperScan());
    ServerFile("1001/Data3/l.stl", LowerScan());
    ServerFile("1001/Data3/m1001.ztm", "ZTM V2.5(250)@5\n");
    LaunchInfo info = Launch("ID=1001&phase=Data3&StlUrl=Data3/u.stl;Data3/l.stl&modelfile=s/m1001.ztm&Token=" +
                             std::string(kToken) + "&" + GetParam().pairs);
    info.DownloadPatientInfo();
    info.DownloadPhotos();
    info.DownloadStlFiles();
    info.DownloadModelFile();
    const auto texts = ui.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), GetParam().message), texts.end())
        << "messages: " << ::testing::PrintToString(texts);
    // Nothing was written outside the local base folder, and nothing under it
    // outside the case folder.
    for (const std::string& f : FilesBelow(temp.Path()))
        EXPECT_TRUE(f.rfind("server/", 0) == 0 || f.rfind("local/1001/", 0) == 0 || f == "ServerConfig.xml") << f;
}

// The expected texts show each rejected value with its forward slashes turned into backslashes.
// Values reached through picfile are reported under phase, using the last component of picfile.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileLaunchValues,
    ::testing::Values(
        HostileValue{"IdClimbsOut", "ID=..", "启动链接中的 ID 不是有效的文件或文件夹名称，已拒绝：.."},
        HostileValue{"IdWithSeparator", "ID=../../etc", "启动链接中的 ID 不是有效的文件或文件夹名称，已拒绝：..\\..\\etc"},
        HostileValue{"IdAbsolute", "ID=/etc", "启动链接中的 ID 不是有效的文件或文件夹名称，已拒绝：\\etc"},
        HostileValue{"IdWithDrive", "ID=C:", "启动链接中的 ID 不是有效的文件或文件夹名称，已拒绝：C:"},
        HostileValue{"PhaseClimbsOut", "phase=..", "启动链接中的 phase 不是有效的文件或文件夹名称，已拒绝：.."},
        HostileValue{"PhaseWithBackslash", "phase=a\\..\\..", "启动链接中的 phase 不是有效的文件或文件夹名称，已拒绝：a\\\\..\\\\.."},
        HostileValue{"PicfileClimbsOut", "picfile=x/..", "启动链接中的 phase 不是有效的文件或文件夹名称，已拒绝：.."},
        HostileValue{"PicfileEmptyStage", "picfile=x/", "启动链接中的 phase 不是有效的文件或文件夹名称，已拒绝："},
        HostileValue{"StlUrlClimbsOut", "StlUrl=../../u.stl;Data3/l.stl",
                     "启动链接中的 StlUrl 不是有效的文件路径，已拒绝：..\\..\\u.stl"},
        HostileValue{"StlUrlWithDrive", "StlUrl=E:/cases/u.stl;Data3/l.stl",
                     "启动链接中的 StlUrl 不是有效的文件路径，已拒绝：E:\\cases\\u.stl"},
        HostileValue{"StlUrlAbsolute", "StlUrl=Data3/u.stl;/etc/l.stl",
                     "启动链接中的 StlUrl 不是有效的文件路径，已拒绝：\\etc\\l.stl"},
        HostileValue{"StlUrlNameDotDot", "StlUrl=Data3/..;Data3/l.stl",
                     "启动链接中的 StlUrl 不是有效的文件路径，已拒绝：Data3\\.."},
        HostileValue{"ModelFileDotDot", "modelfile=a/..", "启动链接中的 modelfile 不是有效的文件或文件夹名称，已拒绝：.."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
