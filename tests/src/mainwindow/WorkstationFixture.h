#pragma once
// The real main window with its real 3D view on an X display (xvfb-run), a
// settings store, recent-file list and install folder of its own, scripted
// message boxes, and a generated case (scans and photographs) in the server
// folder that the technician opens through the case-selection dialog.
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include "AutoSaveMgr.h"
#include "CFileOpenDlg.h"
#include "CMenuEx.h"
#include "CPatientSelectDlg.h"
#include "CVarnelloDlg.h"
#include "CasePhotos.h"
#include "JawGen.h"
#include "QtPump.h"
#include "ShellResources.h"
#include "TempDir.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtMessageBox.h"
#include "ZtSystemOption.h"
#include "ZtToothRef.h"
#include "ZtWinMessages.h"

class WorkstationTest : public ::testing::Test
{
protected:
    static bool OnDisplay() { return QGuiApplication::platformName() == "xcb"; }

    void SetUp() override
    {
        if (!OnDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        setenv("XDG_CONFIG_HOME", m_home.Path().c_str(), 1);
        ZtConfigMgr::ResetInstance();
        ZtConfigMgr::GetInstance().SetInstallPath((m_home.Path() / "prog").string());
        ZtSystemOption::ResetInstance();
        AutoSaveMgr::ResetInstance();
        ZtReferenceMgr::ResetInstance();
        SavedCutLines::GetInstance().Clear();
        RegisterShellResources();
        answers = std::make_shared<ZtScriptedAnswerer>(IDNO);
        SetMessageBoxAnswerer(answers);
        CFileOpenDlg::SetChooserForTest(nullptr);
        CMenuEx::SetTracker(nullptr);
        StartWindow();
    }

    void TearDown() override
    {
        CMenuEx::SetTracker(nullptr);
        CFileOpenDlg::SetChooserForTest(nullptr);
        dlg.reset();
        SetMessageBoxAnswerer(nullptr);
        AutoSaveMgr::ResetInstance();
        ZtReferenceMgr::ResetInstance();
        SavedCutLines::GetInstance().Clear();
        ZtConfigMgr::ResetInstance();
    }

    // A new program start on the same configuration folder.
    void StartWindow()
    {
        dlg = std::make_unique<CVarnelloDlg>();
        dlg->Create(CVarnelloDlg::IDD, nullptr);
        dlg->show();
        ZtConfigMgr::GetInstance().SetStringValue(CFG_SERVER_PATH, (m_home.Path() / "cases").string());
        ZtConfigMgr::GetInstance().SetStringValue(CFG_AUTO_SAVE_DIR, (m_home.Path() / "auto").string());
        ASSERT_TRUE(PumpUntil([&] { return dlg->windowHandle() && dlg->windowHandle()->isExposed(); }));
    }
    void Restart()
    {
        dlg.reset();
        AutoSaveMgr::ResetInstance();
        ZtConfigMgr::ResetInstance();
        ZtConfigMgr::GetInstance().SetInstallPath((m_home.Path() / "prog").string());
        StartWindow();
    }

    std::filesystem::path PhaseFolder() const { return m_home.Path() / "cases" / "10001" / "Data1"; }

    // Writes a generated case with its photographs and opens it through the
    // case-selection dialog, as the technician does.
    void OpenGeneratedCase()
    {
        std::filesystem::create_directories(PhaseFolder());
        jawgen::Options o;
        o.triangles = 4000;
        for (bool upper : {true, false})
        {
            std::string error;
            ASSERT_TRUE(jawgen::WriteJaw(jawgen::Generate(upper, o), PhaseFolder(), &error)) << error;
        }
        std::string error;
        ASSERT_TRUE(jawgen::WriteCasePhotos(PhaseFolder(), &error)) << error;
        CPatientSelectDlg* select = dlg->GetPatientSelectDlg();
        ASSERT_TRUE(select && select->isVisible());
        auto* number = qobject_cast<QLineEdit*>(ZtCtrl::Find(select, CPatientSelectDlg::ID_CASE_NUMBER));
        ASSERT_NE(number, nullptr);
        number->setText(QStringLiteral("10001"));
        QTest::mouseClick(qobject_cast<QAbstractButton*>(ZtCtrl::Find(select, CPatientSelectDlg::ID_FIND)),
                          Qt::LeftButton);
        // A new case: from the original scans.
        auto* original = qobject_cast<QAbstractButton*>(ZtCtrl::Find(select, CPatientSelectDlg::ID_ORIGINAL));
        ASSERT_NE(original, nullptr);
        if (!original->isChecked()) QTest::mouseClick(original, Qt::LeftButton, {}, QPoint(8, original->height() / 2));
        ASSERT_TRUE(original->isChecked());
        auto* ok = qobject_cast<QAbstractButton*>(ZtCtrl::Find(select, IDOK));
        ASSERT_TRUE(ok && ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
        ASSERT_TRUE(PumpUntil([&] { return dlg->IsCaseOpen(); }, 20000))
            << "the case opens; boxes: " << ::testing::PrintToString(answers->Texts());
        ASSERT_EQ(dlg->GetModel()->GetJaws().size(), 2u);
    }

    // The auxiliary menu as the technician reaches it: Ctrl+F12 shows its
    // button, a click opens the menu, the command is chosen.
    void ChooseAuxCommand(UINT command)
    {
        QWidget* aux = dlg->GetMenuButton(CVarnelloDlg::ID_AUX_MENU);
        ASSERT_NE(aux, nullptr);
        if (!aux->isVisible()) QTest::keyClick(dlg.get(), Qt::Key_F12, Qt::ControlModifier);
        ASSERT_TRUE(aux->isVisible()) << "Ctrl+F12 shows the auxiliary menu's button";
        std::vector<UINT> offered;
        CMenuEx::SetTracker([&](const CMenuEx& menu, const QPoint&) {
            for (const ZtMenuItem& i : menu.Items()) offered.push_back(i.id);
            return command;
        });
        QTest::mouseClick(aux, Qt::LeftButton);
        CMenuEx::SetTracker(nullptr);
        ASSERT_NE(std::find(offered.begin(), offered.end(), command), offered.end()) << "the menu offers " << command;
        QApplication::processEvents();
    }

    // Runs `act` on the modal dialog that the next call opens, once it shows.
    // (A timer looks for it, so the dialog's own loop is never blocked.)
    template <class Dialog>
    void OnModal(std::function<void(Dialog&)> act)
    {
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, act] {
            auto* d = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
            if (!d) return;
            timer->stop();
            timer->deleteLater();
            act(*d);
        });
        timer->start();
    }

    // A picture of the screen kept in build/artifacts.
    QImage Screenshot(const std::string& name)
    {
        PumpUntil([] { return false; }, 200);
        const QImage shot = dlg->screen()->grabWindow(0).toImage();
        const std::filesystem::path dir = VARNELLO_ARTIFACT_DIR;
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(shot.save(QString::fromStdString((dir / name).string())));
        return shot;
    }

    TempDir m_home;
    std::shared_ptr<ZtScriptedAnswerer> answers;
    std::unique_ptr<CVarnelloDlg> dlg;
};
