// The AI segmentation of the reference page: the segmentation library runs
// it on both jaws (AiSegmentation.h) under the page's wait dialog; the set
// takes the references and preview lines it built.
#include "AiSegmentation.h"
#include "TeethCutStuff.h"
#include "ToothReferencePage.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtLogger.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"

// Runs the AI segmentation of both jaws and hands the teeth it found to the reference set.
// OnAiSegmentation clears the cancel flag and the refusal text. RunAiSegmentation then builds the
// options from the page and the configuration, runs the library's work inside the host's wait
// dialog, logs the result, and records a cancel or the overlapping tooth pairs in those two
// members. A warning follows only a failure that was not cancelled, with the refusal text appended
// when there is one.
void ToothReferencePage::OnAiSegmentation()
{
    if (!m_started) return;
    // Both members are reset here because RunAiSegmentation only ever sets them; without the
    // reset, text from an earlier run would be appended to a later warning.
    m_aiCancelled = false;
    m_aiRefusal.clear();
    if (!RunAiSegmentation() && !m_aiCancelled)
        m_host.ShowWarn(m_aiRefusal.empty() ? std::string(kAiFailedText) : std::string(kAiFailedText) + "\n" + m_aiRefusal);
}

bool ToothReferencePage::RunAiSegmentation()
{
    ZtModel* model = Model();
    if (!model) return false;
    const ZtConfigMgr& cfg = ZtConfigMgr::GetInstance();
    ztseg::AiSegmentationOptions options;
    options.programFolder = m_widget.GetProgramFolder();
    options.program = toothref::kAiProgram;
    options.inputFolder = toothref::kAiInputFolder;
    options.resultFolder = toothref::kAiResultFolder;
    options.timeout = std::chrono::milliseconds(m_aiTimeoutMs);
    options.minOutlinePoints = toothref::kMinOutlinePoints;
    options.fitError = cfg.GetDoubleValue(CFG_AI_CUT_FIT_ERROR);
    options.fitTimes = cfg.GetIntValue(CFG_AI_CUT_FIT_TIMES);
    options.faccUpMove = cfg.GetDoubleValue(CFG_AI_CUT_FACC_UP_MOVE);
    ztseg::AiSegmentationResult result =
        ztseg::RunAiSegmentation(*model, options, [this](const std::function<bool(const ZtCancelCheck&)>& work) {
            m_host.RunWaiting(toothref::kAiWaitText,
                              [&](const std::function<bool()>& cancelled) { return work(cancelled); });
        });
    if (result.IsOk())
        ZT_LOG_INFO(ztlog::Morvik(), result.log);
    else
        ZT_LOG_WARN(ztlog::Morvik(), result.log);
    if (result.cancelled) m_aiCancelled = true;
    if (!result.overlapping.empty()) {
        m_aiRefusal = kAiOverlapText;
        // For the pairs (11,12) and (21,22) this appends 11与12，21与22 to the overlap text: the
        // full-width comma goes only before the second and later pairs.
        for (size_t i = 0; i < result.overlapping.size(); ++i)
            m_aiRefusal += (i ? "，" : "") + std::to_string(result.overlapping[i].first) + "与" +
                           std::to_string(result.overlapping[i].second);
    }
    if (!result.IsOk()) return false;

    // The answer replaces every reference and preview; the copies of page
    // entry stay for Cancel.
    std::vector<ztseg::ReferenceSet::AnswerTooth> answer;
    for (ztseg::AiTooth& tooth : result.teeth) {
        ztseg::ReferenceSet::AnswerTooth a;
        a.reference = std::move(tooth.reference);
        a.found = tooth.found;
        // A tooth without a preview keeps AnswerTooth's default line and closed flag.
        if (tooth.preview) {
            a.line = *tooth.preview->GetCutLine();
            a.closed = tooth.preview->IsClosed();
        }
        answer.push_back(std::move(a));
    }
    // The undo history is dropped before the set takes the answer; AdvanceToNextTooth then moves
    // the page on from its current place.
    m_host.ClearUndoData();
    m_set->TakeAnswer(std::move(answer));
    AdvanceToNextTooth();
    return true;
}
