// A screenshot of the 3D view with generated jaws (xcb under xvfb-run;
// skipped elsewhere): the jaws are drawn, and the picture is saved in the
// build folder for review ("view_screenshot.png").
#include <filesystem>

#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "PixelDiff.h"

#include "JawGen.h"
#include "ViewTestKit.h"
#include "ZtAuxFrame.h"
#include "ZtAuxObjects.h"

ZT_IMPLEMENT_DYNAMIC(RecordingPage, ZtPage)
ZT_IMPLEMENT_DYNAMIC(CTeethBiteDlg, RecordingPage)

TEST(ViewScreenshot, GeneratedJawsAreDrawn)
{
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "OpenGL needs the xcb platform (xvfb-run)";
    ResetRenderState(1024, 768);
    std::vector<std::string> log;
    RecordingHost host(&log);
    auto answerer = std::make_shared<ZtScriptedAnswerer>(IDOK);
    SetMessageBoxAnswerer(answerer);
    RecordingParent parent(&log);
    parent.resize(1024, 768);
    auto* view = new CGraphicDispDlg(&host, &parent);
    view->setGeometry(0, 0, 1024, 768);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    view->OnCreate();
    ASSERT_TRUE(view->IsRendererValid()) << view->GetRendererError().toStdString();
    EXPECT_EQ(answerer->Count(), 0u);
    view->OnSize(0, 1024, 768);

    // An empty scene first, for comparison.
    ZtOpenGLRender* render = ZtRenderStatus::GetInstance().GetRender();
    const QImage empty = render->CreateSnapshot(view->rect());
    ASSERT_FALSE(empty.isNull());

    jawgen::Options o;
    o.triangles = 40000;
    for (bool up : {true, false}) {
        auto* jaw = new ZtJaw;
        jaw->SetUp(up);
        jaw->CopyGeometry(jawgen::Generate(up, o).mesh);
        view->AddEntity(jaw);
    }
    // From the front and a little above, fitted.
    ZtViewManager& vm = ZtViewManager::GetInstance();
    vm.ViewLookAt(vm.GetActiveView(), ZtPoint(), ZtVector(0, 1, -0.5), ZtVector(0, 0, 1));
    view->FitActiveView();
    auto* gizmo = new ZtAuxFrame;
    const ZtBBox box = view->SceneBox();
    gizmo->SetGeometry(ZtFrame(box.Center(), ZtVector(1, 0, 0), ZtVector(0, 1, 0)));
    gizmo->SetRefDist(box.Diagonal() / 2.5);
    view->AddEntity(gizmo);
    view->ShowViewButtons(SW_SHOW);

    const QImage shot = render->CreateSnapshot(view->rect());
    ASSERT_EQ(shot.size(), empty.size());
    const std::filesystem::path file = std::filesystem::path(VARNELLO_BUILD_DIR) / "view_screenshot.png";
    EXPECT_TRUE(shot.save(QString::fromStdString(file.string())));
    // The jaws cover a good part of the window.
    const double share = ChangedPixelShare(shot, empty);
    EXPECT_GT(share, 0.15);
    EXPECT_LT(share, 0.95);
    delete view;
    SetMessageBoxAnswerer(nullptr);
}
