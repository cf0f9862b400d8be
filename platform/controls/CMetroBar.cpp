/*
 * Keeps the state of every button in a ZtMetroBarLayout and the button widgets in m_buttons, both
 * indexed by the same number. Each change is made to the layout first; ApplyLayout then copies
 * each button's rectangle and visibility onto its widget, and SyncButtons also copies picture,
 * tool tip, checked and enabled state. A check button's toggled signal writes the new state back
 * into the layout, so a later SyncButtons does not undo a click.
 */
#include "CMetroBar.h"

#include "CButtonEx.h"

#include <QSignalBlocker>

ZT_IMPLEMENT_DYNAMIC(CMetroBar, ZtDialog)

CMetroBar::CMetroBar(int buttonWidth, int buttonHeight, QWidget* parent)
    : ZtDialog(0, parent), m_layout(buttonWidth, buttonHeight)
{
    // A child dialog, so that it sits inside its parent rather than as a window of its own.
    SetChildDialog(true);
}

int CMetroBar::AddButton(UINT id, UINT imageId, const QString& tip, int style)
{
    // Every button is added here, which keeps m_buttons in step with the layout's buttons so one
    // index names both.
    const int index = m_layout.AddButton(id, imageId, tip.toStdString(), style);
    auto* b = new CButtonEx(this, id);
    // Only STYLE_AUTO_CHECK (3) makes a check button; every other style gives a push button.
    b->SetButtonStyle(style == ZtMetroBarLayout::STYLE_AUTO_CHECK ? BS_AUTOCHECKBOX : BS_PUSHBUTTON);
    b->LoadImage(imageId, false);
    b->SetToolTipText(tip);
    b->show();
    QObject::connect(b, &QAbstractButton::toggled, this, [this, id](bool on) { m_layout.SetChecked(id, on); });
    m_buttons.push_back(b);
    // Gives the new button its place and visibility at once.
    ApplyLayout();
    return index;
}

CButtonEx* CMetroBar::GetBtn(int index) const
{
    // An out-of-range index gives nullptr, which ChangeSkinAndTip relies on before it touches the
    // layout.
    return index >= 0 && index < int(m_buttons.size()) ? m_buttons[index] : nullptr;
}

void CMetroBar::HideBtn(int index)
{
    m_layout.Hide(index);
    ApplyLayout();
}

void CMetroBar::EnableAllBtn(BOOL enable)
{
    m_layout.EnableAll(enable != FALSE);
    // Geometry does not change here, so no ApplyLayout is needed.
    for (CButtonEx* b : m_buttons) b->setEnabled(enable != FALSE);
}

void CMetroBar::ChangeSkinAndTip(int index, UINT imageId, const QString& tip)
{
    CButtonEx* b = GetBtn(index);
    if (!b) return;
    m_layout.At(index).image = imageId;
    m_layout.At(index).tip = tip.toStdString();
    b->LoadImage(imageId, false);
    b->SetToolTipText(tip);
}

void CMetroBar::RePosition(int x, int y, int length)
{
    // Only the bar moves and resizes; the buttons' places inside it stay as they are.
    const QSize size = m_layout.BarSize(length);
    move(x, y);
    resize(size);
}

void CMetroBar::RePosBtnOnOffset(int index, int offset)
{
    m_layout.PlaceOnOffset(index, offset);
    ApplyLayout();
}

void CMetroBar::RePosAllBtns()
{
    m_layout.PackShown();
    ApplyLayout();
}

void CMetroBar::ResetAllBtnsPos()
{
    m_layout.ResetAll();
    ApplyLayout();
}

void CMetroBar::SetLayoutOrientation(int layout)
{
    m_layout.SetOrientation(layout);
    ApplyLayout();
}

void CMetroBar::SyncButtons()
{
    for (int i = 0; i < int(m_buttons.size()); ++i)
    {
        const ZtMetroBarLayout::Button& state = m_layout.At(i);
        CButtonEx* b = m_buttons[i];
        if (b->GetImageId() != state.image || !b->HasImage()) b->LoadImage(state.image, false);
        const QString tip = QString::fromStdString(state.tip);
        if (b->toolTip() != tip) b->SetToolTipText(tip);
        if (b->isCheckable() && b->isChecked() != state.checked)
        {
            // Blocking signals keeps this change from reaching the toggled handler and other
            // receivers as if the user had clicked.
            const QSignalBlocker quiet(b);
            b->setChecked(state.checked);
        }
        b->setEnabled(state.enabled);
    }
    ApplyLayout();
    update();
}

void CMetroBar::ApplyLayout()
{
    for (int i = 0; i < int(m_buttons.size()); ++i)
    {
        // ApplyLayout sets only rectangle and visibility, not pictures or states.
        m_buttons[i]->setGeometry(m_layout.ButtonRect(i));
        m_buttons[i]->setVisible(m_layout.IsShown(i));
    }
}
