/*
 * Counts mesh defects on the jaw last picked in the 3D view and repairs it. A left click sets or
 * clears m_currentJaw, and GetCurrentJaw confirms that jaw is still in the model before either
 * button's handler runs. OnUpdate copies the box states, runs the enabled checks on a converted
 * copy of the jaw behind the wait dialog, then writes the counts. OnRepair edits the jaw through
 * RunMeshEdit and then calls OnUpdate.
 */
#include "MeshDoctorDlg.h"

#include <algorithm>
#include <numeric>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "CButtonEx.h"
#include "JawTailorDlg.h"
#include "NerithAlgo.h"
#include "ZtButtons.h"
#include "ZtLogger.h"
#include "ZtMeshRefresh.h"
#include "ZtMeshRepair.h"
#include "ZtModel.h"

ZT_IMPLEMENT_DYNCREATE(MeshDoctorDlg, ZtPage)

namespace {

// What the wait dialog says while the checks run.
const char* const kCheckingText = "正在检查网格";

// One dialog row: its caption, the ID of its count field and the ID of the box that enables that
// count.
struct Row
{
    const char* label;
    UINT field;
    UINT check;
};

// In the dialog's order.
constexpr Row kRows[] = {
    {"颠倒的法矢", MeshDoctorDlg::IDC_INVERTED, MeshDoctorDlg::IDC_CHECK_INVERTED},
    {"非流行边", MeshDoctorDlg::IDC_NON_MANIFOLD, MeshDoctorDlg::IDC_CHECK_NON_MANIFOLD},
    {"孔洞", MeshDoctorDlg::IDC_HOLES, MeshDoctorDlg::IDC_CHECK_HOLES},
    {"较小的壳", MeshDoctorDlg::IDC_SHELLS, MeshDoctorDlg::IDC_CHECK_SHELLS},
    {"相交的面片", MeshDoctorDlg::IDC_INTERSECTING, MeshDoctorDlg::IDC_CHECK_INTERSECTING},
    {"重叠的面片", MeshDoctorDlg::IDC_OVERLAPPING, MeshDoctorDlg::IDC_CHECK_OVERLAPPING},
};

}  // namespace

MeshDoctorDlg::MeshDoctorDlg() = default;

MeshDoctorDlg::~MeshDoctorDlg() = default;

BOOL MeshDoctorDlg::OnInitDialog()
{
    ToolPage::OnInitDialog();
    BuildControls();
    // BuildControls has to run first because it makes the boxes. Every count starts enabled.
    for (const Row& row : kRows) CheckDlgButton(int(row.check), BST_CHECKED);
    return TRUE;
}

void MeshDoctorDlg::BuildControls()
{
    // Row r holds the caption, field and box in columns 0 to 2. The buttons take the row after the
    // last entry, and the stretch row below keeps everything at the top.
    auto* grid = new QGridLayout(GetBody());
    grid->setContentsMargins(0, 0, 0, 0);
    int r = 0;
    for (const Row& row : kRows)
    {
        grid->addWidget(new QLabel(QString::fromUtf8(row.label), GetBody()), r, 0);
        auto* field = new QLineEdit(GetBody());
        field->setReadOnly(true);
        field->setMaximumWidth(80);
        ZtCtrl::SetId(field, int(row.field));
        grid->addWidget(field, r, 1);
        grid->addWidget(new CCheckEx(QString(), GetBody(), row.check), r, 2);
        ++r;
    }
    auto* repair = new CButtonEx(GetBody(), IDC_REPAIR, QStringLiteral("一键修复"));
    auto* update = new CButtonEx(GetBody(), IDC_UPDATE, QStringLiteral("更新"));
    for (CButtonEx* b : {repair, update}) b->setMinimumHeight(28);
    grid->addWidget(repair, r, 0);
    grid->addWidget(update, r, 1, 1, 2);
    grid->setRowStretch(r + 1, 1);
    SetCommandHandler(IDC_REPAIR, [this] { OnRepair(); });
    SetCommandHandler(IDC_UPDATE, [this] { OnUpdate(); });
}

ZtJaw* MeshDoctorDlg::GetCurrentJaw() const
{
    // A jaw that left the case meanwhile (deleted from the model tree) is no
    // jaw to work on.
    ZtModel* model = Context().GetModel();
    // m_currentJaw is only compared by address until it is found among the model's jaws, so a
    // removed jaw yields null instead of being used.
    if (!m_currentJaw || !model) return nullptr;
    const std::vector<ZtJaw*> jaws = model->GetJaws();
    return std::find(jaws.begin(), jaws.end(), m_currentJaw) != jaws.end() ? m_currentJaw : nullptr;
}

void MeshDoctorDlg::LButtonDownCallback(UINT, const QPoint& point)
{
    // A click on empty space drops the current jaw, so Update and Repair then report that nothing
    // is selected.
    if (!Context().IsOverEntity())
    {
        m_currentJaw = nullptr;
        return;
    }
    ZtObject* picked = Context().PickAt(point);
    // Only jaws are worked on; a click on anything else keeps the jaw.
    if (auto* jaw = dynamic_cast<ZtJaw*>(picked)) m_currentJaw = jaw;
}

void MeshDoctorDlg::SetCount(UINT field, UINT check, int count)
{
    // An unchecked box blanks the field. A count of 3 shows "3" when the box is checked and
    // nothing when it is not.
    SetDlgItemText(int(field), IsDlgButtonChecked(int(check)) ? QString::number(count) : QString());
}

