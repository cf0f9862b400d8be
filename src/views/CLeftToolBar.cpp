/*
 * Builds the two button windows of the left edge: a vertical column of tool buttons, and a
 * floating box of further tools that pops up beside the column's tool-box button. A tool button's
 * handler maps its id to a tool with lefttoolbar::ToolOfButton and sends WM_OPEN_TOOL_PAGE. The
 * column's scroll buttons instead ask lefttoolbar::ColumnState for a new placement. The column
 * creates the box hidden in OnInitDialog and deletes it in its destructor. Layout, enabling and
 * show-or-hide decisions come from ColumnState and ToolBoxOnMouseMove, and SyncButtons carries
 * each change to the buttons. ColumnState exists only after OnInitDialog, so the methods that need
 * it return early before then.
 */
#include "CLeftToolBar.h"

#include <QApplication>
#include <QPainter>

#include "BarImages.h"
#include "CButtonEx.h"
#include "ZtMainPage.h"
#include "ZtMessageRouter.h"
#include "ZtModel.h"
#include "ZtToothRef.h"
#include "ZtWinMessages.h"

namespace {

// Sends nothing for a null target or a negative tool number.
void OpenTool(ZtMsgTarget* target, int tool)
{
    if (target && tool >= 0) SendMessage(target, WM_OPEN_TOOL_PAGE, WPARAM(tool), 0);
}

// The button of the bar under a point of the bar, 0 for none; usable when
// it is shown and enabled.
UINT ButtonAt(const CMetroBar& bar, const QPoint& local, bool* usable)
{
    *usable = false;
    // childAt gives the deepest widget under the point, which may sit inside a button; the loop
    // climbs until it reaches a direct child of the bar, so the button itself is tested.
    QWidget* child = bar.childAt(local);
    while (child && child->parentWidget() != &bar) child = child->parentWidget();
    auto* button = dynamic_cast<CButtonEx*>(child);
    if (!button) return 0;
    *usable = button->isVisible() && button->isEnabled();
    // A hit on a direct child that is not a CButtonEx has already returned 0 with usable left
    // false.
    return UINT(ZtCtrl::GetId(button));
}

}  // namespace

// ---------------------------------------------------------------- tool box

CToolBox::CToolBox(int buttonWidth, int buttonHeight, QWidget* parent) : CMetroBar(buttonWidth, buttonHeight, parent)
{
    RegisterBarImages();
    // Mouse tracking lets mouse moves arrive without a pressed button.
    setMouseTracking(true);
}

BOOL CToolBox::OnInitDialog()
{
    CMetroBar::OnInitDialog();
    for (const lefttoolbar::BoxButton& b : lefttoolbar::BoxButtons())
    {
        AddButton(b.id, b.image, QString::fromUtf8(b.tip), ZtMetroBarLayout::STYLE_PUSH);
        SetCommandHandler(b.id, [this, id = b.id] { OnTool(id); });
    }
    return TRUE;
}

void CToolBox::OnTool(UINT id)
{
    // The box is hidden before the tool opens. The application main window is preferred, and the
    // box's parent is used only when there is none.
    hide();
    ZtMsgTarget* main = ZtMainPage::GetAppMainWindow();
    if (!main) main = dynamic_cast<ZtMsgTarget*>(parentWidget());
    OpenTool(main, lefttoolbar::ToolOfButton(id));
}

BOOL CToolBox::PreTranslateMessage(MSG* msg)
{
    // A leave message can arrive while the pointer is still inside the box. The box hides only
    // when the global pointer lies outside its own screen rectangle.
    if (msg->message == WM_MOUSELEAVE && !QRect(mapToGlobal(QPoint(0, 0)), size()).contains(msg->pt)) hide();
    return CMetroBar::PreTranslateMessage(msg);
}

// ---------------------------------------------------------------- left tool bar

CLeftToolBar::CLeftToolBar(int buttonWidth, int buttonHeight, QWidget* parent)
    : CMetroBar(buttonWidth, buttonHeight, parent)
{
    RegisterBarImages();
    SetLayoutOrientation(ZtMetroBarLayout::LAYOUT_VERTICAL);
    setMouseTracking(true);
}

CLeftToolBar::~CLeftToolBar()
{
    // The column owns the box it created in OnInitDialog.
    delete m_toolBox;
    m_toolBox = nullptr;
}

BOOL CLeftToolBar::OnInitDialog()
{
    CMetroBar::OnInitDialog();
    // This guard keeps a second OnInitDialog from creating a second box.
    if (!m_toolBox)
    {
        m_toolBox = new CToolBox(lefttoolbar::kBoxButtonSize, lefttoolbar::kBoxButtonSize);
        // The box is a child dialog only when the column has a parent.
        m_toolBox->SetChildDialog(parentWidget() != nullptr);
        m_toolBox->Create(CToolBox::IDD, parentWidget());
        m_toolBox->hide();
    }
    // A button height of exactly 64 picks the 64 images and tips; any other height uses the 48
    // set.
    const bool big = GetBtnHeight() == 64;
    for (const lefttoolbar::ToolButton& b : lefttoolbar::Buttons())
    {
        AddButton(b.id, big ? b.image64 : b.image48, QString::fromUtf8(big ? b.tip64 : b.tip48),
                  ZtMetroBarLayout::STYLE_PUSH);
        SetCommandHandler(b.id, [this, id = b.id] { OnTool(id); });
    }
    // ColumnState is built over the layout only after every button is added, and it replaces any
    // earlier one.
    m_column = std::make_unique<lefttoolbar::ColumnState>(Layout());
    return TRUE;
}

