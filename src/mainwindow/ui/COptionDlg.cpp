/*
 * Builds the settings dialog and its three pages. Each page lays out its controls through a
 * PageColumn, which stacks captioned groups downward, and then sizes the page to the height of
 * that stack. OnInitDialog creates the scroll bar and the page area. AddPage then creates each
 * page class inside the page area and adds a radio-style button whose command sends
 * WM_SHOW_OPTION_PAGE. ShowPage handles that message by showing one page and sizing the scroll bar
 * from the page's height. Every scroll, whether from the bar, the wheel or a request, goes through
 * OnVScroll, which moves the shown page while m_scrollPos records the position the bar displays.
 */
#include "COptionDlg.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QWindow>

#include "CButtonEx.h"
#include "CDigitalEdit.h"
#include "CVarnelloDlg.h"
#include "SettingsDialogRules.h"
#include "ZtButtons.h"
#include "ZtMessageBox.h"
#include "ZtResources.h"
#include "ZtWinMessages.h"

using namespace optiondlg;

ZT_IMPLEMENT_DYNCREATE(CGeneralSetPage, COptionPane)
ZT_IMPLEMENT_DYNCREATE(CViewSetPage, COptionPane)
ZT_IMPLEMENT_DYNCREATE(CParameterSetPage, COptionPane)

namespace {

constexpr UINT IDB_OPTION_CLOSE = 572;
// Equals the width OnInitDialog gives m_pageArea, since that uses kWidth minus the page list and
// the scroll bar columns. The groups and their rows are sized from it so they fit the area without
// horizontal clipping.
constexpr int kPageWidth = kWidth - kPageListWidth - kScrollBarWidth;

// Finds the OptionPages entry with this template id and returns its page id and image id. An
// unknown template gives {0, 0}, and the page's button then gets id 0.
std::pair<UINT, UINT> ButtonOf(UINT templateId)
{
    for (const OptionPageDef& p : OptionPages())
        if (p.templateId == templateId) return {p.pageId, p.imageId};
    return {0, 0};
}

// A captioned group of rows on a settings page; rows are added top to bottom.
class PageColumn
{
public:
    explicit PageColumn(QWidget* page) : m_page(page) {}

    // Each group starts 8 pixels below the previous one and is 26 pixels of caption plus kRow per
    // row tall. The first one-row group therefore sits at y 8, is 54 tall, and leaves m_y at 62.
    // The row counter restarts, so later rows go into this group in its own coordinates. The rows
    // added afterwards must not exceed `rows`, or they land below the group's box.
    GroupboxEx* Group(const char* title, int rows)
    {
        m_y += 8;
        auto* g = new GroupboxEx(QString::fromUtf8(title), m_page);
        g->setGeometry(10, m_y, kPageWidth - 20, 26 + rows * kRow);
        m_group = g;
        m_row = 0;
        m_y += 26 + rows * kRow;
        return g;
    }
    // The edit's id is the field's control id, which InitControls later uses to find it. Only
    // column 1, or any call when two-column mode is off, moves to the next row. In two-column mode
    // a column-0 call therefore leaves room for a column-1 call on the same row. Example in two
    // columns: label at 12, edit at 96–176; the second label at 196, its edit at 280.
    CDigitalEdit* Number(const NumericField& f, int column = 0, const char* unit = nullptr)
    {
        // One column: a long label; two: short labels side by side.
        const int x = column == 0 ? 12 : 196;
        const int labelWidth = m_twoColumns ? 80 : 170;
        Label(f.label, x, labelWidth);
        auto* e = new CDigitalEdit(m_group, UINT(f.control));
        e->setGeometry(x + labelWidth + 4, RowY(), 80, 22);
        if (unit) Label(unit, x + labelWidth + 90, 40);
        if (column == 1 || !m_twoColumns) ++m_row;
        return e;
    }
    CCheckEx* Check(const char* label, int control)
    {
        auto* c = new CCheckEx(QString::fromUtf8(label), m_group, UINT(control));
        c->setGeometry(12, RowY(), kPageWidth - 50, 22);
        ++m_row;
        return c;
    }
    QLineEdit* Edit(int control)
    {
        auto* e = new QLineEdit(m_group);
        ZtCtrl::SetId(e, control);
        e->setGeometry(12, RowY(), kPageWidth - 50, 22);
        ++m_row;
        return e;
    }
    void TwoColumns(bool on) { m_twoColumns = on; }
    // The bottom of the last group plus a 12-pixel margin. Pages resize to this height, and
    // ShowPage derives the scroll range from it.
    int Height() const { return m_y + 12; }

private:
    static constexpr int kRow = 28;
    // Row 0 sits 24 pixels below the group top, under its caption; row 2 is at 24 + 2 × 28 = 80.
    int RowY() const { return 24 + m_row * kRow; }
    void Label(const char* text, int x, int width)
    {
        auto* l = new QLabel(QString::fromUtf8(text), m_group);
        l->setGeometry(x, RowY(), width, 22);
    }

