#pragma once
// The rules of the virtual root page that need no display: the band of
// vertices around a crown's border that a root may move, and the centre of
// resistance of a tooth from its crown and frame.
#include <functional>
#include <vector>

#include "ZtModelEntities.h"

// The border followed by its first and second ring of neighbours, each vertex
// once (in the order they are reached).
std::vector<int> CollectBorderBand(const ZtTooth& tooth);

// The factor of a tooth position: the upper setting (ids 44 + position - 1)
// for the upper quadrants 1, 2 and their deciduous 5, 6; the lower one (52 +
// position - 1) for 3, 4, 7, 8; 1.0 for positions other than 1 to 8. `read`
// gives a setting by its id.
double GetResistanceFactor(int fdi, const std::function<double(int id)>& read);

// The centre of resistance: on the frame's Z axis, (L - 1) / 3 + 1 beyond the
// deepest crown point, L = (crown height + 0.69 + 0.97) / factor, the height
// measured over the crown's own faces (style 0) along Z. False (the point
// untouched) for no tooth, a missing tooth (kind 4), a tooth without crown
// faces or an invalid frame, and a factor that is not above zero.
bool ComputeResistanceCenter(const ZtTooth* tooth, double factor, ZtPoint& centre);
