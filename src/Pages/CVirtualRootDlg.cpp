#include "CVirtualRootDlg.h"

#include <QGridLayout>
#include <cstdio>
#include <string>

#include "CButtonEx.h"
#include "CDigitalEdit.h"
#include "PageControls.h"
#include "ToolPageKit.h"
#include "VarnelloSettings.h"
#include "VirtualRootRules.h"
#include "ZtButtons.h"
#include "ZtConfigMgr.h"
#include "ZtLogger.h"
#include "ZtMainPage.h"
#include "ZtMeshRefresh.h"
#include "ZtMessageBox.h"
#include "ZtModel.h"
#include "ZtToothCoord.h"
#include "ZtVirtualRoot.h"

ZT_IMPLEMENT_DYNCREATE(CVirtualRootDlg, ZtPage)

// ---------------------------------------------------------------- undo record

void ToothRootUndoData::Undo()
{
    if (!m_page || !m_tooth) return;
    m_page->RemoveRootFaces(m_tooth);
    const std::vector<int> band = m_page->RestoreBorderBand(m_tooth);
    m_page->BuildRoot(m_tooth, band, m_params.first, m_params.second, false, 0);
    m_tooth->CalculateFaceNormal();
    m_tooth->CalculateBBox();
    m_tooth->SetUpdateVBO(true);
    m_page->SetMode(m_allTeeth, m_allTeeth ? nullptr : m_tooth);
}

// ---------------------------------------------------------------- page

CVirtualRootDlg::CVirtualRootDlg() = default;

CVirtualRootDlg::~CVirtualRootDlg() { ClearUndoData(); }

