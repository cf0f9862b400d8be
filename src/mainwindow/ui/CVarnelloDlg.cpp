// The main window's frame: creation, child windows, layout, painting, the
// caption buttons, full screen, moving and sizing, timers and the tip.
#include "CVarnelloDlg.h"

#include <QFont>
#include <QFontMetrics>

#include "SkullMatchRules.h"
#include "ZtMeshTree.h"
#include "ZtToothRef.h"

#include <QLabel>

#include <cstdio>
#include <filesystem>

#include <QApplication>

#include "ZtMessageBox.h"
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QWindow>

#include "CAbtDlg.h"
#include "CButtonEx.h"
#include "CMenuEx.h"
#include "DeveloperCommands.h"
#include "GraphicViewAdapter.h"
#include "MainViewHost.h"
#include "OpenGLVersion.h"
#include "CGraphicDispDlg.h"
#include "PageHostRules.h"
#include "ShellResources.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtPage.h"
#include "ZtSystemOption.h"
#include "ZtWait.h"

ZT_IMPLEMENT_DYNAMIC(CVarnelloDlg, ZtMainPage)

int CVarnelloDlg::s_workAreaHeightForTest = 0;

namespace {

// The fixed line the window is named with.
const char* const kWindowText = "Varnello 牙颌模型工作站 — Tandrel";

// Converts between ShellRect's edges and QRect's position and size, in both directions.
QRect ToQRect(const ShellRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
ShellRect ToShellRect(const QRect& r) { return ShellRect::FromSize(r.x(), r.y(), r.width(), r.height()); }

// Created hidden; PlaceCaptionButtons shows them once they have a place.
CButtonEx* MakeCaptionButton(QWidget* parent, UINT id)
{
    auto* b = new CButtonEx(parent, id);
    b->hide();
    return b;
}

CButtonEx* MakeMenuButton(QWidget* parent, UINT id, const QString& text)
{
    auto* b = new CButtonEx(parent, id, text);
    b->resize(48, 30);
    return b;
}

// Destroys the window if it still exists, deletes the object and nulls the pointer. A second call,
// from the destructor after OnDestroy, then does nothing.
template <class W>
void DestroyChild(W*& w)
{
    if (!w) return;
    if (w->IsWindow()) w->DestroyWindow();
    delete w;
    w = nullptr;
}

}  // namespace

CVarnelloDlg::CVarnelloDlg(QWidget* parent)
    : ZtMainPage(IDD, parent), m_slideTimer(this), m_uiCalls(this)
{
    m_btnClose = MakeCaptionButton(this, ID_CLOSE);
    m_btnMinimize = MakeCaptionButton(this, ID_MINIMIZE);
    m_btnMaximize = MakeCaptionButton(this, ID_MAXIMIZE);
    m_btnHover = MakeCaptionButton(this, ID_CAPTION_HOVER);
    m_btnDebug = MakeMenuButton(this, ID_DEBUG_MENU, QStringLiteral("Debug"));
    m_btnAux = MakeMenuButton(this, ID_AUX_MENU, QStringLiteral("辅助"));
    m_btnHelp = MakeMenuButton(this, ID_HELP_MENU, QString());
    m_titleLeft = RegisteredPixmap(IDB_TITLE_LEFT);
    m_titleFill = RegisteredPixmap(IDB_TITLE_FILL);
    // Without the left title picture, m_titleHeight keeps its initial value.
    if (!m_titleLeft.isNull()) m_titleHeight = m_titleLeft.height();
    setWindowIcon(QIcon(RegisteredPixmap(IDI_MAINFRAME)));
    // The render library serves this program, not in its test version.
    OpenGLVersion::Setmy_exe_type(1);
    OpenGLVersion::Set_btestversion(false);
    setMinimumSize(kMinTrackWidth, kMinTrackHeight);
    resize(kDefaultRestoreRect.Width(), kDefaultRestoreRect.Height());
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);  // the background is never erased

    // Every 10 ms, once OnInitDialog starts the timer, OnTimer may step the caption bar's slide.
    m_slideTimer.setInterval(10);
    QObject::connect(&m_slideTimer, &QTimer::timeout, this, [this] { OnTimer(TIMER_CAPTION_SLIDE); });