    QWidget* m_page;
    QWidget* m_group = nullptr;
    int m_y = 0;
    int m_row = 0;
    bool m_twoColumns = false;
};

// A linear search of ParameterFields by control id. The fallback is a function-local static
// because a reference is returned, and it must outlive the call.
const NumericField& FieldOf(int control)
{
    for (const NumericField& f : ParameterFields())
        if (f.control == control) return f;
    static const NumericField none{0, "", -1, 1, 0, 0, -1};
    return none;
}

}  // namespace

// The Find check keeps the first registration when several dialogs are constructed, one call per
// constructor. The picture must exist before OnInitDialog loads it into the close button.
void RegisterOptionDialogResources()
{
    if (!ZtImageRegistry::Find(IDB_OPTION_CLOSE))
        ZtImageRegistry::Register(IDB_OPTION_CLOSE, {":/ztcontrols/icons/dialog_close.svg", false, 30, 32});
}

// ---------------------------------------------------------------- pages

CGeneralSetPage::CGeneralSetPage() : COptionPane(IDD)
{
    PageColumn c(this);
    c.Group("服务器路径", 1);
    m_serverPath = c.Edit(ID_SERVER_PATH);
    // The page filters its own edit so that eventFilter sees the focus leaving it.
    m_serverPath->installEventFilter(this);
    c.Group("功能向导模式", 1);
    c.Check("启用功能向导模式", ID_WIZARD_MODE);
    c.Group("自动保存", 1);
    c.Check("启用自动保存", ID_AUTO_SAVE_ENABLE);
    resize(kPageWidth, c.Height());
}

std::pair<UINT, UINT> CGeneralSetPage::GetPageButton() { return ButtonOf(IDD); }

bool CGeneralSetPage::eventFilter(QObject* watched, QEvent* e)
{
    // A focus loss while the page is hidden is not checked. The widget passed on is the one
    // QApplication reports as focused at that moment.
    if (watched == m_serverPath && e->type() == QEvent::FocusOut && isVisible())
        OnKillFocusServerPath(QApplication::focusWidget());
    // The event is never consumed here, so the edit still handles its own focus-out.
    return COptionPane::eventFilter(watched, e);
}

void CGeneralSetPage::OnKillFocusServerPath(QWidget* to)
{
    // If the page's window is not a ZtDialog, the close-button shortcut below is skipped and the
    // path check always runs.
    auto* dialog = dynamic_cast<ZtDialog*>(parentWidget() ? parentWidget()->window() : nullptr);
    // Leaving for the dialog's close buttons closes without a check.
    if (to && dialog && (ZtCtrl::GetId(to) == int(ID_CLOSE_IMAGE) || ZtCtrl::GetId(to) == int(ID_CLOSE)) &&
        dialog->isAncestorOf(to))
    {
        // The close goes ahead without the invalid-path message standing in its way.
        PostMessage(dialog, WM_CLOSE);
        return;
    }
    // For any other destination, or no focused widget, a path IsServerPathValid refuses shows
    // kMsgServerPathInvalid. The text stays as typed and the focus is not taken back.
    if (!IsServerPathValid(m_serverPath->text().toStdString())) ::ShowError(kMsgServerPathInvalid);
}

