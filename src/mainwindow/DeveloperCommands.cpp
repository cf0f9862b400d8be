/*
 * Backs the developer menus with helpers that need no window: they map display commands to modes,
 * locate the debug folder, export a case's teeth, jaws and gums as STL files, and read and write
 * the debug files. The debug readers share one ZtFStream and a DebugFileReader that reads each
 * count and reports progress, so each reader resumes where the previous one stopped. The order of
 * the calls in ReadGumDebugInfo and ReadDebugCutLines is therefore the file's layout. The
 * remaining functions are the small checks and arithmetic the test commands use.
 */
#include "DeveloperCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "ZtBinaryIO.h"
#include "ZtConfigMgr.h"
#include "ZtFStream.h"
#include "ZtFileUtil.h"
#include "ZtMesh.h"
#include "ZtModel.h"
#include "ZtProgressMgr.h"
#include "ZtReadWriteFile.h"
#include "VarnelloSettings.h"

namespace fs = std::filesystem;

const char* const kMsgSelectMesh = "请选择网格!";
const char* const kMsgExportNoCaseNumber = "病例号不能作为文件夹名，未导出";
const char* const kMsgExportSaveFirst = "病例尚未保存，还没有病例号，未导出：请先保存病例（填写病例信息），再导出牙齿";
const char* const kMsgExportFailed = "导出失败：%s";
const char* const kMsgCannotParameterize = "网格无法参数化：";
const char* const kDebugCutLinesFile = "cutLines.txt";
const char* const kDebugGumFile = "CreateGumCommandDebug.txt";

namespace {

// Faces of a tooth's virtual root.
constexpr int kRootFaceStyle = 4;
// Version tag the cut-line blocks of the debug file are read with.
constexpr int kDebugCutLineTag = 300;

}  // namespace

int DisplayModeOfCommand(UINT command)
{
    switch (command)
    {
    case ID_DISPLAY_SHADED_EDGE: return 0;
    case ID_DISPLAY_SHADED: return 1;
    case ID_DISPLAY_WIREFRAME: return 2;
    case ID_DISPLAY_POINTSET: return 3;
    default: return -1;
    }
}

fs::path DebugFolder()
{
    const std::string folder = ZtConfigMgr::GetInstance().GetStringValue(CFG_DEBUG_DIR);
    // An empty setting falls back to the "Debug" folder under the install path; a folder that is
    // set is used as given, without checking that it exists.
    return folder.empty() ? fs::path(ZtConfigMgr::GetInstance().GetInstallPath()) / "Debug" : fs::path(folder);
}

// ---------------------------------------------------------------- export

CaseStlExport ExportCaseStl(const ZtModel& model, const fs::path& exportRoot)
{
    CaseStlExport result;
    const std::string& number = model.GetPatientInfo().GetPatientNum();
    // An empty number is reported as unnumbered and any other refusal as folderRefused; nothing is
    // written in either case.
    const auto folder = ztfile::JoinOutsideName(exportRoot, number);
    if (!folder)
    {
        result.unnumbered = number.empty();
        result.folderRefused = !result.unnumbered;
        return result;
    }
    result.folder = *folder;
    std::error_code ec;
    // The error_code overload keeps a failure from throwing; it becomes the only failure reported,
    // and no file is attempted.
    fs::create_directories(*folder, ec);
    if (ec)
    {
        result.failures.push_back(folder->string() + ": " + ec.message());
        return result;
    }
    // Each file's outcome is recorded on its own, so one failed write does not stop the others,
    // and result.Ok() sees any of them.
    const auto write = [&](const ZtMesh& mesh, const std::string& name) {
        const fs::path file = *folder / name;
        std::string error;
        if (mesh.SaveAsStlFile(file, &error))
            result.written.push_back(file);
        else
            result.failures.push_back(file.string() + ": " + error);
    };
    for (const ZtTooth* tooth : model.GetTeeth())
    {
        std::vector<int> crown;
        // The crown is every face whose style is not kRootFaceStyle; a tooth for which
        // CreateSubMesh returns null gets neither a file nor a failure entry.
        crown.reserve(size_t(tooth->GetFaceCount()));
        for (int f = 0; f < tooth->GetFaceCount(); ++f)
            if (tooth->GetFaceStyle(f) != kRootFaceStyle) crown.push_back(f);
        std::vector<int> subToMesh;
        const auto sub = tooth->CreateSubMesh(crown, subToMesh);
        if (sub) write(*sub, std::to_string(tooth->GetFDI()) + ".stl");
    }
    for (const ZtJaw* jaw : model.GetJaws()) write(*jaw, jaw->IsUp() ? "UpperJaw.stl" : "LowerJaw.stl");
    for (const ZtGum* gum : model.GetGums()) write(*gum, gum->IsUp() ? "UpperGum.stl" : "LowerGum.stl");
    return result;
}

