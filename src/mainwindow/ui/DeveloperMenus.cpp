// The main window's developer menus: the "Debug" menu (display and selection
// switches, the open commands, test commands of the geometry libraries that
// draw their results over the 3D view, debug files of the debug folder) and
// the auxiliary menu "辅助" (STL exports, the panoramic photograph, updating a
// case file, importing attachments). Ctrl+F12 shows and hides the auxiliary
// menu's button, Ctrl+Shift+F12 the Debug menu's.
#include <numeric>

#include <QBuffer>
#include <QDateTime>
#include <QImage>

#include "CDebugSelectDlg.h"
#include "CFileOpenDlg.h"
#include "CGraphicDispDlg.h"
#include "CMenuEx.h"
#include "CVarnelloDlg.h"
#include "DeveloperMenus.h"
#include "DeveloperCommands.h"
#include "WaitCursor.h"
#include "CButtonEx.h"
#include "ZtAuxObjects.h"
#include "ZtAuxRender.h"
#include "ZtCarryReferences.h"
#include "ZtMeshRefresh.h"
#include "ZtConfigMgr.h"
#include "ZtCurvature.h"
#include "ZtFileUtil.h"
#include "ZtLine.h"
#include "ZtLogger.h"
#include "ZtMeshParameterize.h"
#include "ZtMessageBox.h"
#include "ZtNurbsCurve.h"
#include "ZtNurbsSurface.h"
#include "ZtOpenGLRender.h"
#include "ZtPlane.h"
#include "ZtReadWriteFile.h"
#include "ZtRenderStatus.h"
#include "ZtShortestPath.h"
#include "ToothSideGeometry.h"
#include "ZtToothCutCommandV2.h"
#include "ZtToothRef.h"
#include "ZtViewManager.h"
#include "ZtWinMessages.h"
#include "AutoCutAllTeeth.h"

namespace fs = std::filesystem;

namespace {

// The filter pairs a label with its pattern, separated by "|" and ended by "||"; the export dialog
// offers both STL and ".exatt" names, and OnExportSelectedStl picks the writer by the chosen name.
const char* const kStlFilter = "STL Files (*.STL)|*.STL|exatt Files (*.exatt)|*.exatt||";
const char* const kAttachmentFilter = "exatt Files (*.exatt)|*.exatt||";
// The save dialog of the STL export hides the read-only box and asks before a file that already
// exists is overwritten.
constexpr unsigned kSaveFlags = CFileOpenDlg::kOFN_HIDEREADONLY | CFileOpenDlg::kOFN_OVERWRITEPROMPT;

const ZtColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kYellow(255, 255, 0);

// Builds the two menu resources that TrackDeveloperMenu loads. Each is a single top pop-up
// ("Debug" or "辅助") holding the commands, so sub-menu 0 is the list shown under the button.
void RegisterDeveloperMenus()
{
    using I = ZtMenuItem;
    // Registration only happens when the resource is not there yet, so a second Register call does
    // not add the menu twice.
    if (!ZtMenuResources::Find(IDR_DEBUG_MENU))
        ZtMenuResources::Register(
            IDR_DEBUG_MENU,
            {I::Popup("Debug",
                      {I::Popup("Display Mode", {I::Command(ID_DISPLAY_SHADED_EDGE, "Shaded Edge"),
                                                 I::Command(ID_DISPLAY_SHADED, "Shaded"),
                                                 I::Command(ID_DISPLAY_WIREFRAME, "Wireframe"),
                                                 I::Command(ID_DISPLAY_POINTSET, "Pointset")}),
                       I::Popup("Select", {I::Command(ID_SELECT_FACE, "Face"), I::Command(ID_SELECT_EDGE, "Edge"),
                                           I::Command(ID_SELECT_VERTEX, "Vertex")}),
                       I::Popup("File", {I::Command(ID_DEBUG_OPEN_STL, "Open STL"), I::Command(ID_DEBUG_OPEN_VX, "Open VX"),
                                         I::Command(ID_DEBUG_OPEN_ZTM, "Open ZTM")}),
                       I::Separator(), I::Command(ID_FIND_HOLE, "FindHole"),
                       I::Command(ID_MESH_PARAMETERIZE, "MeshParameterize"), I::Command(ID_REMOVE_FACE, "RemoveFace"),
                       I::Command(ID_SNAPSHOT, "Snapshot"), I::Command(ID_VIEW_LOOK_AT, "ViewLookAt"),
                       I::Command(ID_DETECT_FEATURE_POINTS, "DetectFeaturePoints"),
                       I::Command(ID_DETECT_SNAKE_POINTS, "DetectSnakePoints"), I::Command(ID_FIT_CURVE, "FitCurve"),
                       I::Command(ID_CREATE_LOFT_SURFACE, "CreateLoftSurface"),
                       I::Command(ID_COLOR_CURVATURE, "ColorCurvature"),
                       I::Command(ID_SURFACE_APPROXIMATION, "SurfaceApprixmation"),
                       I::Command(ID_SHOW_GUM_DEBUG_INFO, "ShowGumDebugInfo"),
                       // Two commands that had no item: the debug points and the XML export.
                       I::Separator(), I::Command(ID_SHOW_DEBUG_POINTS, "ShowDebugPoints"),
                       I::Command(ID_EXPORT_PATIENT_XML, "ExportPatientXML")})});
    // The auxiliary menu's items; the command ids tie them to the handlers that
    // DeveloperMenus::Register sets.
    if (!ZtMenuResources::Find(IDR_AUX_MENU))
        ZtMenuResources::Register(IDR_AUX_MENU, {I::Popup("辅助", {I::Command(ID_EXPORT_SELECTED_STL, "导出STL"),
                                                                   I::Command(ID_EXPORT_TEETH_STL, "导出牙齿"),
                                                                   I::Command(ID_VIEW_PANORAMIC, "查看曲面断层片"),
                                                                   I::Command(ID_UPDATE_ZTM, "更新ZTM"),
                                                                   I::Command(ID_IMPORT_ATTACHMENTS, "显示导入附件")})});
}

// Sample points of a loop of mesh vertices.
std::vector<ZtPoint> LoopPoints(const ZtMesh& mesh, const std::vector<int>& loop)
{
    // Positions of the loop's vertices in loop order; an id that is no vertex of the mesh is
    // skipped, so the result can be shorter than the loop.
    std::vector<ZtPoint> pts;
    pts.reserve(loop.size());
    for (int v : loop)
        if (IsVertexIndex(mesh, v)) pts.push_back(mesh.GetPos(v));
    return pts;
}

// Makes a visible overlay of the curve in the given colour. The new object goes to the caller, who
// hands it to AddOverlay or an aux render.
template <class Curve>
ZtAuxCurve* CurveOverlay(const Curve& curve, const ZtColor& colour)
{
    auto* aux = new ZtAuxCurve;
    aux->SetCurve(&curve);
    aux->SetColor(colour);
    aux->SetVisible(true);
    return aux;
}

// A style below zero, the default, leaves the point's own style; any style of zero or more is set
// on it.
ZtAuxPoint* PointOverlay(const ZtPoint& p, const ZtColor& colour, int style = -1)
{
    auto* aux = new ZtAuxPoint(p);
    aux->SetColor(colour);
    if (style >= 0) aux->SetStyle(style);
    aux->SetVisible(true);
    return aux;
}

// `types`, empty by default, goes with the points into the polyline. AUX_POLYLINE_TYPED, as the
// cut-line commands pass, draws it with the border vertex types.
ZtAuxPolyline* PolylineOverlay(std::vector<ZtPoint> pts, const ZtColor& colour, std::vector<int> types = {},
                               int style = AUX_POLYLINE_PLAIN)
{
    auto* aux = new ZtAuxPolyline(std::move(pts), std::move(types));
    aux->SetColor(colour);
    aux->SetType(style);
    aux->SetVisible(true);
    return aux;
}

}  // namespace

