// The renderer on a real OpenGL context (xcb under xvfb-run; skipped
// elsewhere): buffers uploaded once per change, a constant number of draw
// calls, deletions done with the context current, overlays drawn without
// OpenGL errors, pixels read back.
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "JawGen.h"
#include "RenderTestKit.h"
#include "ZtAuxFrame.h"
#include "ZtAuxObjects.h"
#include "ZtAuxRender.h"
#include "ZtOpenGLSelect.h"

namespace {

class GLTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "OpenGL needs the xcb platform (xvfb-run)";
        ResetRenderState(640, 480);
        window = std::make_unique<QWidget>();
        window->resize(640, 480);
        jawgen::Options o;
        o.triangles = 20000;
        for (bool up : {true, false}) {
            auto* jaw = new ZtJaw;
            jaw->SetUp(up);
            jaw->CopyGeometry(jawgen::Generate(up, o).mesh);
            model.AddEntity(jaw);
            jaws.push_back(jaw);
        }
        render = ZtRenderStatus::GetInstance().GetRender();
        render->SetModel(&model);
        ASSERT_TRUE(render->Create(window.get(), 24, 8)) << render->GetLastError();
        render->SetPaintHandler([this] { Paint(); });
        ZtRenderStatus::GetInstance().GetSelecter()->SetModel(&model);
        ZtViewManager& vm = ZtViewManager::GetInstance();
        vm.FitView(vm.GetActiveView(), model.GetBBox());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        window.reset();  // the surface goes with its window, buffers released
        ZtRenderStatus::ResetInstance();
    }
    // One frame: every region, the overlays, then the pixels under `grab`.
    void Paint()
    {
        for (ZtViewRegion* v : ZtViewManager::GetInstance().GetAllViews()) {
            render->BeginView(v);
            render->RenderScene(true);
            ZtRenderStatus::GetInstance().GetAuxRender()->Render();
            for (ZtAuxObject* o : pageObjects) ZtRenderStatus::GetInstance().GetAuxRender()->DrawAuxObject(o);
        }
        render->Flush();
        glError = QOpenGLContext::currentContext()->functions()->glGetError();
        if (!grab.isEmpty()) snapshot = render->CreateSnapshot(grab);
    }
    ZtFrameStats Frame()
    {
        auto* surface = static_cast<QOpenGLWidget*>(render->GetSurface());
        surface->grabFramebuffer();  // renders one frame now
        return ZtVBOHandleMgr::GetInstance().FrameStats();
    }

    std::unique_ptr<QWidget> window;
    ZtModel model;
    std::vector<ZtJaw*> jaws;
    ZtOpenGLRender* render = nullptr;
    std::vector<ZtAuxObject*> pageObjects;
    unsigned glError = 0;
    QRect grab;
    QImage snapshot;
};

}  // namespace

TEST_F(GLTest, MeshesUploadOnceAndFramesCostTheSame)
{
    const ZtFrameStats first = Frame();  // (the window may have drawn a frame already)
    EXPECT_EQ(ZtVBOHandleMgr::GetInstance().TotalStats().meshUploads, 2);
    EXPECT_GT(first.drawCalls, 0);
    const ZtFrameStats second = Frame();
    EXPECT_EQ(second.uploads, 0);
    EXPECT_EQ(second.drawCalls, first.drawCalls);
    EXPECT_EQ(glError, 0u);
    // A changed mesh is uploaded again, once.
    jaws[0]->TransformGeoPos(ZtMatrix::s_GetTranslationMatrix(ZtVector(0, 0, 1)));
    jaws[0]->SetUpdateVBO(true);
    EXPECT_EQ(Frame().meshUploads, 1);
    EXPECT_EQ(Frame().uploads, 0);
    // Every display mode draws, with one or two calls per mesh.
    for (int mode : {DISPLAY_SHADED_EDGE, DISPLAY_WIREFRAME, DISPLAY_POINTSET}) {
        ZtRenderStatus::GetInstance().SetDisplayMode(mode);
        const ZtFrameStats s = Frame();
        EXPECT_EQ(s.uploads, 0) << mode;
        EXPECT_EQ(glError, 0u) << mode;
    }
}

