#pragma once
// The carving brush: each step drops wax onto the surface (or takes it away)
// within the radius around the vertex under the cursor and smooths it; every
// step writes one line to the log (the brush page, BrushPage.h, does the
// rest).
#include <unordered_map>

#include "BrushPage.h"
#include "ZtMeshCarve.h"

class CDigitalEdit;
class CRadioEx;

class CCarveDlg : public BrushPage
{
    ZT_DECLARE_DYNCREATE(CCarveDlg)

public:
    static constexpr UINT IDC_ADD_MATERIAL = 1137;
    static constexpr UINT IDC_REMOVE_MATERIAL = 1138;
    static constexpr UINT IDC_HEIGHT = 1139;
    static constexpr UINT IDC_RADIUS = 1140;
    static constexpr UINT IDC_SMOOTH_FACTOR = 1040;

    void OnAddMaterial() { m_addMaterial = true; }
    void OnRemoveMaterial() { m_addMaterial = false; }
    bool IsAddMaterial() const { return m_addMaterial; }

private:
    void AddControls(QGridLayout& grid) override;
    double Radius() override;
    void StrokeBegins() override;
    void StrokeEnds() override;
    bool Step(ZtMesh& mesh, int c, const std::vector<int>& region) override;

    bool m_addMaterial = true;
    CRadioEx* m_addRadio = nullptr;
    CRadioEx* m_removeRadio = nullptr;
    CDigitalEdit* m_heightEdit = nullptr;
    CDigitalEdit* m_radiusEdit = nullptr;
    CDigitalEdit* m_factorEdit = nullptr;
    ZtMeshCarve m_carver;
    // Where the vertices of the stroke's mesh were before the stroke first
    // moved them: the carver raises the surface by the height at most per stroke.
    std::unordered_map<int, ZtPoint> m_strokeStart;
    const ZtMesh* m_strokeStartMesh = nullptr;
};