    // Closing goes through WM_CLOSE instead of closing directly.
    SetCommandHandler(ID_CLOSE, [this] { SendMessage(this, WM_CLOSE); });
    SetCommandHandler(ID_MAXIMIZE, [this] {
        FlushInput();
        MaximizeOrRestore();
    });
    SetCommandHandler(ID_MINIMIZE, [this] {
        FlushInput();
        // The same value OnSysCommand treats as kMinimize.
        SendMessage(this, WM_SYSCOMMAND, WPARAM(0xF020));
    });
    SetCommandHandler(ID_CAPTION_HOVER, [this] { FlushInput(); });
    // If the menu fails to load, nothing shows. Otherwise its first submenu opens just below the
    // help button.
    SetCommandHandler(ID_HELP_MENU, [this] {
        CMenuEx menu;
        if (!menu.LoadMenu(665)) return;
        if (CMenuEx* sub = menu.GetSubMenu(0))
        {
            const QPoint p = m_btnHelp->mapToGlobal(QPoint(0, m_btnHelp->height()));
            sub->TrackPopupMenu(TPM_LEFTBUTTON, p.x(), p.y(), this);
        }
    });
    SetCommandHandler(32922, [this] { m_dialogs.OnAbout(); });
    SetCommandHandler(32923, [this] { m_dialogs.OnHelp(); });
    SetCommandHandler(1021, [this] { m_cases.OnOpenFile(); });
    SetCommandHandler(32945, [this] { m_cases.UpdateZTM(); });
    SetCommandHandler(32943, [this] { m_photos.OnViewPanoramic(); });
    SetCommandHandler(32942, [this] { m_dialogs.OnExportPatientXml(); });
    m_developer.Register();
    RegisterMessageHandlers();
}

CVarnelloDlg::~CVarnelloDlg()
{
    // The tree build is released and autosave detached before the child windows are destroyed.
    m_treeBuild.reset();
    m_autoSave.Detach();
    DestroyChildWindows();
}

// ---------------------------------------------------------------- initialisation

namespace {

// The font of the case title in the title strip.
QFont TitleFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Sans CJK"), QStringLiteral("sans-serif")});
    font.setPixelSize(20);
    font.setWeight(QFont::Normal);
    return font;
}

}  // namespace

BOOL CVarnelloDlg::OnInitDialog()
{
    ZtMainPage::OnInitDialog();
    // Order matters below. The tool maps must exist before CreateChildWindows, which sizes the
    // left tool bar from m_toolButtonSize. InitCaptionButtons sets m_layoutReady, without which
    // Relayout does nothing. m_initialised is set last, so resizeEvent ignores the resizes made
    // during setup.
    SaveSelectionFilter();
    setWindowTitle(QString::fromUtf8(kWindowText));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint);
    SetPreTranslateAll(true);

    // The launch string is parsed and the patient record fetched (with a
    // time-out; a failure is shown).
    m_web.InitLaunch();
    m_btnHelp->hide();
    RegisterSettingsTable();
    RegisterExtraSettings();
    ZtSystemOption::GetInstance().SetExeName("Varnello");
    ZtSystemOption::GetInstance().ReadFromRecentFile();
    InitToolMaps();
    InitCaptionButtons();
    CreateChildWindows();
    EnterFullScreen();
    ApplyTreeSettings();
    ShowStartState();
    ZtWait::SetColor(RGB(0, 115, 181));
    std::error_code ec;
    // The error_code overload means a failure to create the Help folder is ignored instead of
    // throwing.
    std::filesystem::create_directory(std::filesystem::path(ZtConfigMgr::GetInstance().GetInstallPath()) / "Help", ec);
    m_slideTimer.start();
    // The title's font is read now, not when the first case is shown: its
    // file is large (the CJK faces), and its first use would hold up the
    // picture of that case.
    (void)QFontMetrics(TitleFont()).horizontalAdvance(QStringLiteral("m1234.ztm 病例"));
    AutoSaveMgr::GetInstance().SetClient(&m_autoSave);
    // Autosave starts only when the stored setting enables it.
    if (ZtConfigMgr::GetInstance().GetBoolValue(CFG_ENABLE_AUTO_SAVE)) m_autoSave.StartAutoSave();
    m_initialised = true;
    return TRUE;
}

void CVarnelloDlg::InitToolMaps()
{
    // A positive test height overrides the screen. Otherwise the available height of the window's
    // screen, or of the primary screen, is used; with no screen at all it is 0.
    int workHeight = s_workAreaHeightForTest;
    if (workHeight <= 0)
    {
        const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        workHeight = s ? s->availableGeometry().height() : 0;
    }
    m_toolButtonSize = ToolButtonSize(workHeight);

}

