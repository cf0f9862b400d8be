/*
 * Implements the base page of a wizard-like host. The page is a dialog laid out as a bold title, a
 * help line, a body widget and a right-aligned row of undo, apply, finish and cancel buttons. Most
 * callbacks do nothing in this base. Finish and Next run Apply and close through the host unless
 * Apply recorded a failure, while Cancel reverts the page's undo records and stops. A lock count,
 * changeable from any thread, disables the page's widgets while it is above zero, and key
 * filtering decides which keys stay with text fields.
 */
#include "ZtPage.h"

#include <memory>

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include "CButtonEx.h"
#include "ZtMainPage.h"
#include "ZtResources.h"
#include "ZtThreadHandoff.h"

ZT_IMPLEMENT_DYNAMIC(ZtPage, ZtDialog)

ZtPage::ZtPage() : ZtDialog(0, nullptr)
{
    SetChildDialog(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    // Title and help start hidden; LoadTitle and LoadHelpString show them only when their text is
    // not empty.
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    m_title->setFont(bold);
    m_title->setObjectName("pageTitle");
    m_title->hide();
    m_help = new QLabel(this);
    m_help->setWordWrap(true);
    m_help->setObjectName("pageHelp");
    m_help->setStyleSheet("color: #555555;");
    m_help->hide();
    m_body = new QWidget(this);
    m_body->setObjectName("pageBody");
    // The stretch goes in first, so the buttons that SetButtonType adds later line up on the
    // right.
    m_buttonRow = new QHBoxLayout;
    m_buttonRow->addStretch(1);
    layout->addWidget(m_title);
    layout->addWidget(m_help);
    layout->addWidget(m_body, 1);
    layout->addLayout(m_buttonRow);
    SetButtonType(BUTTON_DEFAULT);
}

ZtPage::~ZtPage() = default;

// ---------------------------------------------------------------- callbacks (base: nothing)

void ZtPage::LButtonDownCallback(UINT, const QPoint&) {}
void ZtPage::LButtonUpCallback(UINT, const QPoint&) {}
void ZtPage::RButtonUpCallback(UINT, const QPoint&) {}
void ZtPage::MouseMoveCallback(UINT, const QPoint&) {}
void ZtPage::OnLButtonDblClkCallback(UINT, const QPoint&) {}
void ZtPage::MButtonDownCallback(UINT, QPoint) {}
void ZtPage::MButtonUpCallback(UINT, QPoint) {}
void ZtPage::EscapeCallback() {}
void ZtPage::SpaceCallback() {}
void ZtPage::HighLightObjectCallback(ZtObject*) {}
void ZtPage::DoSelect(ZtObject*) {}
void ZtPage::UndoCallback() { Undo(); }
// Undo takes back only the newest record. UndoCallback, the undo button and both Revert helpers
// all go through it.
void ZtPage::Undo() { m_undo.UndoNewest(); }
void ZtPage::Draw() {}
void ZtPage::UseDlgData(double) {}
void ZtPage::ZoomImgCallback(bool, QPoint) {}
void ZtPage::ChangeEntityVisibleCallback(const std::vector<ZtEntity*>&) {}
int ZtPage::GetCurrentStep() const { return 0; }
std::vector<ZtTooth*> ZtPage::GetCancelExTeethList() { return {}; }
ZtScheme* ZtPage::GetCurrentScheme() { return nullptr; }
void ZtPage::Apply() {}
ZtRuntimeClass* ZtPage::GetNextPage() const { return nullptr; }
ZtRuntimeClass* ZtPage::GetPreviousPage() const { return nullptr; }
void ZtPage::ModifyConfiguration() {}
void ZtPage::RelocateChildWindows() {}
bool ZtPage::AboutToSave(bool) { return true; }

// ---------------------------------------------------------------- lock

void ZtPage::Lock()
{
    // The count may change on any thread, but the widgets are touched only on the user-interface
    // thread, either directly or through a queued call.
    ++m_lockCount;
    if (IsUiThread())
        ApplyLockState();
    else
        QueueLockState();
}

void ZtPage::UnLock()
{
    // Decrements without going below zero. compare_exchange_weak reloads n when another thread
    // changed the count, and the loop stops at 0, so an extra UnLock leaves the count as it is.
    int n = m_lockCount.load();
    while (n > 0 && !m_lockCount.compare_exchange_weak(n, n - 1)) {}
    if (IsUiThread())
        ApplyLockState();
    else
        QueueLockState();
}

void ZtPage::QueueLockState()
{
    ZtHandOver(&zthandoff::uiQueue);
    // The queued call reads IsLocked when it runs, not when it was queued, so several queued calls
    // all settle on the count at that moment.
    QMetaObject::invokeMethod(
        this,
        [this] {
            ZtTakeOver(&zthandoff::uiQueue);
            ApplyLockState();
        },
        Qt::QueuedConnection);
}

// While locked, the page's own widgets are disabled; on unlocking the ones
// that were enabled before come back.
void ZtPage::ApplyLockState()
{
    const bool locked = IsLocked();
    // Widgets are collected only on the first locked pass, so a second Lock does not overwrite the
    // record of widgets it already disabled. Only direct children that are not windows and are
    // enabled at that moment are taken; a widget that was already disabled stays disabled after
    // unlocking.
    if (locked && m_lockedWidgets.empty())
    {
        for (QObject* o : children())
        {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && !w->isWindow() && w->isEnabled())
            {
                m_lockedWidgets.emplace_back(w);
                w->setEnabled(false);
            }
        }
    }
    else if (!locked && !m_lockedWidgets.empty())
    {
        for (auto& w : m_lockedWidgets)
            if (w) w->setEnabled(true);
        m_lockedWidgets.clear();
    }
}

