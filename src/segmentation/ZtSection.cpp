/*
 * Builds a section from a mesh loop's point positions, and finds its concave corners. Each point
 * is scored by its sharpest chord pair within kWindow points on either side; only concave local
 * maxima are kept.
 */
#include "ZtSection.h"

#include <algorithm>

ZtSection::ZtSection(const ZtPlane& plane, const ZtSectionLoop& loop) : m_plane(plane)
{
    m_points.reserve(loop.size());
    for (const ZtEdgePoint& p : loop) m_points.push_back(p.GetPos());
}

void ZtSection::FindConcavePoint(std::vector<int>& indices, std::vector<double>& scores) const
{
    const int n = Size();
    if (n < 2) return;
    const ZtVector& normal = m_plane.Normal();
    // The score starts at -1, the lowest cosine. A point whose chords all have zero length keeps
    // -1 and is never reported.
    std::vector<double> score(size_t(n), -1.0);
    std::vector<char> concave(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        const ZtPoint& p = m_points[size_t(i)];
        for (int j = i + 1; j <= std::min(i + kWindow, n - 1); ++j) {
            ZtVector a = m_points[size_t(j)] - p;
            if (!a.Normalize()) continue;
            for (int k = std::max(i - kWindow, 0); k <= i - 1; ++k) {
                ZtVector b = m_points[size_t(k)] - p;
                if (!b.Normalize()) continue;
                const double c = a % b;
                if (c > score[size_t(i)]) {
                    score[size_t(i)] = c;
                    // The cross product's sign along the plane normal gives the turn direction of
                    // the best pair. With strict >, the first of several equal pairs decides.
                    concave[size_t(i)] = ((b * a) % normal) < 0;
                }
            }
        }
    }
    for (int i = 0; i < n; ++i)
        if (!concave[size_t(i)]) score[size_t(i)] = -1;
    for (int i = 0; i < n; ++i) {
        if (score[size_t(i)] == -1) continue;
        // Example with kWindow 4: a score of 0.9 at point 10 clears any lower score at points 6 to
        // 14. Equal scores both survive.
        for (int k = std::max(i - kWindow, 0); k <= std::min(i + kWindow, n - 1); ++k)
            if (k != i && score[size_t(k)] < score[size_t(i)]) score[size_t(k)] = -1;
    }
    for (int i = 0; i < n; ++i)
        if (score[size_t(i)] > -1 && concave[size_t(i)]) {
            indices.push_back(i);
            scores.push_back(score[size_t(i)]);
        }
}
