#include "BrushPage.h"

#include <QGridLayout>

#include "BrushPrecompute.h"
#include "ToolPageKit.h"
#include "ZtAuxRender.h"
#include "ZtMainPage.h"
#include "ZtOpenGLRender.h"
#include "ZtRenderStatus.h"
#include "ZtVertexNeighbourhood.h"

BrushPage::BrushPage() : m_stroke(*this)
{
    m_circle.SetColor(ZtColor(255, 0, 0, 100));
    m_circle.SetVisible(false);
}

BrushPage::~BrushPage() = default;

void BrushPage::OnDestroy()
{
    m_stroke.Release();
    ClearUndoData();
    RepaintView();
}

BOOL BrushPage::OnInitDialog()
{
    InitToolPage(*this);
    auto* grid = new QGridLayout(GetBody());
    AddControls(*grid);
    grid->setRowStretch(grid->rowCount(), 1);
    if (GetMainWnd()) PrecomputeBrushMeshes(GetMainWnd()->GetModel());
    return TRUE;
}

void BrushPage::RevertAll() { RevertToolPage(*this); }

void BrushPage::Undo()
{
    ZtPage::Undo();
    RepaintView();
}

ZtRuntimeClass* BrushPage::GetNextPage() const { return NextToolPage(*this); }

BOOL BrushPage::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }

void BrushPage::RepaintView() { ToolPageRedraw(*this); }

void BrushPage::HighLightObjectCallback(ZtObject* hovered)
{
    m_stroke.Hover(GetMainWnd() ? GetMainWnd()->GetModel() : nullptr, hovered);
}

void BrushPage::LButtonDownCallback(UINT, const QPoint&)
{
    StrokeBegins();
    m_stroke.Press();
}

void BrushPage::MouseMoveCallback(UINT, const QPoint& point)
{
    if (m_stroke.InStroke())
    {
        ZtMesh* mesh = nullptr;
        int c = -1;
        if (!m_stroke.Target(mesh, c)) return;
        DoStep(mesh, c);
    }
    UpdateBrush(point);
}

void BrushPage::LButtonUpCallback(UINT, const QPoint&)
{
    m_stroke.Release();
    StrokeEnds();
}

void BrushPage::DoStep(ZtMesh* mesh, int c)
{
    std::vector<int> region;
    CollectVertexNeighbourhood(mesh, c, Radius(), &region);
    if (region.empty()) return;
    m_stroke.Keep(region);
    if (!Step(*mesh, c, region)) return;
    m_stroke.StepDone(region);
    RepaintView();
}

void BrushPage::UpdateBrush(const QPoint& point)
{
    const double radius = Radius();
    ZtMeshEntity* mesh = m_stroke.HoveredMesh();
    if (!mesh)
    {
        m_circle.SetVisible(false);
        return;
    }
    ZtOpenGLRender* render = ZtRenderStatus::GetInstance().GetRender();
    const ZtVector normal = render ? render->GetCursorRay(point).Direction() : ZtVector(0, 0, 1);
    m_circle.Set(mesh->GetPos(m_stroke.HoveredVertex()), normal, radius);
    m_circle.SetVisible(true);
}

void BrushPage::Draw()
{
    if (m_circle.IsVisible()) ZtRenderStatus::GetInstance().GetAuxRender()->DrawAuxObject(&m_circle);
}
