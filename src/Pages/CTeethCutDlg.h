#pragma once
// The crown-cut page (tool 2, dialog 131): the widget over the page's rules
// (TeethCutPage), which it serves as their host. It holds the five controls of
// the dialog ("提取", "全局光顺", "选中光顺", "切分" and the check box
// "显示基准信息"), shows the context menu the rules ask for, translates Delete
// and Space through its accelerators and hands every callback of the 3D view
// and the main window to the rules. Its row of the page table
// (ToolPageTable.h) gives title and help and the next page.
#include <memory>

#include "TeethCutPage.h"
#include "ToolPage.h"

class CTeethCutDlg : public ToolPage, public TeethCutHost
{
    ZT_DECLARE_DYNCREATE(CTeethCutDlg)

public:

    CTeethCutDlg();
    ~CTeethCutDlg() override;
    BOOL OnInitDialog() override;
    void OnDestroy() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void LButtonDownCallback(UINT nFlags, const QPoint& point) override;
    void LButtonUpCallback(UINT nFlags, const QPoint& point) override;
    void RButtonUpCallback(UINT nFlags, const QPoint& point) override;
    void MouseMoveCallback(UINT nFlags, const QPoint& point) override;
    void EscapeCallback() override;
    void HighLightObjectCallback(ZtObject* hovered) override;
    void UndoCallback() override;
    void Undo() override;
    void Draw() override;
    void ChangeEntityVisibleCallback(const std::vector<ZtEntity*>& entities) override;
    void RevertAll() override;
    void Apply() override;
    bool AboutToSave(bool forSave) override;
    // The reference displays, while they are shown, show with their jaws.
    void JawVisibilityChanged() override;

    // The rules (null before OnInitDialog).
    TeethCutPage* GetRules() const { return m_rules.get(); }
    // A command as its control or menu item sends it.
    void RunCommand(UINT id);

    // ----- TeethCutHost ----------------------------
    void EnableActionButton(bool enable) override;
    void SetApplyFailed(int failed) override;

private:
    std::unique_ptr<TeethCutPage> m_rules;
};
