#pragma once
// The base of every tool page: a child dialog placed in the main window's
// tool area, fed with the 3D view's mouse events and some keys through its
// virtual callbacks, holding the page's undo stack and the page base's
// buttons (finish, cancel, and by button type apply and undo).
//
// The page host makes a page from its run-time class, calls SetMainWnd, then
// Create(GetTemplateId(), main window), which runs OnInitDialog. A page's
// OnInitDialog calls ZtPage::OnInitDialog, LoadTitle and LoadHelpString first.
// Pages put their controls into GetBody().
//
// The base's buttons: finish (IDOK, the action button) runs Apply and, unless
// Apply set the apply-failed flag, closes the page through the host's
// ClosePage (the wizard goes on); cancel (IDCANCEL) runs Cancel (RevertAll)
// and closes the page through PageFinished(0); apply runs Apply and keeps the
// page open; undo runs the page's Undo.
#include <atomic>
#include <vector>

#include <QPoint>

#include "ZtDialog.h"
#include "ZtUndoStack.h"

class ZtMainPage;
class ZtObject;
class ZtEntity;
class ZtTooth;
class ZtScheme;
class CButtonEx;
class QLabel;
class QHBoxLayout;

// The page base's buttons, as flags.
enum ButtonType_e : int
{
    BUTTON_NONE = 0,
    BUTTON_APPLY = 0x1,   // "应用": Apply, the page stays open
    BUTTON_UNDO = 0x2,    // "撤销": the page's Undo
    BUTTON_FINISH = 0x4,  // "完成": Apply, then the page closes
    BUTTON_CANCEL = 0x8,  // "取消": RevertAll, then the page closes
    BUTTON_DEFAULT = BUTTON_FINISH | BUTTON_CANCEL,
};

// Control numbers of the page base's buttons.
constexpr UINT ZTPAGE_ID_FINISH = IDOK;
constexpr UINT ZTPAGE_ID_CANCEL = IDCANCEL;
constexpr UINT ZTPAGE_ID_UNDO = 30003;
constexpr UINT ZTPAGE_ID_APPLY = 30004;

class ZtPage : public ZtDialog
{
    ZT_DECLARE_DYNAMIC(ZtPage)

public:
    ZtPage();
    ~ZtPage() override;  // deletes the records still held

    // --- the main window, set by the host before Create
    void SetMainWnd(ZtMainPage* mainWnd) { m_pMainWnd = mainWnd; }
    ZtMainPage* GetMainWnd() const { return m_pMainWnd; }

    // --- callbacks of the 3D view and the main window
    virtual void LButtonDownCallback(UINT nFlags, const QPoint& point);
    virtual void LButtonUpCallback(UINT nFlags, const QPoint& point);
    virtual void RButtonUpCallback(UINT nFlags, const QPoint& point);
    virtual void MouseMoveCallback(UINT nFlags, const QPoint& point);
    virtual void OnLButtonDblClkCallback(UINT nFlags, const QPoint& point);
    virtual void MButtonDownCallback(UINT nFlags, QPoint point);
    virtual void MButtonUpCallback(UINT nFlags, QPoint point);
    virtual void EscapeCallback();
    virtual void SpaceCallback();
    virtual void HighLightObjectCallback(ZtObject* hovered);
    virtual void DoSelect(ZtObject* picked);
    // Ctrl+Z or Ctrl+F11 while the page window is enabled; base: Undo.
    virtual void UndoCallback();
    // Base: undoes the newest record, removes and deletes it; nothing on an
    // empty stack.
    virtual void Undo();
    virtual void Draw();
    virtual void UseDlgData(double value);
    virtual void ZoomImgCallback(bool zoomIn, QPoint point);
    virtual void ChangeEntityVisibleCallback(const std::vector<ZtEntity*>& entities);
    virtual int GetCurrentStep() const;
    virtual std::vector<ZtTooth*> GetCancelExTeethList();
    virtual ZtScheme* GetCurrentScheme();
    // While locked (Lock more often than UnLock) the user cannot work in the
    // page and the host neither closes nor switches it. Safe from any thread.
    virtual void Lock();
    virtual void UnLock();
    // The page's dialog template.
    virtual UINT GetTemplateId() = 0;
    // Base: Apply, then the page finishes with the wizard going on.
    virtual void Next();
    // Base: the host switches to GetPreviousPage when there is one.
    virtual void Previous();
    // Takes back everything the page changed (called by the page base).
    virtual void RevertAll() = 0;
    // Confirms the page's work (called by the page base); sets the
    // apply-failed flag when it fails. Base: nothing.
    virtual void Apply();
    virtual ZtRuntimeClass* GetNextPage() const;
    virtual ZtRuntimeClass* GetPreviousPage() const;
    virtual void ModifyConfiguration();
    virtual void RelocateChildWindows();
    // Before the case is saved (forSave true, user-interface thread) or on an
    // autosave tick (false, the autosave thread). False when the save must not
    // go on; the page has told the user why. Base: true.
    virtual bool AboutToSave(bool forSave);

