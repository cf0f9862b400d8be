// The curvature features of the crown-outline command (stage 1): the
// clearing round the axis point, the threshold, the clusters and the filter of
// points off the reconstructed curve.
#include <algorithm>

#include "ZtKDTree.h"
#include "ZtToothRef.h"
#include "internal/CrownOutlineSteps.h"

namespace ztseg::internal {

double ClearRadius(const ZtToothRef* reference)
{
    if (!reference) return kClearRadius;
    const int n = reference->GetFDIEx().GetFDI();
    // The tooth's number: a tens digit above 2 with a units digit below 3 (for example 41 or 32)
    // takes the incisor radius, while 21 or 34 take the default.
    return (n / 10 > 2 && n % 10 < 3) ? kClearRadiusLowerIncisor : kClearRadius;
}

void ClearCentralCurvature(const ZtMesh& region, const ZtPoint& axisPoint, double radius, std::vector<double>& values)
{
    // Only vertices present in both the mesh and `values` are cleared.
    const int n = std::min(region.GetVertexCount(), int(values.size()));
    for (int v = 0; v < n; ++v)
        if (region.GetPos(v).DistanceToPoint(axisPoint) < radius) values[size_t(v)] = 0;
}

// Keeps values at or below the threshold: with -0.1, a value of -0.3 stays and -0.05 becomes 0.
void ThresholdCurvature(std::vector<double>& values, double threshold)
{
    for (double& v : values)
        if (v > threshold) v = 0;
}

std::vector<std::vector<int>> MakeClusters(const ZtMesh& mesh, const std::vector<double>& values)
{
    std::vector<double> copy = values;
    std::vector<std::vector<int>> clusters;
    std::vector<int> stack, nb;
    const int n = std::min(mesh.GetVertexCount(), int(copy.size()));
    for (int seed = 0; seed < n; ++seed) {
        // Zero marks a vertex as visited, so each nonzero vertex joins exactly one cluster.
        // Vertices at index n or above are never reached.
        if (copy[size_t(seed)] == 0) continue;
        std::vector<int> cluster;
        copy[size_t(seed)] = 0;
        stack.assign(1, seed);
        while (!stack.empty()) {
            const int v = stack.back();
            stack.pop_back();
            cluster.push_back(v);
            mesh.GetAdjacentVertices(v, nb);
            for (int q : nb)
                if (q < n && copy[size_t(q)] != 0) {
                    copy[size_t(q)] = 0;
                    stack.push_back(q);
                }
        }
        // Each cluster is returned in ascending vertex order.
        std::sort(cluster.begin(), cluster.end());
        clusters.push_back(std::move(cluster));
    }
    return clusters;
}

void GetLargerCluster(const std::vector<std::vector<int>>& clusters, std::vector<double>& values)
{
    if (clusters.empty()) return;
    size_t best = 0;
    // Strictly larger wins, so the first of equally large clusters is kept; every value outside it
    // is zeroed.
    for (size_t k = 1; k < clusters.size(); ++k)
        if (clusters[k].size() > clusters[best].size()) best = k;
    std::vector<char> keep(values.size(), 0);
    for (int v : clusters[best])
        if (v >= 0 && size_t(v) < keep.size()) keep[size_t(v)] = 1;
    for (size_t v = 0; v < values.size(); ++v)
        if (!keep[v]) values[v] = 0;
}

int RejectOffCurve(bool ok, const std::vector<ZtPoint>& curve, const std::vector<ZtPoint>& planePoints,
                   const std::vector<int>& ids, std::vector<double>& values)
{
    // Changes nothing unless the reconstruction succeeded, has at least kMinReconstructionPoints
    // points, and closes on itself.
    if (!ok || int(curve.size()) < kMinReconstructionPoints || !PointsCoincide(curve.front(), curve.back())) return 0;
    const ZtKDTree tree(curve);
    int rejected = 0;
    for (size_t k = 0; k < planePoints.size() && k < ids.size(); ++k) {
        ZtPoint nearest;
        int index = -1;
        // A plane point farther than kRejectDistance from the curve zeroes its vertex's value and
        // is counted, even when its id is out of range.
        if (tree.SearchNearest(planePoints[k], nearest, index) > kRejectDistance) {
            const int v = ids[k];
            if (v >= 0 && size_t(v) < values.size()) values[size_t(v)] = 0;
            ++rejected;
        }
    }
    return rejected;
}

}  // namespace ztseg::internal
