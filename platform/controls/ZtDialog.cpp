/*
 * A dialog base on QDialog with numbered controls and Windows-style message routing. Control
 * numbers live in a widget property; GetDlgItem-style calls find them through ZtCtrl. One event
 * filter on the application turns input events into MSG records and offers them to
 * PreTranslateMessage, first of the dialogs enclosing the target, innermost first, then of dialogs
 * registered with SetPreTranslateAll; a TRUE answer swallows the event. Create marks the window
 * present and runs OnInitDialog, DoModal creates when needed, runs exec and then DestroyWindow,
 * and WM_COMMAND goes through OnMessage to OnCommand, which tries the registered handlers before
 * the IDOK and IDCANCEL defaults.
 */
#include "ZtDialog.h"

#include <algorithm>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWheelEvent>

#include "ZtKeyState.h"
#include "ZtThreadHandoff.h"

// ---------------------------------------------------------------- control numbers

void ZtCtrl::SetId(QWidget* widget, int id)
{
    if (!widget) return;
    // The number is kept in the dynamic property "ctrlId"; an unnamed widget also gets a name, so
    // id 1001 gives "ctl1001".
    widget->setProperty("ctrlId", id);
    if (widget->objectName().isEmpty()) widget->setObjectName(QStringLiteral("ctl%1").arg(id));
}

int ZtCtrl::GetId(const QWidget* widget)
{
    if (!widget) return 0;
    const QVariant v = widget->property("ctrlId");
    // A widget without the property reads 0, the same as number 0.
    return v.isValid() ? v.toInt() : 0;
}

QWidget* ZtCtrl::Find(const QWidget* root, int id)
{
    if (!root) return nullptr;
    // The root is checked first; findChildren then searches the whole subtree, and with duplicate
    // numbers the first widget it lists wins.
    if (GetId(root) == id) return const_cast<QWidget*>(root);
    for (QWidget* w : root->findChildren<QWidget*>())
        if (GetId(w) == id) return w;
    return nullptr;
}

// ---------------------------------------------------------------- pre-translation

namespace {
// Set while DispatchToTarget hands a message on: the dialogs keep Enter,
// Escape and Tab to themselves out of it.
thread_local bool t_keepDialogManagerOut = false;

// Identifies one input event across the copies Qt hands to the parents of
// its first receiver, so that a message is pre-translated once.
struct Fingerprint
{
    QEvent::Type type = QEvent::None;
    quint64 timestamp = 0;
    int key = 0;
    QPointF global;
    bool operator==(const Fingerprint& o) const
    {
        // All four fields must match; keys carry no position and mouse events no key, so those
        // stay at their defaults.
        return type == o.type && timestamp == o.timestamp && key == o.key && global == o.global;
    }
};

bool IsTranslated(QEvent::Type t)
{
    switch (t)
    {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    // Leave is translated too; every other event type passes the filter untouched.
    case QEvent::Leave: return true;
    default: return false;
    }
}

UINT ButtonMessage(QEvent::Type t, Qt::MouseButton b)
{
    const bool down = t == QEvent::MouseButtonPress;
    const bool dbl = t == QEvent::MouseButtonDblClick;
    switch (b)
    {
    case Qt::LeftButton: return dbl ? WM_LBUTTONDBLCLK : down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    // Only the left button has a double-click message; right and middle double clicks become down
    // messages, and other buttons give WM_NULL.
    case Qt::RightButton: return down || dbl ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case Qt::MiddleButton: return down || dbl ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default: return WM_NULL;
    }
}

// The message form of a Qt input event.
MSG Translate(QObject* target, QEvent* e)
{
    // hwnd is filled in per dialog by the filter.
    MSG msg;
    msg.target = target;
    msg.event = e;
    switch (e->type())
    {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool alt = k->modifiers().testFlag(Qt::AltModifier);
        // A key with Alt held becomes a system key message.
        if (e->type() == QEvent::KeyPress)
            msg.message = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
        else
            msg.message = alt ? WM_SYSKEYUP : WM_KEYUP;
        msg.wParam = ZtKeyState::VirtualKey(k->key());
        // A repeat count of 1 in the low bits and bit 30 set for an auto-repeated key, as in
        // Windows key messages.
        msg.lParam = 1 | (k->isAutoRepeat() ? (LPARAM(1) << 30) : 0);
        msg.pt = QCursor::pos();
        break;
    }
    case QEvent::Wheel:
    {
        auto* w = static_cast<QWheelEvent*>(e);
        msg.message = WM_MOUSEWHEEL;
        const int delta = w->angleDelta().y();
        // The delta goes into the high word as 16 bits: -120 becomes 0xFF88.
        msg.wParam = MAKEWPARAM(ZtKeyState::MouseFlags(w->buttons(), w->modifiers()), unsigned(delta & 0xFFFF));
        msg.pt = w->globalPosition().toPoint();
        // Wheel coordinates are screen coordinates, while the mouse messages below carry widget
        // coordinates.
        msg.lParam = MAKELPARAM(unsigned(msg.pt.x()), unsigned(msg.pt.y()));
        break;
    }
    case QEvent::Leave:
        msg.message = WM_MOUSELEAVE;
        msg.pt = QCursor::pos();
        break;
    default:
    {
        // The remaining translated types are all mouse events.
        auto* m = static_cast<QMouseEvent*>(e);
        msg.message = e->type() == QEvent::MouseMove ? WM_MOUSEMOVE : ButtonMessage(e->type(), m->button());
        msg.wParam = ZtKeyState::MouseFlags(m->buttons(), m->modifiers());
        const QPoint p = m->position().toPoint();
        msg.lParam = MAKELPARAM(unsigned(p.x()), unsigned(p.y()));
        msg.pt = m->globalPosition().toPoint();
        break;
    }
    }
    return msg;
}