BOOL CVirtualRootDlg::OnInitDialog()
{
    InitToolPage(*this);
    const ZtConfigMgr& cfg = ZtConfigMgr::GetInstance();
    auto* grid = new QGridLayout(GetBody());
    auto* group = new GroupboxEx(QStringLiteral("牙根参数"), GetBody());
    auto* inner = new QGridLayout(group);
    m_extendEdit = AddDigitalEditRow(inner, 0, QStringLiteral("延伸距离"), IDC_EXTEND_LENGTH,
                                     {1, 0.1, 10, 0.1, cfg.GetDoubleValue(CFG_EXTEND_LENGTH)});
    m_contractEdit = AddDigitalEditRow(inner, 1, QStringLiteral("收缩比例"), IDC_CONTRACT_RATE,
                                       {1, 0.1, 1, 0.1, cfg.GetDoubleValue(CFG_CONTRACT_RATE)});
    grid->addWidget(group, 0, 0, 1, 2);
    m_allRadio = new CRadioEx(QStringLiteral("全部"), GetBody(), IDC_ALL_TEETH, true);
    m_selectedRadio = new CRadioEx(QStringLiteral("仅选中"), GetBody(), IDC_SELECTED_TOOTH);
    // Indicators only: the page sets them, a click changes nothing.
    for (CRadioEx* r : {m_allRadio, m_selectedRadio}) r->setAttribute(Qt::WA_TransparentForMouseEvents);
    grid->addWidget(m_allRadio, 1, 0);
    grid->addWidget(m_selectedRadio, 1, 1);
    m_realRoots = new CCheckEx(QStringLiteral("显示真实牙根"), GetBody(), IDC_SHOW_REAL_ROOTS);
    grid->addWidget(m_realRoots, 2, 0, 1, 2);
    // No standard roots are shipped: the box stays hidden (see the README).
    m_realRoots->setVisible(false);
    auto* generate = new CButtonEx(GetBody(), IDC_GENERATE, QStringLiteral("生成"));
    grid->addWidget(generate, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    SetCommandHandler(IDC_GENERATE, [this] {
        if (!IsLocked()) OnGenerateRoots();
    });
    if (ZtModel* model = GetMainWnd() ? GetMainWnd()->GetModel() : nullptr)
        for (bool upper : {true, false})
            if (ZtGum* gum = model->GetGum(upper)) m_entryGumFlags.push_back({gum->GetID(), gum->NeedReCalc()});
    UpdateModeRadios();
    return TRUE;
}

void CVirtualRootDlg::Repaint()
{
    if (GetMainWnd()) GetMainWnd()->Redraw(true, false);
}

void CVirtualRootDlg::UpdateModeRadios()
{
    if (!m_allRadio) return;
    m_allRadio->setEnabled(m_allTeeth);
    m_allRadio->SetCheck(m_allTeeth ? BST_CHECKED : BST_UNCHECKED);
    m_selectedRadio->setEnabled(!m_allTeeth);
    m_selectedRadio->SetCheck(m_allTeeth ? BST_UNCHECKED : BST_CHECKED);
}

void CVirtualRootDlg::SetMode(bool allTeeth, ZtTooth* current)
{
    m_allTeeth = allTeeth;
    if (current) m_current = current;
    UpdateModeRadios();
    if (!GetMainWnd()) return;
    if (allTeeth)
        GetMainWnd()->ClearSelection();
    else if (m_current)
        GetMainWnd()->SelectEntity(m_current->GetID(), false, true);
    Repaint();
}

std::pair<double, double> CVirtualRootDlg::GetRootParams(ZtTooth* tooth)
{
    return m_rootParams.try_emplace(tooth, -1.0, -1.0).first->second;
}

void CVirtualRootDlg::DoSelect(ZtObject* picked)
{
    auto* tooth = dynamic_cast<ZtTooth*>(picked);
    if (tooth) {
        EnsureToothBackup(tooth);
        m_current = tooth;
        m_allTeeth = false;
    } else {
        m_allTeeth = true;
    }
    UpdateModeRadios();
}

bool CVirtualRootDlg::EnsureToothBackup(ZtTooth* tooth)
{
    if (!tooth || m_backups.count(tooth)) return false;
    if (!tooth->GetFrame().IsValid())
        ZtToothCoord(tooth, GetMainWnd() ? GetMainWnd()->GetModel() : nullptr).Execute();
    m_backups[tooth] = std::make_unique<ZtTooth>(*tooth);
    return true;
}

void CVirtualRootDlg::RemoveRootFaces(ZtTooth* tooth)
{
    std::vector<int> roots;
    for (int f = 0; f < tooth->GetFaceCount(); ++f)
        if (tooth->GetFaceStyle(f) == FACE_STYLE_ROOT) roots.push_back(f);
    if (roots.empty()) {
        tooth->UpdateToothBorder();
        return;
    }
    tooth->RemoveFaces(roots, true);
}

std::vector<int> CVirtualRootDlg::RestoreBorderBand(ZtTooth* tooth)
{
    std::vector<int> band = m_bands[tooth];
    auto backup = m_backups.find(tooth);
    if (backup == m_backups.end()) return band;
    for (int v : band)
        if (tooth->IsValidVtx(v) && backup->second->IsValidVtx(v)) tooth->SetVertex(v, backup->second->GetPos(v));
    return band;
}

bool CVirtualRootDlg::BuildRoot(ZtTooth* tooth, const std::vector<int>& band, double extendLength,
                                double contractRate, bool smooth, int smoothTimes)
{
    if (extendLength < 0) {
        // The undo of a first root: the tooth as it was.
        m_rootParams[tooth] = {-1.0, -1.0};
        auto backup = m_backups.find(tooth);
        if (backup != m_backups.end()) {
            const bool selected = tooth->IsSelected(), visible = tooth->IsVisible();
            *tooth = *backup->second;
            tooth->SetSelected(selected);
            tooth->SetVisible(visible);
        }
        ZtRefreshMesh(*tooth, ZT_MESH_FACES);
        return true;
    }
    ZtVirtualRootCommand cmd(tooth, band, extendLength, contractRate);
    cmd.SetSmooth(smooth, smoothTimes);
    const bool ok = cmd.Execute();
    ZT_LOG_INFO(ztlog::Morvik(), cmd.GetResult().log);
    if (!ok) return false;
    m_rootParams[tooth] = {extendLength, contractRate};
    ZtRefreshMesh(*tooth, ZT_MESH_FACES);
    return true;
}

void CVirtualRootDlg::MarkGum(bool upper)
{
    ZtModel* model = GetMainWnd() ? GetMainWnd()->GetModel() : nullptr;
    if (ZtGum* gum = model ? model->GetGum(upper) : nullptr) gum->SetReCalc(true);
}

void CVirtualRootDlg::OnGenerateRoots()
{
    ZtModel* model = GetMainWnd() ? GetMainWnd()->GetModel() : nullptr;
    if (!model) return;
    std::vector<ZtTooth*> list;
    if (m_allTeeth) {
        const auto teeth = model->GetTeeth();
        if (teeth.empty()) {
            ShowWarn("没有牙齿");
            return;
        }
        for (ZtTooth* t : teeth)
            if (!t->IsDeleted()) list.push_back(t);
        MarkGum(true);
        MarkGum(false);
    } else {
        if (!m_current) {
            ShowWarn("请选择牙齿");
            return;
        }
        list.push_back(m_current);
        MarkGum(m_current->IsUp());
    }
    PageWaitCursor wait;
    GenerateRoots(list);
}

void CVirtualRootDlg::GenerateRoots(const std::vector<ZtTooth*>& teeth)
{
    if (teeth.empty()) return;
    m_extendLength = m_extendEdit ? m_extendEdit->GetCurrentValue() : 0;
    m_contractRate = m_contractEdit ? m_contractEdit->GetCurrentValue() : 0;
    const ZtConfigMgr& cfg = ZtConfigMgr::GetInstance();
    const bool smooth = cfg.GetBoolValue(CFG_ROOT_SMOOTH);
    const int times = cfg.GetIntValue(CFG_ROOT_SMOOTH_TIMES);
    std::vector<ZtUndoData*> records;
    std::string failed;
    for (ZtTooth* tooth : teeth) {
        EnsureToothBackup(tooth);
        // Kept to put back when the command refuses the tooth.
        const ZtTooth before = *tooth;
        const auto params = GetRootParams(tooth);
        RemoveRootFaces(tooth);
        if (!m_bands.count(tooth)) m_bands[tooth] = CollectBorderBand(*tooth);
        const std::vector<int> band = RestoreBorderBand(tooth);
        if (!BuildRoot(tooth, band, m_extendLength, m_contractRate, smooth, times)) {
            const bool selected = tooth->IsSelected(), visible = tooth->IsVisible();
            *tooth = before;
            tooth->SetSelected(selected);
            tooth->SetVisible(visible);
            ZtRefreshMesh(*tooth, ZT_MESH_FACES);
            failed += (failed.empty() ? "" : "、") + std::to_string(tooth->GetFDI());
            continue;
        }
        records.push_back(new ToothRootUndoData(this, tooth, params, m_allTeeth));
    }
    if (!records.empty()) AddUndoData(new MultiUndoData(records));
    Repaint();
    if (!failed.empty()) ShowError("牙齿" + failed + "生成牙根失败！");
}

void CVirtualRootDlg::Undo()
{
    PageWaitCursor wait;
    ZtPage::Undo();
    Repaint();
}

void CVirtualRootDlg::RestoreAllTeeth()
{
    ClearUndoData();
    for (auto& [tooth, backup] : m_backups) {
        const bool visible = tooth->IsVisible();
        *tooth = *backup;
        tooth->SetVisible(visible);
        ZtRefreshMesh(*tooth, ZT_MESH_FACES);
    }
    m_rootParams.clear();
    m_current = nullptr;
    if (ZtModel* model = GetMainWnd() ? GetMainWnd()->GetModel() : nullptr)
        for (const auto& [id, flag] : m_entryGumFlags)
            if (auto* gum = dynamic_cast<ZtGum*>(model->GetEntityByID(id))) gum->SetReCalc(flag);
    if (GetMainWnd()) GetMainWnd()->ClearSelection();
}

void CVirtualRootDlg::RevertAll()
{
    PageWaitCursor wait;
    RestoreAllTeeth();
    Repaint();
}

void CVirtualRootDlg::Apply()
{
    ZtModel* model = GetMainWnd() ? GetMainWnd()->GetModel() : nullptr;
    if (!model) return;
    const ZtConfigMgr& cfg = ZtConfigMgr::GetInstance();
    std::string skipped;
    for (ZtTooth* tooth : model->GetTeeth()) {
        if (tooth->GetToothKind() == 4) continue;
        ZtPoint centre;
        const double factor = GetResistanceFactor(tooth->GetFDI(), [&](int id) { return cfg.GetDoubleValue(id); });
        if (ComputeResistanceCenter(tooth, factor, centre))
            tooth->SetResistanceCenter(centre);
        else
            skipped += (skipped.empty() ? "" : " ") + std::to_string(tooth->GetFDI());
    }
    if (!skipped.empty()) ZT_LOG_WARN(ztlog::Morvik(), "resistance centre: skipped teeth " << skipped);
}

ZtRuntimeClass* CVirtualRootDlg::GetNextPage() const { return NextToolPage(*this); }

BOOL CVirtualRootDlg::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }
