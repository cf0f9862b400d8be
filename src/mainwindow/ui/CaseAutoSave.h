#pragma once
// The open case as the autosave service's client: what the autosave thread
// asks of the case (carried to the user-interface thread through the main
// window's call gate), starting and stopping the thread by its setting,
// waiting until no save step runs, and removing the case's autosave files
// once the user saved it or chose to leave it unsaved.
#include <functional>
#include <memory>
#include <string>

#include "AutoSaveMgr.h"

class CVarnelloDlg;
class UiCallGate;

class CaseAutoSave : public AutoSaveClient
{
public:
    CaseAutoSave(CVarnelloDlg& window, UiCallGate& uiCalls) : m_w(window), m_uiCalls(uiCalls) {}
    ~CaseAutoSave() override;

    // --- the autosave thread's questions
    bool QueryCase(std::string& patientNumber) override;
    // The case is serialised on the user-interface thread (the autosave
    // thread never reads the model while it changes) and written on the
    // autosave thread. The autosave remembers the case and phase folder it
    // was made from, so a recovery offers it only for that case.
    std::unique_ptr<AutoSaveSnapshot> TakeCaseSnapshot() override;
    // The open page flushes what it holds (on the autosave thread the page
    // cannot go meanwhile: a page switch waits for the save step to end first).
    void NotifyPageAboutToSave(bool forSave) override;
    std::string GetPatientNumber() override;
    // Shows kMsgAutoSaveFailed on the user-interface thread, without waiting for it.
    void AutoSaveFailed() override;

    // --- the main window's side
    // This object becomes the service's client; the thread starts.
    void StartAutoSave();
    // The thread ends (a running save first), when this object is the client.
    void StopAutoSave();
    // Starts or stops the thread as the setting EnableAutoSave now says.
    void FollowSetting();
    // Stops the thread and lets the service forget this client.
    void Detach();
    // Autosave off and no save step running (the caller switches it on again).
    void WaitForAutoSaveIdle();
    // For a save of the case model file: autosaving off and no save step
    // running (one waiting for a snapshot of the case gives up); gives what
    // switches it on again when it was on.
    std::function<void()> HoldForSave();
    // Autosaving stops (a running save ends first) and the open case's
    // autosave files go: the user has saved the case or chosen to leave it unsaved.
    void RemoveAutoSaveFiles();

private:
    CVarnelloDlg& m_w;
    UiCallGate& m_uiCalls;
};
