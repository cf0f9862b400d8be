#pragma once
// The crown cut: the faces a closed cut line encloses, cut out of its owner
// jaw into a new tooth, and the local frame of a cut tooth. Headless: the
// operation reads the jaw and its face-to-tooth index and changes neither;
// the caller (TeethCutStuff) applies the result.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SegStatus.h"
#include "ZtPoint.h"

class ZtCutLine;
class ZtTooth;
class ZtToothRef;
class ZtVector;

namespace ztseg {

struct CrownCutResult
{
    Status status = Status::NoLine;
    // On Done: the tooth (parent the jaw, geometry, tooth kind and FDI number
    // of the reference, a copy of the line as its cut line; no entity id yet).
    std::unique_ptr<ZtTooth> tooth;
    // The jaw faces of the tooth, in the order the fill visited them.
    std::vector<int> faces;
    // The related vertices of the reference: jaw vertex id -> tooth vertex id.
    std::map<int, int> jawToTooth;
    // On a failure, where on the jaw it was found, to be shown to the user:
    // the border point where the gap starts (BorderGap), a face already cut
    // (Overlap), the related vertex outside the crown (ReferenceOutside), the
    // seed the fill grew from (TooLarge, NoReference).
    bool hasWhere = false;
    ZtPoint where;
    // One line for the log: the tooth and what became of it.
    std::string log;
};

// The crown of the line, grown from a face at the seed vertex (the crown
// fill, CrownFill.h). Tested in this order, the first that applies is the
// status: a seed that is no jaw vertex (NoSeed); a border vertex that is no
// jaw vertex, or two consecutive ones that share no jaw edge (BorderGap: a
// line with a gap would let the fill leak into a neighbour); a seed without a
// face (NoSeed); more faces than half the jaw's (TooLarge); a face that
// belongs to a tooth already (Overlap); no reference or no related vertices
// (NoReference); a related vertex outside the crown (ReferenceOutside).
// Border vertices keep their border positions in the tooth (a smoothed line
// cuts along its smoothed course).
CrownCutResult CutCrown(const ZtCutLine& line, int seed, const ZtToothRef* reference);
// The same against the given owners of the jaw's faces (one entry per face,
// -1 for a face of no tooth) in place of the jaw's own index, which it then
// neither reads nor brings to size: a worker cuts against a copy while the
// jaw stays as it is.
CrownCutResult CutCrown(const ZtCutLine& line, int seed, const ZtToothRef* reference,
                        const std::vector<int>& faceOwners);

// The tooth's frame: origin at its barycentre, z along the axis, x from the
// reference's FACC mesial plane: x = (axis × n) × axis, y = axis × x. NoFrame,
// with the frame marked invalid, when the axis is zero, the mesial normal is
// missing or it is parallel to the axis.
Status SetToothLocalFrame(ZtTooth& tooth, const ZtVector& axis, const ZtToothRef* reference);

}  // namespace ztseg