// ---------------------------------------------------------------- the menus

void DeveloperMenus::Register()
{
    // The resources must exist before a menu button is pressed, since TrackDeveloperMenu loads
    // them by id and silently shows nothing when loading fails.
    RegisterDeveloperMenus();
    m_w.SetCommandHandler(CVarnelloDlg::ID_DEBUG_MENU, [this] { TrackDeveloperMenu(IDR_DEBUG_MENU, m_w.GetMenuButton(CVarnelloDlg::ID_DEBUG_MENU)); });
    m_w.SetCommandHandler(CVarnelloDlg::ID_AUX_MENU, [this] { TrackDeveloperMenu(IDR_AUX_MENU, m_w.GetMenuButton(CVarnelloDlg::ID_AUX_MENU)); });
    // wParam of WM_INITMENUPOPUP carries the pop-up about to open, taken here as a CMenuEx; the
    // handler answers 0.
    m_w.SetMessageHandler(WM_INITMENUPOPUP, [this](WPARAM menu, LPARAM) {
        OnInitMenuPopup(reinterpret_cast<CMenuEx*>(menu));
        return LRESULT(0);
    });
    // The four display commands share one handler: DisplayModeOfCommand turns the id into the
    // render mode, and the view is invalidated so it redraws in that mode.
    for (UINT id : {ID_DISPLAY_SHADED_EDGE, ID_DISPLAY_SHADED, ID_DISPLAY_WIREFRAME, ID_DISPLAY_POINTSET})
        m_w.SetCommandHandler(id, [this, id] {
            ZtRenderStatus::GetInstance().SetDisplayMode(DisplayModeOfCommand(id));
            View().Invalidate();
        });
    // Face picking sets the select type directly, while the vertex command asks for a vertex index
    // in a dialog.
    m_w.SetCommandHandler(ID_SELECT_FACE, [] { ZtRenderStatus::GetInstance().SetSelectType({ZT_OBJ_FACE}); });
    m_w.SetCommandHandler(ID_SELECT_VERTEX, [this] { OnDebugSelectVertex(); });
    // The File pop-up's STL and ZTM commands run the case session's import and open, the same
    // paths the main window uses.
    m_w.SetCommandHandler(ID_DEBUG_OPEN_STL, [this] { m_w.Cases().ImportStl(); });
    m_w.SetCommandHandler(ID_DEBUG_OPEN_ZTM, [this] { m_w.Cases().OnOpenFile(); });
    m_w.SetCommandHandler(ID_DEBUG_OPEN_VX, [this] { OnDebugOpenVx(); });
    m_w.SetCommandHandler(ID_FIND_HOLE, [this] { OnDebugFindHole(); });
    m_w.SetCommandHandler(ID_MESH_PARAMETERIZE, [this] { OnDebugMeshParameterize(); });
    m_w.SetCommandHandler(ID_REMOVE_FACE, [this] { OnDebugRemoveFace(); });
    m_w.SetCommandHandler(ID_SNAPSHOT, [this] { OnDebugSnapshot(); });
    m_w.SetCommandHandler(ID_VIEW_LOOK_AT, [this] { OnDebugViewLookAt(); });
    m_w.SetCommandHandler(ID_DETECT_FEATURE_POINTS, [this] { OnDebugDetectFeaturePoints(); });
    m_w.SetCommandHandler(ID_DETECT_SNAKE_POINTS, [this] { OnDebugDetectSnakePoints(); });
    m_w.SetCommandHandler(ID_FIT_CURVE, [this] { OnDebugFitCurve(); });
    m_w.SetCommandHandler(ID_CREATE_LOFT_SURFACE, [this] { OnDebugLoftSurface(); });
    m_w.SetCommandHandler(ID_COLOR_CURVATURE, [this] { OnDebugColorCurvature(); });
    m_w.SetCommandHandler(ID_SURFACE_APPROXIMATION, [this] { OnDebugSurfaceApproximation(); });
    m_w.SetCommandHandler(ID_SHOW_GUM_DEBUG_INFO, [this] { OnDebugShowGumInfo(); });
    m_w.SetCommandHandler(ID_SHOW_DEBUG_POINTS, [this] { OnShowDebugPoints(); });
    m_w.SetCommandHandler(ID_EXPORT_SELECTED_STL, [this] { OnExportSelectedStl(); });
    m_w.SetCommandHandler(ID_EXPORT_TEETH_STL, [this] { OnExportTeethStl(); });
    m_w.SetCommandHandler(ID_IMPORT_ATTACHMENTS, [this] { OnImportAttachments(); });
}

