#pragma once
// The peer of the simplification benchmark: CGAL's edge collapse with the
// Lindstrom-Turk cost and placement, and CGAL's sampled symmetric Hausdorff
// distance for measuring both results. Behind this interface so that CGAL's
// headers stay in one translation unit.
#include <memory>

#include "ZtMesh.h"

class CgalSimplifyPeer
{
public:
    // The mesh as a Surface_mesh; null when it cannot be built.
    static std::unique_ptr<CgalSimplifyPeer> Make(const ZtMesh& mesh);
    virtual ~CgalSimplifyPeer() = default;
    // Edge collapse until the given fraction of the edges is left.
    virtual void Simplify(double edgeRatio) = 0;
    // The mesh as it is now.
    virtual ZtMesh Result() const = 0;
};

// The symmetric Hausdorff distance between two meshes, from points sampled
// uniformly on each (about `samples` per mesh).
double SampledHausdorffDistance(const ZtMesh& a, const ZtMesh& b, int samples);