bool IsAttachmentPath(const fs::path& file)
{
    // The extension is lowercased before the comparison, so "Case.EXATT" counts as an attachment
    // path.
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".exatt";
}

// ---------------------------------------------------------------- debug files

const std::vector<const char*>& DebugPointFiles()
{
    static const std::vector<const char*> files = {"LR.txt",        "inOut.txt", "papillaTop.txt",
                                                   "papillaBottom.txt", "bulgeHeadTail.txt", "bulge.txt",
                                                   "arrShapeCoord_all.txt"};
    return files;
}

const std::vector<ZtColor>& DebugPointColours()
{
    // There are seven colours, as many as DebugPointFiles has names, so entry i of one list pairs
    // with entry i of the other.
    static const std::vector<ZtColor> colours = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},    {255, 0, 255},
                                                 {0, 0, 0},     {255, 255, 0}, {255, 255, 255}};
    return colours;
}

int DebugFileReader::ReadIntWithProgress()
{
    int v = 0;
    // A failed read yields 0, which the count readers treat as an empty section.
    if (!m_stream.ReadNumber(v)) v = 0;
    if (m_progress != 0)
    {
        const auto size = m_stream.Size();
        const auto pos = m_stream.Tellg();
        // This is the percentage read, at least 1: position 250 of 1000 bytes gives 25, and
        // position 3 gives int(0.3) = 0, which is raised to 1. An unknown size or position also
        // gives 1, and the counter is updated only when the value changes.
        const int percent = size > 0 && pos >= 0 ? std::max(1, int(double(pos) / double(size) * 100.0)) : 1;
        if (percent != m_lastPercent)
        {
            m_lastPercent = percent;
            ZtProgressMgr::GetInstance().SetPos(m_progress, percent);
        }
    }
    return v;
}

std::optional<ZtPoint> ReadDebugPoint(const fs::path& file)
{
    ZtFStream in(file, ZtFStream::kIn);
    if (!in.IsOpen()) return std::nullopt;
    ZtPoint p;
    if (!in.ReadNumber(p.x) || !in.ReadNumber(p.y) || !in.ReadNumber(p.z)) return std::nullopt;
    return p;
}

