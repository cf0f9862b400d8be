#pragma once
// The check box, radio button, group box and link of the control library.
// Each carries its control number; clicks reach the dialog that holds the
// control as WM_COMMAND (number, BN_CLICKED or STN_CLICKED).
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <vector>

#include "ZtWinTypes.h"

class CCheckEx : public QCheckBox
{
public:
    explicit CCheckEx(const QString& text = QString(), QWidget* parent = nullptr, UINT id = 0);
    int GetCheck() const { return isChecked() ? BST_CHECKED : BST_UNCHECKED; }
    void SetCheck(int check) { setChecked(check != BST_UNCHECKED); }
};

// Radio buttons form groups as dialog radio buttons do: a radio that starts a
// group (SetGroup) and the radios after it among its siblings, up to the next
// one that starts a group. A click checks the radio and unchecks the others
// of its group; clicking a checked radio keeps it checked.
class CRadioEx : public QRadioButton
{
public:
    explicit CRadioEx(const QString& text = QString(), QWidget* parent = nullptr, UINT id = 0, bool startsGroup = false);
    void SetGroup(bool startsGroup) { m_startsGroup = startsGroup; }
    bool StartsGroup() const { return m_startsGroup; }
    // The radios of this radio's group, in sibling order (itself included).
    std::vector<CRadioEx*> GroupMembers() const;
    int GetCheck() const { return isChecked() ? BST_CHECKED : BST_UNCHECKED; }
    void SetCheck(int check) { setChecked(check != BST_UNCHECKED); }

protected:
    void nextCheckState() override;

private:
    bool m_startsGroup = false;
};

// A group box with a caption band and a body in colours of their own.
class GroupboxEx : public QGroupBox
{
public:
    explicit GroupboxEx(const QString& title = QString(), QWidget* parent = nullptr, UINT id = 0);
    // Caption band colour, then body colour.
    void SetBackgroundColor(COLORREF caption, COLORREF body);
    void SetFontBold(int bold);
    // A curtailed caption band is as wide as its text; otherwise it spans the box.
    void SetCurtail(bool curtail);
    bool IsCurtailed() const { return m_curtail; }
    QColor CaptionColor() const { return m_caption; }
    QColor BodyColor() const { return m_body; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor m_caption{240, 240, 240};
    QColor m_body{250, 250, 250};
    bool m_colored = false;
    bool m_curtail = true;
};

// A text link on a static. A click marks it visited and sends STN_CLICKED;
// what the link then does is its dialog's command handler's.
class CHyperLink : public QLabel
{
public:
    explicit CHyperLink(const QString& text = QString(), QWidget* parent = nullptr, UINT id = 0);
    void SetURL(const QString& url) { m_url = url; }
    QString GetURL() const { return m_url; }
    void SetVisited(bool visited);
    bool IsVisited() const { return m_visited; }
    void SetHovered(bool hovered);
    bool IsHovered() const { return m_hovered; }
    // The hand cursor over the link (true) or the arrow.
    void SetLinkCursor(bool hand);

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void Restyle();
    QString m_url;
    bool m_visited = false;
    bool m_hovered = false;
};
