#pragma once
// The collision and gap repair page (tool 17): two check boxes colour the
// collisions between neighbouring teeth and between the jaws in the view
// (with a colour-scale legend); two grids, one per jaw, list every pair of
// neighbouring teeth with its set value, the planned gap from the web
// service; "修复间隙" repairs every pair whose set value exceeds its measured
// gap, "清除碰撞" clears every collision, and with one-click mode off an
// edited set value repairs its pair at once. Teeth never move: the repair
// smooths their surfaces where they meet (GapRepair.h). Every command is one
// undo record of the teeth it may change.
//
// The planned gaps are asked for once when the page opens, on a worker
// thread; the grids are filled again when they arrive.
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "GapRepair.h"
#include "ToolPageKit.h"
#include "ZtMeshSmooth.h"
#include "ZtMeshUndo.h"
#include "ToolPage.h"
#include "ZtUndoData.h"

class CGridCtrl;
class GroupboxEx;
class QCheckBox;
class ZtAuxText;
class ZtAuxTexture;
struct NM_GRIDVIEW;

// One undo record of the collision page: the vertex positions of the teeth a
// command may change (the kit's record of an edit of several meshes), and the
// case's gaps-repaired flag before it, given back after them.
using MeshsUndoData = ZtMeshUndoData;

class CAuxCtrlDlg : public ToolPage
{
    ZT_DECLARE_DYNCREATE(CAuxCtrlDlg)

public:
    static constexpr int ID_CLEAR_COLLISIONS = 1422;
    static constexpr int ID_REPAIR_GAPS = 1423;
    static constexpr int ID_ONE_CLICK = 2039;
    static constexpr int ID_ADJACENT_COLLISIONS = 1374;
    static constexpr int ID_OPPOSING_COLLISIONS = 1038;
    static constexpr int ID_GAP_GROUP = 1416;
    static constexpr int ID_UPPER_GRID = 1417;
    static constexpr int ID_LOWER_GRID = 1418;
    // The page's own message: the planned gaps arrived from the worker.
    static constexpr UINT WM_PLANNED_GAPS = WM_USER + 860;

    CAuxCtrlDlg();
    ~CAuxCtrlDlg() override;
    BOOL OnInitDialog() override;
    void OnDestroy() override;
    void Undo() override;
    void RevertAll() override;

    // Whether check box 1374 (collisions between neighbouring teeth) or 1038
    // (collisions with the opposing jaw) of a page window is checked; false
    // on a page without that control.
    bool ShowsAdjacentCollisions() const override;
    bool ShowsOpposingCollisions() const override;

    // --- commands
    void ClearCollisions();
    void RepairGaps();
    void OnOneClickRepair();
    void OnCollisionTypeChanged() { RefreshCollisionDisplay(); }
    // The end of an edit of a set value (row of the grid); 0 when it acted.
    LRESULT OnUpperGridEndEdit(int row) { return OnGridEndEdit(true, row); }
    LRESULT OnLowerGridEndEdit(int row) { return OnGridEndEdit(false, row); }

    // --- the rules' operations
    // Smooths both teeth until their gap reaches `need` (GapRepair.h); how
    // it ended is kept for TellGapsNotReached.
    GapRepairEnd MoveToGap(int fdiFirst, int fdiSecond, double need);
    void SmoothAroundVertex(ZtMesh* mesh, int vertexId);
    void RebuildCollisionTrees();
    void FillGapGrids();
    void RefreshCollisionDisplay();
    void ShowCollisionLegend(bool show);
    void RemoveCollisionLegend();

    // --- state, for the main window and tests
    CGridCtrl* GetGrid(bool upper) const { return upper ? m_upperGrid : m_lowerGrid; }
    const std::vector<int>& GetToothFdis(bool upper) const { return upper ? m_upperToothFdis : m_lowerToothFdis; }
    const std::vector<float>& GetMeasuredGaps(bool upper) const
    {
        return upper ? m_upperMeasuredGaps : m_lowerMeasuredGaps;
    }
    bool IsOneClickMode() const { return m_oneClickMode; }
    ZtAuxTexture* GetLegendTexture() const { return m_legendTexture; }
    const std::array<ZtAuxText*, 7>& GetLegendLabels() const { return m_legendLabels; }
    // Whether the planned gaps of this opening have arrived, and what they are.
    bool HasPlannedGaps() const { return m_plannedArrived; }
    const PlannedGapMap& GetPlannedGaps() const { return m_planned; }

private:
    LRESULT OnGridEndEdit(bool upper, int row);
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam);
    // The guarded teeth moved by `move` as one step of the page (the kit's
    // edit of several meshes; the gaps-repaired flag comes back on undo);
    // false when nothing moved.
    bool EditGuardedTeeth(const std::function<void()>& move);
    bool HasCollidingPair() const;
    // After a command and the refill of the grids: the pairs whose gap, as
    // the repair measured it last, is short of what the command was to
    // reach are told in one information box, each with what it reached and
    // why.
    void TellGapsNotReached();
    void FillGrid(CGridCtrl* grid, bool upper, const std::vector<GapGridRow>& rows, int teeth);
    void PlaceGrid(CGridCtrl* grid, bool upper, int teeth);
    void StartPlannedGapQuery();
    void Repaint();
    ZtModel* Model() const;

    QWidget* m_clearButton = nullptr;
    QWidget* m_repairButton = nullptr;
    QCheckBox* m_oneClick = nullptr;
    QCheckBox* m_adjacent = nullptr;
    QCheckBox* m_opposing = nullptr;
    ZtAuxTexture* m_legendTexture = nullptr;
    std::array<ZtAuxText*, 7> m_legendLabels{};
    GroupboxEx* m_group = nullptr;
    CGridCtrl* m_upperGrid = nullptr;
    CGridCtrl* m_lowerGrid = nullptr;
    std::vector<int> m_upperToothFdis;
    std::vector<float> m_upperMeasuredGaps;
    std::vector<int> m_lowerToothFdis;
    std::vector<float> m_lowerMeasuredGaps;
    ZtMeshSmoothCommand m_smoothCommand;
    std::vector<ZtTooth*> m_guardedTeeth;
    // The pairs the running command worked on: first and second tooth, the
    // gap wanted, how the repair ended and the gap it measured last.
    struct Worked
    {
        int first, second;
        float wanted;
        GapRepairEnd end;
        float reached;
    };
    std::vector<Worked> m_worked;
    bool m_oneClickMode = true;

    PlannedGapMap m_planned;
    bool m_plannedArrived = false;
    struct PlannedQuery;
    std::shared_ptr<PlannedQuery> m_query;
};
