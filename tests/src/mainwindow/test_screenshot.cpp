// The main window on a real X display (xvfb): it shows its title strip with
// the case title in Chinese. The picture is kept in the build folder for review.
#include <filesystem>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "MainWindowFixture.h"

TEST_F(MainWindowTest, ScreenshotShowsTheWindowWithItsChineseTitle)
{
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    dlg->SetCaseTitle("病例 10001 张三 & 李四 — 第3期");
    dlg->raise();
    dlg->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return dlg->isVisible() && dlg->windowHandle() && dlg->windowHandle()->isExposed(); }));
    PumpUntil([] { return false; }, 300);  // let the window manager-less server settle

    QScreen* screen = dlg->screen();
    ASSERT_TRUE(screen);
    const QImage shot = screen->grabWindow(0).toImage();
    const std::filesystem::path dir = VARNELLO_ARTIFACT_DIR;
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "main_window.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(file.string())));

    // The window covers the screen's work area; its title strip is blue and
    // the case title is drawn in white in the middle of it.
    const QPoint origin = dlg->mapToGlobal(QPoint(0, 0));
    const QColor strip = shot.pixelColor(origin + QPoint(dlg->width() / 2 + 300, 3));
    EXPECT_GT(strip.blue(), 100);
    EXPECT_LT(strip.red(), 60);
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
