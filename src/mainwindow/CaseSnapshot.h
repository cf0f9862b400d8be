#pragma once
// The snapshot a background save takes of the open case: the body of the case
// model file, serialised on the user-interface thread, written with its
// envelope on the autosave thread or a save's worker.
//
// The user-interface thread copies no mesh whose geometry is unchanged since
// the last snapshot: the bytes of each mesh's positions and faces are kept by
// its geometry stamp (ZtMeshBytesCache) and the snapshot refers to them, so
// that it copies only what is small and what changed. The case-load thread
// makes those bytes for a case it opens (PrepareCaseSnapshot), so that the
// first snapshot of a case copies no more than the next ones. The rest of a
// snapshot is written into the buffer of the one before, handed back when it
// is destroyed, whose memory is then already in place.
#include <cstdint>
#include <memory>
#include <string>

#include "AutoSaveMgr.h"
#include "ZtReadWriteFile.h"

class ZtModel;

class CaseSnapshot : public AutoSaveSnapshot
{
public:
    CaseSnapshot(ztbin::Writer body, int tag, ztcasefile::SaveCheck check)
        : m_body(std::move(body)), m_tag(tag), m_check(std::move(check))
    {
    }
    ~CaseSnapshot() override;
    // Writes the case model file from the pieces (on the calling thread, the
    // autosave's or a save's worker): the meshes' arrays where the snapshot
    // shares them, each checked for the reader just before it is written.
    bool WriteTo(const std::filesystem::path& file) override;
    // The same, the bytes written shown on a progress counter (0: none) and
    // the reason of a failure in `error`.
    bool WriteTo(const std::filesystem::path& file, unsigned progressId, std::string* error);
    // The body whole, as the case model file holds it.
    std::string Body() const;
    std::size_t Size() const { return m_body.TotalSize(); }
    // The bytes the snapshot copied (the meshes' arrays it shares aside).
    std::size_t CopiedSize() const { return m_body.Size(); }

private:
    ztbin::Writer m_body;
    int m_tag;
    ztcasefile::SaveCheck m_check;
};

// Takes the snapshot on the user-interface thread; null when the model has no jaw.
std::unique_ptr<CaseSnapshot> TakeCaseSnapshot(ZtModel& model, const ZtXForm& view, const ZtAutoSaveOrigin& origin);
// The same for a save of the case model file in the version of `tag`
// (latest when -1), without an autosave's origin.
std::unique_ptr<CaseSnapshot> TakeCaseSnapshotForSave(ZtModel& model, const ZtXForm& view, int tag);

// Readies the buffer of the next snapshot for a case just opened, on the
// thread that opened it: big enough for the case's body and its memory in
// place, so that the first snapshot on the user-interface thread only copies.
void PrepareCaseSnapshot(const ZtModel& model);

// What the case model file would hold of the case, the view left out (turning
// the view changes nothing the user must save): equal fingerprints, the same
// case. Taken when a case is shown and saved; the case is changed when its
// fingerprint differs from that one.
struct CaseFingerprint
{
    std::uint64_t bytes = 0;
    std::uint32_t crc = 0;
    bool operator==(const CaseFingerprint&) const = default;
};
CaseFingerprint FingerprintOfCase(ZtModel& model);
