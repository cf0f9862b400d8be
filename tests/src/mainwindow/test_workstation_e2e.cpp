// The technician's road through the real main window on an X display: the
// case's photographs in the photo viewer, the STL export of all teeth, an
// attachment written and imported back through the auxiliary menu, the
// settings dialog and the patient dialogs from the caption bar.
#include <QComboBox>
#include <QDateEdit>
#include <QInputMethodEvent>
#include <QTreeWidget>

#include "CButtonEx.h"
#include "CDigitalEdit.h"
#include "CExportXMLDlg.h"
#include "CSkullGeneratePage.h"
#include "SkullMatchRules.h"
#include "COptionDlg.h"
#include "SettingsDialogRules.h"
#include "PatientInfoPage.h"
#include "CaseSelection.h"
#include "PatientRecord.h"
#include "TopBarRules.h"

#include "CDebugSelectDlg.h"
#include "CWelcomeDlg.h"
#include "ZtButtons.h"
#include "CaseFiles.h"
#include "FileDialogRules.h"
#include "ViewResources.h"
#include "CGraphicDispDlg.h"
#include "CImageViewDlg.h"
#include "CModelTreeDlg.h"
#include "DeveloperCommands.h"
#include "WorkstationFixture.h"
#include "ZtAuxObjects.h"
#include "ZtAuxRender.h"
#include "MeshFixtures.h"
#include "ZtMatrix.h"
#include "ZtReadWriteFile.h"
#include "ZtOpenGLSelect.h"
#include "ZtRenderStatus.h"
#include "ZtStl.h"
#include "ZtFileUtil.h"
#include "ZtModel.h"
#include "DemoServiceProcess.h"

namespace fs = std::filesystem;

