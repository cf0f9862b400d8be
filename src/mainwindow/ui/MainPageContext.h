#pragma once
// The main window's side of the tool-page context (ToolPageContext.h): the
// case model, the 3D view window's scene and mouse mode, the model tree, and
// the open page's undo stack. The main window derives from it; whatever it
// already offers the pages under the same name (redraws, the jaws' display,
// the tooltip, the autosave pause, the photo viewer's host) it overrides
// itself.
#include "ToolPageContext.h"

class CVarnelloDlg;

class MainPageContext : public BasicPageContext
{
public:
    void AddEntity(ZtObject* object) override;
    void RemoveEntity(ZtObject* object) override;
    void ShowAuxObject(ZtObject* object, bool show) override;
    void ShowJaw(bool upper, bool show, bool withJawMesh) override;
    QObject* ViewLifetime() override;
    int GetMouseMode() override;
    void SetMouseMode(int mode) override;
    void SetViewCursor(int cursorId) override;
    void ConfineCursor(bool confine) override;
    void FitActiveView() override;
    void DeleteEntityItem(int entityId) override;
    void AddUndoData(ZtUndoData* record) override;
    void UndoNewest() override;
    void ClearUndoData() override;
    std::size_t GetUndoCount() override;

private:
    CVarnelloDlg& Main();
};
