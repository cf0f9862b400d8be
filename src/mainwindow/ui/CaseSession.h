#pragma once
// The open case's session in the main window, its commands and its state:
// naming a case and loading it on a worker behind the wait dialog, opening a
// case model file or a VX file, importing scans, saving (and uploading),
// closing, and whether the open case holds work not yet in its file. The rules of the
// case files live in CaseFiles; this object runs them on the right thread and
// has the main window bring its windows in line.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CaseFiles.h"
#include "CaseSnapshot.h"
#include "ZtMeshTree.h"

class CVarnelloDlg;
class UiCallGate;
class ZtWait;

class CaseSession
{
public:
    CaseSession(CVarnelloDlg& window, UiCallGate& uiCalls);

    CaseFiles& Files() { return m_files; }
    const CaseFiles& Files() const { return m_files; }
    bool IsCaseOpen() const { return m_files.State().caseOpen; }

    // Saves the open case; false (and the user told) when nothing was written.
    bool SaveCase();
    // Saves, then uploads the case file on a worker behind the wait dialog.
    void UploadInBackground();
    // WM_OPEN_CASE and the caption bar's open: 0 when a case was chosen, else -1.
    int SelectCase();
    // The case chosen in the case-selection dialog shown without the caption
    // bar's command: the open case is offered to be saved (false when that is
    // cancelled or fails, or the folder is refused), then replaced.
    bool OpenChosenCase(const std::string& folder, const std::string& type);
    void ImportStl();
    // A case model file or a VX file chosen in the open dialog replaces the open case.
    void OnOpenFile();
    // 2 cancelled, 0 a wanted save failed (the case stays), 1 closed.
    int CloseCase();
    // Names the case of a phase folder ("STL" or "ZTM") for the next load.
    bool OpenCaseFile(const std::string& folder, const std::string& type);
    // Names the case of a recent-list entry and loads it.
    bool OpenRecentFile(int index);
    // Loads the named case on a worker behind the wait dialog and shows it.
    bool LoadCaseInBackground();
    bool LoadStl(const std::string& path, bool upper);
    void UpdateZTM();
    // Whether the open case holds work not yet in its file: it differs from
    // what was last shown, loaded or saved, or the open page holds undo
    // records. A case with jaws that was never shown counts as changed.
    bool IsCaseModified();
    bool LoadSucceeded() const { return m_loadSucceeded; }
    // Asked before the window closes; false keeps the program open.
    bool QueryCloseCase();
    // The case-selection panel, prefilled from the launch information.
    void ShowCaseSelection();
    // The case-selection panel was closed without a case: the welcome screen
    // (the recent cases) when no case is open.
    void CaseSelectionClosed() { RefreshWelcomeWithoutCase(); }

    // Runs the case selection; true when a case was chosen (and named). By
    // default the case-selection dialog stands in for it.
    using CaseSelectionRunner = std::function<bool(CVarnelloDlg&)>;
    void SetCaseSelectionRunner(CaseSelectionRunner runner) { m_caseSelection = std::move(runner); }
    // Called with the wait dialog of a running load or upload, once it is made (tests).
    static void SetWaitDialogHookForTest(std::function<void(ZtWait&)> hook);

    // --- the case view's steps (the main window shows and clears the case)
    // The launch link's patient values go into the record of the launched case.
    void ApplyLaunchPatientValues();
    // The case is shown: it is open, and its state is kept while another case is named.
    void CaseShown();
    // The case as it is now counts as saved: closing it asks nothing yet.
    void RememberCaseAsSaved();
    // The case is cleared: nothing is remembered as saved.
    void CaseCleared() { m_savedFingerprint.reset(); }

