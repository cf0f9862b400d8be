#pragma once
// The program's main window: a frameless window with its own title strip
// and caption buttons that starts in full screen, creates and lays out the
// bars and panels of the workspace around the 3D view, hosts one tool page
// at a time, opens tool pages by number after checking their preconditions,
// and handles the user messages of the panels and the keys that reach the
// open page.
//
// The rules behind it live without a window: ShellLayout (layout
// arithmetic), PageHostRules (tables), ToolOpeners (preconditions),
// CaseScene (the messages' work on the case) and KeyRouting.
//
// Each concern the window serves besides is an object it owns: CaseSession
// (the case commands and the open case's state, over CaseFiles), CaseAutoSave
// (the open case as the autosave service's client), CasePhotos, ToolPageOpener
// (tool pages opened by number), WebLaunch (the launch link and the case
// exchange), WindowNotices (the tip and the status line), DeveloperMenus and
// MainDialogs.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPixmap>
#include <QTimer>

#include "AutoSaveMgr.h"
#include "CaseFiles.h"
#include "CaseSnapshot.h"
#include "CaseScene.h"
#include "CaseAutoSave.h"
#include "CaseSession.h"
#include "CasePhotos.h"
#include "DeveloperMenus.h"
#include "MainDialogs.h"
#include "ToolPageOpener.h"
#include "WebLaunch.h"
#include "WindowNotices.h"
#include "IGraphicView.h"
#include "MainPageContext.h"
#include "ShellLayout.h"
#include "ShellPanels.h"
#include "UiCallGate.h"
#include "ZtMainPage.h"
#include "ZtModel.h"

class CButtonEx;
class CGraphicDispDlg;
class CMenuEx;
class ZtAuxObject;
class QLabel;
class ZtMeshEntity;
class GraphicViewAdapter;
class MainViewHost;
class ZtWait;
class ZtBackgroundTreeBuild;
class ZtEntity;

class CVarnelloDlg : public ZtMainPage, public ToolPageHost
{
    ZT_DECLARE_DYNAMIC(CVarnelloDlg)

public:
    static constexpr UINT IDD = 102;
    // Controls of the main window's own template.
    static constexpr UINT ID_CLOSE = 1001;
    static constexpr UINT ID_MAXIMIZE = 1002;
    static constexpr UINT ID_MINIMIZE = 1007;
    static constexpr UINT ID_CAPTION_HOVER = 1008;
    static constexpr UINT ID_DEBUG_MENU = 1124;
    static constexpr UINT ID_AUX_MENU = 1353;
    static constexpr UINT ID_HELP_MENU = 1321;
    static constexpr UINT ID_GRAPHIC_VIEW = 103;
    // The timer of the caption bar's slide.
    static constexpr UINT TIMER_CAPTION_SLIDE = 14445;

    explicit CVarnelloDlg(QWidget* parent = nullptr);
    ~CVarnelloDlg() override;

    // --- start-up ------------------------------------------------------------------
    // The launch link and the case exchange with the web service.
    WebLaunch& Web() { return m_web; }

    // --- page host: the operations the pages and the page base call -------------------
    void EnableUI(bool enable) override;
    void SwitchPage(ZtRuntimeClass* pageClass) override;
    void ClosePage() override;
    void Redraw(bool view, bool tree) override;
    void Refresh() override { ZtMainPage::Refresh(); }
    void ClearSelection() override;
    void SelectEntity(int entityId, bool additive, bool select) override;
    std::string GetServerPath() override;
    ZtModel* GetModel() override { return &m_model; }
    bool OpenRecentFile(int index) override;
    bool FindXmlFile(const std::string& folder, std::string& path) override;
    // The 3D view window (it draws this window's case model).
    CGraphicDispDlg* GetGraphicDispDlg() override { return m_pGraphicDisp; }

    void RedrawNow();
    // The user showed or hid these entities (a tick in the tree, the view
    // bar): the open page gives them back as the user left them.
    void KeepUserVisibility(const std::vector<ZtEntity*>& entities);
    void OnEntitiesVisibilityChanged(const std::vector<ZtEntity*>& entities);
    void UpdateToolBarStates();
    // The status line names the teeth whose references keep the tools greyed, with what to do.
    void TellIncompleteReferences();
    void OnSettingsSaved();
    void HideWelcome();
    void SaveSelectionFilter();

