/*
 * Three small windows of the main window turn clicks into messages for it. Button handlers end in
 * SendToParent, which takes the BarCommand that TopBarRules gives the button and sends it to the
 * parent when that parent is a ZtMsgTarget. The caption bar keeps a SlideState that the main
 * window steps to slide it open, and it toggles collapse itself. The translucent view bar also
 * remembers a flag per button from what the main window reports. The direction panel is a plain
 * dialog that builds its own buttons and sizes itself to them. Enabling and state changes go
 * through the rules on Layout(), then SyncButtons.
 */
#include "CTopBars.h"

#include <QPainter>

#include "BarImages.h"
#include "CButtonEx.h"
#include "ZtMessageRouter.h"

namespace {
// The commands go to the bar's parent, the main window, and have been handled
// when the click returns.
void SendToParent(QWidget* bar, const BarCommand& command)
{
    // A command with message 0 is sent nowhere, and so is any command when the parent is not a
    // ZtMsgTarget.
    if (!command.message) return;
    if (auto* target = dynamic_cast<ZtMsgTarget*>(bar->parentWidget()))
        SendMessage(target, command.message, command.wParam, command.lParam);
}
}  // namespace

// ---------------------------------------------------------------- caption bar

CTopCaptionBar::CTopCaptionBar(int buttonWidth, int buttonHeight, QWidget* parent)
    : CMetroBar(buttonWidth, buttonHeight, parent)
{
    RegisterBarImages();
}

BOOL CTopCaptionBar::OnInitDialog()
{
    CMetroBar::OnInitDialog();
    AddCaptionButtons();
    // The case buttons start disabled.
    EnableCaseButtons(false);
    return TRUE;
}

void CTopCaptionBar::AddCaptionButtons()
{
    for (const BarButtonSpec& b : captionbar::Buttons())
    {
        AddButton(b.id, b.image, QString::fromUtf8(b.tip), b.style);
        SetCommandHandler(b.id, [this, id = b.id] { Send(captionbar::CommandOf(id)); });
    }
    // Collapse gets its own handler, set after the loop; it toggles the bar here instead of
    // sending a command.
    SetCommandHandler(captionbar::ID_COLLAPSE, [this] { ToggleCollapse(); });
}

void CTopCaptionBar::Send(const BarCommand& command) { SendToParent(this, command); }

// Each slide step is measured in button widths.
void CTopCaptionBar::StepSlide(bool expand) { m_slide.StepSlide(expand, GetBtnWidth()); }

void CTopCaptionBar::DisableOpenButton(bool disable)
{
    captionbar::DisableOpenButton(Layout(), disable);
    SyncButtons();
}

void CTopCaptionBar::EnableCaseButtons(bool enable)
{
    captionbar::EnableCaseButtons(Layout(), enable);
    SyncButtons();
}

void CTopCaptionBar::ToggleCollapse()
{
    captionbar::ToggleCollapse(Layout(), m_slide);
    SyncButtons();
}

void CTopCaptionBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(255, 255, 255));
}

// ---------------------------------------------------------------- view bar

CTopViewBar::CTopViewBar(int buttonWidth, int buttonHeight, QWidget* parent)
    : CMetroBar(buttonWidth, buttonHeight, parent)
{
    RegisterBarImages();
    // Only the buttons are drawn: the 3D view shows between them.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

BOOL CTopViewBar::OnInitDialog()
{
    CMetroBar::OnInitDialog();
    AddViewButtons();
    return TRUE;
}

void CTopViewBar::AddViewButtons()
{
    for (const BarButtonSpec& b : viewbar::Buttons())
    {
        AddButton(b.id, b.image, QString::fromUtf8(b.tip), b.style);
        SetCommandHandler(b.id, [this, id = b.id] { OnButton(id); });
    }
    // The zoom-area handler is set after the loop.
    SetCommandHandler(viewbar::ID_ZOOM_AREA, [this] { OnButton(viewbar::ID_ZOOM_AREA); });
}

// CommandOf is given the layout, so the command can depend on the button's current state.
void CTopViewBar::OnButton(UINT id) { SendToParent(this, viewbar::CommandOf(GetLayout(), id)); }

void CTopViewBar::UpdateButtonState(UINT id, bool flag)
{
    // Id 0 clears every remembered flag, and 0 is still passed on to the rules.
    if (id == 0)
        m_flags.clear();
    else
        m_flags[id] = flag;
    viewbar::UpdateButtonState(Layout(), id, flag);
    SyncButtons();
}

bool CTopViewBar::GetButtonState(UINT id) const
{
    const auto it = m_flags.find(id);
    // An id that was never set reads false.
    return it != m_flags.end() && it->second;
}

void CTopViewBar::EnableButton(bool enable, UINT id)
{
    // Ids absent from the layout change nothing but are still synced. The flag is stored inverted:
    // EnableButton(false, id) records true, so GetButtonState(id) then reads true.
    if (GetLayout().Has(id))
    {
        viewbar::EnableButton(Layout(), enable, id);
        m_flags[id] = !enable;
    }
    SyncButtons();
}

void CTopViewBar::SetToothReferenceShown(bool shown)
{
    viewbar::SetToothReferenceShown(Layout(), shown);
    // Also inverted: shown true records false for the tooth-reference button.
    m_flags[viewbar::ID_TOOTH_REFERENCE] = !shown;
    SyncButtons();
}

// ---------------------------------------------------------------- view-direction panel

CViewCtrlDlg::CViewCtrlDlg(QWidget* parent) : ZtDialog(IDD, parent)
{
    RegisterBarImages();
    SetChildDialog(true);
    setAttribute(Qt::WA_TranslucentBackground);
    for (const viewpanel::DirectionButton& b : viewpanel::Buttons())
    {
        auto* button = new CButtonEx(this, b.id);
        // The map keeps the buttons by id for PlaceButtons and GetButton.
        m_buttons[b.id] = button;
        SetCommandHandler(b.id, [this, id = b.id] { SendToParent(this, viewpanel::CommandOf(id)); });
    }
    // The buttons are placed at construction so the panel has its size before OnInitDialog, which
    // places them again.
    PlaceButtons();
}

BOOL CViewCtrlDlg::OnInitDialog()
{
    PlaceButtons();
    return ZtDialog::OnInitDialog();
}

void CViewCtrlDlg::PlaceButtons(int x, int y)
{
    constexpr int s = viewpanel::kButtonSize;
    int right = 0, bottom = 0;
    for (const viewpanel::DirectionButton& b : viewpanel::Buttons())
    {
        CButtonEx* button = m_buttons.at(b.id);
        // Buttons sit on a grid of square cells: with a size of 39, the button in column 2, row 1
        // lands at (x + 78, y + 39).
        button->setGeometry(x + b.column * s, y + b.row * s, s, s);
        button->show();
        button->LoadImage(b.image, false);
        button->SetToolTipText(QString::fromUtf8(b.tip));
        // right() and bottom() are inclusive, hence the +1. A single 39-pixel button at (0, 0)
        // gives 38 + 1 = 39. The size counts from the panel's origin, so an offset (x, y) enlarges
        // it.
        right = std::max(right, button->geometry().right() + 1);
        bottom = std::max(bottom, button->geometry().bottom() + 1);
    }
    resize(right, bottom);
}

void CViewCtrlDlg::MoveTo(int x, int y)
{
    move(x, y);
    // update queues a repaint at the new place.
    update();
}

CButtonEx* CViewCtrlDlg::GetButton(UINT id) const
{
    const auto it = m_buttons.find(id);
    // An unknown id gives null.
    return it == m_buttons.end() ? nullptr : it->second;
}