CViewSetPage::CViewSetPage() : COptionPane(IDD)
{
    PageColumn c(this);
    c.Group("模型树", 1);
    c.Check("启动时默认显示", ID_SHOW_TREE);
    resize(kPageWidth, c.Height());
}

std::pair<UINT, UINT> CViewSetPage::GetPageButton() { return ButtonOf(IDD); }

// Nothing to set up: the page's only control is a check box.
void CViewSetPage::InitControls() {}

CParameterSetPage::CParameterSetPage() : COptionPane(IDD)
{
    PageColumn c(this);
    // Each group's row count matches the rows added to it: here three numeric fields plus the
    // check box make 4.
    c.Group("牙根", 4);
    c.Number(FieldOf(1381));
    c.Number(FieldOf(1382));
    c.Check("牙根光顺", 1405);
    c.Number(FieldOf(1407));
    c.Group("牙龈", 2);
    c.Number(FieldOf(1383));
    c.Number(FieldOf(1354));
    c.Group("平滑", 2);
    c.Number(FieldOf(1384));
    c.Number(FieldOf(1385));
    c.Group("雕刻", 3);
    c.Number(FieldOf(1386));
    c.Number(FieldOf(1387));
    c.Number(FieldOf(1309));
    c.Group("阻抗中心系数", 8);
    c.TwoColumns(true);
    // Entries are paired by index. Each loop turn puts up[i] on the left without advancing, then
    // down[i] on the right, which advances, filling exactly the 8 rows the group was given.
    const int up[] = {1388, 1389, 1390, 1391, 1392, 1393, 1311, 1394};
    const int down[] = {1395, 1396, 1315, 1397, 1398, 1318, 1399, 1400};
    for (int i = 0; i < 8; ++i)
    {
        c.Number(FieldOf(up[i]), 0);
        c.Number(FieldOf(down[i]), 1);
    }
    // Switched off so the later groups get one full-width row per field, with long labels.
    c.TwoColumns(false);
    c.Group("自动保存", 2);
    // The unit label sits to the right of the edit, at label width plus 90.
    c.Number(FieldOf(1402), 0, "分钟");
    c.Number(FieldOf(1403), 0, "分钟");
    c.Group("牙冠切分", 1);
    c.Number(FieldOf(1404));
    c.Group("AI分牙", 3);
    c.Number(FieldOf(2405));
    c.Number(FieldOf(2406));
    c.Number(FieldOf(2407));
    resize(kPageWidth, c.Height());
}

std::pair<UINT, UINT> CParameterSetPage::GetPageButton() { return ButtonOf(IDD); }

// Copies the step, range and decimals from ParameterFields onto each of this page's edits. Fields
// whose control is not on the page are skipped. The maximum is passed before the minimum, the
// order this call takes. A negative decimals value leaves the edit's own setting.
void CParameterSetPage::InitControls()
{
    for (const NumericField& f : ParameterFields())
    {
        auto* e = GetDlgItemAs<CDigitalEdit>(f.control);
        if (!e) continue;
        e->SetDeltaAndRange(f.step, f.maximum, f.minimum);
        if (f.decimals >= 0) e->SetDotPlaces(f.decimals);
    }
}

// ---------------------------------------------------------------- the dialog

