#pragma once
// The brush page: a stroke dragged over any mesh of the scene works on the
// vertices within the brush radius around the vertex under the cursor, step
// by step; a red circle of the radius shows the brush. Each stroke is one
// undo record per mesh it touched (BrushStroke). What a step does and the
// controls that set it are the tool's: a tool page derives from this one and
// gives its controls, its radius and its step (CSmoothDlg, CCarveDlg).
// Its row of the page table (ToolPageTable.h) gives the rest: title and help,
// the next page, how it reverts, its keys.
#include <vector>

#include "BrushStroke.h"
#include "ZtAuxObjects.h"
#include "ToolPage.h"

class QGridLayout;

class BrushPage : public ToolPage
{
public:
    BrushPage();
    ~BrushPage() override;

    BOOL OnInitDialog() override;
    void Undo() override;
    void OnDestroy() override;

    void HighLightObjectCallback(ZtObject* hovered) override;
    void LButtonDownCallback(UINT flags, const QPoint& point) override;
    void MouseMoveCallback(UINT flags, const QPoint& point) override;
    void LButtonUpCallback(UINT flags, const QPoint& point) override;
    void Draw() override;

    // One step of the tool around vertex c of the mesh.
    void DoStep(ZtMesh* mesh, int c);
    // Moves the circle to the hovered vertex with the present radius (hidden
    // without one).
    void UpdateBrush(const QPoint& point);

    const ZtAuxCircle& GetBrushCircle() const { return m_circle; }
    const BrushStroke& GetStroke() const { return m_stroke; }

protected:
    // The tool's controls, into the page's grid.
    virtual void AddControls(QGridLayout& grid) = 0;
    // The brush radius as the controls give it now.
    virtual double Radius() = 0;
    // A stroke starts or ends.
    virtual void StrokeBegins() {}
    virtual void StrokeEnds() {}
    // One step on `region`, the vertices within the radius around c (their
    // positions are kept for undo already): moves them on the mesh; false
    // when nothing moved.
    virtual bool Step(ZtMesh& mesh, int c, const std::vector<int>& region) = 0;

private:
    void RepaintView();

    BrushStroke m_stroke;
    ZtAuxCircle m_circle;
};
