// The repair of the adjacent regions of two neighbouring crowns, on hostile
// crown pairs, borders and distances: both change, or neither.
#include "MeshOpFuzz.h"
#include "ZtAdjacentRegion.h"

namespace {

// An input is dropped with 0 when either crown's mesh has a position that is not finite.
void ReadBorder(fuzz::Reader& in, std::vector<int>& border)
{
    // Up to 11 ids, each a u16 minus 4, so they run from -4 to 65531: negative ones and ones past
    // the mesh.
    const int n = in.U8() % 12;
    for (int k = 0; k < n; ++k) border.push_back(int(in.U16()) - 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Reader in = fuzz::Begin(data, size);
    ZtMesh first, second;
    if (!fuzz::ReadMesh(in, first) || !fuzz::ReadMesh(in, second)) return 0;
    ZtAdjacentRegionOptions o;
    // Bit 0 gives the first crown a border and bit 1 the second; for example, mode 3 reads both.
    const int mode = in.U8();
    if (mode & 1) ReadBorder(in, o.firstBorder);
    if (mode & 2) ReadBorder(in, o.secondBorder);
    o.contactDistance = in.Param(0.2);
    o.separation = in.Param(0.05);
    o.rowSpacing = in.Param(0.5);
    const fuzz::MeshImage beforeFirst = fuzz::Capture(first), beforeSecond = fuzz::Capture(second);
    const ZtAdjacentRegionResult r = ZtCreateAdjacentRegion(first, second, o);
    // Success counts as a face change of each crown and failure as no change, so CheckOp fails
    // unless both crowns change or neither does.
    ZtOpResult each = r;
    each.changes = r.IsOk() ? ZT_MESH_FACES : ZT_MESH_UNCHANGED;
    fuzz::CheckOp("adjacent repair (first crown)", beforeFirst, first, each);
    fuzz::CheckOp("adjacent repair (second crown)", beforeSecond, second, each);
    return 0;
}
