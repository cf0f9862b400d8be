#pragma once
// The workstation on a real X display (xvfb): a main window whose case is
// chosen in the case selection shown at start, driven by clicks on its real
// buttons (the caption bar, the left tool bar, the pages' controls).
#include <deque>
#include <filesystem>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "CButtonEx.h"
#include "CFileOpenDlg.h"
#include "CGraphicDispDlg.h"
#include "CPatientSelectDlg.h"
#include "JawGen.h"
#include "MainWindowFixture.h"
#include "ViewResources.h"
#include "CaseScene.h"
#include "ZtStl.h"


namespace wsfx {

inline void Click(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible()) << ZtCtrl::GetId(w);
    ASSERT_TRUE(w->isEnabled()) << ZtCtrl::GetId(w);
    QTest::mouseMove(w, w->rect().center());
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Runs `act` on the modal dialog of that class once it is shown.
template <class T>
inline void WhenModal(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* d = dynamic_cast<T*>(QApplication::activeModalWidget()); d && d->isVisible())
        {
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start();
}

inline int FaceCount(const std::filesystem::path& stl)
{
    ZtMesh mesh;
    return ztstl::Read(stl, mesh).Ok() ? mesh.GetFaceCount() : -1;
}

}  // namespace wsfx

using wsfx::Click;
using wsfx::FaceCount;
using wsfx::WhenModal;

class Workstation : public MainWindowTest
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        MainWindowTest::SetUp();
        dlg->SetGraphicView(nullptr);
        ZtConfigMgr::GetInstance().SetStringValue(CFG_SERVER_PATH, server.string());
        ZtConfigMgr::GetInstance().SetStringValue(CFG_AUTO_SAVE_DIR, (m_home.Path() / "AutoSave").string());
        SetWizardMode(false);
        CFileOpenDlg::SetChooserForTest([this](const CFileOpenDlg&) {
            if (chosen.empty()) return std::vector<std::string>{};
            std::vector<std::string> one{chosen.front()};
            chosen.pop_front();
            return one;
        });
        ASSERT_TRUE(PumpUntil([&] { return dlg->windowHandle() && dlg->windowHandle()->isExposed(); }));
    }
    void TearDown() override
    {
        CFileOpenDlg::SetChooserForTest(nullptr);
        MainWindowTest::TearDown();
    }

    // Scans of about n triangles written into a folder.
    void Generate(const std::filesystem::path& folder, int n = 4000)
    {
        std::filesystem::create_directories(folder);
        jawgen::Options o;
        o.triangles = n;
        for (bool upper : {true, false})
        {
            std::string error;
            ASSERT_TRUE(jawgen::WriteJaw(jawgen::Generate(upper, o), folder, &error)) << error;
        }
    }

    // The case chosen in the case selection shown at start: its number looked
    // up, its stage from the original scans, and OK.
    void ChooseGeneratedCase(int triangles = 4000)
    {
        Generate(phase, triangles);
        ChooseCase(true);
    }
    // Case 10001 chosen in the case selection shown at start: from its
    // original scans, or from its case model file.
    void ChooseCase(bool original)
    {
        CPatientSelectDlg* select = dlg->GetPatientSelectDlg();
        ASSERT_TRUE(select->isVisible());
        auto* number = select->GetDlgItemAs<QLineEdit>(CPatientSelectDlg::ID_CASE_NUMBER);
        number->setText("10001");
        Click(select->GetDlgItem(CPatientSelectDlg::ID_FIND));
        ASSERT_EQ(select->GetStageCount(), 1);
        select->GetDlgItemAs<QCheckBox>(CPatientSelectDlg::ID_ORIGINAL)->setChecked(original);
        Click(select->GetDlgItem(IDOK));
        ASSERT_TRUE(PumpUntil([&] { return dlg->IsCaseOpen(); }, 20000));
        ASSERT_EQ(Model().GetJaws().size(), 2u);
    }

    // Slides the caption bar open by resting the pointer on the caption's hover button.
    CTopCaptionBar* OpenCaptionBar()
    {
        CTopCaptionBar* bar = dlg->GetCaptionBar();
        QWidget* hover = dlg->GetCaptionButton(CVarnelloDlg::ID_CAPTION_HOVER);
        QTest::mouseMove(hover, hover->rect().center());
        const int full = bar->GetBtnCount() * bar->GetBtnWidth();
        EXPECT_TRUE(PumpUntil([&] { return bar->GetSlideOffset() >= full; }, 3000));
        return bar;
    }
    void ClickCaption(UINT id)
    {
        CTopCaptionBar* bar = OpenCaptionBar();
        Click(bar->GetDlgItem(int(id)));
    }

    QWidget* ToolButton(UINT id) { return dlg->GetLeftToolBar()->GetDlgItem(int(id)); }
    void CancelPage()
    {
        ZtPage* page = dlg->GetCurrentPage();
        ASSERT_NE(page, nullptr);
        Click(page->GetDlgItem(IDCANCEL));
        ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 3000));
    }
    // Teeth on both jaws, numbered, and complete tooth references.
    void AddNumberedTeeth()
    {
        ZtJaw* upper = Model().GetJaw(true);
        ZtJaw* lower = Model().GetJaw(false);
        casefx::AddDentition(Model(), upper);
        casefx::AddDentition(Model(), lower);
        casefx::AddTooth(Model(), upper, 11);
        casefx::AddTooth(Model(), lower, 31);
        CompleteReferences();
        dlg->UpdateToolBarStates();
    }

    std::filesystem::path server = m_home.Path() / "cases";
    std::filesystem::path phase = server / "10001" / "Data1";
    std::deque<std::string> chosen;
};
