#include "internal/SharedCrown.h"

#include <cmath>
#include <limits>

namespace ztseg::internal {

namespace {

ZtVector Across(const ZtVector& v, const ZtVector& axis) { return v - axis * (v % axis); }

// The room between the crown (middle, half length) and the nearest clicked
// tooth from `from` on in steps of `step`, less both teeth's half lengths:
// what lies free between them along the arch. NaN without such a tooth.
double RoomBeyond(const std::vector<ToothFrame>& frames, int from, int step, const ZtPoint& middle, double half,
                  const ZtVector& axis, int skip)
{
    for (int i = from; i >= 0 && i < int(frames.size()); i += step) {
        if (i == skip || !frames[size_t(i)].ok) continue;
        const ToothFrame& f = frames[size_t(i)];
        return Across(f.middle - middle, axis).Magnitude() - half - f.half;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

int YieldingTooth(const std::vector<ToothFrame>& frames, int j, int k, double room)
{
    if (j < 0 || k < 0 || j >= int(frames.size()) || k >= int(frames.size()) || j == k) return -1;
    if (j > k) std::swap(j, k);
    const ToothFrame& a = frames[size_t(j)];
    const ToothFrame& b = frames[size_t(k)];
    if (!a.ok || !b.ok) return k;
    const ZtVector axis = a.rootward;
    const double half = 0.5 * (a.half + b.half);
    if (Across(b.middle - a.middle, axis).Magnitude() > 0.5 * half) return -1;
    // The crown both were clicked on, and the room on either outer side.
    const ZtPoint middle = ScalePoint(a.middle + b.middle, 0.5);
    const double beforeRoom = RoomBeyond(frames, j - 1, -1, middle, half, axis, k);
    const double afterRoom = RoomBeyond(frames, k + 1, +1, middle, half, axis, j);
    const double enough = room * 2 * half;
    const bool before = beforeRoom >= enough, after = afterRoom >= enough;
    // Snug against a neighbour: no room for a crown (an unknown side is neither).
    const bool beforeSnug = beforeRoom < enough, afterSnug = afterRoom < enough;
    if (before && (afterSnug || std::isnan(afterRoom))) return j;
    if (after && (beforeSnug || std::isnan(beforeRoom))) return k;
    if (std::isnan(beforeRoom) && afterSnug) return j;
    if (std::isnan(afterRoom) && beforeSnug) return k;
    return k;
}

}  // namespace ztseg::internal
