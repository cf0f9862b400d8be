/*
 * Cuts the crown a closed cut line encloses out of its jaw as a new tooth, reading the jaw without
 * changing it. Cut first checks that the border vertices follow jaw edges. It then fills from the
 * seed and rejects regions that are too large, already owned, or missing the reference's related
 * vertices. Finally it builds the tooth from the region, with its vertices renumbered by first
 * use. Logged adds the log line, and SetToothLocalFrame builds a tooth's frame from an axis and
 * the reference's mesial plane normal.
 */
#include "CrownCut.h"

#include "CrownFill.h"
#include "ToothFaceIndex.h"
#include "ToothSideGeometry.h"
#include "ZtModelEntities.h"
#include "ZtToothRef.h"

namespace ztseg {

namespace {

CrownCutResult Cut(const ZtCutLine& line, int seed, const ZtToothRef* reference, const std::vector<int>* owners)
{
    CrownCutResult out;
    ZtJaw* jaw = line.GetOwnerJaw();
    // A line without an owner jaw returns the default status, NoLine, with no where.
    if (!jaw) return out;
    out.status = Status::NoSeed;
    if (!jaw->IsValidVtx(seed)) return out;
    // Records the status and the spot to show, then moves out, so it is only used directly in a
    // return.
    const auto failAt = [&out](Status status, const ZtPoint& where) {
        out.status = status;
        out.hasWhere = true;
        out.where = where;
        return std::move(out);
    };

    // The line must follow jaw edges all round.
    const auto& ids = line.GetBorderVtx();
    const auto& borderPts = line.GetBorderPts();
    const int n = int(ids.size());
    std::vector<int> borderIndex(size_t(jaw->GetVertexCount()), -1);
    for (int i = 0; i < n; ++i) {
        const int a = ids[size_t(i)];
        const int b = ids[size_t((i + 1) % n)];
        // Equal consecutive ids pass, and the last vertex is checked against the first, which
        // closes the loop. The spot is the failing vertex's border point, else the jaw position of
        // a, else of b, else of the seed.
        if (!jaw->IsValidVtx(a) || (a != b && jaw->GetEdgeIdFromVertex(a, b) < 0)) {
            const ZtPoint at = size_t(i) < borderPts.size() ? borderPts[size_t(i)]
                               : jaw->IsValidVtx(a)         ? jaw->GetPos(a)
                               : jaw->IsValidVtx(b)         ? jaw->GetPos(b)
                                                            : jaw->GetPos(seed);
            return failAt(Status::BorderGap, at);
        }
        // A vertex the line passes twice keeps its first index, so its first border point is the
        // one the tooth gets.
        if (borderIndex[size_t(a)] < 0) borderIndex[size_t(a)] = i;
    }

    const std::vector<int> region = FillCrownFaces(*jaw, seed, ids, kCrownBarrier);
    if (region.empty()) return out;  // NoSeed: the seed has no face
    // With 100000 jaw faces, a region of 50001 faces is TooLarge, while 50000 passes.
    if (int(region.size()) > jaw->GetFaceCount() / 2) return failAt(Status::TooLarge, jaw->GetPos(seed));
    const std::vector<int>& faceIndex = owners ? *owners : FaceToothIndex(*jaw);
    for (int f : region)
        if (size_t(f) < faceIndex.size() && faceIndex[size_t(f)] != -1) {
            const auto& t = jaw->GetFaceVtx(f);
            return failAt(Status::Overlap, (jaw->GetPos(t[0]) + jaw->GetPos(t[1]).ToVector() + jaw->GetPos(t[2]).ToVector()) / 3.0);
        }
    // Tooth vertices numbered in the order the faces name them.
    std::vector<int> jawToNew(size_t(jaw->GetVertexCount()), -1);
    std::vector<int> newToJaw;
    // Tooth vertex ids follow first appearance in the region's faces: faces (7,3,9) then (3,9,12)
    // give 7→0, 3→1, 9→2, 12→3.
    for (int f : region)
        for (int v : jaw->GetFaceVtx(f))
            if (jawToNew[size_t(v)] < 0) {
                jawToNew[size_t(v)] = int(newToJaw.size());
                newToJaw.push_back(v);
            }
    // The reference is only looked at after the border, size and overlap checks, so those failures
    // are reported before NoReference.
    if (!reference) return failAt(Status::NoReference, jaw->GetPos(seed));
    const auto related = reference->GetRelatedVtxs();
    if (related.empty()) return failAt(Status::NoReference, jaw->GetPos(seed));
    for (const ZtVertex& v : related)
        if (!jaw->IsValidVtx(v.GetVtxId()) || jawToNew[size_t(v.GetVtxId())] < 0)
            return failAt(Status::ReferenceOutside,
                          jaw->IsValidVtx(v.GetVtxId()) ? jaw->GetPos(v.GetVtxId()) : jaw->GetPos(seed));

    std::vector<ZtPoint> positions;
    positions.reserve(newToJaw.size());
    for (int v : newToJaw) {
        const int bi = borderIndex[size_t(v)];
        // A border vertex takes the line's point, which smoothing may have moved off the vertex;
        // every other vertex keeps its jaw position.
        positions.push_back(bi >= 0 ? borderPts[size_t(bi)] : jaw->GetPos(v));
    }
    std::vector<ZtTriangle> faces;
    faces.reserve(region.size());
    for (int f : region) {
        const auto& t = jaw->GetFaceVtx(f);
        faces.push_back({jawToNew[size_t(t[0])], jawToNew[size_t(t[1])], jawToNew[size_t(t[2])]});
    }
    out.tooth = std::make_unique<ZtTooth>();
    out.tooth->SetParent(jaw);
    out.tooth->SetGeometry(std::move(positions), std::move(faces), std::vector<int>(region.size(), FACE_STYLE_CROWN));
    out.tooth->SetToothKind(reference->GetToothKind());
    out.tooth->SetFDI(reference->GetFDIEx());
    out.tooth->SetCutLine(line);
    out.tooth->ClearToothBorder();
    for (const ZtVertex& v : related) out.jawToTooth[v.GetVtxId()] = jawToNew[size_t(v.GetVtxId())];
    out.faces = region;
    out.status = Status::Done;
    return out;
}

}  // namespace

namespace {

CrownCutResult Logged(CrownCutResult out, const ZtToothRef* reference)
{
    std::string log = "crown cut";
    if (reference) log += " of " + std::to_string(reference->GetFDI());
    log += std::string(": ") + Describe(out.status);
    if (out.status == Status::Done) log += ", " + std::to_string(out.faces.size()) + " faces";
    out.log = std::move(log);
    return out;
}

}  // namespace

CrownCutResult CutCrown(const ZtCutLine& line, int seed, const ZtToothRef* reference)
{
    return Logged(Cut(line, seed, reference, nullptr), reference);
}

CrownCutResult CutCrown(const ZtCutLine& line, int seed, const ZtToothRef* reference,
                        const std::vector<int>& faceOwners)
{
    return Logged(Cut(line, seed, reference, &faceOwners), reference);
}

Status SetToothLocalFrame(ZtTooth& tooth, const ZtVector& axis, const ZtToothRef* reference)
{
    const ZtVector d = axis.Normalized();
    ZtVector n;
    ZtFrame frame;
    frame.SetOrigin(tooth.GetBaryCentre());
    bool ok = !d.IsZero() && reference && GetMesialPlaneNormal(*reference, n);
    if (ok) {
        // For unit d, (d × n) × d equals n − (d·n)d, the part of the mesial normal across the
        // axis. For example, d = (0,0,1) and n = (1,0,1) give x = (1,0,0) and y = d × x = (0,1,0).
        const ZtVector x = (d * n) * d;
        const ZtVector y = d * x;
        // Parallel directions give no x axis: the frame stays invalid, not a
        // frame with a zero axis.
        ok = frame.SetFrame(x, y);
    }
    if (!ok) frame.Invalidate();
    tooth.SetFrame(frame);
    return ok ? Status::Done : Status::NoFrame;
}

}  // namespace ztseg
