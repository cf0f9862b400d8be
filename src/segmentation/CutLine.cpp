/*
 * Creates a tooth's cut line and carries it through the crown cut. ToothLine and NewLine make a
 * line either from an existing tooth or from a seed vertex and a direction. SeedVertexId and
 * OnItsJaw give the cut its starting vertex and a copy of the border bound to a jaw. BuildTooth
 * computes the cut and applies it in one step; ComputeCut and TakeCut split that step so that only
 * TakeCut writes to the line, its tooth and the jaw's face index. SetSelected switches the line's
 * faces between released and marked in that index.
 */
#include "CutLine.h"

#include "ToothFaceIndex.h"
#include "ZtModel.h"
#include "ZtToothRef.h"

namespace ztseg {

CutLine ToothLine(ZtTooth* tooth, const ZtToothRefStore& refs)
{
    CutLine out;
    out.closed = true;
    out.tooth = tooth;
    if (!tooth) return out;
    out.line = tooth->GetCutLine();
    // A stored line may have no owner jaw, so it takes the tooth's parent; otherwise FitsMesh
    // below and JawOf would have no jaw to check against.
    if (!out.line.GetOwnerJaw()) out.line.SetOwnerJaw(tooth->GetParent());
    // A line whose ids are not vertices of its jaw is refused: an empty line.
    if (!out.line.FitsMesh(out.line.GetOwnerJaw())) out.line.Clear();
    // Looked up by the tooth's FDI id; the reference stays null if the store has none for it.
    out.reference = refs.Get(tooth->GetFDIEx().GetID());
    if (ZtJaw* jaw = JawOf(out)) out.faces = FacesOfTooth(*jaw, tooth->GetID());
    return out;
}

CutLine NewLine(ZtToothRef* ref, ZtJaw* jaw, const ZtVertex& seed, const ZtVector& direction)
{
    CutLine out;
    out.reference = ref;
    out.seed = seed;
    // With an invalid seed, the axis is centred on a default-constructed point.
    const ZtPoint centre = seed.IsValid() ? seed.GetPos() : ZtPoint();
    // Normalising first makes the axis kCutAxisLength long, however long the given direction is.
    out.line = ZtCutLine(jaw, centre, direction.Normalized() * kCutAxisLength);
    return out;
}

ZtJaw* JawOf(const CutLine& line)
{
    if (line.line.GetOwnerJaw()) return line.line.GetOwnerJaw();
    return line.tooth ? line.tooth->GetParent() : nullptr;
}

Status AddPoint(CutLine& line, int v) { return AddPathPoint(line.line, v, line.closed); }

int SeedVertexId(const CutLine& line)
{
    if (line.seed.IsValid()) return line.seed.GetVtxId();
    if (!line.reference) return -1;
    const auto related = line.reference->GetRelatedVtxs();
    return related.empty() ? -1 : related.front().GetVtxId();
}

// ----- the crown cut ---------------------------------------------------------------------

namespace {
// The line as the cut takes it: on its jaw.
ZtCutLine OnItsJaw(const CutLine& line)
{
    ZtCutLine out = line.line;
    if (!out.GetOwnerJaw()) out.SetOwnerJaw(JawOf(line));
    return out;
}
}  // namespace

ToothCutResult BuildTooth(CutLine& line)
{
    // The cut runs on a jaw-bound copy, so the stored line's owner jaw is left as it was.
    return TakeCut(line, CutCrown(OnItsJaw(line), SeedVertexId(line), line.reference));
}

CrownCutResult ComputeCut(const CutLine& line, const std::vector<int>& faceOwners)
{
    return CutCrown(OnItsJaw(line), SeedVertexId(line), line.reference, faceOwners);
}

ToothCutResult TakeCut(CutLine& line, CrownCutResult cut)
{
    ToothCutResult out;
    out.status = cut.status;
    out.hasWhere = cut.hasWhere;
    out.where = cut.where;
    out.log = std::move(cut.log);
    // On failure the line, its tooth and its faces are left untouched.
    if (cut.status != Status::Done) return out;
    if (line.tooth) {
        // A re-cut keeps the tooth's identity and entity id.
        const int id = line.tooth->GetID();
        *line.tooth = std::move(*cut.tooth);
        line.tooth->SetID(id);
        line.tooth->CalculateBBox();
    } else {
        // The line keeps only a raw pointer, and ownership goes out in newTooth. The caller must
        // keep newTooth alive, or hand it on, for line.tooth to stay valid.
        line.tooth = cut.tooth.get();
        out.newTooth = std::move(cut.tooth);
    }
    line.faces = std::move(cut.faces);
    if (ZtJaw* jaw = JawOf(line)) MarkFaces(*jaw, line.faces, line.tooth->GetID());
    return out;
}

Status SetLocalFrame(const CutLine& line, ZtTooth* tooth)
{
    if (!tooth) return Status::NoFrame;
    return SetToothLocalFrame(*tooth, line.line.GetCenterAxis(), line.reference);
}

std::unique_ptr<ZtTooth> SetToothCopy(CutLine& line, const ZtTooth& saved)
{
    std::unique_ptr<ZtTooth> made;
    if (line.tooth) {
        const int id = line.tooth->GetID();
        *line.tooth = saved;
        line.tooth->SetID(id);
    } else {
        made = std::make_unique<ZtTooth>(saved);
        made->SetID(saved.GetID());
        line.tooth = made.get();
    }
    // The tooth's contents were replaced wholesale, so it is flagged for a buffer update.
    line.tooth->SetUpdateVBO(true);
    return made;
}

// ----- selection and faces ---------------------------------------------------------------

void SetSelected(CutLine& line, bool selected)
{
    if (selected)
        ReleaseFaces(line);
    else
        MarkFaces(line);
    line.selected = selected;
}

void MarkFaces(const CutLine& line)
{
    ZtJaw* jaw = JawOf(line);
    if (line.tooth && jaw) MarkFaces(*jaw, line.faces, line.tooth->GetID());
}

int ReleaseFaces(const CutLine& line)
{
    ZtJaw* jaw = JawOf(line);
    // Returns the count that ReleaseFaces gives, or 0 when the line has no jaw.
    return jaw ? ReleaseFaces(*jaw, line.faces) : 0;
}

}  // namespace ztseg
