/*
 * Holds the single table of tool pages and answers every lookup from it. Each row ties a tool
 * number to its page class, dialog template, strings, bar button, revert and key handling, opener
 * steps, and selection and view traits. The table is built once on first use. FindToolPage reads a
 * tool number as a row's position, while the other lookups scan rows in order and return the first
 * match. AddToolPageRow appends rows for pages plugged in later, gives each the next position as
 * its tool number, and refuses any row that would clash with one already present.
 */
#include "ToolPageTable.h"

#include <algorithm>
#include <string>

namespace {

using K = ZtRevertKind;
using Keys = ToolPageKeys;
using S = OpenerStep;

// The reference warnings two tools share.
const char* const kBiteRefs = "基准未完成，牙颌咬合不可用";
// Bite and alignment share this help text, and also title 11 and help 656; AddToolPageRow's clash
// test looks only at added rows, so built-in rows may share strings.
const char* const kBiteHelp =
    "通过牙颌坐标和牙齿的相对位置进行自动咬合。通过导入口内图片和咬合色带图的参照进行精确手动咬合。";

// Short names for the two button makers, left bar and tool box, so that each row's button entry
// stays on one line.
constexpr auto Left = LeftBarButton;
constexpr auto Box = ToolBoxButton;

// Rows a page plugged in beside the program's may add (AddToolPageRow).
constexpr size_t kPluggedRows = 4;

// The rows must stand in the order of their tool numbers, because FindToolPage takes a tool number
// as a position. A tool without a page, such as the numbering dialog, still keeps a row to hold
// its place. Designated initializers leave every field that is not named at its default.
std::vector<ToolPageRow> MakeTable()
{
    return {
        {.tool = TOOL_JAW_AXIS,
         .className = "CJawsAxialDlg",
         .templateId = 575,
         .titleId = 8,
         .title = "牙颌轴向调整",
         .helpId = 665,
         .help = "用于指定上下牙颌的XYZ坐标轴方向。其中Z轴指向牙根生长方向，X轴指向近中。",
         .button = Left(1265, 5, "牙颌轴向调整", nullptr, 627, 629, 626, 628),
         .activeButton = 1265,
         .nextPage = "CVirtualRootDlg",
         .revert = K::UndoOncePerRecord,
         .keys = Keys::Base,
         .opener = {.steps = {S::Layout, S::References, S::NoPage, S::SwitchChecked},
                    .references = "基准未完成，牙颌轴向调整不可用",
                    .check = &JawsAxialPreconditionFailure},
         .setsSelection = true,
         .selectionTypes = {64},
         .singleSelection = true},
        {.tool = TOOL_BITE,
         .className = "CTeethBiteDlg",
         .templateId = 135,
         .titleId = 11,
         .title = "牙颌咬合",
         .helpId = 656,
         .help = kBiteHelp,
         .button = Left(1157, 4, "牙颌咬合", "牙齿咬合", 611, 613, 610, 612),
         .activeButton = 1157,
         .nextPage = "CJawsAxialDlg",
         .revert = K::UndoOncePerRecord,
         .keys = Keys::Base,
         .opener = {.steps = {S::Layout, S::References, S::BiteTeeth, S::NoPage, S::SwitchChecked},
                    .references = kBiteRefs,
                    .teeth = "牙齿缺失，牙颌咬合不可用",
                    .check = &TeethBitePreconditionFailure,
                    .checkErrorBox = true},
         .setsSelection = true,
         .selectionTypes = {64},
         .singleSelection = true,
         .viewTraits = kDrawsInEveryView | kHidesToothReference},
        {.tool = TOOL_TOOTH_CUT,
         .className = "CTeethCutDlg",
         .templateId = 131,
         .titleId = 15,
         .title = "牙冠切分",
         .helpId = 657,
         .help = "可选择自动或手动两种方式提取牙齿边界和指定单个牙齿的牙根方向，然后通过控制点的添加、删除、合并和边界光顺操作实现牙齿切分。",
         .button = Left(1159, 3, "牙冠切分", "牙齿切分", 619, 621, 618, 620),
         .activeButton = 1159,
         .nextPage = "CTeethBiteDlg",
         .revert = K::Own,
         .keys = Keys::Accelerators,
         .opener = {.steps = {S::Layout, S::References, S::NoPage, S::RestoreRecycled, S::Switch},
                    .references = "基准未完成，牙冠切分不可用"},
         .setsSelection = true,
         .selectionTypes = {8, 64},
         .viewTraits = kHidesToothReference},
        // The tooth numbering dialog is no page; its tool number opens nothing.
        {.tool = TOOL_TOOTH_NUMBERING, .templateId = 230, .activeButton = 1161, .revert = K::Own, .keys = Keys::Base},
        // The page shows as the left bar's button 1163; that button comes after the
        // collision tool, so the bar's other buttons keep their places. Its pictures are
        // numbered clear of the tooth chart's (BarImages.h).
        {.tool = TOOL_TOOTH_REPAIR,
         .className = "CToothRepairDlg",
         .templateId = 231,
         .titleId = 17,
         .title = "邻接面修补",
         .helpId = 659,
         .help = "为相邻牙齿之间的公共区域修补曲面。",
         .button = Left(1163, 9, "邻接面修补", nullptr, 927, 928, 929, 930),
         .activeButton = 1163,
         .nextPage = "CVirtualRootDlg",
         .revert = K::UndoOncePerRecord,
         .keys = Keys::Base,
         .opener = {.steps = {S::Layout, S::NoPage, S::TeethExist, S::AllNamed, S::Switch},
                    .teeth = "请完成牙齿切分后，再进行修补邻接面操作",
                    .named = "请完成牙齿编号后，再进行修补邻接面操作",
                    .errorBoxes = true},
         .setsSelection = true,
         .selectionTypes = {128},
         .singleSelection = true},
        {.tool = TOOL_VIRTUAL_GUM,
         .className = "CVirtualGumDlg",
         .templateId = 233,
         .titleId = 18,
         .title = "虚拟牙龈",
         .helpId = 664,
         .help = "通过参数生成牙龈特征。",
         .button = Left(1022, 7, "虚拟牙龈", nullptr, 643, 645, 642, 644),
         .activeButton = 1022,
         .revert = K::Own,
         .keys = Keys::Base,
         .opener = {.steps = {S::Layout, S::References, S::NoPage, S::DentitionExists, S::AllNamed, S::Switch},
                    .references = "基准未完成，虚拟牙龈不可用",
                    .teeth = "模型未进行切牙，不能执行虚拟牙龈操作",
                    .named = "请完成牙齿编号后，再进行虚拟牙龈操作"}},
        {.tool = TOOL_FILL_HOLE,
         .className = "CFillHolePage",
         .templateId = 234,
         .titleId = 19,
         .title = "补洞",
         .helpId = 661,
         .help = "对选定的孔洞进行填充操作。复杂孔可通过“搭桥”功能进一步划分。",
         .button = Box(1024, 4, "补洞", 622),
         .activeButton = kToolBoxButton,
         .revert = K::Own,
         .keys = Keys::AllKeys,
         .opener = {.steps = {S::Layout, S::NoPage, S::Switch}},
         .setsSelection = true,
         .selectionTypes = {64, 256, 128, 1024}},
        {.tool = TOOL_VIRTUAL_ROOT,
         .className = "CVirtualRootDlg",
         .templateId = 235,
         .titleId = 20,
         .title = "虚拟牙根",
         .helpId = 660,
         .help = "通过牙齿边界线和参数生成牙根特征。",
         .button = Left(1025, 6, "虚拟牙根", nullptr, 647, 649, 646, 648),
         .activeButton = 1025,
         .nextPage = "CVirtualGumDlg",
         .revert = K::Own,
         .keys = Keys::Base,
         .opener = {.steps = {S::Layout, S::References, S::NoPage, S::TeethExist, S::AllNamed, S::Switch},
                    .references = "基准未完成，虚拟压根不可用",
                    .teeth = "请完成牙齿切分后，再进行生成牙根操作",
                    .named = "请完成牙齿编号后，再进行生成牙根操作"},
         .setsSelection = true,
         .selectionTypes = {128},
         .singleSelection = true},
        {.tool = TOOL_SMOOTH,
         .className = "CSmoothDlg",
         .templateId = 237,
         .titleId = 21,
         .title = "平滑",
         .helpId = 662,
         .help = "通过可视化工具实时对范围内的网格进行平滑操作。",
         .button = Box(1026, 5, "平滑", 634),
         .activeButton = kToolBoxButton,
         .revert = K::UndoUntilEmpty,
         .keys = Keys::AllKeys,
         .opener = {.steps = {S::Layout, S::NoPage, S::Switch}},
         .setsSelection = true,
         .selectionTypes = {8}},
        {.tool = TOOL_CARVE,
         .className = "CCarveDlg",
         .templateId = 239,
         .titleId = 22,
         .title = "雕刻",
         .helpId = 663,
         .help = "通过可视化工具实时改变范围内的网格形状。",
         .button = Box(1028, 6, "雕刻", 614),
         .activeButton = kToolBoxButton,
         .revert = K::UndoUntilEmpty,
         .keys = Keys::AllKeys,
         .opener = {.steps = {S::Layout, S::NoPage, S::Switch}},
         .setsSelection = true,
         .selectionTypes = {8}},
        // A class with a run-time class and nothing else: tool 10 opens no page.
        {.tool = TOOL_JAW_PLANE,
         .className = "CJawPlane",
         .revert = K::Own,
         .keys = Keys::Base,
         .opener = {.steps = {S::Layout, S::NoPage, S::Switch}}},
        {.tool = TOOL_JAW_SPLIT,
         .className = "CJawSplitDlg",
         .templateId = 606,
         .titleId = 24,
         .title = "牙颌预处理",
         .helpId = 666,
         .help = "用于快速修补存在龈方三角间隙的邻接面，以便后续的切牙操作。",
         .button = Box(1317, 3, "牙颌预处理", 657),
         .activeButton = kToolBoxButton,
         .revert = K::Own,
         .keys = Keys::AllKeys,
         .opener = {.steps = {S::Layout, S::NoPage, S::ConfirmDelete, S::Switch}},
         .setsSelection = true,
         .selectionTypes = {0}},
        {.tool = TOOL_TOOTH_REFERENCE,
         .className = "CToothReferenceDlg",
         .templateId = 671,
         .titleId = 25,
         .title = "牙齿基准&切分预览",
         .helpId = 26,
         .help = "依次创建存在牙齿的FACC曲线、中间线和特征点基准。根据情况在牙列图上设定缺失牙、烤瓷牙或种植牙。",
         .button = Left(1344, 2, "牙齿基准", nullptr, 709, 710, 714, 715),
         .activeButton = 1344,
         .nextPage = "CTeethCutDlg",
         .revert = K::Own,
         .keys = Keys::PageSpecific,
         .opener = {.steps = {S::Layout, S::NoPage, S::ConfirmDelete, S::Switch}},
         .setsSelection = true,
         .selectionTypes = {8},
         .viewTraits = kHidesToothReference},
        {.tool = TOOL_SKULL,
         .className = "CSkullGeneratePage",
         .templateId = 549,
         .button = Box(2411, 7, "头颅匹配", 598),
         .revert = K::Own,
         .keys = Keys::Base,
         .opener = {.steps = {S::TeethExist, S::Switch}, .teeth = "牙齿未完成，头颅匹配不可用"}},
        {.tool = TOOL_JAW_TRIM,
         .className = "JawTailorDlg",
         .templateId = 870,
         .titleId = 30,
         .title = "牙颌裁剪",
         .helpId = 668,
         .help = "通过平面裁剪、曲线修剪和直线选择工具删除多余网格",
         .button = Box(2408, 1, "裁剪", 880),
         .revert = K::RestoreSavedJaws,
         .keys = Keys::PageSpecific,
         .opener = {.steps = {S::NoPage, S::ConfirmDelete, S::Switch}},
         .setsSelection = true,
         .selectionTypes = {8, 32}},
        {.tool = TOOL_JAW_SIMPLIFY,
         .className = "JawSimplifyDlg",
         .templateId = 874,
         .titleId = 29,
         .title = "简化",
         .helpId = 667,
         .help = "线性简化牙颌模型大小",
         .button = Box(2409, 2, "简化", 875),
         .revert = K::RestoreSavedJaws,
         .keys = Keys::AllKeys,
         .opener = {.steps = {S::NoPage, S::ConfirmDelete, S::Switch}}},
        // The alignment page opens from a tool-box button of its own, after the skull's.
        {.tool = TOOL_ALIGNMENT,
         .className = "AlignmentPage",
         .templateId = 858,
         .titleId = 11,
         .title = "牙颌咬合",
         .helpId = 656,
         .help = kBiteHelp,
         .button = Box(2412, 8, "牙颌对齐", 599),
         .revert = K::UndoOncePerRecord,
         .keys = Keys::Base,
         .opener = {.steps = {S::Layout, S::References, S::NoPage, S::SwitchChecked},
                    .references = kBiteRefs,
                    .check = &AlignmentPreconditionFailure,
                    .checkErrorBox = true},
         .setsSelection = true,
         .selectionTypes = {64},
         .singleSelection = true,
         .viewTraits = kDrawsInEveryView},
        // The collision page undoes until its stack is empty and then resets its own state. Its button
        // has pictures of its own (not the tooth cut's), with an active one, numbered clear of the tooth
        // chart's pictures (BarImages.h).
        {.tool = TOOL_COLLISION,
         .className = "CAuxCtrlDlg",
         .templateId = 860,
         .titleId = 27,
         .title = "牙齿碰撞",
         .helpId = 28,
         .help = "通过复选框选择要显示的碰撞类型",
         .button = Left(109, 8, "显示碰撞", nullptr, 923, 924, 925, 926),
         .activeButton = 109,
         .revert = K::UndoUntilEmpty,
         .keys = Keys::EnterEscape,
         .opener = {.steps = {S::TeethExist, S::Switch}, .teeth = "牙齿未完成，碰撞检测不可用"}},
        {.tool = TOOL_MESH_DOCTOR,
         .className = "MeshDoctorDlg",
         .templateId = 882,
         .titleId = 31,
         .title = "网格医生",
         .helpId = 669,
         .help = "检查网格中颠倒的法矢、非流形边、孔洞、较小的壳、相交的面片和重叠的面片，并可一键修复",
         .button = Box(2410, 0, "网格医生", 884),
         .revert = K::RestoreSavedJaws,
         .keys = Keys::AllKeys,
         .opener = {.steps = {S::NoPage, S::ConfirmDelete, S::Switch}}},
    };
}

// Linear scan in table order; the first row the predicate accepts wins, so built-in rows are
// always found before added ones.
template <class Pred>
const ToolPageRow* FindRow(Pred pred)
{
    for (const ToolPageRow& row : GetToolPageTable())
        if (pred(row)) return &row;
    return nullptr;
}

// The table lives in a function-local static that is built the first time any lookup or
// AddToolPageRow runs; C++ initialises it once even when threads race to it. AddToolPageRow fills
// its spare capacity.
std::vector<ToolPageRow>& Table()
{
    static std::vector<ToolPageRow> table = [] {
        std::vector<ToolPageRow> rows = MakeTable();
        rows.reserve(rows.size() + kPluggedRows);  // an added row moves none
        return rows;
    }();
    return table;
}

}  // namespace

