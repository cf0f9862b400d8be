#include "CaseSnapshot.h"

#include "ZtBinaryIO.h"
#include "ZtLogger.h"
#include "ZtModel.h"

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
    std::string body;
    int tag = -1;
    if (!writer.SerializeBody(body, tag)) return nullptr;
    return std::make_unique<CaseSnapshot>(std::move(body), tag);
}

CaseFingerprint FingerprintOfCase(ZtModel& model)
{
    ZtReadWriteFile writer(&model);
    writer.SetViewForm(ZtXForm());
    std::string body;
    int tag = -1;
    if (!writer.SerializeBody(body, tag)) return {};
    return {std::uint64_t(body.size()), ztbin::Crc32(body.data(), body.size())};
}
