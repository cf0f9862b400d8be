#pragma once
// Cutting a mesh in two along a strip spanned by two rows of points: the
// points of the rows, taken pairwise by index, are the rungs of a ladder; its
// quads (rung i, rung i + 1, split into two triangles) form the cutting
// surface. Every face the surface passes through is taken out, and the faces
// left fall apart into pieces (faces joined by an edge). The largest piece
// stays in the mesh ("one"), the others together are the second part ("other").
//
// For a cut the strip has to reach across the mesh: rows picked on the mesh's
// surface are pushed outwards first by the caller.
#include <vector>

#include "ZtMesh.h"
#include "ZtOpResult.h"

struct ZtMeshStripCutOptions
{
    // The rows; rung i joins row1[i] and row2[i]. A last point of the longer
    // row without a partner is left out.
    std::vector<ZtPoint> row1;
    std::vector<ZtPoint> row2;
};

struct ZtMeshStripCutResult : ZtOpResult
{
    int facesCut = 0;   // faces the surface passed through
    int pieces = 0;     // pieces the faces left fell into
    ZtMesh other;       // the second part (every piece but the largest)
    std::vector<int> otherFaceSource;  // where its faces came from (faceSource: the part kept)
};

// Cuts the mesh in place (ZtOpResult.h: on failure it is unchanged).
// InvalidInput with fewer than two rungs, a rung of zero length or a mesh
// without faces; Failed when the surface passes through no face or the mesh
// does not fall into two or more pieces.
ZtMeshStripCutResult ZtMeshStripCut(ZtMesh& mesh, const ZtMeshStripCutOptions& options);
