// The tool page classes as the page host sees them: run-time classes,
// templates, wizard order, titles and the pages' own precondition checks.
#include "../mainwindow/MainWindowFixture.h"
#include "AlignmentPage.h"
#include "CAuxCtrlDlg.h"
#include "CJawPlane.h"
#include "CJawsAxialDlg.h"
#include "CTeethBiteDlg.h"
#include "JawTailorDlg.h"
#include "PageHostRules.h"
#include "ZtButtons.h"
#include "ZtPageTable.h"

using namespace casefx;

// Every tool's page class agrees with the page table: its tool, dialog
// template and the page it names as next in the wizard.
TEST(ToolPages, ClassesAgreeWithThePageTable)
{
    int pages = 0;
    for (int tool = 0; tool <= kLastTool; ++tool)
    {
        ZtRuntimeClass* cls = CVarnelloDlg::ToolPageClass(tool);
        if (tool == TOOL_TOOTH_NUMBERING)
        {
            EXPECT_EQ(cls, nullptr);
            continue;
        }
        ASSERT_TRUE(cls) << "tool " << tool;
        EXPECT_STREQ(cls->m_lpszClassName, ToolPageClassName(tool));
        EXPECT_TRUE(cls->IsDerivedFrom(ZT_RUNTIME_CLASS(ZtPage)));
        EXPECT_EQ(cls->GetBaseClass(), ZT_RUNTIME_CLASS(ZtPage)) << "every page derives the page base directly";
        std::unique_ptr<ZtPage> page(cls->CreateObjectAs<ZtPage>());
        if (tool == TOOL_JAW_PLANE)
        {
            EXPECT_EQ(page, nullptr) << "the jaw plane class makes no page";
            continue;
        }
        ASSERT_TRUE(page) << cls->m_lpszClassName;
        const ZtPageInfo* info = FindPageByClass(cls->m_lpszClassName);
        ASSERT_TRUE(info) << cls->m_lpszClassName;
        EXPECT_EQ(info->tool, tool);
        EXPECT_EQ(page->GetTemplateId(), info->templateId) << cls->m_lpszClassName;
        ZtRuntimeClass* next = page->GetNextPage();
        EXPECT_STREQ(next ? next->m_lpszClassName : "none", info->nextPage ? info->nextPage : "none")
            << cls->m_lpszClassName;
        ++pages;
    }
    EXPECT_EQ(pages, 17);
}

TEST(ToolPages, WizardOrder)
{
    // tooth reference -> tooth cut -> bite -> jaw axis -> virtual root -> virtual gum
    std::vector<std::string> chain;
    ZtRuntimeClass* cls = CVarnelloDlg::ToolPageClass(TOOL_TOOTH_REFERENCE);
    while (cls)
    {
        chain.push_back(cls->m_lpszClassName);
        std::unique_ptr<ZtPage> page(cls->CreateObjectAs<ZtPage>());
        cls = page->GetNextPage();
    }
    EXPECT_EQ(chain, (std::vector<std::string>{"CToothReferenceDlg", "CTeethCutDlg", "CTeethBiteDlg", "CJawsAxialDlg",
                                               "CVirtualRootDlg", "CVirtualGumDlg"}));
    std::unique_ptr<ZtPage> repair(CVarnelloDlg::ToolPageClass(TOOL_TOOTH_REPAIR)->CreateObjectAs<ZtPage>());
    EXPECT_STREQ(repair->GetNextPage()->m_lpszClassName, "CVirtualRootDlg");
}

TEST(ToolPages, TrimmingPageButtons)
{
    JawTailorDlg page;
    EXPECT_EQ(page.GetButtonType(), 14);
}

class ToolPageHostTest : public MainWindowTest
{
};

