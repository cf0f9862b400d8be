#pragma once
// The base of every tool page: the page base (ZtPage) with its frame taken
// from the page's row of the page table (ToolPageTable.h), and the page's
// one door to the program (ToolPageContext.h).
//
// The frame: the dialog template, the title and help loaded when the page
// opens, the jaws kept then for a page that gives them back on cancel, how
// RevertAll takes back the page's work, the page that follows in the wizard
// and what the page's keys do. A page restates none of it; it overrides
// OnInitDialog (calling ToolPage::OnInitDialog first) for its own start-up,
// RevertAll when its row says Own, PreTranslateMessage when its row says
// Accelerators or PageSpecific.
//
// The door: the page host gives the page its context when it makes it
// (Attach), before the page's window is created. A page that was never
// attached works on a context of its own without a main window, whose undo
// is the page's own stack.
#include <memory>

#include "ToolPageContext.h"
#include "ToolPageTable.h"
#include "ZtCarryReferences.h"
#include "ZtModelEntities.h"
#include "ZtPage.h"

class ZtModel;

// The saved upper and lower jaw of a page that gives the jaws back on revert:
// copies taken when the page opens (both jaws made visible first, upper first).
struct ZtEntryJaws
{
    ZtJaw upper;
    ZtJaw lower;
    bool hasUpper = false;  // the case had that jaw when the page opened
    bool hasLower = false;
    ZtJawReferences upperReferences;  // their tooth references then
    ZtJawReferences lowerReferences;

    void Save(const ZtModel& model);
    // The upper and lower jaw of the model take the saved geometry, face
    // labels and tooth references (a jaw the case lacked or lacks is
    // skipped), each refreshed. Nothing else changes.
    void Restore(ZtModel& model) const;
};

class ToolPage : public ZtPage
{
public:
    ToolPage();
    ~ToolPage() override;

    // --- the door
    void Attach(ToolPageContext& context) { m_context = &context; }
    // Back to the page's own context (the one it was given goes).
    void Detach() { m_context = &m_ownContext; }
    ToolPageContext& Context() const { return *m_context; }

    // --- the frame
    // The page's row; nullptr for a class that is not in the table.
    const ToolPageRow* PageRow() const;
    UINT GetTemplateId() override;
    BOOL OnInitDialog() override;
    // As the row says: the page's Undo once per record, until the stack is
    // empty, or the entry jaws given back (the undo stack is left alone).
    void RevertAll() override;
    // The run-time class of the row's next page, nullptr for none.
    ZtRuntimeClass* GetNextPage() const override;
    // The row's keys: all keys, or Enter and Escape, straight to their
    // control; else the base's pre-translation.
    BOOL PreTranslateMessage(MSG* msg) override;

    // --- what the main window asks of the open page
    // Work on this entity (opened by a double click on it in the model tree).
    virtual void EditEntity(ZtEntity* entity) { (void)entity; }
    // The collisions the page's check boxes ask the view to colour.
    virtual bool ShowsAdjacentCollisions() const { return false; }
    virtual bool ShowsOpposingCollisions() const { return false; }
    // The jaws' visibility changed (the view bar, the model tree): overlays
    // that stand for a jaw's parts show with their jaw.
    virtual void JawVisibilityChanged() {}

private:
    BasicPageContext m_ownContext;
    ToolPageContext* m_context;
    std::unique_ptr<ZtEntryJaws> m_entryJaws;  // RestoreSavedJaws rows, from OnInitDialog on
};

// Puts every title and help text of the table into the string table.
void RegisterPageStrings();
