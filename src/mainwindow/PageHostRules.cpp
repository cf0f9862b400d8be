#include "PageHostRules.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

const char* ToolPageClassName(int tool)
{
    static const char* const names[] = {
        "CJawsAxialDlg",      "CTeethBiteDlg", "CTeethCutDlg",       nullptr,        "CToothRepairDlg",
        "CVirtualGumDlg",     "CFillHolePage", "CVirtualRootDlg",    "CSmoothDlg",   "CCarveDlg",
        "CJawPlane",          "CJawSplitDlg",  "CToothReferenceDlg", "CSkullGeneratePage", "JawTailorDlg",
        "JawSimplifyDlg",     "AlignmentPage", "CAuxCtrlDlg",        "MeshDoctorDlg",
    };
    if (tool < 0 || tool > kLastTool) return nullptr;
    return names[tool];
}

const std::map<int, int>& ToolButtonTable()
{
    static const std::map<int, int> table = {
        {575, 1265},  // jaw axis
        {135, 1157},  // bite
        {131, 1159},  // tooth cut
        {233, 1022},  // virtual gum
        {235, 1025},  // virtual root
        {860, 109},   // collision and gap repair
        {671, 1344},  // tooth reference
        {231, 1163},  // adjacent-surface repair
        {230, 1161},  // tooth numbering dialog
    };
    return table;
}

int ToolBarHighlight(int templateId)
{
    const auto& table = ToolButtonTable();
    const auto it = table.find(templateId);
    if (it != table.end()) return it->second;
    switch (templateId)
    {
    case 234:  // hole filling
    case 239:  // carving
    case 606:  // jaw pre-processing
    case 237:  // smoothing
        return kToolBoxButton;
    default: return 0;
    }
}

const std::map<std::string, int>& WizardOpenerTable()
{
    static const std::map<std::string, int> table = {
        {"CJawsAxialDlg", TOOL_JAW_AXIS},       {"CTeethBiteDlg", TOOL_BITE},
        {"CTeethCutDlg", TOOL_TOOTH_CUT},       {"CVirtualGumDlg", TOOL_VIRTUAL_GUM},
        {"CVirtualRootDlg", TOOL_VIRTUAL_ROOT}, {"CToothReferenceDlg", TOOL_TOOTH_REFERENCE},
        {"CToothRepairDlg", TOOL_TOOTH_REPAIR},
    };
    return table;
}

std::string ServerPathWithSeparator(const std::string& setting)
{
    if (setting.empty()) return {};
    if (setting.back() == '/') return setting;
    return setting + '/';
}

bool FindFirstXmlFile(const std::string& folder, std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || it->is_directory(ec)) continue;
        std::string ext = it->path().extension().string();
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".xml") names.push_back(name);
    }
    if (names.empty()) return false;
    std::sort(names.begin(), names.end());
    path = (fs::path(folder) / names.front()).string();
    return true;
}