// Callers get a reference into the one table. Row pointers from the lookups stay valid after
// AddToolPageRow, because it refuses to grow past capacity and so the vector never reallocates.
const std::vector<ToolPageRow>& GetToolPageTable() { return Table(); }

// Returns the new row's tool number, or -1 when the table is full, when the row has no class name,
// or when it would clash with a row already present.
int AddToolPageRow(ToolPageRow row)
{
    std::vector<ToolPageRow>& table = Table();
    // Full means size equals capacity. Reserve gave room for at least kPluggedRows more rows, and
    // pushing past that would reallocate and move the rows that others point at.
    if (table.size() == table.capacity() || !row.className) return -1;
    for (const ToolPageRow& r : table)
    {
        // A new row's zero template, title and help ids, and a button on no bar, count as absent
        // and never clash. Title and help ids share one string space, so each is checked against
        // both of a row's ids. For example, a row with titleId 26 is refused, because the tooth
        // reference row uses 26 as its help id.
        const bool sameClass = r.className && std::string(r.className) == row.className;
        const bool sameTemplate = row.templateId && r.templateId == row.templateId;
        const bool sameButton = row.button.bar != ToolBar::None && r.button.bar != ToolBar::None && r.button.id == row.button.id;
        const bool sameString = (row.titleId && (r.titleId == row.titleId || r.helpId == row.titleId)) ||
                                (row.helpId && (r.titleId == row.helpId || r.helpId == row.helpId));
        if (sameClass || sameTemplate || sameButton || sameString) return -1;
    }
    // The tool number is the row's position and overwrites whatever the caller set, so
    // FindToolPage finds the row by it; with the 19 built-in rows, the first added row gets 19.
    row.tool = int(table.size());
    table.push_back(std::move(row));
    return table.back().tool;
}

