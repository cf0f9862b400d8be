// The main window on a real X display (xvfb): it shows its title strip with
// the case title in Chinese. The picture is kept in the build folder for review.
#include <filesystem>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "CGraphicDispDlg.h"
#include "JawGen.h"
#include "KeepOpenGLDriverLoaded.h"
#include "MainWindowFixture.h"
#include "PixelDiff.h"
#include "ZtOpenGLRender.h"
#include "ZtRenderStatus.h"
#include "ZtViewManager.h"

namespace {
// The environment is registered during static initialisation so it takes effect before any test
// here; gtest takes ownership of it, and the variable is kept only for that side effect.
[[maybe_unused]] ::testing::Environment* const g_keepDriver =
    ::testing::AddGlobalTestEnvironment(new KeepOpenGLDriverLoaded);
}  // namespace

TEST_F(MainWindowTest, ScreenshotShowsTheWindowWithItsChineseTitle)
{
    // Skipping rather than failing keeps the suite usable on platforms with no X display.
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    // The title holds an ASCII '&'; the check further down expects it stored as a full-width '＆',
    // and the rest unchanged.
    dlg->SetCaseTitle("病例 10001 张三 & 李四 — 第3期");
    dlg->raise();
    dlg->activateWindow();
    // Grabbing before the window is exposed could capture a blank or stale screen.
    ASSERT_TRUE(PumpUntil([&] { return dlg->isVisible() && dlg->windowHandle() && dlg->windowHandle()->isExposed(); }));
    ASSERT_TRUE(dlg->screen());
    // The grab covers the screen, so each window point is shifted by the window's global origin
    // before sampling.
    const QImage shot = GrabDrawnScreen(dlg.get());
    const std::filesystem::path dir = VARNELLO_ARTIFACT_DIR;
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "main_window.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(file.string())));

    // The window covers the screen's work area; its title strip is blue and
    // the case title is drawn in white in the middle of it.
    const QPoint origin = dlg->mapToGlobal(QPoint(0, 0));
    // The sample lies 300 pixels right of centre and 3 pixels down, so it should fall inside the
    // blue strip but clear of the centred title text.
    const QColor strip = shot.pixelColor(origin + QPoint(dlg->width() / 2 + 300, 3));
    EXPECT_GT(strip.blue(), 100);
    EXPECT_LT(strip.red(), 60);
    // More than 150 near-white pixels in the title text box counts as text being drawn.
    const ShellRect text = dlg->GetFrameLayout().titleText;
    int white = 0;
    for (int x = text.left; x < text.right; ++x)
        for (int y = text.top; y < text.bottom; ++y)
        {
            const QColor c = shot.pixelColor(origin + QPoint(x, y));
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200) ++white;
        }
    EXPECT_GT(white, 150) << "the title text is drawn; picture in " << file.string();
    EXPECT_EQ(dlg->GetCaseTitle(), "病例 10001 张三 ＆ 李四 — 第3期");
    EXPECT_TRUE(dlg->windowTitle().contains(QStringLiteral("牙颌模型工作站")));
}

TEST_F(MainWindowTest, TheCaseIsDrawnInTheMainWindowsView)
{
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    dlg->SetGraphicView(nullptr);
    ASSERT_TRUE(PumpUntil([&] { return dlg->isVisible() && dlg->windowHandle() && dlg->windowHandle()->isExposed(); }));
    CGraphicDispDlg* view3d = dlg->GetGraphicDispDlg();
    ASSERT_NE(view3d, nullptr);
    // A failed renderer would make the snapshots meaningless, so its error text is printed and the
    // test stops.
    ASSERT_TRUE(view3d->IsRendererValid()) << view3d->GetRendererError().toStdString();
    // No message box has been answered during start-up.
    EXPECT_EQ(answers->Count(), 0u);
    ZtOpenGLRender* render = ZtRenderStatus::GetInstance().GetRender();
    // The empty view's snapshot is the baseline the case picture is compared with.
    const QImage empty = render->CreateSnapshot(view3d->rect());
    ASSERT_FALSE(empty.isNull());

    jawgen::Options o;
    o.triangles = 30000;
    // One generated upper and one lower jaw, each of about 30000 triangles, are added as separate
    // entities.
    for (bool up : {true, false}) {
        auto* jaw = new ZtJaw;
        jaw->SetUp(up);
        jaw->CopyGeometry(jawgen::Generate(up, o).mesh);
        view3d->AddEntity(jaw);
    }
    EXPECT_EQ(dlg->GetModel()->GetJaws().size(), 2u);
    ZtViewManager& vm = ZtViewManager::GetInstance();
    // The view looks at the origin from the given direction, then fitting frames both jaws before
    // the second snapshot.
    vm.ViewLookAt(vm.GetActiveView(), ZtPoint(), ZtVector(0, 1, -0.5), ZtVector(0, 0, 1));
    dlg->GetGraphicView().FitActiveView();
    const QImage shot = render->CreateSnapshot(view3d->rect());
    ASSERT_EQ(shot.size(), empty.size());
    const std::filesystem::path dir = VARNELLO_ARTIFACT_DIR;
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(shot.save(QString::fromStdString((dir / "main_window_case.png").string())));
    // More than 10% changed shows the jaws were drawn; under 95% shows the whole view was not
    // simply repainted.
    const double share = ChangedPixelShare(shot, empty);
    EXPECT_GT(share, 0.10);
    EXPECT_LT(share, 0.95);
}
