#include "ZtCollisionScale.h"

#include <algorithm>
#include <cmath>

namespace ZtCollisionScale {

ZtColor ColorAt(double depthMm)
{
    double t = depthMm / kFullScaleMm;
    if (!(t > 0)) t = 0;
    t = std::min(t, 1.0);
    // Blue, cyan, green, yellow, red at quarters.
    static const double stops[5][3] = {{0, 0, 255}, {0, 255, 255}, {0, 255, 0}, {255, 255, 0}, {255, 0, 0}};
    const double x = t * 4;
    const int i = std::min(int(x), 3);
    const double f = x - i;
    auto mix = [&](int k) { return int(std::lround(stops[i][k] + (stops[i + 1][k] - stops[i][k]) * f)); };
    return ZtColor(mix(0), mix(1), mix(2));
}

QImage Bar(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        // The bottom row is depth 0, the top row the full scale.
        const double t = height > 1 ? double(height - 1 - y) / (height - 1) : 0.0;
        const ZtColor c = ColorAt(t * kFullScaleMm);
        for (int x = 0; x < width; ++x) img.setPixelColor(x, y, QColor(c.r, c.g, c.b));
    }
    return img;
}

}  // namespace ZtCollisionScale
