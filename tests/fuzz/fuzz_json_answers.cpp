// The web service's JSON answers: the checked reader, the "Data" of an answer,
// the tooth-gap answer and the patient record. None of them throws.
#include "FileImpl.h"
#include "FuzzSupport.h"
#include "LaunchInfo.h"
#include "WebRequests.h"
#include "ZtJson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (fuzz::QuietLogs(), true);
    (void)quiet;
    const std::string text(fuzz::Bytes(data, size));
    if (const auto v = ztjson::Parse(text)) {
        (void)ztjson::Code(*v);
        (void)ztjson::AsText(ztjson::Member(*v, "Data"));
        (void)ztjson::AsInt(ztjson::Member(*v, "Code"));
    }
    (void)FileImpl::DataOfAnswer(text);
    PlannedGapMap gaps;
    ReadToothGapAnswer(text, gaps);
    ServerPatientRecord record;
    ReadPatientRecord(text, record);
    return 0;
}
