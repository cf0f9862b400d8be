// The developer menus' work without a window: exporting a case's teeth, jaws
// and gums as STL files, attachment files written and read back, the debug
// folder's files, and the checks of the test commands.
#include <fstream>

#include <gtest/gtest.h>

#include "DeveloperCommands.h"
#include "JawCase.h"
#include "TempDir.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtFStream.h"
#include "ZtModel.h"
#include "ZtProgressMgr.h"
#include "ZtReadWriteFile.h"
#include "ZtStl.h"
#include "ZtToothRef.h"

namespace fs = std::filesystem;

namespace {

// A generated case with teeth, gums and a patient number.
class DeveloperCase : public ::testing::Test
{
protected:
    // Builds a generated case with a jaw triangle count of 3000 and no references, then gives it
    // patient number 10001, which the export tests expect as the name of the case's folder under
    // ExportSTL.
    void SetUp() override
    {
        jawgen::CaseOptions o;
        o.jaw.triangles = 3000;
        o.withReferences = false;
        jawgen::BuildCase(model, o);
        model.GetPatientInfo().SetPatientNum("10001");
    }
    void TearDown() override {}

    ZtModel model;
    // Holds every file the tests write; each test gets its own fixture object and so its own
    // TempDir.
    TempDir dir;
};

// Reads an STL file back into a mesh and returns its face count; a failed read is recorded as a
// non-fatal failure naming the file, and the count of whatever mesh results is still returned.
std::size_t StlTriangles(const fs::path& file)
{
    ZtMesh m;
    EXPECT_TRUE(ztstl::Read(file, m).Ok()) << file;
    return size_t(m.GetFaceCount());
}

}  // namespace

TEST_F(DeveloperCase, ExportWritesEveryToothJawAndGumWithoutRootFaces)
{
    ZtTooth* tooth = model.GetTooth(11);
    ASSERT_NE(tooth, nullptr);
    // Taken before any face is restyled, so the expectations can subtract the ten root faces: a
    // tooth of 500 faces must give a file of 490 triangles.
    const int faces = tooth->GetFaceCount();
    // The first ten faces of tooth 11 become a virtual root.
    for (int f = 0; f < 10; ++f) tooth->SetFaceStyle(f, 4);

    // The export goes into a subfolder named by the patient number, here ExportSTL/10001.
    const CaseStlExport result = ExportCaseStl(model, dir.Path() / "ExportSTL");
    ASSERT_TRUE(result.Ok());
    EXPECT_EQ(result.folder, dir.Path() / "ExportSTL" / "10001");
    // One file is written for each tooth, jaw and gum, so the written list is exactly as long as
    // the three collections together.
    EXPECT_EQ(result.written.size(), model.GetTeeth().size() + model.GetJaws().size() + model.GetGums().size());
    for (const char* name : {"11.stl", "47.stl", "UpperJaw.stl", "LowerJaw.stl", "UpperGum.stl", "LowerGum.stl"})
        EXPECT_TRUE(fs::exists(result.folder / name)) << name;
    EXPECT_EQ(StlTriangles(result.folder / "11.stl"), size_t(faces - 10)) << "the root's faces stay out";
    // Tooth 12 has no root faces, so its file keeps every face.
    EXPECT_EQ(StlTriangles(result.folder / "12.stl"), size_t(model.GetTooth(12)->GetFaceCount()));
    EXPECT_EQ(StlTriangles(result.folder / "UpperJaw.stl"), size_t(model.GetJaw(true)->GetFaceCount()));

    // A second export overwrites the files.
    for (int f = 0; f < 10; ++f) tooth->SetFaceStyle(f, 0);
    // Same target folder as before, with tooth 11's faces back at style 0; reading the first
    // result's path again shows the file was replaced, now with all its faces.
    ASSERT_TRUE(ExportCaseStl(model, dir.Path() / "ExportSTL").Ok());
    EXPECT_EQ(StlTriangles(result.folder / "11.stl"), size_t(faces));
}

