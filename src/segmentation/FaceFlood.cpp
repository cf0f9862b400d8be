/*
 * Splits the faces marked in `inSet` into pieces, each flooded from its lowest-numbered face not
 * yet seen and kept to faces in the set.
 */
#include "internal/FaceFlood.h"

namespace ztseg::internal {

std::vector<std::vector<int>> FacePieces(const ZtMesh& mesh, const std::vector<char>& inSet)
{
    std::vector<std::vector<int>> out;
    std::vector<char> seen(inSet.size(), 0);
    for (size_t f = 0; f < inSet.size(); ++f) {
        if (!inSet[f] || seen[f]) continue;
        // `seen` is shared across floods, so a face already reached starts no piece of its own.
        out.push_back(FloodFaces(mesh, {int(f)}, seen, [&](int, int, int g) { return inSet[size_t(g)] != 0; }));
    }
    return out;
}

}  // namespace ztseg::internal
