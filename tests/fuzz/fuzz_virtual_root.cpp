// The virtual root grown from a crown's border, on hostile crowns, borders,
// bands, directions and lengths.
#include "MeshOpFuzz.h"
#include "ZtVertexNeighbourhood.h"
#include "ZtVirtualRoot.h"

// Reads a mesh, then a mode byte whose bits choose how the border and band are built and whether
// smoothing is on, grows the root, and has CheckOp judge the mesh before and after against the
// result.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Reader in = fuzz::Begin(data, size);
    ZtMesh tooth;
    if (!fuzz::ReadMesh(in, tooth)) return 0;
    ZtVirtualRootOptions o;
    const int mode = in.U8();
    std::vector<std::vector<int>> holes;
    tooth.FindHoles(holes);
    // The border can be one of the mesh's own hole loops, picked modulo the hole count; with 3
    // holes, a byte of 7 picks hole 1.
    if ((mode & 1) && !holes.empty()) o.border = holes[in.U8() % holes.size()];
    if (mode & 2) {
        const int n = in.U8() % 12;
        // Subtracting 4 from a 16-bit value gives ids from -4 to 65531, so negative and
        // out-of-range vertex ids reach the operation.
        for (int k = 0; k < n; ++k) o.border.push_back(int(in.U16()) - 4);
    }
    if (mode & 4) {
        const int n = in.U8() % 12;
        for (int k = 0; k < n; ++k) o.band.push_back(int(in.U16()) - 4);
    } else if (tooth.GetVertexCount()) {
        // The vertex count is checked first so that the modulo never divides by zero on an empty
        // mesh.
        CollectVertexNeighbourhood(&tooth, in.U16() % tooth.GetVertexCount(), in.Param(1.5), &o.band);
    }
    o.rootward = in.VectorParam(ZtVector(0, 0, 1));
    o.extendLength = in.Param(10);
    o.contractRate = in.Param(0.5);
    o.smooth = mode & 8;
    o.smoothTimes = in.IntParam(3);
    o.ringSpacing = in.Param(0.5);
    const fuzz::MeshImage before = fuzz::Capture(tooth);
    const ZtVirtualRootResult r = ZtGrowVirtualRoot(tooth, o);
    fuzz::CheckOp("virtual root", before, tooth, r);
    return 0;
}
