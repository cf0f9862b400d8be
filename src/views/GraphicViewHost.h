#pragma once
// What the 3D view asks of the main window. The main window (CVarnelloDlg)
// implements it; tests put a recording host in its place.
//
// The page calls: GetCurrentPage is asked afresh at every event; the view
// calls a page only through ForwardToPage (the page host's ZtMainPage::
// ForwardToPage), so that a page closing itself from a callback is not
// deleted under its own code. The model-tree calls are the main window's
// tree panel's (CModelTreeDlg).
#include <functional>
#include <vector>

class ZtPage;
class ZtEntity;

class GraphicViewHost
{
public:
    virtual ~GraphicViewHost() = default;

    // --- the page host
    virtual ZtPage* GetCurrentPage() = 0;
    // Calls the open page, if any, with the page counted as busy.
    virtual void ForwardToPage(const std::function<void(ZtPage*)>& call) = 0;

    // --- the main window
    virtual void OnEntitiesVisibilityChanged(const std::vector<ZtEntity*>& entities) = 0;
    // 2 when cancelled, 0 when a wanted save failed, another value when closed.
    virtual int CloseCase() = 0;

    // --- the model-tree panel
    virtual bool AddEntityItem(ZtEntity* entity) = 0;
    virtual void DeleteEntityItem(int entityId) = 0;
    virtual void SyncSelectionFromScene() = 0;
};
