#include "ShellPanels.h"

#include <QVBoxLayout>

#include "ZtMainPage.h"
#include "ZtModel.h"

namespace {

// An empty panel still shows where it stands.
void Tint(QWidget* w, const char* colour)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(colour));
    w->setPalette(p);
}

template <class Panel>
void MakeChildPanel(Panel* panel, const char* colour)
{
    panel->SetChildDialog(true);
    Tint(panel, colour);
}

}  // namespace

// ---------------------------------------------------------------- caption bar

CTopCaptionBar::CTopCaptionBar(int buttonSize, QWidget* parent) : CMetroBar(buttonSize, buttonSize, parent)
{
    MakeChildPanel(this, "#00558c");
}

void CTopCaptionBar::StepSlide(bool expand)
{
    const int step = GetBtnWidth() / 2;
    m_slideOffset += expand ? step : -step;
}

void CTopCaptionBar::DisableOpenButton(bool disable)
{
    m_openDisabled = disable;
    if (QWidget* b = GetDlgItem(ID_OPEN)) b->setEnabled(!disable);
}

void CTopCaptionBar::EnableCaseButtons(bool enable) { m_caseButtons = enable; }

// ---------------------------------------------------------------- view bar and panel

CTopViewBar::CTopViewBar(int buttonSize, QWidget* parent) : CMetroBar(buttonSize, buttonSize, parent)
{
    MakeChildPanel(this, "#2b3a47");
}

void CTopViewBar::EnableButton(bool enable, UINT id)
{
    if (!enable) m_state[id] = false;
    m_disabled[id] = !enable;
    if (QWidget* b = GetDlgItem(int(id))) b->setEnabled(enable);
    update();
}

bool CTopViewBar::IsButtonEnabled(UINT id) const
{
    const auto it = m_disabled.find(id);
    return it == m_disabled.end() || !it->second;
}

void CTopViewBar::UpdateButtonState(UINT id, bool state) { m_state[id] = state; }

bool CTopViewBar::GetButtonState(UINT id) const
{
    const auto it = m_state.find(id);
    return it != m_state.end() && it->second;
}

CViewCtrlDlg::CViewCtrlDlg() : ZtDialog(IDD)
{
    MakeChildPanel(this, "#2b3a47");
    resize(156, 42);
}

void CViewCtrlDlg::MoveTo(int x, int y)
{
    move(x, y);
    update();
}

// ---------------------------------------------------------------- left tool bar

CLeftToolBar::CLeftToolBar(int buttonSize, QWidget* parent) : CMetroBar(buttonSize, buttonSize, parent)
{
    MakeChildPanel(this, "#0b2e4a");
    SetLayoutOrientation(ZtMetroBarLayout::LAYOUT_VERTICAL);
}

void CLeftToolBar::UpdateButtonStates(ZtModel*) { ++m_updates; }

void CLeftToolBar::RecalcLayout()
{
    const QWidget* main = parentWidget();
    if (!main) return;
    const int h = GetBtnHeight();
    const int length = h * kToolButtons;
    RePosition(6, (main->height() - length) / 3, length);
}

// ---------------------------------------------------------------- welcome screen

CWelcomeDlg::CWelcomeDlg() : ZtDialog(IDD)
{
    MakeChildPanel(this, "#ffffff");
    resize(720, 420);
}
