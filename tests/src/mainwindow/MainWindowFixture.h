#pragma once
// A main window on a settings store, recent-file list and install folder of
// its own, with scripted message boxes and a 3D view that records calls.
#include <cstdlib>
#include <memory>

#include <QApplication>

#include <gtest/gtest.h>

#include "AutoSaveMgr.h"
#include "CVarnelloDlg.h"
#include "CaseFixtures.h"
#include "QtPump.h"
#include "ShellResources.h"
#include "TempDir.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtMessageBox.h"
#include "ZtPage.h"
#include "ZtSystemOption.h"
#include "ZtToothRef.h"
#include "ZtWinMessages.h"

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", m_home.Path().c_str(), 1);
        ZtConfigMgr::ResetInstance();
        ZtConfigMgr::GetInstance().SetInstallPath(m_home.Path().string());
        ZtSystemOption::ResetInstance();
        AutoSaveMgr::ResetInstance();
        RegisterShellResources();
        answers = std::make_shared<ZtScriptedAnswerer>(IDYES);
        SetMessageBoxAnswerer(answers);
        CVarnelloDlg::SetWorkAreaHeightForTest(0);
        dlg = std::make_unique<CVarnelloDlg>();
        dlg->SetGraphicView(&view);
        dlg->Create(CVarnelloDlg::IDD, nullptr);
        dlg->show();
        QApplication::processEvents();
        // Started without a case number, the window has said that the patient
        // record could not be fetched; the tests begin after that.
        answers->Clear();
    }
    void TearDown() override
    {
        dlg.reset();
        SetMessageBoxAnswerer(nullptr);
        AutoSaveMgr::ResetInstance();
        ZtConfigMgr::ResetInstance();
    }

    ZtModel& Model() { return *dlg->GetModel(); }
    void SetWizardMode(bool on) { ZtConfigMgr::GetInstance().SetBoolValue(CFG_WIZARD_MODE, on); }
    // Tooth references that count as complete: one reference of a missing tooth.
    void CompleteReferences()
    {
        auto ref = std::make_unique<ZtToothRef>(ZtFDI(18), nullptr);
        ref->SetToothKind(TOOTH_KIND_MISSING);
        Model().GetReferences().Add(std::move(ref));
        ASSERT_TRUE(dlg->Openers().IsReferenceComplete());
    }
    std::string PageClass() const
    {
        ZtPage* p = dlg->GetCurrentPage();
        return p ? p->GetRuntimeClass()->m_lpszClassName : "";
    }
    LRESULT Send(UINT message, WPARAM w = 0, LPARAM l = 0) { return SendMessage(dlg.get(), message, w, l); }

    TempDir m_home;
    std::shared_ptr<ZtScriptedAnswerer> answers;
    casefx::RecordingView view;
    std::unique_ptr<CVarnelloDlg> dlg;
};
