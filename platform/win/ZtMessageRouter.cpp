#include "ZtMessageRouter.h"

#include <mutex>
#include <unordered_map>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>

namespace {

struct Registry
{
    std::mutex mutex;
    std::unordered_map<HWND, ZtMsgTarget*> byHandle;
    std::unordered_map<const ZtMsgTarget*, HWND> byTarget;
    HWND next = 1;
};

Registry& Reg()
{
    static Registry* reg = new Registry;  // outlives every static target
    return *reg;
}

const QEvent::Type kPostedMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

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
        if (event->type() != kPostedMessageEvent) return;
        auto* e = static_cast<PostedMessageEvent*>(event);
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
        if (router->thread() != app->thread()) router->moveToThread(app->thread());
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
    return it != reg.byHandle.end() && it->second->HasWindow();
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    {
        Registry& reg = Reg();
        std::lock_guard<std::mutex> lock(reg.mutex);
        if (!reg.byHandle.count(hwnd)) return FALSE;
    }
    Router* router = GetRouter();
    if (!router) return FALSE;
    QCoreApplication::postEvent(router, new PostedMessageEvent(hwnd, message, wParam, lParam));
    return TRUE;
}

BOOL PostMessage(const ZtMsgTarget* target, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!target) return FALSE;
    return PostMessage(target->GetSafeHwnd(), message, wParam, lParam);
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
    QMetaObject::invokeMethod(
        router,
        [&] {
            if (ZtMsgTarget* target = ZtMsgTarget::FromHandle(hwnd))
                result = target->OnMessage(message, wParam, lParam);
        },
        Qt::BlockingQueuedConnection);
    return result;
}

LRESULT SendMessage(ZtMsgTarget* target, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!target) return 0;
    if (IsUiThread()) return target->OnMessage(message, wParam, lParam);
    return SendMessage(target->GetSafeHwnd(), message, wParam, lParam);
}
