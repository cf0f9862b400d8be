// The workstation on a real X display (xvfb), driven by clicks on the real
// buttons of the main window: a generated case chosen in the case selection,
// every tool of the left tool bar and the tool box opening its page, the case
// saved, closed and opened again from its file, scans imported, and a picture
// of the bars, the tool bar and the tool box kept for review.
#include <map>

#include <QMouseEvent>

#include "CGraphicDispDlg.h"
#include "CModelTreeDlg.h"
#include "ZtViewManager.h"
#include "CaseScene.h"
#include "ZtAuxRender.h"
#include "ZtOpenGLSelect.h"
#include "ZtRenderStatus.h"
#include "CaseFiles.h"
#include "TopBarRules.h"
#include "ViewResources.h"
#include "WorkstationFixture.h"
#include "ZtButtons.h"

namespace fs = std::filesystem;

namespace {

// What the technician sees of the case besides its geometry: which entities
// show, which tree items are ticked, how many overlay objects are drawn and
// how many vertices or edges are marked.
struct SceneState
{
    std::map<int, bool> visible;
    std::map<std::uint64_t, bool> ticked;  // by tree item
    size_t overlays = 0;
    int markedElements = 0;  // vertices and edges drawn selected or under the pointer
    // The same for what both know (entities and items that exist in both).
    bool SameAs(const SceneState& o) const
    {
        for (const auto& [id, v] : visible)
            if (o.visible.count(id) && o.visible.at(id) != v) return false;
        for (const auto& [i, v] : ticked)
            if (o.ticked.count(i) && o.ticked.at(i) != v) return false;
        return overlays == o.overlays && markedElements == o.markedElements;
    }
};

SceneState StateOf(CVarnelloDlg& w)
{
    SceneState s;
    for (ZtEntity* e : w.GetModel()->GetEntities()) s.visible[e->GetID()] = e->IsVisible();
    std::vector<HTREEITEM> items;
    w.GetModelTreeDlg()->GetTree().CollectAllItems(items);
    for (HTREEITEM i : items) s.ticked[i->serial] = i->checked;
    s.overlays = ZtRenderStatus::GetInstance().GetAuxRender()->GetObjects().size();
    for (ZtEntity* e : w.GetModel()->GetEntities())
        if (auto* mesh = dynamic_cast<ZtMeshEntity*>(e))
            for (ZtMeshElementObject* o : ZtRenderStatus::GetInstance().GetSelecter()->GetElementObjects(mesh))
                if (o->IsSelected() || o->GetHighLight()) ++s.markedElements;
    return s;
}

std::ostream& operator<<(std::ostream& o, const SceneState& s)
{
    o << "shown:";
    for (const auto& [id, v] : s.visible) o << ' ' << id << (v ? "+" : "-");
    o << " ticked:";
    for (const auto& [i, v] : s.ticked) o << ' ' << i << (v ? "+" : "-");
    return o << " overlays: " << s.overlays << " marked: " << s.markedElements;
}

}  // namespace

TEST_F(Workstation, EveryToolOfTheToolBarAndTheToolBoxOpensItsPage)
{
    ChooseGeneratedCase();
    CLeftToolBar* bar = dlg->GetLeftToolBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->GetColumn().IsScrolling()) << "a 1024-pixel screen shows every tool";
    // Without tooth references only the reference page, the tool box and the collision tool are open to the user.
    for (UINT id : {1159u, 1157u, 1265u, 1025u, 1022u}) EXPECT_FALSE(ToolButton(id)->isEnabled()) << id;
    for (UINT id : {1344u, 1346u, 109u, 1163u}) EXPECT_TRUE(ToolButton(id)->isEnabled()) << id;

    AddNumberedTeeth();
    const std::vector<std::pair<UINT, const char*>> column = {
        {1159, "CTeethCutDlg"},   {1157, "CTeethBiteDlg"},   {1265, "CJawsAxialDlg"}, {1025, "CVirtualRootDlg"},
        {1022, "CVirtualGumDlg"}, {109, "CAuxCtrlDlg"},      {1163, "CToothRepairDlg"},
        {1344, "CToothReferenceDlg"}};
    for (const auto& [id, page] : column)
    {
        Click(ToolButton(id));
        ASSERT_EQ(PageClass(), page) << id;
        EXPECT_EQ(bar->GetActiveTool(), id);
        CancelPage();
        EXPECT_EQ(bar->GetActiveTool(), 0u);
    }
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{kAskDeleteTeeth})
        << "the reference page asks before it deletes the teeth";

    const std::vector<std::pair<UINT, const char*>> box = {
        {2410, "MeshDoctorDlg"}, {2408, "JawTailorDlg"}, {2409, "JawSimplifyDlg"}, {1317, "CJawSplitDlg"},
        {1024, "CFillHolePage"}, {1026, "CSmoothDlg"},   {1028, "CCarveDlg"}};
    CToolBox* toolBox = bar->GetToolBox();
    for (const auto& [id, page] : box)
    {
        QWidget* boxButton = ToolButton(1346);
        QTest::mouseMove(boxButton, boxButton->rect().center());
        ASSERT_TRUE(PumpUntil([&] { return toolBox->isVisible(); }, 2000)) << "the box pops out on hover";
        Click(toolBox->GetDlgItem(int(id)));
        EXPECT_FALSE(toolBox->isVisible()) << "a click hides the box";
        ASSERT_EQ(PageClass(), page) << id;
        // While the page shows as the active tool the box stays in.
        if (bar->GetActiveTool() != 0)
        {
            QTest::mouseMove(boxButton, boxButton->rect().center() + QPoint(1, 1));
            QApplication::processEvents();
            EXPECT_FALSE(toolBox->isVisible()) << id;
        }
        CancelPage();
    }
}

