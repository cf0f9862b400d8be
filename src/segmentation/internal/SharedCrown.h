#pragma once
// Which of two teeth whose seeds lie on one crown is out of place: the step
// of the crown partition (CrownPartition.h) that decides which tooth keeps a
// crown two teeth's points were clicked on, the same in a preview as over
// the whole arch.
#include <vector>

#include "internal/CrownSeeds.h"

namespace ztseg::internal {

// Teeth j and k (j before k in arch order) whose seeds overlap. Their points
// lie on one crown when the middles of their points lie within half their
// mean half length of each other (seen along the occlusal axis); otherwise
// they are two crowns and neither yields (-1). Of two teeth on one crown the
// one that yields is the one whose own crown lies elsewhere: on its outer
// side (away from the other tooth) the nearest clicked tooth leaves room for
// a crown, a tooth's width along the arch at least `room` of the crown's,
// while the other's outer neighbour sits against the crown. Where neither
// or both sides show that room, the later tooth in arch order yields.
int YieldingTooth(const std::vector<ToothFrame>& frames, int j, int k, double room = 0.5);

}  // namespace ztseg::internal
