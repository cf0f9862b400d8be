#pragma once
// The workstation on a real X display (xvfb-run): the real main window with its
// real 3D view, on a settings store, recent-file list and install folder of
// its own, with scripted message boxes; a generated case (scans and drawn
// photographs) in the server folder, chosen in the case selection as the
// technician does; helpers that click the real buttons and menus.
#include <deque>
#include <filesystem>
#include <functional>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "CButtonEx.h"
#include "CFileOpenDlg.h"
#include "CGraphicDispDlg.h"
#include "CMenuEx.h"
#include "CPatientSelectDlg.h"
#include "JawGen.h"
#include "MainWindowFixture.h"
#include "PhotoGen.h"
#include "ZtOpenGLSelect.h"
#include "ZtRenderStatus.h"
#include "ZtStl.h"
#include "ZtViewManager.h"

namespace wsfx {

namespace fs = std::filesystem;

inline void Click(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible()) << ZtCtrl::GetId(w);
    ASSERT_TRUE(w->isEnabled()) << ZtCtrl::GetId(w);
    QTest::mouseMove(w, w->rect().center());
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// A mouse event of a widget at a client point, without a window-system time
// (the view takes it as it comes, never as the second press of a double
// click), handled at once.
inline void SendMouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    QCoreApplication::processEvents();
}

