/*
 * Carries window-style messages over Qt events. Each ZtMsgTarget gets a numeric handle from a
 * process-wide registry that maps handles to targets and back under one mutex. Posted messages and
 * cross-thread calls become custom events for one Router on the application's thread. The router
 * looks the handle up again on delivery. Each post is preceded by ZtHandOver and each delivery
 * begins with ZtTakeOver on the same queue.
 */
#include "ZtMessageRouter.h"

#include <future>
#include <mutex>
#include <unordered_map>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>

#include "ZtThreadHandoff.h"

namespace {

struct Registry
{
    std::mutex mutex;
    std::unordered_map<HWND, ZtMsgTarget*> byHandle;
    std::unordered_map<const ZtMsgTarget*, HWND> byTarget;
    // Handles start at 1 and only grow: 0 never names a target, and a destroyed target's handle is
    // never handed out again.
    HWND next = 1;
};

Registry& Reg()
{
    static Registry* reg = new Registry;  // outlives every static target
    return *reg;
}

// registerEventType gives each event kind its own type number, so these events do not collide with
// other custom events.
const QEvent::Type kPostedMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A call made on the user-interface thread for another thread (which may
// wait for it): the event carries the call, filled before it is posted.
class CallEvent : public QEvent
{
public:
    explicit CallEvent(std::function<void()> f) : QEvent(kCallEvent), fn(std::move(f)) {}
    std::function<void()> fn;
    std::promise<bool> ran;
};

class PostedMessageEvent : public QEvent
{
public:
    PostedMessageEvent(HWND h, UINT m, WPARAM w, LPARAM l)
        : QEvent(kPostedMessageEvent), hwnd(h), message(m), wParam(w), lParam(l)
    {
    }
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Lives on the user-interface thread and hands posted messages to their targets.
class Router : public QObject
{
public:
    void customEvent(QEvent* event) override
    {
        ZtTakeOver(&zthandoff::uiQueue);
        if (event->type() == kCallEvent) {
            auto* call = static_cast<CallEvent*>(event);
            call->fn();
            // Setting the promise releases the thread waiting in ZtRunOnUiThread. An event deleted
            // unrun destroys the promise unset, and the waiter gets a future_error instead.
            call->ran.set_value(true);
            return;
        }
        if (event->type() != kPostedMessageEvent) return;
        auto* e = static_cast<PostedMessageEvent*>(event);
        // The lookup happens at delivery, not at post time, so a message to a target destroyed in
        // between is dropped.
        if (ZtMsgTarget* target = ZtMsgTarget::FromHandle(e->hwnd))
            target->OnMessage(e->message, e->wParam, e->lParam);
    }
};

std::mutex g_routerMutex;
QPointer<Router> g_router;

// The router of the running application, made on first use; nullptr without one.
Router* GetRouter()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    std::lock_guard<std::mutex> lock(g_routerMutex);
    if (!g_router)
    {
        auto* router = new Router;
        // The router can be created from any thread, so it is moved to the application's thread
        // for its events to be handled there.
        if (router->thread() != app->thread()) router->moveToThread(app->thread());
        // The router is deleted with the application object; g_router, a QPointer, then reads
        // null.
        QObject::connect(app, &QObject::destroyed, router, [router] { delete router; }, Qt::DirectConnection);
        g_router = router;
    }
    return g_router.data();
}

}  // namespace

bool IsUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

ZtMsgTarget::ZtMsgTarget()
{
    // The router is created as soon as the first target exists.
    GetRouter();
    Registry& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    m_hwnd = reg.next++;
    reg.byHandle[m_hwnd] = this;
    reg.byTarget[this] = m_hwnd;
}

ZtMsgTarget::~ZtMsgTarget()
{
    Registry& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    reg.byHandle.erase(m_hwnd);
    reg.byTarget.erase(this);
}

LRESULT ZtMsgTarget::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    auto it = m_handlers.find(message);
    if (it == m_handlers.end()) return 0;
    Handler handler = it->second;  // a handler may replace itself
    return handler(wParam, lParam);
}