namespace {

// A count of a debug file: at least 0 and no more than the file could hold.
int ReadCount(DebugFileReader& reader, ZtFStream& in)
{
    const int n = reader.ReadIntWithProgress();
    const auto size = in.Size();
    // A negative count, or one larger than the file's size in bytes, becomes 0, so a corrupt count
    // cannot drive a huge loop; the size test is skipped when the size is unknown.
    return n < 0 || (size >= 0 && n > size) ? 0 : n;
}

std::vector<ZtPoint> ReadPoints(DebugFileReader& reader, ZtFStream& in)
{
    std::vector<ZtPoint> pts;
    const int n = ReadCount(reader, in);
    for (int i = 0; i < n; ++i)
    {
        ZtPoint p;
        // A point cut short ends the list, so fewer points than the count may come back.
        if (!in.ReadNumber(p.x) || !in.ReadNumber(p.y) || !in.ReadNumber(p.z)) break;
        pts.push_back(p);
    }
    return pts;
}

std::vector<std::vector<ZtPoint>> ReadPolylines(DebugFileReader& reader, ZtFStream& in)
{
    std::vector<std::vector<ZtPoint>> lines;
    const int n = ReadCount(reader, in);
    // The loop stops once the stream has failed, so a truncated file yields fewer polylines
    // instead of trailing empty ones.
    for (int i = 0; i < n && in; ++i) lines.push_back(ReadPoints(reader, in));
    return lines;
}

// One cut-line block (tag, length, payload) from the stream.
bool ReadCutLineBlock(ZtFStream& in, ZtCutLine& line, const ZtModel& model)
{
    // The 12-byte header holds the 8-byte payload length at offset 4, copied in host byte order. A
    // length larger than the whole file is rejected before the buffer is sized, and header and
    // payload are rejoined so that ReadCutLine sees the block as it was written.
    char header[12];
    if (!in.Read(header, sizeof header)) return false;
    std::uint64_t len = 0;
    std::memcpy(&len, header + 4, sizeof len);
    const auto size = in.Size();
    if (size < 0 || len > std::uint64_t(size)) return false;
    std::string block(header, sizeof header);
    block.resize(sizeof header + size_t(len));
    if (!in.Read(block.data() + sizeof header, std::streamsize(len))) return false;
    ztbin::Reader r(block);
    return ztcasefile::ReadCutLine(r, line, kDebugCutLineTag, model);
}

std::vector<ZtCutLine> ReadJawLines(DebugFileReader& reader, ZtFStream& in, const ZtModel& model, bool upper)
{
    std::vector<ZtCutLine> lines;
    const int n = ReadCount(reader, in);
    // WriteDebugCutLines puts a newline after each count, ahead of the first block.
    in.Ignore(1, -1);
    ZtJaw* jaw = model.GetJaw(upper);
    for (int i = 0; i < n; ++i)
    {
        ZtCutLine line;
        if (!ReadCutLineBlock(in, line, model)) break;
        // Without that jaw the block is still read, so the stream reaches the lower jaw's section,
        // but the line is dropped.
        if (!jaw) continue;
        line.SetOwnerJaw(jaw);
        bool fits = true;
        // A line is kept only when every one of its border vertex indices exists on its jaw.
        for (int id : line.GetBorderVtx()) fits = fits && IsVertexIndex(*jaw, id);
        if (fits) lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

bool ReadGumDebugInfo(const fs::path& file, GumDebugInfo& info)
{
    ZtFStream in(file, ZtFStream::kIn);
    if (!in.IsOpen()) return false;
    // Progress id 0, so reading the gum file reports nothing.
    DebugFileReader reader(in, 0);
    // Sections are read in file order: red, green, blue. True is returned once the file opens,
    // even when the sections come back short.
    info.red = ReadPolylines(reader, in);
    info.green = ReadPoints(reader, in);
    info.blue = ReadPolylines(reader, in);
    return true;
}

DebugCutLines ReadDebugCutLines(const fs::path& file, const ZtModel& model, unsigned progressId)
{
    DebugCutLines lines;
    // The file is opened in binary mode, since raw cut-line blocks follow the text counts.
    ZtFStream in(file, ZtFStream::kIn | ZtFStream::kBinary);
    if (!in.IsOpen()) return lines;
    DebugFileReader reader(in, progressId);
    lines.upper = ReadJawLines(reader, in, model, true);
    lines.lower = ReadJawLines(reader, in, model, false);
    return lines;
}

bool WriteDebugCutLines(const fs::path& file, const std::vector<const ZtCutLine*>& upper,
                        const std::vector<const ZtCutLine*>& lower, std::string* error)
{
    std::string bytes;
    for (const auto* list : {&upper, &lower})
    {
        // For each jaw, upper then lower, the layout is the count as decimal text and a newline,
        // then each line's block. WriteCutLine writes the blocks with kDebugCutLineTag, the same
        // tag the reader uses.
        bytes += std::to_string(list->size()) + "\n";
        for (const ZtCutLine* line : *list)
        {
            ztbin::Writer w;
            ztcasefile::WriteCutLine(w, *line, kDebugCutLineTag);
            bytes += w.Buffer();
        }
    }
    return ztfile::WriteFileAtomically(file, bytes, error);
}

// ---------------------------------------------------------------- test commands

bool IsVertexIndex(const ZtMesh& mesh, int index) { return index >= 0 && index < mesh.GetVertexCount(); }
bool IsFaceIndex(const ZtMesh& mesh, int index) { return index >= 0 && index < mesh.GetFaceCount(); }

ZtColor CurvatureColour(double v)
{
    // For v in [-1, 1]: 1 gives red (255, 0, 0), 0.5 gives (255, 127, 0), 0 gives yellow (255,
    // 255, 0) and -1 gives green (0, 255, 0).
    if (v >= 0) return ZtColor(255, int((1 - v) * 255), 0);
    return ZtColor(int((1 + v) * 255), 255, 0);
}

std::vector<int> LoopSampleIndices(int n, int samples)
{
    std::vector<int> idx;
    if (n <= 0 || samples <= 0) return idx;
    // The indices are evenly spaced and truncated: n = 10 with 4 samples gives 0, 2, 5, 7. Either
    // argument at or below 0 gives none.
    for (int j = 0; j < samples; ++j) idx.push_back(int(double(n) * j / samples));
    return idx;
}

std::pair<double, double> LoftRange(const std::vector<double>& parameters)
{
    // An empty list leaves the seeds in place and gives (7.5e9, -7.5e9); {-2, 4} gives (-1.5, 3).
    double lo = 1e10, hi = -1e10;
    for (double t : parameters)
    {
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    return {lo * 0.75, hi * 0.75};
}

std::string SnapshotFileName(std::time_t when)
{
    std::tm local{};
    // localtime_r fills the caller's tm, so no shared static buffer is involved.
    localtime_r(&when, &local);
    char name[64];
    std::strftime(name, sizeof name, "%Y-%m-%d %H.%M.%S.bmp", &local);
    return name;
}
