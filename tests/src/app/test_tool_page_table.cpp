// The page table: one row per tool, and every lookup derived from it agrees
// with the rows.
#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "ToolPageTable.h"

TEST(ToolPageTable, OneRowPerToolInToolOrder)
{
    const auto& table = GetToolPageTable();
    // The table holds exactly one row for each tool number from 0 through kLastTool. ASSERT stops
    // the test here, so the loop below never indexes past the end.
    ASSERT_EQ(table.size(), size_t(kLastTool + 1));
    std::set<std::string> classes;
    std::set<UINT> templates, buttons;
    for (int t = 0; t <= kLastTool; ++t)
    {
        const ToolPageRow& row = table[size_t(t)];
        EXPECT_EQ(row.tool, t);
        // A set insert returns false on a duplicate, so a second row naming the same class fails
        // with that class printed. Rows with a null class are skipped rather than counted.
        if (row.className) EXPECT_TRUE(classes.insert(row.className).second) << row.className;
        if (row.templateId) EXPECT_TRUE(templates.insert(row.templateId).second) << row.templateId;
        // A button id counts only for rows placed on a bar. Rows with ToolBar::None are not
        // checked for a unique id.
        if (row.button.bar != ToolBar::None) EXPECT_TRUE(buttons.insert(row.button.id).second) << row.button.id;
        // A successor page must be a class that some row carries, so following nextPage never
        // reaches an unknown page.
        if (row.nextPage) EXPECT_NE(FindToolPageByClass(row.nextPage), nullptr) << t << " -> " << row.nextPage;
        // An id and its text come as a pair: both set or both absent. The help fields keep the
        // same rule.
        EXPECT_EQ(row.titleId != 0, row.title != nullptr) << t;
        EXPECT_EQ(row.helpId != 0, row.help != nullptr) << t;
    }
    // Counted from the rows: a new page is one more row, not one more number here.
    const auto withoutClass = std::count_if(table.begin(), table.end(), [](const ToolPageRow& r) { return !r.className; });
    EXPECT_EQ(withoutClass, 1) << "every tool but 3 names a page class";
    EXPECT_EQ(FindToolPage(TOOL_TOOTH_NUMBERING)->className, nullptr);
    // The set size equals the number of rows that carry a class only when no two of those rows
    // share one.
    EXPECT_EQ(classes.size(), table.size() - size_t(withoutClass)) << "no two rows name the same page class";
}

TEST(ToolPageTable, EveryLookupAgreesWithTheRows)
{
    for (const ToolPageRow& row : GetToolPageTable())
    {
        SCOPED_TRACE(row.tool);
        // Lookups are compared by address, so each must return a pointer into the table itself and
        // not a copy of the row.
        EXPECT_EQ(FindToolPage(row.tool), &row);
        EXPECT_EQ(ToolPageClassName(row.tool), row.className);
        if (row.className) EXPECT_EQ(FindToolPageByClass(row.className), &row);
        if (row.templateId)
        {
            EXPECT_EQ(FindToolPageByTemplate(row.templateId), &row);
            EXPECT_EQ(ToolBarHighlight(row.templateId), row.activeButton);
        }
        if (row.button.bar != ToolBar::None) EXPECT_EQ(FindToolPageByButton(row.button.id), &row);
        // WizardOpenerTool maps a page class to the tool of the row that carries that class.
        if (row.nextPage) EXPECT_EQ(WizardOpenerTool(row.nextPage), FindToolPageByClass(row.nextPage)->tool);
        // A page opens through a switch as the opener's last step; tool 3 opens nothing.
        if (row.tool == TOOL_TOOTH_NUMBERING)
            EXPECT_TRUE(row.opener.steps.empty());
        else
        {
            // ASSERT here keeps back() from being called on an empty step list.
            ASSERT_FALSE(row.opener.steps.empty());
            const OpenerStep last = row.opener.steps.back();
            EXPECT_TRUE(last == OpenerStep::Switch || last == OpenerStep::SwitchChecked);
            // A check is present exactly when the opener ends with SwitchChecked. A plain Switch
            // ending has a null check.
            EXPECT_EQ(last == OpenerStep::SwitchChecked, row.opener.check != nullptr);
        }
    }
    // Tool numbers just outside 0..kLastTool, on either side, give null.
    EXPECT_EQ(FindToolPage(-1), nullptr);
    EXPECT_EQ(FindToolPage(kLastTool + 1), nullptr);
    EXPECT_EQ(ToolPageClassName(TOOL_TOOTH_NUMBERING), nullptr);
    EXPECT_EQ(FindToolPageByTemplate(0), nullptr) << "template 0 is no page's, not the jaw plane's";
    EXPECT_EQ(FindToolPageByButton(0), nullptr);
    // Neither id 0 nor kToolBoxButton opens a page through the button lookup.
    EXPECT_EQ(FindToolPageByButton(kToolBoxButton), nullptr);
    EXPECT_EQ(FindToolPageByClass("CVarnelloDlg"), nullptr);
    // For an unknown class, the class lookup gives null and the opener lookup gives -1.
    EXPECT_EQ(WizardOpenerTool("CVarnelloDlg"), -1);
}

