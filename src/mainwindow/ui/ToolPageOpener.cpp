// The main window as the tool openers see it.
#include "ToolPageOpener.h"

#include "CVarnelloDlg.h"
#include "PagePreconditions.h"
#include "ReferenceAdvice.h"
#include "ToolPageTable.h"
#include "ZtMessageBox.h"
#include "ZtToothRef.h"

namespace {

// Wraps ShowQuestion in the one-argument function pointer that the scene's confirm calls take.
bool AskYesNo(const std::string& text) { return ShowQuestion(text, 1); }

}  // namespace

// RunToolOpener runs its checks through the host methods below and ends in one of the switch or
// show calls.
void ToolPageOpener::Open(int tool) { RunToolOpener(tool, *this); }

ZtRuntimeClass* ToolPageOpener::ToolPageClass(int tool)
{
    const char* name = ToolPageClassName(tool);
    // A tool with no class name in the page table gives null rather than a lookup.
    return name ? ZtRuntimeClass::FromName(name) : nullptr;
}

void ToolPageOpener::RecalcLayout() { m_w.RecalcLayout(); }

bool ToolPageOpener::IsReferenceComplete() { return m_w.GetModel()->GetReferences().AllRefComplete(); }

std::string ToolPageOpener::ReferenceBlockers() { return IncompleteReferencesAdvice(m_w.GetModel()->GetReferences()); }

bool ToolPageOpener::HasOpenPage() { return m_w.GetCurrentPage() != nullptr; }

bool ToolPageOpener::HasTeeth() { return m_w.Scene().HasTeeth(); }

bool ToolPageOpener::IsAllToothNamed() { return m_w.Scene().IsAllToothNamed(); }

bool ToolPageOpener::HasLiveDentition() { return m_w.Scene().HasLiveDentition(); }

bool ToolPageOpener::HasLiveTeethInBothJaws() { return m_w.Scene().HasLiveTeethInBothJaws(); }

bool ToolPageOpener::ConfirmDeleteTeeth()
{
    std::unique_ptr<OpenerUndo> undo;
    // The scene asks its questions through AskYesNo. On a refusal, false is returned and the
    // window gets no undo.
    if (!m_w.Scene().ConfirmDeleteTeeth(&AskYesNo, &undo)) return false;
    // The scene may confirm without producing an undo, so the window only keeps one when it
    // exists.
    if (undo) m_w.KeepOpenerUndo(std::move(undo));
    return true;
}

bool ToolPageOpener::RestoreRecycleBinForToothCut()
{
    std::unique_ptr<OpenerUndo> undo;
    if (!m_w.Scene().RestoreRecycleBinForToothCut(&AskYesNo, &undo)) return false;
    if (undo) m_w.KeepOpenerUndo(std::move(undo));
    // repaint draws the window at once, so the restored teeth show before the opener goes on.
    m_w.repaint();
    return true;
}

void ToolPageOpener::SwitchToToolPage(int tool) { m_w.SwitchPage(ToolPageClass(tool)); }

// The window switches to whatever class RunPrecondition returns, which need not be the tool's own
// page class.
void ToolPageOpener::SwitchToCheckedToolPage(int tool) { m_w.SwitchPage(RunPrecondition(&m_w, ToolPageClass(tool))); }

void ToolPageOpener::ShowOpenerWarning(const std::string& text) { ShowWarn(text); }

void ToolPageOpener::ShowOpenerError(const std::string& text) { ShowError(text); }
