// The open case as the autosave service's client.
#include "CaseAutoSave.h"

#include "CVarnelloDlg.h"
#include "CaseSnapshot.h"
#include "UiCallGate.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtMessageBox.h"
#include "ZtPage.h"
#include "ZtThreadHandoff.h"

// Detach stops the thread and clears the service's client when it is this object, so the service
// is not left holding a destroyed client.
CaseAutoSave::~CaseAutoSave() { Detach(); }

bool CaseAutoSave::QueryCase(std::string& patientNumber)
{
    bool open = false;
    std::string number;
    // The model is read inside the gate's call. If the gate does not run it, the defaults stand:
    // no case open and an empty number.
    m_uiCalls.Run([&] {
        const ZtModel& model = *m_w.GetModel();
        // A case counts as open when the model holds at least one jaw, whether or not it was
        // saved.
        open = !model.GetJaws().empty();
        number = model.GetPatientInfo().GetPatientNum();
    });
    patientNumber = number;
    return open;
}

std::unique_ptr<AutoSaveSnapshot> CaseAutoSave::TakeCaseSnapshot()
{
    std::unique_ptr<AutoSaveSnapshot> snapshot;
    // The snapshot stays null when the gate does not run the call, and the autosave thread
    // receives that null.
    m_uiCalls.Run([&] {
        ZtModel& model = *m_w.GetModel();
        const ZtAutoSaveOrigin origin = AutoSaveOriginOf(m_w.Cases().Files().State(), model.GetPatientInfo());
        snapshot = ::TakeCaseSnapshot(model, m_w.CaseViewForm(), origin);
    });
    return snapshot;
}

void CaseAutoSave::NotifyPageAboutToSave(bool forSave)
{
    if (ZtPage* page = m_w.GetCurrentPage()) page->AboutToSave(forSave);
}

std::string CaseAutoSave::GetPatientNumber()
{
    std::string number;
    m_uiCalls.Run([&] { number = m_w.GetModel()->GetPatientInfo().GetPatientNum(); });
    return number;
}

void CaseAutoSave::AutoSaveFailed()
{
    // The hand-over here is matched by the take-over inside the queued call, which runs later on
    // the window's thread. Qt::QueuedConnection lets the autosave thread return at once.
    ZtHandOver(&zthandoff::uiQueue);
    QMetaObject::invokeMethod(
        &m_w,
        [] {
            ZtTakeOver(&zthandoff::uiQueue);
            ::ShowWarn(kMsgAutoSaveFailed);
        },
        Qt::QueuedConnection);
}

void CaseAutoSave::StartAutoSave()
{
    AutoSaveMgr::GetInstance().SetClient(this);
    AutoSaveMgr::GetInstance().StartThread();
}

void CaseAutoSave::StopAutoSave()
{
    // The thread may be waiting for this thread: the gate lets it go.
    UiCallGateClosed closed(m_uiCalls);
    // The thread is stopped only while this object is the client. Another client's thread keeps
    // running.
    if (AutoSaveMgr::GetInstance().GetClient() == this) AutoSaveMgr::GetInstance().StopThread();
}

void CaseAutoSave::FollowSetting()
{
    const bool autoSave = ZtConfigMgr::GetInstance().GetBoolValue(CFG_ENABLE_AUTO_SAVE);
    // Nothing is done when the thread already matches the setting. For example, a setting of true
    // with the thread running returns here.
    if (autoSave == AutoSaveMgr::GetInstance().IsThreadRunning()) return;
    if (autoSave)
        StartAutoSave();
    else
        StopAutoSave();
}

void CaseAutoSave::Detach()
{
    StopAutoSave();
    // The client is cleared only after the stop, and only if it is still this object.
    if (AutoSaveMgr::GetInstance().GetClient() == this) AutoSaveMgr::GetInstance().SetClient(nullptr);
}

void CaseAutoSave::WaitForAutoSaveIdle()
{
    // A running save may be waiting for this thread (a snapshot of the case):
    // it gives up instead, so the wait always ends.
    UiCallGateClosed closed(m_uiCalls);
    AutoSaveMgr::GetInstance().DisableAndWaitIdle();
}

std::function<void()> CaseAutoSave::HoldForSave()
{
    AutoSaveMgr& mgr = AutoSaveMgr::GetInstance();
    // The flag is read before the wait, because the wait switches autosaving off. When it was off,
    // the returned function does nothing.
    const bool was = mgr.IsEnabled();
    WaitForAutoSaveIdle();
    return [was] {
        if (was) AutoSaveMgr::GetInstance().SetEnabled(true);
    };
}

void CaseAutoSave::RemoveAutoSaveFiles()
{
    // The gate is closed for the same reason as in WaitForAutoSaveIdle. Autosaving is left
    // disabled, and callers such as CloseCase switch it on again.
    UiCallGateClosed closed(m_uiCalls);
    AutoSaveMgr::GetInstance().DisableAndWaitIdle();
    // Files are removed only while a case with jaws is loaded.
    if (!m_w.GetModel()->GetJaws().empty()) AutoSaveMgr::GetInstance().RemoveFiles(AUTOSAVE_ALL);
}