void CVarnelloDlg::InitCaptionButtons()
{
    m_btnClose->LoadImage(IDB_CLOSE, true);
    m_btnClose->SetToolTipText(QStringLiteral("关闭"));
    m_btnMinimize->LoadImage(IDB_MINIMIZE, true);
    m_btnMinimize->SetToolTipText(QStringLiteral("最小化"));
    m_btnMaximize->LoadImage(IDB_RESTORE, true);
    m_btnMaximize->SetToolTipText(QStringLiteral("向下还原"));
    m_btnHover->LoadImage(IDB_CAPTION_HOVER, true);
    m_layoutReady = true;
    Relayout();
}

void CVarnelloDlg::CreateChildWindows()
{
    // The caption bar's size comes from the title height.
    m_pCaptionBar = new CTopCaptionBar(m_titleHeight, m_titleHeight);
    m_pCaptionBar->Create(CTopCaptionBar::IDD, this);

    m_modelTree.SetChildDialog(true);
    m_modelTree.Create(CModelTreeDlg::IDD, this);
    m_modelTree.SetOwner(this);

    CreateGraphicView();

    m_pViewBar = new CTopViewBar(42, 42);
    m_pViewBar->Create(CTopViewBar::IDD, this);
    m_pViewCtrl = new CViewCtrlDlg;
    m_pViewCtrl->Create(CViewCtrlDlg::IDD, this);
    m_pLeftToolBar = new CLeftToolBar(m_toolButtonSize, m_toolButtonSize);
    // The query is asked again each time it is called, so the tool bar sees the current reference
    // state.
    m_pLeftToolBar->SetReferenceQuery([this] { return m_openers.IsReferenceComplete(); });
    m_pLeftToolBar->Create(CLeftToolBar::IDD, this);
    m_pWelcome = new CWelcomeDlg;
    m_pWelcome->Create(CWelcomeDlg::IDD, this);
    m_pPatientSelect = new CPatientSelectDlg;
    m_pPatientSelect->SetOwner(this);
    m_pPatientSelect->SetChildDialog(true);
    m_pPatientSelect->setAutoFillBackground(true);
    m_pPatientSelect->Create(CPatientSelectDlg::IDD, this);
    // Sized to its layout once created, so ShowPrefilled can centre it from its real size.
    m_pPatientSelect->adjustSize();
    m_pImageView = new CImageViewDlg(this);
    m_pImageView->SetHost(m_photos.PhotoViewHost());
    m_pImageView->Create(CImageViewDlg::IDD, this);
    m_pImageView->SetMode(1);
    m_pImageView->EnableAnnotation(false);
    // The bars, the welcome screen and the photo viewer wait until a case
    // or the welcome screen asks for them.
    for (QWidget* w : std::initializer_list<QWidget*>{m_pViewBar, m_pViewCtrl, m_pLeftToolBar, m_pWelcome,
                                                      m_pPatientSelect, m_pImageView})
        w->hide();
    SyncToothReferenceButton();
    UpdateToolBarStates();
}

void CVarnelloDlg::EnterFullScreen()
{
    SetFullScreen();
    Relayout();
    PlaceCaptionBar();
}

