#pragma once
// The main window's developer menus: the "Debug" menu (display and selection
// switches, the open commands, test commands of the geometry libraries that
// draw their results over the 3D view, debug files of the debug folder) and
// the auxiliary menu "辅助" (STL exports, the panoramic photograph, updating a
// case file, importing attachments). Ctrl+F12 shows and hides the auxiliary
// menu's button, Ctrl+Shift+F12 the Debug menu's. The commands' rules that
// need no window are in DeveloperCommands.
#include <cstdint>

#include "ZtWinTypes.h"

class CGraphicDispDlg;
class CMenuEx;
class CVarnelloDlg;
class IGraphicView;
class QWidget;
class ZtAuxObject;
class ZtMeshEntity;
class ZtModel;

class DeveloperMenus
{
public:
    explicit DeveloperMenus(CVarnelloDlg& window) : m_w(window) {}

    // Registers the two menus and sets the handlers of their buttons and
    // commands on the main window (the case's own commands of the auxiliary
    // menu are the main window's to wire).
    void Register();
    void TrackDeveloperMenu(UINT menuId, QWidget* button);
    void OnInitMenuPopup(CMenuEx* menu);

    // The first selected mesh of the case; the first mesh (jaw) selected or not.
    ZtMeshEntity* SelectedMesh() const;
    ZtMeshEntity* FirstMesh(std::uint64_t kind) const;

    // --- the auxiliary menu
    void OnExportSelectedStl();
    void OnExportTeethStl();
    void OnImportAttachments();
    // --- the Debug menu
    void OnShowDebugPoints();

private:
    ZtModel& Model() const;
    IGraphicView& View() const;
    // An overlay object into the 3D view (deleted when there is no view).
    void AddOverlay(ZtAuxObject* object);
    void OnDebugSelectVertex();
    void OnDebugOpenVx();
    void OnDebugFindHole();
    void OnDebugRemoveFace();
    void OnDebugSnapshot();
    void OnDebugViewLookAt();
    void OnDebugDetectFeaturePoints();
    void OnDebugDetectSnakePoints();
    void OnDebugMeshParameterize();
    void OnDebugFitCurve();
    void OnDebugLoftSurface();
    void OnDebugColorCurvature();
    void OnDebugSurfaceApproximation();
    void OnDebugShowGumInfo();

    CVarnelloDlg& m_w;
};
