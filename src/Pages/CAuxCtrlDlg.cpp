/*
 * Runs the tooth collision and gap repair page. Two check boxes choose which collisions are
 * coloured, with a scale legend while either is on. Two grids list each jaw's adjacent pairs with
 * measured gaps and editable set values. A planned-gap query runs on a worker and is merged into
 * the grids when its message arrives. Editing a cell, one-click repair or clearing collisions
 * moves teeth through the shared MoveToGap loop inside one undoable position edit of the guarded
 * teeth, then remeasures and reports pairs that fell short.
 */
#include "CAuxCtrlDlg.h"

#include <cstdio>
#include <iostream>
#include <mutex>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QThreadPool>
#include <QVBoxLayout>

#include "CButtonEx.h"
#include "CGridCtrl.h"
#include "ZtAuxObjects.h"
#include "ZtAuxRender.h"
#include "ZtButtons.h"
#include "ZtCacheStuff.h"
#include "ZtCollisionScale.h"
#include "ZtMainPage.h"
#include "ZtMeshRefresh.h"
#include "ZtLogger.h"
#include "ZtModel.h"
#include "ZtOBBTreeMgr.h"
#include "ZtVertexNeighbourhood.h"
#include "ZtThreadHandoff.h"

ZT_IMPLEMENT_DYNCREATE(CAuxCtrlDlg, ZtPage)

namespace {

// These are the neighbourhood radius and smoothing factor SmoothAroundVertex uses for every
// smoothing the repair loop asks for.
constexpr float kSmoothRadius = 0.4f;
constexpr float kSmoothFactor = 0.15f;

// These are the teeth not marked deleted, in the model's order, which whole-page repairs and
// clearing guard for undo.
std::vector<ZtTooth*> LiveTeeth(ZtModel& model)
{
    std::vector<ZtTooth*> teeth;
    for (ZtTooth* t : model.GetTeeth())
        if (!t->IsDeleted()) teeth.push_back(t);
    return teeth;
}

// Measured gaps are written back to the grids with two decimals, e.g. 0.1 as "0.10".
QString Format2(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return QString::fromLatin1(buf);
}

}  // namespace

// ---------------------------------------------------------------- planned gaps

// What the worker of the tooth-gap query hands over.
struct CAuxCtrlDlg::PlannedQuery
{
    // The mutex guards gaps, which the worker writes and the WM_PLANNED_GAPS handler reads on the
    // window's thread.
    std::mutex mutex;
    PlannedGapMap gaps;
};

// ---------------------------------------------------------------- page

