#include "CutLineAutosave.h"

#include <cstdint>

#include "AutoSaveMgr.h"
#include "ZtBinaryIO.h"
#include "ZtFileUtil.h"
#include "ZtFileVersionMgr.h"
#include "ZtModel.h"
#include "ZtReadWriteFile.h"
#include "ZtToothRef.h"

namespace {
constexpr std::uint32_t kCutLineRecordBlock = ztbin::Tag("CLAR");
}

// ----- one record ----------------------------------------------------------------

void TeethCutStuff::Write(ztbin::Writer& w, bool withCurves, int tag) const
{
    (void)withCurves;  // the blocks hold no curves; the flag is kept for the callers
    const auto mark = w.BeginBlock(kCutLineRecordBlock);
    w.Put<std::int32_t>(m_closed ? 1 : 0);
    w.Put<std::int32_t>(std::int32_t(m_faceIds.size()));
    for (int f : m_faceIds) w.Put<std::int32_t>(f);
    static const ZtToothRef kNoReference;
    ztcasefile::WriteToothRef(w, m_reference ? *m_reference : kNoReference, tag);
    static const ZtCutLine kNoLine;
    ztcasefile::WriteCutLine(w, m_cutLine ? *m_cutLine : kNoLine, tag);
    w.EndBlock(mark);
}

bool TeethCutStuff::Read(ztbin::Reader& r, bool withCurves, int tag)
{
    (void)withCurves;
    std::uint32_t blockTag = 0;
    ztbin::Reader body;
    if (!r.NextBlock(blockTag, body) || blockTag != kCutLineRecordBlock) return false;

    m_closed = body.Get<std::int32_t>() != 0;
    const std::int32_t n = body.Get<std::int32_t>();
    m_faceIds.clear();
    if (!body.Ok() || n < 0 || std::size_t(n) > body.Left() / sizeof(std::int32_t)) return false;
    m_faceIds.reserve(std::size_t(n));
    for (std::int32_t i = 0; i < n; ++i) m_faceIds.push_back(body.Get<std::int32_t>());
    if (!m_model) return false;

    ZtToothRef fileRef;
    const bool refRead = ztcasefile::ReadToothRef(body, fileRef, tag, *m_model);
    if (refRead && !m_reference) m_reference = ZtReferenceMgr::GetInstance().Get(fileRef.GetID());

    ZtCutLine line;
    bool lineRead = ztcasefile::ReadCutLine(body, line, tag, *m_model);
    // The line is used on the reference's jaw, whatever jaw its block names:
    // its ids must be vertices of that jaw.
    if (lineRead && m_reference && !line.FitsMesh(m_reference->GetOwnJaw())) lineRead = false;
    if (lineRead) {
        if (!m_cutLine) m_cutLine = new ZtCutLine;
        *m_cutLine = line;
        if (m_reference) {
            m_cutLine->SetOwnerJaw(m_reference->GetOwnJaw());
            CreatePreviewObjects();
            UpdateBorderPolyline();
        }
    }
    if (!refRead || !lineRead || !m_reference) return false;

    // Face ids of another jaw (or a damaged list) would mark faces that are not the tooth's.
    const ZtJaw* jaw = GetJaw();
    for (int f : m_faceIds)
        if (!jaw || f < 0 || f >= jaw->GetFaceCount()) {
            m_faceIds.clear();
            return false;
        }
    return true;
}

// ----- the file ----------------------------------------------------------------------

namespace ztseg {

std::string SerializeCutLineAutosave(const std::vector<TeethCutStuff*>& toothLines,
                                     const std::vector<TeethCutStuff*>& newLines)
{
    const int tag = ZtFileVersionMgr::GetInstance().GetLatestVersionTag(ZT_FILE_CASE_MODEL);
    std::int32_t count = 0;
    for (const auto* list : {&toothLines, &newLines})
        for (const TeethCutStuff* line : *list) count += line ? 1 : 0;
    ztbin::Writer w;
    w.Put<std::int32_t>(count);
    w.Put<std::int32_t>(tag);
    for (const auto* list : {&toothLines, &newLines})
        for (const TeethCutStuff* line : *list)
            if (line) line->Write(w, true, tag);
    return std::move(w.Buffer());
}

bool ParseCutLineAutosave(std::string_view bytes, ZtModel* model, std::vector<std::unique_ptr<TeethCutStuff>>& lines)
{
    lines.clear();
    ztbin::Reader r(bytes);
    const std::int32_t count = r.Get<std::int32_t>();
    const std::int32_t tag = r.Get<std::int32_t>();
    if (!r.Ok() || count < 1 || count > kMaxAutosaveRecords) return false;
    if (ZtFileVersionMgr::GetInstance().GetVersionName(ZT_FILE_CASE_MODEL, tag).empty()) return false;
    for (std::int32_t i = 0; i < count && r.Ok(); ++i) {
        auto line = std::make_unique<TeethCutStuff>();
        line->SetModel(model);
        if (!line->Read(r, true, tag)) continue;
        const int kind = line->GetReference()->GetToothKind();
        if (kind == TOOTH_KIND_UNSET || kind == TOOTH_KIND_MISSING) continue;
        lines.push_back(std::move(line));
    }
    return true;
}

bool WriteCutLineAutosaveFile(AutoSaveMgr& service, const std::vector<TeethCutStuff*>& toothLines,
                              const std::vector<TeethCutStuff*>& newLines)
{
    return service.WriteFile(AUTOSAVE_CUTLINES, SerializeCutLineAutosave(toothLines, newLines));
}

bool ReadCutLineAutosaveFile(AutoSaveMgr& service, ZtModel* model, std::vector<std::unique_ptr<TeethCutStuff>>& lines)
{
    lines.clear();
    const auto path = service.GetFilePath(AUTOSAVE_CUTLINES);
    if (path.empty()) return false;
    const auto bytes = ztfile::ReadWholeFile(path);
    if (!bytes) return false;
    return ParseCutLineAutosave(*bytes, model, lines);
}

}  // namespace ztseg
