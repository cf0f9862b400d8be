/*
 * Four Qt widgets of the control library: each can carry a control number (ZtCtrl::SetId) and
 * reports clicks to its dialog through ZtDialog::NotifyParent. The check box and radio button
 * share one style sheet that draws their indicators from images. The radio button drops Qt's
 * exclusivity and finds its group itself from sibling order and group-start flags. The group box
 * paints its own caption band once colours are set, and the link restyles itself on hover and
 * after a click.
 */
#include "ZtButtons.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionGroupBox>

#include "ZtDialog.h"

namespace {
// Only the red, green and blue bytes are taken; the colour is opaque.
QColor FromColorRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Indicators 14 pixels square, with an image for each checked and unchecked state from the Qt
// resource system.
const char* kIndicatorStyle =
    "QCheckBox::indicator { width: 14px; height: 14px; }"
    "QCheckBox::indicator:unchecked { image: url(:/ztcontrols/icons/check_off.svg); }"
    "QCheckBox::indicator:checked { image: url(:/ztcontrols/icons/check_on.svg); }"
    "QRadioButton::indicator { width: 14px; height: 14px; }"
    "QRadioButton::indicator:unchecked { image: url(:/ztcontrols/icons/radio_off.svg); }"
    "QRadioButton::indicator:checked { image: url(:/ztcontrols/icons/radio_on.svg); }";
}  // namespace

CCheckEx::CCheckEx(const QString& text, QWidget* parent, UINT id) : QCheckBox(text, parent)
{
    // Id 0 leaves the widget without a number, and GetId then reads 0.
    if (id) ZtCtrl::SetId(this, int(id));
    setStyleSheet(kIndicatorStyle);
    // clicked comes from user clicks but not from setChecked, so a state set in code sends no
    // BN_CLICKED.
    QObject::connect(this, &QAbstractButton::clicked, this, [this] { ZtDialog::NotifyParent(this, BN_CLICKED); });
}

CRadioEx::CRadioEx(const QString& text, QWidget* parent, UINT id, bool startsGroup)
    : QRadioButton(text, parent), m_startsGroup(startsGroup)
{
    if (id) ZtCtrl::SetId(this, int(id));
    // Qt would otherwise make all radios of one parent a single group; nextCheckState does the
    // grouping.
    setAutoExclusive(false);
    setStyleSheet(kIndicatorStyle);
    QObject::connect(this, &QAbstractButton::clicked, this, [this] { ZtDialog::NotifyParent(this, BN_CLICKED); });
}

std::vector<CRadioEx*> CRadioEx::GroupMembers() const
{
    std::vector<CRadioEx*> radios;
    // A radio without a parent is a group of one.
    if (!parent()) return {const_cast<CRadioEx*>(this)};
    // children() lists siblings in the order they were added, which is the order groups follow.
    for (QObject* o : parent()->children())
        if (auto* r = dynamic_cast<CRadioEx*>(o)) radios.push_back(r);
    // The group: from the nearest group start at or before this radio up to
    // the next group start.
    auto self = std::find(radios.begin(), radios.end(), this);
    auto first = self;
    while (first != radios.begin() && !(*first)->StartsGroup()) --first;
    auto last = self + 1;
    while (last != radios.end() && !(*last)->StartsGroup()) ++last;
    return std::vector<CRadioEx*>(first, last);
}

void CRadioEx::nextCheckState()
{
    // Qt calls nextCheckState on a click; setting true instead of toggling keeps a checked radio
    // checked.
    setChecked(true);
    for (CRadioEx* r : GroupMembers())
        if (r != this) r->setChecked(false);
}

GroupboxEx::GroupboxEx(const QString& title, QWidget* parent, UINT id) : QGroupBox(title, parent)
{
    if (id) ZtCtrl::SetId(this, int(id));
}

void GroupboxEx::SetBackgroundColor(COLORREF caption, COLORREF body)
{
    m_caption = FromColorRef(caption);
    m_body = FromColorRef(body);
    // From here on paintEvent draws the box itself instead of the style's drawing.
    m_colored = true;
    update();
}

void GroupboxEx::SetFontBold(int bold)
{
    QFont f = font();
    f.setBold(bold != 0);
    setFont(f);
}

void GroupboxEx::SetCurtail(bool curtail)
{
    m_curtail = curtail;
    update();
}

void GroupboxEx::paintEvent(QPaintEvent* e)
{
    if (!m_colored)
    {
        QGroupBox::paintEvent(e);
        return;
    }
    QPainter p(this);
    const QFontMetrics fm(font());
    // The caption band is the font height plus 4 pixels.
    const int band = fm.height() + 4;
    p.fillRect(rect(), m_body);
    // A 60-pixel title in a 200-pixel box gives a 76-pixel band when curtailed, never more than
    // the box width.
    const int bandWidth = m_curtail ? std::min(width(), fm.horizontalAdvance(title()) + 16) : width();
    p.fillRect(QRect(0, 0, bandWidth, band), m_caption);
    p.setPen(QColor(160, 160, 160));
    // Shrinking by one pixel keeps the border's right and bottom lines inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(8, 0, bandWidth - 8, band), Qt::AlignLeft | Qt::AlignVCenter, title());
}

CHyperLink::CHyperLink(const QString& text, QWidget* parent, UINT id) : QLabel(text, parent)
{
    if (id) ZtCtrl::SetId(this, int(id));
    Restyle();
}

void CHyperLink::SetVisited(bool visited)
{
    m_visited = visited;
    Restyle();
}

void CHyperLink::SetHovered(bool hovered)
{
    m_hovered = hovered;
    Restyle();
}

void CHyperLink::SetLinkCursor(bool hand) { setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor); }

void CHyperLink::Restyle()
{
    // Hover wins over visited.
    const char* color = m_hovered ? "#d03000" : m_visited ? "#551a8b" : "#0645ad";
    setStyleSheet(QStringLiteral("color: %1; text-decoration: underline;").arg(color));
}

void CHyperLink::enterEvent(QEnterEvent* e)
{
    SetHovered(true);
    QLabel::enterEvent(e);
}

void CHyperLink::leaveEvent(QEvent* e)
{
    SetHovered(false);
    QLabel::leaveEvent(e);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    // Only a left release inside the label counts, so dragging off before release sends nothing.
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    // Marked visited before the notice, so the command handler already sees it.
    SetVisited(true);
    ZtDialog::NotifyParent(this, STN_CLICKED);
}