// Shows sub-menu 0 of the registered resource as a pop-up under the button. Nothing is shown when
// the resource cannot be loaded, the button is null or the resource has no pop-up.
void DeveloperMenus::TrackDeveloperMenu(UINT menuId, QWidget* button)
{
    CMenuEx menu;
    if (!menu.LoadMenu(menuId) || !button) return;
    CMenuEx* sub = menu.GetSubMenu(0);
    if (!sub) return;
    // The point (0, height) in the button's coordinates is its lower-left corner; mapped to screen
    // coordinates and moved one pixel left, it places the menu right below the button.
    const QPoint bottomLeft = button->mapToGlobal(QPoint(0, button->height()));
    sub->TrackPopupMenu(TPM_LEFTBUTTON | TPM_RIGHTBUTTON, bottomLeft.x() - 1, bottomLeft.y(), &m_w);
}

void DeveloperMenus::OnInitMenuPopup(CMenuEx* menu)
{
    if (!menu) return;
    // Every display-mode item, nested pop-ups included, shows whether its
    // mode is the one in use; a nested pop-up whose first command has no
    // handler is disabled.
    const int mode = ZtRenderStatus::GetInstance().GetDisplayMode();
    // A std::function instead of a plain lambda, so the lambda can call itself for nested pop-ups.
    const std::function<void(const std::vector<ZtMenuItem>&)> visit = [&](const std::vector<ZtMenuItem>& items) {
        for (const ZtMenuItem& item : items)
        {
            if (item.IsPopup())
            {
                visit(item.items);
                continue;
            }
            // Only display-mode commands give a mode of zero or more. For example, with the shaded
            // mode in use, "Shaded" is checked and the other three mode items are unchecked; other
            // commands are left as they are.
            const int itemMode = DisplayModeOfCommand(item.id);
            if (itemMode >= 0) menu->CheckMenuItem(item.id, itemMode == mode ? MF_CHECKED : MF_UNCHECKED);
        }
    };
    visit(menu->Items());
    // The second pass looks only at this menu's own items, by position. A pop-up is greyed when
    // its first entry is a command with no handler; a pop-up starting with a pop-up or a separator
    // is left enabled.
    for (int pos = 0; pos < menu->GetMenuItemCount(); ++pos)
    {
        const ZtMenuItem& item = menu->Items()[size_t(pos)];
        if (!item.IsPopup() || item.items.empty()) continue;
        const ZtMenuItem& first = item.items.front();
        if (first.IsPopup() || first.IsSeparator()) continue;
        // MF_BYPOSITION makes `pos` an index into the menu rather than a command id.
        if (!m_w.HasCommandHandler(first.id)) menu->EnableMenuItem(UINT(pos), MF_BYPOSITION | MF_GRAYED);
    }
}

