#pragma once
// The main window's passing notices: the tip shown at the mouse pointer for
// a while (a page's hint), and the status line over the 3D view that says how
// the last save went and hides again after a while.
#include <QString>
#include <QTimer>

class CVarnelloDlg;
class QLabel;

class WindowNotices
{
public:
    explicit WindowNotices(CVarnelloDlg& window);

    // Shows the tip at the mouse pointer for that long; an empty text hides it.
    void ShowTip(const QString& text, unsigned milliseconds);
    bool IsTipShown() const { return m_tipShown; }
    const QString& GetTipText() const { return m_tipText; }

    // Shows the status line (in the failure colour for a failure) until it hides after a while.
    void ShowStatusLine(const QString& text, bool failure);
    // The status line's text; empty when it is hidden.
    QString GetStatusLineText() const;

    // Nothing more hides or shows: the window is going.
    void Stop();

private:
    CVarnelloDlg& m_w;
    QTimer m_tipTimer;
    QTimer m_statusTimer;
    QLabel* m_statusLine = nullptr;
    QString m_tipText;
    bool m_tipShown = false;
};