TEST_F(DeveloperCase, ExportFolderNeverLeavesTheExportFolder)
{
    // Empty, parent, escaping relative, nested and absolute numbers: the empty one counts as an
    // unsaved case, and each other one is refused as a folder name.
    for (const char* number : {"", "..", "../escape", "a/b", "/tmp/x"})
    {
        model.GetPatientInfo().SetPatientNum(number);
        const CaseStlExport r = ExportCaseStl(model, dir.Path() / "ExportSTL");
        // A case without a number (never saved) is told apart: it is to be saved first.
        EXPECT_EQ(r.unnumbered, *number == '\0') << number;
        EXPECT_EQ(r.folderRefused, *number != '\0') << number;
        // Either outcome makes the export fail without writing a single file.
        EXPECT_FALSE(r.Ok());
        EXPECT_TRUE(r.written.empty());
    }
    // Neither the escaping target nor even the ExportSTL base folder exists afterwards, so a
    // refused number stops the export before any folder is made.
    EXPECT_FALSE(fs::exists(dir.Path() / "escape"));
    EXPECT_FALSE(fs::exists(dir.Path() / "ExportSTL"));
}

TEST_F(DeveloperCase, ExportReportsFilesItCannotWrite)
{
    // The patient folder is taken by a file: nothing can be written into it.
    fs::create_directories(dir.Path() / "ExportSTL");
    // A plain file named 10001 takes the place of the patient folder the export needs.
    std::ofstream(dir.Path() / "ExportSTL" / "10001") << "x";
    const CaseStlExport r = ExportCaseStl(model, dir.Path() / "ExportSTL");
    EXPECT_FALSE(r.Ok());
    // The failure is listed per file in failures, while written stays empty.
    EXPECT_FALSE(r.failures.empty());
    EXPECT_TRUE(r.written.empty());
}

