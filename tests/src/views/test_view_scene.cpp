// The 3D view's scene operations and its paint: adding and removing entities
// and overlays, showing jaws, fitting, zooming, the page's drawing rule, the
// buttons and a failed renderer.
#include <QTest>

#include <gtest/gtest.h>

#include "CButtonEx.h"
#include "ViewResources.h"
#include "ViewTestKit.h"
#include "ZtAuxObjects.h"
#include "ZtAuxRender.h"

// Registers the runtime type links for the two test page types, with the bite dialog derived from
// the plain recording page, so the view can tell the plain page and the bite page apart, as
// DrawRule expects.
ZT_IMPLEMENT_DYNAMIC(RecordingPage, ZtPage)
ZT_IMPLEMENT_DYNAMIC(CTeethBiteDlg, RecordingPage)

namespace {

// Builds a tooth on the given jaw with grid geometry but does not add it to any model; the caller
// passes the raw pointer to the view or the model.
ZtTooth* NewTooth(ZtJaw* jaw, int fdi)
{
    auto* t = new ZtTooth;
    t->SetParent(jaw);
    t->SetFDI(fdi);
    MakeGrid(*t, 2, 0.5, 6.0);
    return t;
}

// An overlay point that tells when it is deleted.
struct TrackedPoint : ZtAuxPoint
{
    explicit TrackedPoint(bool* gone) : gone(gone) {}
    // Writes through the stored pointer, so the flag it points at must outlive the point.
    ~TrackedPoint() override { *gone = true; }
    bool* gone;
};

}  // namespace

TEST_F(ViewTest, AddingAToothMakesOrRevivesItsDentition)
{
    // Read before any add, so the last check can show that adding an overlay caused no repaint.
    const int invalidates = render->invalidates;
    ZtTooth* t1 = NewTooth(upper, 11);
    // The jaw has no dentition yet, so the view creates one under that jaw and reports it to the
    // tree before the tooth.
    view->AddEntity(t1);
    ZtToothList* list = model->GetToothList(true);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetParent(), upper);
    EXPECT_EQ(PageLog(), (std::vector<std::string>{"tree add 1024", "tree add 128"}));
    // Cleared so the next check sees only the second add, which reuses the existing dentition and
    // logs just the tooth.
    log.clear();
    view->AddEntity(NewTooth(upper, 12));
    EXPECT_EQ(PageLog(), (std::vector<std::string>{"tree add 128"}));
    EXPECT_EQ(model->GetToothLists().size(), 1u);
    // A dentition in the recycle bin comes back, and into the tree before the tooth.
    list->SetDeleted(true);
    log.clear();
    // The deleted dentition is revived rather than replaced, so the count stays 1 and both tree
    // adds appear again.
    view->AddEntity(NewTooth(upper, 13));
    EXPECT_FALSE(list->IsDeleted());
    EXPECT_EQ(PageLog(), (std::vector<std::string>{"tree add 1024", "tree add 128"}));
    EXPECT_EQ(model->GetToothLists().size(), 1u);
    // Overlay objects go to the overlay renderer only.
    auto* marker = new ZtAuxPoint(ZtPoint(1, 1, 1));
    log.clear();
    view->AddEntity(marker);
    EXPECT_TRUE(ZtRenderStatus::GetInstance().GetAuxRender()->Contains(marker));
    EXPECT_TRUE(PageLog().empty());
    EXPECT_EQ(render->invalidates, invalidates);  // no repaint
}

