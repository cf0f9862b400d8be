// The launch link: the parser, the pair search of the update check and the
// folders the downloads would use. No value that was kept holds a control
// character, and no folder leaves the base folder.
#include "FuzzSupport.h"
#include "LaunchInfo.h"
#include "XMLParser.h"
#include "ZtFileUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (fuzz::QuietLogs(), true);
    (void)quiet;
    const std::string link(fuzz::Bytes(data, size));
    LaunchInfo info;
    info.Parse(link);
    for (const std::string* v : {&info.ID, &info.modelfile, &info.schemefile, &info.picPhase, &info.phase, &info.name,
                                 &info.phasenumber, &info.processid, &info.opertionid, &info.UserID, &info.DemandBillNo,
                                 &info.DesginBillNo, &info.BillNo, &info.Token, &info.StlUrl, &info.patientsex,
                                 &info.patientname, &info.patientbirday})
        if (HasControlCharacter(*v)) std::abort();
    if (!ztfile::IsValidUtf8(info.patientname)) std::abort();
    (void)info.GetPeriodNumber();
    info.SetBaseDir((fuzz::Scratch() / "base").string());
    for (const auto& folder : {info.PhotoFolder(), info.CaseStageFolder()})
        if (folder && folder->lexically_normal().string().rfind((fuzz::Scratch() / "base").string(), 0) != 0)
            std::abort();
    (void)FindLaunchPair(link, "Nationality", "2");
    (void)SplitLaunchPairs(link);
    fuzz::ClearScratch();
    return 0;
}
