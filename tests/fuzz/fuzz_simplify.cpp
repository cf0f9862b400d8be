// The simplification (quadric edge collapse) on hostile meshes and ratios.
#include "MeshOpFuzz.h"
#include "ZtMeshSimplify.h"

// Reads a hostile mesh, simplifies it with a fuzzed keep ratio that defaults to 0.5, and lets
// CheckOp judge the result against the captured original.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Reader in = fuzz::Begin(data, size);
    ZtMesh mesh;
    if (!fuzz::ReadMesh(in, mesh)) return 0;
    const fuzz::MeshImage before = fuzz::Capture(mesh);
    ZtMeshSimplifyOptions o;
    o.keepRatio = in.Param(0.5);
    const ZtMeshSimplifyResult r = ZtMeshSimplify(mesh, o);
    fuzz::CheckOp("simplification", before, mesh, r);
    return 0;
}
