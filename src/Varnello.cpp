// Varnello: start-up. For now the program names its version and lists the
// registered settings with their current values.
#include <cstring>
#include <iostream>

#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtLogger.h"

namespace {
const char* TypeName(ConfigValueType t)
{
    switch (t) {
    case CFG_TYPE_INT: return "int";
    case CFG_TYPE_BOOL: return "bool";
    case CFG_TYPE_DOUBLE: return "double";
    case CFG_TYPE_STRING: return "string";
    }
    return "?";
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--version") == 0)) {
        std::cout << "Varnello " << VARNELLO_VERSION << "\n";
        return 0;
    }
    std::cout << "Varnello " << VARNELLO_VERSION << "\n";
    RegisterSettingsTable();
    ZtConfigMgr& store = ZtConfigMgr::GetInstance();
    std::cout << "Settings (" << store.GetStoreFile().string() << "):\n";
    for (const SettingRow& row : SettingsTable()) {
        std::cout << "  " << row.id << "\t" << row.section << "/" << row.key << " (" << TypeName(row.type)
                  << (store.IsStored(row.id) ? ", stored" : ", default") << ") = " << store.GetStringValue(row.id)
                  << "\n";
    }
    return 0;
}
