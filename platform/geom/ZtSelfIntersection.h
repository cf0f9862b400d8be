#pragma once
// Pairs of faces of one mesh that meet where they should not, and faces
// without area: the intersection part of the mesh checks and of the repair.
//
// What counts (the rule CGAL's self_intersections follows, so that the two
// give the same pairs on a manifold, consistently oriented mesh):
//   - a face whose three corners lie on one line has no area: it is listed as
//     degenerate and takes part in no pair;
//   - two faces on the same three vertices always meet;
//   - two faces sharing an edge meet when they lie in one plane on the same
//     side of that edge (one folded onto the other); otherwise they only touch
//     along the edge, as neighbours do;
//   - two faces sharing one vertex meet when either of them meets the edge of
//     the other opposite the shared vertex;
//   - two faces sharing nothing meet when their triangles have a point in common.
// A pair is an overlap when its two faces lie in one plane (all six corners on
// it), else an intersection. Predicates are exact (CGAL's filtered kernel):
// the answer depends only on the positions, never on rounding.
//
// Candidates come from a grid of the faces' boxes; cells are shared among a
// few threads. The answer does not depend on the thread count. Faces that
// meet at a vertex around which the surface is plainly one sheet (its faces,
// seen along a coordinate axis, turn once round it, every one surely facing
// that way) are known to meet nowhere else without a test: the search reads
// the mesh's topology for that (and builds it when it is missing).
#include <memory>
#include <utility>
#include <vector>

#include "ZtMesh.h"

namespace ztgeom {

struct ZtSelfIntersectionOptions
{
    // Stop at the first pair or degenerate face found (DoesSelfIntersect).
    bool stopAtFirst = false;
    // Threads to share the work; 0: as many as the machine has, at most 8.
    int threads = 0;
};

struct ZtSelfIntersections
{
    // Face pairs, the smaller id first, ascending.
    std::vector<std::pair<int, int>> pairs;
    // Per pair: its faces lie in one plane.
    std::vector<char> overlap;
    // Faces whose corners lie on one line, ascending.
    std::vector<int> degenerate;

    int IntersectionCount() const;
    int OverlapCount() const;
    bool Empty() const { return pairs.empty() && degenerate.empty(); }
    // Every face in a pair or degenerate, ascending, once each.
    std::vector<int> Faces() const;
};

ZtSelfIntersections FindSelfIntersections(const ZtMesh& mesh, const ZtSelfIntersectionOptions& options = {});
// Whether any pair meets or any face has no area.
bool DoesSelfIntersect(const ZtMesh& mesh);
// The same rules for the faces from `first` on only: the pairs with at least
// one face among them (against every face of the mesh) and those of them
// without area. Only the older faces whose boxes reach into the cells of the
// new faces' grid are looked at, so an edit that added a few faces to a large
// mesh checks them in time of the order of the mesh's face count with a
// small constant. One thread.
ZtSelfIntersections FindIntersectionsOfNewFaces(const ZtMesh& mesh, int first, bool stopAtFirst = false);
// The boxes of a mesh's faces in a grid, made once for many checks of a few
// faces against the same mesh: the faces there when it was made, at the
// places they had then.
class ZtFaceIndex
{
public:
    explicit ZtFaceIndex(const ZtMesh& mesh);
    ~ZtFaceIndex();
    ZtFaceIndex(const ZtFaceIndex&) = delete;
    ZtFaceIndex& operator=(const ZtFaceIndex&) = delete;
    struct Impl;
    const Impl& Get() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

// The same for any set of faces (ids in range, each once): the pairs with at
// least one of them, and those of them without area. With an index of the
// mesh, only the faces the index finds near them are looked at, and the
// faces added since; a face moved since must be among `faces`.
ZtSelfIntersections FindIntersectionsOfFaces(const ZtMesh& mesh, const std::vector<int>& faces, bool stopAtFirst = false,
                                             const ZtFaceIndex* index = nullptr);
// Whether the corners of face f lie on one line.
bool IsDegenerateFace(const ZtMesh& mesh, int f);

}  // namespace ztgeom

// The number of intersecting face pairs as CGAL's self_intersections counts
// them (a face without area counts once); -1 when the faces do not make a
// surface the check can take (an edge used three times, faces repeated).
int ZtCountSelfIntersections(const ZtMesh& mesh);
