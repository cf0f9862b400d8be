// The crown-outline command on a hostile jaw and tooth reference: the tooth
// side's two points (vertex ids and the directions they were looked at
// along), its factors, the tooth number and the cut depth. The jaw never
// changes; a line names only vertices of its jaw.
#include "MeshOpFuzz.h"
#include "ZtToothCutCommandV2.h"
#include "ZtToothRef.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Reader in = fuzz::Begin(data, size);
    ZtJaw jaw;
    if (!fuzz::ReadMesh(in, jaw) || jaw.GetVertexCount() == 0) return 0;
    jaw.InitFace2ToothIndex();
    static const int kFdi[] = {11, 12, 13, 14, 15, 16, 17, 21, 23, 26, 31, 32, 33, 34, 36, 41, 42, 44, 47, 18, 51};
    ZtToothRef ref(ZtFDI(kFdi[in.U8() % std::size(kFdi)]), &jaw);
    const int n = jaw.GetVertexCount();
    for (int k = 0; k < 2; ++k) {
        const int v = in.U16() % n;
        ref.GetToothSide()->AddRefVtx(jaw.GetVertex(v), in.VectorParam(ZtVector(0, 0, -1)));
    }
    ref.GetToothSide()->SetFactor(in.Param(1.0), in.Param(1.0));
    const fuzz::MeshImage before = fuzz::Capture(jaw);
    const std::unique_ptr<ZtCutLine> line = ExtractToothCutLine(ref, in.Param(ZtToothCutCommandV2::kDefaultCutDepth));
    if (fuzz::MeshBytes(jaw) != before.bytes) fuzz::Broken("crown outline", "the jaw changed");
    if (line) {
        if (line->GetOwnerJaw() != &jaw) fuzz::Broken("crown outline", "the line is not on the jaw");
        for (int v : line->GetBorderVtx())
            if (!jaw.IsValidVtx(v)) fuzz::Broken("crown outline", "the line names a vertex the jaw does not have");
        fuzz::CheckFinite("crown outline", line->GetBorderPts());
    }
    return 0;
}