TEST_F(Workstation, CaseFilesAndScansOpenThroughTheCaptionBar)
{
    ChooseGeneratedCase();
    const int upperFaces = Model().GetJaw(true)->GetFaceCount();
    // Save, then close the case with the 3D view's button without saving again.
    chosen.push_back((phase / "m10001.ztm").string());
    ClickCaption(1171);
    const fs::path file = phase / "m10001.ztm";
    ASSERT_TRUE(fs::exists(file));
    answers->Push(IDNO);
    Click(ZtCtrl::Find(dlg->GetGraphicDispDlg(), IDC_VIEW_CLOSE_CASE));
    ASSERT_FALSE(dlg->Cases().IsCaseOpen());
    EXPECT_TRUE(dlg->GetWelcomeDlg()->isVisible());
    EXPECT_FALSE(dlg->GetCaptionBar()->AreCaseButtonsEnabled());
    // The welcome screen lists the case just closed; a picture of it is kept for review.
    ASSERT_TRUE(dlg->GetWelcomeDlg()->GetLink(0)->isVisible());
    EXPECT_EQ(dlg->GetWelcomeDlg()->GetLink(0)->text(), QStringLiteral("10001-Data1"));
    Screenshot("welcome.png");

    // The case file from disk through "打开本地文件".
    chosen.push_back(file.string());
    ClickCaption(1021);
    ASSERT_TRUE(dlg->Cases().IsCaseOpen());
    ASSERT_EQ(Model().GetJaws().size(), 2u);
    EXPECT_EQ(Model().GetJaw(true)->GetFaceCount(), upperFaces);
    EXPECT_TRUE(dlg->GetCaptionBar()->AreCaseButtonsEnabled());
    EXPECT_FALSE(dlg->GetWelcomeDlg()->isVisible());

    // The open command brings back the case selection; cancelling it keeps the case.
    bool selectionShown = false;
    WhenModal<CPatientSelectDlg>([&](CPatientSelectDlg* d) {
        selectionShown = true;
        Click(d->GetDlgItem(IDCANCEL));
    });
    answers->Push(IDNO);
    ClickCaption(1168);
    EXPECT_TRUE(selectionShown);
    EXPECT_TRUE(dlg->Cases().IsCaseOpen());

    // Two scans on disk through "导入模型", after the case was closed.
    const fs::path scans = m_home.Path() / "scans";
    Generate(scans, 6000);
    answers->Push(IDNO);
    Click(ZtCtrl::Find(dlg->GetGraphicDispDlg(), IDC_VIEW_CLOSE_CASE));
    ASSERT_TRUE(Model().GetJaws().empty());
    chosen.push_back((scans / "u.stl").string());
    chosen.push_back((scans / "l.stl").string());
    WhenModal<CFileImportDlg>([&](CFileImportDlg* d) {
        Click(d->GetDlgItem(CFileImportDlg::ID_UPPER_BROWSE));
        Click(d->GetDlgItem(CFileImportDlg::ID_LOWER_BROWSE));
        Click(d->GetDlgItem(IDOK));
    });
    ClickCaption(1169);
    ASSERT_TRUE(dlg->Cases().IsCaseOpen());
    ASSERT_NE(Model().GetJaw(true), nullptr);
    ASSERT_NE(Model().GetJaw(false), nullptr);
    EXPECT_EQ(Model().GetJaw(true)->GetFaceCount(), FaceCount(scans / "u.stl"));
    EXPECT_EQ(Model().GetJaw(false)->GetFaceCount(), FaceCount(scans / "l.stl"));
    EXPECT_TRUE(dlg->GetLeftToolBar()->isVisible());
}