CAuxCtrlDlg::CAuxCtrlDlg()
{
    SetButtonType(14);
    QWidget* body = GetBody();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);

    auto* top = new QGridLayout;
    m_adjacent = new QCheckBox(QStringLiteral("相邻碰撞"), body);
    m_opposing = new QCheckBox(QStringLiteral("对颌碰撞"), body);
    m_oneClick = new QCheckBox(QStringLiteral("一键修复"), body);
    auto* clear = new CButtonEx(body, ID_CLEAR_COLLISIONS, QStringLiteral("清除碰撞"));
    auto* repair = new CButtonEx(body, ID_REPAIR_GAPS, QStringLiteral("修复间隙"));
    m_clearButton = clear;
    m_repairButton = repair;
    // Each box is bound to its id, so the command handlers below fire on a click and IsChecked can
    // read the box's state by id.
    BindButton(m_adjacent, ID_ADJACENT_COLLISIONS);
    BindButton(m_opposing, ID_OPPOSING_COLLISIONS);
    BindButton(m_oneClick, ID_ONE_CLICK);
    top->addWidget(m_adjacent, 0, 0, Qt::AlignLeft);
    top->addWidget(m_opposing, 1, 0, Qt::AlignLeft);
    top->addWidget(clear, 1, 1);
    top->addWidget(m_oneClick, 2, 0, Qt::AlignLeft);
    top->addWidget(repair, 2, 1);
    column->addLayout(top);

    m_group = new GroupboxEx(QStringLiteral("牙齿间隙修复"), body, ID_GAP_GROUP);
    // Wide enough for both grids side by side (label 60, set value 70).
    m_group->setMinimumSize(2 * (60 + 70 + 8) + 12, 360);
    column->addWidget(m_group, 1);
    m_upperGrid = new CGridCtrl(m_group, ID_UPPER_GRID);
    m_lowerGrid = new CGridCtrl(m_group, ID_LOWER_GRID);

    // Repairing and clearing do nothing while the page is locked; the one-click and collision-type
    // toggles are not gated.
    SetCommandHandler(ID_CLEAR_COLLISIONS, [this] {
        if (!IsLocked()) ClearCollisions();
    });
    SetCommandHandler(ID_REPAIR_GAPS, [this] {
        if (!IsLocked()) RepairGaps();
    });
    SetCommandHandler(ID_ONE_CLICK, [this] { OnOneClickRepair(); });
    SetCommandHandler(ID_ADJACENT_COLLISIONS, [this] { OnCollisionTypeChanged(); });
    SetCommandHandler(ID_OPPOSING_COLLISIONS, [this] { OnCollisionTypeChanged(); });
    SetMessageHandler(WM_NOTIFY, [this](WPARAM w, LPARAM l) { return OnNotify(w, l); });
    // The worker's gaps are copied into m_planned under the lock. The grids refill only while the
    // window exists and no repair has been made. Without m_query the message is ignored.
    SetMessageHandler(WM_PLANNED_GAPS, [this](WPARAM, LPARAM) {
        if (!m_query) return LRESULT(0);
        {
            std::lock_guard<std::mutex> lock(m_query->mutex);
            m_planned = m_query->gaps;
        }
        m_plannedArrived = true;
        if (IsWindow() && !Context().IsGapRepaired()) FillGapGrids();
        return LRESULT(0);
    });
}

// OnDestroy also calls RemoveCollisionLegend, which nulls each pointer, so this second call
// removes nothing.
CAuxCtrlDlg::~CAuxCtrlDlg() { RemoveCollisionLegend(); }

BOOL CAuxCtrlDlg::OnInitDialog()
{
    ToolPage::OnInitDialog();
    m_group->SetBackgroundColor(0x97C9C9, 0xCCFFFF);
    m_group->SetFontBold(1);
    m_group->SetCurtail(false);
    for (CGridCtrl* grid : {m_upperGrid, m_lowerGrid}) {
        grid->SetGridLineColor(0xDDDCDA);
        grid->SetDefCellWidth(40);
        grid->SetEditable(true);
    }
    // The page opens with adjacent collisions shown, opposing ones hidden, and one-click mode on
    // with its button visible; m_oneClickMode is set to match the box.
    m_adjacent->setChecked(true);
    m_opposing->setChecked(false);
    m_oneClick->setChecked(true);
    m_repairButton->setVisible(true);
    m_oneClickMode = true;

    // The order is trees, collision display, query start (which clears m_planned), then grids. The
    // grids therefore first fill without planned gaps and fill again when the worker's message
    // arrives.
    RebuildCollisionTrees();
    RefreshCollisionDisplay();
    StartPlannedGapQuery();
    FillGapGrids();
    return TRUE;
}

// The page's colouring and legend go with it.
void CAuxCtrlDlg::OnDestroy()
{
    RemoveCollisionLegend();
    Context().ClearCollisionInfo();
    Context().Redraw(true, false);
}

namespace {
// This returns false without a page or window, so both Shows... queries are false before the
// dialog exists.
bool IsChecked(const ZtPage* page, int id)
{
    return page && page->IsWindow() && page->IsDlgButtonChecked(id) == BST_CHECKED;
}
}  // namespace

bool CAuxCtrlDlg::ShowsAdjacentCollisions() const { return IsChecked(this, ID_ADJACENT_COLLISIONS); }
bool CAuxCtrlDlg::ShowsOpposingCollisions() const { return IsChecked(this, ID_OPPOSING_COLLISIONS); }

ZtModel* CAuxCtrlDlg::Model() const { return Context().GetModel(); }

// ---------------------------------------------------------------- planned gaps