void MeshDoctorDlg::OnUpdate()
{
    ZtJaw* jaw = GetCurrentJaw();
    if (!jaw)
    {
        Context().ShowError("未选中对象");
        return;
    }
    // The checks read the jaw on a worker behind the wait dialog (a large
    // scan takes a while; the window keeps answering); the counts are shown here.
    struct Counts
    {
        bool intersecting = false, overlapping = false, shells = false, crossingsOk = false;
        int intersections = 0, overlaps = 0, inverted = 0, nonManifold = 0, holes = 0, groups = 0;
        bool checkInverted = false, checkNonManifold = false, checkHoles = false;
    } c;
    // The box states are copied into c here, so the worker reads only c and the jaw and never
    // touches a control.
    c.intersecting = IsDlgButtonChecked(IDC_CHECK_INTERSECTING);
    c.overlapping = IsDlgButtonChecked(IDC_CHECK_OVERLAPPING);
    c.shells = IsDlgButtonChecked(IDC_CHECK_SHELLS);
    c.checkInverted = IsDlgButtonChecked(IDC_CHECK_INVERTED);
    c.checkNonManifold = IsDlgButtonChecked(IDC_CHECK_NON_MANIFOLD);
    c.checkHoles = IsDlgButtonChecked(IDC_CHECK_HOLES);
    // The results are written into c by reference and read once RunWaiting returns. The cancel
    // check passed in is ignored.
    Context().RunWaiting(kCheckingText, [jaw, &c](const std::function<bool()>&) {
        Nerith::Mesh mesh;
        JawTailorDlg::ToAlgoMesh(jaw, &mesh);
        if (c.intersecting || c.overlapping)
            c.crossingsOk = Nerith::ALGO_CheckIntersectAndOverlap(&mesh, c.intersections, c.overlaps);
        if (c.checkInverted) c.inverted = Nerith::ALGO_GetInvertedNormalNum(&mesh);
        if (c.checkNonManifold) c.nonManifold = Nerith::ALGO_CheckNoManifoldEdge(&mesh);
        if (c.checkHoles) c.holes = Nerith::ALGO_CheckMeshHole(&mesh);
        if (c.shells)
        {
            std::vector<int> faces(size_t(jaw->GetFaceCount()));
            std::iota(faces.begin(), faces.end(), 0);
            std::vector<std::vector<int>> groups;
            jaw->GroupByFace(faces, groups);
            c.groups = int(groups.size());
        }
        return true;
    });
    // With both boxes off these two fields are left untouched; OnRepair clears them for that case.
    if (c.intersecting || c.overlapping)
    {
        if (c.crossingsOk)
        {
            SetCount(IDC_INTERSECTING, IDC_CHECK_INTERSECTING, c.intersections);
            SetCount(IDC_OVERLAPPING, IDC_CHECK_OVERLAPPING, c.overlaps);
        }
        else
        {
            SetDlgItemText(IDC_INTERSECTING, QString());
            SetDlgItemText(IDC_OVERLAPPING, QString());
        }
    }
    SetCount(IDC_INVERTED, IDC_CHECK_INVERTED, c.inverted);
    SetCount(IDC_NON_MANIFOLD, IDC_CHECK_NON_MANIFOLD, c.nonManifold);
    SetCount(IDC_HOLES, IDC_CHECK_HOLES, c.holes);
    if (c.shells)
        SetCount(IDC_SHELLS, IDC_CHECK_SHELLS, c.groups - 1);
    else
        SetDlgItemText(IDC_SHELLS, QString());
}

void MeshDoctorDlg::OnRepair()
{
    ZtJaw* jaw = GetCurrentJaw();
    if (!jaw)
    {
        Context().ShowError("未选中对象");
        return;
    }
    ToolPageEditOptions how;
    how.failText = "网格修复失败，模型未改变";
    how.failIsError = true;
    how.cancellable = true;  // a large scan takes a while
    // ZtMeshRepair runs on the mesh that RunMeshEdit hands in. The cancel check goes into its
    // options so a long repair can be stopped.
    const ToolPageEditResult edit = RunMeshEdit(
        *this, *jaw, ZtMeshSnapshot::Geometry,
        [](ZtMesh& mesh, const ZtCancelCheck& cancelled) -> ZtOpResult {
            ZtMeshRepairOptions options;
            options.cancelled = cancelled;
            // Every hole a fill can close is closed too; the scan's open rim stays.
            options.closeHoles = true;
            return ZtMeshRepair(mesh, options);
        },
        how);
    // Cancelling returns before any field changes. Every other outcome, failure included, ends
    // with a fresh count.
    if (edit.outcome == ToolPageEditOutcome::Cancelled) return;
    // Counts left out by their boxes would otherwise keep the numbers of the
    // jaw before the repair.
    if (!IsDlgButtonChecked(IDC_CHECK_INTERSECTING) && !IsDlgButtonChecked(IDC_CHECK_OVERLAPPING))
    {
        SetDlgItemText(IDC_INTERSECTING, QString());
        SetDlgItemText(IDC_OVERLAPPING, QString());
    }
    OnUpdate();
}

void MeshDoctorDlg::Undo()
{
    // This is read before the base Undo runs. That edit's jaw becomes the current one for the next
    // Update or Repair.
    if (auto* jaw = dynamic_cast<ZtJaw*>(NewestMeshEdit(*this))) m_currentJaw = jaw;
    ZtPage::Undo();
    ToolPageRedraw(*this, true);
}