// The left-tool-bar button that shows a page as the active tool, by template.
TEST(ToolPageTable, ToolBarHighlight)
{
    // Pairs of template id and expected highlighted button, where 0 means no highlight. Several
    // templates share one button, and unknown templates fall back to 0.
    const std::pair<UINT, UINT> rows[] = {
        {575, 1265}, {135, 1157}, {131, 1159}, {233, 1022}, {235, 1025}, {860, 109}, {671, 1344}, {231, 1163},
        {230, 1161},
        // the pages of the tool box that highlight the tool box button
        {234, 1346}, {239, 1346}, {606, 1346}, {237, 1346},
        // no highlight
        {870, 0}, {874, 0}, {882, 0}, {549, 0}, {858, 0}, {0, 0}, {12345, 0},
    };
    for (const auto& [templateId, button] : rows) EXPECT_EQ(ToolBarHighlight(templateId), button) << templateId;
}

TEST(ToolPageTable, TheBarsButtonsInTheirOrder)
{
    // The ids are collected in the order ToolBarButtons yields the rows, so the vector comparisons
    // below also check button order.
    const auto ids = [](ToolBar bar) {
        std::vector<UINT> out;
        for (const ToolPageRow* row : ToolBarButtons(bar)) out.push_back(row->button.id);
        return out;
    };
    EXPECT_EQ(ids(ToolBar::LeftBar), (std::vector<UINT>{1344, 1159, 1157, 1265, 1025, 1022, 109, 1163}));
    EXPECT_EQ(ids(ToolBar::ToolBox), (std::vector<UINT>{2410, 2408, 2409, 1317, 1024, 1026, 1028, 2411, 2412}));
    EXPECT_TRUE(ids(ToolBar::None).empty());
    // The result is asserted non-null before the fields behind it are read.
    const ToolPageRow* simplify = FindToolPageByButton(2409);
    ASSERT_TRUE(simplify);
    EXPECT_EQ(simplify->tool, TOOL_JAW_SIMPLIFY);
    EXPECT_STREQ(simplify->button.tip, "简化");
    EXPECT_EQ(simplify->button.image64, 875u);
    const ToolPageRow* cut = FindToolPageByButton(1159);
    EXPECT_STREQ(cut->button.tip48, "牙齿切分");
    EXPECT_EQ(cut->button.active48, 620u);
}

TEST(ToolPageTable, WizardOrderAndRevertKinds)
{
    // tooth reference -> tooth cut -> bite -> jaw axis -> virtual root -> virtual gum
    std::vector<std::string> chain;
    // Each step resolves nextPage through the class lookup and stops at the first row with no
    // successor, so the vector lists the pages in wizard order.
    for (const ToolPageRow* r = FindToolPage(TOOL_TOOTH_REFERENCE); r;
         r = r->nextPage ? FindToolPageByClass(r->nextPage) : nullptr)
        chain.push_back(r->className);
    EXPECT_EQ(chain, (std::vector<std::string>{"CToothReferenceDlg", "CTeethCutDlg", "CTeethBiteDlg", "CJawsAxialDlg",
                                               "CVirtualRootDlg", "CVirtualGumDlg"}));
    // Tooth repair joins the chain partway along, at virtual root, without being reached from
    // tooth reference.
    EXPECT_STREQ(FindToolPage(TOOL_TOOTH_REPAIR)->nextPage, "CVirtualRootDlg");

    using K = ZtRevertKind;
    const std::pair<int, K> kinds[] = {
        {TOOL_JAW_AXIS, K::UndoOncePerRecord}, {TOOL_BITE, K::UndoOncePerRecord},
        {TOOL_TOOTH_REPAIR, K::UndoOncePerRecord}, {TOOL_ALIGNMENT, K::UndoOncePerRecord},
        {TOOL_SMOOTH, K::UndoUntilEmpty},      {TOOL_CARVE, K::UndoUntilEmpty},
        {TOOL_COLLISION, K::UndoUntilEmpty},   {TOOL_JAW_TRIM, K::RestoreSavedJaws},
        {TOOL_JAW_SIMPLIFY, K::RestoreSavedJaws}, {TOOL_MESH_DOCTOR, K::RestoreSavedJaws},
        {TOOL_TOOTH_CUT, K::Own},              {TOOL_FILL_HOLE, K::Own},
    };
    for (const auto& [tool, kind] : kinds) EXPECT_EQ(FindToolPage(tool)->revert, kind) << tool;
    EXPECT_TRUE(FindToolPage(TOOL_TOOTH_REPAIR)->singleSelection);
    // The comparison is of whole vectors, so the order of the selection types matters as well as
    // their values.
    EXPECT_EQ(FindToolPage(TOOL_FILL_HOLE)->selectionTypes, (std::vector<std::uint64_t>{64, 256, 128, 1024}));
    EXPECT_FALSE(FindToolPage(TOOL_JAW_SIMPLIFY)->setsSelection);
    EXPECT_EQ(FindToolPage(TOOL_JAW_SIMPLIFY)->keys, ToolPageKeys::AllKeys);
    EXPECT_EQ(FindToolPage(TOOL_COLLISION)->keys, ToolPageKeys::EnterEscape);
}