const ToolPageRow* FindToolPage(int tool)
{
    const auto& table = GetToolPageTable();
    // Out-of-range numbers give null. A row such as tool 3's exists but has no class and no steps,
    // so callers still test its fields.
    if (tool < 0 || tool >= int(table.size())) return nullptr;
    return &table[size_t(tool)];
}

// A class with no row gets kViewPlain.
unsigned ToolPageViewTraitsOf(const std::string& className)
{
    const ToolPageRow* row = FindToolPageByClass(className);
    return row ? row->viewTraits : kViewPlain;
}

// Rows without a class name, such as the numbering dialog's, never match; the test compares string
// contents, not pointers.
const ToolPageRow* FindToolPageByClass(const std::string& className)
{
    return FindRow([&](const ToolPageRow& r) { return r.className && className == r.className; });
}

const ToolPageRow* FindToolPageByTemplate(UINT templateId)
{
    // Zero stands for no template, as in AddToolPageRow, and is answered with null before the
    // scan.
    if (templateId == 0) return nullptr;
    return FindRow([&](const ToolPageRow& r) { return r.templateId == templateId; });
}

const ToolPageRow* FindToolPageByButton(UINT buttonId)
{
    if (buttonId == 0) return nullptr;
    // A row whose button is on no bar never matches, whatever its button id.
    return FindRow([&](const ToolPageRow& r) { return r.button.bar != ToolBar::None && r.button.id == buttonId; });
}