Fingerprint FingerprintOf(QEvent* e)
{
    Fingerprint f;
    f.type = e->type();
    if (auto* in = dynamic_cast<QInputEvent*>(e)) f.timestamp = in->timestamp();
    // The auto-repeat flag is folded into the key so that a repeat differs from the first press
    // with the same timestamp.
    if (auto* k = dynamic_cast<QKeyEvent*>(e)) f.key = k->key() ^ (k->isAutoRepeat() ? 0x40000000 : 0);
    // Key events are not single-point events, so their position stays at zero.
    if (auto* s = dynamic_cast<QSinglePointEvent*>(e)) f.global = s->globalPosition();
    return f;
}
}  // namespace

// One filter on the application hands input events to the PreTranslateMessage
// of the dialogs that hold their target, innermost first, and then to the
// dialogs that see every message of the thread.
class ZtPreTranslateFilter : public QObject
{
public:
    static ZtPreTranslateFilter* Instance()
    {
        // Parented to the application, the filter dies with it and the QPointer goes null; a later
        // application gets a new one, and with no application the result is nullptr.
        static QPointer<ZtPreTranslateFilter> filter;
        QCoreApplication* app = QCoreApplication::instance();
        if (!filter && app)
        {
            filter = new ZtPreTranslateFilter;
            filter->setParent(app);
            app->installEventFilter(filter);
        }
        return filter.data();
    }

    void AddAll(ZtDialog* d)
    {
        // A dialog is listed once, however often it registers.
        if (std::find(m_all.begin(), m_all.end(), d) == m_all.end()) m_all.push_back(d);
    }
    void RemoveAll(ZtDialog* d) { m_all.erase(std::remove(m_all.begin(), m_all.end(), d), m_all.end()); }

    // The event DispatchToTarget is resending; the filter lets that exact event through.
    QEvent* m_bypass = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Every event reaches the user-interface thread here first; those
        // posted from other threads came through its queue.
        ZtTakeOver(&zthandoff::uiQueue);
        // Receivers that are not widgets pass untouched.
        if (e == m_bypass || !IsTranslated(e->type()) || !watched->isWidgetType()) return false;
        auto* target = static_cast<QWidget*>(watched);
        if (e->type() != QEvent::Leave)
        {
            // Qt hands an event its first receiver did not take to that
            // receiver's parents (keys as the same event, mouse events as
            // copies): those are the same message, pre-translated once.
            const Fingerprint f = FingerprintOf(e);
            // A key press a line edit ignores goes on to its parent with the same fingerprint;
            // since that parent holds the last receiver, it is skipped. Leave events are excluded
            // because each widget left gets its own.
            if (m_lastReceiver && m_lastReceiver != target && f == m_last && target->isAncestorOf(m_lastReceiver))
                return false;
            m_last = f;
            m_lastReceiver = target;
        }