// ---------------------------------------------------------------- what the commands work on

ZtModel& DeveloperMenus::Model() const { return *m_w.GetModel(); }
IGraphicView& DeveloperMenus::View() const { return m_w.GetGraphicView(); }

// The first selected mesh in the model's entity order; null when no mesh is selected.
ZtMeshEntity* DeveloperMenus::SelectedMesh() const
{
    for (ZtEntity* e : Model().GetEntities())
        if (e->IsSelected() && e->IsKindOf(ZT_OBJ_MESH)) return dynamic_cast<ZtMeshEntity*>(e);
    return nullptr;
}

// Unlike SelectedMesh, selection plays no part: the first entity of the given kind in model order,
// or null.
ZtMeshEntity* DeveloperMenus::FirstMesh(std::uint64_t kind) const
{
    for (ZtEntity* e : Model().GetEntities())
        if (e->IsKindOf(kind)) return dynamic_cast<ZtMeshEntity*>(e);
    return nullptr;
}

// The overlay passes to the display dialog; without one it is deleted here, so callers never keep
// it.
void DeveloperMenus::AddOverlay(ZtAuxObject* object)
{
    if (m_w.GetGraphicDispDlg())
        m_w.GetGraphicDispDlg()->AddEntity(object);
    else
        delete object;  // no view to draw it
}

// ---------------------------------------------------------------- Debug menu

void DeveloperMenus::OnDebugSelectVertex()
{
    // Marks one vertex of the selected mesh, chosen by index in a dialog, with a red point.
    ZtMeshEntity* mesh = SelectedMesh();
    if (!mesh) return;
    CDebugSelectDlg dialog(&m_w);
    // A value of -1 from the dialog means no index was entered.
    if (dialog.DoModal() == IDOK && dialog.GetValue() != -1)
    {
        // An index the mesh does not have marks nothing.
        if (IsVertexIndex(*mesh, dialog.GetValue()))
            AddOverlay(PointOverlay(mesh->GetPos(dialog.GetValue()), kRed));
        else
            ZT_LOG_INFO(ztlog::Morvik(), "Vertex: " << dialog.GetValue() << " is no vertex of the mesh");
    }
    // The window redraws even when the dialog was cancelled.
    m_w.Redraw(true, false);
}

void DeveloperMenus::OnDebugOpenVx()
{
    // The cut lines come from the debug folder's cut-lines file, read against the model, for both
    // jaws.
    const DebugCutLines lines = ReadDebugCutLines(DebugFolder() / kDebugCutLinesFile, Model());
    // Upper jaw first, then lower; a missing jaw or an empty list for it is skipped.
    for (bool upper : {true, false})
    {
        ZtJaw* jaw = Model().GetJaw(upper);
        const std::vector<ZtCutLine>& list = upper ? lines.upper : lines.lower;
        if (!jaw || list.empty()) continue;
        // The lines are joined on a copy, so `lines` keeps what was read. The pointers into
        // `joined` stay valid because it is not resized after they are taken.
        std::vector<ZtCutLine> joined = list;
        std::vector<ZtCutLine*> pointers;
        for (ZtCutLine& l : joined) pointers.push_back(&l);
        // The jaw is registered with the shortest-path singleton only for the join and removed
        // right after, so the singleton keeps no reference to it.
        ZtShortestPath::GetInstance()->AddItem(jaw);
        JoinCutLinesV2(jaw, pointers);
        ZtShortestPath::GetInstance()->RemoveItem(jaw);
        if (!upper) continue;  // the lower lines are joined but not drawn
        for (const ZtCutLine& l : joined)
        {
            // The border vertex types become one int per border vertex, for the typed polyline.
            std::vector<int> types(l.GetBorderVtxType().begin(), l.GetBorderVtxType().end());
            if (auto* aux = ZtRenderStatus::GetInstance().GetAuxRender())
                aux->AddAuxObject(PolylineOverlay(LoopPoints(*jaw, l.GetBorderVtx()), kBlue, types, AUX_POLYLINE_TYPED));
        }
    }
    m_w.Redraw(true, false);
}

// Each hole of the selected mesh is fitted with a closed curve at tolerance 1e-5 and drawn blue.
// With more than one hole, the curves are then made compatible and drawn again in red.
void DeveloperMenus::OnDebugFindHole()
{
    ZtMeshEntity* mesh = SelectedMesh();
    if (!mesh) return;
    std::vector<std::vector<int>> holes;
    mesh->FindHoles(holes);
    std::vector<std::unique_ptr<ZtBSplineCurve>> curves;
    for (const auto& hole : holes)
        if (auto c = ZtBSplineCurve::CreateApproximateCurve(LoopPoints(*mesh, hole), {}, true, 1e-5))
        {
            AddOverlay(CurveOverlay(*c, kBlue));
            curves.push_back(std::move(c));
        }
    std::vector<ZtBSplineCurve*> raw;
    for (auto& c : curves) raw.push_back(c.get());
    // A single hole has nothing to be made compatible with, so only two holes or more get the red
    // curves.
    if (raw.size() > 1 && ZtNurbsHelper::MakeCurvesCompatible(raw))
        for (ZtBSplineCurve* c : raw) AddOverlay(CurveOverlay(*c, kRed));
    View().Invalidate();
}

