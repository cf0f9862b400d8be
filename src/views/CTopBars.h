#pragma once
// The caption bar, the view bar and the view-direction panel: three small
// windows of the main window that turn clicks into user messages sent to it
// (their parent). The rules are TopBarRules'; these are the windows.
#include <map>

#include <QString>

#include "CMetroBar.h"
#include "TopBarRules.h"
#include "ZtDialog.h"

class CButtonEx;

// Case and application commands; the main window slides it open leftwards
// from its caption's hover button.
class CTopCaptionBar : public CMetroBar
{
public:
    static constexpr UINT IDD = captionbar::IDD;
    static constexpr UINT ID_OPEN = captionbar::ID_OPEN;

    CTopCaptionBar(int buttonWidth, int buttonHeight, QWidget* parent = nullptr);

    // The buttons in their order, then the case buttons disabled.
    BOOL OnInitDialog() override;
    void AddCaptionButtons();

    void StepSlide(bool expand);
    int GetSlideOffset() const { return m_slide.slideOffset; }
    bool IsExpanded() const { return m_slide.expanded; }
    // Open, open a file and import (called by the page host).
    void DisableOpenButton(bool disable);
    bool IsOpenButtonDisabled() const { return !GetLayout().IsEnabled(ID_OPEN); }
    // Upload, save and patient information.
    void EnableCaseButtons(bool enable);
    bool AreCaseButtonsEnabled() const { return GetLayout().IsEnabled(captionbar::ID_SAVE); }
    // The handler of command 1167.
    void ToggleCollapse();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void Send(const BarCommand& command);
    captionbar::SlideState m_slide;
};

// View commands, floating over the 3D view: only its buttons are drawn.
class CTopViewBar : public CMetroBar
{
public:
    static constexpr UINT IDD = viewbar::IDD;

    CTopViewBar(int buttonWidth, int buttonHeight, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void AddViewButtons();

    // The main window's answer to a command it carried out (see viewbar::UpdateButtonState).
    void UpdateButtonState(UINT id, bool flag);
    // The last state the main window gave the button.
    bool GetButtonState(UINT id) const;
    void EnableButton(bool enable, UINT id);
    bool IsButtonEnabled(UINT id) const { return GetLayout().IsEnabled(id); }
    bool IsButtonChecked(UINT id) const { return GetLayout().IsChecked(id); }
    // The tooth-reference button in step with the display.
    void SetToothReferenceShown(bool shown);

private:
    void OnButton(UINT id);
    std::map<UINT, bool> m_flags;
};

// Seven buttons for the standard view directions.
class CViewCtrlDlg : public ZtDialog
{
public:
    static constexpr UINT IDD = viewpanel::IDD;

    explicit CViewCtrlDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    // Each button at its place from (x, y), 39 x 39, with its picture and tool tip.
    void PlaceButtons(int x = 0, int y = 0);
    // Moves the panel (its size that of its buttons) and repaints it.
    void MoveTo(int x, int y);
    CButtonEx* GetButton(UINT id) const;

private:
    std::map<UINT, CButtonEx*> m_buttons;
};
