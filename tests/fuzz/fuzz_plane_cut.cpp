// The plane cut on hostile meshes and planes; the side handed out must be
// sound too.
#include "MeshOpFuzz.h"
#include "ZtMeshPlaneCut.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Reader in = fuzz::Begin(data, size);
    ZtMesh mesh;
    if (!fuzz::ReadMesh(in, mesh)) return 0;
    const fuzz::MeshImage before = fuzz::Capture(mesh);
    ZtMeshPlaneCutOptions o;
    // Mostly through a vertex of the mesh, so that the plane meets it.
    const ZtPoint at = mesh.GetVertexCount() ? mesh.GetPos(in.U16() % mesh.GetVertexCount()) : ZtPoint();
    o.point = in.PointParam(at);
    o.normal = in.VectorParam(ZtVector(0.3, 0.2, 1.0));
    const int mode = in.U8();
    o.keep = (mode & 1) ? ZtPlaneSide::Negative : ZtPlaneSide::Positive;
    o.keepOther = mode & 2;
    const ZtMeshPlaneCutResult r = ZtMeshCutByPlane(mesh, o);
    fuzz::CheckOp("plane cut", before, mesh, r);
    if (r.IsOk()) fuzz::CheckSound("plane cut (other side)", r.other, &before);
    return 0;
}
