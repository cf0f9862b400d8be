#pragma once
// The crowns of one jaw parted jointly: every face of the jaw belongs to at
// most one crown, and the lines of two neighbours meet at their contact and
// never cross.
//
// Each tooth comes with the line its extraction made (an outline found for
// the tooth alone, or a line saved earlier). The faces its line encloses (the
// crown fill from the tooth's seed, as the crown cut grows it) are the
// tooth's claim. Where two claims overlap, the overlap is parted by the least
// cut between the two crowns inside their union: each keeps its own faces
// (those no other tooth claims) and the faces round its reference points,
// and the edges cost their length, little where the surface is concave (the
// groove between two crowns). Every crown is then made one disc: the piece
// that holds its reference points, with the holes it encloses filled and no
// vertex where it touches itself. Its line becomes the border of that disc,
// and the run it shares with a neighbour is marked on both lines as adjacent
// points (every fourth point of a long run, and its ends), with control
// points spread over the rest.
//
// A claim that cannot be a crown (the line encloses another tooth's
// reference points, leaves out its own, or does not close a crown in) is
// made again by the caller's extractor first, guarded by the other teeth.
//
// Headless; reads the jaw and the references, changes only the lines.
#include <functional>
#include <string>
#include <vector>

#include "ZtCutLine.h"

class ZtJaw;
class ZtToothRef;

namespace ztseg {

struct ArchCrown
{
    const ZtToothRef* reference = nullptr;
    ZtCutLine* line = nullptr;  // changed in place; empty when no crown could be made
};

struct ArchPartitionResult
{
    // Per jaw face: the index of the crown it went to, -1 for none.
    std::vector<int> owner;
    // The crowns (indices) whose line had to be made again, and those left
    // without a crown.
    std::vector<int> remade, empty;
    // Faces two claims shared before the parting.
    int overlapFaces = 0;
    std::string log;
};

// `crowns`: the jaw's teeth in arch order. `curvature`: the jaw's
// normalised mean curvature, one value per vertex (empty: computed here).
// `remake(i)`: makes crown i's line again, guarded by the other teeth; false
// when it cannot.
ArchPartitionResult PartArchJointly(const ZtJaw& jaw, std::vector<ArchCrown>& crowns,
                                    const std::vector<double>& curvature,
                                    const std::function<bool(size_t)>& remake = {});

// The lines of crowns given face by face (`owner`: per jaw face the index of
// its crown, -1 for none): each crown made one disc at its `keep` faces (its
// reference's faces; a crown without any is left without a line), with the
// holes it encloses and no vertex where it touches itself (`owner` changes
// with it); its line becomes the disc's border, the runs two lines share
// marked adjacent on both and control points spread over the rest. The
// crowns left without a line.
std::vector<int> FinishCrownLines(const ZtMesh& jaw, std::vector<int>& owner, const std::vector<std::vector<int>>& keep,
                                  const std::vector<ZtCutLine*>& lines);

// The seed vertex a crown cut grows from for this reference (the middle
// vertex of its mid curve, else its first related vertex); -1 when none.
int CrownSeedVertex(const ZtToothRef& reference);

}  // namespace ztseg