void DeveloperMenus::OnDebugRemoveFace()
{
    ZtMeshEntity* mesh = SelectedMesh();
    if (!mesh) return;
    // Every face from the 101st on goes, in one step; a jaw's face labels and
    // tooth references follow (the first faces stay where they were).
    std::vector<int> faces;
    // Faces from index kRemoveFaceKeep to the last are listed. A mesh with no more faces than that
    // gets an empty list and nothing is removed.
    for (int j = kRemoveFaceKeep; j < mesh->GetFaceCount(); ++j) faces.push_back(j);
    if (!faces.empty())
    {
        // The mesh as it was, with its face labels, lets ZtCarryJawEdit move the jaw's references
        // from the old faces to the remaining ones.
        const ZtMesh before(*mesh);
        const std::vector<int> labels =
            dynamic_cast<ZtJaw*>(mesh) ? static_cast<ZtJaw*>(mesh)->GetFace2ToothIndex() : std::vector<int>();
        mesh->RemoveFaces(faces, true);
        if (auto* jaw = dynamic_cast<ZtJaw*>(mesh))
        {
            // Only trailing faces go, so new face j is old face j. For example, with 150 faces and
            // 100 kept, `kept` is 0..99.
            std::vector<int> kept(size_t(jaw->GetFaceCount()));
            std::iota(kept.begin(), kept.end(), 0);
            ZtCarryJawEdit(Model().GetReferences(), *jaw, before, labels, kept);
        }
        ZtRefreshMesh(*mesh, ZT_MESH_FACES);
    }
    // The vertex buffer is marked for update and the window redraws whether or not faces were
    // removed.
    mesh->SetUpdateVBO(true);
    m_w.Redraw(true, false);
}

// Renders the display dialog's area into an image, encodes it as BMP in memory and writes it
// atomically into the debug folder under a name made from the current time. A missing render or
// dialog, a null image or a failed encoding ends the command silently; only a failed write is
// logged.
void DeveloperMenus::OnDebugSnapshot()
{
    WaitCursor cursor;
    ZtOpenGLRender* render = ZtRenderStatus::GetInstance().GetRender();
    if (!render || !m_w.GetGraphicDispDlg()) return;
    const QImage image = render->CreateSnapshot(m_w.GetGraphicDispDlg()->rect());
    if (image.isNull()) return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP")) return;
    const fs::path folder = DebugFolder();
    std::error_code ec;
    // The error code keeps an existing folder or a failure from throwing; a folder that could not
    // be made shows up as the write's logged error.
    fs::create_directories(folder, ec);
    std::string error;
    const fs::path file = folder / SnapshotFileName(std::time(nullptr));
    if (!ztfile::WriteFileAtomically(file, std::string_view(bytes.constData(), size_t(bytes.size())), &error))
        ZT_LOG_WARN(ztlog::Morvik(), "Snapshot: " << file.string() << ": " << error);
}

// Only the first selected jaw counts: the active view looks at its frame's origin along minus its
// X axis, with its Y axis up.
void DeveloperMenus::OnDebugViewLookAt()
{
    for (ZtJaw* jaw : Model().GetJaws())
    {
        if (!jaw->IsSelected()) continue;
        ZtViewManager& vm = ZtViewManager::GetInstance();
        const ZtFrame& f = jaw->GetFrame();
        vm.ViewLookAt(vm.GetActiveView(), f.GetOrigin(), -f.DirX(), f.DirY());
        View().Invalidate();
        return;
    }
}

void DeveloperMenus::OnDebugDetectFeaturePoints()
{
    // Works on the first jaw in the model, selected or not.
    auto* jaw = dynamic_cast<ZtJaw*>(FirstMesh(ZT_OBJ_JAW));
    if (!jaw) return;
    // The test's start vertex must be a vertex of this jaw.
    if (!IsVertexIndex(*jaw, kFeatureTestVertex))
    {
        ZT_LOG_INFO(ztlog::Morvik(), "DetectFeaturePoints: the jaw has no vertex " << kFeatureTestVertex);
        return;
    }
    WaitCursor cursor;
    ZtToothCutCommandV2 command(jaw, jaw->GetPos(kFeatureTestVertex), ZtVector(-1.34031, 1.09306, -17.0219), 8.0761,
                                nullptr, false);
    // The jaw is registered with the shortest-path singleton only while the cut command runs.
    ZtShortestPath::GetInstance()->AddItem(jaw);
    command.Execute();
    ZtShortestPath::GetInstance()->RemoveItem(jaw);
    const ZtCutLine& line = command.GetResult();
    std::vector<int> types(line.GetBorderVtxType().begin(), line.GetBorderVtxType().end());
    if (auto* aux = ZtRenderStatus::GetInstance().GetAuxRender())
        aux->AddAuxObject(PolylineOverlay(LoopPoints(*jaw, line.GetBorderVtx()), kBlue, types, AUX_POLYLINE_TYPED));
    m_w.Redraw(true, false);
}

