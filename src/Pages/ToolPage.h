#pragma once
// The base of every tool page: the page base (ZtPage) with its frame taken
// from the page's row of the page table (ToolPageTable.h), and the page's
// one door to the program (ToolPageContext.h).
//
// The frame: the dialog template, the title and help loaded when the page
// opens, how RevertAll takes back the page's work (always from the page's
// undo records: every change a page makes is one), the page that follows in
// the wizard and what the page's keys do. A page restates none of it; it overrides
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
#include "ZtModelEntities.h"
#include "ZtPage.h"

class ZtModel;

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
    // As the row says: the page's Undo once per record, or until the stack
    // is empty (the rows that give the jaws back as they opened too); the
    // page base's Cancel then undoes the sealed records.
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
    DetachedPageContext m_ownContext;
    ToolPageContext* m_context;
};

// The page host's side of the door: the context the main window gives the
// pages it makes, which its own checks before a page opens (the page classes'
// precondition checks) speak through too.
class ToolPageHost
{
public:
    virtual ~ToolPageHost() = default;
    virtual ToolPageContext& PageContext() = 0;
};

// Puts every title and help text of the table into the string table.
void RegisterPageStrings();
