/*
 * Builds and paints the caption bar's frameless about box, and the plain about box. CAbtDlg sets
 * up its fonts, pixmaps and close button in OnInitDialog, takes the main window's UI disable into
 * m_hold and centres itself. paintEvent draws the grey title strip from TitleGrey and the text
 * rows from TextLines. A left press on the strip starts a system move. CAboutDlg instead lays out
 * an icon, two labels and an OK button with Qt layouts.
 */
#include "CAbtDlg.h"

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "CButtonEx.h"
#include "ShellResources.h"
#include "ZtMainPage.h"

namespace {

// The given face is tried first, then the fallback families in order, all at a fixed pixel size.
QFont DialogFont(int pixels, const QString& face)
{
    QFont f;
    f.setFamilies({face, QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK"),
                   QStringLiteral("sans-serif")});
    f.setPixelSize(pixels);
    f.setWeight(QFont::Normal);
    return f;
}

QString ProductLine()
{
    char version[32];
    // kVersion is printed with one decimal, so 2.3 gives "2.3" after the "V".
    std::snprintf(version, sizeof version, "%.1f", CAbtDlg::kVersion);
    return QStringLiteral("Varnello V") + QString::fromLatin1(version);
}

// Centres w on over's global rectangle, or on the primary screen's free area when over is null;
// with no area, w stays put. An over at (100,50) sized 1000x800 has centre (599,449), so a 320x200
// box moves to (439,349).
void CentreOn(QWidget* w, const QWidget* over)
{
    QRect area;
    if (over)
        area = QRect(over->mapToGlobal(QPoint(0, 0)), over->size());
    else if (const QScreen* s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    if (!area.isEmpty()) w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
}

}  // namespace

CAbtDlg::CAbtDlg(QWidget* parent) : ZtDialog(IDD, parent) {}

// The disable is given back only when this box took it.
CAbtDlg::~CAbtDlg() { m_hold.Release(); }

BOOL CAbtDlg::OnInitDialog()
{
    ZtDialog::OnInitDialog();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("关于..."));
    setFixedSize(kWidth, kHeight);
    m_logo = RegisteredPixmap(IDB_ABOUT_LOGO);
    m_icon = RegisteredPixmap(IDI_MAINFRAME);
    m_close = new CButtonEx(this, ID_CLOSE);
    m_close->LoadImage(IDB_ABOUT_CLOSE, false);
    m_close->SetToolTipText(QStringLiteral("关闭"));
    // The close button fills the top-right 24x24 corner, at x = kWidth - 24, over the title strip.
    m_close->setGeometry(296, 0, 24, 24);
    m_close->show();
    SetCommandHandler(ID_CLOSE, [this] { EndDialog(IDCANCEL); });
    m_heading = DialogFont(15, QStringLiteral("宋体"));
    m_text = DialogFont(16, QStringLiteral("MS Shell Dlg"));
    ZtMainPage* main = ZtMainPage::GetAppMainWindow();
    // Without a main window nothing is disabled, m_hold stays unheld and the box centres on the
    // primary screen.
    if (main) main->DisableUIFor(m_hold);
    CentreOn(this, main);
    return TRUE;
}

// A straight fade from 212 at row 0 towards 178 at row 24. The strip paints rows 0 to 23, so row
// 12 is 195 and row 23 truncates to 179.
int CAbtDlg::TitleGrey(int row) { return int(212 + row * (178 - 212) / 24.0); }

std::vector<CAbtDlg::Line> CAbtDlg::TextLines() const
{
    // A missing logo counts as 45x45. The text column starts 40 px right of the logo width, and
    // the block is centred in a 108 px band: a 45 px logo gives y = 31 and rows at 51, 71, 121,
    // 141 and 161.
    const int logoW = m_logo.isNull() ? 45 : m_logo.width();
    const int logoH = m_logo.isNull() ? 45 : m_logo.height();
    const int x = logoW + 40;
    const int y = (108 - logoH) / 2;
    const int h = std::max(20, QFontMetrics(m_text).height());
    return {
        {x, y + 20, ProductLine(), h},
        {x, y + 40, QStringLiteral("依照 GPL-3.0-or-later 发布"), h},
        {x, y + 90, QStringLiteral("Tandrel 数字齿科"), h},
        {x, y + 110, QStringLiteral("公众号：Tandrel 数字齿科"), h},
        {x, y + 130, QStringLiteral("网址：tandrel.example"), h},
    };
}

void CAbtDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(255, 255, 255));
    for (int i = 0; i < kTitleHeight; ++i)
    {
        const int g = TitleGrey(i);
        p.fillRect(QRect(0, i, width(), 1), QColor(g, g, g));
    }
    p.setPen(QColor(40, 40, 40));
    p.setFont(m_heading);
    p.drawText(QRect(4, 4, width() - 40, 18), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("关于..."));
    if (!m_icon.isNull()) p.drawPixmap(QRect(20, 60, 45, 45), m_icon);
    p.setFont(m_text);
    for (const Line& line : TextLines())
        p.drawText(QRect(line.x, line.y, width() - line.x - 4, line.height), Qt::AlignLeft | Qt::AlignTop, line.text);
}

void CAbtDlg::mousePressEvent(QMouseEvent* e)
{
    // The title strip drags the box.
    if (e->button() == Qt::LeftButton && e->position().y() < kTitleHeight && windowHandle())
    {
        // startSystemMove hands the drag to the window system; any other press goes to ZtDialog.
        windowHandle()->startSystemMove();
        return;
    }
    ZtDialog::mousePressEvent(e);
}

// ---------------------------------------------------------------- the plain about box

CAboutDlg::CAboutDlg(QWidget* parent) : ZtDialog(IDD, parent) {}

BOOL CAboutDlg::OnInitDialog()
{
    ZtDialog::OnInitDialog();
    setWindowTitle(QStringLiteral("关于 Varnello"));
    auto* icon = new QLabel(this);
    icon->setPixmap(RegisteredPixmap(IDI_MAINFRAME).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The product line with " V" replaced by a version phrase.
    auto* product = new QLabel(ProductLine().replace(QStringLiteral(" V"), QStringLiteral("，版本 ")), this);
    auto* rights = new QLabel(QStringLiteral("版权所有 (C) Tandrel"), this);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    BindButton(ok, IDOK);
    ok->setDefault(true);
    auto* text = new QVBoxLayout;
    text->addWidget(product);
    text->addWidget(rights);
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(text, 1);
    row->addWidget(ok, 0, Qt::AlignTop);
    setLayout(row);
    return TRUE;
}
