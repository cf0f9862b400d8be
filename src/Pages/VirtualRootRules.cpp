/*
 * Geometry on one tooth mesh that needs no display. One part grows a band of vertices outward from
 * the crown border by adjacency. The other places a centre of resistance on the frame's Z axis
 * from the crown's height span and a per-position factor read through a callback.
 */
#include "VirtualRootRules.h"

#include <algorithm>

std::vector<int> CollectBorderBand(const ZtTooth& tooth)
{
    // Each vertex is marked once, so duplicates in the border list and invalid border entries
    // never reach the band.
    std::vector<char> taken(size_t(tooth.GetVertexCount()), 0);
    std::vector<int> ring;
    for (int v : tooth.GetToothBorder())
        if (tooth.IsValidVtx(v) && !taken[size_t(v)]) {
            taken[size_t(v)] = 1;
            ring.push_back(v);
        }
    std::vector<int> band;
    std::vector<int> around;
    // Three passes add the border, then the first ring, then the second; the third ring is
    // gathered and marked but never added.
    for (int step = 0; step < 3; ++step) {
        band.insert(band.end(), ring.begin(), ring.end());
        std::vector<int> next;
        for (int v : ring) {
            tooth.GetAdjacentVertices(v, around);
            for (int w : around)
                if (!taken[size_t(w)]) {
                    taken[size_t(w)] = 1;
                    next.push_back(w);
                }
        }
        ring = std::move(next);
    }
    return band;
}

double GetResistanceFactor(int fdi, const std::function<double(int id)>& read)
{
    // For fdi 23, q is 2 and r is 3, so the upper setting 44 + 2 = 46 is read.
    const int q = fdi / 10, r = fdi % 10;
    if (r < 1 || r > 8) return 1.0;
    const bool upper = q == 1 || q == 2 || q == 5 || q == 6;
    return read((upper ? 44 : 52) + (r - 1));
}

bool ComputeResistanceCenter(const ZtTooth* tooth, double factor, ZtPoint& centre)
{
    if (!tooth || tooth->GetToothKind() == 4 || !(factor > 0)) return false;
    const ZtFrame& frame = tooth->GetFrame();
    if (!frame.IsValid()) return false;
    const ZtPoint o = frame.GetOrigin();
    const ZtVector z = frame.DirZ();
    // These start bounds are replaced by the first crown height.
    double hmin = 3.4028235931503486e36, hmax = -3.4028235931503486e36;
    std::vector<char> taken(size_t(tooth->GetVertexCount()), 0);
    bool any = false;
    for (int f = 0; f < tooth->GetFaceCount(); ++f) {
        if (tooth->GetFaceStyle(f) != FACE_STYLE_CROWN) continue;
        for (int v : tooth->GetFaceVtx(f)) {
            if (v < 0 || taken[size_t(v)]) continue;
            taken[size_t(v)] = 1;
            // The height is the signed distance of the vertex from the frame origin along Z.
            const double h = (tooth->GetPos(v) - o) % z;
            hmin = std::min(hmin, h);
            hmax = std::max(hmax, h);
            any = true;
        }
    }
    if (!any) return false;
    const double length = (hmax - hmin + 0.69 + 0.97) / factor;
    // With hmin 0, hmax 8.34 and factor 1: length = 8.34 + 1.66 = 10, and d = 9 / 3 + 1 + 8.34 =
    // 12.34.
    const double d = (length - 1) / 3 + 1 + hmax;
    centre = o + z * d;
    return true;
}