namespace {

QAbstractButton* BarButton(CImageViewDlg* viewer, UINT id)
{
    return qobject_cast<QAbstractButton*>(ZtCtrl::Find(viewer->GetBar(), int(id)));
}

// A click on a check box's mark.
void ClickCheckBox(QWidget* box)
{
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// Share of pixels of a rectangle of the picture that are not plain grey.
double ColouredShare(const QImage& shot, const QRect& r)
{
    int coloured = 0, all = 0;
    for (int y = r.top(); y < r.bottom(); y += 3)
        for (int x = r.left(); x < r.right(); x += 3)
        {
            const QColor c = shot.pixelColor(x, y);
            ++all;
            if (std::abs(c.red() - c.green()) > 12 || std::abs(c.red() - c.blue()) > 12 || c.value() < 90) ++coloured;
        }
    return all ? double(coloured) / all : 0;
}

}  // namespace

TEST_F(Workstation, PhotoViewerShowsTheCasePhotographsZoomsAndTurnsOne)
{
    ASSERT_NO_FATAL_FAILURE(ChooseGeneratedCase(true));
    ASSERT_NO_FATAL_FAILURE(ChooseAuxCommand(ID_VIEW_PANORAMIC));
    CImageViewDlg* viewer = dlg->GetImageViewDlg();
    ASSERT_TRUE(viewer->isVisible()) << "the viewer shows the case's photographs";
    EXPECT_TRUE(answers->Texts().empty());
    const ImageViewModel& m = viewer->Model();
    EXPECT_EQ(m.Count(), 2);
    EXPECT_EQ(m.Caption(0), "全景照");
    ASSERT_TRUE(m.HasCurrentPhoto());
    const QSize panoramic = QImage(QString::fromStdString((phase / "Panoramic.jpg").string())).size();
    EXPECT_EQ(m.Photo(0).size(), panoramic);
    EXPECT_FALSE(BarButton(viewer, CImageViewBar::ID_PREVIOUS)->isEnabled());
    EXPECT_TRUE(BarButton(viewer, CImageViewBar::ID_NEXT)->isEnabled());
    const double fitted = m.Zoom();
    EXPECT_LT(fitted, 1.0);
    const QImage shot = Screenshot("photo_viewer.png");
    const QRect area(viewer->mapToGlobal(QPoint(0, ImageViewModel::kImageTop)), m.Destination().size());
    EXPECT_GT(ColouredShare(shot, area.translated(m.Destination().left(), 0)), 0.2) << "the photograph is drawn";

    QTest::mouseClick(BarButton(viewer, CImageViewBar::ID_ZOOM_IN), Qt::LeftButton);
    EXPECT_GT(m.Zoom(), fitted);
    QTest::mouseClick(BarButton(viewer, CImageViewBar::ID_ROTATE_CW), Qt::LeftButton);
    EXPECT_EQ(m.Photo(0).size(), panoramic.transposed()) << "turned a quarter";
    QTest::mouseClick(BarButton(viewer, CImageViewBar::ID_NEXT), Qt::LeftButton);
    EXPECT_EQ(m.Current(), 1);
    EXPECT_EQ(m.Caption(1), "侧位片");
    EXPECT_TRUE(BarButton(viewer, CImageViewBar::ID_PREVIOUS)->isEnabled());
    // The wheel zooms the photo under the cursor without taking the keyboard.
    const double before = m.Zoom();
    QWheelEvent wheel(QPointF(100, 200), viewer->mapToGlobal(QPointF(100, 200)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewer, &wheel);
    EXPECT_GT(m.Zoom(), before);
    Screenshot("photo_viewer_turned.png");

    // Closing the case clears the viewer.
    answers->Push(IDNO);
    dlg->Cases().CloseCase();
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_EQ(viewer->Model().Count(), 0);
}

TEST_F(Workstation, ExportAllTeethAndAnAttachmentThenImportIt)
{
    ASSERT_NO_FATAL_FAILURE(ChooseGeneratedCase());
    ZtModel& model = *dlg->GetModel();

    // All teeth, jaws and gums of the case into ExportSTL/<case number>.
    ASSERT_NO_FATAL_FAILURE(ChooseAuxCommand(ID_EXPORT_TEETH_STL));
    const fs::path exported = m_home.Path() / "ExportSTL" / "10001";
    ASSERT_TRUE(fs::exists(exported / "UpperJaw.stl"));
    ASSERT_TRUE(fs::exists(exported / "LowerJaw.stl"));
    ZtMesh back;
    ASSERT_TRUE(ztstl::Read(exported / "LowerJaw.stl", back).Ok());
    EXPECT_EQ(back.GetFaceCount(), model.GetJaw(false)->GetFaceCount());

    // Nothing selected: the export of the selected mesh asks for one.
    ASSERT_NO_FATAL_FAILURE(ChooseAuxCommand(ID_EXPORT_SELECTED_STL));
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{kMsgSelectMesh});

    // The lower jaw picked in the 3D view, written as an attachment file.
    CGraphicDispDlg* view = dlg->GetGraphicDispDlg();
    ASSERT_NE(view, nullptr);
    ZtOpenGLSelect* picker = ZtRenderStatus::GetInstance().GetSelecter();
    QPoint onLower(-1, -1);
    for (int y = view->height() - 1; y > 0 && onLower.x() < 0; y -= 7)
        for (int x = 0; x < view->width(); x += 7)
            if (picker->DoSelect(QPoint(x, y)) == model.GetJaw(false))
            {
                onLower = QPoint(x, y);
                break;
            }
    ASSERT_GE(onLower.x(), 0) << "the lower jaw shows in the view";
    QTest::mouseClick(view, Qt::LeftButton, {}, onLower);
    ASSERT_TRUE(model.GetJaw(false)->IsSelected());
    const fs::path attachment = m_home.Path() / "lower.exatt";
    CFileOpenDlg::SetChooserForTest([&](const CFileOpenDlg& d) {
        EXPECT_FALSE(d.IsOpen());
        return std::vector<std::string>{attachment.string()};
    });
    ASSERT_NO_FATAL_FAILURE(ChooseAuxCommand(ID_EXPORT_SELECTED_STL));
    ASSERT_TRUE(fs::exists(attachment));

    // ... and imported back: a new mesh of the case, the same as the jaw.
    const size_t entities = model.GetEntities().size();
    CFileOpenDlg::SetChooserForTest([&](const CFileOpenDlg& d) {
        EXPECT_TRUE(d.IsOpen());
        EXPECT_TRUE(d.IsMultiSelect());
        return std::vector<std::string>{attachment.string(), (m_home.Path() / "gone.exatt").string()};
    });
    ASSERT_NO_FATAL_FAILURE(ChooseAuxCommand(ID_IMPORT_ATTACHMENTS));
    CFileOpenDlg::SetChooserForTest(nullptr);
    ASSERT_EQ(model.GetEntities().size(), entities + 1) << "the missing file is skipped";
    ASSERT_EQ(model.GetAttachments().size(), 1u);
    const ZtMeshEntity* imported = model.GetAttachments()[0];
    EXPECT_TRUE(imported->IsVisible());
    EXPECT_EQ(imported->GetTriangles(), model.GetJaw(false)->GetTriangles());
    EXPECT_EQ(imported->GetPositions(), model.GetJaw(false)->GetPositions());
    Screenshot("attachment_imported.png");

    // The case file keeps it.
    ASSERT_TRUE(dlg->Cases().SaveCase());
    ZtModel loaded;
    ZtReadWriteFile reader(&loaded);
    ASSERT_TRUE(reader.ReadZTM(phase / "m10001.ztm")) << reader.GetError();
    EXPECT_EQ(loaded.GetAttachments().size(), 1u);
}

TEST_F(Workstation, DebugMenuIsReachableAndChecksTheDisplayModeInUse)
{
    ASSERT_NO_FATAL_FAILURE(ChooseGeneratedCase());
    QWidget* debug = dlg->GetMenuButton(CVarnelloDlg::ID_DEBUG_MENU);
    ASSERT_FALSE(debug->isVisible());
    QTest::keyClick(dlg.get(), Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(debug->isVisible());
    std::map<UINT, UINT> states;
    CMenuEx::SetTracker([&](const CMenuEx& menu, const QPoint&) {
        for (UINT id : {ID_DISPLAY_SHADED_EDGE, ID_DISPLAY_SHADED, ID_DISPLAY_WIREFRAME, ID_DISPLAY_POINTSET})
            states[id] = menu.GetMenuState(id);
        return UINT(ID_DISPLAY_WIREFRAME);
    });
    QTest::mouseClick(debug, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(ZtRenderStatus::GetInstance().GetDisplayMode(), 2);
    QTest::mouseClick(debug, Qt::LeftButton);
    CMenuEx::SetTracker(nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(states[ID_DISPLAY_WIREFRAME] & MF_CHECKED);
    EXPECT_FALSE(states[ID_DISPLAY_SHADED] & MF_CHECKED);
    ZtRenderStatus::GetInstance().SetDisplayMode(0);

    // "Vertex" with an index the selected jaw does not have marks nothing.
    dlg->SelectEntity(dlg->GetModel()->GetJaw(true)->GetID(), false, true);
    ZtAuxRender* aux = ZtRenderStatus::GetInstance().GetAuxRender();
    const size_t overlays = aux->GetObjects().size();
    CDebugSelectDlg::SetRunnerForTest([](CDebugSelectDlg& d) {
        d.SetDlgItemText(CDebugSelectDlg::ID_VALUE, QStringLiteral("99999999"));
        d.OnOK();
        return IDOK;
    });
    SendMessage(dlg.get(), WM_COMMAND, ID_SELECT_VERTEX);
    EXPECT_EQ(aux->GetObjects().size(), overlays);
    CDebugSelectDlg::SetRunnerForTest([](CDebugSelectDlg& d) {
        d.SetDlgItemText(CDebugSelectDlg::ID_VALUE, QStringLiteral("5"));
        d.OnOK();
        return IDOK;
    });
    SendMessage(dlg.get(), WM_COMMAND, ID_SELECT_VERTEX);
    CDebugSelectDlg::SetRunnerForTest(nullptr);
    EXPECT_EQ(aux->GetObjects().size(), overlays + 1);
}

// The Debug menu's test commands on the selected mesh: "DetectSnakePoints"
// draws the crown outline the command finds at its fixed point (the upper
// jaw laid so that tooth 11 stands there, root along +y), "MeshParameterize"
// adds the jaw laid flat to the case and refuses a mesh that is no disc.
TEST_F(Workstation, DebugMenuDrawsTheSnakeContourAndLaysASelectedMeshFlat)
{
    constexpr int kTriangles = 20000;
    ASSERT_NO_FATAL_FAILURE(ChooseGeneratedCase(false, kTriangles));
    jawgen::Options o;
    o.triangles = kTriangles;
    const jawgen::Jaw gen = jawgen::Generate(true, o);
    const jawgen::ToothInfo* incisor = nullptr;
    for (const auto& t : gen.teeth)
        if (t.fdi == 11) incisor = &t;
    ASSERT_NE(incisor, nullptr);
    ZtJaw* upper = Model().GetJaw(true);
    const ZtPoint target(kSnakeTestPoint[0], kSnakeTestPoint[1], kSnakeTestPoint[2]);
    // The root (against the crown's axis) turned onto +y, the tip onto the point.
    ZtVector rootward = -incisor->axis;
    const ZtVector y(kSnakeTestDirection[0], kSnakeTestDirection[1], kSnakeTestDirection[2]);
    ZtVector turnAxis = rootward * y;
    ASSERT_TRUE(turnAxis.Normalize());
    const ZtMatrix turn = ZtMatrix::s_GetRotationMatrix(incisor->tip, turnAxis, std::acos(rootward % y));
    upper->Transform(turn);
    upper->Transform(ZtMatrix::s_GetTranslationMatrix(target - incisor->tip));

    dlg->SelectEntity(upper->GetID(), false, true);
    ZtAuxRender* aux = ZtRenderStatus::GetInstance().GetAuxRender();
    const size_t overlays = aux->GetObjects().size();
    ChooseDebugCommand(ID_DETECT_SNAKE_POINTS);
    ASSERT_EQ(aux->GetObjects().size(), overlays + 1);
    auto* contour = dynamic_cast<ZtAuxPolyline*>(aux->GetObjects().back());
    ASSERT_NE(contour, nullptr);
    EXPECT_TRUE(contour->GetColor().r == 255 && contour->GetColor().g == 0 && contour->GetColor().b == 0);
    ASSERT_GE(contour->GetPoints().size(), 12u);
    for (const ZtPoint& p : contour->GetPoints()) EXPECT_LT(p.DistanceToPoint(target), 12.0) << "round the crown at the point";

    // The jaw scan is a disc: it is laid flat beside itself as a mesh of the case.
    const size_t entities = Model().GetEntities().size();
    ChooseDebugCommand(ID_MESH_PARAMETERIZE);
    ASSERT_EQ(Model().GetEntities().size(), entities + 1);
    auto* flat = dynamic_cast<ZtMeshEntity*>(Model().GetEntities().back());
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->GetFaceCount(), upper->GetFaceCount());
    EXPECT_EQ(flat->GetBBox().GetMin().z, flat->GetBBox().GetMax().z);
    EXPECT_GT(flat->GetBBox().GetMin().x, upper->GetBBox().GetMax().x);
    dlg->RedrawNow();
    Screenshot("mesh_parameterize.png");

    // A closed mesh has no such map: the technician is told why.
    dlg->ClearSelection();
    auto cube = std::make_unique<ZtMeshEntity>();
    cube->CopyGeometry(fixtures::Cube());
    cube->SetVisible(true);
    ZtMeshEntity* closed = cube.release();
    dlg->GetGraphicDispDlg()->AddEntity(closed);
    // Selected as a click in the view leaves it (the tree holds no item for a plain mesh).
    closed->SetSelected(true);
    ASSERT_FALSE(upper->IsSelected());
    answers->Clear();
    ChooseDebugCommand(ID_MESH_PARAMETERIZE);
    EXPECT_EQ(Model().GetEntities().size(), entities + 2);
    ASSERT_EQ(answers->Texts().size(), 1u);
    EXPECT_NE(answers->Texts()[0].find("网格无法参数化"), std::string::npos) << answers->Texts()[0];
    EXPECT_NE(answers->Texts()[0].find("封闭"), std::string::npos) << answers->Texts()[0];
}

// The caption bar's "上传" against the demo web service program: the case
// launched from the web is downloaded, opened, saved and uploaded, and the
// service holds the very file the program saved.
TEST_F(Workstation, UploadSendsTheSavedCaseToTheDemoWebService)
{
    // The service's own case folder, apart from the program's server folder.
    const fs::path remote = m_home.Path() / "remote";
    Generate(remote / "3003" / "Data2");
    {
        std::string error;
        ASSERT_TRUE(ztfile::WriteFileAtomically(remote / "3003" / "patient.json",
                                                R"({"PatientName":"演示","PatientBirthday":"2001-02-03","PatientSex":2})",
                                                &error))
            << error;
    }
    const fs::path config = m_home.Path() / "ServerConfig.xml";
    ::unsetenv("VARNELLO_DEMO_TOKEN");
    DemoServiceProcess service;
    ASSERT_TRUE(service.Start(VARNELLO_WEBSERVICE_PROGRAM, {"--root", remote.string(), "--write-config", config.string()}));
    struct Unset
    {
        ~Unset() { ::unsetenv("VARNELLO_SERVER_CONFIG"); }
    } unset;
    const std::string token = service.token;
    ASSERT_EQ(token.size(), 32u);
    ::setenv("VARNELLO_SERVER_CONFIG", config.c_str(), 1);

    // The program started with the launch link of the case, as the browser starts it.
    answers->Push(IDNO);
    dlg.reset();
    AutoSaveMgr::ResetInstance();
    dlg = std::make_unique<CVarnelloDlg>();
    dlg->Web().SetLaunchString("webvarnello://ID=3003&phase=Data2&picPhase=Data2&StlUrl=Data2/u.stl;Data2/l.stl&UserID=u1"
                         "&DesginBillNo=G&DemandBillNo=D&Token=" + token);
    dlg->Create(CVarnelloDlg::IDD, nullptr);
    dlg->show();
    ASSERT_TRUE(PumpUntil([&] { return dlg->windowHandle() && dlg->windowHandle()->isExposed(); }));
    CPatientSelectDlg* select = dlg->GetPatientSelectDlg();
    ASSERT_TRUE(PumpUntil([&] { return select->isVisible(); }, 5000)) << "the case selection, prefilled";
    EXPECT_EQ(select->GetCaseNumber(), "3003");
    answers->Clear();
    Click(select->GetDlgItem(IDOK));
    ASSERT_TRUE(PumpUntil([&] { return dlg->Cases().IsCaseOpen(); }, 20000));
    ASSERT_EQ(Model().GetJaws().size(), 2u);
    EXPECT_EQ(Model().GetPatientInfo().GetName(), "演示");
    const fs::path local = server / "3003" / "Data2";
    EXPECT_TRUE(fs::exists(local / "u.stl")) << "downloaded into the server folder";

    answers->Clear();
    ClickCaption(captionbar::ID_UPLOAD);
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(remote / "3003" / "Data2" / "m3003.ztm"); }, 20000));
    ASSERT_TRUE(PumpUntil([&] { return !answers->Texts().empty(); }, 5000));
    EXPECT_EQ(answers->Texts().back(), "上传成功!");
    ASSERT_TRUE(fs::exists(local / "m3003.ztm"));
    EXPECT_EQ(ztfile::ReadWholeFile(remote / "3003" / "Data2" / "m3003.ztm"), ztfile::ReadWholeFile(local / "m3003.ztm"));
    // The uploaded file is a case the program opens.
    ZtModel back;
    EXPECT_TRUE(ZtReadWriteFile(&back).ReadZTM(remote / "3003" / "Data2" / "m3003.ztm"));
    EXPECT_EQ(back.GetJaws().size(), 2u);
}

TEST_F(Workstation, PatientInformationShowsTheRecordAndSavesItBack)
{
    ASSERT_NO_FATAL_FAILURE(ChooseGeneratedCase(true));
    // The record as the web service gave it: the birthday joined by '-'.
    ZtPatientInfo& record = dlg->GetModel()->GetPatientInfo();
    record.SetName("张三");
    record.SetSex("女");
    record.SetBirthDay("2010-05-17");
    ASSERT_TRUE(record.LoadPhoto(ZT_PHOTO_FRONT, phase / "Anterior.jpg"));

    bool shown = false;
    WhenModal<PatientInfoPage>([&](PatientInfoPage* p) {
        PatientInfoPage& page = *p;
        shown = true;
        EXPECT_EQ(page.GetDlgItemText(PatientInfoPage::ID_NAME), QStringLiteral("张三"));
        EXPECT_FALSE(page.GetDlgItem(PatientInfoPage::ID_NAME)->isEnabled());
        EXPECT_EQ(page.GetDlgItemText(PatientInfoPage::ID_CASE_NUMBER), QStringLiteral("10001"));
        EXPECT_EQ(page.GetDlgItemAs<QComboBox>(PatientInfoPage::ID_SEX)->currentIndex(), 1);
        EXPECT_EQ(page.GetDlgItemAs<QDateEdit>(PatientInfoPage::ID_BIRTHDAY)->date(), QDate(2010, 5, 17));
        EXPECT_EQ(page.GetDlgItemAs<CButtonEx>(PatientInfoPage::ID_FRONT_PHOTO)->GetImageId(), 0u)
            << "the front photograph is shown";
        EXPECT_EQ(page.GetDlgItemAs<CButtonEx>(PatientInfoPage::ID_LEFT_PHOTO)->GetImageId(), 723u)
            << "no left photograph in the record: the placeholder";
        Screenshot("patient_information.png");
        QTest::mouseClick(qobject_cast<QAbstractButton*>(page.GetDlgItem(PatientInfoPage::ID_SAVE)), Qt::LeftButton);
        QTest::mouseClick(qobject_cast<QAbstractButton*>(page.GetDlgItem(IDCANCEL)), Qt::LeftButton);
    });
    ClickCaption(captionbar::ID_PATIENT_INFO);
    ASSERT_TRUE(shown);
    EXPECT_EQ(record.GetBirthDay(), "2010/05/17");
    EXPECT_EQ(record.GetSex(), "女");
    EXPECT_EQ(record.GetPatientNum(), "10001");

    // Saved with the case and read back.
    ASSERT_TRUE(dlg->Cases().SaveCase());
    ZtModel loaded;
    ZtReadWriteFile reader(&loaded);
    ASSERT_TRUE(reader.ReadZTM(phase / "m10001.ztm")) << reader.GetError();
    EXPECT_EQ(loaded.GetPatientInfo().GetBirthDay(), "2010/05/17");
    EXPECT_EQ(loaded.GetPatientInfo().GetName(), "张三");

    // A record without a birthday keeps none after "保存".
    record.SetBirthDay("");
    WhenModal<PatientInfoPage>([&](PatientInfoPage* p) {
        PatientInfoPage& page = *p;
        EXPECT_FALSE(page.HasBirthday());
        page.OnSave();
        page.OnClose();
    });
    ClickCaption(captionbar::ID_PATIENT_INFO);
    EXPECT_EQ(record.GetBirthDay(), "");
}

