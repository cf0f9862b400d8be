#include "ZtToothGeometry.h"

#include <algorithm>

std::vector<ZtPoint> ZtStylePoints(const ZtMesh& mesh, int style)
{
    std::vector<char> taken(size_t(mesh.GetVertexCount()), 0);
    std::vector<ZtPoint> pts;
    for (int f = 0; f < mesh.GetFaceCount(); ++f) {
        if (mesh.GetFaceStyle(f) != style) continue;
        for (int v : mesh.GetFaceVtx(f))
            if (v >= 0 && !taken[size_t(v)]) {
                taken[size_t(v)] = 1;
                pts.push_back(mesh.GetPos(v));
            }
    }
    return pts;
}

namespace {

// +1 when the boundary edge a-b runs a -> b in its face, -1 the other way, 0
// when a-b is no boundary edge.
int BoundaryDirection(const ZtMesh& mesh, int a, int b)
{
    const int e = mesh.GetEdgeIdFromVertex(a, b);
    if (e < 0 || !mesh.GetEdge(e).IsBoundary()) return 0;
    const auto& t = mesh.GetFaceVtx(mesh.GetEdge(e).Get1stFaceId());
    for (int k = 0; k < 3; ++k)
        if (t[size_t(k)] == a) return t[size_t((k + 1) % 3)] == b ? 1 : -1;
    return 0;
}

}  // namespace

std::vector<int> ZtOrientedBorderLoop(const ZtMesh& mesh, const std::vector<int>& border)
{
    if (border.empty()) {
        std::vector<std::vector<int>> holes;
        mesh.FindHoles(holes);
        if (holes.empty()) return {};
        auto longest = std::max_element(holes.begin(), holes.end(),
                                        [](const auto& a, const auto& b) { return a.size() < b.size(); });
        return ZtOrientedBorderLoop(mesh, *longest);
    }
    const int n = int(border.size());
    if (n < 3) return {};
    for (int v : border)
        if (!mesh.IsValidVtx(v)) return {};
    int dir = 0;
    for (int i = 0; i < n; ++i) {
        const int d = BoundaryDirection(mesh, border[size_t(i)], border[size_t((i + 1) % n)]);
        if (d == 0 || (dir != 0 && d != dir)) return {};
        dir = d;
    }
    std::vector<int> loop = border;
    if (dir < 0) std::reverse(loop.begin(), loop.end());
    return loop;
}

std::vector<int> ZtUsableBorder(const ZtMesh& mesh, const std::vector<int>& border)
{
    return border.empty() || ZtOrientedBorderLoop(mesh, border).empty() ? std::vector<int>{} : border;
}

ZtPoint ZtMeanPoint(const std::vector<ZtPoint>& pts)
{
    ZtPoint c;
    if (pts.empty()) return c;
    for (const auto& p : pts) c += p;
    return c / double(pts.size());
}

ZtVector ZtLoopNormal(const std::vector<ZtPoint>& loop)
{
    ZtVector n;
    const size_t m = loop.size();
    for (size_t i = 0; i < m; ++i) {
        const ZtPoint& a = loop[i];
        const ZtPoint& b = loop[(i + 1) % m];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    if (!n.Normalize()) return {};
    return n;
}
