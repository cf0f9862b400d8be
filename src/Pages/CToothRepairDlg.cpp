/*
 * Repairs the shared contact region of neighbouring teeth, either for the picked tooth and its
 * neighbour or for every neighbouring pair. DoSelect sets m_selected, and FindNeighbour highlights
 * the next tooth in the direction m_forward gives, which the reverse check box flips. OnRepair
 * picks the mode from whichever radio is checked; the radios only show the mode SetMode sets from
 * the pick. Each pair is handled by RepairPair, which runs ZtCreateAdjacentRegionCommand. Both
 * repair paths run inside RunMeshesEdit, so one press of the button makes one undo step.
 */
#include "CToothRepairDlg.h"

#include <QGridLayout>

#include "AdjacentRepairRules.h"
#include "CButtonEx.h"
#include "PageControls.h"
#include "ToolPageKit.h"
#include "VarnelloSettings.h"
#include "ZtAdjacentRegion.h"
#include "ZtButtons.h"
#include "ZtConfigMgr.h"
#include "ZtLogger.h"
#include "ZtMeshRefresh.h"
#include "ZtModel.h"

// Lets the page host create this page from its runtime class.
ZT_IMPLEMENT_DYNCREATE(CToothRepairDlg, ZtPage)

// ---------------------------------------------------------------- page

CToothRepairDlg::CToothRepairDlg() = default;

CToothRepairDlg::~CToothRepairDlg()
{
    // The page's highlight and selection marks on model teeth are cleared so they do not outlive
    // the page.
    if (m_neighbour) m_neighbour->SetHighLight(0);
    if (m_selected) m_selected->SetSelected(false);
    ClearUndoData();
}