void ZtMsgTarget::SetMessageHandler(UINT message, Handler handler)
{
    if (handler)
        m_handlers[message] = std::move(handler);
    else
        m_handlers.erase(message);
}

bool ZtMsgTarget::HasMessageHandler(UINT message) const { return m_handlers.count(message) != 0; }

ZtMsgTarget* ZtMsgTarget::FromHandle(HWND hwnd)
{
    Registry& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto it = reg.byHandle.find(hwnd);
    return it == reg.byHandle.end() ? nullptr : it->second;
}

bool ZtMsgTarget::IsAlive(const ZtMsgTarget* target)
{
    if (!target) return false;
    Registry& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    return reg.byTarget.count(target) != 0;
}

bool IsWindow(HWND hwnd)
{
    Registry& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto it = reg.byHandle.find(hwnd);
    // Lookup and HasWindow run under the registry mutex, which the destructor also takes before
    // unregistering, so the target's base part is still present when read.
    return it != reg.byHandle.end() && it->second->HasWindow();
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    {
        Registry& reg = Reg();
        std::lock_guard<std::mutex> lock(reg.mutex);
        // This refuses only handles already gone; a target that goes before delivery is dropped by
        // the router.
        if (!reg.byHandle.count(hwnd)) return FALSE;
    }
    Router* router = GetRouter();
    if (!router) return FALSE;
    auto* event = new PostedMessageEvent(hwnd, message, wParam, lParam);
    ZtHandOver(&zthandoff::uiQueue);
    QCoreApplication::postEvent(router, event);
    return TRUE;
}

BOOL PostMessage(const ZtMsgTarget* target, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!target) return FALSE;
    return PostMessage(target->GetSafeHwnd(), message, wParam, lParam);
}

void ZtCallReceiver::customEvent(QEvent* event)
{
    ZtTakeOver(&zthandoff::uiQueue);
    if (event->type() != kCallEvent) return;
    auto* call = static_cast<CallEvent*>(event);
    // No promise is set here; nobody waits on a posted call.
    call->fn();
}

void ZtPostCall(ZtCallReceiver* receiver, std::function<void()> fn)
{
    if (!receiver) return;
    auto* call = new CallEvent(std::move(fn));
    ZtHandOver(&zthandoff::uiQueue);
    QCoreApplication::postEvent(receiver, call);
}

bool ZtRunOnUiThread(const std::function<void()>& fn)
{
    if (IsUiThread()) {
        fn();
        return true;
    }
    Router* router = GetRouter();
    if (!router) return false;
    auto* call = new CallEvent(fn);
    std::future<bool> ran = call->ran.get_future();
    ZtHandOver(&zthandoff::uiQueue);
    QCoreApplication::postEvent(router, call);
    try {
        return ran.get();
    } catch (const std::future_error&) {
        return false;  // deleted unrun: the application ended
    }
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (IsUiThread())
    {
        ZtMsgTarget* target = ZtMsgTarget::FromHandle(hwnd);
        return target ? target->OnMessage(message, wParam, lParam) : 0;
    }
    Router* router = GetRouter();
    if (!router) return 0;
    LRESULT result = 0;
    // Capturing by reference holds because ZtRunOnUiThread returns only after the call ran or was
    // dropped; when dropped, result stays 0.
    ZtRunOnUiThread([&] {
        if (ZtMsgTarget* target = ZtMsgTarget::FromHandle(hwnd)) result = target->OnMessage(message, wParam, lParam);
    });
    return result;
}

LRESULT SendMessage(ZtMsgTarget* target, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!target) return 0;
    // On the user-interface thread the pointer is used directly, with no registry check.
    if (IsUiThread()) return target->OnMessage(message, wParam, lParam);
    return SendMessage(target->GetSafeHwnd(), message, wParam, lParam);
}
