#pragma once
// The smoothing brush page: a stroke dragged over any mesh of the scene
// smooths the interior vertices within the brush radius around the vertex
// under the cursor, step by step; a red circle of the radius shows the
// brush. Each stroke is one undo record per mesh it touched.
// Its row of the page table (ToolPageTable.h) gives the rest: title and help,
// the next page, how it reverts, its keys.
#include "BrushStroke.h"
#include "ZtAuxObjects.h"
#include "ZtMeshSmooth.h"
#include "ZtPage.h"

class CDigitalEdit;

class CSmoothDlg : public ZtPage
{
    ZT_DECLARE_DYNCREATE(CSmoothDlg)

public:
    static constexpr UINT IDD = 237;
    static constexpr UINT IDC_FACTOR = 1104;
    static constexpr UINT IDC_RADIUS = 1105;

    CSmoothDlg();
    ~CSmoothDlg() override;

    UINT GetTemplateId() override { return IDD; }
    BOOL OnInitDialog() override;
    void RevertAll() override;
    void Undo() override;
    ZtRuntimeClass* GetNextPage() const override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnDestroy() override;

    void HighLightObjectCallback(ZtObject* hovered) override;
    void LButtonDownCallback(UINT flags, const QPoint& point) override;
    void MouseMoveCallback(UINT flags, const QPoint& point) override;
    void LButtonUpCallback(UINT flags, const QPoint& point) override;
    void Draw() override;

    // One smoothing step around vertex c of the mesh.
    void DoSmooth(ZtMesh* mesh, int c);
    // Reads the radius and moves the circle to the hovered vertex (hidden
    // without one).
    void UpdateBrush(const QPoint& point);

    const ZtAuxCircle& GetBrushCircle() const { return m_circle; }
    const BrushStroke& GetStroke() const { return m_stroke; }

private:
    void RepaintView();

    double m_smoothFactor = 0;
    double m_radius = 0;
    ZtMeshSmoothCommand m_smoother;
    BrushStroke m_stroke;
    ZtAuxCircle m_circle;
    CDigitalEdit* m_factorEdit = nullptr;
    CDigitalEdit* m_radiusEdit = nullptr;
};
