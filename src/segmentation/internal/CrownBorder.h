#pragma once
// The last step of the crown partition (CrownPartition.h) before the lines:
// each crown's border straightened where its field leaves room. The faces
// of a crown follow the fields' level line face by face, a staircase; within
// a narrow band round that border (faces whose field lies between `low` and
// `high`, at most `reach` millimetres from the border) the border is moved to
// the least cut between the crown's side and the rest, each edge costing its
// length, little across a concave crease. The band is narrow, so a border
// moves by a fraction of a millimetre and a crown never reaches another
// tooth's core.
#include <functional>
#include <vector>

#include "CrownFields.h"
#include "ZtMesh.h"

namespace ztseg::internal {

struct BorderBand
{
    double low = 0.25, high = 0.75;  // the field's band
    double reach = 1.0;              // mm from the border
    double concaveScale = 0.05;      // 1/mm: an edge costs its length times exp(H / concaveScale) where concave
    double minConcave = 0.01;
};

// Straightens the border of crown `k` (owner[f] == k; `faces` lists them)
// in place: band faces on the crown's side of the least cut become k's, the
// others leave it (to `other(f)`, the label that holds the face next most
// strongly). Faces of the labels in `fixed` (crowns already straightened)
// are never taken.
void StraightenBorder(const ZtMesh& jaw, const CrownGraph& graph, const CrownFields& fields, int k,
                      const std::vector<int>& faces, const BorderBand& band, const std::vector<char>& fixed,
                      std::vector<int>& owner, const std::function<int(int)>& other);

}  // namespace ztseg::internal
