/*
 * Holds one row per tool number giving the tool's page class, dialog template, strings, bar
 * button, active button, revert kind, key set, opener steps with their messages and precondition
 * check, and view traits, and answers the page host's lookups from it. The table is built once on
 * first use. FindToolPage indexes it by position; the other finders scan it in order and return
 * the first matching row or null. Returned pointers point into the static table and stay valid for
 * the program's life.
 */
#include "ToolPageTable.h"

#include <algorithm>

namespace {

using K = ZtRevertKind;
using Keys = ToolPageKeys;
using S = OpenerStep;

// The reference warnings two tools share.
const char* const kBiteRefs = "基准未完成，牙颌咬合不可用";
// Shared by the bite and alignment rows, which also share their title and the numbers 11 and 656.
const char* const kBiteHelp =
    "通过牙颌坐标和牙齿的相对位置进行自动咬合。通过导入口内图片和咬合色带图的参照进行精确手动咬合。";

// Builds a left-bar button whose pictures come in plain and active pairs for the 64- and 48-pixel
// sizes that ToolButtonSize chooses between. Only the bite row passes a tip48 text; the others
// pass null.
ToolBarButton Left(UINT id, int slot, const char* tip, const char* tip48, UINT image64, UINT active64, UINT image48,
                   UINT active48)
{
    return {ToolBar::LeftBar, id, slot, tip, tip48, image64, active64, image48, active48};
}

// Builds a tool-box button: one picture, with no 48-pixel pictures, no active picture and no
// second tip.
ToolBarButton Box(UINT id, int slot, const char* tip, UINT image)
{
    return {ToolBar::ToolBox, id, slot, tip, nullptr, image, 0, 0, 0};
}

// Row i must describe tool i, because FindToolPage indexes by position and never compares the
// row's tool; a row inserted out of order would shift every lookup after it.
std::vector<ToolPageRow> MakeTable()
{
    // A value-initialised button, given to the rows that sit on no bar (numbering and jaw plane).
    const ToolBarButton none{};
    // After the step list, an opener gives the reference, teeth and numbering messages and whether
    // those are error boxes, in the same order as the Opener of ToolOpeners.cpp; members left out
    // are value-initialised.
    return {
        {TOOL_JAW_AXIS, "CJawsAxialDlg", 575, 8, "牙颌轴向调整", 665,
         "用于指定上下牙颌的XYZ坐标轴方向。其中Z轴指向牙根生长方向，X轴指向近中。",
         Left(1265, 5, "牙颌轴向调整", nullptr, 627, 629, 626, 628), 1265, "CVirtualRootDlg", K::UndoOncePerRecord,
         Keys::Base,
         {{S::Layout, S::References, S::NoPage, S::SwitchChecked}, "基准未完成，牙颌轴向调整不可用", nullptr, nullptr,
          false, &JawsAxialPreconditionFailure, false},
         true, {64}, true},
        {TOOL_BITE, "CTeethBiteDlg", 135, 11, "牙颌咬合", 656, kBiteHelp,
         Left(1157, 4, "牙颌咬合", "牙齿咬合", 611, 613, 610, 612), 1157, "CJawsAxialDlg", K::UndoOncePerRecord,
         Keys::Base,
         {{S::Layout, S::References, S::BiteTeeth, S::NoPage, S::SwitchChecked}, kBiteRefs, "牙齿缺失，牙颌咬合不可用",
          nullptr, false, &TeethBitePreconditionFailure, true},
         true, {64}, true, kDrawsInEveryView | kHidesToothReference},
        {TOOL_TOOTH_CUT, "CTeethCutDlg", 131, 15, "牙冠切分", 657,
         "可选择自动或手动两种方式提取牙齿边界和指定单个牙齿的牙根方向，然后通过控制点的添加、删除、合并和边界光顺操作实现牙齿切分。",
         Left(1159, 3, "牙冠切分", "牙齿切分", 619, 621, 618, 620), 1159, "CTeethBiteDlg", K::Own, Keys::Accelerators,
         {{S::Layout, S::References, S::NoPage, S::RestoreRecycled, S::Switch}, "基准未完成，牙冠切分不可用"},
         true, {8, 64}, false, kHidesToothReference},
        // The tooth numbering dialog is no page; its tool number opens nothing.
        {TOOL_TOOTH_NUMBERING, nullptr, 230, 0, nullptr, 0, nullptr, none, 1161, nullptr, K::Own, Keys::Base, {},
         false, {}, false},
        // The page shows as the left bar's button 1163; that button comes after the
        // collision tool, so the bar's other buttons keep their places. Its pictures are
        // numbered clear of the tooth chart's (BarImages.h).
        {TOOL_TOOTH_REPAIR, "CToothRepairDlg", 231, 17, "邻接面修补", 659, "为相邻牙齿之间的公共区域修补曲面。",
         Left(1163, 9, "邻接面修补", nullptr, 927, 928, 929, 930),
         1163, "CVirtualRootDlg", K::UndoOncePerRecord, Keys::Base,
         {{S::Layout, S::NoPage, S::TeethExist, S::AllNamed, S::Switch}, nullptr,
          "请完成牙齿切分后，再进行修补邻接面操作", "请完成牙齿编号后，再进行修补邻接面操作", true},
         true, {128}, true},
        {TOOL_VIRTUAL_GUM, "CVirtualGumDlg", 233, 18, "虚拟牙龈", 664, "通过参数生成牙龈特征。",
         Left(1022, 7, "虚拟牙龈", nullptr, 643, 645, 642, 644), 1022, nullptr, K::Own, Keys::Base,
         {{S::Layout, S::References, S::NoPage, S::DentitionExists, S::AllNamed, S::Switch},
          "基准未完成，虚拟牙龈不可用", "模型未进行切牙，不能执行虚拟牙龈操作", "请完成牙齿编号后，再进行虚拟牙龈操作"},
         false, {}, false},
        {TOOL_FILL_HOLE, "CFillHolePage", 234, 19, "补洞", 661,
         "对选定的孔洞进行填充操作。复杂孔可通过“搭桥”功能进一步划分。", Box(1024, 4, "补洞", 622), kToolBoxButton,
         nullptr, K::Own, Keys::AllKeys, {{S::Layout, S::NoPage, S::Switch}}, true, {64, 256, 128, 1024}, false},
        {TOOL_VIRTUAL_ROOT, "CVirtualRootDlg", 235, 20, "虚拟牙根", 660, "通过牙齿边界线和参数生成牙根特征。",
         Left(1025, 6, "虚拟牙根", nullptr, 647, 649, 646, 648), 1025, "CVirtualGumDlg", K::Own, Keys::Base,
         {{S::Layout, S::References, S::NoPage, S::TeethExist, S::AllNamed, S::Switch}, "基准未完成，虚拟压根不可用",
          "请完成牙齿切分后，再进行生成牙根操作", "请完成牙齿编号后，再进行生成牙根操作"},
         true, {128}, true},
        {TOOL_SMOOTH, "CSmoothDlg", 237, 21, "平滑", 662, "通过可视化工具实时对范围内的网格进行平滑操作。",
         Box(1026, 5, "平滑", 634), kToolBoxButton, nullptr, K::UndoUntilEmpty, Keys::AllKeys,
         {{S::Layout, S::NoPage, S::Switch}}, true, {8}, false},
        {TOOL_CARVE, "CCarveDlg", 239, 22, "雕刻", 663, "通过可视化工具实时改变范围内的网格形状。",
         Box(1028, 6, "雕刻", 614), kToolBoxButton, nullptr, K::UndoUntilEmpty, Keys::AllKeys,
         {{S::Layout, S::NoPage, S::Switch}}, true, {8}, false},
        // A class with a run-time class and nothing else: tool 10 opens no page.
        {TOOL_JAW_PLANE, "CJawPlane", 0, 0, nullptr, 0, nullptr, none, 0, nullptr, K::Own, Keys::Base,
         {{S::Layout, S::NoPage, S::Switch}}, false, {}, false},
        {TOOL_JAW_SPLIT, "CJawSplitDlg", 606, 24, "牙颌预处理", 666,
         "用于快速修补存在龈方三角间隙的邻接面，以便后续的切牙操作。", Box(1317, 3, "牙颌预处理", 657), kToolBoxButton,
         nullptr, K::Own, Keys::AllKeys, {{S::Layout, S::NoPage, S::ConfirmDelete, S::Switch}}, true, {0}, false},
        {TOOL_TOOTH_REFERENCE, "CToothReferenceDlg", 671, 25, "牙齿基准&切分预览", 26,
         "依次创建存在牙齿的FACC曲线、中间线和特征点基准。根据情况在牙列图上设定缺失牙、烤瓷牙或种植牙。",
         Left(1344, 2, "牙齿基准", nullptr, 709, 710, 714, 715), 1344, "CTeethCutDlg", K::Own, Keys::PageSpecific,
         {{S::Layout, S::NoPage, S::ConfirmDelete, S::Switch}}, true, {8}, false, kHidesToothReference},
        {TOOL_SKULL, "CSkullGeneratePage", 549, 0, nullptr, 0, nullptr, Box(2411, 7, "头颅匹配", 598), 0, nullptr, K::Own,
         Keys::Base,
         {{S::TeethExist, S::Switch}, nullptr, "牙齿未完成，头颅匹配不可用"}, false, {}, false},
        {TOOL_JAW_TRIM, "JawTailorDlg", 870, 30, "牙颌裁剪", 668, "通过平面裁剪、曲线修剪和直线选择工具删除多余网格",
         Box(2408, 1, "裁剪", 880), 0, nullptr, K::RestoreSavedJaws, Keys::PageSpecific,
         {{S::NoPage, S::ConfirmDelete, S::Switch}}, true, {8, 32}, false},
        {TOOL_JAW_SIMPLIFY, "JawSimplifyDlg", 874, 29, "简化", 667, "线性简化牙颌模型大小", Box(2409, 2, "简化", 875), 0,
         nullptr, K::RestoreSavedJaws, Keys::AllKeys, {{S::NoPage, S::ConfirmDelete, S::Switch}}, false, {}, false},
        // The alignment page opens from a tool-box button of its own, after the skull's.
        {TOOL_ALIGNMENT, "AlignmentPage", 858, 11, "牙颌咬合", 656, kBiteHelp, Box(2412, 8, "牙颌对齐", 599), 0,
         nullptr, K::UndoOncePerRecord,
         Keys::Base,
         {{S::Layout, S::References, S::NoPage, S::SwitchChecked}, kBiteRefs, nullptr, nullptr, false,
          &AlignmentPreconditionFailure, true},
         true, {64}, true, kDrawsInEveryView},
        // The collision page undoes until its stack is empty and then resets its own state. Its button
        // has pictures of its own (not the tooth cut's), with an active one, numbered clear of the tooth
        // chart's pictures (BarImages.h).
        {TOOL_COLLISION, "CAuxCtrlDlg", 860, 27, "牙齿碰撞", 28, "通过复选框选择要显示的碰撞类型",
         Left(109, 8, "显示碰撞", nullptr, 923, 924, 925, 926), 109, nullptr, K::UndoUntilEmpty, Keys::EnterEscape,
         {{S::TeethExist, S::Switch}, nullptr, "牙齿未完成，碰撞检测不可用"}, false, {}, false},
        {TOOL_MESH_DOCTOR, "MeshDoctorDlg", 882, 31, "网格医生", 669,
         "检查网格中颠倒的法矢、非流形边、孔洞、较小的壳、相交的面片和重叠的面片，并可一键修复",
         Box(2410, 0, "网格医生", 884), 0, nullptr, K::RestoreSavedJaws, Keys::AllKeys,
         {{S::NoPage, S::ConfirmDelete, S::Switch}}, false, {}, false},
    };
}

// Linear scan in table order; the first match wins, so a class named twice would always resolve to
// the earlier row.
template <class Pred>
const ToolPageRow* FindRow(Pred pred)
{
    for (const ToolPageRow& row : GetToolPageTable())
        if (pred(row)) return &row;
    return nullptr;
}

}  // namespace