TEST_F(Workstation, APictureOfTheBarsTheToolBarAndTheToolBox)
{
    ChooseGeneratedCase();
    AddNumberedTeeth();
    Click(dlg->GetTopViewBar()->GetDlgItem(1151));
    ASSERT_TRUE(dlg->GetViewCtrlDlg()->isVisible());
    QWidget* boxButton = ToolButton(1346);
    QTest::mouseMove(boxButton, boxButton->rect().center());
    CToolBox* toolBox = dlg->GetLeftToolBar()->GetToolBox();
    ASSERT_TRUE(PumpUntil([&] { return toolBox->isVisible(); }, 2000));
    // The caption bar open as well, as when the pointer rests on its button.
    MSG over;
    over.pt = dlg->mapToGlobal(dlg->GetCaptionButton(CVarnelloDlg::ID_CAPTION_HOVER)->geometry().center());
    dlg->TrackCaptionBarHover(over);
    CTopCaptionBar* caption = dlg->GetCaptionBar();
    ASSERT_TRUE(PumpUntil([&] { return caption->GetSlideOffset() >= caption->GetBtnCount() * caption->GetBtnWidth(); }));
    // The tree panel hidden: the view grows over its place and is drawn there too.
    Send(WM_TOGGLE_MODEL_TREE);
    ASSERT_FALSE(dlg->IsModelTreeVisible());

    const QImage shot = GrabDrawnScreen(dlg.get());
    const fs::path dir = VARNELLO_ARTIFACT_DIR;
    fs::create_directories(dir);
    const fs::path picture = dir / "workstation.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(picture.string())));

    const auto at = [&](QWidget* w, QPoint p) { return shot.pixelColor(w->mapToGlobal(p)); };
    QWidget* view = dlg->GetGraphicSlot();
    const int row = view->height() * 3 / 4;
    const QColor left = at(view, QPoint(view->width() / 2 - 300, row));
    const QColor right = at(view, QPoint(view->width() - 60, row));
    EXPECT_LE(std::abs(left.red() - right.red()) + std::abs(left.blue() - right.blue()), 6)
        << "the background runs on into the place of the hidden tree panel";
    CLeftToolBar* column = dlg->GetLeftToolBar();
    EXPECT_EQ(at(column, QPoint(1, column->height() - 2)), QColor(229, 230, 232)) << "the tool bar's grey";
    EXPECT_EQ(at(caption, QPoint(1, 1)), QColor(255, 255, 255)) << "the caption bar's white";
    // Every bar shows pictures: its buttons are not blank.
    for (QWidget* w : std::initializer_list<QWidget*>{toolBox, dlg->GetLeftToolBar(), caption, dlg->GetTopViewBar(),
                                                      dlg->GetViewCtrlDlg()})
    {
        std::set<QRgb> colours;
        const QPoint origin = w->mapToGlobal(QPoint(0, 0));
        for (int y = 0; y < w->height(); y += 2)
            for (int x = 0; x < w->width(); x += 2) colours.insert(shot.pixel(origin + QPoint(x, y)));
        EXPECT_GT(colours.size(), 20u) << w->objectName().toStdString() << "; picture in " << picture.string();
    }
}

