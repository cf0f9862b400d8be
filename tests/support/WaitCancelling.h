#pragma once
// A page's long work stopped with its wait dialog's "取消".
#include <chrono>

#include "ToolPageKit.h"
#include "ZtWait.h"

// While it lives, a page's work shows the wait dialog however short it is,
// and the dialog's "取消" is pressed as soon as it stands: the work is asked
// to stop, and the page must leave everything as it was.
class CancelEveryWait
{
public:
    CancelEveryWait()
    {
        ToolPageSetWaitDelayForTest(std::chrono::milliseconds(0));
        ToolPageSetWaitHookForTest([this](ZtWait& wait) {
            ++dialogs;
            cancelShown = cancelShown || wait.IsCancelShown();
            wait.OnCancel();
        });
    }
    ~CancelEveryWait()
    {
        ToolPageSetWaitHookForTest(nullptr);
        ToolPageSetWaitDelayForTest(std::chrono::milliseconds(300));
    }
    CancelEveryWait(const CancelEveryWait&) = delete;
    CancelEveryWait& operator=(const CancelEveryWait&) = delete;
    int dialogs = 0;
    bool cancelShown = false;
};
