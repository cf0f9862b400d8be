// The case model file as it lies on disk: first line, body and trailer. The
// bytes rarely pass the checksum, so this target mostly reaches the envelope
// checks; fuzz_case_body reaches the blocks.
#include "FuzzSupport.h"
#include "ZtCaseFileContainer.h"
#include "ZtReadWriteFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (fuzz::QuietLogs(), true);
    (void)quiet;
    const std::string bytes(fuzz::Bytes(data, size));
    ztcase::Envelope env;
    ztcase::ParseEnvelope(bytes, env, nullptr);
    std::string name;
    ztcase::ParseVersionName(bytes.substr(0, bytes.find('\n')), name);
    int tag = 0;
    ztcase::ParseVersionTag(bytes.substr(0, bytes.find('\n')), tag);
    ZtModel model;
    ZtReadWriteFile reader(&model);
    reader.ParseZTM(bytes);
    model.Clear();
    return 0;
}
