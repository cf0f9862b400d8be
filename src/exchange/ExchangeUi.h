#pragma once
// What the case exchange needs of the user interface, kept apart from any
// toolkit so the exchange runs and is tested without a display. The main
// window supplies the real implementations: message boxes carried to the UI
// thread when asked for on a worker, and the modal wait dialog.
#include <functional>
#include <string>

class ExchangeUi
{
public:
    virtual ~ExchangeUi() = default;
    // The error and information boxes of the control library. Called from
    // any thread; returns when the user has closed the box.
    virtual void ShowError(const std::string& text) = 0;
    virtual void ShowInfo(const std::string& text) = 0;
    // A plain box with an OK button and a caption, owned by the main window.
    virtual void ShowMessageBox(const std::string& text, const std::string& caption) = 0;
};

// The modal wait dialog that shows a progress counter while a worker runs.
class WaitDialog
{
public:
    virtual ~WaitDialog() = default;
    // Runs the dialog modally on the UI thread, showing the counter. Calls
    // `startWorker` once, when the worker may run (after the dialog is shown).
    // Returns when PostWaitFinished arrived or the dialog was closed.
    virtual void DoModal(unsigned counterId, const std::function<void()>& startWorker) = 0;
    // From any thread: the dialog's window exists and is shown.
    virtual bool IsWindowValid() const = 0;
    // From any thread: the dialog has closed (or will never show); nobody
    // waits for PostWaitFinished any more.
    virtual bool IsGone() const = 0;
    // From any thread: posts the completion (WM_WAIT_FINISHED with the
    // success flag) to the dialog, which closes on it. Ignored once gone; a
    // completion posted before the window exists closes it as it opens.
    virtual void PostWaitFinished(bool success) = 0;
};

// Writes every message to the log only: for start-up paths without a window.
class LogOnlyExchangeUi : public ExchangeUi
{
public:
    void ShowError(const std::string& text) override;
    void ShowInfo(const std::string& text) override;
    void ShowMessageBox(const std::string& text, const std::string& caption) override;
};