const std::vector<ToolPageRow>& GetToolPageTable()
{
    // A function-local static: it is initialised once, on the first call, and C++11 makes that
    // initialisation thread-safe.
    static const std::vector<ToolPageRow> table = MakeTable();
    return table;
}

const ToolPageRow* FindToolPage(int tool)
{
    const auto& table = GetToolPageTable();
    // Rejects negative numbers and anything past the last row, so callers can pass unchecked ids;
    // tool 3 still returns the numbering row, whose class name is null.
    if (tool < 0 || tool >= int(table.size())) return nullptr;
    return &table[size_t(tool)];
}

unsigned ToolPageViewTraitsOf(const std::string& className)
{
    // An unknown class name falls back to kViewPlain; the bite page's class gives
    // kDrawsInEveryView | kHidesToothReference.
    const ToolPageRow* row = FindToolPageByClass(className);
    return row ? row->viewTraits : kViewPlain;
}

const ToolPageRow* FindToolPageByClass(const std::string& className)
{
    // Rows with a null class name (the numbering row) are skipped before comparing, so the string
    // comparison never touches a null pointer.
    return FindRow([&](const ToolPageRow& r) { return r.className && className == r.className; });
}

const ToolPageRow* FindToolPageByTemplate(UINT templateId)
{
    // The jaw-plane row has template 0, so a search for 0 would match it; 0 is therefore treated
    // as no template.
    if (templateId == 0) return nullptr;
    return FindRow([&](const ToolPageRow& r) { return r.templateId == templateId; });
}

