#pragma once
// The snapshot a background save takes of the open case: the body of the case
// model file, serialised on the user-interface thread (fast: the arrays are
// copied whole), written with its envelope on the autosave thread.
//
// A snapshot hands its buffer back when it is destroyed, and the next one is
// written into it: the memory of a scan-sized body is then already in place
// (a fresh buffer costs the system clearing every page of it, as much again
// as the copying itself). One buffer is kept, the size of the last body.
#include <cstdint>
#include <memory>
#include <string>

#include "AutoSaveMgr.h"
#include "ZtReadWriteFile.h"

class ZtModel;

class CaseSnapshot : public AutoSaveSnapshot
{
public:
    CaseSnapshot(std::string body, int tag) : m_body(std::move(body)), m_tag(tag) {}
    ~CaseSnapshot() override;
    bool WriteTo(const std::filesystem::path& file) override;
    const std::string& Body() const { return m_body; }

private:
    std::string m_body;
    int m_tag;
};

// Takes the snapshot on the user-interface thread; null when the model has no jaw.
std::unique_ptr<CaseSnapshot> TakeCaseSnapshot(ZtModel& model, const ZtXForm& view, const ZtAutoSaveOrigin& origin);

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