TEST_F(ToolPageHostTest, PagesShowTheirTitleAndHelp)
{
    dlg->SwitchPage(ZT_RUNTIME_CLASS(CJawsAxialDlg));
    ASSERT_TRUE(dlg->GetCurrentPage());
    EXPECT_EQ(dlg->GetCurrentPage()->GetTitleText(), QStringLiteral("牙颌轴向调整"));
    EXPECT_TRUE(dlg->GetCurrentPage()->GetHelpText().startsWith(QStringLiteral("用于指定上下牙颌")));
    Send(WM_OPEN_TOOL_PAGE, TOOL_SKULL);  // needs teeth
    ZtJaw* upper = AddJaw(Model(), true);
    AddTooth(Model(), upper, 11);
    Send(WM_OPEN_TOOL_PAGE, TOOL_SKULL);
    ASSERT_EQ(PageClass(), "CSkullGeneratePage");
    EXPECT_TRUE(dlg->GetCurrentPage()->GetTitleText().isEmpty()) << "the skull page loads no title";
}

TEST_F(ToolPageHostTest, PreconditionChecksTellWhyInTheirBoxes)
{
    EXPECT_EQ(CJawsAxialDlg::CheckPrecondition(dlg.get()), nullptr);
    EXPECT_EQ(CTeethBiteDlg::CheckPrecondition(dlg.get()), nullptr);
    EXPECT_EQ(AlignmentPage::CheckPrecondition(dlg.get()), nullptr);
    const auto shown = answers->GetShown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].kind, ZtMsgBoxKind::Warn);
    EXPECT_EQ(shown[0].text, "牙颌模型不存在，无法调整牙颌轴向！");
    EXPECT_EQ(shown[1].kind, ZtMsgBoxKind::Error);
    EXPECT_EQ(shown[1].text, "不能进行咬合!   缺少上、下牙颌数据，请导入模型！");
    EXPECT_EQ(shown[2].kind, ZtMsgBoxKind::Error);

    answers->Clear();
    ZtJaw* upper = AddJaw(Model(), true);
    ZtJaw* lower = AddJaw(Model(), false);
    AddTooth(Model(), lower, 31);
    EXPECT_EQ(CJawsAxialDlg::CheckPrecondition(dlg.get()), ZT_RUNTIME_CLASS(CJawsAxialDlg));
    EXPECT_EQ(CTeethBiteDlg::CheckPrecondition(dlg.get()), ZT_RUNTIME_CLASS(CTeethBiteDlg));
    EXPECT_EQ(AlignmentPage::CheckPrecondition(dlg.get()), nullptr);
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"上牙颌没有牙齿！"});
    AddTooth(Model(), upper, 11);
    EXPECT_EQ(AlignmentPage::CheckPrecondition(dlg.get()), ZT_RUNTIME_CLASS(AlignmentPage));
    // Without a main window the checks see an empty case.
    EXPECT_EQ(CTeethBiteDlg::CheckPrecondition(nullptr), nullptr);
}

TEST_F(ToolPageHostTest, CollisionCheckBoxesOfAPage)
{
    ZtJaw* upper = AddJaw(Model(), true);
    AddTooth(Model(), upper, 11);
    Send(WM_OPEN_TOOL_PAGE, TOOL_COLLISION);
    ZtPage* page = dlg->GetCurrentPage();
    ASSERT_EQ(PageClass(), "CAuxCtrlDlg");
    EXPECT_FALSE(CAuxCtrlDlg::IsAdjacentCollisionShown(page)) << "the page has no such box yet";
    auto* adjacent = new CCheckEx(QStringLiteral("邻牙碰撞"), page->GetBody(), CAuxCtrlDlg::ID_ADJACENT_COLLISIONS);
    auto* opposing = new CCheckEx(QStringLiteral("对颌碰撞"), page->GetBody(), CAuxCtrlDlg::ID_OPPOSING_COLLISIONS);
    adjacent->setChecked(true);
    EXPECT_TRUE(CAuxCtrlDlg::IsAdjacentCollisionShown(page));
    EXPECT_FALSE(CAuxCtrlDlg::IsOpposingCollisionShown(page));
    opposing->setChecked(true);
    EXPECT_TRUE(CAuxCtrlDlg::IsOpposingCollisionShown(page));
    EXPECT_FALSE(CAuxCtrlDlg::IsAdjacentCollisionShown(nullptr));
}
