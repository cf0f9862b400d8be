#include "CCarveDlg.h"

#include <cstdio>

#include <log4cxx/logger.h>

#include "BrushPrecompute.h"
#include "PageControls.h"
#include "ToolPageKit.h"
#include "VarnelloSettings.h"
#include "ZtAuxRender.h"
#include "ZtButtons.h"
#include "ZtConfigMgr.h"
#include "ZtLogger.h"
#include "ZtOpenGLRender.h"
#include "ZtRenderStatus.h"
#include "ZtVertexNeighbourhood.h"

ZT_IMPLEMENT_DYNCREATE(CCarveDlg, ZtPage)

CCarveDlg::CCarveDlg() : m_stroke(*this)
{
    m_circle.SetColor(ZtColor(255, 0, 0, 100));
    m_circle.SetVisible(false);
}

CCarveDlg::~CCarveDlg() = default;

void CCarveDlg::OnDestroy()
{
    m_stroke.Release();
    ClearUndoData();
    RepaintView();
}

BOOL CCarveDlg::OnInitDialog()
{
    InitToolPage(*this);
    auto* grid = new QGridLayout(GetBody());
    m_addRadio = new CRadioEx(QStringLiteral("添加材料"), nullptr, IDC_ADD_MATERIAL, true);
    m_removeRadio = new CRadioEx(QStringLiteral("去除材料"), nullptr, IDC_REMOVE_MATERIAL);
    grid->addWidget(m_addRadio, 0, 0);
    grid->addWidget(m_removeRadio, 0, 1);
    m_addRadio->SetCheck(BST_CHECKED);
    m_removeRadio->SetCheck(BST_UNCHECKED);
    SetCommandHandler(IDC_ADD_MATERIAL, [this] { OnAddMaterial(); });
    SetCommandHandler(IDC_REMOVE_MATERIAL, [this] { OnRemoveMaterial(); });
    m_addMaterial = true;
    const ZtConfigMgr& cfg = ZtConfigMgr::GetInstance();
    m_heightEdit = AddDigitalEditRow(grid, 1, QStringLiteral("高度"), IDC_HEIGHT,
                                     {2, 0.01, 2, 0.1, cfg.GetDoubleValue(CFG_CARVE_HEIGHT)});
    m_radiusEdit = AddDigitalEditRow(grid, 2, QStringLiteral("半径"), IDC_RADIUS,
                                     {2, 0.01, 2, 0.1, cfg.GetDoubleValue(CFG_CARVE_RADIUS)});
    m_factorEdit = AddDigitalEditRow(grid, 3, QStringLiteral("平滑因子"), IDC_SMOOTH_FACTOR,
                                     {1, 0.1, 1, 0.1, cfg.GetDoubleValue(CFG_CARSM_FACTOR)});
    grid->setRowStretch(4, 1);
    PrecomputeBrushMeshes(PageContext(*this).GetModel());
    return TRUE;
}

void CCarveDlg::RevertAll() { RevertToolPage(*this); }

void CCarveDlg::Undo()
{
    ZtPage::Undo();
    RepaintView();
}

ZtRuntimeClass* CCarveDlg::GetNextPage() const { return NextToolPage(*this); }

BOOL CCarveDlg::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }

void CCarveDlg::RepaintView()
{
    PageContext(*this).Redraw(true, false);
}

void CCarveDlg::HighLightObjectCallback(ZtObject* hovered)
{
    m_stroke.Hover(PageContext(*this).GetModel(), hovered);
}

void CCarveDlg::LButtonDownCallback(UINT, const QPoint&)
{
    m_strokeStart.clear();
    m_strokeStartMesh = nullptr;
    m_stroke.Press();
}

void CCarveDlg::MouseMoveCallback(UINT, const QPoint& point)
{
    if (m_stroke.InStroke())
    {
        ZtMesh* mesh = nullptr;
        int c = -1;
        if (!m_stroke.Target(mesh, c)) return;
        DoCarve(mesh, c);
    }
    UpdateBrush(point);
}

void CCarveDlg::LButtonUpCallback(UINT, const QPoint&)
{
    m_stroke.Release();
    m_strokeStart.clear();
    m_strokeStartMesh = nullptr;
}

void CCarveDlg::ReadEdits()
{
    m_height = m_heightEdit->GetCurrentValue();
    m_radius = m_radiusEdit->GetCurrentValue();
    m_smoothFactor = m_factorEdit->GetCurrentValue();
}

void CCarveDlg::DoCarve(ZtMesh* mesh, int c)
{
    ReadEdits();
    std::vector<int> region;
    CollectVertexNeighbourhood(mesh, c, m_radius, &region);
    if (region.empty()) return;
    m_stroke.Keep(region);
    if (mesh != m_strokeStartMesh)
    {
        m_strokeStart.clear();  // the stroke passed onto another mesh
        m_strokeStartMesh = mesh;
    }
    for (int v : region) m_strokeStart.emplace(v, mesh->GetPos(v));
    m_carver.SetMesh(mesh);
    m_carver.SetStrokeStart(&m_strokeStart);
    const double drop = m_addMaterial ? m_height : -m_height;
    std::vector<ZtPoint> positions;
    if (!m_carver.CalculateVerticesAfterDropWax(region, c, m_radius, drop, positions)) return;
    for (size_t k = 0; k < region.size(); ++k) mesh->SetVertex(region[k], positions[k]);
    if (m_carver.CalculateVerticesAfterSmooth(region, m_smoothFactor, positions))
        for (size_t k = 0; k < region.size(); ++k) mesh->SetVertex(region[k], positions[k]);
    m_stroke.StepDone(region);
    RepaintView();

    const log4cxx::LoggerPtr logger = ztlog::Morvik();
    if (logger->isInfoEnabled())
    {
        char text[256];
        std::snprintf(text, sizeof text,
                      "Carve selected vertex id is %d, drop height is %f, drop radius is %f, smooth degree is %f", c,
                      m_height, m_radius, m_smoothFactor);
        logger->forcedLog(log4cxx::Level::getInfo(), text,
                          log4cxx::spi::LocationInfo("Pages\\CarveDlg", "CarveDlg", "CCarveDlg::DoCarve", __LINE__));
    }
}

void CCarveDlg::UpdateBrush(const QPoint& point)
{
    ReadEdits();
    ZtMeshEntity* mesh = m_stroke.HoveredMesh();
    if (!mesh)
    {
        m_circle.SetVisible(false);
        return;
    }
    ZtOpenGLRender* render = ZtRenderStatus::GetInstance().GetRender();
    const ZtVector normal = render ? render->GetCursorRay(point).Direction() : ZtVector(0, 0, 1);
    m_circle.Set(mesh->GetPos(m_stroke.HoveredVertex()), normal, m_radius);
    m_circle.SetVisible(true);
}

void CCarveDlg::Draw()
{
    if (m_circle.IsVisible()) ZtRenderStatus::GetInstance().GetAuxRender()->DrawAuxObject(&m_circle);
}