    // --- tool openers: a tool page opened by number after its opener's checks ----------
    ToolPageOpener& Openers() { return m_openers; }
    // What an opener changed for the page it opens next: the page gets it
    // (its cancel gives it back), and the display before it is the one the
    // page gives back when it closes. A switch that opens no page drops it.
    void KeepOpenerUndo(std::unique_ptr<OpenerUndo> undo) { m_openerUndo = std::move(undo); }

    // --- frame -------------------------------------------------------------------------
    void RecalcLayout();
    bool IsModelTreeVisible() const;
    int GetTreePanelWidth() const { return m_treePanelWidth; }
    void OnTimer(UINT id);
    void TrackCaptionBarHover(const MSG& msg);

    // --- the case view ---------------------------------------------------------------
    void SetWholeJaws(bool fromTeeth, bool whole);
    void ShowJawParts(bool show, bool upper, bool jawMeshOnly);
    // --- the tool pages' door (ToolPageContext.h), which the window owns
    MainPageContext& PageContext() override { return m_pageContext; }
    // The open page as a tool page (null: none, or a page of another kind).
    ToolPage* GetToolPage() const;
    // The collision colouring as the open page's check boxes ask for it
    // (nothing without an open page; none on a page without them).
    void RefreshCollisionInfo();
    // The case's gaps-repaired flag: false when a case opens.
    bool IsGapRepaired() const { return m_gapRepaired; }
    void SetGapRepaired(bool repaired) { m_gapRepaired = repaired; }
    // The planned gaps of the open case from the web service.
    std::function<bool(std::map<int, float>&)> ToothGapQuery();
    // Puts another tooth-gap query in place of the web service's (tests and
    // the demo); an empty one restores the web service's.
    void SetToothGapQuery(std::function<bool(std::map<int, float>&)> query) { m_toothGapQuery = std::move(query); }
    // The collision detection takes the case and its search trees are
    // built from its teeth; the number of teeth.
    int RebuildOBBTrees();
    // The same for a case just opened, without keeping its first picture
    // waiting: the collision detection takes the case now, the teeth's trees
    // are built on a worker once the case is on the screen, and the teeth are
    // listed when they are done (a collision asked for before builds the
    // trees it needs itself).
    // The arrays of the teeth taken ahead (by the loader of the case) are
    // the build's when their teeth are unchanged; the others are taken then.
    void RebuildOBBTreesAfterFirstPicture(ZtBackgroundTreeBuild::Arrays ahead = {});
    // The trees of the opened case's teeth are built and listed (tests).
    bool AreCollisionTreesReady() const { return !m_treeBuild; }
    const std::string& GetCaseTitle() const { return m_caseTitle; }
    void SetCaseTitle(const std::string& title);
    // The tip at the mouse pointer and the status line over the 3D view.
    WindowNotices& Notices() { return m_notices; }

    BOOL PreTranslateMessage(MSG* msg) override;

    // --- the case commands and the open case's state (open, import, save, upload, close) ---
    CaseSession& Cases() { return m_cases; }
    // The open case's photographs: the panoramic one, those the record lacks.
    CasePhotos& Photos() { return m_photos; }
    // The outside 3D model program (MainDialogs).
    void Launch3DModel() override;

    // --- the developer menus (Debug and 辅助) and their commands ------------------------
    DeveloperMenus& Developer() { return m_developer; }
    // --- the main window's own dialogs (settings, patient, About, help) ------------------
    MainDialogs& Dialogs() { return m_dialogs; }

    // --- the case view ---------------------------------------------------------------
    void ClearCase();
    void FillModelTree();
    void ResetCaseView(bool showWelcome);
    void ShowCase();
    // A case read on a worker replaces the case shown: the open page and the
    // case before go (once), the session takes the case read
    // (CaseSession::TakeReadCase), its tree is filled and it is shown.
    void ShowReadCase(CaseSession::ReadCase& read);

    // --- autosave: the open case as the autosave service's client ---------------------
    CaseAutoSave& AutoSave() { return m_autoSave; }
    // The view transform a case is saved with: view 0's, or the one the case
    // was read with while there is no view region.
    ZtXForm CaseViewForm() const;

