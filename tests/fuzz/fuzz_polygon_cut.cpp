// The polygon cut (a closed curve drawn on the mesh) and the strip cut (two
// rows of points) on hostile meshes and curves; the part handed out must be
// sound too.
#include "MeshOpFuzz.h"
#include "ZtMeshPolygonCut.h"
#include "ZtMeshStripCut.h"

namespace {

// A point near a vertex of the mesh, or a hostile one.
ZtPoint NearVertex(fuzz::Reader& in, const ZtMesh& mesh)
{
    const ZtPoint at = mesh.GetVertexCount() ? mesh.GetPos(in.U16() % mesh.GetVertexCount()) : ZtPoint();
    return in.PointParam(at + ZtVector(in.F32() * 1e-3, 0, 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Reader in = fuzz::Begin(data, size);
    ZtMesh mesh;
    if (!fuzz::ReadMesh(in, mesh)) return 0;
    const fuzz::MeshImage before = fuzz::Capture(mesh);
    const int mode = in.U8();
    if (mode & 4) {
        ZtMeshStripCutOptions o;
        const int rungs = in.U8() % 10;
        for (int k = 0; k < rungs; ++k) {
            const ZtPoint p = NearVertex(in, mesh);
            o.row1.push_back(p + ZtVector(0, 0, -in.Param(3)));
            o.row2.push_back(p + ZtVector(0, 0, in.Param(3)));
        }
        const ZtMeshStripCutResult r = ZtMeshStripCut(mesh, o);
        fuzz::CheckOp("strip cut", before, mesh, r);
        if (r.IsOk()) fuzz::CheckSound("strip cut (other part)", r.other, &before);
        return 0;
    }
    ZtMeshPolygonCutOptions o;
    const int points = in.U8() % 12;
    for (int k = 0; k < points; ++k) o.polygon.push_back(NearVertex(in, mesh));
    o.keep = (mode & 1) ? ZtPolygonPart::Inside : ZtPolygonPart::Outside;
    o.keepOther = mode & 2;
    const ZtMeshPolygonCutResult r = ZtMeshCutByPolygon(mesh, o);
    fuzz::CheckOp("polygon cut", before, mesh, r);
    if (r.IsOk()) fuzz::CheckSound("polygon cut (other part)", r.other, &before);
    return 0;
}
