#pragma once
// The developer's menus without a window: the command numbers of the "Debug"
// menu and of the auxiliary menu "辅助", the export of a case's teeth, jaws and
// gums as STL files, the debug folder and the debug files its commands read,
// and the checks and arithmetic of the test commands.
//
// Debug files are read from the folder of the setting CFG_DEBUG_DIR (default
// "Debug" in the install folder); their formats are in docs/debug-files.md.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ZtColor.h"
#include "ZtCutLine.h"
#include "ZtPoint.h"
#include "ZtWinTypes.h"

class ZtFStream;
class ZtMesh;
class ZtModel;

// Menu resources and the commands of the two menus, and the two commands
// without a menu item.
enum DeveloperMenuId : UINT
{
    IDR_DEBUG_MENU = 465,
    IDR_AUX_MENU = 721,
};

enum DeveloperCommandId : UINT
{
    ID_DISPLAY_SHADED_EDGE = 32865,
    ID_DISPLAY_SHADED = 32866,
    ID_DISPLAY_WIREFRAME = 32867,
    ID_DISPLAY_POINTSET = 32868,
    ID_SELECT_FACE = 32858,
    ID_SELECT_EDGE = 32870,
    ID_SELECT_VERTEX = 32904,
    ID_DEBUG_OPEN_STL = 32919,
    ID_DEBUG_OPEN_VX = 32875,
    ID_DEBUG_OPEN_ZTM = 32940,
    ID_FIND_HOLE = 32878,
    ID_MESH_PARAMETERIZE = 32879,
    ID_REMOVE_FACE = 32882,
    ID_SNAPSHOT = 32883,
    ID_VIEW_LOOK_AT = 32884,
    ID_DETECT_FEATURE_POINTS = 32903,
    ID_DETECT_SNAKE_POINTS = 32909,
    ID_FIT_CURVE = 32907,
    ID_CREATE_LOFT_SURFACE = 32914,
    ID_COLOR_CURVATURE = 32916,
    ID_SURFACE_APPROXIMATION = 32930,
    ID_SHOW_GUM_DEBUG_INFO = 32947,
    ID_EXPORT_SELECTED_STL = 32902,
    ID_EXPORT_TEETH_STL = 32951,
    ID_VIEW_PANORAMIC = 32943,
    ID_UPDATE_ZTM = 32945,
    ID_IMPORT_ATTACHMENTS = 32962,
    ID_EXPORT_PATIENT_XML = 32942,
    ID_SHOW_DEBUG_POINTS = 32944,
};

// The display mode a display command sets (0 shaded with edges, 1 shaded, 2
// wireframe, 3 points); -1 for any other command.
int DisplayModeOfCommand(UINT command);

// Where debug files are read and written: the setting CFG_DEBUG_DIR.
std::filesystem::path DebugFolder();

// ----- export of the case -------------------------------------------------------

// Texts of the exports.
extern const char* const kMsgSelectMesh;         // "请选择网格!"
extern const char* const kMsgExportNoCaseNumber; // the case number cannot name a folder
extern const char* const kMsgExportSaveFirst;    // the case has no number yet: save it first
extern const char* const kMsgExportFailed;       // "导出失败：%s"
extern const char* const kMsgCannotParameterize; // "网格无法参数化：" and the reason

struct CaseStlExport
{
    std::filesystem::path folder;             // the patient folder written into
    std::vector<std::filesystem::path> written;
    std::vector<std::string> failures;        // "<file>: <why>" of every file not written
    bool folderRefused = false;               // the patient number names no folder inside the export folder
    bool unnumbered = false;                  // the case has no number yet (imported scans never saved)
    bool Ok() const { return !folderRefused && !unnumbered && failures.empty(); }
};