TEST_F(ViewTest, RemovingAJawTakesItsDependantsInOrder)
{
    auto* list = new ZtToothList(upper);
    model->AddEntity(list);
    ZtTooth* t1 = NewTooth(upper, 11);
    ZtTooth* t2 = NewTooth(upper, 21);
    model->AddEntity(t1);
    model->AddEntity(t2);
    auto* g1 = new ZtGum;
    g1->SetParent(upper);
    MakeGrid(*g1, 2);
    auto* g2 = new ZtGum;
    g2->SetParent(upper);
    MakeGrid(*g2, 2);
    model->AddEntity(g1);
    model->AddEntity(g2);
    ZtTooth* lowerTooth = NewTooth(lower, 31);
    model->AddEntity(lowerTooth);
    std::vector<const ZtMesh*> removed;
    // Each mesh whose buffer handle is released is recorded, which exposes the order in which the
    // view tears the jaw's dependants down.
    ZtVBOHandleMgr::GetInstance().SetRemoveObserver([&](const ZtMesh* m) { removed.push_back(m); });
    // Taken before the removal so the expected log does not touch the removed jaw afterwards.
    const int jawId = upper->GetID();
    view->RemoveEntity(upper);
    // Teeth of the dentition last to first, gums last to first, then the jaw.
    EXPECT_EQ(removed, (std::vector<const ZtMesh*>{t2, t1, g2, g1, upper}));
    // The tree gets one delete for the jaw only; its dentition, teeth and gums are not reported
    // one by one.
    EXPECT_EQ(PageLog(), (std::vector<std::string>{"tree delete " + std::to_string(jawId)}));
    const auto left = model->GetEntities();
    // The dentition is gone as well; only the other jaw and its tooth remain.
    EXPECT_EQ(left.size(), 2u);  // the lower jaw and its tooth
    EXPECT_EQ(model->GetJaws(), (std::vector<ZtJaw*>{lower}));
    EXPECT_EQ(model->GetTeeth(), (std::vector<ZtTooth*>{lowerTooth}));
}

TEST_F(ViewTest, RemovingAnOverlayDeletesIt)
{
    bool gone = false;
    auto* marker = new TrackedPoint(&gone);
    view->AddEntity(marker);
    view->RemoveEntity(marker);
    EXPECT_TRUE(gone);
    EXPECT_FALSE(ZtRenderStatus::GetInstance().GetAuxRender()->Contains(marker));
    // One never registered stays the caller's.
    bool ownGone = false;
    {
        // Never added to the view, so RemoveEntity must leave it alone; the flag turns true only
        // when the stack object's scope ends.
        TrackedPoint own(&ownGone);
        view->RemoveEntity(&own);
        EXPECT_FALSE(ownGone);
    }
    EXPECT_TRUE(ownGone);
}

// One ShowJaw scenario: name becomes the test name, upper picks the side, show is the visibility
// to set, and withJaw says whether the jaw entity itself is included.
struct ShowJawCase
{
    const char* name;
    bool upper, show, withJaw;
};

class ShowJaw : public ViewTest, public testing::WithParamInterface<ShowJawCase>
{
};

TEST_P(ShowJaw, SetsTheSideAndReportsWhatItSet)
{
    auto* list = new ZtToothList(upper);
    model->AddEntity(list);
    ZtTooth* t = NewTooth(upper, 11);
    model->AddEntity(t);
    auto* gum = new ZtGum;
    gum->SetParent(upper);
    model->AddEntity(gum);
    ZtTooth* lt = NewTooth(lower, 31);
    model->AddEntity(lt);
    const ShowJawCase c = GetParam();
    // Every entity starts in the opposite state, so each entity the call touches shows a change.
    for (ZtEntity* e : model->GetEntities()) e->SetVisible(!c.show);
    t->SetDeleted(true);  // deleted ones are not skipped
    const int before = render->invalidates;
    view->ShowJaw(c.upper, c.show, c.withJaw);
    std::vector<ZtEntity*> expected;
    if (c.upper) {
        if (c.withJaw) expected.push_back(upper);
        // Expected order for the upper side: jaw, gum, dentition, tooth. The lower side has no
        // dentition here, so it gets only its jaw and tooth.
        expected.insert(expected.end(), {gum, list, t});
    } else {
        if (c.withJaw) expected.push_back(lower);
        expected.push_back(lt);
    }
    // The host gets exactly one visibility report carrying the whole set, not one call per entity.
    EXPECT_EQ(host.visibilityCalls, 1);
    EXPECT_EQ(host.lastVisibility, expected);
    for (ZtEntity* e : model->GetEntities()) {
        const bool set = std::find(expected.begin(), expected.end(), e) != expected.end();
        EXPECT_EQ(e->IsVisible(), set ? c.show : !c.show) << e->GetID();
    }
    EXPECT_GT(render->invalidates, before);
}

