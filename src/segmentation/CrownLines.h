#pragma once
// The lines of crowns given face by face: each crown made one disc, its
// border its cut line, the runs two neighbours' lines share marked as
// adjacent points on both, control points spread over the rest. The crown
// partition (CrownPartition.h) ends with it.
#include <vector>

#include "ZtCutLine.h"
#include "ZtMesh.h"

namespace ztseg {

// `owner`: per jaw face the index of its crown, -1 for none. Each crown is
// made one disc at its `keep` faces (a crown without any is left without a
// line): the piece that holds them (the largest such), with the holes it
// encloses (faces of no crown, apart from the rest of the jaw and from its
// border) and no vertex where it touches itself (`owner` changes with it);
// its line (where `lines` has one) becomes the disc's border, the runs two
// lines share are marked adjacent on both (their ends and every fourth point
// between) and control points are spread over the rest. The crowns left
// without a line.
std::vector<int> FinishCrownLines(const ZtMesh& jaw, std::vector<int>& owner, const std::vector<std::vector<int>>& keep,
                                  const std::vector<ZtCutLine*>& lines);

// The marks of the runs the lines share (adjacent points, as above) and the
// control points spread over the rest, made again on lines that already run
// round their crowns (their point types only change).
void MarkSharedRuns(const std::vector<ZtCutLine*>& lines);

// A line the crown cut can take: on the jaw, every vertex once, each step
// along a jaw edge.
bool ClosesOnJaw(const ZtMesh& jaw, const std::vector<int>& border);

}  // namespace ztseg