        // The dialogs holding the target, up to its window. All of them stay
        // busy until the message has been pre-translated.
        std::vector<QPointer<ZtDialog>> chain;
        // The walk stops at the target's window, so dialogs in other windows are not asked here.
        for (QWidget* w = target; w; w = w->parentWidget())
        {
            if (auto* d = dynamic_cast<ZtDialog*>(w)) chain.emplace_back(d);
            if (w->isWindow()) break;
        }
        std::vector<std::unique_ptr<ZtDialog::CallScope>> busy;
        // The scopes stay open until the filter returns, through every PreTranslateMessage call.
        for (auto& d : chain) busy.push_back(std::make_unique<ZtDialog::CallScope>(d.data()));

        MSG msg = Translate(watched, e);
        for (auto& d : chain)
        {
            // A dialog deleted by an earlier handler reads null and is skipped.
            if (!d) continue;
            msg.hwnd = d->GetSafeHwnd();
            // Returning true from the filter stops Qt from delivering the event at all.
            if (d->PreTranslateMessage(&msg)) return true;
        }
        QWidget* modal = QApplication::activeModalWidget();
        // A copy, since a PreTranslateMessage may register or unregister dialogs while the loop
        // runs.
        const std::vector<ZtDialog*> all = m_all;
        for (ZtDialog* d : all)
        {
            if (std::find(m_all.begin(), m_all.end(), d) == m_all.end()) continue;  // gone meanwhile
            bool seen = false;
            for (auto& c : chain) seen = seen || c.data() == d;
            // Dialogs already asked are skipped; while a modal widget is up only that widget, if
            // registered, gets this pass.
            if (seen || (modal && modal != d)) continue;
            ZtDialog::CallScope scope(d);
            msg.hwnd = d->GetSafeHwnd();
            if (d->PreTranslateMessage(&msg)) return true;
        }
        return false;
    }

private:
    Fingerprint m_last;
    QPointer<QWidget> m_lastReceiver;
    std::vector<ZtDialog*> m_all;
};

// ---------------------------------------------------------------- ZtDialog

ZT_IMPLEMENT_DYNAMIC(ZtDialog, ZtDynObject)

ZtDialog::ZtDialog(UINT templateId, QWidget* parent) : QDialog(parent), m_templateId(templateId)
{
    // There is no window until Create or DoModal.
    SetHasWindow(false);
    setProperty("templateId", templateId);
    // Makes sure the filter exists once an application does.
    ZtPreTranslateFilter::Instance();
}

ZtDialog::~ZtDialog()
{
    // Unregisters so the filter never calls a deleted dialog.
    if (auto* f = ZtPreTranslateFilter::Instance()) f->RemoveAll(this);
    SetHasWindow(false);
}

BOOL ZtDialog::Create(UINT templateId, QWidget* parent)
{
    // A second Create fails and leaves the first one's state.
    if (HasWindow()) return FALSE;
    m_templateId = templateId;
    setProperty("templateId", templateId);
    if (objectName().isEmpty()) setObjectName(QStringLiteral("dlg%1").arg(templateId));
    // A child dialog with a parent becomes a plain widget inside it; otherwise it is a dialog
    // window.
    const Qt::WindowFlags flags = (m_child && parent) ? Qt::WindowFlags(Qt::Widget) : Qt::WindowFlags(Qt::Dialog);
    // setParent hides a widget, so it is called only when parent or flags change.
    if (parent != parentWidget() || windowFlags() != flags) setParent(parent, flags);
    SetHasWindow(true);
    CallScope scope(this);
    // OnInitDialog runs with the window already marked present.
    OnInitDialog();
    return TRUE;
}

int ZtDialog::DoModal()
{
    if (!HasWindow())
    {
        // A modal dialog is never a child.
        m_child = false;
        Create(m_templateId, parentWidget());
    }
    // A dialog created earlier as a child is turned into a dialog window for exec.
    if (!isWindow()) setParent(parentWidget(), Qt::Dialog);
    m_inModal = true;
    const int r = exec();
    m_inModal = false;
    m_result = r;
    // m_inModal is already false, so DestroyWindow hides rather than ending exec again.
    DestroyWindow();
    return r;
}

