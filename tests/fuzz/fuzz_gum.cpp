// The virtual gum along the arch under the teeth's borders: the input mesh's
// boundary loops are the borders, in the order the mesh lists them; the
// frame, heights and factors are hostile too. Made whole and re-solved.
#include "MeshOpFuzz.h"
#include "ZtCreateGum.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Reader in = fuzz::Begin(data, size);
    ZtMesh teeth;
    if (!fuzz::ReadMesh(in, teeth)) return 0;
    ZtCreateGumOptions o;
    std::vector<std::vector<int>> holes;
    teeth.FindHoles(holes);
    for (const auto& h : holes) {
        std::vector<ZtPoint> border;
        for (int v : h) border.push_back(teeth.GetPos(v));
        o.borders.push_back(std::move(border));
    }
    const ZtPoint origin = in.PointParam(teeth.GetVertexCount() ? teeth.GetBBox().Center() : ZtPoint());
    const ZtVector x = in.VectorParam(ZtVector(1, 0, 0));
    const ZtVector y = in.VectorParam(ZtVector(0, 1, 0));
    o.jawFrame = ZtFrame(origin, x, y);
    o.baseHeight = in.Param(8);
    o.isoFactor = in.Param(1);
    // A gum at the page's 0.5 mm rows along a jaw-long arch is some 60,000
    // points: work, not a hang, and seconds under the sanitizers. Spacings
    // the gum takes are kept to 1 mm or more; those it refuses (none, below
    // 0.05 mm, not a number) stay as they are.
    o.spacing = in.Param(0.5);
    if (o.spacing >= 0.05 && o.spacing < 1.0) o.spacing = 1.0;
    // The gum had a body before; a failure keeps it.
    ZtMesh gum;
    gum.SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}});
    const fuzz::MeshImage before = fuzz::Capture(gum);
    const ZtCreateGumResult r = ZtCreateGum(gum, o);
    fuzz::CheckOp("gum", before, gum, r);
    ZtGumPrecompute pre;
    if (ZtPrecomputeGum(o, pre).IsOk()) {
        const fuzz::MeshImage solid = fuzz::Capture(gum);
        const ZtCreateGumResult again = ZtSolveGum(pre, in.Param(8), in.Param(1), gum);
        fuzz::CheckOp("gum re-solved", solid, gum, again);
    }
    return 0;
}