const ToolPageRow* FindToolPageByButton(UINT buttonId)
{
    // Id 0 never names a button; rows on no bar fail the bar check, so their zero id can never
    // match.
    if (buttonId == 0) return nullptr;
    return FindRow([&](const ToolPageRow& r) { return r.button.bar != ToolBar::None && r.button.id == buttonId; });
}

std::vector<const ToolPageRow*> ToolBarButtons(ToolBar bar)
{
    std::vector<const ToolPageRow*> rows;
    // ToolBar::None selects nothing, so asking for it gives an empty list.
    for (const ToolPageRow& row : GetToolPageTable())
        if (bar != ToolBar::None && row.button.bar == bar) rows.push_back(&row);
    // Orders by slot, not by table order: the left bar comes out as tooth reference (2), tooth
    // cut, bite, jaw axis, virtual root, virtual gum, collision and adjacent-surface repair (9).
    // The slots within each bar are distinct, so std::sort's lack of stability does not matter.
    std::sort(rows.begin(), rows.end(),
              [](const ToolPageRow* a, const ToolPageRow* b) { return a->button.slot < b->button.slot; });
    return rows;
}

// Null for an out-of-range tool and for the numbering row.
const char* ToolPageClassName(int tool)
{
    const ToolPageRow* row = FindToolPage(tool);
    return row ? row->className : nullptr;
}

// The button shown active while a page is open: template 131, the tooth-cut page, gives 1159; the
// tool-box pages give kToolBoxButton or 0, and an unknown template gives 0.
UINT ToolBarHighlight(UINT templateId)
{
    const ToolPageRow* row = FindToolPageByTemplate(templateId);
    return row ? row->activeButton : 0;
}

int WizardOpenerTool(const std::string& nextPageClass)
{
    const ToolPageRow* row = FindToolPageByClass(nextPageClass);
    // A class whose row has no opener steps, or no row at all, gives -1; "CTeethCutDlg" gives
    // TOOL_TOOTH_CUT.
    return row && !row->opener.steps.empty() ? row->tool : -1;
}