INSTANTIATE_TEST_SUITE_P(View, ShowJaw,
                         testing::Values(ShowJawCase{"HideUpperParts", true, false, false},
                                         ShowJawCase{"ShowUpperWithJaw", true, true, true},
                                         ShowJawCase{"HideLowerWithJaw", false, false, true}),
                         [](const testing::TestParamInfo<ShowJawCase>& i) { return std::string(i.param.name); });

TEST_F(ViewTest, FitUsesVisibleUndeletedEntitiesAndKeepsADegenerateSceneUsable)
{
    // A deleted jaw is left out of the fit, so the box is the upper jaw's alone.
    lower->SetDeleted(true);
    view->FitActiveView();
    // The fit scale is 2 over the box diagonal; a diagonal of 10 gives a scale of 0.2.
    EXPECT_NEAR(Active()->GetXForm().GetScale(), 2.0 / upper->GetBBox().Diagonal(), 1e-12);
    const QPointF c = Active()->ModelToScreen(upper->GetBBox().Center());
    EXPECT_NEAR(c.x(), 400, 1e-9);
    // Only a point left: the scale stays finite and the view centres on it.
    upper->SetVisible(false);
    auto* dot = new ZtMeshEntity;
    dot->AddVertex(ZtPoint(3, 3, 3));
    model->AddEntity(dot);
    const double scale = Active()->GetXForm().GetScale();
    view->FitActiveView();
    // A single point has a zero diagonal, so the scale from the previous fit is kept instead of
    // dividing by zero; only the centre moves.
    EXPECT_DOUBLE_EQ(Active()->GetXForm().GetScale(), scale);
    EXPECT_NEAR(Active()->ModelToScreen(ZtPoint(3, 3, 3)).x(), 400, 1e-9);
    // Nothing at all: no change, no repaint.
    dot->SetVisible(false);
    const int before = render->invalidates;
    view->FitActiveView();
    // With nothing visible the fit changes nothing and does not invalidate the renderer.
    EXPECT_EQ(render->invalidates, before);
}

TEST_F(ViewTest, ZoomInStopsAtTheLimitAndZoomOutGoesOn)
{
    Active()->GetXForm().SetScale(950);
    view->ZoomIn();
    // 950 is within one step of the limit, so zoom-in clamps to exactly 1000 and a further zoom-in
    // leaves it there.
    EXPECT_DOUBLE_EQ(Active()->GetXForm().GetScale(), 1000);
    view->ZoomIn();
    EXPECT_DOUBLE_EQ(Active()->GetXForm().GetScale(), 1000);
    Active()->GetXForm().SetScale(1e-3);
    view->ZoomOut();
    // Zoom-out multiplies by 0.9 and is not clamped at this small scale.
    EXPECT_DOUBLE_EQ(Active()->GetXForm().GetScale(), 0.9e-3);
}

// ---- the paint and the page's drawing -------------------------------------------

struct DrawCase
{
    const char* name;
    // Passed as is to SetMouseMode.
    int mode;
    int pageKind;  // 0 none, 1 a page, 2 the bite page
    bool split;
    // Counted from the log as "page Draw" entries after one OnPaint.
    int draws;     // page Draw calls in one paint
};

class DrawRule : public ViewTest, public testing::WithParamInterface<DrawCase>
{
};

