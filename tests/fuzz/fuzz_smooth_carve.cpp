// One step of the smoothing brush and one of the carving brush on hostile
// meshes, neighbourhoods and parameters.
#include "MeshOpFuzz.h"
#include "ZtMeshCarve.h"
#include "ZtMeshSmooth.h"
#include "ZtVertexNeighbourhood.h"

// Runs one smoothing step and then one carving step over the same vertex list and centre on a
// hostile mesh. Carving starts from whatever smoothing left behind.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Reader in = fuzz::Begin(data, size);
    ZtMesh mesh;
    if (!fuzz::ReadMesh(in, mesh)) return 0;
    const int mode = in.U8();
    // Bit 2 gives a raw centre from -4 upward that may be off the mesh. Otherwise it is a real
    // vertex, or 0 when the mesh has no vertices.
    const int centre = (mode & 2) ? int(in.U16()) - 4 : (mesh.GetVertexCount() ? in.U16() % mesh.GetVertexCount() : 0);
    const double radius = in.Param(2.0);
    std::vector<int> vertices;
    // Bit 1 gives up to 15 raw ids from -4 upward. Otherwise the ids come from the neighbourhood
    // of the centre within the radius.
    if (mode & 1) {
        const int n = in.U8() % 16;
        for (int k = 0; k < n; ++k) vertices.push_back(int(in.U16()) - 4);
    } else {
        CollectVertexNeighbourhood(&mesh, centre, radius, &vertices);
    }
    {
        const fuzz::MeshImage before = fuzz::Capture(mesh);
        ZtMeshSmoothOptions o;
        o.vertices = vertices;
        o.factor = in.Param(0.5);
        const ZtMeshSmoothResult r = ZtSmoothVertices(mesh, o);
        fuzz::CheckOp("smoothing", before, mesh, r);
    }
    {
        ZtCarveOptions o;
        o.vertices = vertices;
        o.centre = centre;
        o.radius = radius;
        o.drop = in.Param(0.3);
        o.smoothFactor = in.Param(0.5);
        // The preview runs first and must give finite positions before the real carve.
        const ZtCarveResult preview = ZtCalculateDropWax(mesh, o);
        if (preview.IsOk()) fuzz::CheckFinite("carving preview", preview.positions);
        // The capture is taken again because smoothing may have changed the mesh, and carving must
        // be judged against that state.
        const fuzz::MeshImage before = fuzz::Capture(mesh);
        const ZtCarveResult r = ZtCarveVertices(mesh, o);
        fuzz::CheckOp("carving", before, mesh, r);
    }
    return 0;
}