    // --- the windows and state the main window holds ----------------------------------
    CModelTreeDlg* GetModelTreeDlg() { return &m_modelTree; }
    CTopCaptionBar* GetCaptionBar() const { return m_pCaptionBar; }
    CTopViewBar* GetTopViewBar() const { return m_pViewBar; }
    CViewCtrlDlg* GetViewCtrlDlg() const { return m_pViewCtrl; }
    CLeftToolBar* GetLeftToolBar() const { return m_pLeftToolBar; }
    CWelcomeDlg* GetWelcomeDlg() const { return m_pWelcome; }
    CPatientSelectDlg* GetPatientSelectDlg() const { return m_pPatientSelect; }
    CImageViewDlg* GetImageViewDlg() const { return m_pImageView; }
    // The 3D view window's place (the view window itself).
    QWidget* GetGraphicSlot() const { return m_pGraphicSlot; }
    // The 3D view as the main window calls it: the view window's, or a
    // stand-in set for a test (which stays owned by its caller); the
    // window's own stand-in once the view window is gone.
    IGraphicView& GetGraphicView() { return *m_graphicView; }
    // The 3D view window's adapter, which also answers the open page; null without the window.
    GraphicViewAdapter* GetViewAdapter() { return m_viewAdapter.get(); }
    // Null gives the view window's calls back (the stand-in while there is no view window).
    void SetGraphicView(IGraphicView* view);
    CaseScene Scene() { return CaseScene(m_model, m_modelTree, *m_graphicView, m_whole); }
    const FrameLayout& GetFrameLayout() const { return m_layout; }
    ShellRect GetRestoreRect() const { return m_restoreRect; }
    int GetToolButtonSize() const { return m_toolButtonSize; }
    bool IsLayoutReady() const { return m_layoutReady; }
    bool IsInitialised() const { return m_initialised; }
    bool IsCaptionBarExpanding() const { return m_captionExpand; }
    CButtonEx* GetCaptionButton(UINT id) const;
    QWidget* GetMenuButton(UINT id) const;
    // Work-area height the tool button size is chosen by; 0 takes the screen's.
    static void SetWorkAreaHeightForTest(int height) { s_workAreaHeightForTest = height; }

protected:
    BOOL OnInitDialog() override;
    void OnDestroy() override;
    void OnCancel() override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void InitToolMaps();
    void InitCaptionButtons();
    void CreateChildWindows();
    // The 3D view window in the view's place; it draws only on a display
    // platform with OpenGL windows.
    void CreateGraphicView();
    void DestroyGraphicView();
    // A case just shown: view 0 takes the transform read with it; a case
    // read without one (new from scans) is fitted into the view.
    void ApplyCaseViewForm();
    void EnterFullScreen();
    void ApplyTreeSettings();
    void ShowStartState();
    void RegisterMessageHandlers();
    void FlushInput();
    void RestoreSelectionFilter();
    void PlaceChildWindows();
    void Relayout();
    void PlacePage();
    void PlaceCaptionBar();
    void PlaceCaptionButtons();
    void CenterWelcome();
    void DestroyChildWindows();
    // The user messages the window registers for itself.
    LRESULT OnDeleteEntity(WPARAM type, LPARAM id);
    LRESULT OnShowJaw(WPARAM show, LPARAM lower);
    LRESULT OnUpdateGumItem(WPARAM gum, LPARAM flags);
    LRESULT OnEditEntity(WPARAM type, LPARAM id);
    LRESULT OnSelectEntity(WPARAM id, LPARAM bits);
    LRESULT OnSortTeeth(WPARAM lower, LPARAM);
    LRESULT OnSetToothFdi(WPARAM id, LPARAM fdi);
    LRESULT OnViewCommand(WPARAM command, LPARAM param);
    LRESULT OnViewDirection(WPARAM direction, LPARAM);
    LRESULT OnToggleModelTree(WPARAM, LPARAM);
    LRESULT OnTreePanelResized(WPARAM, LPARAM width);
    LRESULT OnCaptionCommand(WPARAM command, LPARAM);
    LRESULT OnSysCommand(WPARAM command, LPARAM);
    LRESULT OnOpenToolPage(WPARAM tool, LPARAM);
    LRESULT OnPageFinished(WPARAM wParam, LPARAM lParam);
    void MaximizeOrRestore();
    void PlaceViewBarAndPanel();
    void HideViewCtrl();
    void SetViewBarButtonState(UINT id, bool state);
    // The view bar's tooth-reference button in step with the display.
    void SyncToothReferenceButton();
    void RunWizardOpener(ZtRuntimeClass* nextPage);
    void ApplyPageSelection(const ZtPage& page);
    // Autosave off and no save step running, as long as a page is torn down.
    void WaitForAutoSaveIdle();
    void UpdateToothReferenceDisplay();
    bool IsEventForPage(const MSG& msg) const;
    void ForwardKeyToPage(const MSG& msg);
    // The tip at the pointer for an undo key that finds nothing to undo.
    void TellNothingToUndo();