TEST_F(Workstation, PatientRecordExportedAsXmlFromTheDebugMenu)
{
    ASSERT_NO_FATAL_FAILURE(ChooseGeneratedCase());
    dlg->GetModel()->GetPatientInfo().SetName("李四");
    QTest::keyClick(dlg.get(), Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
    QWidget* debug = dlg->GetMenuButton(CVarnelloDlg::ID_DEBUG_MENU);
    ASSERT_TRUE(debug->isVisible());
    const fs::path file = phase / "patient.XML";
    CFileOpenDlg::SetChooserForTest([&](const CFileOpenDlg& d) {
        EXPECT_FALSE(d.IsOpen());
        return std::vector<std::string>{file.string()};
    });
    bool shown = false;
    WhenModal<CExportXMLDlg>([&](CExportXMLDlg* dp) {
        CExportXMLDlg& d = *dp;
        shown = true;
        EXPECT_EQ(d.GetDlgItemText(CExportXMLDlg::ID_NAME), QStringLiteral("李四"));
        // A birthday that names no date is refused; a real one is written.
        d.SetDlgItemText(CExportXMLDlg::ID_BIRTHDAY, QStringLiteral("2010/02/30"));
        d.OnOK();
        EXPECT_TRUE(d.isVisible());
        d.SetDlgItemText(CExportXMLDlg::ID_BIRTHDAY, QStringLiteral("2010-2-3"));
        d.GetDlgItemAs<QComboBox>(CExportXMLDlg::ID_SEX)->setCurrentIndex(1);
        QTest::mouseClick(qobject_cast<QAbstractButton*>(d.GetDlgItem(IDOK)), Qt::LeftButton);
    });
    CMenuEx::SetTracker([](const CMenuEx&, const QPoint&) { return UINT(ID_EXPORT_PATIENT_XML); });
    QTest::mouseClick(debug, Qt::LeftButton);
    CMenuEx::SetTracker(nullptr);
    PumpUntil([&] { return shown && !QApplication::activeModalWidget(); });
    CFileOpenDlg::SetChooserForTest(nullptr);
    ASSERT_TRUE(shown);
    const auto fields = ReadPatientXml(file);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->name, "李四");
    EXPECT_EQ(fields->patientNumber, "10001");
    EXPECT_EQ(fields->birthday, "2010/02/03");
    EXPECT_EQ(fields->sex, "男");
    EXPECT_EQ(dlg->GetModel()->GetPatientInfo().GetBirthDay(), "") << "the case's record is not changed";
}

