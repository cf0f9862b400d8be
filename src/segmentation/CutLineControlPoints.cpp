#include "CutLineControlPoints.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {
// About this many control points to a line.
constexpr int kControlPointsPerLine = 25;
}  // namespace

void DistributeControlPoints(ZtCutLine& line, const std::set<int>& fixed)
{
    const int n = line.Size();
    if (n < 1) return;
    const auto& types = line.GetBorderVtxType();
    std::vector<int> anchors;
    for (int i = 0; i < n; ++i)
        if (types[size_t(i)] == ZT_PT_ADJACENT || types[size_t(i)] == ZT_PT_ANCHOR) anchors.push_back(i);
    if (anchors.empty()) {
        line.SetBorderVtxType(0, ZT_PT_CONTROL);
        anchors.push_back(0);
    }
    if (anchors.size() == 1) {
        const int k = (n / 2 + anchors[0]) % n;
        if (line.GetTypeByIndex(k) != ZT_PT_ADJACENT && line.GetTypeByIndex(k) != ZT_PT_ANCHOR)
            line.SetBorderVtxType(k, ZT_PT_CONTROL);
        anchors.push_back(k);
        std::sort(anchors.begin(), anchors.end());
    }
    // The spans are measured on the anchors' own types, before this pass adds any.
    std::vector<ZtPointType_e> anchorTypes;
    for (int a : anchors) anchorTypes.push_back(line.GetTypeByIndex(a));
    for (size_t q = 0; q < anchors.size(); ++q) {
        const int a = anchors[q];
        const int b = anchors[(q + 1) % anchors.size()];
        const bool bothAdjacent =
            anchorTypes[q] == ZT_PT_ADJACENT && anchorTypes[(q + 1) % anchors.size()] == ZT_PT_ADJACENT;
        if (bothAdjacent && fixed.count(line.GetIdByIndex(a))) continue;
        const int count = (b - a + n) % n;
        int d = int(double(kControlPointsPerLine) * count / n + 0.5);
        if (d == 0) continue;
        int step = int(double(count) / d + 0.5);
        if (step == 0) {
            // A line of 12 points or fewer: every new point would land on the
            // anchor itself. One point per step, no more than the span has.
            step = 1;
            d = std::min(d, count);
        }
        for (int k = 1; k < d; ++k) {
            const int e = (k * step + a) % n;
            const ZtPointType_e t = line.GetTypeByIndex(e);
            if (t == ZT_PT_ADJACENT || t == ZT_PT_ANCHOR) continue;
            if (std::abs(e - b) > step || e < b) line.SetBorderVtxType(e, ZT_PT_CONTROL);
        }
    }
}

