#pragma once
// One tooth's cut line while the crown-cut page edits it (and the outline of
// a tooth the outside segmentation found), as plain data: the tooth
// reference it belongs to, its own copy of the border, whether it is closed,
// the jaw faces of its tooth, the tooth once the crown has been cut out of
// the jaw, and the vertex it was started from.
//
// The functions below do the work on it with the units that know how: the
// editing primitives (CutLineEdits.h work on its border), the crown cut and
// the tooth's frame (CrownCut.h), the jaw's face-to-tooth index
// (ToothFaceIndex.h); the cut-line autosave record reads and writes it
// (CutLineAutosave.h). Nothing here draws: the page draws a line from its
// data (CutLinePreview) when the set tells it the line changed.
//
// Neither the reference nor the tooth belongs to the line: the case model
// owns both. While a line is selected its faces are released in the
// face-to-tooth index; deselected, they are marked again with its tooth's id.
#include <memory>
#include <string>
#include <vector>

#include "CrownCut.h"
#include "CutLineEdits.h"
#include "SegStatus.h"
#include "ZtCutLine.h"
#include "ZtMesh.h"

class ZtJaw;
class ZtTooth;
class ZtToothRef;
class ZtToothRefStore;

namespace ztseg {

// Length of a new line's centre axis, millimetres.
inline constexpr double kCutAxisLength = 18.0;

struct CutLine
{
    ZtToothRef* reference = nullptr;  // the tooth it cuts
    ZtCutLine line;
    bool closed = false;
    std::vector<int> faces;           // its tooth's jaw faces
    ZtTooth* tooth = nullptr;         // the tooth entity, once cut
    ZtVertex seed;                    // the vertex it was started from (none for a tooth's line)
    bool selected = false;            // its faces released while the page edits it
};

// The line of an existing tooth (closed), with the reference of its FDI
// number in `refs` (the case's) and the faces the face-to-tooth index gives
// it (ascending). A tooth whose line does not fit its jaw gives an empty
// line; no tooth, an empty line.
CutLine ToothLine(ZtTooth* tooth, const ZtToothRefStore& refs);
// A new line from a seed vertex on a jaw along a direction (its centre axis
// that direction, kCutAxisLength long).
CutLine NewLine(ZtToothRef* ref, ZtJaw* jaw, const ZtVertex& seed, const ZtVector& direction);

// The jaw of the line: its owner jaw, else its tooth's (null for neither).
ZtJaw* JawOf(const CutLine& line);
// Extends the line to v (AddPathPoint), closing it at its first point.
Status AddPoint(CutLine& line, int v);
// The seed of the cut: the seed vertex, else the reference's first related vertex; -1 none.
int SeedVertexId(const CutLine& line);

// ----- the crown cut (CrownCut.h) ------------------------------------------------------------
struct ToothCutResult
{
    Status status = Status::NoLine;
    // A first cut's tooth, for the case model to take; the line points to
    // it. Null after a re-cut (the line's own tooth took the new geometry)
    // and on failure.
    std::unique_ptr<ZtTooth> newTooth;
    // On a failure, where the cut found it (CrownCutResult::where).
    bool hasWhere = false;
    ZtPoint where;
    std::string log;  // one line for the log (CrownCutResult::log)
};
// Cuts the line's crown out of its jaw. On Done the line's faces become the
// crown's faces, which are marked with the tooth's id (a new tooth has none
// until the case model takes it: mark again then), and a re-cut keeps the
// tooth's identity and entity id. Any other status changes nothing.
ToothCutResult BuildTooth(CutLine& line);
// The cut BuildTooth makes, computed against the given owners of the jaw's
// faces (a copy of its index) and changing nothing: a worker computes it
// while the line, its reference and the jaw stay as they are.
CrownCutResult ComputeCut(const CutLine& line, const std::vector<int>& faceOwners);
// BuildTooth with a cut computed before (ComputeCut).
ToothCutResult TakeCut(CutLine& line, CrownCutResult cut);
// The tooth's frame from the line's centre axis and the reference.
Status SetLocalFrame(const CutLine& line, ZtTooth* tooth);
// Gives the line's tooth the contents of a saved copy, keeping the live
// tooth's entity id. Without a tooth a new one, with the copy's id, is made
// and handed back for the case model to take; the line points to it.
std::unique_ptr<ZtTooth> SetToothCopy(CutLine& line, const ZtTooth& saved);

// ----- selection and the face-to-tooth index (ToothFaceIndex.h) ----------------------------
// Selecting releases the faces, deselecting marks them.
void SetSelected(CutLine& line, bool selected);
void MarkFaces(const CutLine& line);
int ReleaseFaces(const CutLine& line);

}  // namespace ztseg
