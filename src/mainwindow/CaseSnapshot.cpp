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

}  // namespace

CaseSnapshot::~CaseSnapshot() { GiveSpare(std::move(m_body)); }

bool CaseSnapshot::WriteTo(const std::filesystem::path& file)
{
    std::string error;
    if (ZtReadWriteFile::WriteBody(file, m_body, m_tag, &error)) return true;
    ZT_LOG_ERROR(ztlog::Morvik(), "autosave write failed: " << error);
    return false;
}

std::unique_ptr<CaseSnapshot> TakeCaseSnapshot(ZtModel& model, const ZtXForm& view, const ZtAutoSaveOrigin& origin)
{
    if (model.GetJaws().empty()) return nullptr;
    ZtReadWriteFile writer(&model);
    writer.SetViewForm(view);
    writer.SetAutoSaveOrigin(origin);
    std::string body = TakeSpare();
    int tag = -1;
    if (!writer.SerializeBody(body, tag)) return nullptr;
    return std::make_unique<CaseSnapshot>(std::move(body), tag);
}

CaseFingerprint FingerprintOfCase(ZtModel& model)
{
    ZtReadWriteFile writer(&model);
    writer.SetViewForm(ZtXForm());
    std::string body = TakeSpare();  // the snapshots' buffer, handed back after
    int tag = -1;
    CaseFingerprint print;
    if (writer.SerializeBody(body, tag)) print = {std::uint64_t(body.size()), ztbin::Crc32(body.data(), body.size())};
    GiveSpare(std::move(body));
    return print;
}
