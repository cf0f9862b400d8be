#include "CSmoothDlg.h"

#include "BrushPrecompute.h"
#include "PageControls.h"
#include "ToolPageKit.h"
#include "VarnelloSettings.h"
#include "ZtAuxRender.h"
#include "ZtConfigMgr.h"
#include "ZtOpenGLRender.h"
#include "ZtRenderStatus.h"
#include "ZtVertexNeighbourhood.h"

ZT_IMPLEMENT_DYNCREATE(CSmoothDlg, ZtPage)

CSmoothDlg::CSmoothDlg() : m_stroke(*this)
{
    m_circle.SetColor(ZtColor(255, 0, 0, 100));
    m_circle.SetVisible(false);
}

CSmoothDlg::~CSmoothDlg() = default;

void CSmoothDlg::OnDestroy()
{
    m_stroke.Release();
    ClearUndoData();
    RepaintView();
}

BOOL CSmoothDlg::OnInitDialog()
{
    InitToolPage(*this);
    auto* grid = new QGridLayout(GetBody());
    const ZtConfigMgr& cfg = ZtConfigMgr::GetInstance();
    m_factorEdit = AddDigitalEditRow(grid, 0, QStringLiteral("平滑因子"), IDC_FACTOR,
                                     {2, 0.01, 1, 0.1, cfg.GetDoubleValue(CFG_SMOOTH_FACTOR)});
    m_radiusEdit = AddDigitalEditRow(grid, 1, QStringLiteral("平滑半径"), IDC_RADIUS,
                                     {1, 0.1, 2, 0.1, cfg.GetDoubleValue(CFG_SMOOTH_RADIUS)});
    grid->setRowStretch(2, 1);
    PrecomputeBrushMeshes(PageContext(*this).GetModel());
    return TRUE;
}

void CSmoothDlg::RevertAll() { RevertToolPage(*this); }

void CSmoothDlg::Undo()
{
    ZtPage::Undo();
    RepaintView();
}

ZtRuntimeClass* CSmoothDlg::GetNextPage() const { return NextToolPage(*this); }

BOOL CSmoothDlg::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }

void CSmoothDlg::RepaintView()
{
    PageContext(*this).Redraw(true, false);
}

void CSmoothDlg::HighLightObjectCallback(ZtObject* hovered)
{
    m_stroke.Hover(PageContext(*this).GetModel(), hovered);
}

void CSmoothDlg::LButtonDownCallback(UINT, const QPoint&) { m_stroke.Press(); }

void CSmoothDlg::MouseMoveCallback(UINT, const QPoint& point)
{
    if (m_stroke.InStroke())
    {
        ZtMesh* mesh = nullptr;
        int c = -1;
        if (!m_stroke.Target(mesh, c)) return;
        DoSmooth(mesh, c);
    }
    UpdateBrush(point);
}

void CSmoothDlg::LButtonUpCallback(UINT, const QPoint&) { m_stroke.Release(); }

void CSmoothDlg::DoSmooth(ZtMesh* mesh, int c)
{
    m_radius = m_radiusEdit->GetCurrentValue();
    m_smoothFactor = m_factorEdit->GetCurrentValue();
    std::vector<int> region;
    CollectVertexNeighbourhood(mesh, c, m_radius, &region);
    if (region.empty()) return;
    m_stroke.Keep(region);
    m_smoother.SetMesh(mesh);
    std::vector<ZtPoint> positions;
    if (!m_smoother.CalculateVerticesAfterSmooth(region, m_smoothFactor, positions)) return;
    for (size_t k = 0; k < region.size(); ++k) mesh->SetVertex(region[k], positions[k]);
    m_stroke.StepDone(region);
    RepaintView();
}

void CSmoothDlg::UpdateBrush(const QPoint& point)
{
    m_radius = m_radiusEdit->GetCurrentValue();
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

void CSmoothDlg::Draw()
{
    if (m_circle.IsVisible()) ZtRenderStatus::GetInstance().GetAuxRender()->DrawAuxObject(&m_circle);
}