void CVarnelloDlg::ApplyTreeSettings()
{
    const ZtConfigMgr& store = ZtConfigMgr::GetInstance();
    if (QWidget* tree = m_modelTree.GetDlgItem(CModelTreeDlg::ID_TREE))
    {
        // The colour is stored as an integer COLORREF and split into its three channels for the
        // palette.
        const COLORREF c = COLORREF(store.GetIntValue(CFG_MODEL_TREE_BK_COLOR));
        QPalette p = tree->palette();
        p.setColor(QPalette::Window, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
        tree->setPalette(p);
    }
    // The tree button's picture follows the stored show-tree setting.
    m_graphicView->SetTreeButtonImage(store.GetBoolValue(CFG_SHOW_TREE));
}

void CVarnelloDlg::ShowStartState()
{
    m_pCaptionBar->hide();
    m_modelTree.setVisible(m_modelTree.IsPanelShown() != SW_HIDE);
    m_btnDebug->hide();
    m_btnAux->hide();
    m_cases.ShowCaseSelection();
}

// ---------------------------------------------------------------- layout

void CVarnelloDlg::RecalcLayout()
{
    // Recomputed from the window rectangle, the title height, whether the tree panel shows, and
    // its width.
    m_layout = RecalcFrameLayout(ToShellRect(rect()), m_titleHeight, m_modelTree.IsPanelShown() != SW_HIDE,
                                 m_treePanelWidth);
    m_btnDebug->move(m_layout.debugButton.x, m_layout.debugButton.y);
    m_btnAux->move(m_layout.auxButton.x, m_layout.auxButton.y);
    // The open page places its own windows again (the photo viewer at the lower right).
    if (m_pCurPage) m_pCurPage->RelocateChildWindows();
}

void CVarnelloDlg::PlaceViewBarAndPanel()
{
    if (!m_pGraphicSlot || !m_pViewBar) return;
    const ActiveViewPlacement a = m_graphicView->GetActiveViewPlacement();
    // Places the view bar over the active view, and its panel with it, using the placement the
    // graphic view reports.
    const ViewBarPlacement p = PlaceViewBarOverActiveView(m_layout.view.TopLeft(), a.origin, a.width, a.height,
                                                          a.totalHeight, m_pViewBar->width(), m_pViewBar->height());
    m_pViewBar->RePosition(p.bar.x, p.bar.y);
    if (m_pViewCtrl) m_pViewCtrl->MoveTo(p.panel.x, p.panel.y);
}

void CVarnelloDlg::PlaceChildWindows()
{
    if (m_pGraphicSlot)
    {
        m_pGraphicSlot->setGeometry(ToQRect(m_layout.view));
        m_pGraphicSlot->show();
        m_nullView.SetActiveViewPlacement({{0, 0}, m_layout.view.Width(), m_layout.view.Height(),
                                           m_layout.view.Height()});
        update(ToQRect(m_layout.view));
    }
    PlaceViewBarAndPanel();
    if (m_pLeftToolBar) m_pLeftToolBar->RecalcLayout();
    // The tree panel sits to the right of the view and is as tall as the view.
    m_modelTree.setGeometry(m_layout.view.right, m_layout.view.top, m_treePanelWidth, m_layout.view.Height());
}

void CVarnelloDlg::PlacePage()
{
    RecalcLayout();
    if (!m_pCurPage || !m_pCurPage->IsWindow() || !m_pLeftToolBar) return;
    const QRect bar = m_pLeftToolBar->geometry();
    // The page opens just to the right of the left tool bar, level with its top.
    m_pCurPage->move(bar.x() + bar.width(), bar.y());
}

void CVarnelloDlg::CenterWelcome()
{
    if (!m_pWelcome || !m_pWelcome->isVisible()) return;
    // Only a visible welcome screen is centred.
    m_pWelcome->move((width() - m_pWelcome->width()) / 2, (height() - m_pWelcome->height()) / 2);
}

void CVarnelloDlg::Relayout()
{
    // Does nothing until InitCaptionButtons, or a resize or move, marks the layout ready.
    if (!m_layoutReady) return;
    RecalcLayout();
    PlaceCaptionButtons();
    PlaceChildWindows();
    PlacePage();
    CenterWelcome();
    const bool full = IsCommonFullScreen() != 0;
    // The maximize button shows the restore picture while full screen, and the maximize picture
    // otherwise.
    m_btnMaximize->LoadImage(full ? IDB_RESTORE : IDB_MAXIMIZE, true);
    m_btnMaximize->SetToolTipText(full ? QStringLiteral("向下还原") : QStringLiteral("最大化"));
}

void CVarnelloDlg::PlaceCaptionButtons()
{
    const CaptionButtonRects r = PlaceCaptionButtonRects(ToShellRect(rect()));
    const std::pair<CButtonEx*, ShellRect> placed[] = {
        {m_btnClose, r.close}, {m_btnMaximize, r.maximize}, {m_btnMinimize, r.minimize}, {m_btnHover, r.hover}};
    for (const auto& [button, where] : placed)
    {
        button->setGeometry(ToQRect(where));
        button->show();
        button->raise();
    }
}

void CVarnelloDlg::PlaceCaptionBar()
{
    if (!m_pCaptionBar || !m_pCaptionBar->IsWindow()) return;
    m_pCaptionBar->setGeometry(
        ToQRect(CaptionBarRect(ToShellRect(rect()), m_pCaptionBar->GetSlideOffset(), m_pCaptionBar->GetBtnHeight())));
    m_pCaptionBar->show();
    m_pCaptionBar->raise();
}

bool CVarnelloDlg::IsModelTreeVisible() const { return m_modelTree.IsWindow() && m_modelTree.isVisible(); }

CButtonEx* CVarnelloDlg::GetCaptionButton(UINT id) const
{
    switch (id)
    {
    case ID_CLOSE: return m_btnClose;
    case ID_MAXIMIZE: return m_btnMaximize;
    case ID_MINIMIZE: return m_btnMinimize;
    case ID_CAPTION_HOVER: return m_btnHover;
    default: return nullptr;
    }
}

QWidget* CVarnelloDlg::GetMenuButton(UINT id) const
{
    switch (id)
    {
    case ID_DEBUG_MENU: return m_btnDebug;
    case ID_AUX_MENU: return m_btnAux;
    case ID_HELP_MENU: return m_btnHelp;
    default: return nullptr;
    }
}

// ---------------------------------------------------------------- painting


void CVarnelloDlg::SetCaseTitle(const std::string& title)
{
    m_caseTitle = title;
    // Only the title text box is repainted.
    update(ToQRect(m_layout.titleText));
}

void CVarnelloDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Only the area below the title strip is filled. With opaque painting the pictures must cover
    // the strip themselves.
    painter.fillRect(rect().adjusted(0, m_titleHeight, 0, 0), palette().color(QPalette::Window));
    if (!m_titleLeft.isNull()) painter.drawPixmap(0, 0, m_titleLeft);
    if (!m_titleFill.isNull())
        painter.drawPixmap(QRect(m_titleLeft.width(), 0, width() - m_titleLeft.width(), m_titleHeight), m_titleFill);
    // The title is rewritten through FullWidthAmpersands on every paint, and an empty title draws
    // nothing.
    m_caseTitle = FullWidthAmpersands(m_caseTitle);
    if (m_caseTitle.empty()) return;
    painter.setFont(TitleFont());
    painter.setPen(Qt::white);
    const QRect box = ToQRect(m_layout.titleText);
    // A title too wide for the box is cut on the right with an ellipsis.
    const QString text = painter.fontMetrics().elidedText(QString::fromStdString(m_caseTitle), Qt::ElideRight,
                                                          box.width());
    painter.drawText(box, Qt::AlignCenter, text);
}

