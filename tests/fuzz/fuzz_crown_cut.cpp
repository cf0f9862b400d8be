// The crown cut: a closed line of jaw vertices, a seed inside it and the
// reference's related vertices, on a hostile jaw. The jaw never changes; a
// cut tooth is a sound mesh of jaw faces.
#include "CrownCut.h"
#include "MeshOpFuzz.h"
#include "ZtCutLine.h"
#include "ZtModelEntities.h"
#include "ZtToothRef.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Reader in = fuzz::Begin(data, size);
    ZtJaw jaw;
    if (!fuzz::ReadMesh(in, jaw) || jaw.GetVertexCount() == 0) return 0;
    jaw.InitFace2ToothIndex();
    const int n = jaw.GetVertexCount();
    // The line: a boundary loop of the mesh (a crown cut out before), or ids.
    const int mode = in.U8();
    std::vector<int> border;
    std::vector<std::vector<int>> holes;
    jaw.FindHoles(holes);
    if ((mode & 1) && !holes.empty()) border = holes[in.U8() % holes.size()];
    const int extra = in.U16() % 512;
    for (int k = 0; k < extra; ++k) border.push_back((mode & 2) ? int(in.U16()) - 4 : int(in.U16() % n));
    ZtCutLine line(&jaw, jaw.GetBBox().Center(), ZtVector(0, 0, 1));
    line.SetBorderVtx(border);
    // Some faces belong to a tooth already.
    if (mode & 4)
        for (int k = 0, m = in.U8() % 8; k < m && jaw.GetFaceCount(); ++k)
            jaw.GetFace2ToothIndex()[size_t(in.U16() % jaw.GetFaceCount())] = 7;
    ZtToothRef ref(ZtFDI(16), &jaw);
    const int related = in.U8() % 4;
    for (int k = 0; k < related; ++k) ref.GetMidCurve()->AddRefVtx(jaw.GetVertex(int(in.U16() % n)), k == 0);
    const int seed = (mode & 8) ? int(in.U16()) - 4 : int(in.U16() % n);
    const fuzz::MeshImage before = fuzz::Capture(jaw);
    const ztseg::CrownCutResult r = ztseg::CutCrown(line, seed, (mode & 16) ? nullptr : &ref);
    if (fuzz::MeshBytes(jaw) != before.bytes) fuzz::Broken("crown cut", "the jaw changed");
    if (r.status == ztseg::Status::Done) {
        if (!r.tooth) fuzz::Broken("crown cut", "done without a tooth");
        fuzz::CheckSound("crown cut (tooth)", *r.tooth, &before);
        for (int f : r.faces)
            if (!jaw.IsValidFace(f)) fuzz::Broken("crown cut", "a tooth face the jaw does not have");
        for (const auto& [j, t] : r.jawToTooth)
            if (!jaw.IsValidVtx(j) || !r.tooth->IsValidVtx(t)) fuzz::Broken("crown cut", "a related vertex off both meshes");
    }
    return 0;
}