void ZtDialog::EndDialog(int result) { done(result); }

void ZtDialog::done(int result)
{
    // Kept so DestroyWindow can end a running exec with it.
    m_result = result;
    QDialog::done(result);
}

BOOL ZtDialog::DestroyWindow()
{
    if (!HasWindow()) return FALSE;
    {
        CallScope scope(this);
        OnDestroy();
    }
    SetHasWindow(false);
    // Destroying during exec ends the loop with the last result.
    if (m_inModal)
        QDialog::done(m_result);
    else
        hide();
    return TRUE;
}

BOOL ZtDialog::OnInitDialog()
{
    // The controls are filled from the dialog's data before it shows.
    UpdateData(FALSE);
    return TRUE;
}

BOOL ZtDialog::UpdateData(BOOL saveAndValidate)
{
    DoDataExchange(saveAndValidate != FALSE);
    return TRUE;
}

void ZtDialog::OnOK()
{
    // The controls' values are taken into the dialog's data before it closes.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void ZtDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL ZtDialog::PreTranslateMessage(MSG*) { return FALSE; }

BOOL ZtDialog::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    auto it = m_commands.find({id, code});
    if (it != m_commands.end())
    {
        // A copy, since a handler that replaces its own entry would otherwise destroy the function
        // while it runs.
        std::function<void()> handler = it->second;  // a handler may replace itself
        handler();
        return TRUE;
    }
    // The defaults apply only when no handler is registered for IDOK or IDCANCEL with BN_CLICKED.
    if (code == BN_CLICKED && id == UINT(IDOK))
    {
        OnOK();
        return TRUE;
    }
    if (code == BN_CLICKED && id == UINT(IDCANCEL))
    {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

LRESULT ZtDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    CallScope scope(this);
    switch (message)
    {
    case WM_COMMAND: return OnCommand(wParam, lParam);
    case WM_CLOSE:
        // Without a WM_CLOSE handler, closing acts as Cancel.
        if (!HasMessageHandler(WM_CLOSE))
        {
            OnCancel();
            return 0;
        }
        break;
    default: break;
    }
    return ZtMsgTarget::OnMessage(message, wParam, lParam);
}

void ZtDialog::SetCommandHandler(UINT id, std::function<void()> handler, UINT code)
{
    // An empty handler removes the entry for that id and code.
    if (handler)
        m_commands[{id, code}] = std::move(handler);
    else
        m_commands.erase({id, code});
}

bool ZtDialog::HasCommandHandler(UINT id, UINT code) const { return m_commands.count({id, code}) != 0; }

void ZtDialog::BindButton(QAbstractButton* button, UINT id)
{
    if (!button) return;
    ZtCtrl::SetId(button, int(id));
    // The button is the connection's context, so the connection ends when the button is destroyed.
    QObject::connect(button, &QAbstractButton::clicked, button, [button] { NotifyParent(button, BN_CLICKED); });
}

namespace {
void SetButtonChecked(QAbstractButton* b, bool check)
{
    if (b->isChecked() == check) return;
    // An auto-exclusive button cannot be unchecked directly, so exclusivity is turned off around
    // the change.
    const bool exclusive = b->autoExclusive();
    if (exclusive) b->setAutoExclusive(false);
    b->setChecked(check);
    if (exclusive) b->setAutoExclusive(true);
}
}  // namespace

void ZtDialog::CheckRadioButton(int firstId, int lastId, int checkId)
{
    // The range is inclusive and missing ids are skipped; a checkId outside it unchecks every
    // button in the range.
    for (int id = firstId; id <= lastId; ++id)
        if (auto* b = GetDlgItemAs<QAbstractButton>(id)) SetButtonChecked(b, id == checkId);
}

UINT ZtDialog::IsDlgButtonChecked(int id) const
{
    auto* b = GetDlgItemAs<QAbstractButton>(id);
    // A missing control reads as unchecked.
    return b && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void ZtDialog::CheckDlgButton(int id, UINT check)
{
    if (auto* b = GetDlgItemAs<QAbstractButton>(id)) SetButtonChecked(b, check != BST_UNCHECKED);
}

void ZtDialog::SetDlgItemText(int id, const QString& text)
{
    QWidget* w = GetDlgItem(id);
    // Tried in this order: line edit, label, button, group box; any other widget gets its window
    // title set.
    if (auto* e = dynamic_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* l = dynamic_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* b = dynamic_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* g = dynamic_cast<QGroupBox*>(w))
        g->setTitle(text);
    else if (w)
        w->setWindowTitle(text);
}

QString ZtDialog::GetDlgItemText(int id) const
{
    QWidget* w = GetDlgItem(id);
    if (auto* e = dynamic_cast<QLineEdit*>(w)) return e->text();
    if (auto* l = dynamic_cast<QLabel*>(w)) return l->text();
    if (auto* b = dynamic_cast<QAbstractButton*>(w)) return b->text();
    if (auto* g = dynamic_cast<QGroupBox*>(w)) return g->title();
    return w ? w->windowTitle() : QString();
}

void ZtDialog::EnableDlgItem(int id, bool enable)
{
    if (QWidget* w = GetDlgItem(id)) w->setEnabled(enable);
}

void ZtDialog::ShowDlgItem(int id, bool show)
{
    if (QWidget* w = GetDlgItem(id)) w->setVisible(show);
}

void ZtDialog::DispatchToTarget(MSG* msg)
{
    if (!msg || !msg->target || !msg->event) return;
    auto* filter = ZtPreTranslateFilter::Instance();
    QEvent* oldBypass = filter ? filter->m_bypass : nullptr;
    const bool oldKeep = t_keepDialogManagerOut;
    // Marks the event so the filter passes it; the old values are restored afterwards, so nested
    // calls work.
    if (filter) filter->m_bypass = msg->event;
    // The dialogs' keyPressEvent and focusNextPrevChild stand aside, so Enter, Escape and Tab
    // reach only the target.
    t_keepDialogManagerOut = true;
    // The event may have been ignored on its first trip; it starts accepted again before it is
    // resent.
    msg->event->setAccepted(true);
    QCoreApplication::sendEvent(msg->target, msg->event);
    t_keepDialogManagerOut = oldKeep;
    if (filter) filter->m_bypass = oldBypass;
}

void ZtDialog::SetPreTranslateAll(bool all)
{
    m_preTranslateAll = all;
    if (auto* f = ZtPreTranslateFilter::Instance())
    {
        if (all)
            f->AddAll(this);
        else
            f->RemoveAll(this);
    }
}

ZtDialog* ZtDialog::DialogOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* d = dynamic_cast<ZtDialog*>(const_cast<QWidget*>(w))) return d;
    return nullptr;
}

