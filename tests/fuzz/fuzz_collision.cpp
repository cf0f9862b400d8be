// The collision or gap between two placed meshes (the collision service's
// measure), on hostile meshes and placements.
#include "MeshOpFuzz.h"
#include "ZtMeshCollision.h"

// Reads two hostile meshes, builds a collision tree for each, places the second by a fuzzed shift
// and rotation, and measures contact or gap between them. When a contact is reported, its value
// and per-mesh face lists are checked. Up to four signed-distance probes then follow. Neither mesh
// may change.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Reader in = fuzz::Begin(data, size);
    ZtMesh a, b;
    if (!fuzz::ReadMesh(in, a) || !fuzz::ReadMesh(in, b)) return 0;
    const fuzz::MeshImage beforeA = fuzz::Capture(a), beforeB = fuzz::Capture(b);
    const ZtCollisionTree treeA(a), treeB(b);
    const ZtVector shift = in.VectorParam(ZtVector(0, 0, 0));
    const ZtVector axis = in.VectorParam(ZtVector(0, 0, 1));
    const double angle = in.Param(0.0);
    const ZtMatrix placeB = ZtMatrix::s_GetTranslationMatrix(shift) * ZtMatrix::s_GetRotationMatrix(axis, angle);
    ZtMeshPairOptions o;
    o.gapReach = in.Param(2.0);
    // An even byte measures the gap; an odd one skips it.
    o.measureGap = !(in.U8() & 1);
    const ZtMeshPairResult r = ZtMeasureMeshPair(a, treeA, ZtMatrix(), b, treeB, placeB, o);
    if (r.kind != ZtContactKind::None) {
        // NaN fails every comparison, so the negated test rejects NaN as well as negative values,
        // and isinf rejects infinity.
        if (!(r.value >= 0) || std::isinf(r.value)) fuzz::Broken("collision", "the value is not a finite length");
        for (int s = 0; s < 2; ++s) {
            const ZtMesh& m = s == 0 ? a : b;
            // Index 0 is mesh a and index 1 is mesh b; each face must have exactly one depth
            // beside it.
            if (r.faces[s].size() != r.faceDepths[s].size()) fuzz::Broken("collision", "faces and depths differ");
            for (int f : r.faces[s])
                if (!m.IsValidFace(f)) fuzz::Broken("collision", "a contact face the mesh does not have");
        }
    }
    for (int k = 0; k < 4 && a.GetVertexCount(); ++k) {
        // The query point is a vertex of b picked by U16 modulo its count, or a default point when
        // b is empty.
        const double d = ZtSignedDistance(a, treeA, b.GetVertexCount() ? b.GetPos(in.U16() % b.GetVertexCount())
                                                                         : ZtPoint(), in.Param(2.0));
        if (std::isnan(d)) fuzz::Broken("signed distance", "not a number");
    }
    // Byte images are compared, so any change to vertex or face data counts.
    if (fuzz::MeshBytes(a) != beforeA.bytes || fuzz::MeshBytes(b) != beforeB.bytes)
        fuzz::Broken("collision", "a mesh changed");
    return 0;
}