TEST_F(Workstation, SettingsChangedInTheDialogAreKeptAfterARestart)
{
    fs::create_directories(server);  // a server folder that exists, as the dialog asks
    const bool wizard = ZtConfigMgr::GetInstance().GetBoolValue(CFG_WIZARD_MODE);
    bool shown = false;
    WhenModal<COptionDlg>([&](COptionDlg* d) {
        shown = true;
        COptionPane* general = d->GetPage(optiondlg::OptionPages()[0].pageId);
        ClickCheckBox(general->GetDlgItem(CGeneralSetPage::ID_WIZARD_MODE));
        ClickCheckBox(general->GetDlgItem(optiondlg::ID_AUTO_SAVE_ENABLE));
        Click(d->GetPageButton(optiondlg::OptionPages()[2].pageId));
        auto* factor = d->GetPage(optiondlg::OptionPages()[2].pageId)->GetDlgItemAs<CDigitalEdit>(1384);
        factor->setText(QStringLiteral("0.55"));
        Screenshot("settings_dialog.png");
        Click(d->GetDlgItem(optiondlg::ID_SAVE));
        Click(d->GetDlgItem(optiondlg::ID_CLOSE));
    });
    ClickCaption(captionbar::ID_SETTINGS);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(AutoSaveMgr::GetInstance().IsThreadRunning()) << "autosaving stops with its setting";

    EXPECT_TRUE(answers->Texts().empty());
    Restart();
    EXPECT_EQ(ZtConfigMgr::GetInstance().GetBoolValue(CFG_WIZARD_MODE), !wizard);
    EXPECT_FALSE(ZtConfigMgr::GetInstance().GetBoolValue(CFG_ENABLE_AUTO_SAVE));
    EXPECT_DOUBLE_EQ(ZtConfigMgr::GetInstance().GetDoubleValue(CFG_SMOOTH_FACTOR), 0.55);
    EXPECT_FALSE(AutoSaveMgr::GetInstance().IsThreadRunning()) << "not started at the next start either";
    shown = false;
    WhenModal<COptionDlg>([&](COptionDlg* d) {
        shown = true;
        EXPECT_EQ(d->GetPage(optiondlg::OptionPages()[0].pageId)->IsDlgButtonChecked(CGeneralSetPage::ID_WIZARD_MODE),
                  UINT(wizard ? BST_UNCHECKED : BST_CHECKED));
        EXPECT_EQ(d->GetPage(optiondlg::OptionPages()[2].pageId)->GetDlgItemText(1384), QStringLiteral("0.55"));
        Click(d->GetDlgItem(optiondlg::ID_CLOSE_IMAGE));
    });
    // Without a case the caption bar still offers the settings.
    ClickCaption(captionbar::ID_SETTINGS);
    EXPECT_TRUE(shown);
}