LRESULT ZtDialog::NotifyParent(QWidget* control, UINT code)
{
    if (!control) return 0;
    // The search starts at the parent, so a control that is itself a dialog reports to the dialog
    // around it.
    ZtDialog* d = DialogOf(control->parentWidget());
    if (!d) return 0;
    // wParam carries number (low word) and notification code (high word), lParam the control's
    // pointer.
    return SendMessage(d, WM_COMMAND, MAKEWPARAM(unsigned(ZtCtrl::GetId(control)), code),
                       LPARAM(reinterpret_cast<std::intptr_t>(control)));
}

// Qt's own accept and reject go through OnOK and OnCancel, so overrides of those see every close.
void ZtDialog::accept() { OnOK(); }
void ZtDialog::reject() { OnCancel(); }

bool ZtDialog::event(QEvent* e)
{
    // Handling DeferredDelete deletes the dialog, so no scope is opened on it.
    if (e->type() == QEvent::DeferredDelete) return QDialog::event(e);
    CallScope scope(this);
    return QDialog::event(e);
}

void ZtDialog::keyPressEvent(QKeyEvent* e)
{
    if (t_keepDialogManagerOut)
    {
        // Accepted, so the key does not travel on to parent widgets either.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool ZtDialog::focusNextPrevChild(bool next)
{
    // Claims Tab as handled without moving focus.
    if (t_keepDialogManagerOut) return true;
    return QDialog::focusNextPrevChild(next);
}
