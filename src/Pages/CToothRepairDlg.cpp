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
#include "ZtMessageBox.h"
#include "ZtModel.h"

ZT_IMPLEMENT_DYNCREATE(CToothRepairDlg, ZtPage)

// ---------------------------------------------------------------- undo record

ZtToothRepairInfo::ZtToothRepairInfo(ZtTooth* first, ZtTooth* second)
    : m_first(first),
      m_second(second),
      m_firstFaces(first->GetFaceCount()),
      m_secondFaces(second->GetFaceCount()),
      m_firstBefore(first, ZtMeshSnapshot::Geometry),
      m_secondBefore(second, ZtMeshSnapshot::Geometry)
{
}

void ZtToothRepairInfo::Undo()
{
    m_firstBefore.Undo();
    m_secondBefore.Undo();
    m_first->UpdateToothBorder();
    m_second->UpdateToothBorder();
}

// ---------------------------------------------------------------- page

CToothRepairDlg::CToothRepairDlg() = default;

CToothRepairDlg::~CToothRepairDlg()
{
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
            e->SetVisible(e->IsKindOf(128));
        }
        for (ZtToothList* list : model->GetToothLists()) {
            list->SetVisible(true);
            list->SetSelected(false);
        }
    }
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
    m_allRadio->setEnabled(!selectedOnly);
    m_selectedRadio->SetCheck(selectedOnly ? BST_CHECKED : BST_UNCHECKED);
    m_selectedRadio->setEnabled(selectedOnly);
}

void CToothRepairDlg::FindNeighbour()
{
    if (m_neighbour) m_neighbour->SetHighLight(0);
    m_neighbour = nullptr;
    ZtModel* model = Context().GetModel();
    if (!model || !m_selected) return;
    m_neighbour = model->GetNextTooth(m_selected, m_forward);
    if (m_neighbour) m_neighbour->SetHighLight(1);
}

void CToothRepairDlg::DoSelect(ZtObject* picked)
{
    auto* entity = dynamic_cast<ZtEntity*>(picked);
    if (m_neighbour) m_neighbour->SetHighLight(0);
    m_neighbour = nullptr;
    m_selected = dynamic_cast<ZtTooth*>(picked);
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
    m_forward = !(m_reverse && m_reverse->isChecked());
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
    if (m_selectedRadio && m_selectedRadio->GetCheck() == BST_CHECKED && m_selected) {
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

std::unique_ptr<ZtToothRepairInfo> CToothRepairDlg::RepairPair(ZtTooth* first, ZtTooth* second, bool& alreadyRepaired)
{
    auto record = std::make_unique<ZtToothRepairInfo>(first, second);
    ZtCreateAdjacentRegionCommand cmd(first, second);
    cmd.SetContactDistance(ZtConfigMgr::GetInstance().GetDoubleValue(CFG_ADJACENT_REGION_FACTOR) / 30.0);
    const bool ok = cmd.Execute();
    ZT_LOG_INFO(ztlog::Morvik(), first->GetFDI() << "/" << second->GetFDI() << " " << cmd.GetResult().log);
    alreadyRepaired = !ok && cmd.IsRepaired();
    if (!ok) return nullptr;
    record->SetRecords(cmd.GetRecordSel(), cmd.GetRecordNei());
    for (ZtTooth* t : {first, second}) ZtRefreshMesh(*t, ZT_MESH_FACES);
    return record;
}

bool CToothRepairDlg::RepairSelectedContact()
{
    bool already = false;
    std::unique_ptr<ZtToothRepairInfo> record = RepairPair(m_selected, m_neighbour, already);
    if (record) {
        AddUndoData(record.release());
        return true;
    }
    if (already) {
        Context().ShowInfo(AdjacentAlreadyRepairedText(m_selected->GetFDI(), m_neighbour->GetFDI()));
        return true;
    }
    Context().ShowError(AdjacentNoBorderText(m_selected->GetFDI(), m_neighbour->GetFDI()));
    return false;
}

bool CToothRepairDlg::RepairAllContacts()
{
    ZtModel* model = Context().GetModel();
    if (!model) return true;
    const std::vector<ZtTooth*> teeth = model->GetTeeth();
    AdjacentRepairSummary summary;
    std::vector<ZtUndoData*> records;
    for (int i : AdjacentRepairWalk(int(teeth.size()), m_forward)) {
        ZtTooth* t = teeth[size_t(i)];
        ZtTooth* m = model->GetNextTooth(t, m_forward);
        // The end of an arch: no pair.
        if (!m) continue;
        ++summary.pairs;
        if (t->IsDeleted() || m->IsDeleted()) {
            summary.refused.push_back({t->GetFDI(), m->GetFDI()});
            continue;
        }
        bool already = false;
        if (std::unique_ptr<ZtToothRepairInfo> record = RepairPair(t, m, already)) {
            records.push_back(record.release());
            ++summary.repaired;
        } else if (already) {
            summary.already.push_back({t->GetFDI(), m->GetFDI()});
        } else {
            summary.refused.push_back({t->GetFDI(), m->GetFDI()});
        }
    }
    if (!records.empty()) AddUndoData(new MultiUndoData(records));
    for (const AdjacentRepairMessage& message : AdjacentRepairMessages(summary))
        message.error ? Context().ShowError(message.text) : Context().ShowInfo(message.text);
    return true;
}