// Writes every tooth ("<FDI>.stl", the faces of its virtual root left out),
// every jaw ("UpperJaw.stl", "LowerJaw.stl") and every gum ("UpperGum.stl",
// "LowerGum.stl") whole into "<exportRoot>/<patient number>". Files of the
// same name are overwritten (the last in model order stays). A case without
// a patient number (scans imported and not saved yet) or with one that could
// leave the export folder writes nothing.
CaseStlExport ExportCaseStl(const ZtModel& model, const std::filesystem::path& exportRoot);

// Whether a save path names an attachment file (".exatt", any letter case).
bool IsAttachmentPath(const std::filesystem::path& file);

// ----- debug files ----------------------------------------------------------------

// The names of the debug files in the debug folder.
extern const char* const kDebugCutLinesFile;   // "cutLines.txt"
extern const char* const kDebugGumFile;        // "CreateGumCommandDebug.txt"
// The seven point files of the debug points, in order, and their colours.
const std::vector<const char*>& DebugPointFiles();
const std::vector<ZtColor>& DebugPointColours();

// An integer of a debug file that reports how far the file is read: the
// percentage of the read position (at least 1) goes to a progress counter
// when it changed.
class DebugFileReader
{
public:
    DebugFileReader(ZtFStream& stream, unsigned progressId) : m_stream(stream), m_progress(progressId) {}
    // Reads one integer; 0 when none can be read.
    int ReadIntWithProgress();
    int LastPercent() const { return m_lastPercent; }

private:
    ZtFStream& m_stream;
    unsigned m_progress;
    int m_lastPercent = 0;
};

// One point ("x y z") of a point file; nothing when the file cannot be read.
std::optional<ZtPoint> ReadDebugPoint(const std::filesystem::path& file);

struct GumDebugInfo
{
    std::vector<std::vector<ZtPoint>> red;   // polylines
    std::vector<ZtPoint> green;              // points
    std::vector<std::vector<ZtPoint>> blue;  // polylines
};
// The three groups of the gum command's debug file; false when it cannot be opened.
bool ReadGumDebugInfo(const std::filesystem::path& file, GumDebugInfo& info);

// The cut lines of the cut-line debug file, on the model's upper and lower
// jaw (counts of 0 when the file cannot be read). A line whose vertices its
// jaw does not have is dropped.
struct DebugCutLines
{
    std::vector<ZtCutLine> upper;
    std::vector<ZtCutLine> lower;
};
DebugCutLines ReadDebugCutLines(const std::filesystem::path& file, const ZtModel& model, unsigned progressId = 0);
// Writes such a file (for a developer to prepare one).
bool WriteDebugCutLines(const std::filesystem::path& file, const std::vector<const ZtCutLine*>& upper,
                        const std::vector<const ZtCutLine*>& lower, std::string* error = nullptr);

// ----- the test commands' rules -----------------------------------------------------

// Whether an index names a vertex (a face) of the mesh: typed or fixed
// indices are checked before they are used.
bool IsVertexIndex(const ZtMesh& mesh, int index);
bool IsFaceIndex(const ZtMesh& mesh, int index);
// The vertex whose position starts the feature-point test.
constexpr int kFeatureTestVertex = 3199;
// Faces "RemoveFace" leaves: the first 100.
constexpr int kRemoveFaceKeep = 100;
// The crown-outline command of "DetectSnakePoints": its axis point, axis
// direction and size.
constexpr double kSnakeTestPoint[3] = {-15.3315, 2.0808, 24.8508};
constexpr double kSnakeTestDirection[3] = {0, 1, 0};
constexpr double kSnakeTestSize = 5;
// Colour of a normalised mean curvature value: red to yellow for v >= 0,
// yellow to green below.
ZtColor CurvatureColour(double v);
// Indices of `samples` samples of a loop of n points: int(n * j / samples).
std::vector<int> LoopSampleIndices(int n, int samples);
// The two parameters of the loft test: 0.75 times the smallest and the
// largest projection parameter of the points on the axis.
std::pair<double, double> LoftRange(const std::vector<double>& parameters);
// The file name of a snapshot taken at that local time ("%Y-%m-%d %H.%M.%S.bmp").
std::string SnapshotFileName(std::time_t when);