    // Caption buttons and the tooltip.
    CButtonEx* m_btnClose = nullptr;
    CButtonEx* m_btnMinimize = nullptr;
    CButtonEx* m_btnMaximize = nullptr;
    CButtonEx* m_btnHover = nullptr;
    CButtonEx* m_btnDebug = nullptr;
    CButtonEx* m_btnAux = nullptr;
    CButtonEx* m_btnHelp = nullptr;
    QTimer m_slideTimer;

    // Child windows.
    CModelTreeDlg m_modelTree;
    CTopViewBar* m_pViewBar = nullptr;
    CViewCtrlDlg* m_pViewCtrl = nullptr;
    CLeftToolBar* m_pLeftToolBar = nullptr;
    CWelcomeDlg* m_pWelcome = nullptr;
    CTopCaptionBar* m_pCaptionBar = nullptr;
    CImageViewDlg* m_pImageView = nullptr;
    CPatientSelectDlg* m_pPatientSelect = nullptr;
    QWidget* m_pGraphicSlot = nullptr;
    CGraphicDispDlg* m_pGraphicDisp = nullptr;
    std::unique_ptr<MainViewHost> m_viewHost;
    std::unique_ptr<GraphicViewAdapter> m_viewAdapter;
    NullGraphicView m_nullView;
    IGraphicView* m_graphicView = &m_nullView;

    // Frame state.
    int m_toolButtonSize = 64;
    bool m_moved = true;
    WebLaunch m_web;
    FrameLayout m_layout;
    ShellRect m_restoreRect = kDefaultRestoreRect;
    QPixmap m_titleLeft;
    QPixmap m_titleFill;
    int m_titleHeight = kTitleHeight;
    bool m_layoutReady = false;
    bool m_captionExpand = false;
    bool m_initialised = false;
    int m_treePanelWidth = kDefaultTreePanelWidth;
    WholeJawFlags m_whole;
    std::string m_caseTitle;
    bool m_gapRepaired = false;
    std::function<bool(std::map<int, float>&)> m_toothGapQuery;
    // A press in the title strip that may start a drag.
    bool m_titlePressed = false;

    // Page host.
    std::vector<std::uint64_t> m_keptSelectTypes;
    bool m_keptMultiSel = true;

    // The case; the 3D view window draws it.
    ZtModel m_model;
    UiCallGate m_uiCalls;

    CaseSession m_cases{*this, m_uiCalls};
    MainPageContext m_pageContext{*this};
    // What the open page may change of how the case is shown, and the
    // overlay objects drawn when it opened: given back when it closes.
    PageDisplayRecord m_pageDisplay;
    // Where the case's view stood when the open page opened: a cancelled
    // page gives it back (the case file keeps its view).
    std::optional<ZtXForm> m_pageViewForm;
    std::vector<const ZtAuxObject*> m_pageOverlays;
    std::unique_ptr<OpenerUndo> m_openerUndo;
    void GiveBackPageDisplay(ZtPage* leaving);

    // The opened case's collision trees, built on a worker; the count tells
    // a build for a case since cleared from one for the case shown.
    std::unique_ptr<ZtBackgroundTreeBuild> m_treeBuild;
    int m_treeGeneration = 0;
    void FinishCollisionTrees(int generation);

    DeveloperMenus m_developer{*this};
    MainDialogs m_dialogs{*this};
    CasePhotos m_photos{*this};
    CaseAutoSave m_autoSave{*this, m_uiCalls};
    ToolPageOpener m_openers{*this};
    WindowNotices m_notices{*this};

    static int s_workAreaHeightForTest;
};
