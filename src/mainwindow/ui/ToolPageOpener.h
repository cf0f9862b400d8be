#pragma once
// The main window as the tool openers see it: a tool page opened by number
// (WM_OPEN_TOOL_PAGE, the tool bar's buttons, an entity's edit) after its
// opener's checks, each answered from the open case and its page host.
#include <string>

#include "ToolOpeners.h"

class CVarnelloDlg;
class ZtRuntimeClass;

class ToolPageOpener : public ToolOpenerHost
{
public:
    explicit ToolPageOpener(CVarnelloDlg& window) : m_w(window) {}

    // Runs the opener of a tool number; 3 and numbers outside 0 to 18 do nothing.
    void Open(int tool);
    // The page class a tool opens, by the page table's class name (null for 3
    // and numbers outside 0 to 18).
    static ZtRuntimeClass* ToolPageClass(int tool);

    // --- the opener's questions
    void RecalcLayout() override;
    bool IsReferenceComplete() override;
    bool HasOpenPage() override;
    bool HasTeeth() override;
    bool IsAllToothNamed() override;
    bool HasLiveDentition() override;
    bool HasLiveTeethInBothJaws() override;
    bool ConfirmDeleteTeeth() override;
    bool RestoreRecycleBinForToothCut() override;
    void SwitchToToolPage(int tool) override;
    void SwitchToCheckedToolPage(int tool) override;
    void ShowOpenerWarning(const std::string& text) override;
    void ShowOpenerError(const std::string& text) override;
    std::string ReferenceBlockers() override;

private:
    CVarnelloDlg& m_w;
};
