// Writes the seed corpora of the fuzz targets: small sound inputs made with
// the program's own writers, so that fuzzing starts from files the readers
// take. scripts/fuzz --seeds runs it; the corpora are kept in the sources.
//
//   fuzz_make_seeds <corpus folder>
#include <zip.h>

#include <cmath>
#include <deque>
#include <fstream>
#include <iostream>

#include "CutLineAutosave.h"
#include "FuzzSupport.h"
#include "PatientRecord.h"
#include "TeethCutStuff.h"
#include "ZtAiSegExchange.h"
#include "ZtFileVersionMgr.h"
#include "ZtReadWriteFile.h"
#include "ZtStl.h"

namespace fs = std::filesystem;

namespace {

// The corpus folder from the command line; it must be set before any of the seed functions run,
// since Put writes under it.
fs::path g_root;

// Each seed is one file named by its target and its own name, written below g_root by
// fuzz::PutSeed.
void Put(const std::string& target, const std::string& name, const std::string& bytes)
{
    fuzz::PutSeed(g_root, target, name, bytes);
}

// A closed shell of four vertices and four triangles, small enough to keep every seed built from
// it short.
ZtMesh Tetrahedron()
{
    ZtMesh m;
    m.SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}});
    return m;
}

void StlSeeds()
{
    Put("stl", "binary", ztstl::ToBinary(Tetrahedron()));
    // A binary STL whose header starts with the word that opens ASCII files, so a reader that
    // judges the format by the first bytes is led the wrong way.
    std::string solidHeader = ztstl::ToBinary(Tetrahedron());
    solidHeader.replace(0, 5, "solid");
    Put("stl", "binary-solid-header", solidHeader);
    // Keeps the 80-byte header, the 4-byte triangle count and one 50-byte triangle record (134
    // bytes), then raises the count, so the file claims far more triangles than it holds.
    std::string hugeCount = ztstl::ToBinary(Tetrahedron()).substr(0, 84 + 50);
    hugeCount.replace(80, 4, "\xff\xff\xff\xff");  // declares four thousand million triangles
    Put("stl", "huge-count", hugeCount);
    // Two ASCII facets; the second has a zero normal and coordinates written with a plus sign, an
    // exponent, a negative zero and a decimal point.
    Put("stl", "ascii",
        "solid two\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n   vertex 1 1 0\n"
        "  endloop\n endfacet\n facet normal 0 0 0\n  outer loop\n   vertex 0 0 0\n   vertex +1.0E0 1 -0\n"
        "   vertex 0 1 0.0\n  endloop\n endfacet\nendsolid two\n");
}

// A small whole case: two jaws, a dentition, a tooth with its cut line, a
// gum, references, a patient record and a view.
void CaseSeeds()
{
    ZtModel model;
    // fuzz::BuildRecordCase provides the jaws; a tooth list and one tooth on the upper jaw are
    // added to it.
    fuzz::BuildRecordCase(model);
    ZtJaw* upper = model.GetJaw(true);
    model.AddEntity(new ZtToothList(upper));
    auto* tooth = new ZtTooth;
    tooth->CopyGeometry(Tetrahedron());
    tooth->SetParent(upper);
    tooth->SetFDI(ZtFDI(11));
    tooth->SetToothKind(TOOTH_KIND_NORMAL);
    // Eight border ids with the first one marked as an anchor give the tooth a cut line in the
    // upper jaw.
    ZtCutLine line(upper, ZtPoint(1, 1, 0), ZtVector(0, 0, 18));
    line.SetBorderVtx({11, 12, 13, 23, 33, 32, 31, 21});
    line.SetBorderVtxType(0, ZT_PT_ANCHOR);
    tooth->SetCutLine(line);
    model.AddEntity(tooth);
    auto* gum = new ZtGum;
    gum->CopyGeometry(Tetrahedron());
    gum->SetParent(upper);
    model.AddEntity(gum);
    model.GetPatientInfo().SetPatientNum("1001");
    model.GetPatientInfo().SetName("张三");
    auto& versions = ZtFileVersionMgr::GetInstance();
    // The case is written twice, with the latest case-model version tag and with tag 200; both
    // envelopes become seeds, the bare body only for the latest tag.
    for (int tag : {versions.GetLatestVersionTag(ZT_FILE_CASE_MODEL), 200}) {
        ZtReadWriteFile writer(&model);
        std::string bytes, body;
        writer.SerializeZTM(bytes, tag);
        Put("case_envelope", "case-" + std::to_string(tag), bytes);
        int t = tag;
        writer.SerializeBody(body, t);
        if (tag != 200) Put("case_body", "case-" + std::to_string(tag), body);
    }
    // Faults once found: a supernumerary tooth number that overflows its id,
    // and a tooth line naming no jaw with ids of a bigger jaw than the tooth's.
    tooth->SetFDI(ZtFDI(2147483647, 5, 1));
    {
        ZtReadWriteFile writer(&model);
        std::string body;
        int t = -1;
        // A tag of -1 is passed to SerializeBody for the bodies written after the loop.
        writer.SerializeBody(body, t);
        Put("case_body", "fdi-overflow", body);
    }
    // The tooth is moved to the lower jaw and given a cut line with no jaw, whose border ids are
    // 50, 60 and 99.
    tooth->SetFDI(ZtFDI(31));
    tooth->SetParent(model.GetJaw(false));
    ZtCutLine loose(nullptr, ZtPoint(), ZtVector(0, 0, 18));
    loose.SetBorderVtx({50, 60, 99});
    tooth->SetCutLine(loose);
    {
        ZtReadWriteFile writer(&model);
        std::string body;
        int t = -1;
        writer.SerializeBody(body, t);
        Put("case_body", "line-of-another-jaw", body);
    }
    // The model is cleared before it goes out of scope, after every writer has run.
    model.Clear();
}