// ---------------------------------------------------------------- page base

bool ZtPage::Cancel()
{
    // A locked page refuses, and OnCancel then leaves it open.
    if (IsLocked()) return false;
    CallScope scope(this);
    // The sealed records wait apart while the page reverts its own (a
    // revert that clears the stack must not lose them).
    std::vector<ZtUndoData*> sealed = m_undo.TakeSealed();
    RevertAll();
    // After the page's own revert, sealed records are undone from the back of the taken list to
    // the front. Each one passes to a unique_ptr and is deleted once undone.
    for (auto it = sealed.rbegin(); it != sealed.rend(); ++it)
    {
        std::unique_ptr<ZtUndoData> record(*it);
        *it = nullptr;
        record->Undo();
    }
    return true;
}

void ZtPage::LoadTitle(UINT titleId, UINT)
{
    // The second id is unused. The text also becomes the window title, even when it is empty.
    const QString text = QString::fromStdString(ZtStringTable::Load(titleId));
    m_title->setText(text);
    m_title->setVisible(!text.isEmpty());
    setWindowTitle(text);
}

void ZtPage::LoadHelpString(UINT helpId)
{
    const QString text = QString::fromStdString(ZtStringTable::Load(helpId));
    m_help->setText(text);
    m_help->setVisible(!text.isEmpty());
}

QString ZtPage::GetTitleText() const { return m_title->text(); }
QString ZtPage::GetHelpText() const { return m_help->text(); }

void ZtPage::SetButtonType(int type)
{
    // Each button is created the first time this runs and appended to the row in this order. Later
    // calls only show or hide it by its bit in type.
    m_buttonType = type;
    struct ButtonDef
    {
        CButtonEx** button;
        int flag;
        UINT id;
        const char* text;
    };
    const ButtonDef buttons[] = {
        {&m_undoButton, BUTTON_UNDO, ZTPAGE_ID_UNDO, "撤销"},
        {&m_applyButton, BUTTON_APPLY, ZTPAGE_ID_APPLY, "应用"},
        {&m_finishButton, BUTTON_FINISH, ZTPAGE_ID_FINISH, "完成"},
        {&m_cancelButton, BUTTON_CANCEL, ZTPAGE_ID_CANCEL, "取消"},
    };
    for (const ButtonDef& s : buttons)
    {
        if (!*s.button)
        {
            *s.button = new CButtonEx(this, s.id, QString::fromUtf8(s.text));
            m_buttonRow->addWidget(*s.button);
        }
        (*s.button)->setVisible((type & s.flag) != 0);
    }
    // The undo and apply commands do nothing while the page is locked.
    SetCommandHandler(ZTPAGE_ID_UNDO, [this] {
        if (!IsLocked()) Undo();
    });
    SetCommandHandler(ZTPAGE_ID_APPLY, [this] {
        if (!IsLocked()) RunApply();
    });
}

void ZtPage::EnableActionButton(bool enable)
{
    if (m_finishButton) m_finishButton->setEnabled(enable);
}

