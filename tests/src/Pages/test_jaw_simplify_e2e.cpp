// The simplification page end to end, in the real main window on an X display
// (xvfb): a generated case is opened, the page is opened from the tool box,
// the upper jaw is clicked in the 3D view, simplified to half, undone with
// Ctrl+Z, simplified again and confirmed; the case is saved with the caption
// bar's save button and opened again in a new window, and the simplified jaw
// is what was saved.
#include <filesystem>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include "CButtonEx.h"
#include "CGraphicDispDlg.h"
#include "CTopBars.h"
#include "CLeftToolBar.h"
#include "JawGen.h"
#include "JawSimplifyDlg.h"
#include "MainWindowFixture.h"
#include "ZtOpenGLSelect.h"
#include "ZtRenderStatus.h"
#include "ZtViewManager.h"

namespace fs = std::filesystem;

namespace {

class JawSimplifyEndToEnd : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        ZtConfigMgr::GetInstance().SetStringValue(CFG_AUTO_SAVE_DIR, (m_home / "auto").string());
        ZtConfigMgr::GetInstance().SetStringValue(CFG_SERVER_PATH, (m_home / "cases").string());
        UseRealView();
    }
    void UseRealView()
    {
        dlg->SetGraphicView(nullptr);
        ASSERT_TRUE(PumpUntil([&] { return dlg->windowHandle() && dlg->windowHandle()->isExposed(); }));
        ASSERT_TRUE(dlg->GetGraphicDispDlg());
        ASSERT_TRUE(dlg->GetGraphicDispDlg()->IsRendererValid());
    }
    void OpenCase(const char* type)
    {
        ASSERT_TRUE(dlg->Cases().OpenCaseFile(phase.string(), type));
        ASSERT_TRUE(dlg->Cases().LoadCaseInBackground());
        ASSERT_EQ(Model().GetJaws().size(), 2u);
    }
    // A point of the 3D view where a click picks the jaw.
    QPoint PointOnJaw(ZtJaw* jaw)
    {
        ZtViewRegion* view = ZtViewManager::GetInstance().GetActiveView();
        ZtOpenGLSelect* picker = ZtRenderStatus::GetInstance().GetSelecter();
        const QRect client = dlg->GetGraphicDispDlg()->rect();
        for (int v = 0; v < jaw->GetVertexCount(); v += 97)
        {
            const QPoint p = view->ModelToScreen(jaw->GetPos(v)).toPoint();
            if (client.contains(p) && picker->DoSelect(p) == jaw) return p;
        }
        return QPoint(-1, -1);
    }

    static void Click(QWidget* w)
    {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isVisible()) << ZtCtrl::GetId(w);
        ASSERT_TRUE(w->isEnabled()) << ZtCtrl::GetId(w);
        QTest::mouseMove(w, w->rect().center());
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // The tool box pops out while the pointer rests on its button; a click in it opens the page.
    void ClickToolBoxButton(UINT id)
    {
        CLeftToolBar* bar = dlg->GetLeftToolBar();
        QWidget* boxButton = bar->GetDlgItem(int(kToolBoxButton));
        QTest::mouseMove(boxButton, boxButton->rect().center());
        ASSERT_TRUE(PumpUntil([&] { return bar->GetToolBox()->isVisible(); }, 2000)) << "the box pops out on hover";
        Click(bar->GetToolBox()->GetDlgItem(int(id)));
    }
    void ClickCaptionButton(UINT id)
    {
        CTopCaptionBar* bar = dlg->GetCaptionBar();
        QWidget* hover = dlg->GetCaptionButton(CVarnelloDlg::ID_CAPTION_HOVER);
        QTest::mouseMove(hover, hover->rect().center());
        const int full = bar->GetBtnCount() * bar->GetBtnWidth();
        ASSERT_TRUE(PumpUntil([&] { return bar->GetSlideOffset() >= full; }, 3000));
        Click(bar->GetDlgItem(int(id)));
    }

    fs::path phase = m_home / "cases" / "1234" / "Data3";
};

}  // namespace

TEST_F(JawSimplifyEndToEnd, SimplifyUndoSimplifyApplySaveAndReopen)
{
    fs::create_directories(phase);
    jawgen::Options o;
    o.triangles = 20000;
    for (bool upper : {true, false}) ASSERT_TRUE(jawgen::WriteJaw(jawgen::Generate(upper, o), phase));
    OpenCase("STL");
    ZtJaw* upper = Model().GetJaw(true);
    ZtJaw* lower = Model().GetJaw(false);
    const int upperFaces = upper->GetFaceCount(), lowerFaces = lower->GetFaceCount();

    ClickToolBoxButton(FindToolPage(TOOL_JAW_SIMPLIFY)->button.id);
    auto* page = dynamic_cast<JawSimplifyDlg*>(dlg->GetCurrentPage());
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->isVisible());

    // The upper jaw is clicked in the view.
    CGraphicDispDlg* view3d = dlg->GetGraphicDispDlg();
    const QPoint at = PointOnJaw(upper);
    ASSERT_GE(at.x(), 0) << "the upper jaw is seen in the view";
    QTest::mouseMove(view3d, at);
    QTest::mouseClick(view3d, Qt::LeftButton, {}, at);
    ASSERT_EQ(page->GetCurrentJaw(), upper);
    EXPECT_EQ(page->GetVertexCountText(), QString::number(upper->GetVertexCount()));

    // Simplified to 50 %.
    auto* ratio = page->GetDlgItemAs<QLineEdit>(JawSimplifyDlg::ID_RATIO);
    ratio->selectAll();
    QTest::keyClicks(ratio, "50");
    ASSERT_EQ(ratio->text(), "50");
    QTest::mouseClick(page->GetDlgItem(JawSimplifyDlg::ID_SIMPLIFY), Qt::LeftButton);
    const int half = upper->GetFaceCount();
    EXPECT_NEAR(double(half) / upperFaces, 0.5, 0.06);
    EXPECT_EQ(page->GetVertexCountText(), QString::number(upper->GetVertexCount()));

    // Ctrl+Z in the view undoes it.
    view3d->setFocus();
    QTest::keyClick(view3d, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(upper->GetFaceCount(), upperFaces);
    EXPECT_TRUE(page->IsUndoEmpty());

    // Simplified again, then confirmed with the page's finish button.
    QTest::mouseClick(page->GetDlgItem(JawSimplifyDlg::ID_SIMPLIFY), Qt::LeftButton);
    const int simplified = upper->GetFaceCount();
    EXPECT_EQ(simplified, half) << "the same command on the same jaw gives the same mesh";
    QTest::mouseClick(page->GetDlgItem(ZTPAGE_ID_FINISH), Qt::LeftButton);
    EXPECT_EQ(dlg->GetCurrentPage(), nullptr);
    EXPECT_EQ(upper->GetFaceCount(), simplified) << "finishing keeps the simplified jaw";

    for (const std::string& t : answers->Texts()) EXPECT_EQ(t.find("简化"), std::string::npos) << t;
    ClickCaptionButton(captionbar::ID_SAVE);
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(phase / "m1234.ztm"); }, 5000)) << "the case was saved";

    // A new window opens the saved case.
    dlg.reset();
    AutoSaveMgr::ResetInstance();
    dlg = std::make_unique<CVarnelloDlg>();
    dlg->Create(CVarnelloDlg::IDD, nullptr);
    dlg->show();
    UseRealView();
    OpenCase("ZTM");
    EXPECT_EQ(Model().GetJaw(true)->GetFaceCount(), simplified);
    EXPECT_EQ(Model().GetJaw(false)->GetFaceCount(), lowerFaces);
}
