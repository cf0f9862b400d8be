/*
 * Holds the tool pages' table as one static vector, built on the first call, and answers lookups
 * by tool number, class name or dialog template by scanning its rows in order. Each finder returns
 * a pointer into that vector, which stays valid for the rest of the run, or nullptr when no row
 * matches. If two rows shared a key, the first one would win. RegisterPageStrings copies the rows'
 * titles and help texts into the string table, so a page can load them by id only after it has
 * run.
 */
#include "ZtPageTable.h"

#include "ZtResources.h"

namespace {
using K = ZtRevertKind;
}

const std::vector<ZtPageInfo>& GetPageTable()
{
    // Built once, on the first call, under the language's rule for local statics. Every row lists
    // its values in the field order of ZtPageInfo. The CSkullGeneratePage row has title id 0, help
    // id 0 and null texts, so it registers nothing.
    static const std::vector<ZtPageInfo> table = {
        {"CJawsAxialDlg", 0, 575, 8, "牙颌轴向调整", 665,
         "用于指定上下牙颌的XYZ坐标轴方向。其中Z轴指向牙根生长方向，X轴指向近中。", "CVirtualRootDlg",
         K::UndoOncePerRecord, true, {64}, true},
        {"CTeethBiteDlg", 1, 135, 11, "牙颌咬合", 656,
         "通过牙颌坐标和牙齿的相对位置进行自动咬合。通过导入口内图片和咬合色带图的参照进行精确手动咬合。",
         "CJawsAxialDlg", K::UndoOncePerRecord, true, {64}, true},
        {"CTeethCutDlg", 2, 131, 15, "牙冠切分", 657,
         "可选择自动或手动两种方式提取牙齿边界和指定单个牙齿的牙根方向，然后通过控制点的添加、删除、合并和边界光顺操作实现牙齿切分。",
         "CTeethBiteDlg", K::Own, true, {8, 64}, false},
        {"CToothRepairDlg", 4, 231, 17, "邻接面修补", 659, "为相邻牙齿之间的公共区域修补曲面。", "CVirtualRootDlg",
         K::UndoOncePerRecord, true, {128}, true},
        {"CVirtualGumDlg", 5, 233, 18, "虚拟牙龈", 664, "通过参数生成牙龈特征。", nullptr, K::Own, false, {}, false},
        {"CFillHolePage", 6, 234, 19, "补洞", 661, "对选定的孔洞进行填充操作。复杂孔可通过“搭桥”功能进一步划分。",
         nullptr, K::Own, true, {64, 256, 128, 1024}, false},
        {"CVirtualRootDlg", 7, 235, 20, "虚拟牙根", 660, "通过牙齿边界线和参数生成牙根特征。", "CVirtualGumDlg",
         K::Own, true, {128}, true},
        {"CSmoothDlg", 8, 237, 21, "平滑", 662, "通过可视化工具实时对范围内的网格进行平滑操作。", nullptr,
         K::UndoUntilEmpty, true, {8}, false},
        {"CCarveDlg", 9, 239, 22, "雕刻", 663, "通过可视化工具实时改变范围内的网格形状。", nullptr, K::UndoUntilEmpty,
         true, {8}, false},
        {"CJawSplitDlg", 11, 606, 24, "牙颌预处理", 666,
         "用于快速修补存在龈方三角间隙的邻接面，以便后续的切牙操作。", nullptr, K::Own, true, {0}, false},
        {"CToothReferenceDlg", 12, 671, 25, "牙齿基准&切分预览", 26,
         "依次创建存在牙齿的FACC曲线、中间线和特征点基准。根据情况在牙列图上设定缺失牙、烤瓷牙或种植牙。",
         "CTeethCutDlg", K::Own, true, {8}, false},
        {"CSkullGeneratePage", 13, 549, 0, nullptr, 0, nullptr, nullptr, K::Own, false, {}, false},
        {"JawTailorDlg", 14, 870, 30, "牙颌裁剪", 668, "通过平面裁剪、曲线修剪和直线选择工具删除多余网格", nullptr,
         K::RestoreSavedJaws, true, {8, 32}, false},
        {"JawSimplifyDlg", 15, 874, 29, "简化", 667, "线性简化牙颌模型大小", nullptr, K::RestoreSavedJaws, false, {},
         false},
        {"AlignmentPage", 16, 858, 11, "牙颌咬合", 656,
         "通过牙颌坐标和牙齿的相对位置进行自动咬合。通过导入口内图片和咬合色带图的参照进行精确手动咬合。", nullptr,
         K::UndoOncePerRecord, true, {64}, true},
        {"CAuxCtrlDlg", 17, 860, 27, "牙齿碰撞", 28, "通过复选框选择要显示的碰撞类型", nullptr, K::UndoUntilEmpty,
         false, {}, false},
        {"MeshDoctorDlg", 18, 882, 31, "网格医生", 669,
         "检查网格中颠倒的法矢、非流形边、孔洞、较小的壳、相交的面片和重叠的面片，并可一键修复", nullptr,
         K::RestoreSavedJaws, false, {}, false},
    };
    return table;
}

const ZtPageInfo* FindPageByTool(int tool)
{
    // The tool numbers run upward from 0 to 18, with 3 and 10 absent, and none repeats. So a match
    // is the only one, and tool 3 or tool 10 gives nullptr.
    for (const auto& p : GetPageTable())
        if (p.tool == tool) return &p;
    return nullptr;
}

const ZtPageInfo* FindPageByClass(const std::string& className)
{
    // The std::string is compared with each row's C string, so the match is exact and
    // case-sensitive. The comparison needs every row's className to be non-null, which holds for
    // this table.
    for (const auto& p : GetPageTable())
        if (className == p.className) return &p;
    return nullptr;
}

const ZtPageInfo* FindPageByTemplate(UINT templateId)
{
    // Every row has its own template id, so a template leads back to exactly one page class.
    for (const auto& p : GetPageTable())
        if (p.templateId == templateId) return &p;
    return nullptr;
}

void RegisterPageStrings()
{
    for (const auto& p : GetPageTable())
    {
        // A row with a zero id or a null text is skipped. CTeethBiteDlg and AlignmentPage share
        // title id 11 and help id 656 with identical texts, so the second registration overwrites
        // the first with the same strings.
        if (p.titleId && p.title) ZtStringTable::Register(p.titleId, p.title);
        if (p.helpId && p.help) ZtStringTable::Register(p.helpId, p.help);
    }
}