// Asked once per opening, on a worker: the window never waits for the web
// service. A case without a query (no case number) has no planned gaps.
void CAuxCtrlDlg::StartPlannedGapQuery()
{
    // State is reset first so a reopened page never shows an earlier answer; once gaps are
    // repaired no query runs and m_plannedArrived stays false.
    m_planned.clear();
    m_plannedArrived = false;
    if (Context().IsGapRepaired()) return;
    std::function<bool(std::map<int, float>&)> query = Context().ToothGapQuery();
    // With no query there is nothing to wait for, so the gaps count as arrived, and there are
    // none.
    if (!query) {
        m_plannedArrived = true;
        return;
    }
    // The page (m_query) and the job share the record, so it lives until both let go; the job
    // keeps only the window handle, not the page.
    auto shared = std::make_shared<PlannedQuery>();
    m_query = shared;
    const HWND page = GetSafeHwnd();
    // On the application's pool, which the application waits for when it
    // ends: a query still running then never outlives what it logs and
    // posts through.
    std::function<void()> job = [shared, query, page] {
        ZtTakeOver(&zthandoff::pool);
        PlannedGapMap gaps;
        query(gaps);
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->gaps = std::move(gaps);
        }
        // Dropped when the page is gone by then.
        PostMessage(page, WM_PLANNED_GAPS, 0, 0);
    };
    ZtHandOver(&zthandoff::pool);
    QThreadPool::globalInstance()->start(std::move(job));
}

// ---------------------------------------------------------------- grids

void CAuxCtrlDlg::FillGapGrids()
{
    // The four cached vectors are cleared before the model check, so without a model the edit and
    // repair loops find no pairs.
    ZtModel* model = Model();
    m_upperToothFdis.clear();
    m_upperMeasuredGaps.clear();
    m_lowerToothFdis.clear();
    m_lowerMeasuredGaps.clear();
    if (!model) return;
    const IprRecordsByStep records = BuildIprRecords(model, ZtCollisionDetectMgr::GetInstance());
    const bool repaired = Context().IsGapRepaired();
    const PlannedGapMap none;
    // After a repair the rows are built with an empty planned map.
    const PlannedGapMap& planned = repaired ? none : m_planned;
    const auto it = records.find(0);
    // Only step 0's IPR records feed the rows; with no step-0 entry there are no records.
    const std::vector<ZtIPR> step0 = it == records.end() ? std::vector<ZtIPR>{} : it->second;

    for (bool upper : {true, false}) {
        const std::vector<ZtTooth*> teeth = GridTeeth(*model, upper);
        std::vector<int>& fdis = upper ? m_upperToothFdis : m_lowerToothFdis;
        std::vector<float>& measured = upper ? m_upperMeasuredGaps : m_lowerMeasuredGaps;
        // fdis has one entry per tooth and measured one per row. Row i stands for the pair
        // fdis[i], fdis[i+1], which is how OnGridEndEdit and the repair loops read it.
        for (const ZtTooth* t : teeth) fdis.push_back(t->GetFDI());
        const std::vector<GapGridRow> rows = BuildGapGridRows(teeth, step0, planned, repaired);
        for (const GapGridRow& r : rows) measured.push_back(r.measured);
        FillGrid(upper ? m_upperGrid : m_lowerGrid, upper, rows, int(teeth.size()));
    }
    Repaint();
}

void CAuxCtrlDlg::FillGrid(CGridCtrl* grid, bool upper, const std::vector<GapGridRow>& rows, int teeth)
{
    grid->SetDefCellHeight(20);
    grid->SetFixedColumnCount(1);
    grid->SetFixedRowCount(1);
    // Row 0 is the header, and rows 1 to teeth - 1 hold the adjacent pairs; for example, 7 teeth
    // give 6 pair rows.
    grid->SetRowCount(teeth);
    grid->SetColumnCount(2);
    grid->SetRowHeight(0, 30);
    grid->SetEditable(true);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(17);
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    grid->SetGridFont(font, true);
    grid->SetItemText(0, 0, upper ? QStringLiteral("上颌") : QStringLiteral("下颌"));
    grid->SetItemText(0, 1, QStringLiteral("设置值"));
    // List row i goes to grid row i + 1, below the header: column 0 holds the pair's label and
    // column 1 its editable set value.
    for (size_t i = 0; i < rows.size(); ++i) {
        const int l = int(i) + 1;
        grid->SetColumnWidth(0, 60);
        grid->SetColumnWidth(1, 70);
        grid->SetItemText(l, 0, QString::fromStdString(rows[i].label));
        grid->SetItemText(l, 1, QString::fromStdString(rows[i].setText));
    }
    PlaceGrid(grid, upper, teeth);
}

