#pragma once
// What the 3D view asks of the main window, answered by the main window: the
// open page, the visibility notice, the close-case button and the model tree.
#include "CVarnelloDlg.h"
#include "GraphicViewHost.h"

class MainViewHost : public GraphicViewHost
{
public:
    explicit MainViewHost(CVarnelloDlg& dlg) : m_dlg(dlg) {}

    ZtPage* GetCurrentPage() override { return m_dlg.GetCurrentPage(); }
    void ForwardToPage(const std::function<void(ZtPage*)>& call) override { m_dlg.ZtMainPage::ForwardToPage(call); }
    void OnEntitiesVisibilityChanged(const std::vector<ZtEntity*>& entities) override
    {
        m_dlg.OnEntitiesVisibilityChanged(entities);
    }
    int CloseCase() override { return m_dlg.Cases().CloseCase(); }
    bool AddEntityItem(ZtEntity* entity) override
    {
        if (!entity) return false;
        m_dlg.GetModelTreeDlg()->AddEntityItem(entity);
        return true;
    }
    void DeleteEntityItem(int entityId) override { m_dlg.GetModelTreeDlg()->DeleteEntityItem(entityId); }
    void SyncSelectionFromScene() override { m_dlg.GetModelTreeDlg()->SyncSelectionFromScene(); }

private:
    CVarnelloDlg& m_dlg;
};