TEST_P(DrawRule, ByModeAndPage)
{
    const DrawCase c = GetParam();
    host.page = c.pageKind == 0 ? nullptr : (c.pageKind == 1 ? static_cast<ZtPage*>(&page) : &bite);
    // Split view shows several view regions in one paint.
    if (c.split) ZtViewManager::GetInstance().SwitchToMultiView();
    view->SetMouseMode(c.mode);
    view->OnPaint();
    EXPECT_EQ(std::count(log.begin(), log.end(), "page Draw"), c.draws);
}

// The plain page is drawn once and only in the normal mode, the bite page also in the rotate
// modes, and in split view the bite page is drawn once per view, four times, while the plain page
// is drawn once.
INSTANTIATE_TEST_SUITE_P(View, DrawRule,
                         testing::Values(DrawCase{"NormalPage", 0, 1, false, 1}, DrawCase{"NormalBite", 0, 2, false, 1},
                                         DrawCase{"NoPage", 0, 0, false, 0}, DrawCase{"ZoomAreaPage", 1, 1, false, 0},
                                         DrawCase{"RotatePage", 4, 1, false, 0}, DrawCase{"RotateBite", 4, 2, false, 1},
                                         DrawCase{"DragPage", 2, 1, false, 0}, DrawCase{"SplitPage", 0, 1, true, 1},
                                         DrawCase{"SplitBite", 0, 2, true, 4}, DrawCase{"SplitRotateBite", 5, 2, true, 4}),
                         [](const testing::TestParamInfo<DrawCase>& i) { return std::string(i.param.name); });

TEST_F(ViewTest, PaintOrder)
{
    host.page = &page;
    RecordingPainter painter;
    painter.log = &log;
    ZtRenderStatus::GetInstance().GetAuxRender()->SetPainter(&painter);
    view->AddEntity(new ZtAuxPoint(ZtPoint(1, 1, 1)));
    // Going to zoom-area and back to normal must leave no zoom rectangle behind, so the next paint
    // draws the page instead.
    view->SetMouseMode(MOUSE_ZOOM_AREA);
    view->SetMouseMode(MOUSE_NORMAL);
    view->OnPaint();
    // Paint order: begin the view, render the scene, paint overlays, then the page or the zoom
    // rectangle, flush, and take two snapshots.
    EXPECT_EQ(log, (std::vector<std::string>{"BeginView 0", "RenderScene", "paint points", "page Draw", "Flush", "Snapshot",
                                             "Snapshot"}));
    log.clear();
    view->SetMouseMode(MOUSE_ZOOM_AREA);
    view->OnPaint();
    EXPECT_EQ(log, (std::vector<std::string>{"BeginView 0", "RenderScene", "paint points", "DrawZoomArea", "Flush",
                                             "Snapshot", "Snapshot"}));
    // The aux renderer is a singleton; the local painter must be detached before it goes out of
    // scope.
    ZtRenderStatus::GetInstance().GetAuxRender()->SetPainter(nullptr);
}

// ---- buttons and creation --------------------------------------------------------

TEST_F(ViewTest, ButtonsTogglePanelAndCloseTheCase)
{
    CButtonEx* tree = view->GetTreeButton();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetImageId(), IDB_TREE_PANEL_SHOWN);
    view->SetTreeButtonImage(false);
    EXPECT_EQ(tree->GetImageId(), IDB_TREE_PANEL_HIDDEN);
    view->ShowViewButtons(SW_SHOW);
    EXPECT_FALSE(tree->isHidden());
    EXPECT_FALSE(view->GetCloseButton()->isHidden()) << "the case can be closed while it is shown";
    tree->click();
    view->GetCloseButton()->click();
    // The tree button only posts a toggle to the parent window; the close button ends in a
    // CloseCase call on the host.
    EXPECT_EQ(PageLog(), (std::vector<std::string>{"parent WM_TOGGLE_MODEL_TREE"}));
    EXPECT_EQ(log.back(), "CloseCase");
    view->ShowViewButtons(SW_HIDE);
    EXPECT_TRUE(tree->isHidden());
    EXPECT_TRUE(view->GetCloseButton()->isHidden());
}

