/*
 * Builds a virtual gum for the jaw chosen with the radios, from that jaw's teeth, with the height
 * typed on the page. OnGenerateGum checks whether the values repeat the last ones, then calls
 * CreateVirtualGum. That call measures the teeth once per jaw on a worker, caching the result in
 * m_precomputed, then solves the gum mesh inside RunMeshEdit so each generation can be undone.
 * m_values keeps, per jaw with index 0 for upper and 1 for lower, the height and factor of each
 * generation that changed the mesh. That list drives the repeat check, the values Undo puts back
 * in the edits, and whether a generation is the jaw's first. Undoing the first generation calls
 * RestoreGumAtEntry, which gives back the gum as it was when the page opened.
 */
#include "CVirtualGumDlg.h"

#include <QGridLayout>

#include "CButtonEx.h"
#include "CDigitalEdit.h"
#include "ImageViewModel.h"
#include "PageControls.h"
#include "ToolPageKit.h"
#include "VarnelloSettings.h"
#include "ZtButtons.h"
#include "ZtCacheStuff.h"
#include "ZtConfigMgr.h"
#include "ZtCreateGum.h"
#include "ZtLogger.h"
#include "ZtMainPage.h"
#include "ZtMeshRefresh.h"
#include "ZtMessageRouter.h"
#include "ZtModel.h"
#include "ZtWinMessages.h"

// Lets the page host create this page from its runtime class.
ZT_IMPLEMENT_DYNCREATE(CVirtualGumDlg, ZtPage)

CVirtualGumDlg::CVirtualGumDlg() = default;

// The page's undo records are dropped when the page is deleted.
CVirtualGumDlg::~CVirtualGumDlg() { ClearUndoData(); }

BOOL CVirtualGumDlg::OnInitDialog()
{
    ToolPage::OnInitDialog();
    const ZtConfigMgr& cfg = ZtConfigMgr::GetInstance();
    auto* grid = new QGridLayout(GetBody());
    m_upperRadio = new CRadioEx(QStringLiteral("上牙颌"), GetBody(), IDC_UPPER_JAW, true);
    m_lowerRadio = new CRadioEx(QStringLiteral("下牙颌"), GetBody(), IDC_LOWER_JAW);
    grid->addWidget(m_upperRadio, 0, 0);
    grid->addWidget(m_lowerRadio, 0, 1);
    m_panorama = new CCheckEx(QStringLiteral("显示全景照"), GetBody(), IDC_SHOW_PANORAMA);
    grid->addWidget(m_panorama, 1, 0, 1, 2);
    auto* heightBox = new GroupboxEx(QStringLiteral("牙龈底座高度"), GetBody());
    auto* heightGrid = new QGridLayout(heightBox);
    // Both values start from the configuration.
    m_height = cfg.GetDoubleValue(CFG_GUMBASE_HEIGHT);
    m_factor = cfg.GetDoubleValue(CFG_ISO_METRIC);
    m_heightEdit = AddDigitalEditRow(heightGrid, 0, QString(), IDC_BASE_HEIGHT, {1, 0.1, 20, 3, m_height});
    grid->addWidget(heightBox, 2, 0, 1, 2);
    auto* factorBox = new GroupboxEx(QStringLiteral("底座线中线内外等距系数"), GetBody());
    auto* factorGrid = new QGridLayout(factorBox);
    m_factorEdit = AddDigitalEditRow(factorGrid, 0, QString(), IDC_ISO_FACTOR, {1, 0.1, 2, 1, m_factor});
    // The factor edit is disabled, so its value stays the configured one.
    m_factorEdit->setEnabled(false);
    grid->addWidget(factorBox, 3, 0, 1, 2);
    grid->addWidget(new CButtonEx(GetBody(), IDC_GENERATE, QStringLiteral("生成")), 4, 0, 1, 2);
    grid->setRowStretch(5, 1);
    // InitJawRadios below can still move the check to the lower jaw.
    m_upperRadio->SetCheck(BST_CHECKED);
    SetCommandHandler(IDC_GENERATE, [this] {
        if (!IsLocked()) OnGenerateGum();
    });
    SetCommandHandler(IDC_UPPER_JAW, [this] { SwitchJaw(true); });
    SetCommandHandler(IDC_LOWER_JAW, [this] { SwitchJaw(false); });
    SetCommandHandler(IDC_SHOW_PANORAMA, [this] { OnShowPanorama(); });
    // Chooses the first available jaw, checking upper before lower, and shows it.
    InitJawRadios();
    // The panoramic and cephalometric photographs beside the view.
    m_imageView.Open(*this, m_panorama, ImageViewModel::MODE_PANORAMIC_CEPH);
    return TRUE;
}

