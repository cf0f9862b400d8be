/*
 * Writes and reads the crown-cut page's autosave file. The file holds a count, a version tag, and
 * then one length-prefixed block per line. Each block holds the closed flag, the raw face ids, a
 * tooth-reference block and a cut-line block. Serialisation writes records into a reused buffer,
 * lines with a tooth first. Parsing checks the header, then reads each record into a fresh object
 * tied to the model. A record is dropped when it cannot be read, when its ids do not fit the live
 * reference's jaw, or when its reference is of kind unset or missing.
 */
#include "CutLineAutosave.h"

#include <cstdint>

#include "ZtBinaryIO.h"
#include "ZtFileVersionMgr.h"
#include "ZtModel.h"
#include "ZtReadWriteFile.h"
#include "ZtToothRef.h"

namespace ztseg {

namespace {
constexpr std::uint32_t kCutLineRecordBlock = ztbin::Tag("CLAR");
}

void WriteCutLineRecord(ztbin::Writer& w, const TeethCutStuff& line, int tag)
{
    const auto mark = w.BeginBlock(kCutLineRecordBlock);
    w.Put<std::int32_t>(line.IsClosed() ? 1 : 0);
    w.Put<std::int32_t>(std::int32_t(line.GetFaceIds().size()));
    // The face ids are copied as the raw bytes of an int vector, which matches the int32 layout
    // only when int is 32 bits wide.
    static_assert(sizeof(int) == sizeof(std::int32_t));
    w.PutBytes(line.GetFaceIds().data(), line.GetFaceIds().size() * sizeof(std::int32_t));
    // A default reference is written when the line has none, so every record keeps the same block
    // order for the reader.
    static const ZtToothRef kNoReference;
    ztcasefile::WriteToothRef(w, line.GetReference() ? *line.GetReference() : kNoReference, tag);
    ztcasefile::WriteCutLine(w, *line.GetCutLine(), tag);
    w.EndBlock(mark);
}

Status ReadCutLineRecord(ztbin::Reader& r, TeethCutStuff& line, int tag)
{
    std::uint32_t blockTag = 0;
    ztbin::Reader body;
    // NextBlock hands the whole block body to `body`, and every later read comes from it. `r` has
    // therefore moved past the record even when the code below gives up on it.
    if (!r.NextBlock(blockTag, body) || blockTag != kCutLineRecordBlock) return Status::BadRecord;

    const bool closed = body.Get<std::int32_t>() != 0;
    const std::int32_t n = body.Get<std::int32_t>();
    // Bounding n by the bytes left means a damaged count cannot make reserve ask for more memory
    // than the block could hold.
    if (!body.Ok() || n < 0 || std::size_t(n) > body.Left() / sizeof(std::int32_t)) return Status::BadRecord;
    std::vector<int> faceIds;
    faceIds.reserve(std::size_t(n));
    for (std::int32_t i = 0; i < n; ++i) faceIds.push_back(body.Get<std::int32_t>());
    ZtModel* model = line.GetModel();
    // The reference and cut-line blocks are read against the model, so a line without one is
    // refused before they are read.
    if (!model) return Status::BadRecord;

    ZtToothRef fileRef;
    if (!ztcasefile::ReadToothRef(body, fileRef, tag, *model)) return Status::BadRecord;
    ZtCutLine cutLine;
    if (!ztcasefile::ReadCutLine(body, cutLine, tag, *model)) return Status::BadRecord;
    // The file's reference serves only to find the live one of the same tooth.
    ZtToothRef* reference = line.GetReference();
    // The line's own reference is used first; only when it has none is one looked up in the model
    // by the file's reference id.
    if (!reference) reference = model->GetReferences().Get(fileRef.GetID());
    if (!reference) return Status::UnknownReference;

    // Face ids of another jaw (or a damaged list) would mark faces that are not the tooth's.
    const ZtJaw* jaw = reference->GetOwnJaw();
    // A null jaw refuses any non-empty face list. An empty list passes this loop and is left to
    // FitsMesh.
    for (int f : faceIds)
        if (!jaw || f < 0 || f >= jaw->GetFaceCount()) return Status::BadRecord;

    // The line is used on the reference's jaw, whatever jaw its block names
    // (or none): its ids must be vertices of that jaw.
    if (!cutLine.FitsMesh(jaw)) return Status::BadRecord;
    // The owner jaw is set only after the checks pass, so a refused record leaves `line`
    // unchanged.
    cutLine.SetOwnerJaw(reference->GetOwnJaw());
    line.SetReference(reference);
    line.SetFaceIds(faceIds);
    *line.GetCutLine() = cutLine;
    line.SetClosed(closed);
    return Status::Done;
}

std::string SerializeCutLineAutosave(const std::vector<const TeethCutStuff*>& toothLines,
                                     const std::vector<const TeethCutStuff*>& newLines)
{
    std::string bytes;
    SerializeCutLineAutosave(toothLines, newLines, bytes);
    return bytes;
}

void SerializeCutLineAutosave(const std::vector<const TeethCutStuff*>& toothLines,
                              const std::vector<const TeethCutStuff*>& newLines, std::string& bytes)
{
    // The latest case-model tag is written both in the header and into every record, and the
    // reader uses it to decode each block.
    const int tag = ZtFileVersionMgr::GetInstance().GetLatestVersionTag(ZT_FILE_CASE_MODEL);
    std::int32_t count = 0;
    std::size_t faces = 0;
    for (const auto* list : {&toothLines, &newLines})
        for (const TeethCutStuff* line : *list)
            if (line) {
                ++count;
                faces += line->GetFaceIds().size();
            }
    ztbin::Writer w;
    // The caller's buffer is swapped in and cleared, keeping its capacity, and is swapped back at
    // the end. As an example, three lines with 600 faces reserve 600·4 + 3·16384 = 51552 bytes.
    w.Buffer().swap(bytes);
    w.Buffer().clear();
    // The face ids and room for each line's border and reference.
    w.Reserve(CutLineAutosaveRoom(faces, std::size_t(count)));
    w.Put<std::int32_t>(count);
    w.Put<std::int32_t>(tag);
    for (const auto* list : {&toothLines, &newLines})
        for (const TeethCutStuff* line : *list)
            if (line) WriteCutLineRecord(w, *line, tag);
    bytes.swap(w.Buffer());
}

std::size_t CutLineAutosaveRoom(std::size_t faces, std::size_t lines)
{
    // 16384 bytes per line is an allowance for its reference and cut-line blocks; each face id
    // takes 4 bytes.
    return faces * sizeof(std::int32_t) + lines * 16384;
}

Status ParseCutLineAutosave(std::string_view bytes, ZtModel* model, std::vector<std::unique_ptr<TeethCutStuff>>& lines)
{
    lines.clear();
    ztbin::Reader r(bytes);
    const std::int32_t count = r.Get<std::int32_t>();
    const std::int32_t tag = r.Get<std::int32_t>();
    if (!r.Ok() || count < 1 || count > kMaxAutosaveRecords) return Status::BadRecord;
    // A tag the version manager has no name for means the blocks cannot be decoded, so the whole
    // file is ignored.
    if (ZtFileVersionMgr::GetInstance().GetVersionName(ZT_FILE_CASE_MODEL, tag).empty()) return Status::BadRecord;
    // The loop stops once the reader fails; a record that is merely refused has already been
    // consumed, so the next one is read.
    for (std::int32_t i = 0; i < count && r.Ok(); ++i) {
        auto line = std::make_unique<TeethCutStuff>();
        line->SetModel(model);
        if (ReadCutLineRecord(r, *line, tag) != Status::Done) continue;
        // Done means a reference was attached, so GetReference is non-null here.
        const int kind = line->GetReference()->GetToothKind();
        if (kind == TOOTH_KIND_UNSET || kind == TOOTH_KIND_MISSING) continue;
        lines.push_back(std::move(line));
    }
    // Returns Done even when every record was skipped and `lines` is empty.
    return Status::Done;
}

}  // namespace ztseg

// ----- the record as the line's own members --------------------------------------------

void TeethCutStuff::Write(ztbin::Writer& w, bool withCurves, int tag) const
{
    (void)withCurves;  // the blocks hold no curves; the flag is kept for the callers
    // The withCurves flag makes no difference: both members go through the same record functions
    // as the autosave file.
    ztseg::WriteCutLineRecord(w, *this, tag);
}

ztseg::Status TeethCutStuff::Read(ztbin::Reader& r, bool withCurves, int tag)
{
    (void)withCurves;
    return ztseg::ReadCutLineRecord(r, *this, tag);
}
