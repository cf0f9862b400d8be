#pragma once
// The dialog base of every window of the program: a QDialog that carries its
// template number, receives window messages (ZtMsgTarget), routes the
// commands of its controls to handlers by control number, and sees the
// keyboard and mouse messages of its windows before they are dispatched
// (PreTranslateMessage).
//
// Life of the window: the object is made first; Create (or DoModal) makes its
// window and runs OnInitDialog; DestroyWindow ends the window (OnDestroy) and
// leaves the object, which its owner deletes. A dialog made as a child (the
// tool pages, the bars, the settings pages) is placed inside its parent; any
// other dialog is a window of its own owned by its parent.
//
// Controls carry their control number (ZtCtrl::SetId) so that GetDlgItem finds
// them; the dialog carries its template number as the property "templateId".
#include <functional>
#include <map>

#include <QDialog>
#include <QPoint>
#include <QPointer>

#include "ZtMessageRouter.h"
#include "ZtRuntimeClass.h"

class QAbstractButton;
class QEvent;

// A keyboard or mouse message as PreTranslateMessage sees it.
struct ZtMsg
{
    HWND hwnd = 0;           // the dialog nearest to the target, 0 for none
    UINT message = WM_NULL;  // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_MOUSEMOVE, WM_MOUSEWHEEL, ...
    WPARAM wParam = 0;       // key: virtual-key code; mouse: MK_* flags (wheel: delta in the high word)
    LPARAM lParam = 0;       // key: repeat count 1, bit 30 when repeated; mouse: client point
    QPoint pt;               // cursor in screen coordinates
    QObject* target = nullptr;  // the widget the message is for
    QEvent* event = nullptr;    // the Qt event behind it
};
using MSG = ZtMsg;

// Control numbers on widgets.
namespace ZtCtrl {
void SetId(QWidget* widget, int id);
// The widget's control number, or 0 when it has none.
int GetId(const QWidget* widget);
// The first widget at or below root with that control number, or nullptr.
QWidget* Find(const QWidget* root, int id);
}  // namespace ZtCtrl

class ZtDialog : public QDialog, public ZtMsgTarget, public ZtDynObject
{
    ZT_DECLARE_DYNAMIC(ZtDialog)

public:
    explicit ZtDialog(UINT templateId = 0, QWidget* parent = nullptr);
    ~ZtDialog() override;

    // --- window life
    // Makes the window (a child of parent when the dialog is a child dialog)
    // and runs OnInitDialog. FALSE when the window exists already.
    virtual BOOL Create(UINT templateId, QWidget* parent = nullptr);
    // Makes the window when needed, runs it modally and ends the window;
    // gives the code EndDialog was called with.
    virtual int DoModal();
    // Ends a modal run with the code; a modeless dialog is hidden.
    void EndDialog(int result);
    // Ends the window: OnDestroy, then hidden. FALSE when there is no window.
    virtual BOOL DestroyWindow();
    bool IsWindow() const { return HasWindow(); }
    UINT TemplateId() const { return m_templateId; }
    // Child dialogs live inside their parent; set before Create.
    void SetChildDialog(bool child) { m_child = child; }
    bool IsChildDialog() const { return m_child; }
    // The result of the last modal run or EndDialog.
    int Result() const { return m_result; }

    // --- overridables
    virtual BOOL OnInitDialog();  // base: UpdateData(FALSE); TRUE
    virtual void DoDataExchange(bool saveAndValidate) { (void)saveAndValidate; }
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void OnOK();      // base: UpdateData, EndDialog(IDOK)
    virtual void OnCancel();  // base: EndDialog(IDCANCEL)
    virtual void OnDestroy() {}
    // Sees every keyboard and mouse message for this dialog and its controls
    // before it is dispatched; TRUE when handled (the message then goes no
    // further). Messages for a child dialog reach it first and then the
    // dialog that holds it. Base: FALSE.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // WM_COMMAND: runs the handler of the control number and notification
    // code; IDOK and IDCANCEL without a handler run OnOK and OnCancel. TRUE
    // when something handled it.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // WM_COMMAND to OnCommand, WM_CLOSE to OnCancel, the rest to the handlers
    // set with SetMessageHandler.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The handler of a control's command (code BN_CLICKED for buttons and
    // links); an empty function removes it.
    void SetCommandHandler(UINT id, std::function<void()> handler, UINT code = BN_CLICKED);
    bool HasCommandHandler(UINT id, UINT code = BN_CLICKED) const;
    // Makes a plain Qt button a control of this dialog: its clicks come as WM_COMMAND.
    void BindButton(QAbstractButton* button, UINT id);

    // --- controls by number
    QWidget* GetDlgItem(int id) const { return ZtCtrl::Find(this, id); }
    template <class T>
    T* GetDlgItemAs(int id) const
    {
        return dynamic_cast<T*>(GetDlgItem(id));
    }
    void CheckRadioButton(int firstId, int lastId, int checkId);
    UINT IsDlgButtonChecked(int id) const;
    void CheckDlgButton(int id, UINT check);
    void SetDlgItemText(int id, const QString& text);
    QString GetDlgItemText(int id) const;
    void EnableDlgItem(int id, bool enable);
    void ShowDlgItem(int id, bool show);

    // --- the dispatch of the current message
    // Hands a pre-translated message to its target at once, past this and
    // every other PreTranslateMessage, with the dialog manager kept out of it:
    // Enter presses no default button, Escape cancels nothing, Tab moves no
    // focus. For the key pass-through variants of PreTranslateMessage.
    void DispatchToTarget(MSG* msg);
    // This dialog sees every message of the thread that no dialog holding its
    // target handled (the main window), unless another modal dialog runs.
    void SetPreTranslateAll(bool all);
    bool IsPreTranslateAll() const { return m_preTranslateAll; }

    // --- busy state: whether a method of this dialog is on the stack
    // Messages, commands, events and pre-translation mark the dialog busy
    // while they run; code that calls into a dialog from outside (the 3D view
    // calling a page) marks it with a CallScope. A busy dialog must not be
    // deleted: ZtMainPage defers the deletion of a busy page.
    bool IsInCall() const { return m_callDepth > 0; }
    class CallScope
    {
    public:
        explicit CallScope(ZtDialog* d) : m_dialog(d)
        {
            if (m_dialog) ++m_dialog->m_callDepth;
        }
        ~CallScope()
        {
            if (m_dialog) --m_dialog->m_callDepth;
        }
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        QPointer<ZtDialog> m_dialog;
    };

    // The nearest dialog at or above a widget, or nullptr.
    static ZtDialog* DialogOf(const QWidget* widget);
    // Sends WM_COMMAND (id, code) from a control to the dialog that holds it.
    static LRESULT NotifyParent(QWidget* control, UINT code = BN_CLICKED);

    // QDialog: accept and reject go through OnOK and OnCancel.
    void accept() override;
    void reject() override;
    void done(int result) override;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class ZtPreTranslateFilter;
    UINT m_templateId = 0;
    bool m_child = false;
    bool m_preTranslateAll = false;
    bool m_inModal = false;
    bool m_keepDialogManagerOut = false;
    int m_callDepth = 0;
    int m_result = 0;
    std::map<std::pair<UINT, UINT>, std::function<void()>> m_commands;
};