void DeveloperMenus::OnDebugDetectSnakePoints()
{
    // Traces a crown outline around a fixed test point and axis on the selected mesh, and draws
    // the result as a red polyline.
    ZtMeshEntity* mesh = SelectedMesh();
    if (!mesh) return;
    // The crown-outline command works on a jaw: the selected one, or a jaw of
    // the selected mesh's geometry.
    ZtJaw copy;
    // A mesh that is no jaw is copied into a local jaw. The copy lives only in this method, and
    // its vertex ids match the mesh's, so the result maps back onto the mesh.
    ZtJaw* jaw = dynamic_cast<ZtJaw*>(mesh);
    if (!jaw) {
        copy.CopyGeometry(*mesh);
        jaw = &copy;
    }
    WaitCursor cursor;
    const ZtPoint at(kSnakeTestPoint[0], kSnakeTestPoint[1], kSnakeTestPoint[2]);
    const ZtVector axis(kSnakeTestDirection[0], kSnakeTestDirection[1], kSnakeTestDirection[2]);
    // The command outlines the crown inside its tooth side: two points of the
    // mesh the size away from the point on either side across the axis.
    ZtVector across = axis * ZtVector(1, 0, 0);
    if (!across.Normalize()) across = ZtVector(0, 0, 1);
    // A linear scan over every vertex for the one closest to `p`; on ties the lower index wins.
    const auto nearest = [&](const ZtPoint& p) {
        int best = 0;
        for (int v = 1; v < jaw->GetVertexCount(); ++v)
            if (jaw->GetPos(v).SquaredDistanceToPoint(p) < jaw->GetPos(best).SquaredDistanceToPoint(p)) best = v;
        return jaw->GetVertex(best);
    };
    // A tooth reference (FDI 11) with a fresh tooth side holding the two vertices across the axis.
    // UpdateToothSideCurve builds the side's curve before the command reads the reference.
    ZtToothRef reference(ZtFDI(11), jaw);
    reference.SetToothSide(std::make_shared<ZtToothSide>());
    reference.GetToothSide()->AddRefVtx(nearest(at + across * kSnakeTestSize), axis);
    reference.GetToothSide()->AddRefVtx(nearest(at - across * kSnakeTestSize), axis);
    ztseg::UpdateToothSideCurve(reference);
    ZtToothCutCommandV2 command(jaw, at, axis, kSnakeTestSize, &reference, false);
    ZtShortestPath::GetInstance()->AddItem(jaw);
    command.Execute();
    ZtShortestPath::GetInstance()->RemoveItem(jaw);
    // The contour's vertices, on the selected mesh (the same ids as on its copy).
    const std::vector<ZtPoint> points = LoopPoints(*mesh, command.GetResult().GetBorderVtx());
    ZT_LOG_INFO(ztlog::Morvik(), "DetectSnakePoints: " << points.size() << " contour points");
    if (!points.empty()) AddOverlay(PolylineOverlay(points, kRed));
    m_w.Redraw(true, false);
}

void DeveloperMenus::OnDebugMeshParameterize()
{
    ZtMeshEntity* mesh = SelectedMesh();
    if (!mesh) return;
    std::unique_ptr<ZtMesh> flat;
    std::string error;
    {
        // The braces end the wait cursor before an error box is shown.
        WaitCursor cursor;
        ZtMeshParameterize parameterize(mesh);
        if (parameterize.Execute())
            flat = parameterize.CreateParameterMesh();
        else
            error = parameterize.GetError();
    }
    if (!flat) {
        ZT_LOG_WARN(ztlog::Morvik(), "MeshParameterize: " << error);
        ::ShowError(std::string(kMsgCannotParameterize) + error);
        return;
    }
    // The flattened mesh becomes a new visible entity of the model, and the active view is fitted
    // so it can be seen.
    auto entity = std::make_unique<ZtMeshEntity>();
    entity->CopyGeometry(std::move(*flat));
    entity->SetVisible(true);
    Model().AddEntity(std::move(entity));
    View().FitActiveView();
    m_w.Redraw(true, false);
}

void DeveloperMenus::OnDebugFitCurve()
{
    // Uses the first mesh regardless of selection, and fits each hole with the looser tolerance
    // 0.1.
    ZtMeshEntity* mesh = FirstMesh(ZT_OBJ_MESH);
    if (!mesh) return;
    std::vector<std::vector<int>> holes;
    mesh->FindHoles(holes);
    for (const auto& hole : holes)
        if (auto c = ZtBSplineCurve::CreateApproximateCurve(LoopPoints(*mesh, hole), {}, true, 0.1))
            if (auto* aux = ZtRenderStatus::GetInstance().GetAuxRender()) aux->AddAuxObject(CurveOverlay(*c, kRed));
    m_w.Redraw(true, false);
}