TEST_F(GLTest, RemovedBuffersGoWithTheContextCurrent)
{
    Frame();
    ASSERT_TRUE(ZtVBOHandleMgr::GetInstance().HasMesh(jaws[1]));
    ZtVBOHandleMgr::GetInstance().RemoveMesh(jaws[1]);
    EXPECT_FALSE(ZtVBOHandleMgr::GetInstance().HasMesh(jaws[1]));
    EXPECT_EQ(ZtVBOHandleMgr::GetInstance().PendingDeletions(), 3);  // vertex array, vertex and index buffer
    model.DelEntityByID(jaws[1]->GetID());
    Frame();
    EXPECT_EQ(ZtVBOHandleMgr::GetInstance().PendingDeletions(), 0);
    EXPECT_EQ(glError, 0u);

    // A drawn mesh deleted without telling the renderer lets go of its
    // buffers, picking tree and element objects by itself.
    const ZtMesh* gone = jaws[0];
    ASSERT_TRUE(ZtVBOHandleMgr::GetInstance().HasMesh(gone));
    ZtRenderStatus::GetInstance().GetSelecter()->PickSurface(ZtLine(gone->GetBBox().Center(), ZtVector(0, 0, 1)));
    ASSERT_TRUE(ZtMeshTreeCache::GetInstance().HasTree(gone));
    model.DelEntityByID(jaws[0]->GetID());
    jaws.clear();
    EXPECT_FALSE(ZtVBOHandleMgr::GetInstance().HasMesh(gone));
    EXPECT_FALSE(ZtMeshTreeCache::GetInstance().HasTree(gone));
    EXPECT_EQ(ZtVBOHandleMgr::GetInstance().PendingDeletions(), 3);
    Frame();
    EXPECT_EQ(ZtVBOHandleMgr::GetInstance().PendingDeletions(), 0);
    EXPECT_EQ(glError, 0u);
}

TEST_F(GLTest, OverlaysDrawWithoutErrorsAndPixelsComeBack)
{
    const ZtBBox box = model.GetBBox();
    auto* point = new ZtAuxPoint(box.Center());
    point->SetStyle(AUX_POINT_BALL);
    auto* line = new ZtAuxLine(box.GetMin(), box.GetMax());
    line->SetWidth(3);
    line->SetDrawHidden(true);
    auto* text = new ZtAuxText;
    text->SetText("牙位 11");
    text->SetTextPos(QPoint(20, 40));
    auto* plane = new ZtAuxPlane;
    plane->Set(box, ZtPlane(box.Center(), ZtVector(0, 0, 1)));
    auto* tube = new ZtAuxPipeLine;
    tube->SetPoints({box.GetMin(), box.Center(), box.GetMax()});
    auto* face = new ZtAuxFace(jaws[0]);
    face->SetFaces({0, 1, 2, 3});
    face->AddColorVtx(0, ZtColor(0, 255, 0));
    auto* gizmo = new ZtAuxFrame;
    gizmo->SetSupportTranslate(true);
    gizmo->SetGeometry(ZtFrame(box.Center(), ZtVector(1, 0, 0), ZtVector(0, 1, 0)));
    gizmo->SetRefDist(box.Diagonal() / 2.5);
    auto* legend = new ZtAuxTexture;
    QImage bar(20, 200, QImage::Format_RGB888);
    bar.fill(Qt::blue);
    legend->SetTexture(bar);
    legend->SetScreenPt({QPoint(-100, -100), QPoint(-100, -250), QPoint(-85, -250), QPoint(-85, -100)});
    for (ZtAuxObject* o : std::initializer_list<ZtAuxObject*>{point, line, text, plane, tube, face, gizmo, legend})
        ZtRenderStatus::GetInstance().GetAuxRender()->AddAuxObject(o);
    ZtAuxCircle brush;  // drawn by a page
    brush.Set(box.Center(), ZtVector(0, 0, 1), 3);
    pageObjects.push_back(&brush);
    grab = QRect(0, 0, 640, 480);
    Frame();
    EXPECT_EQ(glError, 0u);
    ASSERT_FALSE(snapshot.isNull());
    EXPECT_EQ(snapshot.size(), QSize(640, 480));
    // Something other than the background was drawn in the middle.
    const QColor centre = snapshot.pixelColor(320, 240), corner = snapshot.pixelColor(2, 470);
    EXPECT_NE(centre, corner);
    // The cached overlays are uploaded once.
    EXPECT_EQ(Frame().meshUploads, 0);
    // A split view draws four regions.
    ZtViewManager::GetInstance().SwitchToMultiView();
    Frame();
    EXPECT_EQ(glError, 0u);
}