// Side by side in the group box, each half its width; one pair row taller
// than its rows.
void CAuxCtrlDlg::PlaceGrid(CGridCtrl* grid, bool upper, int teeth)
{
    const int w = m_group->contentsRect().width();
    // For example, a content width of 300 puts the upper grid at x 3 and the lower at x 153, each
    // 146 wide. With a 30 header, 20-high rows and 7 teeth the height is 30 + 140 = 170.
    const int x = upper ? 3 : w / 2 + 3;
    const int y = m_group->fontMetrics().height() + 10;
    const int rowHeights = grid->GetRowHeight(0) + teeth * grid->GetRowHeight(1);
    grid->setGeometry(x, y, w / 2 - 4, std::max(rowHeights, 0));
    grid->ResetScrollBars();
}

void CAuxCtrlDlg::Repaint()
{
    update();
    if (m_group) m_group->update();
}

// ---------------------------------------------------------------- commands

LRESULT CAuxCtrlDlg::OnNotify(WPARAM, LPARAM lParam)
{
    // Only end-of-edit notifications from the two gap grids lead anywhere; anything else returns
    // 0.
    const auto* record = reinterpret_cast<const NM_GRIDVIEW*>(lParam);
    if (!record || record->hdr.code != GVN_ENDLABELEDIT) return 0;
    if (record->hdr.idFrom == ID_UPPER_GRID) return OnUpperGridEndEdit(record->iRow);
    if (record->hdr.idFrom == ID_LOWER_GRID) return OnLowerGridEndEdit(record->iRow);
    return 0;
}

LRESULT CAuxCtrlDlg::OnGridEndEdit(bool upper, int row)
{
    CGridCtrl* grid = upper ? m_upperGrid : m_lowerGrid;
    const std::vector<int>& fdis = upper ? m_upperToothFdis : m_lowerToothFdis;
    const std::vector<float>& measuredGaps = upper ? m_upperMeasuredGaps : m_lowerMeasuredGaps;
    // Row r edits the pair fdis[r-1], fdis[r] against measuredGaps[r-1]; the header row and rows
    // past the last pair are ignored. For example, fdis {11, 12, 13} with row 2 edits 12 and 13
    // against measuredGaps[1].
    if (row < 1 || size_t(row) >= fdis.size() || size_t(row - 1) >= measuredGaps.size()) return 0;
    const float measured = measuredGaps[size_t(row - 1)];
    const float value = ReadGapText(grid->GetItemText(row, 1).toStdString());
    // Only a Repair decision, made from the mode, the measured gap and the typed value, moves
    // teeth.
    if (DecideGapEdit(m_oneClickMode, measured, value) != GapEditAction::Repair) return 0;

    const int first = fdis[size_t(row - 1)], second = fdis[size_t(row)];
    std::cout << (upper ? "UpIPRGridClick:" : "LowIPRGridClick:") << "Row:" << row << ",nfdiA:" << first
              << ",nfdiB:" << second << "\n"
              << "  " << measured << "->" << value << "\n"
              << std::flush;
    ZtModel* model = Model();
    // Only the pair's live teeth are guarded, so a single edit's undo record holds just their
    // positions.
    m_guardedTeeth.clear();
    for (int fdi : {first, second})
        if (ZtTooth* t = model ? model->GetTooth(fdi) : nullptr; t && !t->IsDeleted()) m_guardedTeeth.push_back(t);
    m_worked.clear();
    // After the move comes the collision display, then remeasured grids, then a report of any
    // shortfall from m_worked.
    EditGuardedTeeth([&] { MoveToGap(first, second, double(value)); });
    RefreshCollisionDisplay();
    FillGapGrids();
    TellGapsNotReached();
    return 0;
}