COptionDlg::COptionDlg(QWidget* parent) : CBaseDlg(IDD, parent)
{
    // Must come before OnInitDialog, which loads the close picture.
    RegisterOptionDialogResources();
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("设置"));
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    auto* reset = new QPushButton(QStringLiteral("重置"), this);
    BindButton(save, ID_SAVE);
    BindButton(close, ID_CLOSE);
    BindButton(reset, ID_RESET);
    // None of the three becomes a default button, so Enter in an edit such as the server path
    // triggers neither save, close nor reset.
    for (QPushButton* b : {save, close, reset}) b->setAutoDefault(false);
    m_closeImage = new CButtonEx(this, ID_CLOSE_IMAGE);
    SetCommandHandler(ID_SAVE, [this] { OnSave(); });
    SetCommandHandler(ID_RESET, [this] { OnReset(); });
    // Both the text button and the close picture cancel, storing nothing.
    SetCommandHandler(ID_CLOSE, [this] { OnCancel(); });
    SetCommandHandler(ID_CLOSE_IMAGE, [this] { OnCancel(); });
    // The page id travels in WPARAM.
    SetMessageHandler(WM_SHOW_OPTION_PAGE, [this](WPARAM page, LPARAM) {
        ShowPage(UINT(page));
        return LRESULT(0);
    });
}

// Deletes the pages and page buttons that AddPage created.
COptionDlg::~COptionDlg()
{
    for (auto& [id, page] : m_pages) delete page;
    for (CButtonEx* b : m_buttons) delete b;
}

BOOL COptionDlg::OnInitDialog()
{
    CBaseDlg::OnInitDialog();
    // Fixed, because every geometry below is derived from kWidth and kHeight.
    setFixedSize(kWidth, kHeight);
    const int right = kWidth, bottom = kHeight;
    m_scroll = new QScrollBar(Qt::Vertical, this);
    ZtCtrl::SetId(m_scroll, int(ID_SCROLL_BAR));
    // The bar fills the right column between the title strip and the button strip. It stays hidden
    // until ShowPage finds a page taller than the area.
    m_scroll->setGeometry(right - kScrollBarWidth, kOptionTitleHeight, kScrollBarWidth, bottom - kButtonStripHeight - kOptionTitleHeight);
    m_scroll->setPageStep(1);
    // With tracking off, dragging the thumb does not change the value; the release handler below
    // scrolls once to where it was dropped.
    m_scroll->setTracking(false);
    m_scroll->hide();
    // A request of the bar becomes a scroll request; page steps change nothing.
    QObject::connect(m_scroll, &QAbstractSlider::actionTriggered, this, [this](int action) {
        int code = -1;
        switch (action)
        {
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
        case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
        default: break;
        }
        if (action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub)
            m_scroll->setSliderPosition(m_scrollPos);
        if (code >= 0)
        {
            OnVScroll(code);
            // Qt applies the position set during actionTriggered in place of the one it computed
            // for the action. The bar thus shows the dialog's own position, which ScrollTo may
            // clamp.
            m_scroll->setSliderPosition(m_scrollPos);
        }
    });
    // The dropped thumb position becomes the target of an SB_THUMBPOSITION scroll.
    QObject::connect(m_scroll, &QAbstractSlider::sliderReleased, this,
                     [this] { OnVScroll(SB_THUMBPOSITION, m_scroll->sliderPosition()); });
    m_pageArea = new QWidget(this);
    // Its width equals kPageWidth, and pages are moved inside it by their y offset to scroll.
    m_pageArea->setGeometry(kPageListWidth, kOptionTitleHeight, right - kPageListWidth - kScrollBarWidth, kPageAreaHeight);
    m_closeImage->LoadImage(IDB_OPTION_CLOSE, true);
    m_closeImage->setGeometry(right - 30, 0, 30, 32);
    GetDlgItem(ID_SAVE)->setGeometry(right - 234, bottom - 30, 73, 20);
    GetDlgItem(ID_CLOSE)->setGeometry(right - 156, bottom - 30, 73, 20);
    GetDlgItem(ID_RESET)->setGeometry(right - 78, bottom - 30, 73, 20);
    // Centres the dialog on its parent's centre, in global coordinates.
    if (QWidget* p = parentWidget()) move(p->mapToGlobal(p->rect().center()) - QPoint(kWidth / 2, kHeight / 2));
    // The order here sets the button order, and AddPage takes each title from OptionPages by
    // position. These classes must therefore be listed in the same order as OptionPages.
    for (ZtRuntimeClass* cls : {ZT_RUNTIME_CLASS(CGeneralSetPage), ZT_RUNTIME_CLASS(CViewSetPage),
                                ZT_RUNTIME_CLASS(CParameterSetPage)})
        AddPage(cls);
    if (!m_buttons.empty())
    {
        m_buttons.front()->SetCheck(BST_CHECKED);
        // Sent rather than posted, so the first page is on show before OnInitDialog returns.
        SendMessage(this, WM_SHOW_OPTION_PAGE, WPARAM(ZtCtrl::GetId(m_buttons.front())));
    }
    return TRUE;
}

