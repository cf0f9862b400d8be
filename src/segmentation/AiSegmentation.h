#pragma once
// The AI segmentation of a case, headless: both jaws written for the outside
// segmentation program (ZtAiSegExchange.h), the program run, its answer read
// and filtered, and every tooth's reference built from it: the FACC, the mid
// curve and the feature points at the jaw vertices nearest the answer's
// landmarks (moved up the crown as the axes of the tooth say), a preview cut
// line along the answer's outline, smoothed, and the tooth side at the
// crown's ends inside that line, as a technician would click it.
//
// The run, the reading and the building of every tooth happen inside `wait`
// (the page's wait dialog with its cancel: the work is handed the dialog's
// question whether to stop, and asks it between teeth); without one they run
// straight on. The work reads the jaws and does not change the model: the
// references and lines come back in the result, for the caller to take on
// the thread that owns the model.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TeethCutStuff.h"
#include "ZtOpResult.h"
#include "ZtToothRef.h"

class ZtJaw;
class ZtModel;

namespace ztseg {

struct AiSegmentationOptions
{
    // The folder of the program; its input and result folders are inside.
    std::filesystem::path programFolder;
    std::string program = "AISeg";
    std::string inputFolder = "data";
    std::string resultFolder = "res";
    std::chrono::milliseconds timeout{10 * 60 * 1000};
    // Outlines of fewer points make their tooth missing.
    size_t minOutlinePoints = 25;
    // A tooth is built from at most this many outline points (a denser
    // outline is resampled evenly along itself), so the smoothing of its
    // line costs no more than a crown needs.
    size_t maxBuildOutlinePoints = 160;
    // An outline or landmark further than this from every vertex of its jaw
    // (mm) is not on the jaw: its tooth counts as missing.
    double maxOffJaw = 2.0;
    // Told, inside the wait, as each tooth of the 32 has been built.
    std::function<void(int built, int all)> toothBuilt;
    // Two found teeth whose outlines overlap by more than this fraction of
    // the smaller outline's area (seen along the jaw's plane) are two teeth
    // on one crown: the answer is refused with the teeth named.
    double maxOutlineOverlap = 0.5;
    // The preview line's smoothing (passes and error) and how far the FACC
    // ends move up the crown (mm).
    double fitError = 0.08;
    int fitTimes = 2;
    double faccUpMove = 0.8;
};

// One of the 32 positions of the two jaws.
struct AiTooth
{
    int fdi = 0;
    ZtJaw* jaw = nullptr;
    // The answer found the tooth; else its reference marks nothing and the
    // tooth counts as missing.
    bool found = false;
    std::unique_ptr<ZtToothRef> reference;
    // The cut line along the outline (found teeth only), on `reference`.
    std::unique_ptr<TeethCutStuff> preview;
};

struct AiSegmentationResult : ZtOpResult
{
    // The user cancelled the run or the reading (status Failed then).
    bool cancelled = false;
    // The pairs of teeth (FDI numbers, the smaller first) whose outlines
    // overlap, when the answer was refused for them (status Failed then).
    std::vector<std::pair<int, int>> overlapping;
    // Upper jaw first, each jaw in label order (ZtAiSegExchange.h); empty
    // unless Ok.
    std::vector<AiTooth> teeth;
};

// The pairs of outlines (by label, the smaller first) of which more than
// `maxOverlap` of the smaller one's area lies inside the other, seen along
// the normal of `plane`: two teeth on one crown.
std::vector<std::pair<int, int>> OverlappingOutlines(const std::map<int, std::vector<ZtPoint>>& outlines,
                                                     const ZtVector& planeNormal, double maxOverlap);

// Runs `work` while the wait dialog shows; `work` answers whether it got
// through, and is handed the dialog's question whether to stop.
using AiWaitRunner = std::function<void(const std::function<bool(const ZtCancelCheck& cancelled)>& work)>;

// InvalidInput without both jaws (undeleted); Failed when the jaws cannot be
// written, the program fails, times out or is cancelled, an answer cannot be
// read, a found tooth has too few landmarks, or the outlines of two found
// teeth overlap (`overlapping` names them). `log` says which.
AiSegmentationResult RunAiSegmentation(ZtModel& model, const AiSegmentationOptions& options,
                                       const AiWaitRunner& wait = {});

}  // namespace ztseg
