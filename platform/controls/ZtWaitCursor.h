#pragma once
// The wait cursor while an object of this class lives: work that holds the
// user-interface thread for more than a moment. The one class for it; every
// page and window takes this one (a page's mesh edit gets it from the kit's
// runner, ToolPageKit.h). Nested ones stack.
#include <QApplication>

class ZtWaitCursor
{
public:
    // `on` false: no cursor (a caller that waits only sometimes). Nothing
    // without a graphical application (headless tools drive the pages).
    explicit ZtWaitCursor(bool on = true) : m_on(on && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    {
        if (m_on) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~ZtWaitCursor()
    {
        if (m_on) QApplication::restoreOverrideCursor();
    }
    ZtWaitCursor(const ZtWaitCursor&) = delete;
    ZtWaitCursor& operator=(const ZtWaitCursor&) = delete;

private:
    bool m_on;
};