// ---------------------------------------------------------------- caption buttons, moving, sizing

void CVarnelloDlg::MaximizeOrRestore()
{
    // From full screen, the remembered geometry is restored. Otherwise the current geometry is
    // remembered first, then full screen is entered.
    if (IsCommonFullScreen())
    {
        setGeometry(ToQRect(m_restoreRect));
        return;
    }
    m_restoreRect = ToShellRect(geometry());
    SetFullScreen();
}

void CVarnelloDlg::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton)
    {
        // SizingEdgesAt returns a bitmask of edges. For example, EDGE_LEFT | EDGE_TOP becomes the
        // top-left corner, and the system then resizes from there.
        const int edges = SizingEdgesAt(ToShellRect(rect()), {p.x(), p.y()}, IsCommonFullScreen() != 0);
        if (edges && windowHandle())
        {
            Qt::Edges qtEdges;
            if (edges & EDGE_LEFT) qtEdges |= Qt::LeftEdge;
            if (edges & EDGE_TOP) qtEdges |= Qt::TopEdge;
            if (edges & EDGE_RIGHT) qtEdges |= Qt::RightEdge;
            if (edges & EDGE_BOTTOM) qtEdges |= Qt::BottomEdge;
            windowHandle()->startSystemResize(qtEdges);
            return;
        }
        // Only remembered here; the move itself starts with the first drag movement.
        m_titlePressed = IsTitleDragPoint(m_layout, {p.x(), p.y()});
    }
    ZtMainPage::mousePressEvent(e);
}

void CVarnelloDlg::mouseMoveEvent(QMouseEvent* e)
{
    if (m_titlePressed && (e->buttons() & Qt::LeftButton))
    {
        // Cleared so each press starts at most one system move.
        m_titlePressed = false;
        // Dragging out of full screen shrinks the window once under the cursor.
        if (IsCommonFullScreen() && m_moved)
        {
            const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
            const int workWidth = s ? s->availableGeometry().width() : width();
            const QPoint cursor = e->globalPosition().toPoint();
            // ShrinkDraggedRect gets the cursor's x and the work area width, so the shrunken
            // window stays under the cursor.
            const ShellRect r = ShrinkDraggedRect(ToShellRect(geometry()), cursor.x(), workWidth);
            setGeometry(ToQRect(r));
            m_moved = false;
        }
        if (windowHandle()) windowHandle()->startSystemMove();
        return;
    }
    ZtMainPage::mouseMoveEvent(e);
}