void COptionDlg::AddPage(ZtRuntimeClass* pageClass)
{
    // n counts the pages added so far. It picks the title from OptionPages and the button's row:
    // the third page's button sits at 2 × 28 + kOptionTitleHeight.
    const int n = int(m_pages.size());
    COptionPane* page = pageClass ? pageClass->CreateObjectAs<COptionPane>() : nullptr;
    if (!page) return;
    // Created inside the page area and kept hidden until ShowPage picks it.
    page->Create(page->GetTemplateId(), m_pageArea);
    page->hide();
    const auto [pageId, imageId] = page->GetPageButton();
    auto* button = new CButtonEx(this, pageId, QString::fromUtf8(OptionPages()[size_t(n)].title));
    button->SetButtonStyle(BS_AUTORADIOBUTTON);
    button->resize(kPageListWidth, 28);
    button->move(0, n * button->height() + kOptionTitleHeight);
    button->show();
    // Checking a page button shows its page.
    SetCommandHandler(pageId, [this, pageId = pageId] { SendMessage(this, WM_SHOW_OPTION_PAGE, WPARAM(pageId)); });
    (void)imageId;
    // Keyed by page id, which is also the button's control id and the WPARAM of
    // WM_SHOW_OPTION_PAGE.
    m_pages[pageId] = page;
    m_buttons.push_back(button);
}

COptionPane* COptionDlg::GetPage(UINT pageId) const
{
    const auto it = m_pages.find(pageId);
    // Null for an id no page was added with.
    return it == m_pages.end() ? nullptr : it->second;
}

CButtonEx* COptionDlg::GetPageButton(UINT pageId) const
{
    for (CButtonEx* b : m_buttons)
        if (ZtCtrl::GetId(b) == int(pageId)) return b;
    return nullptr;
}

void COptionDlg::ShowPage(UINT pageId)
{
    // The page on show is first scrolled back to the top, leaving it at y 0. Choosing the page
    // already on show therefore only scrolls it up.
    if (m_pageOnShow)
    {
        OnVScroll(SB_TOP);
        if (m_pageOnShow->GetPageButton().first == pageId) return;
    }
    for (auto& [id, page] : m_pages)
    {
        if (id != pageId)
        {
            page->hide();
            continue;
        }
        m_pageOnShow = page;
        page->move(0, 0);
        page->show();
        m_scrollPos = 0;
        // An empty result means the page fits: the maximum is 0 and the bar is hidden. Otherwise
        // the bar runs from 0 to the returned maximum.
        const auto maximum = ScrollMaximum(page->height());
        m_scrollMax = maximum.value_or(0);
        m_scroll->setRange(0, m_scrollMax);
        m_scroll->setValue(0);
        m_scroll->setVisible(maximum.has_value());
    }
    // Also checks the button when the page is shown by code, as OnSave does, not by a click.
    if (CButtonEx* b = GetPageButton(pageId)) b->SetCheck(BST_CHECKED);
}

