#pragma once
// CGAL's isotropic remeshing of a whole mesh: every edge brought near one
// length by splits, collapses, flips and tangential relaxation, the surface
// kept where it was. The mesh is copied into a Surface_mesh as a polygon soup
// (places where more than two faces meet an edge, or faces meet at one vertex
// only, are parted first, as a Surface_mesh cannot hold them); the open
// borders are split to the target length and kept in place. The mesh is not
// changed (ZtOpResult.h's convention).
#include "ZtMesh.h"
#include "ZtOpResult.h"

struct ZtIsotropicRemeshOptions
{
    double targetEdge = 0;  // mm; 0: the mesh's mean edge length
    int iterations = 3;
};

struct ZtIsotropicRemeshResult : ZtOpResult
{
    ZtMesh mesh;  // the remeshed surface
};

// Failed when the mesh has no face, the target is not a positive length or
// CGAL cannot make a surface of the faces.
ZtIsotropicRemeshResult ZtIsotropicRemesh(const ZtMesh& mesh, const ZtIsotropicRemeshOptions& options = {});
