#pragma once
// The about box of the caption bar (CAbtDlg): a small frameless window with
// a grey title strip by which it is dragged, the program's icon, its name and
// version and the firm's lines. While it is shown the main window's user
// interface is disabled; the box gives that back when it goes, and only when
// it took it. CAboutDlg is the plain about box of the system-menu command.
#include <QFont>
#include <QPixmap>

#include "ZtDialog.h"
#include "ZtUIDisable.h"

class CButtonEx;

class CAbtDlg : public ZtDialog
{
public:
    static constexpr UINT IDD = 481;
    static constexpr UINT ID_CLOSE = 1203;
    static constexpr UINT ID_ICON = 1324;
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 200;
    static constexpr int kTitleHeight = 24;
    static constexpr double kVersion = 2.3;

    explicit CAbtDlg(QWidget* parent = nullptr);
    ~CAbtDlg() override;

    BOOL OnInitDialog() override;
    // The lines of the box and where each is drawn (client coordinates: the
    // top left corner, and the height of a line of the text font, so that no
    // descender is cut off).
    struct Line
    {
        int x;
        int y;
        QString text;
        int height = 20;
    };
    std::vector<Line> TextLines() const;
    const QFont& TextFont() const { return m_text; }
    // The grey of row i of the title strip.
    static int TitleGrey(int row);
    bool HoldsUIDisable() const { return m_hold.IsHeld(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QPixmap m_logo;
    QPixmap m_icon;
    QFont m_heading;
    QFont m_text;
    CButtonEx* m_close = nullptr;
    ZtUIDisableHold m_hold;
};

class CAboutDlg : public ZtDialog
{
public:
    static constexpr UINT IDD = 100;
    explicit CAboutDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
};