// Every page, however it closes, gives back what it hid and takes away what
// it drew: the entities shown and the tree's ticks as before it opened, and
// no overlay object left behind. A page cancelled leaves the case as it was:
// closing it then asks nothing (seen: a question to save after a cancel).
TEST_F(Workstation, EveryPageGivesBackWhatItHidAndDrewWhenItCloses)
{
    ChooseGeneratedCase();
    AddNumberedTeeth();
    dlg->GetModelTreeDlg()->ClearTree();
    dlg->FillModelTree();
    dlg->SetWholeJaws(true, true);  // the jaws with teeth shown through them, as a case opens
    CToolBox* toolBox = dlg->GetLeftToolBar()->GetToolBox();
    const auto open = [&](UINT id) {
        if (toolBox->GetDlgItem(int(id)))
        {
            QWidget* boxButton = ToolButton(1346);
            QTest::mouseMove(boxButton, boxButton->rect().center());
            ASSERT_TRUE(PumpUntil([&] { return toolBox->isVisible(); }, 2000));
            Click(toolBox->GetDlgItem(int(id)));
        }
        else
            Click(ToolButton(id));
        answers->Clear();
        ASSERT_NE(dlg->GetCurrentPage(), nullptr) << id;
    };
    for (UINT id : {1159u, 1157u, 1265u, 1025u, 1022u, 109u, 1163u, 1344u, 2410u, 2408u, 2409u, 1317u, 1024u, 1026u,
                    1028u})
    {
        dlg->Cases().RememberCaseAsSaved();
        ASSERT_FALSE(dlg->Cases().IsCaseModified());
        SceneState before = StateOf(*dlg);
        open(id);
        if (id == 1028)
        {
            // A click of the brush on a shown mesh (no stroke): the vertex clicked is marked.
            ZtMesh* upper = Model().GetJaw(true);
            for (ZtEntity* e : Model().GetEntities())
                if (auto* shown = dynamic_cast<ZtMeshEntity*>(e); shown && shown->IsVisible() && !shown->IsDeleted() &&
                                                                  shown->GetVertexCount() > 0)
                {
                    upper = shown;
                    break;
                }
            CGraphicDispDlg* view = dlg->GetGraphicDispDlg();
            const int step = std::max(1, upper->GetVertexCount() / 100);
            for (int v = 0; v < upper->GetVertexCount() && !StateOf(*dlg).markedElements; v += step)
            {
                const QPoint at = ZtViewManager::GetInstance().GetActiveView()->ModelToScreen(upper->GetPos(v)).toPoint();
                if (!view->rect().contains(at)) continue;
                QTest::mouseMove(view, at);
                const QPointF global = view->mapToGlobal(QPointF(at));
                QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                                  Qt::NoModifier);
                QApplication::sendEvent(view, &press);
                QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton,
                                    Qt::NoModifier);
                QApplication::sendEvent(view, &release);
            }
            ASSERT_GT(StateOf(*dlg).markedElements, 0) << "the vertex clicked is marked";
        }
        CancelPage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the page object goes
        const SceneState after = StateOf(*dlg);
        EXPECT_TRUE(after.SameAs(before)) << "after cancelling page " << id << "\n" << after << "\n" << before;
        // Also the pages whose opener deleted the teeth (the user agreed):
        // the cancel gives them back.
        EXPECT_FALSE(dlg->Cases().IsCaseModified()) << "the case after cancelling page " << id;
        for (const auto& [item, ticked] : after.ticked)
        {
            HTREEITEM i = dlg->GetModelTreeDlg()->GetTree().FindBySerial(item);
            ZtEntity* e = i && i->data ? Model().GetEntityByID(i->data->entityId) : nullptr;
            if (e && !i->data->inRecycleBin && e->GetObjectType() != ZT_OBJ_DENTITION)
                EXPECT_EQ(ticked, e->IsVisible()) << "the tree shows what the view shows, entity " << e->GetID();
        }
    }

    // The gingival-gap page shows the lower jaw alone; finished, and left by
    // opening another page, it gives the upper jaw back (seen: the lower jaw
    // stayed hidden while the tree showed it ticked). On the case without
    // teeth (the reference page deleted them, as the user agreed, and was
    // finished).
    open(1344);
    Click(dlg->GetCurrentPage()->GetDlgItem(IDOK));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(dlg->GetCurrentPage(), nullptr);
    ASSERT_TRUE(Model().GetTeeth().empty());
    for (bool finish : {true, false})
    {
        const SceneState before = StateOf(*dlg);
        open(1317);
        Click(dlg->GetCurrentPage()->GetDlgItem(1370));
        ASSERT_FALSE(Model().GetJaw(true)->IsVisible()) << "the page shows the lower jaw alone";
        if (finish)
            Click(dlg->GetCurrentPage()->GetDlgItem(IDOK));
        else
            open(109);  // the collision page from the left tool bar
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!finish) CancelPage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(dlg->GetCurrentPage(), nullptr);
        const SceneState after = StateOf(*dlg);
        EXPECT_TRUE(after.SameAs(before)) << (finish ? "finished" : "left for another page") << "\n" << after << "\n"
                                          << before;
    }
}