BOOL CToothRepairDlg::OnInitDialog()
{
    ToolPage::OnInitDialog();
    auto* grid = new QGridLayout(GetBody());
    m_allRadio = new CRadioEx(QStringLiteral("全部"), GetBody(), IDC_ALL, true);
    m_selectedRadio = new CRadioEx(QStringLiteral("仅选中"), GetBody(), IDC_SELECTED);
    // Indicators only: the page sets them from what is picked.
    for (CRadioEx* r : {m_allRadio, m_selectedRadio}) r->setAttribute(Qt::WA_TransparentForMouseEvents);
    grid->addWidget(m_allRadio, 0, 0);
    grid->addWidget(m_selectedRadio, 0, 1);
    m_reverse = new CCheckEx(QStringLiteral("反向"), GetBody(), IDC_REVERSE);
    grid->addWidget(m_reverse, 1, 0, 1, 2);
    auto* repair = new CButtonEx(GetBody(), IDC_REPAIR, QStringLiteral("修补"));
    grid->addWidget(repair, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    SetCommandHandler(IDC_REPAIR, [this] {
        if (!IsLocked()) OnRepair();
    });
    QObject::connect(m_reverse, &QCheckBox::toggled, GetBody(), [this] { OnReverse(); });

    if (ZtModel* model = Context().GetModel()) {
        for (ZtEntity* e : model->GetEntities()) {
            e->SetSelected(false);
            // Each entity is unselected and shown only when IsKindOf(128) holds for it.
            e->SetVisible(e->IsKindOf(128));
        }
        for (ZtToothList* list : model->GetToothLists()) {
            list->SetVisible(true);
            list->SetSelected(false);
        }
    }
    // The page starts in the mode for all pairs.
    SetMode(false);
    Context().Redraw(true, true);
    return TRUE;
}

void CToothRepairDlg::Repaint()
{
    Context().Redraw(true, false);
}

void CToothRepairDlg::SetMode(bool selectedOnly)
{
    if (!m_allRadio) return;
    m_allRadio->SetCheck(selectedOnly ? BST_UNCHECKED : BST_CHECKED);
    // The radio of the inactive mode is also disabled.
    m_allRadio->setEnabled(!selectedOnly);
    m_selectedRadio->SetCheck(selectedOnly ? BST_CHECKED : BST_UNCHECKED);
    m_selectedRadio->setEnabled(selectedOnly);
}

void CToothRepairDlg::FindNeighbour()
{
    // The old highlight is cleared first, so at most one neighbour carries this page's highlight.
    if (m_neighbour) m_neighbour->SetHighLight(0);
    m_neighbour = nullptr;
    ZtModel* model = Context().GetModel();
    if (!model || !m_selected) return;
    // Gives null at the end of an arch, which leaves nothing highlighted.
    m_neighbour = model->GetNextTooth(m_selected, m_forward);
    if (m_neighbour) m_neighbour->SetHighLight(1);
}

void CToothRepairDlg::DoSelect(ZtObject* picked)
{
    auto* entity = dynamic_cast<ZtEntity*>(picked);
    if (m_neighbour) m_neighbour->SetHighLight(0);
    m_neighbour = nullptr;
    m_selected = dynamic_cast<ZtTooth*>(picked);
    // Picking anything other than a visible tooth drops the selection and returns to the all-pairs
    // mode.
    if (!m_selected || !entity->IsVisible()) {
        m_selected = nullptr;
        SetMode(false);
        return;
    }
    FindNeighbour();
    SetMode(true);
    Repaint();
}

void CToothRepairDlg::OnReverse()
{
    // Unchecked means forward. A missing check box also counts as forward.
    m_forward = !(m_reverse && m_reverse->isChecked());
    // The neighbour is looked up again in the new direction only when a tooth is picked.
    if (m_selected) FindNeighbour();
    Repaint();
}

void CToothRepairDlg::Undo()
{
    const ZtWaitCursor wait;
    ZtPage::Undo();
    Repaint();
}

void CToothRepairDlg::OnRepair()
{
    const ZtWaitCursor wait;
    // The selected mode needs a picked tooth. If the radio is checked but nothing is picked, the
    // else branch is also skipped, because the all-pairs radio is then unchecked.
    if (m_selectedRadio && m_selectedRadio->GetCheck() == BST_CHECKED && m_selected) {
        // Each refusal shows its own message and returns without opening an undo step.
        if (m_selected->IsDeleted()) {
            Context().ShowError(AdjacentToothDeletedText(m_selected->GetFDI()));
            return;
        }
        if (!m_neighbour) {
            Context().ShowError(AdjacentNoNeighbourText(m_selected->GetFDI()));
            return;
        }
        if (m_neighbour->IsDeleted()) {
            Context().ShowError(AdjacentNeighbourDeletedText(m_selected->GetFDI(), m_neighbour->GetFDI()));
            return;
        }
        RepairSelectedContact();
    } else if (m_allRadio && m_allRadio->GetCheck() == BST_CHECKED) {
        RepairAllContacts();
    }
    Repaint();
}

CToothRepairDlg::PairOutcome CToothRepairDlg::RepairPair(ZtTooth* first, ZtTooth* second, std::string& log)
{
    ZtCreateAdjacentRegionCommand cmd(first, second);
    // The contact distance is the configured factor over 30; a factor of 3 gives 0.1.
    cmd.SetContactDistance(ZtConfigMgr::GetInstance().GetDoubleValue(CFG_ADJACENT_REGION_FACTOR) / 30.0);
    const bool ok = cmd.Execute();
    if (!log.empty()) log += "; ";
    // Each pair adds an entry to the log, separated by "; ", in the form "11/21 " followed by the
    // command's log.
    log += std::to_string(first->GetFDI()) + "/" + std::to_string(second->GetFDI()) + " " + cmd.GetResult().log;
    if (ok) return PairOutcome::Repaired;
    // A failed command that reports the pair as already repaired is counted apart from a real
    // refusal.
    return cmd.IsRepaired() ? PairOutcome::Already : PairOutcome::Refused;
}

bool CToothRepairDlg::RepairSelectedContact()
{
    ZtTooth* first = m_selected;
    ZtTooth* second = m_neighbour;
    PairOutcome outcome = PairOutcome::Refused;
    // Both teeth as they were come back with one undo.
    RunMeshesEdit(*this, {first, second}, ZtMeshSnapshot::Geometry, [&] {
        ZtOpResult r;
        outcome = RepairPair(first, second, r.log);
        // Any outcome other than Repaired marks the step as failed, so the runner puts both meshes
        // back.
        if (outcome == PairOutcome::Repaired)
            r.changes = ZT_MESH_FACES;
        else
            r.status = ZtOpStatus::Failed;  // whatever the command left goes back
        return r;
    });
    if (outcome == PairOutcome::Repaired) return true;
    if (outcome == PairOutcome::Already) {
        Context().ShowInfo(AdjacentAlreadyRepairedText(first->GetFDI(), second->GetFDI()));
        // An already repaired pair still counts as success, but only an info message is shown.
        return true;
    }
    Context().ShowError(AdjacentNoBorderText(first->GetFDI(), second->GetFDI()));
    return false;
}

bool CToothRepairDlg::RepairAllContacts()
{
    ZtModel* model = Context().GetModel();
    // No model means nothing to repair, which is not an error.
    if (!model) return true;
    const std::vector<ZtTooth*> teeth = model->GetTeeth();
    AdjacentRepairSummary summary;
    const bool forward = m_forward;
    // One edit of every tooth: the walk is one undo step.
    const std::vector<ZtMesh*> meshes(teeth.begin(), teeth.end());
    RunMeshesEdit(*this, meshes, ZtMeshSnapshot::Geometry, [&] {
        ZtOpResult r;
        // AdjacentRepairWalk yields the tooth indices to visit. Each visited tooth is paired with
        // its neighbour in the chosen direction.
        for (int i : AdjacentRepairWalk(int(teeth.size()), forward)) {
            ZtTooth* t = teeth[size_t(i)];
            ZtTooth* m = model->GetNextTooth(t, forward);
            // The end of an arch: no pair.
            if (!m) continue;
            ++summary.pairs;
            // Pairs with a deleted tooth are counted and listed as refused without running the
            // command.
            if (t->IsDeleted() || m->IsDeleted()) {
                summary.refused.push_back({t->GetFDI(), m->GetFDI()});
                continue;
            }
            switch (RepairPair(t, m, r.log)) {
            case PairOutcome::Repaired: ++summary.repaired; break;
            case PairOutcome::Already: summary.already.push_back({t->GetFDI(), m->GetFDI()}); break;
            case PairOutcome::Refused: summary.refused.push_back({t->GetFDI(), m->GetFDI()}); break;
            }
        }
        // If no pair was repaired, the whole walk is rolled back as one failed step.
        if (summary.repaired > 0)
            r.changes = ZT_MESH_FACES;
        else
            r.status = ZtOpStatus::Failed;
        return r;
    });
    // Messages come from the summary only after the edit has finished, either as errors or as
    // info.
    for (const AdjacentRepairMessage& message : AdjacentRepairMessages(summary))
        message.error ? Context().ShowError(message.text) : Context().ShowInfo(message.text);
    return true;
}
