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
#include "CaseExchange.h"
#include "ExchangeUi.h"
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPixmap>
#include <QTimer>

#include "AutoSaveMgr.h"
#include "CaseFiles.h"
#include "CaseSnapshot.h"
#include "CaseScene.h"
#include "CollisionPageHost.h"
#include "IGraphicView.h"
#include "ShellLayout.h"
#include "ShellPanels.h"
#include "ToolPageServices.h"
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
class ZtEntity;

class CVarnelloDlg : public ZtMainPage, public AutoSaveClient, public ToolPageServices, public CollisionPageHost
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
    // Timers: the caption bar's slide and the end of a tip.
    static constexpr UINT TIMER_CAPTION_SLIDE = 14445;
    static constexpr UINT TIMER_HIDE_TIP = 14446;

    explicit CVarnelloDlg(QWidget* parent = nullptr);
    ~CVarnelloDlg() override;

    // --- start-up ------------------------------------------------------------------
    // The application's launch string, parsed when the window initialises.
    void SetLaunchString(const std::string& launch) { m_appLaunchString = launch; }
    const std::string& GetAppLaunchString() const { return m_appLaunchString; }
    // Keeps the launch string and where "Nationality=2" stands in it (-1
    // when absent), asks the web service whether this version must be
    // updated and, when it must, starts the updater and ends the program.
    void CheckAutoUpdate(std::string launchString);
    const std::string& GetStoredLaunchString() const { return m_launchStringCopy; }
    int GetServerConfigPos() const { return m_serverConfigPos; }
    CaseExchange& Exchange() { return *m_exchange; }
    // The running program's version as "a.b.c.d".
    static void GetExeVersion(std::string& out);

    // --- page host: the operations the pages and the page base call -------------------
    void EnableUI(bool enable) override;
    void SwitchPage(ZtRuntimeClass* pageClass) override;
    void ClosePage() override;
    void Redraw(bool view, bool tree) override;
    void ClearSelection() override;
    void SelectEntity(int entityId, bool additive, bool select) override;
    std::string GetServerPath() override;
    ZtModel* GetModel() override { return &m_model; }
    bool OpenRecentFile(int index) override;
    bool FindXmlFile(const std::string& folder, std::string& path) override;
    // The 3D view window (it draws this window's case model).
    CGraphicDispDlg* GetGraphicDispDlg() override { return m_pGraphicDisp; }

    LRESULT OnPageFinished(WPARAM wParam, LPARAM lParam);
    void RedrawNow() override;
    // The user showed or hid these entities (a tick in the tree, the view
    // bar): the open page gives them back as the user left them.
    void KeepUserVisibility(const std::vector<ZtEntity*>& entities);
    void OnEntitiesVisibilityChanged(const std::vector<ZtEntity*>& entities);
    void UpdateToolBarStates();
    void OnSettingsSaved();
    void HideWelcome();
    void FlushInput();
    void NotifyPageAboutToSave(bool forSave) override;
    void SaveSelectionFilter();
    void RestoreSelectionFilter();

    // --- tool openers -----------------------------------------------------------------
    LRESULT OnOpenToolPage(WPARAM tool, LPARAM);
    void OpenJawAxisPage();
    void OpenBitePage();
    void OpenToothCutPage();
    void OpenToothRepairPage();
    void OpenVirtualGumPage();
    void OpenFillHolePage();
    void OpenVirtualRootPage();
    void OpenSmoothPage();
    void OpenCarvePage();
    void OpenJawPlanePage();
    void OpenJawSplitPage();
    void OpenToothReferencePage();
    void OpenSkullPage();
    void OpenJawTrimPage();
    void OpenJawSimplifyPage();
    void OpenAlignmentPage();
    void OpenCollisionPage();
    void OpenMeshDoctorPage();
    bool IsReferenceComplete();
    bool ConfirmDeleteTeeth();
    // The page class a tool opens, by the page table's class name (null for 3
    // and numbers outside 0 to 18).
    static ZtRuntimeClass* ToolPageClass(int tool);

    // --- frame -------------------------------------------------------------------------
    void RecalcLayout();
    void PlaceChildWindows();
    void Relayout();
    void PlacePage();
    void PlaceCaptionBar();
    void PlaceCaptionButtons();
    void CenterWelcome();
    void ShowTip(const QString& text, UINT milliseconds);
    bool IsModelTreeVisible() const;
    int GetTreePanelWidth() const { return m_treePanelWidth; }
    void DestroyChildWindows();
    void OnTimer(UINT id);
    void TrackCaptionBarHover(const MSG& msg);

    // --- the case view ---------------------------------------------------------------
    void SetWholeJaws(bool fromTeeth, bool whole) override;
    void ShowJawParts(bool show, bool upper, bool jawMeshOnly) override;
    // --- what the tool pages ask besides (ToolPageServices)
    void ShowPageTip(const std::string& text, int milliseconds) override;
    void SyncTreeVisibility() override;
    void UpdateGumItem(int gumId, bool visible, bool needsRecalc) override;
    CImageViewDlg::Host PhotoViewHost() override;
    // --- what the collision page asks (CollisionPageHost)
    // The collision colouring as the open page's check boxes ask for it
    // (nothing without an open page; none on a page without them).
    void RefreshCollisionInfo() override;
    // The case's gaps-repaired flag: false when a case opens.
    bool IsGapRepaired() const override { return m_gapRepaired; }
    void SetGapRepaired(bool repaired) override { m_gapRepaired = repaired; }
    std::function<bool(std::map<int, float>&)> ToothGapQuery() override;
    // Puts another tooth-gap query in place of the web service's (tests and
    // the demo); an empty one restores the web service's.
    void SetToothGapQuery(std::function<bool(std::map<int, float>&)> query) { m_toothGapQuery = std::move(query); }
    // The collision detection takes the case and its search trees are
    // built from its teeth; the number of teeth.
    int RebuildOBBTrees();
    const std::string& GetCaseTitle() const { return m_caseTitle; }
    // The status line over the 3D view that says how the last save went
    // (hidden again after a while); empty when it is hidden.
    QString GetStatusLineText() const;
    void SetCaseTitle(const std::string& title);

    // --- user messages -------------------------------------------------------------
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
    BOOL PreTranslateMessage(MSG* msg) override;

    // --- the case commands (case files, exchange, dialogs of their own) ------------------
    // Saves the open case; false (and the user told) when nothing was written.
    bool SaveCase();
    // Saves, then uploads the case file on a worker behind the wait dialog.
    void UploadInBackground();
    // WM_OPEN_CASE and the caption bar's open: SelectCase.
    void OpenCaseCommand() { SelectCase(); }
    void ImportStlCommand() { ImportStl(); }
    // 0 when a case was chosen, else -1.
    int SelectCase();
    // The case chosen in the case-selection dialog shown without the caption
    // bar's command: the open case is offered to be saved (false when that is
    // cancelled or fails, or the folder is refused), then replaced.
    bool OpenChosenCase(const std::string& folder, const std::string& type);
    void ImportStl();
    void OnOpenFile();
    // 2 cancelled, 0 a wanted save failed (the case stays), 1 closed.
    int CloseCase();
    // Names the case of a phase folder ("STL" or "ZTM") for the next load.
    bool OpenCaseFile(const std::string& folder, const std::string& type);
    // Loads the named case on a worker behind the wait dialog and shows it.
    bool LoadCaseInBackground();
    bool LoadStl(const std::string& path, bool upper);
    bool LoadZTMFile(const std::string& path);
    bool OpenVX(const std::string& path);
    void UpdateZTM();
    std::string GetLastRecentPath() const;
    // Command 32943: the panoramic photograph of the open case in the photo viewer.
    void OnViewPanoramic();
    bool HasPanoramicPhoto() const;
    // Reads into the patient record, without a word, the photographs it
    // lacks that the open case's folder holds (a case opened from its scans
    // has read none).
    void LoadMissingCasePhotos();
    // The folder of the open case (the newest recent entry's for a case never saved).
    std::filesystem::path CaseFolder() const;
    // Files chosen in an open dialog that takes several; nothing when cancelled.
    std::optional<std::vector<std::string>> ChooseFiles(const std::string& filter);
    CaseFiles& GetCaseFiles() { return m_caseFiles; }
    bool IsCaseOpen() const { return m_caseFiles.State().caseOpen; }
    // Whether the open case holds work not yet in its file: it differs from
    // what was last shown, loaded or saved, or the open page holds undo
    // records. A case with jaws that was never shown counts as changed.
    bool IsCaseModified();
    bool LoadSucceeded() const { return m_bLoadSucceeded; }
    // Runs the case selection; true when a case was chosen (and named). By
    // default a folder dialog on the server folder stands in for it.
    using CaseSelectionRunner = std::function<bool(CVarnelloDlg&)>;
    void SetCaseSelectionRunner(CaseSelectionRunner runner) { m_caseSelection = std::move(runner); }
    // Called with the wait dialog of a running load or upload, once it is made (tests).
    static void SetWaitDialogHookForTest(std::function<void(ZtWait&)> hook);
    // The help file under the install path, opened by the desktop; when it is
    // missing the user may pick another one.
    void OnHelp();
    // Opens a file with the desktop's program for it; false when none could.
    using ShellOpener = std::function<bool(const std::string&)>;
    static void SetShellOpenerForTest(ShellOpener opener);
    void OnAbout();
    void ShowSettingsDialog();
    // The patient-information dialog of the open case (where the case has no
    // record, it is given one there).
    void ShowPatientInfo();
    // Asked before the window closes; false keeps the program open.
    bool QueryCloseCase();
    void ShowCaseSelection();
    // Starts the outside 3D model program of the setting ThreeDModelProgram
    // (no shell) in the skull page's working folder, the launch string on its
    // standard input; does not wait. A program that cannot be started is
    // named in the log.
    void Launch3DModel() override;

    // --- the developer menus (Debug and 辅助) and their commands ------------------------
    void TrackDeveloperMenu(UINT menuId, QWidget* button);
    void OnInitMenuPopup(CMenuEx* menu);
    // The first selected mesh of the case; the first mesh (jaw) selected or not.
    ZtMeshEntity* SelectedMesh() const;
    ZtMeshEntity* FirstMesh(std::uint64_t kind) const;
    void OnExportSelectedStl();
    void OnExportTeethStl();
    void OnImportAttachments();
    void OnShowDebugPoints();
    void OnExportPatientXml();

    // --- the case view ---------------------------------------------------------------
    void ClearCase();
    void FillModelTree();
    void ResetCaseView(bool showWelcome);
    void ShowCase();

    // --- autosave --------------------------------------------------------------------
    bool QueryCase(std::string& patientNumber) override;
    std::unique_ptr<AutoSaveSnapshot> TakeCaseSnapshot() override;
    std::string GetPatientNumber() override;
    // Shows kMsgAutoSaveFailed on the user-interface thread, without waiting for it.
    void AutoSaveFailed() override;
    void StartAutoSave();
    void StopAutoSave();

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
    // Null gives the view window's calls back (the stand-in while there is no view window).
    void SetGraphicView(IGraphicView* view);
    CaseScene Scene() { return CaseScene(m_model, m_modelTree, *m_graphicView, m_whole); }
    const WholeJawFlags& GetWholeJawFlags() const { return m_whole; }
    const FrameLayout& GetFrameLayout() const { return m_layout; }
    ShellRect GetRestoreRect() const { return m_restoreRect; }
    int GetToolButtonSize() const { return m_toolButtonSize; }
    bool IsLayoutReady() const { return m_layoutReady; }
    bool IsInitialised() const { return m_initialised; }
    bool IsCaptionBarExpanding() const { return m_captionExpand; }
    bool IsTipShown() const { return m_tipShown; }
    const QString& GetTipText() const { return m_tipText; }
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
    class OpenerHost;
    friend class OpenerHost;

    void InitToolMaps();
    void InitDeveloperMenus();
    // An overlay object into the 3D view (deleted when there is no view).
    void AddOverlay(ZtAuxObject* object);
    void OnDebugSelectVertex();
    void OnDebugOpenVx();
    void OnDebugFindHole();
    void OnDebugRemoveFace();
    void OnDebugSnapshot();
    void OnDebugViewLookAt();
    void OnDebugDetectFeaturePoints();
    void OnDebugDetectSnakePoints();
    void OnDebugMeshParameterize();
    void OnDebugFitCurve();
    void OnDebugLoftSurface();
    void OnDebugColorCurvature();
    void OnDebugSurfaceApproximation();
    void OnDebugShowGumInfo();
    void InitCaptionButtons();
    void CreateChildWindows();
    // The 3D view window in the view's place; it draws only on a display
    // platform with OpenGL windows.
    void StartLoadOfNamedCase();
    void CreateGraphicView();
    void DestroyGraphicView();
    // The view transform a case is saved with: view 0's, or the one the case
    // was read with while there is no view region.
    ZtXForm CaseViewForm() const;
    // A case just shown: view 0 takes the transform read with it; a case
    // read without one (new from scans) is fitted into the view.
    void ApplyCaseViewForm();
    void EnterFullScreen();
    void ApplyTreeSettings();
    void ShowStartState();
    void RegisterMessageHandlers();
    void MaximizeOrRestore();
    void PlaceViewBarAndPanel();
    void HideViewCtrl();
    void SetViewBarButtonState(UINT id, bool state);
    // The view bar's tooth-reference button in step with the display.
    void SyncToothReferenceButton();
    void RunOpener(int tool);
    void RunWizardOpener(ZtRuntimeClass* nextPage);
    void ApplyPageSelection(const ZtPage& page);
    // Autosave off and no save step running, as long as a page is torn down.
    void WaitForAutoSaveIdle() override;
    void UpdateToothReferenceDisplay();
    bool IsEventForPage(const MSG& msg) const;
    void ForwardKeyToPage(const MSG& msg);

    // Caption buttons and the tooltip.
    CButtonEx* m_btnClose = nullptr;
    CButtonEx* m_btnMinimize = nullptr;
    CButtonEx* m_btnMaximize = nullptr;
    CButtonEx* m_btnHover = nullptr;
    CButtonEx* m_btnDebug = nullptr;
    CButtonEx* m_btnAux = nullptr;
    CButtonEx* m_btnHelp = nullptr;
    QTimer m_slideTimer;
    QTimer m_tipTimer;
    QLabel* m_statusLine = nullptr;
    QTimer m_statusTimer;
    void ShowStatusLine(const QString& text, bool failure);
    QString m_tipText;
    bool m_tipShown = false;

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
    std::string m_appLaunchString;
    std::string m_launchStringCopy;
    int m_serverConfigPos = -1;
    // The case exchange with the web service: launch record, update check,
    // downloads and upload. Its boxes go through the control library's boxes,
    // which carry a worker's box to this window's thread.
    struct ExchangeBoxes : ExchangeUi
    {
        void ShowError(const std::string& text) override;
        void ShowInfo(const std::string& text) override;
        void ShowMessageBox(const std::string& text, const std::string& caption) override;
    } m_exchangeBoxes;
    std::unique_ptr<CaseExchange> m_exchange;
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

    // The case files: their boxes go through the control library's boxes.
    struct CaseBoxes : CaseFileUi
    {
        explicit CaseBoxes(CVarnelloDlg& w) : owner(w) {}
        void ShowError(const std::string& text) override;
        void ShowWarn(const std::string& text) override;
        void ShowInfo(const std::string& text) override;
        bool AskQuestion(const std::string& text) override;
        std::optional<std::filesystem::path> AskSavePath() override;
        bool AskPatientRecord(ZtPatientInfo& record) override;
        CVarnelloDlg& owner;
    } m_caseBoxes{*this};
    CaseFiles m_caseFiles{m_caseBoxes};
    ZtWait* m_pWaitDlg = nullptr;
    bool m_bLoadSucceeded = false;
    // The case files' state of the case shown, kept while another case is named.
    CaseFileState m_openCaseState;
    // What the open page may change of how the case is shown, and the
    // overlay objects drawn when it opened: given back when it closes.
    PageDisplayRecord m_pageDisplay;
    std::vector<const ZtAuxObject*> m_pageOverlays;
    void GiveBackPageDisplay(ZtPage* leaving);
    // The case as it was last opened or saved; none while no case is shown.
    std::optional<CaseFingerprint> m_savedFingerprint;
    void RememberCaseAsSaved();
    CaseSelectionRunner m_caseSelection;
    // Whether the launch link's case was loaded already (its downloads run once).
    bool m_launchCaseLoaded = false;
    bool RunCaseSelection();
    // The launch link's values when the named case is the launched one.
    std::optional<LaunchCaseValues> LaunchValuesForNamedCase() const;
    void ApplyLoadedCase(CaseLoadResult& result);
    void ApplyLaunchPatientValues();
    void SyncCaseTitle();
    // Fits the active view to the case and looks from the front.
    void FitViewFront();
    void RemoveAutoSaveFiles();

    static int s_workAreaHeightForTest;
};