// Scans come wherever their scanner put them: every import frames what it
// brought in. The lower jaw imported into a case of its upper one (the view
// zoomed onto a tooth), and a pair imported after the case was closed, each
// lie a long way from the scans before; each time the view takes them in
// whole.
TEST_F(Workstation, EveryImportFramesTheScansItBrings)
{
    const auto writeScan = [&](const fs::path& folder, bool upper, const ZtVector& shift) {
        fs::create_directories(folder);
        jawgen::Options o;
        o.triangles = 3000;
        jawgen::Jaw jaw = jawgen::Generate(upper, o);
        for (int v = 0; v < jaw.mesh.GetVertexCount(); ++v) jaw.mesh.SetVertex(v, jaw.mesh.GetPos(v) + shift);
        const fs::path file = folder / (upper ? "u.stl" : "l.stl");
        EXPECT_TRUE(ztstl::WriteBinary(file, jaw.mesh));
        return file.string();
    };
    const auto import = [&](const std::string& upperPath, const std::string& lowerPath) {
        WhenModal<CFileImportDlg>([&](CFileImportDlg* d) {
            d->GetDlgItemAs<QLineEdit>(CFileImportDlg::ID_UPPER_PATH)->setText(QString::fromStdString(upperPath));
            d->GetDlgItemAs<QLineEdit>(CFileImportDlg::ID_LOWER_PATH)->setText(QString::fromStdString(lowerPath));
            Click(d->GetDlgItem(IDOK));
        });
        ClickCaption(captionbar::ID_IMPORT);
        QApplication::processEvents();
    };
    // Every corner of the mesh's box lies in the 3D view.
    const auto framed = [&](const ZtMesh* mesh) {
        const ZtBBox box = mesh->GetBBox();
        const QRect client = View()->rect();
        for (int c = 0; c < 8; ++c) {
            const ZtPoint corner(c & 1 ? box.GetMax().x : box.GetMin().x, c & 2 ? box.GetMax().y : box.GetMin().y,
                                 c & 4 ? box.GetMax().z : box.GetMin().z);
            if (!client.contains(Screen(corner))) return false;
        }
        return true;
    };
    const fs::path scans = m_home.Path() / "scans";
    import(writeScan(scans / "a", true, ZtVector()), "");
    ASSERT_NE(Model().GetJaw(true), nullptr);
    EXPECT_TRUE(framed(Model().GetJaw(true)));
    // Zoomed onto one tooth's place: the lower jaw imported 150 mm away.
    const ZtBBox upper = Model().GetJaw(true)->GetBBox();
    LookAt(ZtBBox(upper.GetMin(), upper.GetMin() + ZtVector(5, 5, 5)));
    import("", writeScan(scans / "a", false, ZtVector(150, 0, -40)));
    ASSERT_NE(Model().GetJaw(false), nullptr);
    EXPECT_TRUE(framed(Model().GetJaw(false))) << "the jaw imported into the case";
    EXPECT_TRUE(framed(Model().GetJaw(true)));
    // Closed, and another pair imported 400 mm further on.
    answers->Push(IDNO);
    Click(ZtCtrl::Find(View(), IDC_VIEW_CLOSE_CASE));
    ASSERT_TRUE(Model().GetJaws().empty());
    import(writeScan(scans / "b", true, ZtVector(0, 400, 0)), writeScan(scans / "b", false, ZtVector(0, 400, 0)));
    ASSERT_EQ(Model().GetJaws().size(), 2u);
    EXPECT_TRUE(framed(Model().GetJaw(true))) << "the pair imported after a close";
    EXPECT_TRUE(framed(Model().GetJaw(false)));
}

// A scan the reader refuses (a coordinate far beyond any scan) is named in a
// box with its file and triangle, and nothing is imported: the window shows
// the welcome screen again, as before the import.
TEST_F(Workstation, AnImportTheReaderRefusesSaysWhyAndLeavesTheWindowAsItWas)
{
    const fs::path scans = m_home.Path() / "scans";
    Generate(scans, 3000);
    ZtMesh far;
    ASSERT_TRUE(ztstl::Read(scans / "u.stl", far).Ok());
    far.SetVertex(far.GetFaceVtx(0)[0], ZtPoint(1e31, 0, 0));
    const fs::path broken = scans / "broken upper.stl";
    ASSERT_TRUE(ztstl::WriteBinary(broken, far));
    WhenModal<CFileImportDlg>([&](CFileImportDlg* d) {
        d->GetDlgItemAs<QLineEdit>(CFileImportDlg::ID_UPPER_PATH)->setText(QString::fromStdString(broken.string()));
        Click(d->GetDlgItem(IDOK));
    });
    answers->Clear();
    ClickCaption(captionbar::ID_IMPORT);
    ASSERT_EQ(answers->Texts().size(), 1u);
    const std::string said = answers->Texts().front();
    EXPECT_EQ(said.rfind(kMsgStlReadFailed, 0), 0u) << said;
    EXPECT_NE(said.find(broken.string()), std::string::npos) << said;
    EXPECT_NE(said.find("（第 1 个三角形）"), std::string::npos) << said;
    EXPECT_TRUE(Model().GetJaws().empty());
    EXPECT_FALSE(dlg->Cases().IsCaseOpen());
    EXPECT_TRUE(dlg->GetWelcomeDlg()->isVisible()) << "the welcome screen, as in a window without a case";
}
