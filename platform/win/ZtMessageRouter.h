#pragma once
// Window messages between the program's windows.
//
// Every window that receives messages is a ZtMsgTarget: it gets a handle
// (HWND) when it is made and handles messages in OnMessage, by default through
// the handlers set with SetMessageHandler. PostMessage queues a message on the
// user-interface thread's event queue and is safe from any thread; the message
// is handled after the sender returned, and dropped when its target is gone by
// then. SendMessage handles the message before it returns: a direct call on
// the user-interface thread; from another thread the call is carried to the
// user-interface thread and the sender waits for the result.
//
// The user-interface thread is the thread of the QCoreApplication; without an
// application object the calling thread handles everything itself and posted
// messages cannot be delivered. Targets are destroyed on the user-interface
// thread.
#include <atomic>
#include <functional>

#include <QObject>
#include <map>

#include "ZtWinTypes.h"

class ZtMsgTarget
{
public:
    using Handler = std::function<LRESULT(WPARAM, LPARAM)>;

    ZtMsgTarget();
    virtual ~ZtMsgTarget();
    ZtMsgTarget(const ZtMsgTarget&) = delete;
    ZtMsgTarget& operator=(const ZtMsgTarget&) = delete;

    // This target's handle; never 0 and never reused.
    HWND GetSafeHwnd() const { return m_hwnd; }

    // Handles one message. The default runs the handler set for the message
    // and returns its result, or returns 0 when there is none.
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // Sets (or with an empty function removes) the handler of one message.
    void SetMessageHandler(UINT message, Handler handler);
    bool HasMessageHandler(UINT message) const;

    // Whether the target's window exists; plain targets always have one,
    // dialogs between Create (or DoModal) and DestroyWindow. Safe from any
    // thread through IsWindow.
    bool HasWindow() const { return m_hasWindow.load(); }

    // The live target of a handle (user-interface thread), nullptr when gone.
    static ZtMsgTarget* FromHandle(HWND hwnd);
    // Whether the object is a live target (it has not been destroyed).
    static bool IsAlive(const ZtMsgTarget* target);

protected:
    void SetHasWindow(bool has) { m_hasWindow.store(has); }

private:
    HWND m_hwnd = 0;
    std::atomic<bool> m_hasWindow{true};
    std::map<UINT, Handler> m_handlers;
};

// Queues the message for the target; FALSE when the handle names no live target
// or no application object exists to deliver it.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
BOOL PostMessage(const ZtMsgTarget* target, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Handles the message at once; 0 when the handle names no live target.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
LRESULT SendMessage(ZtMsgTarget* target, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Whether the handle names a live target whose window exists. Safe from any thread.
bool IsWindow(HWND hwnd);
// Whether the calling thread is the user-interface thread.
bool IsUiThread();
// Runs fn on the user-interface thread and returns when it ran (at once on
// that thread); false when no application runs or fn was dropped unrun
// because the application ended first.
bool ZtRunOnUiThread(const std::function<void()>& fn);

// An object of the user-interface thread that runs the calls posted to it
// (ZtPostCall) in their order; those still queued when it goes are dropped.
class ZtCallReceiver : public QObject
{
protected:
    void customEvent(QEvent* event) override;
};
// Queues fn to run on the receiver's thread; safe from any thread while the
// receiver lives.
void ZtPostCall(ZtCallReceiver* receiver, std::function<void()> fn);
