#pragma once
// The tool pages' door to the main window (ToolPageContext.h): an object the
// main window owns and gives to every page it makes (ToolPage::Attach). It
// answers from the case model, the 3D view window, the model tree, the
// window's notices, photographs and dialogs, and the case's gap state; its
// undo is the stack of the page it serves. What has no window to answer
// (hits and rays, message boxes, the wait dialog) is the page context's
// without a main window (BasicPageContext).
//
// A page outlives the context only when the window ends while the page is
// busy (its deletion then waits for the event loop): the context gives every
// page it served back its own context first.
#include <vector>

#include <QPointer>

#include "ToolPage.h"

class CVarnelloDlg;

class MainPageContext : public BasicPageContext
{
public:
    explicit MainPageContext(CVarnelloDlg& window) : m_window(window) {}
    ~MainPageContext() override;
    MainPageContext(const MainPageContext&) = delete;
    MainPageContext& operator=(const MainPageContext&) = delete;

    // The page made now: attached to this context; undo goes to its stack.
    void Serve(ToolPage& page);

    // --- scene and overlays
    ZtModel* GetModel() override;
    void AddEntity(ZtObject* object) override;
    void RemoveEntity(ZtObject* object) override;
    void ShowAuxObject(ZtObject* object, bool show) override;
    QObject* ViewLifetime() override;
    void ShowJaw(bool upper, bool show, bool withJawMesh) override;
    void SetWholeJaws(bool fromTeeth, bool whole) override;
    void ShowJawParts(bool show, bool upper, bool jawMeshOnly) override;
    void SyncTreeVisibility() override;
    void UpdateGumItem(int gumId, bool visible, bool needsRecalc) override;
    void ChangeGumItem(ZtGum* gum, unsigned flags) override;
    void DeleteEntityItem(int entityId) override;
    void RefreshCollisionInfo() override;
    bool IsGapRepaired() override;
    void SetGapRepaired(bool repaired) override;
    CImageViewDlg::Host PhotoViewHost() override;
    void Redraw(bool view, bool tree) override;
    void RedrawNow() override;
    void Refresh() override;
    void FitActiveView() override;
    int GetMouseMode() override;
    void SetMouseMode(int mode) override;
    void SetViewCursor(int cursorId) override;
    void ConfineCursor(bool confine) override;

    // --- picking
    void ClearSelection() override;
    void SelectEntity(int entityId, bool additive, bool select) override;

    // --- messages and waiting
    void ShowPageTip(const std::string& text, int milliseconds) override;
    void WaitForAutoSaveIdle() override;
    ToothGapQueryCall ToothGapQuery() override;
    void Launch3DModel() override;

    // --- undo: the stack of the page served (a record given when it is gone is deleted)
    void AddUndoData(ZtUndoData* record) override;
    void UndoNewest() override;
    void ClearUndoData() override;
    std::size_t GetUndoCount() override;

private:
    ToolPage* Page() const { return m_page.data(); }

    CVarnelloDlg& m_window;
    QPointer<ToolPage> m_page;
    std::vector<QPointer<ToolPage>> m_served;
};
