#include "CaseSnapshot.h"

#include <mutex>

#include "ZtBinaryIO.h"
#include "ZtLogger.h"
#include "ZtModel.h"

namespace {

// The buffer of the last snapshot, for the next one.
std::mutex g_spareMutex;
std::string g_spare;

std::string TakeSpare()
{
    std::lock_guard<std::mutex> lock(g_spareMutex);
    return std::move(g_spare);
}

void GiveSpare(std::string&& buffer)
{
    std::lock_guard<std::mutex> lock(g_spareMutex);
    if (buffer.capacity() > g_spare.capacity()) g_spare = std::move(buffer);
}

// The bytes of the meshes of the snapshots, by geometry stamp.
ZtMeshBytesCache& MeshBytes()
{
    static ZtMeshBytesCache cache;
    return cache;
}

}  // namespace

CaseSnapshot::~CaseSnapshot() { GiveSpare(std::move(m_body.Buffer())); }

std::string CaseSnapshot::Body() const
{
    std::string whole;
    whole.reserve(m_body.TotalSize());
    for (std::string_view piece : m_body.Pieces()) whole.append(piece);
    return whole;
}

bool CaseSnapshot::WriteTo(const std::filesystem::path& file)
{
    std::string error;
    if (WriteTo(file, 0, &error)) return true;
    ZT_LOG_ERROR(ztlog::Morvik(), "autosave write failed: " << error);
    return false;
}

bool CaseSnapshot::WriteTo(const std::filesystem::path& file, unsigned progressId, std::string* error)
{
    std::vector<std::uint32_t> crcs;
    if (!ZtReadWriteFile::WriteCheckedBody(file, m_body, m_tag, m_check, error, progressId, &crcs)) return false;
    // The sums of the meshes' arrays, made while they were written, go to
    // the cache: the fingerprint of the case saved sums none of them again
    // on the user-interface thread.
    std::vector<const std::string*> shared;
    m_body.Pieces(&shared);
    for (std::size_t i = 0; i < shared.size() && i < crcs.size(); ++i)
        if (shared[i]) MeshBytes().KnowCrc(shared[i], crcs[i]);
    return true;
}

namespace {

std::unique_ptr<CaseSnapshot> Take(ZtModel& model, const ZtXForm& view, const ZtAutoSaveOrigin* origin, int tag)
{
    if (model.GetJaws().empty()) return nullptr;
    ZtReadWriteFile writer(&model);
    writer.SetViewForm(view);
    if (origin) writer.SetAutoSaveOrigin(*origin);
    ztbin::Writer body;
    body.Buffer() = TakeSpare();
    body.Buffer().clear();
    ztcasefile::SaveCheck check;
    if (!writer.SerializeBodyForSave(body, tag, &MeshBytes(), check)) return nullptr;
    // The bytes of meshes gone or changed go with this snapshot's.
    MeshBytes().ForgetUnused();
    return std::make_unique<CaseSnapshot>(std::move(body), tag, std::move(check));
}

}  // namespace

std::unique_ptr<CaseSnapshot> TakeCaseSnapshot(ZtModel& model, const ZtXForm& view, const ZtAutoSaveOrigin& origin)
{
    return Take(model, view, &origin, -1);
}

std::unique_ptr<CaseSnapshot> TakeCaseSnapshotForSave(ZtModel& model, const ZtXForm& view, int tag)
{
    return Take(model, view, nullptr, tag);
}

void PrepareCaseSnapshot(const ZtModel& model)
{
    for (const ZtEntity* e : model.GetEntities()) {
        if (const auto* mesh = dynamic_cast<const ZtMeshEntity*>(e)) MeshBytes().Prepare(*mesh);
        if (const auto* tooth = dynamic_cast<const ZtTooth*>(e); tooth && tooth->GetBackupRoot())
            MeshBytes().Prepare(*tooth->GetBackupRoot());
    }
    // The rest of the snapshot: a buffer of its size, its pages in place.
    const std::size_t wanted = ZtReadWriteFile::EstimateBodySize(model, true);
    std::string buffer = TakeSpare();
    if (buffer.capacity() < wanted) {
        std::string fresh;
        fresh.reserve(wanted);
        buffer.swap(fresh);
    }
    buffer.resize(buffer.capacity());
    buffer.clear();
    GiveSpare(std::move(buffer));
}

CaseFingerprint FingerprintOfCase(ZtModel& model)
{
    // The body as a snapshot takes it: the meshes' arrays by reference, so
    // that only what is small or changed is copied; the check sum of the
    // pieces in order is the one of the body whole, each mesh array's kept
    // by the cache with the array's bytes.
    ZtReadWriteFile writer(&model);
    writer.SetViewForm(ZtXForm());
    ztbin::Writer body;
    body.Buffer() = TakeSpare();  // the snapshots' buffer, handed back after
    body.Buffer().clear();
    int tag = -1;
    CaseFingerprint print;
    if (writer.SerializeBody(body, tag, &MeshBytes())) {
        // A mesh's arrays bring the sum the cache keeps of them.
        std::vector<const std::string*> shared;
        const std::vector<std::string_view> pieces = body.Pieces(&shared);
        std::uint32_t crc = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            std::uint32_t own = 0;
            if (shared[i] && MeshBytes().Crc(shared[i], own))
                crc = ztbin::Crc32Combine(crc, own, pieces[i].size());
            else
                crc = ztbin::Crc32(pieces[i].data(), pieces[i].size(), crc);
        }
        print = {std::uint64_t(body.TotalSize()), crc};
    }
    GiveSpare(std::move(body.Buffer()));
    return print;
}