BOOL ZtPage::OnInitDialog() { return ZtDialog::OnInitDialog(); }

void ZtPage::RunApply()
{
    // Cleared before Apply, so OnOK and Next see only a failure recorded by this Apply.
    m_nApplyFailed = 0;
    CallScope scope(this);
    Apply();
}

// Finish: Apply, and unless it failed the host closes the page (the wizard
// goes on).
void ZtPage::OnOK()
{
    if (IsLocked()) return;
    CallScope scope(this);
    RunApply();
    if (!m_nApplyFailed) CloseThroughHost(CLOSE_PAGE);
}

// Cancel: the page takes back its changes and closes without going on.
void ZtPage::OnCancel()
{
    CallScope scope(this);
    if (Cancel()) CloseThroughHost(FINISH_STOP);
}

void ZtPage::Next()
{
    if (IsLocked()) return;
    CallScope scope(this);
    RunApply();
    if (!m_nApplyFailed) CloseThroughHost(FINISH_CONTINUE);
}

// Without a host (a page shown on its own) the page just ends its window.
void ZtPage::CloseThroughHost(CloseKind how)
{
    // CLOSE_PAGE asks the host to close the page. FINISH_STOP gives PageFinished(0) and
    // FINISH_CONTINUE gives PageFinished(1).
    if (!m_pMainWnd)
        DestroyWindow();
    else if (how == CLOSE_PAGE)
        m_pMainWnd->ClosePage();
    else
        m_pMainWnd->PageFinished(how == FINISH_CONTINUE ? 1 : 0);
}

void ZtPage::Previous()
{
    CallScope scope(this);
    // Nothing happens unless there is both a previous page and a host; unlike Next, a lock does
    // not stop it.
    if (ZtRuntimeClass* prev = GetPreviousPage(); prev && m_pMainWnd) m_pMainWnd->SwitchPage(prev);
}

void ZtPage::RevertUndoOncePerRecord()
{
    // Undo runs as many times as there were records at the start, even if some call leaves the
    // stack unchanged.
    const std::size_t n = m_undo.Size();
    for (std::size_t i = 0; i < n; ++i) Undo();
}

void ZtPage::RevertUndoUntilEmpty()
{
    while (!m_undo.Empty())
    {
        const std::size_t before = m_undo.Size();
        Undo();
        if (m_undo.Size() >= before) break;  // an Undo that takes nothing off would loop for ever
    }
}

namespace {

// A widget that takes typed text (and so Space, Escape and its own undo).
bool IsTextField(const QObject* o)
{
    if (qobject_cast<const QLineEdit*>(o) || qobject_cast<const QAbstractSpinBox*>(o) ||
        qobject_cast<const QTextEdit*>(o) || qobject_cast<const QPlainTextEdit*>(o))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(o);
    return combo && combo->isEditable();
}

}  // namespace

bool ZtPage::IsPageCallbackKey(const MSG& msg)
{
    // Escape, Space, Ctrl+Z and Ctrl+F11 keydowns count here, except when the key's target or a
    // parent up to and including its window is a text field, which keeps those keys.
    if (msg.message != WM_KEYDOWN) return false;
    const auto* key = dynamic_cast<const QKeyEvent*>(msg.event);
    const bool ctrl = key && key->modifiers().testFlag(Qt::ControlModifier);
    const bool callbackKey = msg.wParam == VK_ESCAPE || msg.wParam == VK_SPACE ||
                             (ctrl && (msg.wParam == 'Z' || msg.wParam == VK_F11));
    if (!callbackKey) return false;
    for (const QObject* o = msg.target; o; o = o->parent())
    {
        if (IsTextField(o)) return false;
        if (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow()) break;
    }
    return true;
}

BOOL ZtPage::PreTranslateKeys(MSG* msg, bool allKeys)
{
    // Escape, Space and undo go on to the main window, which hands them to
    // this page's callbacks.
    if (msg && IsPageCallbackKey(*msg)) return FALSE;
    // An Escape in a text field reaches this point and is dispatched to the field, and with
    // allKeys every other keydown is dispatched too. Dispatched keys are reported as handled
    // (TRUE).
    if (msg && msg->message == WM_KEYDOWN &&
        (allKeys || msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
    {
        DispatchToTarget(msg);
        return TRUE;
    }
    return ZtDialog::PreTranslateMessage(msg);
}
