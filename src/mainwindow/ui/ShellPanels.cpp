#include "ShellPanels.h"

#include <QPalette>

// ---------------------------------------------------------------- photos

CImageViewDlg::CImageViewDlg(QWidget* parent) : ZtDialog(IDD, parent)
{
    // An empty panel still shows where it stands.
    SetChildDialog(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor("#1e1e1e"));
    setPalette(p);
    resize(500, 300);
}
