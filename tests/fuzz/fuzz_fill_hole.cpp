// Hole filling (flat and smooth, with and without CGAL's fallback) and
// bridges across a hole, on hostile meshes and holes.
#include "MeshOpFuzz.h"
#include "ZtFillHole.h"

// Reads a hostile mesh and a hole, then runs either a bridge across two edges of the hole or a
// flat or smooth fill. CheckOp compares each result against a capture taken beforehand. Only one
// of the two operations runs per input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Reader in = fuzz::Begin(data, size);
    ZtMesh mesh;
    if (!fuzz::ReadMesh(in, mesh)) return 0;
    const int mode = in.U8();
    std::vector<std::vector<int>> holes;
    mesh.FindHoles(holes);
    std::vector<int> hole;
    // Bit 0x10, or a mesh without holes, gives up to 11 raw ids shifted by -8, so some may be
    // negative or beyond the vertex count.
    if ((mode & 0x10) || holes.empty()) {
        // Any vertex ids, as a caller with a stale hole would give them.
        const int n = in.U8() % 12;
        for (int k = 0; k < n; ++k) hole.push_back(int(in.U16()) - 8);
    } else {
        hole = holes[in.U8() % holes.size()];
    }
    const fuzz::MeshImage before = fuzz::Capture(mesh);
    // Bit 0x02 selects bridging, and the early return keeps the fill from also running on the
    // bridged mesh.
    if (mode & 0x02) {
        ZtBridgeOptions o;
        const size_t n = hole.size();
        // With an empty hole both edges keep their defaults, because the modulo below would divide
        // by zero.
        if (n) {
            const size_t i = in.U8() % n, j = in.U8() % n;
            // Each edge joins a loop vertex to the next one, wrapping at the end: with n = 5 and i
            // = 4 it is hole[4] to hole[0].
            o.edgeA = {hole[i], hole[(i + 1) % n]};
            o.edgeB = {hole[j], hole[(j + 1) % n]};
        }
        o.curved = mode & 0x08;
        o.faceStyle = in.IntParam(1);
        ZtMesh band;
        const ZtBridgeResult preview = ZtBridgePreview(mesh, o, band);
        // The preview must only fill band; the band is checked only when the preview reports
        // success.
        if (fuzz::MeshBytes(mesh) != before.bytes) fuzz::Broken("bridge preview", "the mesh changed");
        if (preview.IsOk()) fuzz::CheckSound("bridge preview", band);
        const ZtBridgeResult r = ZtBridgeHole(mesh, o);
        fuzz::CheckOp("bridge", before, mesh, r);
        return 0;
    }
    ZtFillHoleOptions o;
    o.hole = hole;
    o.kind = (mode & 0x01) ? ZtHoleFillKind::Smooth : ZtHoleFillKind::Flat;
    // Bit 0x04 turns the CGAL fallback off.
    o.allowCgal = !(mode & 0x04);
    o.faceStyle = in.IntParam(1);
    const ZtFillHoleResult r = ZtFillMeshHole(mesh, o);
    fuzz::CheckOp("hole filling", before, mesh, r);
    return 0;
}
