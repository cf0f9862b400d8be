#pragma once
// The left tool bar: a column of tool buttons along the main window's left
// edge, each opening its tool's page through the main window
// (WM_OPEN_TOOL_PAGE); one button pops out the tool box, a row of the mesh
// tools. The rules are LeftToolBarRules'; these are the windows.
#include <functional>
#include <memory>

#include "CMetroBar.h"
#include "LeftToolBarRules.h"

class ZtModel;

class CToolBox : public CMetroBar
{
public:
    static constexpr UINT IDD = lefttoolbar::BOX_IDD;

    CToolBox(int buttonWidth, int buttonHeight, QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

private:
    void OnTool(UINT id);
};

class CLeftToolBar : public CMetroBar
{
public:
    static constexpr UINT IDD = lefttoolbar::IDD;

    CLeftToolBar(int buttonWidth, int buttonHeight, QWidget* parent = nullptr);
    ~CLeftToolBar() override;

    // Creates the hidden tool box, adds the buttons in the skin of the button size.
    BOOL OnInitDialog() override;
    void OnDestroy() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Places the column in its parent: all tool buttons, or a scrolling window of them.
    void RecalcLayout();
    // Enables the tool buttons by the state of the case.
    void UpdateButtonStates(ZtModel* model);
    // The button shown as the active tool; 0 for none.
    void SetActiveTool(UINT buttonId);
    UINT GetActiveTool() const { return m_activeTool; }
    int UpdateCount() const { return m_updates; }
    // Whether the tool references of the case are complete (the main window's answer).
    void SetReferenceQuery(std::function<bool()> query) { m_referencesComplete = std::move(query); }

    CToolBox* GetToolBox() const { return m_toolBox; }
    const lefttoolbar::ColumnState& GetColumn() const { return *m_column; }
    void ShowToolBox(bool show);

protected:
    void paintEvent(QPaintEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void OnTool(UINT id);
    void Place(const lefttoolbar::Placement& p);
    QRect MainRect() const;
    bool MainHasPage() const;

    CToolBox* m_toolBox = nullptr;
    std::unique_ptr<lefttoolbar::ColumnState> m_column;
    std::function<bool()> m_referencesComplete;
    UINT m_activeTool = 0;
    int m_updates = 0;
};
