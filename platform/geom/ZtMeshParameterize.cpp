/*
 * Checks that a mesh is a topological disc, maps it flat and builds a flat copy of it. Execute
 * clears the last result, runs ZtDiscCheck and then the CGAL map, and records success in m_done.
 * CreateParameterMesh reads m_uv only when m_done is set, so it must follow a successful Execute.
 */
#include "ZtMeshParameterize.h"

#include <cmath>

namespace {

double Area(const ZtPoint& a, const ZtPoint& b, const ZtPoint& c) { return ((b - a) * (c - a)).Magnitude() / 2; }

}  // namespace

// Checks run in order and the first failure is returned. Connectivity is tested before borders, so
// several parts never reach the border count.
std::string ZtDiscCheck(const ZtMesh& mesh)
{
    if (mesh.IsEmpty()) return "网格没有面";
    if (mesh.GetNonManifoldEdgeCount() > 0) return "网格有非流形边";
    std::vector<int> all(static_cast<size_t>(mesh.GetFaceCount()));
    for (int f = 0; f < mesh.GetFaceCount(); ++f) all[size_t(f)] = f;
    std::vector<std::vector<int>> parts;
    mesh.GroupByFace(all, parts);
    if (parts.size() != 1) return "网格由多个互不相连的部分组成";
    std::vector<std::vector<int>> holes;
    mesh.FindHoles(holes);
    if (holes.empty()) return "网格是封闭的，没有边界";
    if (holes.size() != 1) return "网格有" + std::to_string(holes.size()) + "条边界（应只有一条）";
    // Euler characteristic of a disc: vertices - edges + faces = 1.
    int used = 0;
    // Only vertices some face uses are counted, so isolated vertices do not throw off the count.
    // For one triangle, 3 - 3 + 1 = 1 passes; a handle lowers the sum by 2.
    for (int v = 0; v < mesh.GetVertexCount(); ++v) used += mesh.GetVertexFaceCount(v) > 0;
    if (used - mesh.GetEdgeCount() + mesh.GetFaceCount() != 1) return "网格不是圆盘状（有环柄）";
    return {};
}

bool ZtMeshParameterize::Execute()
{
    m_done = false;
    m_uv.clear();
    if (!m_mesh) {
        m_error = "没有网格";
        return false;
    }
    m_error = ZtDiscCheck(*m_mesh);
    if (!m_error.empty()) return false;
    std::string why;
    if (!ZtCgalLscm(*m_mesh, m_uv, &why)) {
        m_error = why;
        return false;
    }
    m_done = true;
    return true;
}

std::unique_ptr<ZtMesh> ZtMeshParameterize::CreateParameterMesh() const
{
    if (!m_done || !m_mesh) return nullptr;
    double area3 = 0, area2 = 0;
    for (const ZtTriangle& t : m_mesh->GetTriangles()) {
        area3 += Area(m_mesh->GetPos(t[0]), m_mesh->GetPos(t[1]), m_mesh->GetPos(t[2]));
        const auto& a = m_uv[size_t(t[0])];
        const auto& b = m_uv[size_t(t[1])];
        const auto& c = m_uv[size_t(t[2])];
        area2 += std::abs((b.first - a.first) * (c.second - a.second) - (b.second - a.second) * (c.first - a.first)) / 2;
    }
    // The flat map is scaled to the surface's own area. For example, a 3D area of 8 and a (u, v)
    // area of 2 give a scale of 2, since area grows with the square of length.
    const double scale = area2 > 0 ? std::sqrt(area3 / area2) : 1.0;
    // Unused vertices keep (0, 0), so they are left out of the minimum so they cannot shift the
    // map.
    double umin = 1e300, vmin = 1e300;
    for (int v = 0; v < m_mesh->GetVertexCount(); ++v)
        if (m_mesh->GetVertexFaceCount(v) > 0) {
            umin = std::min(umin, m_uv[size_t(v)].first);
            vmin = std::min(vmin, m_uv[size_t(v)].second);
        }
    const ZtBBox box = m_mesh->GetBBox();
    // The map starts a tenth of the mesh's x width plus 1 mm past its box. For example, a 20 mm
    // wide mesh leaves a 3 mm gap.
    const double gap = 0.1 * (box.GetMax().x - box.GetMin().x) + 1.0;
    std::vector<ZtPoint> pos(static_cast<size_t>(m_mesh->GetVertexCount()));
    for (int v = 0; v < m_mesh->GetVertexCount(); ++v)
        pos[size_t(v)] = ZtPoint(box.GetMax().x + gap + scale * (m_uv[size_t(v)].first - umin),
                                 box.GetMin().y + scale * (m_uv[size_t(v)].second - vmin), box.GetMin().z);
    auto flat = std::make_unique<ZtMesh>();
    if (!flat->SetGeometry(std::move(pos), m_mesh->GetTriangles())) return nullptr;
    // Unused vertices were placed like the others; they are removed so only the mapped faces
    // remain.
    flat->RemoveIsolatedVertices();
    return flat;
}