void DeveloperMenus::OnDebugLoftSurface()
{
    auto* jaw = dynamic_cast<ZtJaw*>(FirstMesh(ZT_OBJ_JAW));
    if (!jaw || !jaw->GetFrame().IsValid()) return;
    const ZtFrame& frame = jaw->GetFrame();
    // Each vertex is projected onto the jaw frame's Z axis. LoftRange turns these parameters into
    // the range [a, b] where sections are taken.
    const ZtLine axis(frame.GetOrigin(), frame.DirZ());
    std::vector<double> params;
    params.reserve(size_t(jaw->GetVertexCount()));
    for (int v = 0; v < jaw->GetVertexCount(); ++v)
    {
        double t = 0;
        axis.ProjectPoint(jaw->GetPos(v), t);
        params.push_back(t);
    }
    const auto [a, b] = LoftRange(params);
    std::vector<std::unique_ptr<ZtBSplineCurve>> curves;
    // Three sections at a, midway and b. For example, a = -2 and b = 6 cut planes at -2, 2 and 6
    // along the frame's Z axis.
    for (double t : {a, a + (b - a) / 2, b})
    {
        const ZtPlane plane(frame.GetOrigin() + frame.DirZ() * t, frame.DirZ());
        std::vector<ZtSectionLoop> loops;
        // A plane that misses the jaw ends the command; curves drawn for earlier sections stay on
        // screen.
        if (!jaw->Intersect(plane, loops) || loops.empty()) return;
        // Of the section's loops, the one with the most points is fitted with an open curve.
        const auto longest = std::max_element(loops.begin(), loops.end(),
                                              [](const auto& x, const auto& y) { return x.size() < y.size(); });
        std::vector<ZtPoint> pts;
        for (const ZtEdgePoint& p : *longest) pts.push_back(p.GetPos());
        auto c = ZtBSplineCurve::CreateApproximateCurve(pts, {}, false, 0.001);
        if (!c) return;
        AddOverlay(CurveOverlay(*c, kBlue));
        curves.push_back(std::move(c));
    }
    curves.back()->Reverse();
    // Exactly three curves reach this point, since every failed section returns early.
    const std::vector<const ZtBSplineCurve*> raw = {curves[0].get(), curves[1].get(), curves[2].get()};
    if (auto surface = ZtBSplineSurface::CreateLoftSurface(raw))
    {
        auto* aux = new ZtAuxSurface;
        aux->SetSurface(surface.get());
        aux->SetColor(kYellow);
        aux->SetVisible(true);
        AddOverlay(aux);
    }
    m_w.Redraw(true, false);
}

void DeveloperMenus::OnDebugColorCurvature()
{
    ZtMeshEntity* mesh = SelectedMesh();
    if (!mesh) return;
    std::vector<double> values;
    // The normalized mean curvature gives one value per vertex; when it cannot be computed nothing
    // is drawn.
    if (!ZtCurvature(*mesh).NormalizeMeanCurvature(values)) return;
    auto* aux = new ZtAuxFace(mesh);
    std::vector<int> faces(size_t(mesh->GetFaceCount()));
    for (int f = 0; f < mesh->GetFaceCount(); ++f) faces[size_t(f)] = f;
    aux->SetFaces(std::move(faces));
    // The loop stops at the shorter of the value list and the vertex count, so neither is read
    // past its end.
    for (int v = 0; v < int(values.size()) && v < mesh->GetVertexCount(); ++v)
        aux->AddColorVtx(v, CurvatureColour(values[size_t(v)]));
    aux->SetVisible(true);
    // Without an aux render the overlay is deleted, as AddOverlay does.
    if (auto* render = ZtRenderStatus::GetInstance().GetAuxRender())
        render->AddAuxObject(aux);
    else
        delete aux;
}

void DeveloperMenus::OnDebugSurfaceApproximation()
{
    auto* jaw = dynamic_cast<ZtJaw*>(FirstMesh(ZT_OBJ_JAW));
    if (!jaw) return;
    WaitCursor cursor;
    std::vector<std::vector<int>> holes;
    jaw->FindHoles(holes);
    if (holes.empty()) return;
    // Uses the first hole of the first jaw; LoopSampleIndices picks up to 30 of its points.
    const std::vector<ZtPoint> loop = LoopPoints(*jaw, holes.front());
    std::vector<ZtPoint> samples;
    for (int i : LoopSampleIndices(int(loop.size()), 30)) samples.push_back(loop[size_t(i)]);
    if (samples.empty()) return;
    // Three fits of the same samples: closed interpolation in red, closed approximation at 1e-7 in
    // green, open interpolation in blue. The big red square marks the last sample, where the open
    // curve ends.
    if (auto c = ZtBSplineCurve::CreateInterpolateCurve(samples, true)) AddOverlay(CurveOverlay(*c, kRed));
    if (auto c = ZtBSplineCurve::CreateApproximateCurve(samples, {}, true, 1e-7)) AddOverlay(CurveOverlay(*c, kGreen));
    if (auto c = ZtBSplineCurve::CreateInterpolateCurve(samples, false)) AddOverlay(CurveOverlay(*c, kBlue));
    AddOverlay(PointOverlay(samples.back(), kRed, AUX_POINT_BIG_SQUARE));
}

