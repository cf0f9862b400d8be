// The AI segmentation of the reference page: the segmentation library runs
// it on both jaws (AiSegmentation.h) under the page's wait dialog; the page
// takes the references and preview lines it built and shows them.
#include "AiSegmentation.h"
#include "ToothReferencePage.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtLogger.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"

void ToothReferencePage::OnAiSegmentation()
{
    if (!m_started) return;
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
        for (size_t i = 0; i < result.overlapping.size(); ++i)
            m_aiRefusal += (i ? "，" : "") + std::to_string(result.overlapping[i].first) + "与" +
                           std::to_string(result.overlapping[i].second);
    }
    if (!result.IsOk()) return false;

    // Everything of the page goes; the copies of page entry stay for Cancel.
    Refs().Clear();
    DeletePreviewStuffs();
    m_host.ClearUndoData();
    DeleteReferenceStuffs();
    currentStuff = nullptr;

    for (ztseg::AiTooth& tooth : result.teeth) {
        ZtToothRef* ref = tooth.reference.release();
        const int fdi = tooth.fdi;
        Refs().Add(ref);
        if (!tooth.found) {
            kindByFdi[fdi] = TOOTH_KIND_MISSING;
            ref->SetToothKind(TOOTH_KIND_MISSING);
            continue;
        }
        if (KindOf(fdi) == TOOTH_KIND_MISSING) kindByFdi[fdi] = TOOTH_KIND_NORMAL;
        ref->SetToothKind(KindOf(fdi));
        auto* display = new ReferenceStuff(ref, &m_host);
        display->RebuildMarkers();
        display->UpdateDisplay();
        display->SetVisible(tooth.jaw->IsVisible());
        referenceStuffs.push_back(display);
        if (!currentStuff) currentStuff = display;
        AdoptPreview(fdi, std::move(tooth.preview), tooth.jaw->IsVisible());
    }
    InitChartFromReferences();
    AdvanceToNextTooth();
    return true;
}