    // A case read on a worker, for the user-interface thread to show.
    struct ReadCase
    {
        CaseLoadResult result;
        ZtBackgroundTreeBuild::Arrays trees;  // its teeth's collision trees' arrays
    };
    // The window's step of showing a case read, once it has cleared the
    // case shown before: the model, the case files' state, the recent list,
    // the view.
    void TakeReadCase(ReadCase& read);

private:
    // The case files' boxes go through the control library's boxes; the save
    // dialog and the patient dialog open on the user-interface thread.
    struct Boxes : CaseFileUi
    {
        Boxes(CVarnelloDlg& w, UiCallGate& calls) : owner(w), uiCalls(calls) {}
        void ShowError(const std::string& text) override;
        void ShowWarn(const std::string& text) override;
        void ShowInfo(const std::string& text) override;
        bool AskQuestion(const std::string& text) override;
        std::optional<std::filesystem::path> AskSavePath(const std::filesystem::path& folder,
                                                         const std::string& name) override;
        bool AskPatientRecord(ZtPatientInfo& record) override;
        bool RunWaiting(const std::string& text, unsigned progressId, const std::function<bool()>& work) override;
        // While one stands (a case read behind the wait dialog), errors,
        // warnings and notes wait: ShowHeld shows them once the dialog is
        // gone, or a question shows them first.
        class Holding
        {
        public:
            explicit Holding(Boxes& boxes);
            ~Holding();
            Holding(const Holding&) = delete;
            Holding& operator=(const Holding&) = delete;

        private:
            Boxes& m_boxes;
        };
        void ShowHeld();
        CVarnelloDlg& owner;
        UiCallGate& uiCalls;

    private:
        struct Held
        {
            enum Kind { Error, Warn, Info } kind;
            std::string text;
        };
        // False when nothing is held now: the box is shown at once.
        bool Hold(Held::Kind kind, const std::string& text);
        std::mutex m_heldMutex;
        int m_holding = 0;
        std::vector<Held> m_held;
    };

    bool RunCaseSelection();
    // Asks whether to save the open case when it holds unsaved work; false
    // when the command is to stop (cancelled, or the wanted save failed).
    bool AskSaveBeforeLeaving();
    // The save of a command that leaves the case (close, open another, end
    // the program): false when nothing was written, or when the open page
    // could not apply its work, which leaving would lose (the user is told).
    bool SaveBeforeLeaving();
    // The case just named replaces the open one: the open case's autosave
    // files go, the case is cleared (the named one kept), and the load is posted.
    void StartLoadOfNamedCase();
    // The launch link's values when the named case is the launched one.
    std::optional<LaunchCaseValues> LaunchValuesForNamedCase() const;
    // Reads the named case (or the VX tooth file `vxFile`) into a model of
    // its own and shows it (CVarnelloDlg::ShowReadCase); a failed or
    // cancelled read leaves the open case as it was. `replacesOpenCase`: a
    // file chosen from disk, whose read takes the open case's autosave away.
    bool ReadAndShow(const std::filesystem::path& vxFile, bool replacesOpenCase);
    // The one background reader: runs the job on a worker behind the wait
    // dialog (with "取消" for a case model file), with progress; what the
    // load tells the user comes once the dialog is gone. False when it
    // failed or was cancelled.
    bool ReadInBackground(CaseLoadJob job, ReadCase& read);
    // No case is named any more (closed, or replaced by imported scans): the
    // state keeps only the scans last imported.
    void ForgetNamedCase();
    void SyncCaseTitle();
    // Fits the active view to the case and looks from the front.
    void FitViewFront();
    ZtModel& Model();
    // The welcome page again when no case is open.
    void RefreshWelcomeWithoutCase();

    CVarnelloDlg& m_w;
    Boxes m_boxes;
    CaseFiles m_files{m_boxes};
    bool m_loadSucceeded = false;
    // The case files' state of the case shown, kept while another case is named.
    CaseFileState m_openCaseState;
    // The case as it was last opened or saved; none while no case is shown.
    std::optional<CaseFingerprint> m_savedFingerprint;
    CaseSelectionRunner m_caseSelection;
    // The case the web link named has been opened in this run.
    bool m_launchedCaseOpened = false;
};