TEST_F(Workstation, SkullMatchedCutThinnedAndAppliedFromTheToolBox)
{
    ASSERT_NO_FATAL_FAILURE(ChooseGeneratedCase());
    AddNumberedTeeth();
    // Tooth references of the anchor teeth, two FACC vertices each.
    for (const auto& [fdi, upper] : std::vector<std::pair<int, bool>>{{16, true}, {26, true}, {32, false}})
    {
        ZtJaw* jaw = Model().GetJaw(upper);
        auto ref = std::make_unique<ZtToothRef>(ZtFDI(fdi), jaw);
        ref->GetFacc()->AddRefVtx(jaw->GetVertex(fdi * 7), ZtVector(0, 0, 1));
        ref->GetFacc()->AddRefVtx(jaw->GetVertex(fdi * 11), ZtVector(0, 0, 1));
        Model().GetReferences().Add(std::move(ref));
    }
    const std::vector<ZtPoint> upperBefore = Model().GetJaw(true)->GetPositions();
    ZtConfigMgr::GetInstance().SetStringValue(CFG_3DMODEL_PROGRAM, VARNELLO_3DMODEL);
    const fs::path skullFile = skullmatch::WorkFolder() / skullmatch::kSkullFile;
    fs::remove(skullFile);

    // The tool box's skull button opens the page.
    QWidget* boxButton = dlg->GetLeftToolBar()->GetDlgItem(1346);
    QTest::mouseMove(boxButton, boxButton->rect().center());
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetLeftToolBar()->GetToolBox()->isVisible(); }, 2000));
    Click(dlg->GetLeftToolBar()->GetToolBox()->GetDlgItem(2411));
    auto* page = dynamic_cast<CSkullGeneratePage*>(dlg->GetCurrentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetAnchorTeeth(), (std::array<int, 3>{16, 26, 32}));

    // "影像加工" starts the imaging program, which leaves the skull; "模型载入" loads it.
    Click(page->GetDlgItem(CSkullGeneratePage::ID_IMAGING));
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(skullFile); }, 5000)) << "the imaging program wrote the skull";
    Click(page->GetDlgItem(CSkullGeneratePage::ID_LOAD));
    ZtSkull* skull = Model().GetSkull();
    ASSERT_NE(skull, nullptr);
    EXPECT_TRUE(skull->IsVisible());

    // Three skull points picked in the view, then matched.
    CGraphicDispDlg* view = dlg->GetGraphicDispDlg();
    const QPoint c = view->rect().center();
    const QPoint picks[3] = {c + QPoint(-70, 0), c + QPoint(70, 10), c + QPoint(0, 80)};
    const int features[3] = {CSkullGeneratePage::ID_FEATURE1, CSkullGeneratePage::ID_FEATURE2,
                             CSkullGeneratePage::ID_FEATURE3};
    for (int i = 0; i < 3; ++i)
    {
        Click(page->GetDlgItem(features[i]));
        QTest::mouseClick(view, Qt::LeftButton, {}, picks[i]);
        Click(page->GetDlgItem(features[i]));
    }
    EXPECT_NE(page->GetSkullFeature(0), page->GetSkullFeature(1));
    Click(page->GetDlgItem(CSkullGeneratePage::ID_MATCH));
    EXPECT_FALSE(page->GetJawTransform().IsIdentity());
    EXPECT_NE(Model().GetJaw(true)->GetPositions(), upperBefore) << "the jaws are shown on the skull";

    // Thinned to about 70 %.
    const int vertices = skull->GetVertexCount();
    answers->Clear();
    Click(page->GetDlgItem(CSkullGeneratePage::ID_SIMPLIFY));
    EXPECT_NEAR(double(skull->GetVertexCount()) / vertices, 0.7, 0.1);
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"模型简化30%"});

    // The whole skull fitted into the view; four cut points clicked in turn
    // around it (beyond its outline they lie in the plane through the middle
    // of the view): the strip between the two rows cuts the skull in two and
    // the larger part stays.
    Click(dlg->GetTopViewBar()->GetDlgItem(int(viewbar::ID_FIT)));
    ClickCheckBox(page->GetDlgItem(CSkullGeneratePage::ID_VOLUME_CUT));
    const QRect area = view->rect().adjusted(8, 8, -8, -8);
    for (const QPoint& p : {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()})
        QTest::mouseClick(view, Qt::LeftButton, {}, p);
    ASSERT_EQ(page->GetCutRows().Row1().size(), 2u);
    EXPECT_EQ(page->GetCutRows().Row2().size(), 2u);
    EXPECT_EQ(page->GetCutMarkers().size(), 4u);
    const int faces = skull->GetFaceCount();
    answers->Clear();
    answers->Push(IDOK);
    Click(page->GetDlgItem(CSkullGeneratePage::ID_CUT));
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"切割后模型不能进行二次切割！是否切割？"})
        << "asked, and no failure told";
    EXPECT_LT(skull->GetFaceCount(), faces);
    EXPECT_GT(skull->GetFaceCount(), faces / 3) << "the larger part stays";
    EXPECT_FALSE(fs::exists(skullmatch::WorkFolder() / skullmatch::kCutPartFile));
    Click(page->GetDlgItem(CSkullGeneratePage::ID_CLEAR_CUT));
    EXPECT_TRUE(page->GetCutMarkers().empty());
    Screenshot("skull_matching.png");

    // Finished: the jaws are back where the scans have them, the skull moved instead.
    const ZtPoint skullPoint = skull->GetPos(0);
    const ZtMatrix shown = page->GetJawTransform();
    Click(page->GetDlgItem(IDOK));
    ASSERT_EQ(dlg->GetCurrentPage(), nullptr);
    EXPECT_EQ(Model().GetJaw(true)->GetPositions(), upperBefore);
    EXPECT_LT((shown * skull->GetPos(0)).DistanceToPoint(skullPoint), 1e-6);
    EXPECT_FALSE(fs::exists(skullFile)) << "the working file goes with the page";

    // Saved with the caption bar's button and read back: the cut, thinned and
    // placed skull, and the jaws at their scanned coordinates.
    const fs::path saved = phase / "m10001.ztm";
    fs::remove(saved);
    ClickCaption(captionbar::ID_SAVE);
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(saved); }, 5000)) << "the case was saved";
    ZtModel loaded;
    ZtReadWriteFile reader(&loaded);
    ASSERT_TRUE(reader.ReadZTM(saved)) << reader.GetError();
    ASSERT_NE(loaded.GetSkull(), nullptr);
    EXPECT_EQ(loaded.GetSkull()->GetFaceCount(), skull->GetFaceCount());
    EXPECT_LT(loaded.GetSkull()->GetPos(0).DistanceToPoint(skull->GetPos(0)), 1e-4);
    EXPECT_EQ(loaded.GetJaw(true)->GetPositions().size(), upperBefore.size());
    EXPECT_LT(loaded.GetJaw(true)->GetPos(7).DistanceToPoint(upperBefore[7]), 1e-4);
}

