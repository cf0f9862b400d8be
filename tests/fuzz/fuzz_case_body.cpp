// The blocks of a case model file: the input is the body, wrapped in a sound
// envelope of the latest version (or of version 2.0 when its first byte is
// odd), so every input reaches the block readers. A case that was read is
// written again and must read back.
#include "FuzzSupport.h"
#include "ZtCaseFileContainer.h"
#include "ZtFileVersionMgr.h"
#include "ZtReadWriteFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (fuzz::QuietLogs(), true);
    (void)quiet;
    auto& versions = ZtFileVersionMgr::GetInstance();
    const int tag = size > 0 && (data[0] & 1) ? 200 : versions.GetLatestVersionTag(ZT_FILE_CASE_MODEL);
    const std::string body(fuzz::Bytes(data, size));
    const std::string bytes = ztcase::SerializeEnvelope(
        ztcase::Envelope{versions.GetVersionName(ZT_FILE_CASE_MODEL, tag), tag, body, "20240101000000000"});
    ZtModel model;
    ZtReadWriteFile reader(&model);
    if (reader.ParseZTM(bytes)) {
        // Every cut line read fits the jaw it will be used on.
        for (ZtTooth* t : model.GetTeeth()) {
            const ZtCutLine& line = t->GetCutLine();
            if (!line.FitsMesh(line.GetOwnerJaw() ? line.GetOwnerJaw() : t->GetParent())) std::abort();
            (void)t->GetFDIEx().GetID();
        }
        std::string again;
        ZtReadWriteFile writer(&model);
        if (!writer.SerializeZTM(again, tag)) std::abort();
        ZtModel back;
        ZtReadWriteFile reader2(&back);
        if (!reader2.ParseZTM(again)) std::abort();
    }
    model.Clear();
    return 0;
}
