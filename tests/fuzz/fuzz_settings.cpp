// The settings file: read whatever it holds; a damaged line costs that line,
// the store written again is UTF-8 and reads back to the same values.
#include <fstream>

#include "FuzzSupport.h"
#include "ZtConfigMgr.h"
#include "ZtFileUtil.h"

namespace {
void Register(ZtConfigMgr& m)
{
    m.AddItem(0, ConfigurationItem("GeneralSettings", "ServerPath", "/srv", CFG_TYPE_STRING, -1));
    m.AddItem(1, ConfigurationItem("GeneralSettings", "WizardMode", "1", CFG_TYPE_BOOL, -1));
    m.AddItem(2, ConfigurationItem("AutoSaveSettings", "AutoSaveInterval", "10", CFG_TYPE_INT, -1));
    m.AddItem(3, ConfigurationItem("TeethCut", "CutToothDeep", "0.96", CFG_TYPE_DOUBLE, -1));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (fuzz::QuietLogs(), true);
    (void)quiet;
    fuzz::ClearScratch();
    const auto file = fuzz::Scratch() / "Varnello.ini";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    ZtConfigMgr::ResetInstance();
    auto& m = ZtConfigMgr::GetInstance();
    m.SetStoreFile(file);
    Register(m);
    const std::string path = m.GetStringValue(0);
    const int interval = m.GetIntValue(2);
    const double deep = m.GetDoubleValue(3);
    const bool wizard = m.GetBoolValue(1);
    // A value stored now comes back after a restart, blanks and all.
    const std::string stored = " " + std::to_string(size) + " ";
    if (m.SetStringValue(0, stored)) {
        const auto text = ztfile::ReadWholeFile(file);
        if (!text || !ztfile::IsValidUtf8(*text)) std::abort();
        ZtConfigMgr::ResetInstance();
        auto& again = ZtConfigMgr::GetInstance();
        again.SetStoreFile(file);
        Register(again);
        if (again.GetStringValue(0) != stored || again.GetIntValue(2) != interval ||
            again.GetBoolValue(1) != wizard)
            std::abort();
        const double d = again.GetDoubleValue(3);
        if (!(d == deep || (d != d && deep != deep))) std::abort();
    }
    (void)path;
    ZtConfigMgr::ResetInstance();
    return 0;
}