void CVirtualGumDlg::OnDestroy() { m_imageView.Close(); }

void CVirtualGumDlg::Repaint()
{
    Context().Redraw(true, true);
}

// The other jaw goes, its jaw mesh too; this one's gum, dentition and teeth show.
void CVirtualGumDlg::ShowJaw(bool upper)
{
    PageScene& scene = Context();
    scene.ShowJawParts(false, !upper, false);
    scene.ShowJawParts(false, !upper, true);
    scene.ShowJawParts(true, upper, false);
}

bool CVirtualGumDlg::InitJawRadios()
{
    ZtModel* model = Context().GetModel();
    // Without a model, or with neither jaw available, the radios keep their checks and m_upper is
    // unchanged.
    if (!model) return false;
    const ZtToothList* up = model->GetToothList(true);
    const ZtToothList* low = model->GetToothList(false);
    // A jaw counts as present only when its tooth list exists and is not deleted.
    const bool hasUpper = up && !up->IsDeleted(), hasLower = low && !low->IsDeleted();
    m_upperRadio->setEnabled(hasUpper);
    m_lowerRadio->setEnabled(hasLower);
    if (hasUpper) {
        m_upper = true;
        m_upperRadio->SetCheck(BST_CHECKED);
        m_lowerRadio->SetCheck(BST_UNCHECKED);
        ShowJaw(true);
    } else if (hasLower) {
        m_upper = false;
        m_lowerRadio->SetCheck(BST_CHECKED);
        m_upperRadio->SetCheck(BST_UNCHECKED);
        ShowJaw(false);
    }
    return hasUpper || hasLower;
}

void CVirtualGumDlg::SwitchJaw(bool upper)
{
    // A click on the jaw already shown does nothing.
    if (m_upper == upper) return;
    m_upper = upper;
    ShowJaw(upper);
    // Unlike SelectJaw, this path leaves the radio checks alone, because the click has already set
    // them. It also updates the tooth references.
    Context().UpdateToothReferences();
}

void CVirtualGumDlg::CheckJawRadio(bool upper)
{
    if (!m_upperRadio) return;
    m_upperRadio->SetCheck(upper ? BST_CHECKED : BST_UNCHECKED);
    m_lowerRadio->SetCheck(upper ? BST_UNCHECKED : BST_CHECKED);
}

// Used when a gum is edited from outside the radios, so it sets the radio checks itself.
void CVirtualGumDlg::SelectJaw(bool upper)
{
    if (m_upper == upper) return;
    m_upper = upper;
    ShowJaw(upper);
    CheckJawRadio(upper);
}

void CVirtualGumDlg::EditEntity(ZtEntity* entity)
{
    if (auto* gum = dynamic_cast<ZtGum*>(entity)) SelectJaw(gum->IsUp());
}

