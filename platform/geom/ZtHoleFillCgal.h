#pragma once
// CGAL's hole filling on one hole of a mesh: the hole and the faces within
// a few rings of it are copied into a Surface_mesh, CGAL triangulates the
// hole (Liepa's method over a Delaunay search space), refines the patch to
// the density around it and, when asked, fairs it; the new faces and
// vertices come back in the mesh's numbering. The mesh is not changed
// (ZtOpResult.h's convention: options in, a result with its log line out).
#include <string>
#include <vector>

#include "ZtMesh.h"
#include "ZtOpResult.h"

struct ZtCgalHoleFillOptions
{
    // The hole's vertex ids in boundary order (either direction), each
    // consecutive pair (and the last with the first) a boundary edge.
    std::vector<int> hole;
    bool fair = true;          // fair the patch (else triangulate and refine only)
    ZtCancelCheck cancelled;   // asked between the steps
};

struct ZtCgalHoleFillResult : ZtOpResult
{
    // Positions of the vertices the patch adds; the k-th has the id
    // mesh.GetVertexCount() + k in `faces`.
    std::vector<ZtPoint> newPoints;
    // The patch's faces, oriented as the mesh around the hole.
    std::vector<ZtTriangle> faces;
};

// Failed (nothing in the patch, the reason in `log`) when CGAL finds no
// triangulation or the hole cannot be copied (a non-manifold neighbourhood),
// when the hole's neighbourhood has a face without area (CGAL's fairing
// would place vertices at no finite position), when the work would pass its
// bounds (steps of the triangulation, faces of the refinement, vertices of
// the fairing: the time is a function of the hole), or when `cancelled`
// answers true between its steps.
ZtCgalHoleFillResult ZtCgalFillHole(const ZtMesh& mesh, const ZtCgalHoleFillOptions& options);
