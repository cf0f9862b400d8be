#pragma once
// The smoothing brush: each step smooths the interior vertices within the
// radius (the brush page, BrushPage.h, does the rest).
#include "BrushPage.h"
#include "ZtMeshSmooth.h"

class CDigitalEdit;

class CSmoothDlg : public BrushPage
{
    ZT_DECLARE_DYNCREATE(CSmoothDlg)

public:
    static constexpr UINT IDC_FACTOR = 1104;
    static constexpr UINT IDC_RADIUS = 1105;

private:
    void AddControls(QGridLayout& grid) override;
    double Radius() override;
    bool Step(ZtMesh& mesh, int c, const std::vector<int>& region) override;

    ZtMeshSmoothCommand m_smoother;
    CDigitalEdit* m_factorEdit = nullptr;
    CDigitalEdit* m_radiusEdit = nullptr;
};