void CVarnelloDlg::mouseReleaseEvent(QMouseEvent* e)
{
    m_titlePressed = false;
    ZtMainPage::mouseReleaseEvent(e);
}

void CVarnelloDlg::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton && IsTitleDoubleClickPoint(m_layout, {p.x(), p.y()}))
    {
        // A double click on the title acts like the maximize button.
        OnCommand(MAKEWPARAM(ID_MAXIMIZE, BN_CLICKED), 0);
        return;
    }
    ZtMainPage::mouseDoubleClickEvent(e);
}

void CVarnelloDlg::resizeEvent(QResizeEvent* e)
{
    ZtMainPage::resizeEvent(e);
    if (!m_initialised) return;
    // Maximized, minimized and full-screen states are passed as special to DecideOnSize, which
    // chooses what happens next.
    const bool special = isMaximized() || isMinimized() || IsCommonFullScreen();
    const SizeDecision d = DecideOnSize(m_initialised, m_layoutReady, width(), height(), special);
    m_layoutReady = d.layoutReady;
    if (d.relayout) Relayout();
    // The restore rectangle follows the window's ordinary size when DecideOnSize asks for it.
    if (d.keepRestoreRect) m_restoreRect = ToShellRect(geometry());
    if (d.invalidate) update();
}

void CVarnelloDlg::moveEvent(QMoveEvent* e)
{
    Relayout();
    // Marks that the window has moved; a later drag out of full screen then shrinks it.
    m_moved = true;
    m_layoutReady = true;
    ZtMainPage::moveEvent(e);
}

LRESULT CVarnelloDlg::OnSysCommand(WPARAM command, LPARAM)
{
    constexpr WPARAM kAboutBox = 16;
    constexpr WPARAM kMinimize = 0xF020;
    // The low four bits of the command are masked off before comparing.
    if ((command & 0xFFF0) == kAboutBox)
    {
        CAboutDlg about(this);
        about.DoModal();
    }
    else if ((command & 0xFFF0) == kMinimize)
        showMinimized();
    return 0;
}

void CVarnelloDlg::OnCancel()
{
    // Closing is abandoned when the case selection refuses to close the open case.
    if (!m_cases.QueryCloseCase()) return;
    ZtMainPage::OnCancel();
}

// ---------------------------------------------------------------- timers and tip

void CVarnelloDlg::OnTimer(UINT id)
{
    if (id == TIMER_CAPTION_SLIDE)
    {
        if (!m_pCaptionBar) return;
        // Stops stepping once CaptionBarNeedsStep reports that the slide has reached its end in
        // the current direction.
        if (!CaptionBarNeedsStep(m_captionExpand, m_pCaptionBar->GetSlideOffset(), m_pCaptionBar->GetBtnCount(),
                                 m_pCaptionBar->GetBtnWidth()))
            return;
        m_pCaptionBar->StepSlide(m_captionExpand);
        PlaceCaptionBar();
    }
}

void CVarnelloDlg::TrackCaptionBarHover(const MSG& msg)
{
    if (!m_pCaptionBar || !m_pCaptionBar->IsWindow() || !m_pCaptionBar->isEnabled()) return;
    const QPoint local = mapFromGlobal(msg.pt);
    // Hovering over the hover button expands the bar. Leaving the bar collapses it, and inside the
    // bar the current state is kept.
    if (m_btnHover->geometry().contains(local))
        m_captionExpand = true;
    else if (!m_pCaptionBar->geometry().contains(local))
        m_captionExpand = false;
}

// ---------------------------------------------------------------- destruction

void CVarnelloDlg::OnDestroy()
{
    // Timers, notices and autosave stop before the windows they might touch are destroyed.
    m_slideTimer.stop();
    m_notices.Stop();
    m_autoSave.StopAutoSave();
    DestroyChildWindows();
    // The skull matching page's working folder goes with the program (and
    // those a killed run left behind).
    skullmatch::RemoveWorkFolders();
    ZtMainPage::OnDestroy();
}

void CVarnelloDlg::DestroyChildWindows()
{
    DestroyChild(m_pViewBar);
    DestroyChild(m_pViewCtrl);
    DestroyChild(m_pWelcome);
    // The page is released through ReleasePage, not destroyed like the other windows.
    ReleasePage(m_pCurPage);
    DestroyChild(m_pLeftToolBar);
    DestroyChild(m_pCaptionBar);
    DestroyGraphicView();
    DestroyChild(m_pImageView);
    DestroyChild(m_pPatientSelect);
}