    // --- the page base
    bool IsLocked() const { return m_lockCount.load() > 0; }
    int LockCount() const { return m_lockCount.load(); }
    // Takes back the page's changes with RevertAll, then the sealed records
    // (what left the user's undo, and what was changed for the page before
    // it opened), newest first; false (nothing done) while the page is
    // locked.
    bool Cancel();
    // Shows the string-table title and help text.
    void LoadTitle(UINT titleId, UINT reserved = 0);
    void LoadHelpString(UINT helpId);
    QString GetTitleText() const;
    QString GetHelpText() const;
    // Chooses the page base's buttons (ButtonType_e flags).
    void SetButtonType(int type);
    int GetButtonType() const { return m_buttonType; }
    // The finish button; pages disable it while there is nothing to confirm.
    CButtonEx* GetActionButton() const { return m_finishButton; }
    void EnableActionButton(bool enable);
    void SetApplyFailed(int failed) { m_nApplyFailed = failed; }
    int GetApplyFailed() const { return m_nApplyFailed; }
    // Where a page puts its controls.
    QWidget* GetBody() const { return m_body; }

    // --- undo stack (oldest first, newest last)
    void AddUndoData(ZtUndoData* record) { m_undo.Add(record); }
    // Deletes the oldest record without undoing it, so a page can keep its
    // stack within a length.
    void PopBackUndoData() { m_undo.DropOldest(); }
    // Deletes the newest record without undoing it.
    void DropNewestUndoData() { m_undo.DropNewest(); }
    ZtUndoData* TakeNewestUndoData() { return m_undo.TakeNewest(); }
    void ClearUndoData() { m_undo.Clear(); }
    // Undo stops here (a jaw change, a new start from the AI's answer): the
    // records the user could undo go without being undone; the sealed ones
    // (what was changed for the page before it opened, what left the
    // user's reach) stay, for Cancel.
    void ClearUserUndoData() { m_undo.ClearUnsealed(); }
    // Every record leaves the user's undo (a tool change after which Ctrl+Z
    // stops); Cancel still takes them back.
    void SealUndoData() { m_undo.Seal(); }
    // The oldest record leaves the user's undo (a stack kept within a
    // length); Cancel still takes it back.
    void SealOldestUndoData() { m_undo.SealOldest(); }
    // What was changed for the page before it opened (the teeth its opener
    // deleted): only Cancel undoes it, after everything else. The page takes
    // ownership.
    void AddEntryUndoData(ZtUndoData* record) { m_undo.AddSealedBelow(record); }
    std::size_t GetSealedUndoCount() const { return m_undo.SealedSize(); }
    std::size_t GetUndoCount() const { return m_undo.Size(); }
    bool IsUndoEmpty() const { return m_undo.Empty(); }
    ZtUndoData* GetUndoData(std::size_t index) const { return m_undo.At(index); }
    const std::vector<ZtUndoData*>& GetUndoRecords() const { return m_undo.Records(); }
    ZtUndoStack& GetUndoStack() { return m_undo; }

    // The base dialog's handlers: finish and cancel as above.
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // RevertAll variants: the page's Undo once for every record held at the
    // start; the page's Undo while records are left (it stops when an Undo
    // leaves the stack as long as it was).
    void RevertUndoOncePerRecord();
    void RevertUndoUntilEmpty();

    // Key pass-through for a page's PreTranslateMessage: a key-down (every
    // one with allKeys, else only Enter and Escape) goes straight to its
    // control and is reported handled, so the dialog manager presses no
    // default button, cancels nothing and moves no focus; any other message
    // goes to the base's pre-translation.
    BOOL PreTranslateKeys(MSG* msg, bool allKeys);
    // The keys the main window turns into the open page's callbacks: Escape,
    // Space, Ctrl+Z and Ctrl+F11, unless they are typed into a text field
    // (which takes them as its own). A page's key pre-translation lets these
    // pass on, so they reach the page wherever the focus is in the main
    // window (a page button, the 3D view, the model tree); Space never
    // presses the button that has the focus.
    static bool IsPageCallbackKey(const MSG& msg);

protected:
    int m_nApplyFailed = 0;

private:
    void ApplyLockState();
    // ApplyLockState on the user-interface thread, from another.
    void QueueLockState();
    void RunApply();
    enum CloseKind
    {
        CLOSE_PAGE,       // the host's ClosePage
        FINISH_STOP,      // PageFinished(0)
        FINISH_CONTINUE,  // PageFinished(1)
    };
    void CloseThroughHost(CloseKind how);

    ZtMainPage* m_pMainWnd = nullptr;
    ZtUndoStack m_undo;
    std::atomic<int> m_lockCount{0};
    std::vector<QPointer<QWidget>> m_lockedWidgets;
    int m_buttonType = BUTTON_DEFAULT;
    QLabel* m_title = nullptr;
    QLabel* m_help = nullptr;
    QWidget* m_body = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    CButtonEx* m_finishButton = nullptr;
    CButtonEx* m_cancelButton = nullptr;
    CButtonEx* m_applyButton = nullptr;
    CButtonEx* m_undoButton = nullptr;
};