void CutLineSeeds()
{
    ZtModel model;
    fuzz::BuildRecordCase(model);
    ZtJaw* upper = model.GetJaw(true);
    ZtJaw* lower = model.GetJaw(false);
    const int n = fuzz::kUpperGrid;
    // Lists the vertex ids around a rectangle of a row-major grid (id = row * grid + column):
    // along the first row, up the last column, back along the last row, and down the first column,
    // stopping short of the start. For a grid 10 wide and corners (1,1) and (3,3) this gives 11,
    // 12, 13, 23, 33, 32, 31, 21, so each corner appears once.
    auto loop = [](int grid, int i0, int j0, int i1, int j1) {
        std::vector<int> ids;
        for (int i = i0; i <= i1; ++i) ids.push_back(j0 * grid + i);
        for (int j = j0 + 1; j <= j1; ++j) ids.push_back(j * grid + i1);
        for (int i = i1 - 1; i >= i0; --i) ids.push_back(j1 * grid + i);
        for (int j = j1 - 1; j > j0; --j) ids.push_back(j * grid + i0);
        return ids;
    };
    // Builds one cut-line holder for the reference tooth fdi on the given jaw, with a downward
    // direction, an anchor at its first border vertex, its closed flag and its faces; the
    // unique_ptr owns it.
    auto make = [&](int fdi, ZtJaw* jaw, std::vector<int> ids, std::vector<int> faces, bool closed) {
        auto s = std::make_unique<TeethCutStuff>(model.GetReferences().Get(fdi), jaw, ZtVertex(),
                                                 ZtVector(0, 0, -1));
        s->SetModel(&model);
        s->GetCutLine()->SetBorderVtx(ids);
        s->GetCutLine()->SetBorderVtxType(0, ZT_PT_ANCHOR);
        s->SetClosed(closed);
        s->SetFaceIds(faces);
        return s;
    };
    auto t11 = make(11, upper, loop(n, 1, 1, 3, 3), {20, 21, 22}, true);
    auto t12 = make(12, upper, loop(n, 5, 1, 7, 3), {}, true);
    // The lower jaw's line uses the lower grid width and is left open.
    auto t31 = make(31, lower, loop(fuzz::kLowerGrid, 0, 0, 2, 2), {}, false);
    // The first list takes upper-jaw holders and the second lower-jaw ones, as in this seed; the
    // second seed has an empty lower list.
    Put("cutline_autosave", "three-lines", ztseg::SerializeCutLineAutosave({t11.get(), t12.get()}, {t31.get()}));
    Put("cutline_autosave", "one-line", ztseg::SerializeCutLineAutosave({t11.get()}, {}));
    // A line of the upper jaw recorded for the lower jaw's tooth.
    auto wrong = make(31, upper, loop(n, 5, 5, 8, 8), {}, true);
    // Here the lists are crossed: a lower-jaw tooth number on an upper-jaw line in the first list,
    // and an upper-jaw tooth in the second.
    Put("cutline_autosave", "wrong-jaw", ztseg::SerializeCutLineAutosave({wrong.get()}, {t12.get()}));
}

