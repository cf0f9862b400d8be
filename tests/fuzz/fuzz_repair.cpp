// The one-click repair on hostile meshes: afterwards sound and without
// non-manifold edges, or unchanged.
#include "MeshOpFuzz.h"
#include "ZtMeshRepair.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Reader in = fuzz::Begin(data, size);
    ZtMesh mesh;
    if (!fuzz::ReadMesh(in, mesh)) return 0;
    const fuzz::MeshImage before = fuzz::Capture(mesh);
    ZtMeshRepairOptions o;
    o.maxPasses = in.IntParam(8);
    o.threads = 1 + in.U8() % 2;
    const ZtMeshRepairResult r = ZtMeshRepair(mesh, o);
    fuzz::CheckOp("repair", before, mesh, r);
    if (r.IsOk() && mesh.GetNonManifoldEdgeCount() != 0) fuzz::Broken("repair", "a repaired mesh has non-manifold edges");
    return 0;
}