void COptionDlg::OnVScroll(int code, int thumb)
{
    // With no page on show, scroll requests do nothing.
    if (!m_pageOnShow) return;
    const auto to = ScrollTo(code, m_scrollPos, thumb, m_scrollMax);
    if (!to) return;
    // The pixel step is computed from the old position before m_scrollPos is overwritten. The
    // page's y thus moves relative to where it is, and a request ScrollTo refuses moves nothing.
    m_pageOnShow->move(0, m_pageOnShow->y() + ScrollPixels(m_scrollPos, *to));
    m_scrollPos = *to;
    m_scroll->setValue(m_scrollPos);
}

bool COptionDlg::OnSave()
{
    // A server folder that does not exist is not stored, nor anything else.
    if (auto* general = dynamic_cast<CGeneralSetPage*>(GetPage(OptionPages()[0].pageId)))
        if (!IsServerPathValid(general->ServerPathEdit()->text().toStdString()))
        {
            ::ShowError(kMsgServerPathInvalid);
            // Brings the general page forward so the refused field is visible.
            ShowPage(OptionPages()[0].pageId);
            return false;
        }
    // Pages apply in ascending page id order, not in button order.
    for (auto& [id, page] : m_pages) page->Apply();
    // Only a CVarnelloDlg parent is told that the settings changed.
    if (auto* main = dynamic_cast<CVarnelloDlg*>(parentWidget())) main->OnSettingsSaved();
    return true;
}

void COptionDlg::OnReset()
{
    // Only the page on show is reset; the other pages keep their edits.
    if (m_pageOnShow) m_pageOnShow->Reset();
}

// Paints the title gradient, the grey page list column, a one-pixel line above the button strip,
// and the light page and strip areas.
void COptionDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int right = width(), bottom = height();
    QLinearGradient title(0, 0, 0, kOptionTitleHeight);
    title.setColorAt(0, QColor(0, 104, 170));
    title.setColorAt(1, QColor(0, 85, 140));
    p.fillRect(QRect(0, 0, right, kOptionTitleHeight), title);
    p.fillRect(QRect(0, kOptionTitleHeight, kPageListWidth, bottom - kButtonStripHeight - kOptionTitleHeight), QColor(0xE4, 0xE4, 0xE4));
    p.fillRect(QRect(0, bottom - kButtonStripHeight, right, 1), QColor(196, 200, 212));
    p.fillRect(QRect(kPageListWidth, kOptionTitleHeight, right - kPageListWidth, bottom - kButtonStripHeight - kOptionTitleHeight),
               QColor(0xF7, 0xF7, 0xF7));
    p.fillRect(QRect(0, bottom - kButtonStripHeight + 1, right, kButtonStripHeight - 1), QColor(0xF7, 0xF7, 0xF7));
    QFont f(QStringLiteral("SimSun"));
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(Qt::white);
    // Adding the ascent places the top of the text 10 pixels below the dialog's top.
    p.drawText(28, 10 + p.fontMetrics().ascent(), QStringLiteral("设置"));
}

void COptionDlg::mousePressEvent(QMouseEvent* e)
{
    // The title strip drags the captionless dialog.
    if (e->button() == Qt::LeftButton && e->position().y() < kOptionTitleHeight && windowHandle())
    {
        // Hands the drag to the window system, which moves the frameless window.
        windowHandle()->startSystemMove();
        return;
    }
    CBaseDlg::mousePressEvent(e);
}

void COptionDlg::wheelEvent(QWheelEvent* e)
{
    // Always accepted, so the wheel does not pass to the parent, even when nothing scrolls.
    e->accept();
    if (!m_scroll->isVisibleTo(this)) return;
    // WheelLines gives a signed line count. A positive n scrolls up n lines, a negative n scrolls
    // down; for example 3 gives three SB_LINEUP requests.
    const int n = WheelLines(e->angleDelta().y(), m_scrollMax);
    for (int i = 0; i < n; ++i) OnVScroll(SB_LINEUP);
    for (int i = 0; i < -n; ++i) OnVScroll(SB_LINEDOWN);
}