// Scans imported through "导入模型" with no case open, their paths typed into
// the import dialog's fields; the case has no patient record, so the save
// says "请完善病例信息" and the patient-information dialog takes the case
// number, name and stage; the save goes on with its file dialog; the case is
// closed and opened again from the welcome screen's recent list, with its
// record and its scans.
TEST_F(Workstation, ImportedScansAreGivenARecordSavedAndOpenedAgainFromTheRecentList)
{
    const fs::path scans = m_home.Path() / "scans";
    Generate(scans, 4000);
    const auto texts = [&] { return answers->Texts(); };
    const auto shown = [&](const std::string& t) {
        const auto all = texts();
        return std::find(all.begin(), all.end(), t) != all.end();
    };
    bool imported = false;
    WhenModal<CFileImportDlg>([&](CFileImportDlg* d) {
        auto* upper = d->GetDlgItemAs<QLineEdit>(CFileImportDlg::ID_UPPER_PATH);
        auto* lower = d->GetDlgItemAs<QLineEdit>(CFileImportDlg::ID_LOWER_PATH);
        // A typed path that names no file: refused, the dialog stays; Return
        // typed in the field neither imports nor closes it.
        const std::string none = (scans / "none.stl").string();
        Click(upper);
        QTest::keyClicks(upper, QString::fromStdString(none));
        EXPECT_EQ(upper->text().toStdString(), none) << "the field takes typed text";
        QTest::keyClick(upper, Qt::Key_Return);
        EXPECT_TRUE(d->isVisible());
        answers->Clear();
        Click(d->GetDlgItem(IDOK));
        EXPECT_TRUE(shown(FileNameCheckMessage(FileNameCheck::Missing, none)));
        EXPECT_TRUE(d->isVisible());
        Screenshot("import_typed_paths.png");
        upper->selectAll();
        QTest::keyClicks(upper, QString::fromStdString((scans / "u.stl").string()));
        Click(lower);
        QTest::keyClicks(lower, QString::fromStdString((scans / "l.stl").string()));
        imported = true;
        Click(d->GetDlgItem(IDOK));
    });
    ClickCaption(captionbar::ID_IMPORT);
    ASSERT_TRUE(imported);
    ASSERT_TRUE(dlg->Cases().IsCaseOpen());
    ASSERT_NE(Model().GetJaw(true), nullptr);
    ASSERT_NE(Model().GetJaw(false), nullptr);
    const int upperFaces = Model().GetJaw(true)->GetFaceCount();
    EXPECT_EQ(upperFaces, FaceCount(scans / "u.stl"));
    EXPECT_FALSE(Model().HasPatientInfo());

    // The save asks for the record first: an empty case number is refused,
    // then the one typed makes the record and the save dialog follows.
    const fs::path file = m_home.Path() / "work" / "new case.ztm";
    fs::create_directories(file.parent_path());
    bool asked = false;
    WhenModal<PatientInfoPage>([&](PatientInfoPage* p) {
        asked = true;
        EXPECT_TRUE(p->IsNewRecord());
        auto* number = p->GetDlgItemAs<QLineEdit>(PatientInfoPage::ID_CASE_NUMBER);
        auto* name = p->GetDlgItemAs<QLineEdit>(PatientInfoPage::ID_NAME);
        auto* stage = p->GetDlgItemAs<CDigitalEdit>(PatientInfoPage::ID_STAGE);
        EXPECT_TRUE(number->isEnabled() && name->isEnabled() && stage->isEnabled());
        QTest::mouseClick(qobject_cast<QAbstractButton*>(p->GetDlgItem(PatientInfoPage::ID_SAVE)), Qt::LeftButton);
        EXPECT_TRUE(shown(kMsgEnterCaseNumber));
        EXPECT_TRUE(p->isVisible());
        EXPECT_FALSE(Model().HasPatientInfo());
        Click(number);
        QTest::keyClicks(number, "A-17");
        Click(name);
        // Chinese comes in as an input method commits it.
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("王五"));
        QApplication::sendEvent(name, &typed);
        Click(stage);
        stage->selectAll();
        QTest::keyClicks(stage, "2");
        Screenshot("patient_record_given.png");
        QTest::mouseClick(qobject_cast<QAbstractButton*>(p->GetDlgItem(PatientInfoPage::ID_SAVE)), Qt::LeftButton);
    });
    chosen.push_back(file.string());
    answers->Clear();
    ClickCaption(captionbar::ID_SAVE);
    ASSERT_TRUE(asked);
    EXPECT_TRUE(shown(kMsgCompletePatientInfo));
    ASSERT_TRUE(fs::exists(file)) << "the save went on to its file";
    EXPECT_EQ(Model().GetPatientInfo().GetPatientNum(), "A-17");
    EXPECT_EQ(Model().GetPatientInfo().GetName(), "王五");
    EXPECT_EQ(Model().GetPatientInfo().GetPeriod(), 2);

    // Closed without a question (all is saved), opened again from the list.
    answers->Clear();
    Click(ZtCtrl::Find(dlg->GetGraphicDispDlg(), IDC_VIEW_CLOSE_CASE));
    ASSERT_FALSE(dlg->Cases().IsCaseOpen());
    EXPECT_TRUE(texts().empty()) << texts().front();
    CWelcomeDlg* welcome = dlg->GetWelcomeDlg();
    ASSERT_TRUE(PumpUntil([&] { return welcome->isVisible(); }, 3000));
    ASSERT_TRUE(welcome->GetLink(0)->isVisible());
    Screenshot("imported_case_recent.png");
    QTest::mouseClick(welcome->GetLink(0), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return dlg->Cases().IsCaseOpen(); }, 30000));
    EXPECT_EQ(Model().GetPatientInfo().GetPatientNum(), "A-17");
    EXPECT_EQ(Model().GetPatientInfo().GetName(), "王五");
    EXPECT_EQ(Model().GetPatientInfo().GetPeriod(), 2) << "the record's stage is kept";
    ASSERT_NE(Model().GetJaw(true), nullptr);
    EXPECT_EQ(Model().GetJaw(true)->GetFaceCount(), upperFaces);
    ASSERT_NE(Model().GetJaw(false), nullptr);

    // A case with a record shows it read-only.
    bool readOnly = false;
    WhenModal<PatientInfoPage>([&](PatientInfoPage* p) {
        readOnly = !p->IsNewRecord() && !p->GetDlgItem(PatientInfoPage::ID_CASE_NUMBER)->isEnabled() &&
                   !p->GetDlgItem(PatientInfoPage::ID_NAME)->isEnabled() &&
                   !p->GetDlgItem(PatientInfoPage::ID_STAGE)->isEnabled();
        Screenshot("imported_case_reopened_record.png");
        QTest::mouseClick(qobject_cast<QAbstractButton*>(p->GetDlgItem(IDCANCEL)), Qt::LeftButton);
    });
    ClickCaption(captionbar::ID_PATIENT_INFO);
    EXPECT_TRUE(readOnly);
}
