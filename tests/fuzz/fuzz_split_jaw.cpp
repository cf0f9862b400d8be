// Opening a gingival gap (cut at a plane, both holes filled, the sides moved
// apart) on hostile meshes, planes, regions and separations.
#include "MeshOpFuzz.h"
#include "ZtSplitJaw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Reader in = fuzz::Begin(data, size);
    ZtMesh mesh;
    if (!fuzz::ReadMesh(in, mesh)) return 0;
    const fuzz::MeshImage before = fuzz::Capture(mesh);
    ZtSplitJawOptions o;
    const ZtPoint at = mesh.GetVertexCount() ? mesh.GetPos(in.U16() % mesh.GetVertexCount()) : ZtPoint();
    const ZtPoint point = in.PointParam(at);
    const ZtVector normal = in.VectorParam(ZtVector(1, 0, 0));
    o.plane = ZtPlane(point, normal);
    const int mode = in.U8();
    if (mode & 1) {
        const int n = in.U8() % 16;
        for (int k = 0; k < n; ++k) o.region.push_back(int(in.U16()) - 4);
    } else {
        // The faces with a corner within the radius of the point.
        const double radius = in.Param(3.0);
        for (int f = 0; f < mesh.GetFaceCount(); ++f)
            for (int v : mesh.GetFaceVtx(f))
                if (mesh.GetPos(v).DistanceToPoint(point) < radius) {
                    o.region.push_back(f);
                    break;
                }
    }
    o.separation = in.Param(0.2);
    const ZtSplitJawResult r = ZtSplitJaw(mesh, o);
    fuzz::CheckOp("gap split", before, mesh, r);
    if (r.IsOk() && std::isnan(r.minDistance)) fuzz::Broken("gap split", "the distance left is not a number");
    return 0;
}
