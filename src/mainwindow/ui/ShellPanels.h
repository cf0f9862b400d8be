#pragma once
// The main window's bars and panels as far as the main window uses them: the
// caption bar, the top view bar, the view-direction panel, the left tool bar,
// the welcome screen, the case-selection dialog and the photo viewer (the
// model tree panel is in CModelTreeDlg.h, the photo viewer in CImageViewDlg.h). Each is its class with its dialog template and the
// operations the main window calls; their buttons, trees, pictures and lists
// come with the panels' own work. Until then each is an empty window that
// keeps the state the main window sets on it, so that the layout, the page
// host and the user messages work and can be checked.
#include <map>
#include <string>

#include "CImageViewDlg.h"
#include "CMetroBar.h"
#include "CModelTreeDlg.h"
#include "CPatientSelectDlg.h"
#include "ZtDialog.h"

class ZtMainPage;
class ZtModel;

// The bar that slides open leftwards from the caption's hover button.
class CTopCaptionBar : public CMetroBar
{
public:
    static constexpr UINT IDD = 491;
    static constexpr UINT ID_OPEN = 1168;
    explicit CTopCaptionBar(int buttonSize, QWidget* parent = nullptr);

    // The offset grows (expand) or shrinks by half a button width.
    void StepSlide(bool expand);
    int GetSlideOffset() const { return m_slideOffset; }
    void DisableOpenButton(bool disable);
    bool IsOpenButtonDisabled() const { return m_openDisabled; }
    // Upload, save and patient information.
    void EnableCaseButtons(bool enable);
    bool AreCaseButtonsEnabled() const { return m_caseButtons; }

private:
    int m_slideOffset = 0;
    bool m_openDisabled = false;
    bool m_caseButtons = false;
};

// The bar of view commands centred along the bottom of the active view.
class CTopViewBar : public CMetroBar
{
public:
    static constexpr UINT IDD = 488;
    explicit CTopViewBar(int buttonSize, QWidget* parent = nullptr);

    // Enables or disables a button; disabling also takes its pressed state back.
    void EnableButton(bool enable, UINT id);
    bool IsButtonEnabled(UINT id) const;
    // The pressed state of a check button.
    void UpdateButtonState(UINT id, bool state);
    bool GetButtonState(UINT id) const;

private:
    std::map<UINT, bool> m_disabled;
    std::map<UINT, bool> m_state;
};

// The view-direction panel under the view bar.
class CViewCtrlDlg : public ZtDialog
{
public:
    static constexpr UINT IDD = 265;
    CViewCtrlDlg();
    void MoveTo(int x, int y);
};

// The column of tool buttons along the main window's left edge.
class CLeftToolBar : public CMetroBar
{
public:
    static constexpr UINT IDD = 487;
    static constexpr int kToolButtons = 8;
    explicit CLeftToolBar(int buttonSize, QWidget* parent = nullptr);

    void SetActiveTool(UINT buttonId) { m_activeTool = buttonId; }
    UINT GetActiveTool() const { return m_activeTool; }
    void UpdateButtonStates(ZtModel* model);
    int UpdateCount() const { return m_updates; }
    // Places the column a third of the way down the main window.
    void RecalcLayout();

private:
    UINT m_activeTool = 0;
    int m_updates = 0;
};

// The start screen in the middle of the main window.
class CWelcomeDlg : public ZtDialog
{
public:
    static constexpr UINT IDD = 240;
    CWelcomeDlg();
    void Dismiss() { hide(); }
    void Refresh() { show(); }
};
