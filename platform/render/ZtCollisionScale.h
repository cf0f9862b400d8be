#pragma once
// The colour scale of collisions: penetration depth from 0 (blue) through
// cyan, green and yellow to 1 mm and deeper (red). The collision colouring of
// the view and the legend beside it use the same scale.
#include <QImage>

#include "ZtColor.h"

namespace ZtCollisionScale {

// The depth the scale's top stands for, in millimetres.
constexpr double kFullScaleMm = 1.0;

// The colour of a depth (clamped to the scale), opaque.
ZtColor ColorAt(double depthMm);

// The legend bar: blue at the bottom row to red at the top, 24 bits per pixel.
QImage Bar(int width = 20, int height = 200);

}  // namespace ZtCollisionScale
