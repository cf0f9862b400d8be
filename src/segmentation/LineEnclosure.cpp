#include "internal/LineEnclosure.h"

#include "CrownFill.h"

namespace ztseg::internal {

namespace {
// The crown's faces per face of gum its line may enclose.
constexpr int kGumShare = 50;
}  // namespace

LineEnclosure CheckLineEncloses(const ZtMesh& jaw, const std::vector<int>& line, int inside,
                                const std::vector<int>& owner, int tooth)
{
    LineEnclosure out;
    for (int o : owner) out.crown += o == tooth;
    if (line.size() < 3 || !jaw.IsValidVtx(inside) || owner.size() != size_t(jaw.GetFaceCount())) return out;
    const std::vector<int> fill = FillCrownFaces(jaw, inside, line, kCrownBarrier);
    out.fill = int(fill.size());
    for (int f : fill) {
        const int o = owner[size_t(f)];
        if (o == tooth) continue;
        if (o >= 0)
            ++out.otherCrowns;
        else
            ++out.gum;
    }
    // A few faces of gum the line encloses beside its crown (where the line
    // pinches a face between two of its runs) cut with it harmlessly; a
    // neighbour's face would be cut twice.
    out.closes = !fill.empty() && out.otherCrowns == 0 && out.gum * kGumShare <= out.crown;
    return out;
}

}  // namespace ztseg::internal