// Collects the rows with a button on the given bar and orders them by slot; ToolBar::None gives an
// empty list. std::sort is not stable, so two rows with the same slot come in no fixed order.
std::vector<const ToolPageRow*> ToolBarButtons(ToolBar bar)
{
    std::vector<const ToolPageRow*> rows;
    for (const ToolPageRow& row : GetToolPageTable())
        if (bar != ToolBar::None && row.button.bar == bar) rows.push_back(&row);
    std::sort(rows.begin(), rows.end(),
              [](const ToolPageRow* a, const ToolPageRow* b) { return a->button.slot < b->button.slot; });
    return rows;
}

// Null both for a number with no row and for a row that names no class.
const char* ToolPageClassName(int tool)
{
    const ToolPageRow* row = FindToolPage(tool);
    return row ? row->className : nullptr;
}

// The button to highlight for the page built from this template, or 0 when no row has that
// template. Tool-box pages give kToolBoxButton; rows that leave activeButton out give its default.
UINT ToolBarHighlight(UINT templateId)
{
    const ToolPageRow* row = FindToolPageByTemplate(templateId);
    return row ? row->activeButton : 0;
}

// Turns a page's nextPage class into the tool number whose opener runs it. For example, the jaw
// axis row names CVirtualRootDlg, which yields TOOL_VIRTUAL_ROOT. A class with no row, or a row
// whose opener has no steps, gives -1, because running that opener would do nothing.
int WizardOpenerTool(const std::string& nextPageClass)
{
    const ToolPageRow* row = FindToolPageByClass(nextPageClass);
    return row && !row->opener.steps.empty() ? row->tool : -1;
}