TEST_F(DeveloperCase, AttachmentWrittenAndReadBackIsTheSameMesh)
{
    const ZtJaw* jaw = model.GetJaw(false);
    const fs::path file = dir.Path() / "lower.exatt";
    // WriteAttachmentFile reports success as a bool; ReadAttachmentFile returns an owning pointer,
    // null on failure, and fills the error string.
    ASSERT_TRUE(ztcasefile::WriteAttachmentFile(file, *jaw));
    std::string error;
    auto back = ztcasefile::ReadAttachmentFile(file, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(back->GetPositions(), jaw->GetPositions());
    EXPECT_EQ(back->GetTriangles(), jaw->GetTriangles());
    EXPECT_EQ(back->GetFaceStyles(), jaw->GetFaceStyles());
    // The read-back object is a visible plain mesh, whatever kind of entity it was written from.
    EXPECT_EQ(back->GetObjectType(), ZT_OBJ_MESH);
    EXPECT_TRUE(back->IsVisible());
    // It becomes a new entity of the case, and the case file keeps it.
    const int id = model.AddEntity(std::move(back));
    EXPECT_NE(id, jaw->GetID());
    ZtReadWriteFile writer(&model);
    ASSERT_TRUE(writer.WriteZTM(dir.Path() / "m.ztm"));
    ZtModel loaded;
    ZtReadWriteFile reader(&loaded);
    ASSERT_TRUE(reader.ReadZTM(dir.Path() / "m.ztm")) << reader.GetError();
    // The generated case has no attachment of its own, so after the ztm round trip exactly one
    // attachment, the added mesh, is listed.
    ASSERT_EQ(loaded.GetAttachments().size(), 1u);
    EXPECT_EQ(loaded.GetAttachments()[0]->GetTriangles(), jaw->GetTriangles());
}

TEST_F(DeveloperCase, DamagedAttachmentFilesAreRefused)
{
    const fs::path file = dir.Path() / "a.exatt";
    ASSERT_TRUE(ztcasefile::WriteAttachmentFile(file, *model.GetJaw(true)));
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        // Keeps the intact file's bytes so each damaged variant below is made from the original
        // with a single change.
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Truncates and rewrites the file on each call, so no earlier variant's bytes remain.
    const auto write = [&](const std::string& b) { std::ofstream(file, std::ios::binary | std::ios::trunc) << b; };
    std::string error;
    // Seven bytes short of the end.
    write(bytes.substr(0, bytes.size() - 7));
    EXPECT_EQ(ztcasefile::ReadAttachmentFile(file, &error), nullptr) << "truncated";
    // One extra byte after a complete block is refused, so the reader demands that the block end
    // exactly at the end of the file.
    write(bytes + "x");
    EXPECT_EQ(ztcasefile::ReadAttachmentFile(file, &error), nullptr) << "something after the block";
    std::string otherTag = bytes;
    // The first byte belongs to the block's tag; changing it makes the reader see a different
    // block and refuse it.
    otherTag[0] = 'J';
    write(otherTag);
    EXPECT_EQ(ztcasefile::ReadAttachmentFile(file, &error), nullptr) << "another block";
    // A missing file also returns null, and only here is the error text checked to be filled.
    EXPECT_EQ(ztcasefile::ReadAttachmentFile(dir.Path() / "missing.exatt", &error), nullptr);
    EXPECT_FALSE(error.empty());
    // The extension check ignores case: .EXATT is accepted, .stl is not.
    EXPECT_TRUE(IsAttachmentPath("x/y.EXATT"));
    EXPECT_FALSE(IsAttachmentPath("x/y.stl"));
}

TEST_F(DeveloperCase, CutLinesOfTheDebugFileComeBackOnTheirJaws)
{
    std::vector<const ZtCutLine*> upper, lower;
    // Sorts each tooth's cut line by the jaw side of its tooth.
    for (ZtTooth* t : model.GetTeeth()) (t->IsUp() ? upper : lower).push_back(&t->GetCutLine());
    // At least one upper line is needed because upper[0] is compared below.
    ASSERT_FALSE(upper.empty());
    const fs::path file = dir.Path() / kDebugCutLinesFile;
    ASSERT_TRUE(WriteDebugCutLines(file, upper, lower));
    // The progress manager's current count is passed to the reader as its progress entry, and
    // afterwards that entry must have advanced to at least 1.
    const unsigned progress = ZtProgressMgr::GetInstance().count();
    const DebugCutLines lines = ReadDebugCutLines(file, model, progress);
    ASSERT_EQ(lines.upper.size(), upper.size());
    ASSERT_EQ(lines.lower.size(), lower.size());
    EXPECT_EQ(lines.upper[0].GetBorderVtx(), upper[0]->GetBorderVtx());
    // The reader attaches each line to the case's jaw of its side.
    EXPECT_EQ(lines.upper[0].GetOwnerJaw(), model.GetJaw(true));
    EXPECT_EQ(lines.lower[0].GetOwnerJaw(), model.GetJaw(false));
    EXPECT_GE(ZtProgressMgr::GetInstance().GetPos(progress), 1);

    // No file: no lines, and nothing fails.
    const DebugCutLines none = ReadDebugCutLines(dir.Path() / "none.txt", model);
    EXPECT_TRUE(none.upper.empty());
    EXPECT_TRUE(none.lower.empty());
}

TEST(DeveloperFiles, PointAndGumDebugFiles)
{
    TempDir dir;
    // Three whitespace-separated numbers on one line; 3e1 reads as 30.
    std::ofstream(dir.Path() / "LR.txt") << "1.5 -2 3e1\n";
    std::ofstream(dir.Path() / "bad.txt") << "1.5 x\n";
    EXPECT_EQ(ReadDebugPoint(dir.Path() / "LR.txt"), ZtPoint(1.5, -2, 30));
    // A non-numeric second value and a missing file both give an empty result.
    EXPECT_FALSE(ReadDebugPoint(dir.Path() / "bad.txt"));
    EXPECT_FALSE(ReadDebugPoint(dir.Path() / "missing.txt"));
    // Each debug point file has its own colour, so the two lists stay the same length.
    EXPECT_EQ(DebugPointFiles().size(), DebugPointColours().size());

    // One red polyline of two points, one green point, two blue polylines.
    std::ofstream(dir.Path() / kDebugGumFile) << "1\n2\n0 0 0\n1 0 0\n1\n5 5 5\n2\n1\n9 9 9\n0\n";
    GumDebugInfo info;
    ASSERT_TRUE(ReadGumDebugInfo(dir.Path() / kDebugGumFile, info));
    ASSERT_EQ(info.red.size(), 1u);
    EXPECT_EQ(info.red[0].size(), 2u);
    ASSERT_EQ(info.green.size(), 1u);
    EXPECT_EQ(info.green[0], ZtPoint(5, 5, 5));
    ASSERT_EQ(info.blue.size(), 2u);
    // A polyline with a count of 0 is kept as an empty entry rather than dropped.
    EXPECT_EQ(info.blue[1].size(), 0u);
    // A count far beyond the file is no reason to allocate: nothing is read.
    std::ofstream(dir.Path() / "huge.txt") << "2000000000\n";
    GumDebugInfo huge;
    // The read still reports success, only with no red polyline.
    ASSERT_TRUE(ReadGumDebugInfo(dir.Path() / "huge.txt", huge));
    EXPECT_TRUE(huge.red.empty());
    // A missing file is the case that returns false.
    EXPECT_FALSE(ReadGumDebugInfo(dir.Path() / "missing.txt", info));
}

TEST(DeveloperFiles, DebugFolderIsASetting)
{
    TempDir dir;
    // Points the settings location at the temporary folder before the config manager is made anew,
    // so the values set here stay in this folder.
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    ZtConfigMgr::ResetInstance();
    ZtConfigMgr::GetInstance().SetInstallPath((dir.Path() / "prog").string());
    // Registers the settings, CFG_DEBUG_DIR among them, so SetStringValue below accepts it.
    RegisterSettingsTable();
    RegisterExtraSettings();
    // With the setting unset, the debug folder is Debug under the install path.
    EXPECT_EQ(DebugFolder(), dir.Path() / "prog" / "Debug");
    ASSERT_TRUE(ZtConfigMgr::GetInstance().SetStringValue(CFG_DEBUG_DIR, (dir.Path() / "dbg").string()));
    EXPECT_EQ(DebugFolder(), dir.Path() / "dbg");
    // Drops this test's config manager so later tests start from a fresh one.
    ZtConfigMgr::ResetInstance();
}

TEST(DeveloperRules, IndicesAreCheckedAgainstTheMesh)
{
    ZtMesh m;
    // One triangle over three vertices: vertex indices 0 to 2 and face index 0 are the only valid
    // ones.
    m.SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    EXPECT_TRUE(IsVertexIndex(m, 2));
    EXPECT_FALSE(IsVertexIndex(m, 3));
    EXPECT_FALSE(IsVertexIndex(m, -1));
    // The feature-test vertex constant is no vertex of this three-vertex mesh.
    EXPECT_FALSE(IsVertexIndex(m, kFeatureTestVertex));
    EXPECT_TRUE(IsFaceIndex(m, 0));
    EXPECT_FALSE(IsFaceIndex(m, 1));
}

TEST(DeveloperRules, CurvatureColoursSamplesAndLoftRange)
{
    // Curvature 0 maps to yellow, 1 to red and -1 to green; 0.5 lies halfway to red, and 255 × 0.5
    // = 127.5 gives a green channel of 127, so the fraction is rounded down.
    EXPECT_EQ(CurvatureColour(0), ZtColor(255, 255, 0));
    EXPECT_EQ(CurvatureColour(1), ZtColor(255, 0, 0));
    EXPECT_EQ(CurvatureColour(-1), ZtColor(0, 255, 0));
    EXPECT_EQ(CurvatureColour(0.5), ZtColor(255, 127, 0));
    // The expected indices fit i × n / k with integer division: 30 samples of 60 points step by 2
    // and end at 29 × 2 = 58, while 4 of 10 give 0, 2 (from 2.5), 5 and 7 (from 7.5).
    EXPECT_EQ(LoopSampleIndices(60, 30).back(), 58);
    EXPECT_EQ(LoopSampleIndices(10, 4), (std::vector<int>{0, 2, 5, 7}));
    // No points give no samples.
    EXPECT_TRUE(LoopSampleIndices(0, 30).empty());
    // For -4, 2 and 8 the range is -3 to 6, narrower than the values' own minimum and maximum.
    EXPECT_EQ(LoftRange({-4, 2, 8}), std::make_pair(-3.0, 6.0));
    EXPECT_EQ(DisplayModeOfCommand(ID_DISPLAY_WIREFRAME), 2);
    // A command that is no display command gives -1.
    EXPECT_EQ(DisplayModeOfCommand(ID_SELECT_FACE), -1);
    std::tm t{};
    // std::tm counts years from 1900 and months from 0; tm_isdst -1 lets mktime decide daylight
    // saving, so the local clock fields come back as set.
    t.tm_year = 124;
    t.tm_mon = 4;
    t.tm_mday = 6;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    t.tm_isdst = -1;
    // Year-month-day, then the time with dots between hours, minutes and seconds, and a .bmp
    // extension.
    EXPECT_EQ(SnapshotFileName(std::mktime(&t)), "2024-05-06 07.08.09.bmp");
}