bool CVirtualGumDlg::CreateVirtualGum()
{
    ZtModel* model = Context().GetModel();
    if (!model) return false;
    // Each refusal shows a warning and leaves the model untouched.
    if (!model->GetToothList(m_upper)) {
        Context().ShowWarn("当前没有牙齿数据，不能计算虚拟牙龈！");
        return false;
    }
    std::vector<ZtTooth*> teeth;
    for (ZtTooth* t : model->GetTeeth())
        if (t->IsUp() == m_upper && !t->IsDeleted()) teeth.push_back(t);
    // Only teeth of the chosen jaw that are not deleted are counted.
    if (teeth.size() < 2) {
        Context().ShowWarn("当前牙齿个数不足2颗，不能计算虚拟牙龈！");
        return false;
    }
    for (ZtTooth* t : teeth)
        if (!t->GetFDIEx().CheckFDI()) {
            Context().ShowWarn("没有完成牙位编辑，不能计算虚拟牙龈！");
            return false;
        }
    // The edits are read now; the factor edit is disabled, so it holds the configured value.
    m_height = m_heightEdit->GetCurrentValue();
    m_factor = m_factorEdit->GetCurrentValue();
    ZtJaw* jaw = model->GetJaw(m_upper);
    // Index 0 is the upper jaw and 1 the lower, as in every per-jaw array here.
    const int k = m_upper ? 0 : 1;
    // The measurement is kept for the jaw. Later generations, with any height, reuse it and go
    // straight to the solve.
    if (!m_hasPrecomputed[k]) {
        // The teeth are measured on a worker behind the wait dialog (a large
        // jaw takes a while); its cancel leaves the page as it was.
        ZtCreateGumOptions options = ZtGumOptionsOfTeeth(jaw ? jaw->GetFrame() : ZtFrame(), teeth);
        ZtCreateGumResult measured;
        ZtGumPrecompute precomputed;
        // A cancel returns false before anything is stored or created.
        if (!ToolPageRunLong(*this, [&](const ZtCancelCheck& cancelled) {
                options.cancelled = cancelled;
                measured = ZtPrecomputeGum(options, precomputed);
            }))
            return false;
        // The cache is filled only from a successful measurement, so a failure is measured again
        // next time.
        if (measured.IsOk()) m_precomputed[k] = std::move(precomputed);
        if (!measured.IsOk()) {
            ZT_LOG_INFO(ztlog::Morvik(), measured.log);
            Context().ShowError("虚拟牙龈创建失败！");
            return false;
        }
        m_hasPrecomputed[k] = true;
    }
    ZtGum* gum = model->GetGum(m_upper);
    const bool create = gum == nullptr;
    if (create) {
        // The gum is created and added before the edit so the runner has a mesh to record and
        // solve into.
        gum = new ZtGum;
        gum->SetParent(jaw);
        gum->SetUp(m_upper);
        model->AddEntity(gum);
    }
    // The jaw's first generation on the page: its undo gives back the gum
    // the jaw had when the page opened, or none.
    GumAtEntry entry;
    // An empty value list means this is the jaw's first recorded generation on the page.
    entry.first = m_values[k].empty();
    entry.created = create;
    entry.visible = gum->IsVisible();
    entry.deleted = gum->IsDeleted();
    entry.recalc = gum->NeedReCalc();
    const int gumId = gum->GetID();
    ToolPageEditOptions how;
    // The id is captured, not the pointer, so the undo looks the gum up again in the model.
    how.afterUndo = [this, k, gumId, entry] {
        if (entry.first) RestoreGumAtEntry(k, gumId, entry);
    };
    how.failText = "虚拟牙龈创建失败！";
    how.failIsError = true;
    how.cancellable = true;  // solved on a copy behind the wait dialog
    const ZtGumPrecompute& measured = m_precomputed[k];
    const double height = m_height, factor = m_factor;
    const ToolPageEditResult edit = RunMeshEdit(
        *this, *gum, ZtMeshSnapshot::Geometry,
        [&measured, height, factor](ZtMesh& mesh, const ZtCancelCheck& cancelled) -> ZtOpResult {
            return ZtSolveGum(measured, height, factor, mesh, cancelled);
        },
        how);
    if (!edit.Succeeded()) {
        // Nothing is added to the case for a generation that failed.
        if (create) model->DelEntityByID(gum->GetID());
        return false;
    }
    gum->SetVisible(true);
    gum->SetDeleted(false);
    gum->SetReCalc(false);
    m_pageGum[k] = gum;
    // A generation that left the mesh unchanged adds no values, so it does not count toward the
    // repeat check.
    if (edit.Changed()) m_values[k].emplace_back(height, factor);
    return true;
}