void LaunchSeeds()
{
    // Every key the link reader may look for, with a percent-encoded value that also uses '+' for
    // a space.
    Put("launch_link", "full",
        "webvarnello://ID=1001&phase=Data3&picfile=E:/pics/1001/Data2&Token=tok-3f9a&StlUrl=Data3/u.stl;Data3/l.stl"
        "&modelfile=srv/1001/Data3/m1001.ztm&DemandBillNo=D9&DesginBillNo=G7&BillNo=B8&UserID=u1&PrescriptionId=42"
        "&operationstyle=6&patientname=%E5%BC%A0+%E4%B8%89&patientsex=m&patientbirday=1990-01-01&Nationality=2");
    // Backslash paths that climb with "..", a CR LF inside a value, a value that holds '=', empty
    // pairs and a pair with an empty key.
    Put("launch_link", "hostile", "WebHollin://ID=..&phase=a\\..\\..&Token=x\r\nX-Injected: 1&picfile=x/&name=a=b&&=");
    // Another scheme and a single key.
    Put("launch_link", "short", "webother://ID=5");
}

void ServerConfigSeeds()
{
    // Two servers: the second carries a nationality, a default mark and its own upload endpoint,
    // while only the first has timeouts and the extra paths.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ServerConfig>\n"
        "  <Server name=\"main\" url=\"https://cases.example.com:8443/api/v1\">\n"
        "    <HttpUpload serverFolder=\"/cases/\"/>\n"
        "    <SendZTMDataToWeb url=\"https://portal.example.com/notify\"/>\n"
        "    <ToothGap path=\"/api/v1/toothgap\"/>\n"
        "    <Timeouts connect=\"10\" stall=\"30\" total=\"1800\"/>\n"
        "  </Server>\n"
        "  <Server name=\"intl\" nationality=\"2\" url=\"http://127.0.0.1:8080/api\" default=\"1\">\n"
        "    <HttpUpload endpoint=\"http://upload.example.com/up\"/>\n"
        "  </Server>\n</ServerConfig>\n";
    // The target's input is a launch link, a NUL byte and then the XML; the second seed gives an
    // empty link.
    Put("server_config", "two-servers", std::string("webvarnello://ID=1&Nationality=2") + '\0' + xml);
    Put("server_config", "no-link", std::string(1, '\0') + xml);
    // The patient-record XML file goes through the same target.
    const fs::path patient = fuzz::Scratch() / "patient.XML";
    // The patient file is written to the scratch folder by the program's own writer and read back
    // whole; if writing fails there is no seed.
    if (WritePatientXml(patient, {"10001", "张三", "女", "2010/05/17", 3})) {
        std::ifstream in(patient, std::ios::binary);
        Put("server_config", "patient-record",
            std::string(1, '\0') + std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
}

void ZipSeeds()
{
    const fs::path file = fuzz::Scratch() / "seed.zip";
    int err = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // An accepted photo name, a file of another name, a name that climbs out of the folder with
    // "..", an accepted name inside a subfolder, and a folder entry.
    const std::pair<const char*, const char*> entries[] = {
        {"Left.jpg", "\xff\xd8 left"}, {"u.stl", "a scan"}, {"../escape.jpg", "x"}, {"sub/Upper.jpg", "y"}, {"folder/", ""}};
    // A deque keeps the strings where they are as it grows, so the pointers handed to libzip stay
    // valid until zip_close.
    static std::deque<std::string> keep;  // the sources read the bytes when the archive closes
    for (const auto& [name, content] : entries) {
        keep.emplace_back(content);
        // Names ending in '/' are added as folder entries with that slash cut off and get no
        // content.
        if (std::string(name).back() == '/') {
            zip_dir_add(z, std::string(name).substr(0, std::string(name).size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // The last argument 0 tells libzip not to free the buffer, which stays owned by keep.
        zip_source_t* src = zip_source_buffer(z, keep.back().data(), keep.back().size(), 0);
        // ZIP_FL_OVERWRITE replaces an earlier entry of the same name instead of failing.
        zip_file_add(z, name, src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    }
    // The archive is written out by zip_close and then read back whole as the seed.
    zip_close(z);
    std::ifstream in(file, std::ios::binary);
    Put("zip", "photos", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

void SettingsSeeds()
{
    // Sound settings: a comment line, a value with spaces around a non-ASCII path, and a number
    // with decimals.
    Put("settings", "sound",
        "; Varnello settings\n[AutoSaveSettings]\nAutoSaveInterval=10\n[GeneralSettings]\nServerPath= /srv/病例 \n"
        "WizardMode=1\n[TeethCut]\nCutToothDeep=0.96\n");
    // CR LF line ends, bytes that are not valid UTF-8, a line without '=', a section header with
    // no closing bracket, and a number that does not parse.
    Put("settings", "damaged",
        "[GeneralSettings]\r\nServerPath=\xff\xfe\r\nWizardMode=0\r\ngarbage\r\n[Broken\r\nx=1\r\n[TeethCut]\r\n"
        "CutToothDeep=abc\r\n");
}

void JsonSeeds()
{
    // The tooth gap is a JSON string that itself holds an array, with a null id and a bare number
    // among the objects.
    Put("json_answers", "tooth-gap",
        R"({"Code":200,"Data":{"ToothGap":"[{\"id\":\"11\",\"value\":\"0.2\"},{\"id\":null,\"value\":\"1\"},3]"}})");
    Put("json_answers", "patient",
        R"({"Code":200,"Data":{"PatientName":"张三","PatientBirthday":"1990-01-01T00:00:00","PatientSex":1}})");
    Put("json_answers", "update", R"({"Code":200,"Data":{"NeedUpdate":false,"Version":"1.2.0.0","Stamp":20240506}})");
    // Nesting 80 levels deep, and in the next seed 1100 levels, to test how deep the reader goes.
    Put("json_answers", "deep", std::string(80, '[') + std::string(80, ']'));
    Put("json_answers", "deep-1100", std::string(1100, '[') + std::string(1100, ']'));
    // Block and line comments around the members, with a null Data.
    Put("json_answers", "comment", "/* c */ {\"Code\": 500, // x\n \"Data\": null}");
}

}  // namespace

void AiAnswerSeeds()
{
    // Two teeth of the segmentation program's answer, written by its writer.
    ztai::JawAnswer answer;
    // Four face labels, three of them naming teeth, and two outlines: one of 30 points and one of
    // only 2 points with large and tiny coordinates.
    answer.faceLabels = {0, 1, 1, 16};
    std::vector<ZtPoint> ring;
    // 0.2094 is close to 2π/30, so the 30 points go once around a circle of radius 5 at height
    // 1.5.
    for (int i = 0; i < 30; ++i) ring.emplace_back(5 * std::cos(i * 0.2094), 5 * std::sin(i * 0.2094), 1.5);
    answer.outlines[1] = ring;
    answer.outlines[16] = {ZtPoint(1, 2, 3), ZtPoint(-1e3, 0.5, 2e-7)};
    // Seven landmarks for label 1.
    answer.landmarksByLabel[1] = {ZtPoint(0, 0, 2), ZtPoint(0, 0, 1), ZtPoint(-1, 0, 2), ZtPoint(0, 0, 3),
                                  ZtPoint(1, 0, 2), ZtPoint(0, 1, 2), ZtPoint(0, -1, 2)};
    // The answer is written beside "u.stl" in the scratch folder and read back from the path
    // SegPath gives; if writing fails there is no seed.
    if (ztai::WriteAnswer(fuzz::Scratch(), "u.stl", Tetrahedron(), answer)) {
        std::ifstream in(ztai::SegPath(fuzz::Scratch(), "u.stl"), std::ios::binary);
        Put("ai_answer", "two-teeth", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    // Hand-written members in an unusual order: an unknown member holding mixed values, including
    // a surrogate-pair escape, and the version and format last.
    Put("ai_answer", "members-any-order",
        R"({"teeth":[{"landmarks":[],"x":{"y":[1,"\u00e9\ud83d\ude00",null,true,-0.5e-3]},"outline":[[1,2,3]],)"
        R"("label":0}],"version":1.0,"format":"varnello-aiseg"})");
}

int main(int argc, char** argv)
{
    // Exactly one argument, the corpus folder; anything else prints the usage line and exits with
    // 2.
    if (argc != 2) {
        std::cerr << "usage: fuzz_make_seeds <corpus folder>\n";
        return 2;
    }
    fuzz::QuietLogs();
    g_root = argv[1];
    StlSeeds();
    CaseSeeds();
    CutLineSeeds();
    LaunchSeeds();
    ServerConfigSeeds();
    ZipSeeds();
    SettingsSeeds();
    JsonSeeds();
    AiAnswerSeeds();
    // The scratch files used by the seeds are cleared, then the folder itself is removed; the
    // error_code overload reports a failure instead of throwing.
    fuzz::ClearScratch();
    std::error_code ec;
    fs::remove(fuzz::Scratch(), ec);
    return 0;
}