void CAuxCtrlDlg::OnOneClickRepair()
{
    // The box shows or hides the repair button, and RepairGaps does nothing while the mode is off.
    m_oneClickMode = m_oneClick->isChecked();
    m_repairButton->setVisible(m_oneClickMode);
}

void CAuxCtrlDlg::RepairGaps()
{
    if (!m_oneClickMode) return;
    ZtModel* model = Model();
    if (!model) return;
    // Every live tooth is guarded, because the loop may move any pair.
    m_guardedTeeth = LiveTeeth(*model);
    bool repaired = false;
    m_worked.clear();
    EditGuardedTeeth([&] {
    for (bool upper : {true, false}) {
        CGridCtrl* grid = upper ? m_upperGrid : m_lowerGrid;
        const std::vector<int> fdis = upper ? m_upperToothFdis : m_lowerToothFdis;
        const std::vector<float> measured = upper ? m_upperMeasuredGaps : m_lowerMeasuredGaps;
        // Pairs run up to the shorter of teeth - 1 and the measured list.
        for (size_t i = 0; i + 1 < fdis.size() && i < measured.size(); ++i) {
            const float set = ReadGapText(grid->GetItemText(int(i) + 1, 1).toStdString());
            // A set value above the measured gap is repaired. Any other value is overwritten with
            // the measured gap; for example, measured 0.20 with 0.10 typed shows "0.20" again.
            if (set > measured[i]) {
                repaired = true;
                MoveToGap(fdis[i], fdis[i + 1], double(set));
            } else {
                grid->SetItemText(int(i) + 1, 1, Format2(measured[i]));
            }
        }
    }
    });
    if (repaired) {
        RefreshCollisionDisplay();
        // The flag makes later grid fills ignore planned gaps; undoing this edit restores the
        // earlier flag through EditGuardedTeeth's afterUndo.
        Context().SetGapRepaired(true);
        FillGapGrids();
        TellGapsNotReached();
        return;
    }
    // Nothing exceeded its measured gap: nothing changed, the grids show the
    // measured gaps again.
    RebuildCollisionTrees();
    RefreshCollisionDisplay();
    FillGapGrids();
    ToolPageRedraw(*this);
}

bool CAuxCtrlDlg::HasCollidingPair() const
{
    // A negative measured gap marks a pair whose teeth overlap.
    for (const auto* list : {&m_upperMeasuredGaps, &m_lowerMeasuredGaps})
        for (float g : *list)
            if (g < 0) return true;
    return false;
}

