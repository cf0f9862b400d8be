#pragma once
// The carving brush page: a stroke dragged over any mesh of the scene drops
// wax onto the surface (or takes it away) around the vertex under the
// cursor, within the brush radius, and smooths it, step by step; a red
// circle of the radius shows the brush. Each stroke is one undo record per
// mesh it touched; every step writes one line to the log.
// Its row of the page table (ToolPageTable.h) gives the rest: title and help,
// the next page, how it reverts, its keys.
#include <unordered_map>

#include "BrushStroke.h"
#include "ZtAuxObjects.h"
#include "ZtMeshCarve.h"
#include "ZtPage.h"

class CDigitalEdit;
class CRadioEx;

class CCarveDlg : public ZtPage
{
    ZT_DECLARE_DYNCREATE(CCarveDlg)

public:
    static constexpr UINT IDD = 239;
    static constexpr UINT IDC_ADD_MATERIAL = 1137;
    static constexpr UINT IDC_REMOVE_MATERIAL = 1138;
    static constexpr UINT IDC_HEIGHT = 1139;
    static constexpr UINT IDC_RADIUS = 1140;
    static constexpr UINT IDC_SMOOTH_FACTOR = 1040;

    CCarveDlg();
    ~CCarveDlg() override;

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

    void OnAddMaterial() { m_addMaterial = true; }
    void OnRemoveMaterial() { m_addMaterial = false; }
    bool IsAddMaterial() const { return m_addMaterial; }

    // One carving step around vertex c of the mesh.
    void DoCarve(ZtMesh* mesh, int c);
    // Reads the edits and moves the circle to the hovered vertex (hidden
    // without one).
    void UpdateBrush(const QPoint& point);

    const ZtAuxCircle& GetBrushCircle() const { return m_circle; }
    const BrushStroke& GetStroke() const { return m_stroke; }

private:
    void ReadEdits();
    void RepaintView();

    double m_height = 0;
    double m_radius = 0;
    double m_smoothFactor = 0;
    bool m_addMaterial = true;
    CDigitalEdit* m_heightEdit = nullptr;
    CDigitalEdit* m_radiusEdit = nullptr;
    CDigitalEdit* m_factorEdit = nullptr;
    ZtMeshCarve m_carver;
    BrushStroke m_stroke;
    // Where the vertices of the stroke's mesh were before the stroke first
    // moved them: the carver raises the surface by the height at most per stroke.
    std::unordered_map<int, ZtPoint> m_strokeStart;
    const ZtMesh* m_strokeStartMesh = nullptr;
    CRadioEx* m_addRadio = nullptr;
    CRadioEx* m_removeRadio = nullptr;
    ZtAuxCircle m_circle;
};