inline int FaceCount(const fs::path& stl)
{
    ZtMesh mesh;
    return ztstl::Read(stl, mesh).Ok() ? mesh.GetFaceCount() : -1;
}

}  // namespace wsfx
using namespace wsfx;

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
        CFileOpenDlg::SetChooserForTest([this](const CFileOpenDlg& d) {
            offered.emplace_back(d.GetInitialDir(), d.GetFileName());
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
    void Generate(const fs::path& folder, int n = 4000)
    {
        fs::create_directories(folder);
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
    // With photos, the case's photographs are drawn into its folder first.
    // `triangles`: the scans' size.
    void ChooseGeneratedCase(bool photos = false, int triangles = 4000)
    {
        Generate(phase, triangles);
        std::string error;
        if (photos)
        {
            ASSERT_TRUE(photogen::WritePhotos(phase, 1, &error)) << error;
        }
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
        ASSERT_TRUE(PumpUntil([&] { return dlg->Cases().IsCaseOpen(); }, 20000));
        ASSERT_EQ(Model().GetJaws().size(), 2u);
    }

    // Slides the caption bar open by resting the pointer on the caption's hover button.
    CTopCaptionBar* OpenCaptionBar()
    {
        CTopCaptionBar* bar = dlg->GetCaptionBar();
        QWidget* hover = dlg->GetCaptionButton(CVarnelloDlg::ID_CAPTION_HOVER);
        QTest::mouseMove(hover, hover->rect().center());
        const int full = bar->GetBtnCount() * bar->GetBtnWidth();
        EXPECT_TRUE(PumpUntil([&] { return bar->GetSlideOffset() >= full; })) << "the caption bar slides open";
        return bar;
    }
    void ClickCaption(UINT id)
    {
        CTopCaptionBar* bar = OpenCaptionBar();
        Click(bar->GetDlgItem(int(id)));
    }

    QWidget* ToolButton(UINT id) { return dlg->GetLeftToolBar()->GetDlgItem(int(id)); }

    // ---- the 3D view as the pointer meets it
    CGraphicDispDlg* View() { return dlg->GetGraphicDispDlg(); }
    static ZtViewRegion* Region() { return ZtViewManager::GetInstance().GetActiveView(); }
    static QPoint Screen(const ZtPoint& p) { return Region()->ModelToScreen(p).toPoint(); }
    // The view fitted onto a box (as the zoom to an area does).
    void LookAt(const ZtBBox& box)
    {
        ZtViewManager::GetInstance().FitView(Region(), box);
        View()->Invalidate();
        QApplication::processEvents();
    }
    // The pointer moved over the view to a point (an event handled at once:
    // no move of the display's pointer arrives later).
    void MoveInView(const QPoint& p) { SendMouse(View(), QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
    // A click in the view: the pointer moved there, pressed and released.
    void ClickView(const QPoint& p)
    {
        MoveInView(p);
        SendMouse(View(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        SendMouse(View(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    }
    // A drag with the left button held through the points.
    void DragInView(const std::vector<QPoint>& path)
    {
        MoveInView(path.front());
        SendMouse(View(), QEvent::MouseButtonPress, path.front(), Qt::LeftButton, Qt::LeftButton);
        for (const QPoint& p : path) SendMouse(View(), QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
        SendMouse(View(), QEvent::MouseButtonRelease, path.back(), Qt::LeftButton, Qt::NoButton);
    }
    // A point of the view where the picker finds a vertex of the mesh; (-1, -1) when none.
    QPoint PointOnMesh(ZtMesh* mesh, int step = 97)
    {
        ZtOpenGLSelect* picker = ZtRenderStatus::GetInstance().GetSelecter();
        const QRect client = View()->rect();
        for (int v = 0; v < mesh->GetVertexCount(); v += step)
        {
            const QPoint p = Screen(mesh->GetPos(v));
            auto* hit = dynamic_cast<ZtVertexObject*>(picker->DoSelect(p, ZtSelectFilter({ZT_OBJ_VERTEX}), Region()));
            if (client.contains(p) && hit && hit->GetMesh() == mesh) return p;
        }
        return QPoint(-1, -1);
    }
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

    fs::path server = m_home.Path() / "cases";
    // The auxiliary menu as the technician reaches it: Ctrl+F12 shows its
    // button, a click opens the menu, the command is chosen there.
    void ChooseAuxCommand(UINT command) { ChooseMenuCommand(CVarnelloDlg::ID_AUX_MENU, command); }
    // The same for the Debug menu (Ctrl+Shift+F12).
    void ChooseDebugCommand(UINT command) { ChooseMenuCommand(CVarnelloDlg::ID_DEBUG_MENU, command); }
    void ChooseMenuCommand(UINT button, UINT command)
    {
        QWidget* b = dlg->GetMenuButton(button);
        ASSERT_NE(b, nullptr);
        const Qt::KeyboardModifiers keys =
            button == CVarnelloDlg::ID_DEBUG_MENU ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier;
        if (!b->isVisible()) QTest::keyClick(dlg.get(), Qt::Key_F12, keys);
        ASSERT_TRUE(b->isVisible()) << "Ctrl+F12 shows the menu's button";
        std::vector<UINT> offered;
        const std::function<void(const std::vector<ZtMenuItem>&)> collect = [&](const std::vector<ZtMenuItem>& items) {
            for (const ZtMenuItem& i : items)
            {
                offered.push_back(i.id);
                collect(i.items);
            }
        };
        CMenuEx::SetTracker([&](const CMenuEx& menu, const QPoint&) {
            collect(menu.Items());
            return command;
        });
        Click(b);
        CMenuEx::SetTracker(nullptr);
        ASSERT_NE(std::find(offered.begin(), offered.end(), command), offered.end()) << "the menu offers " << command;
        QApplication::processEvents();
    }

    // A new program start on the same configuration folder (the window goes
    // without asking, as when the program is ended).
    void Restart()
    {
        answers->Push(IDNO);
        dlg.reset();
        AutoSaveMgr::ResetInstance();
        ZtConfigMgr::ResetInstance();
        ZtConfigMgr::GetInstance().SetInstallPath(m_home.Path().string());
        dlg = std::make_unique<CVarnelloDlg>();
        dlg->Create(CVarnelloDlg::IDD, nullptr);
        dlg->show();
        ASSERT_TRUE(PumpUntil([&] { return dlg->windowHandle() && dlg->windowHandle()->isExposed(); }));
    }

    // A picture of the screen kept in build/artifacts.
    QImage Screenshot(const std::string& name)
    {
        const QImage shot = GrabDrawnScreen(dlg.get());
        const fs::path dir = VARNELLO_ARTIFACT_DIR;
        fs::create_directories(dir);
        EXPECT_TRUE(shot.save(QString::fromStdString((dir / name).string())));
        return shot;
    }

    // The pixels of the 3D view on a picture of the screen that are of a kind
    // (every second pixel of every second row).
    int ViewPixels(const QImage& shot, const std::function<bool(const QColor&)>& kind) const
    {
        QWidget* view = dlg->GetGraphicDispDlg();
        const QPoint origin = view->mapToGlobal(QPoint(0, 0));
        int n = 0;
        for (int y = 0; y < view->height(); y += 2)
            for (int x = 0; x < view->width(); x += 2) n += kind(shot.pixelColor(origin + QPoint(x, y)));
        return n;
    }
    // Strongly blue pixels of the 3D view: the lines the pages draw.
    int BluePixels(const QImage& shot) const
    {
        return ViewPixels(shot, [](const QColor& c) { return c.blue() > 150 && c.red() < 90 && c.green() < 90; });
    }

    fs::path phase = server / "10001" / "Data1";
    std::deque<std::string> chosen;
    // What each file dialog proposed: its folder and file name.
    std::vector<std::pair<std::string, std::string>> offered;
};