void DeveloperMenus::OnDebugShowGumInfo()
{
    GumDebugInfo info;
    // Nothing is drawn when the gum debug file cannot be read.
    if (!ReadGumDebugInfo(DebugFolder() / kDebugGumFile, info)) return;
    // Each red or blue line is drawn as a polyline with a big square on every point; green points
    // stand alone.
    const auto lines = [&](const std::vector<std::vector<ZtPoint>>& group, const ZtColor& colour) {
        for (const auto& line : group)
        {
            for (const ZtPoint& p : line) AddOverlay(PointOverlay(p, colour, AUX_POINT_BIG_SQUARE));
            AddOverlay(PolylineOverlay(line, colour));
        }
    };
    lines(info.red, kRed);
    for (const ZtPoint& p : info.green) AddOverlay(PointOverlay(p, kGreen));
    lines(info.blue, kBlue);
}

void DeveloperMenus::OnShowDebugPoints()
{
    // Files and colours go by the same index: point i is drawn in colour i.
    const auto& files = DebugPointFiles();
    const auto& colours = DebugPointColours();
    for (size_t i = 0; i < files.size(); ++i)
    {
        // A file that cannot be read gives its point at the origin, as the command always did.
        const ZtPoint p = ReadDebugPoint(DebugFolder() / files[i]).value_or(ZtPoint());
        AddOverlay(PointOverlay(p, colours[i]));
    }
    // Both the window and the 3D view are asked to repaint.
    m_w.update();
    View().Invalidate();
}

// ---------------------------------------------------------------- auxiliary menu

void DeveloperMenus::OnExportSelectedStl()
{
    ZtMeshEntity* mesh = SelectedMesh();
    if (!mesh)
    {
        ::ShowInfo(kMsgSelectMesh);
        return;
    }
    CFileOpenDlg dialog(false, ".STL", "", kSaveFlags, kStlFilter, &m_w);
    // An empty path counts as a cancelled dialog.
    if (dialog.DoModal() != IDOK || dialog.GetPathName().empty()) return;
    const fs::path file = dialog.GetPathName();
    WaitCursor cursor;
    std::string error;
    // An ".exatt" name writes the mesh as an attachment file the import reads back.
    const bool ok = IsAttachmentPath(file) ? ztcasefile::WriteAttachmentFile(file, *mesh, &error)
                                           : mesh->SaveAsStlFile(file, &error);
    if (!ok)
    {
        char text[4096];
        // The failed file and its error fill the message's format; snprintf cuts a longer text at
        // the buffer's size.
        std::snprintf(text, sizeof text, kMsgExportFailed, (file.string() + ": " + error).c_str());
        ::ShowError(text);
    }
}

void DeveloperMenus::OnExportTeethStl()
{
    WaitCursor cursor;
    // Writes the case's STL files under the install folder's "ExportSTL". A case with no number
    // and a refused folder each end in a warning before any failure list.
    const CaseStlExport result =
        ExportCaseStl(Model(), fs::path(ZtConfigMgr::GetInstance().GetInstallPath()) / "ExportSTL");
    if (result.unnumbered)
    {
        ::ShowWarn(kMsgExportSaveFirst);
        return;
    }
    if (result.folderRefused)
    {
        ::ShowWarn(kMsgExportNoCaseNumber);
        return;
    }
    if (!result.failures.empty())
    {
        std::string list;
        // Each failed file goes on its own line of the error box; a text longer than the buffer is
        // cut.
        for (const std::string& f : result.failures) list += "\n" + f;
        char text[8192];
        std::snprintf(text, sizeof text, kMsgExportFailed, list.c_str());
        ::ShowError(text);
    }
}

void DeveloperMenus::OnImportAttachments()
{
    // Several attachment files can be chosen at once; each is read on its own.
    CFileOpenDlg dialog(true, ".exatt", "",
                        CFileOpenDlg::kOFN_ALLOWMULTISELECT | CFileOpenDlg::kOFN_HIDEREADONLY |
                            CFileOpenDlg::kOFN_OVERWRITEPROMPT,
                        kAttachmentFilter, &m_w);
    if (dialog.DoModal() != IDOK) return;
    WaitCursor cursor;
    std::vector<std::string> damaged;
    for (const std::string& path : dialog.GetPathNames())
    {
        std::error_code ec;
        // The error code keeps a path that cannot be checked from throwing; such a path is skipped
        // like a missing file.
        if (!fs::is_regular_file(path, ec)) continue;  // a missing file is skipped
        std::string error;
        auto mesh = ztcasefile::ReadAttachmentFile(path, &error);
        if (!mesh)
        {
            // An unreadable file is kept with its reason and reported after the others have been
            // imported.
            damaged.push_back(path + ": " + error);
            continue;
        }
        mesh->SetVisible(true);
        Model().AddEntity(std::move(mesh));
    }
    // The window redraws before the error box, so the meshes that did load are shown while the
    // failures are listed.
    m_w.Redraw(true, false);
    if (!damaged.empty())
    {
        std::string list;
        for (const std::string& d : damaged) list += "\n" + d;
        ::ShowError("附件导入失败：" + list);
    }
}