void CAuxCtrlDlg::ClearCollisions()
{
    ZtModel* model = Model();
    if (!model) return;
    // The function returns before any edit when no pair overlaps.
    if (!HasCollidingPair()) return;
    m_guardedTeeth = LiveTeeth(*model);
    m_worked.clear();
    EditGuardedTeeth([&] {
    for (bool upper : {true, false}) {
        CGridCtrl* grid = upper ? m_upperGrid : m_lowerGrid;
        const std::vector<int> fdis = upper ? m_upperToothFdis : m_lowerToothFdis;
        const std::vector<float> measured = upper ? m_upperMeasuredGaps : m_lowerMeasuredGaps;
        for (size_t i = 0; i + 1 < fdis.size() && i < measured.size(); ++i) {
            // Only overlapping pairs move, each to a zero gap, and their cells show "0.00".
            if (!(measured[i] < 0)) continue;
            MoveToGap(fdis[i], fdis[i + 1], 0.0);
            grid->SetItemText(int(i) + 1, 1, Format2(0.0));
            // Progress shows pair by pair.
            grid->repaint();
            // Only events other than user input are handled here, so repaints run but no click
            // reaches the page during the loop.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    });
    RefreshCollisionDisplay();
    FillGapGrids();
    TellGapsNotReached();
}

void CAuxCtrlDlg::TellGapsNotReached()
{
    std::vector<GapRepairOutcome> outcomes;
    // Each worked pair is matched to its row in the current grids, upper then lower, to take that
    // row's label; a pair with no row gives no outcome.
    for (const Worked& w : m_worked)
        for (bool upper : {true, false}) {
            const std::vector<int>& fdis = upper ? m_upperToothFdis : m_lowerToothFdis;
            for (size_t i = 0; i + 1 < fdis.size(); ++i)
                if (fdis[i] == w.first && fdis[i + 1] == w.second) {
                    CGridCtrl* grid = upper ? m_upperGrid : m_lowerGrid;
                    outcomes.push_back({grid->GetItemText(int(i) + 1, 0).toStdString(), w.wanted, w.reached, w.end});
                }
        }
    // m_worked is cleared so the next command reports only its own pairs.
    m_worked.clear();
    const std::string text = GapShortfallText(outcomes);
    // An empty text means nothing to report: no log entry and no message.
    if (text.empty()) return;
    ZT_LOG_INFO(ztlog::Morvik(), "gap repair: " << text);
    Context().ShowInfo(text);
}

bool CAuxCtrlDlg::EditGuardedTeeth(const std::function<void()>& move)
{
    // m_guardedTeeth must be set before this call, because only its meshes' positions are
    // snapshotted for undo.
    std::vector<ZtMesh*> meshes(m_guardedTeeth.begin(), m_guardedTeeth.end());
    const bool repairedBefore = Context().IsGapRepaired();
    ToolPageEditOptions how;
    // Undo puts the gap-repaired flag back as it was before this edit, so an undone repair lets
    // planned gaps show again.
    how.afterUndo = [this, repairedBefore] { Context().SetGapRepaired(repairedBefore); };
    const ToolPageEditResult edit = RunMeshesEdit(
        *this, meshes, ZtMeshSnapshot::Positions,
        [&] {
            move();
            ZtOpResult r;
            // The whole move is reported as a single positions change.
            r.changes = ZT_MESH_POSITIONS;
            return r;
        },
        how);
    return edit.Changed();
}

void CAuxCtrlDlg::Undo()
{
    ZtPage::Undo();
    // Undo moved teeth back, so the trees, the colouring and the grids are rebuilt from the
    // restored positions.
    RebuildCollisionTrees();
    RefreshCollisionDisplay();
    FillGapGrids();
    Context().Redraw(true, false);
}

void CAuxCtrlDlg::RevertAll()
{
    // After the base revert the legend is removed and both collision boxes are unchecked before
    // the collision info is refreshed.
    ToolPage::RevertAll();
    RemoveCollisionLegend();
    m_adjacent->setChecked(false);
    m_opposing->setChecked(false);
    Context().RefreshCollisionInfo();
}

// ---------------------------------------------------------------- repair loop

GapRepairEnd CAuxCtrlDlg::MoveToGap(int fdiFirst, int fdiSecond, double need)
{
    ZtModel* model = Model();
    if (!model) return GapRepairEnd::NoTeeth;
    GapRepairHooks hooks;
    hooks.measure = &ZtCollisionDetectMgr::GetInstance();
    // The repair loop measures through the collision manager singleton, and smooths and rebuilds
    // trees through this page.
    hooks.smoothAround = [this](ZtMesh* mesh, int v) { SmoothAroundVertex(mesh, v); };
    hooks.rebuildTrees = [this] { RebuildCollisionTrees(); };
    double last = 0;
    const GapRepairEnd end = ::MoveToGap(*model, fdiFirst, fdiSecond, need, hooks, std::cout, &last);
    std::cout.flush();
    // Each call's pair, wanted gap, end reason and the last value the loop wrote to last are kept
    // for TellGapsNotReached.
    m_worked.push_back({fdiFirst, fdiSecond, float(need), end, float(last)});
    return end;
}

void CAuxCtrlDlg::SmoothAroundVertex(ZtMesh* mesh, int vertexId)
{
    if (!mesh) return;
    std::vector<int> ids;
    // The neighbourhood is the vertices within kSmoothRadius of the vertex; an empty neighbourhood
    // means nothing to smooth.
    CollectVertexNeighbourhood(mesh, vertexId, double(kSmoothRadius), &ids);
    if (ids.empty()) return;
    m_smoothCommand.SetMesh(mesh);
    std::vector<ZtPoint> positions;
    if (!m_smoothCommand.CalculateVerticesAfterSmooth(ids, double(kSmoothFactor), positions)) return;
    // positions is read index for index with ids; a failed calculation returned earlier and left
    // the mesh untouched.
    for (size_t i = 0; i < ids.size(); ++i) mesh->SetVertex(ids[i], positions[i]);
    ZtRefreshMeshVertices(*mesh, ids);
    Context().Redraw(true, false);
}

void CAuxCtrlDlg::RebuildCollisionTrees()
{
    ZtModel* model = Model();
    if (!model) return;
    ZtOBBTreeMgr& trees = ZtOBBTreeMgr::GetInstance();
    // The manager is cleared and refilled with every tooth the model lists, deleted ones included,
    // so no tree from an earlier state remains.
    trees.Clear();
    for (ZtTooth* t : model->GetTeeth()) trees.AddItem(t);
}

// ---------------------------------------------------------------- display

void CAuxCtrlDlg::RefreshCollisionDisplay()
{
    // The legend shows while either collision type is checked.
    ShowCollisionLegend(m_adjacent->isChecked() || m_opposing->isChecked());
    Context().RefreshCollisionInfo();
}

void CAuxCtrlDlg::ShowCollisionLegend(bool show)
{
    // Hiding keeps the objects, so showing the legend again only makes them visible.
    if (!show) {
        if (m_legendTexture) m_legendTexture->SetVisible(false);
        for (ZtAuxText* t : m_legendLabels)
            if (t) t->SetVisible(false);
        return;
    }
    if (m_legendTexture) {
        m_legendTexture->SetVisible(true);
    } else {
        auto* texture = new ZtAuxTexture(nullptr);
        texture->SetType(3);
        // The bar's rows bottom row first, as the legend's corners below
        // name its bottom left corner first.
        texture->SetTexture(ZtCollisionScale::Bar(20, 200).mirrored(false, true));
        // A texture without a valid image is deleted and the function returns, so no labels are
        // made either.
        if (!texture->HadValidImg()) {
            delete texture;
            return;
        }
        // The corners span x -100 to -85 and y -100 to -250, a 15 by 150 strip.
        texture->SetScreenPt({QPoint(-100, -100), QPoint(-100, -250), QPoint(-85, -250), QPoint(-85, -100)});
        texture->SetVisible(true);
        texture->SetHitPriority(3);
        m_legendTexture = texture;
        Context().AddEntity(texture);
    }
    // There are seven labels: values 0.0 to 1.0 in 0.2 steps, 28 apart from y -100 to -240, then "
    // mm" at -253, above the bar's top at -250. Each label is made once and reused.
    for (int i = 0; i < 7; ++i) {
        if (m_legendLabels[size_t(i)]) {
            m_legendLabels[size_t(i)]->SetVisible(true);
            continue;
        }
        auto* label = new ZtAuxText;
        label->SetTextType(0);
        if (i < 6) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.1lf", 0.2 * i);
            label->SetText(buf);
            label->SetTextPos(QPoint(-85, -100 - 28 * i));
        } else {
            label->SetText(" mm");
            label->SetTextPos(QPoint(-85, -253));
        }
        m_legendLabels[size_t(i)] = label;
        Context().AddEntity(label);
    }
}

void CAuxCtrlDlg::RemoveCollisionLegend()
{
    // drop removes the object from the context and nulls its argument, which is a local copy, so
    // each member is also nulled on its own.
    auto drop = [this](ZtAuxObject*& o) {
        if (o) Context().RemoveEntity(o);
        o = nullptr;
    };
    ZtAuxObject* t = m_legendTexture;
    drop(t);
    m_legendTexture = nullptr;
    for (ZtAuxText*& label : m_legendLabels) {
        ZtAuxObject* o = label;
        drop(o);
        label = nullptr;
    }
}