TEST_F(ViewTest, TreeButtonSitsCentredOrAtTheBottomBySetting)
{
    CButtonEx* tree = view->GetTreeButton();
    const int h = tree->Height();
    ASSERT_GT(h, 0);
    view->OnSize(0, 800, 600);
    EXPECT_EQ(tree->x(), 800 - tree->Width());
    // By default the button sits at the right edge and is centred vertically: (600 - h) / 2.
    EXPECT_EQ(tree->y(), (600 - h) / 2);
    ZtConfigMgr::GetInstance().AddItem(21, ConfigurationItem("GeneralSettings", "IsTreeHandleBottom", "1", 1, -1));
    // The setting is read on each resize, so sizing again moves the button to 10 pixels above the
    // bottom; h = 40 gives y = 550.
    view->OnSize(0, 800, 600);
    EXPECT_EQ(tree->y(), 600 - h - 10);
}

TEST_F(ViewTest, AFailedRendererIsToldToTheUser)
{
    auto* failing = new RecordingRender(&log);
    failing->failCreate = true;
    ZtRenderStatus::GetInstance().SetRender(std::unique_ptr<ZtOpenGLRender>(failing));
    // The view manager is reset and the answerer cleared, so the checks below count only what this
    // creation produces.
    ZtViewManager::ResetInstance();
    answerer->Clear();
    CGraphicDispDlg other(&host, parent.get());
    other.resize(300, 200);
    // Creation still succeeds and keeps the window; the failure is recorded and shown to the user
    // in one error message box carrying the renderer's text.
    EXPECT_TRUE(other.OnCreate());  // the window still exists
    EXPECT_FALSE(other.IsRendererValid());
    ASSERT_EQ(answerer->Count(), 1u);
    EXPECT_EQ(answerer->GetShown()[0].kind, ZtMsgBoxKind::Error);
    EXPECT_NE(answerer->Texts()[0].find("no OpenGL here"), std::string::npos);
    EXPECT_EQ(other.GetRendererError(), QString("no OpenGL here"));
    // No view region was made; navigation and size changes do nothing.
    EXPECT_EQ(ZtViewManager::GetInstance().GetActiveView(), nullptr);
    // With no view region these calls must do nothing; reaching the end of the test is the check.
    other.OnSize(0, 640, 480);
    EXPECT_EQ(ZtViewManager::GetInstance().GetViewCount(), 0);
    EXPECT_FALSE(other.OnMouseWheel(0, 120, QPoint(10, 10)));
    other.FitActiveView();
    other.ZoomIn();
}

TEST(ViewRenderer, TheRealRendererRefusesADisplayWithoutOpenGL)
{
    // The real renderer can only fail on a display without OpenGL, so the test is skipped on xcb.
    if (QGuiApplication::platformName() == "xcb") GTEST_SKIP() << "this display has OpenGL";
    ResetRenderState();
    auto answerer = std::make_shared<ZtScriptedAnswerer>(IDOK);
    SetMessageBoxAnswerer(answerer);
    std::vector<std::string> log;
    RecordingHost host(&log);
    {
        CGraphicDispDlg view(&host);
        view.resize(200, 100);
        view.OnCreate();
        EXPECT_FALSE(view.IsRendererValid());
        EXPECT_FALSE(view.GetRendererError().isEmpty());
        EXPECT_EQ(answerer->Count(), 1u);
        EXPECT_EQ(ZtRenderStatus::GetInstance().GetRender()->GetSurface(), nullptr);
    }
    // The answerer is process-wide, so it is cleared for the tests that follow.
    SetMessageBoxAnswerer(nullptr);
}
