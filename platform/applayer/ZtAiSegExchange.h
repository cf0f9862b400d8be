#pragma once
// The exchange files of the outside tooth segmentation program
// (docs/ai-segmentation.md): the jaws written for it, and its answer for
// each jaw read back into the three maps the tooth reference page works on.
//
// Export: each jaw of the case as a binary STL file in the input folder, the
// upper jaw as "u.stl" and the lower jaw as "l.stl" (told apart by their up
// flag, never by their place in the model).
//
// Answer for the jaw exported as "<stem>.stl", in the result folder:
//   - "<stem>.stl": the jaw as the program segmented it, a binary STL whose
//     triangles carry their tooth label (0 gum, 1..16 a tooth) in the
//     attribute word;
//   - "<stem>.seg": JSON text with each found tooth's crown outline and its
//     landmarks.
// Labels: 1..8 the teeth of the first FDI quadrant of the jaw from the
// central incisor back, 9..16 those of the second: FDI 11..18 and 21..28 on
// the upper jaw, 31..38 and 41..48 on the lower (see LabelToFdi). So labels
// 1..8 are the patient's right side on the upper jaw, the left on the lower.
//
// Every answer file is checked as it is read: a file too large, not of the
// format, with a label out of range, a point that is not a finite number or
// more points than a list may hold is refused as a whole. An outline is a
// crown's margin: one of more than kMaxOutlinePoints points is resampled to
// that many, evenly along it, as it is read, so that a dense answer costs
// no more time or memory than a tooth needs.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZtPoint.h"

class ZtMesh;
class ZtModel;

namespace ztai {

namespace fs = std::filesystem;

using Outlines = std::map<int, std::vector<ZtPoint>>;   // label -> outline on the jaw
using Landmarks = std::map<int, std::vector<ZtPoint>>;  // label - 1 -> landmarks
using ToothMeshes = std::map<int, std::shared_ptr<ZtMesh>>;  // label -> the tooth's faces

constexpr int kMaxLabel = 16;
// The exported names of the upper and the lower jaw.
constexpr const char* kUpperName = "u.stl";
constexpr const char* kLowerName = "l.stl";
// Limits of an answer.
constexpr std::uintmax_t kMaxSegFileBytes = 64u << 20;
constexpr std::uintmax_t kMaxLabelledJawBytes = 512u << 20;
// The most triangles of a labelled jaw whatever jaw was sent: the largest
// scan the STL reader takes.
constexpr size_t kMaxLabelledJawTriangles = 10'000'000;
constexpr size_t kMaxPointsPerList = 200000;
// The most points of an outline kept (denser ones are resampled) and of a
// tooth's landmarks (two FACC ends, three mid-curve points and a few
// feature points).
constexpr size_t kMaxOutlinePoints = 400;
constexpr size_t kMaxLandmarks = 64;

// The FDI number of label k (1..16) on the upper or lower jaw; -1 for another label.
int LabelToFdi(int label, bool upper);
// The label of an FDI number on its jaw; 0 for a number no label carries.
int FdiToLabel(int fdi);

// `count` points evenly spaced along a closed polyline (the closing segment
// included), starting at its first point.
std::vector<ZtPoint> ResampleClosedPolyline(const std::vector<ZtPoint>& points, size_t count);

// One jaw's answer as read.
struct JawAnswerRead
{
    Outlines outlines;
    Landmarks landmarks;
    ToothMeshes meshes;
    bool cancelled = false;  // set when reading stopped because `cancelled` said so
};
// Reads the labelled jaw and the outlines and landmarks, checked as above;
// `cancelled` (polled as the files are read) stops it. The labelled jaw is
// the jaw that was sent, its faces labelled: one of more than `maxTriangles`
// triangles (the sent jaw's count) is refused before it is read, so an
// answer costs no more memory than the jaw it answers for. False, with `out`
// left as it was but for its cancelled flag, when either file is missing,
// refused or the reading was cancelled.
bool ReadAnswer(const fs::path& labelledJaw, const fs::path& seg, JawAnswerRead& out,
                const std::function<bool()>& cancelled = {}, size_t maxTriangles = kMaxLabelledJawTriangles);

// The answer files of an exported name in a result folder: the labelled jaw
// ("<stem>.stl") and the outlines and landmarks ("<stem>.seg").
fs::path LabelledJawPath(const fs::path& resultFolder, const std::string& name);
fs::path SegPath(const fs::path& resultFolder, const std::string& name);

// What the program answers for one jaw (the writer's side, used by the
// stand-in program and tests).
struct JawAnswer
{
    std::vector<int> faceLabels;  // one per face of the jaw
    Outlines outlines;
    std::map<int, std::vector<ZtPoint>> landmarksByLabel;  // label -> landmarks
};
bool WriteAnswer(const fs::path& resultFolder, const std::string& name, const ZtMesh& jaw, const JawAnswer& answer,
                 std::string* error = nullptr);

}  // namespace ztai

// The application layer's calls as the tooth reference page makes them.
class FuncOutPutCutToothData
{
public:
    // Writes the jaws of the model into the folder (created when missing) and
    // gives their names: the upper jaw's first, then the lower jaw's; a jaw
    // the case lacks has no name. False when a file could not be written
    // (nothing is named then) or the model has no jaw.
    static bool OutPutData(ZtModel* model, std::string folder, std::vector<std::string>& names, bool withTeeth);
    // Reads one jaw's answer: the labelled jaw (first path) into a mesh per
    // label, the outlines and landmarks (second path). False, with the maps
    // left empty, when either file is missing or refused.
    static bool InPutData(const std::string& firstPath, const std::string& secondPath, ztai::Outlines& outlines,
                          ztai::Landmarks& landmarks, ztai::ToothMeshes& toothMeshes);
};
