/*
 * A brush page that smooths mesh vertices. AddControls builds a factor row and a radius row, each
 * seeded from the saved configuration. Radius hands the radius row's value to the brush page. Each
 * Step runs the smoother over the region's vertices with the current factor and writes the new
 * positions back.
 */
#include "CSmoothDlg.h"

#include "PageControls.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtOpenGLRender.h"
#include "ZtVertexNeighbourhood.h"

ZT_IMPLEMENT_DYNCREATE(CSmoothDlg, ZtPage)

void CSmoothDlg::AddControls(QGridLayout& grid)
{
    const ZtConfigMgr& cfg = ZtConfigMgr::GetInstance();
    m_factorEdit = AddDigitalEditRow(&grid, 0, QStringLiteral("平滑因子"), IDC_FACTOR,
                                     {2, 0.01, 1, 0.1, cfg.GetDoubleValue(CFG_SMOOTH_FACTOR)});
    m_radiusEdit = AddDigitalEditRow(&grid, 1, QStringLiteral("平滑半径"), IDC_RADIUS,
                                     {1, 0.1, 2, 0.1, cfg.GetDoubleValue(CFG_SMOOTH_RADIUS)});
}

double CSmoothDlg::Radius() { return m_radiusEdit->GetCurrentValue(); }

// The smoother returns positions in region order, so positions[k] belongs to vertex region[k]. If
// the smoother fails, false is returned and no vertex of the mesh is touched.
bool CSmoothDlg::Step(ZtMesh& mesh, int, const std::vector<int>& region)
{
    m_smoother.SetMesh(&mesh);
    std::vector<ZtPoint> positions;
    if (!m_smoother.CalculateVerticesAfterSmooth(region, m_factorEdit->GetCurrentValue(), positions)) return false;
    for (size_t k = 0; k < region.size(); ++k) mesh.SetVertex(region[k], positions[k]);
    return true;
}
