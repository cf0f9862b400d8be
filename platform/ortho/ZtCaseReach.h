#pragma once
// How far from the origin a coordinate of a case may lie (mm). A jaw scan,
// and everything made from it, lies within a few hundred millimetres of its
// scanner's origin; a coordinate further than kMaxCoordinate is damage (a
// number read wrong, a hostile file), never a scan. The case model reader and
// the STL reader refuse it, so no later step meets a number too large to
// turn into a grid cell or an index.
#include <cmath>

namespace ztcase {

constexpr double kMaxCoordinate = 1e5;

// False for a coordinate beyond the reach, and for NaN.
inline bool WithinReach(double c) { return std::fabs(c) <= kMaxCoordinate; }

}  // namespace ztcase