void CLeftToolBar::OnDestroy()
{
    // The box window is destroyed before the base class tears down the column.
    if (m_toolBox && m_toolBox->IsWindow()) m_toolBox->DestroyWindow();
    CMetroBar::OnDestroy();
}

QRect CLeftToolBar::MainRect() const
{
    const QWidget* main = parentWidget();
    // Without a parent, the column's own size at the origin stands in for the main area.
    return main ? main->rect() : QRect(QPoint(0, 0), size());
}

bool CLeftToolBar::MainHasPage() const
{
    auto* main = dynamic_cast<ZtMainPage*>(parentWidget());
    return main && main->GetCurrentPage();
}

void CLeftToolBar::Place(const lefttoolbar::Placement& p)
{
    // The button changes ColumnState made are synced before the bar is moved and sized to the
    // placement.
    SyncButtons();
    RePosition(p.x, p.y, p.length);
}

void CLeftToolBar::RecalcLayout()
{
    if (!m_column) return;
    Place(m_column->RecalcLayout(MainRect(), MainHasPage()));
}

void CLeftToolBar::OnTool(UINT id)
{
    if (!m_column) return;
    // The scroll buttons shift the visible window of tools. Any other id opens its tool through
    // the column's parent, not through the application main window as the box does.
    if (id == lefttoolbar::ID_SCROLL_DOWN)
        Place(m_column->ScrollDown(MainRect(), MainHasPage()));
    else if (id == lefttoolbar::ID_SCROLL_UP)
        Place(m_column->ScrollUp(MainRect(), MainHasPage()));
    else
        OpenTool(dynamic_cast<ZtMsgTarget*>(parentWidget()), lefttoolbar::ToolOfButton(id));
}

void CLeftToolBar::UpdateButtonStates(ZtModel* model)
{
    // The counter counts every call, including calls before OnInitDialog.
    ++m_updates;
    if (!m_column) return;
    // Without a reference query, the references count as incomplete.
    const bool references = m_referencesComplete && m_referencesComplete();
    // Without a model, the rules get default-constructed counts.
    m_column->UpdateButtonStates(model ? lefttoolbar::CountCase(*model, references) : lefttoolbar::CaseCounts{});
    SyncButtons();
    // repaint draws at once instead of waiting for a queued update.
    repaint();
}

void CLeftToolBar::SetActiveTool(UINT buttonId)
{
    m_activeTool = buttonId;
    if (!m_column) return;
    m_column->SetActiveTool(buttonId, MainRect().height());
    // Once a tool is active (index 0 or above), the box is put away.
    if (m_column->Active() >= 0) ShowToolBox(false);
    SyncButtons();
}

void CLeftToolBar::ShowToolBox(bool show)
{
    if (!m_toolBox) return;
    if (!show)
    {
        m_toolBox->hide();
        return;
    }
    const int index = FindBtnIndexByID(lefttoolbar::ID_TOOLBOX);
    CButtonEx* button = GetBtn(index);
    if (!button) return;
    // The box stands beside the button, in the box's parent's coordinates.
    QRect r(button->mapTo(window(), QPoint(0, 0)), button->size());
    if (QWidget* boxParent = m_toolBox->parentWidget())
        r.moveTopLeft(boxParent->mapFrom(window(), r.topLeft()));
    else
        r.moveTopLeft(button->mapToGlobal(QPoint(0, 0)));
    // ToolBoxRect derives the box rectangle from the button rectangle and the number of box
    // buttons.
    m_toolBox->setGeometry(lefttoolbar::ToolBoxRect(r, m_toolBox->GetBtnCount()));
    m_toolBox->show();
    // raise puts the box above its sibling widgets so the column does not cover it.
    m_toolBox->raise();
}

BOOL CLeftToolBar::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_MOUSEMOVE && m_column)
    {
        bool usable = false;
        const UINT under = ButtonAt(*this, mapFromGlobal(msg->pt), &usable);
        const bool shown = m_toolBox && m_toolBox->isVisible();
        // The rules decide from the hovered button, whether it is usable, the active tool and
        // whether the box already shows.
        switch (lefttoolbar::ToolBoxOnMouseMove(under, usable, m_column->Active(), shown))
        {
        case lefttoolbar::BoxAction::Show: ShowToolBox(true); break;
        case lefttoolbar::BoxAction::Hide: ShowToolBox(false); break;
        case lefttoolbar::BoxAction::None: break;
        }
    }
    else if (msg->message == WM_MOUSELEAVE && m_toolBox && m_toolBox->isVisible())
    {
        // This is the same rule as the box's own: leaving the column closes the box only when the
        // pointer is not over the box.
        if (!QRect(m_toolBox->mapToGlobal(QPoint(0, 0)), m_toolBox->size()).contains(msg->pt)) ShowToolBox(false);
    }
    return CMetroBar::PreTranslateMessage(msg);
}

void CLeftToolBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(229, 230, 232));
}

void CLeftToolBar::moveEvent(QMoveEvent* e)
{
    // Moving the column leaves the box beside the button's old place, so the box is closed.
    ShowToolBox(false);
    CMetroBar::moveEvent(e);
}

void CLeftToolBar::resizeEvent(QResizeEvent* e)
{
    // A resize can move the tool-box button, so the box is closed here too.
    ShowToolBox(false);
    CMetroBar::resizeEvent(e);
}