void CVirtualGumDlg::OnGenerateGum()
{
    const double height = m_heightEdit->GetCurrentValue(), factor = m_factorEdit->GetCurrentValue();
    const auto& values = m_values[m_upper ? 0 : 1];
    // The same height and factor as the last generation of this jaw do nothing; even the info
    // message is skipped.
    if (!values.empty() && values.back() == std::make_pair(height, factor)) return;
    const int k = m_upper ? 0 : 1;
    ZtModel* model = Context().GetModel();
    const ZtGum* before = model ? model->GetGum(m_upper) : nullptr;
    const bool hadGum = before != nullptr, wasRecycled = before && before->IsDeleted();
    const size_t records = values.size();
    if (CreateVirtualGum()) {
        // The jaw's first gum on the page enters the tree (or leaves the recycle bin).
        if (records == 0 && values.size() == 1) {
            // A new gum is added to the tree. A recycled gum is added back from the recycle bin. A
            // live existing gum needs no tree change.
            const LPARAM flags = !hadGum ? GUM_ITEM_ADD : (wasRecycled ? (GUM_ITEM_ADD | GUM_ITEM_FROM_RECYCLE_BIN) : 0);
            Context().ChangeGumItem(m_pageGum[k], unsigned(flags));
        }
        Repaint();
    }
    // Shown after every attempt that got past the repeat check, whether it succeeded or not.
    Context().ShowInfo("请检查并确认烤瓷牙、种植牙是否标记！");
}

void CVirtualGumDlg::Undo()
{
    auto* gum = dynamic_cast<ZtGum*>(NewestMeshEdit(*this));
    // When the newest mesh edit is not a gum, the base undo runs without any jaw or value
    // handling.
    if (!gum) {
        ZtPage::Undo();
        return;
    }
    const bool upper = gum->IsUp();
    // The view switches to the gum's jaw first, so the undo is seen on the jaw it changes.
    if (upper != m_upper) {
        SwitchJaw(upper);
        CheckJawRadio(upper);
    }
    // The gum's geometry before the generation; after the jaw's first, the
    // gum it had when the page opened (or none).
    ZtPage::Undo();
    auto& values = m_values[upper ? 0 : 1];
    // Drops the undone generation's values. The edits then show the generation before it. When
    // none is left, the edits keep their current values.
    if (!values.empty()) values.pop_back();
    if (!values.empty()) {
        m_heightEdit->SetInit(values.back().first);
        m_factorEdit->SetInit(values.back().second);
    }
    Repaint();
}

void CVirtualGumDlg::RestoreGumAtEntry(int k, int gumId, const GumAtEntry& entry)
{
    ZtModel* model = Context().GetModel();
    auto* gum = model ? dynamic_cast<ZtGum*>(model->GetEntityByID(gumId)) : nullptr;
    m_pageGum[k] = nullptr;
    if (!gum) return;
    // A gum created on the page leaves the tree and the model.
    if (entry.created) {
        Context().ChangeGumItem(gum, GUM_ITEM_DELETE);
        model->DelEntityByID(gumId);
    } else {
        // A gum that was deleted when the page opened goes back to the recycle bin, and its flags
        // are restored.
        if (entry.deleted) Context().ChangeGumItem(gum, GUM_ITEM_DELETE | GUM_ITEM_TO_RECYCLE_BIN);
        gum->SetVisible(entry.visible);
        gum->SetDeleted(entry.deleted);
        gum->SetReCalc(entry.recalc);
        Context().UpdateGumItem(gum->GetID(), gum->IsVisible(), entry.recalc);
    }
    Repaint();
}

void CVirtualGumDlg::RevertAll()
{
    // Every generation taken back from the page's records, newest first.
    RevertUndoUntilEmpty();
    // With the records cleared, the next generation of either jaw counts as that jaw's first
    // again.
    m_values[0].clear();
    m_values[1].clear();
}
