/*
 * Builds the carving brush's controls and carries out each of its steps on a mesh. AddControls
 * puts the add/remove material radios and the height, radius and smoothing-factor edits on the
 * grid, with their first values read from the configuration. For each step, Step keeps where the
 * region's vertices were before the stroke first moved them, drops wax up or down with the carver,
 * smooths the result and logs the values used. StrokeBegins and StrokeEnds both empty that record,
 * so it holds only one stroke on one mesh.
 */
#include "CCarveDlg.h"

#include <cstdio>

#include <QGridLayout>
#include <log4cxx/logger.h>

#include "PageControls.h"
#include "VarnelloSettings.h"
#include "ZtButtons.h"
#include "ZtConfigMgr.h"
#include "ZtLogger.h"
#include "ZtOpenGLRender.h"
#include "ZtVertexNeighbourhood.h"

ZT_IMPLEMENT_DYNCREATE(CCarveDlg, ZtPage)

void CCarveDlg::AddControls(QGridLayout& grid)
{
    m_addRadio = new CRadioEx(QStringLiteral("添加材料"), nullptr, IDC_ADD_MATERIAL, true);
    m_removeRadio = new CRadioEx(QStringLiteral("去除材料"), nullptr, IDC_REMOVE_MATERIAL);
    grid.addWidget(m_addRadio, 0, 0);
    grid.addWidget(m_removeRadio, 0, 1);
    m_addRadio->SetCheck(BST_CHECKED);
    m_removeRadio->SetCheck(BST_UNCHECKED);
    SetCommandHandler(IDC_ADD_MATERIAL, [this] { OnAddMaterial(); });
    SetCommandHandler(IDC_REMOVE_MATERIAL, [this] { OnRemoveMaterial(); });
    // Matches the add radio, which is constructed and set checked above.
    m_addMaterial = true;
    const ZtConfigMgr& cfg = ZtConfigMgr::GetInstance();
    m_heightEdit = AddDigitalEditRow(&grid, 1, QStringLiteral("高度"), IDC_HEIGHT,
                                     {2, 0.01, 2, 0.1, cfg.GetDoubleValue(CFG_CARVE_HEIGHT)});
    m_radiusEdit = AddDigitalEditRow(&grid, 2, QStringLiteral("半径"), IDC_RADIUS,
                                     {2, 0.01, 2, 0.1, cfg.GetDoubleValue(CFG_CARVE_RADIUS)});
    m_factorEdit = AddDigitalEditRow(&grid, 3, QStringLiteral("平滑因子"), IDC_SMOOTH_FACTOR,
                                     {1, 0.1, 1, 0.1, cfg.GetDoubleValue(CFG_CARSM_FACTOR)});
}

double CCarveDlg::Radius() { return m_radiusEdit->GetCurrentValue(); }

void CCarveDlg::StrokeBegins()
{
    m_strokeStart.clear();
    m_strokeStartMesh = nullptr;
}

// Ending a stroke empties the record as well, so no position from this stroke carries into the
// next one.
void CCarveDlg::StrokeEnds() { StrokeBegins(); }

bool CCarveDlg::Step(ZtMesh& mesh, int c, const std::vector<int>& region)
{
    const double height = m_heightEdit->GetCurrentValue(), radius = Radius();
    const double smoothFactor = m_factorEdit->GetCurrentValue();
    // The record is tied to one mesh; a stroke that crosses onto another mesh starts a fresh
    // record there.
    if (&mesh != m_strokeStartMesh)
    {
        m_strokeStart.clear();  // the stroke passed onto another mesh
        m_strokeStartMesh = &mesh;
    }
    // emplace leaves an existing key alone, so a vertex keeps the position it had when the stroke
    // first reached it, however often the region takes it in again.
    for (int v : region) m_strokeStart.emplace(v, mesh.GetPos(v));
    m_carver.SetMesh(&mesh);
    m_carver.SetStrokeStart(&m_strokeStart);
    // The signed drop, e.g. height 0.5 gives -0.5 when removing material.
    const double drop = m_addMaterial ? height : -height;
    std::vector<ZtPoint> positions;
    // When the drop cannot be worked out, the mesh is left untouched and the step reports failure.
    if (!m_carver.CalculateVerticesAfterDropWax(region, c, radius, drop, positions)) return false;
    // positions follows the order of region: entry k is the new place of vertex region[k].
    for (size_t k = 0; k < region.size(); ++k) mesh.SetVertex(region[k], positions[k]);
    // A failed smoothing keeps the dropped positions, and the step still counts as done.
    if (m_carver.CalculateVerticesAfterSmooth(region, smoothFactor, positions))
        for (size_t k = 0; k < region.size(); ++k) mesh.SetVertex(region[k], positions[k]);

    const log4cxx::LoggerPtr logger = ztlog::Morvik();
    // The line is formatted only when info logging is on; snprintf cuts it to 255 characters.
    if (logger->isInfoEnabled())
    {
        char text[256];
        std::snprintf(text, sizeof text,
                      "Carve selected vertex id is %d, drop height is %f, drop radius is %f, smooth degree is %f", c,
                      height, radius, smoothFactor);
        logger->forcedLog(log4cxx::Level::getInfo(), text,
                          log4cxx::spi::LocationInfo("Pages\\CarveDlg", "CarveDlg", "CCarveDlg::DoCarve", __LINE__));
    }
    return true;
}
