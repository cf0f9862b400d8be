#pragma once
// Comparing two pictures of the same size: the share of pixels (every second
// one in each direction) whose colour changed by more than a little.
#include <cstdlib>

#include <QColor>
#include <QImage>

inline double ChangedPixelShare(const QImage& shot, const QImage& before, int threshold = 30)
{
    if (shot.size() != before.size() || shot.isNull()) return 0.0;
    long long changed = 0, total = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) {
            const QColor a = shot.pixelColor(x, y), b = before.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > threshold)
                ++changed;
            ++total;
        }
    return total ? double(changed) / double(total) : 0.0;
}
