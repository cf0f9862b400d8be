/*
 * Runs a brush tool's page. BrushStroke learns the hovered vertex from the highlight callback; a
 * press starts a stroke, and each mouse move during the stroke runs one step on the vertices
 * within Radius() of the hovered vertex. A step keeps the region's old positions before the
 * derived tool's Step moves them, then refreshes only that region. Release ends the stroke. The
 * red circle follows the hovered vertex at the current radius, and Draw draws it while it is
 * visible.
 */
#include "BrushPage.h"

#include <QGridLayout>

#include "BrushPrecompute.h"
#include "ToolPageKit.h"
#include "ZtAuxRender.h"
#include "ZtOpenGLRender.h"
#include "ZtVertexNeighbourhood.h"

BrushPage::BrushPage() : m_stroke(*this)
{
    // The circle is translucent red and stays hidden until UpdateBrush finds a hovered vertex.
    m_circle.SetColor(ZtColor(255, 0, 0, 100));
    m_circle.SetVisible(false);
}

BrushPage::~BrushPage() = default;

void BrushPage::OnDestroy()
{
    // Releasing first hands any open stroke's record to the undo stack, and ClearUndoData then
    // empties that stack.
    m_stroke.Release();
    ClearUndoData();
    RepaintView();
}

BOOL BrushPage::OnInitDialog()
{
    ToolPage::OnInitDialog();
    auto* grid = new QGridLayout(GetBody());
    AddControls(*grid);
    grid->setRowStretch(grid->rowCount(), 1);
    PrecomputeBrushMeshes(Context().GetModel());
    return TRUE;
}

void BrushPage::Undo()
{
    ZtPage::Undo();
    RepaintView();
}

void BrushPage::RepaintView() { ToolPageRedraw(*this); }

void BrushPage::HighLightObjectCallback(ZtObject* hovered)
{
    m_stroke.Hover(Context().GetModel(), hovered);
}

void BrushPage::LButtonDownCallback(UINT, const QPoint&)
{
    // StrokeBegins runs on every press, even when Press finds no vertex and starts no stroke.
    StrokeBegins();
    m_stroke.Press();
}

void BrushPage::MouseMoveCallback(UINT, const QPoint& point)
{
    if (m_stroke.InStroke())
    {
        ZtMesh* mesh = nullptr;
        int c = -1;
        // When Target fails there is no hovered vertex, and the handler returns before
        // UpdateBrush, so the circle stays where it was.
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
    // The region is every vertex within Radius() of c; an empty region ends the step with nothing
    // kept or moved.
    CollectVertexNeighbourhood(mesh, c, Radius(), &region);
    if (region.empty()) return;
    // Positions are kept before Step moves anything, so the record holds each vertex as it was
    // before the stroke first touched it.
    m_stroke.Keep(region);
    if (!Step(*mesh, c, region)) return;
    // Refresh and redraw happen only when Step reports that something moved.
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
    // The circle's normal is the cursor ray's direction, so the circle faces the view at the
    // hovered vertex.
    const ZtVector normal = Context().GetCursorRay(point).Direction();
    m_circle.Set(mesh->GetPos(m_stroke.HoveredVertex()), normal, radius);
    m_circle.SetVisible(true);
}

void BrushPage::Draw()
{
    if (m_circle.IsVisible()) Context().DrawAuxObject(&m_circle);
}
