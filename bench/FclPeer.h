#pragma once
// A peer of the collision benchmark: FCL's bounding-volume hierarchy of one
// mesh (OBB and rectangle-swept-sphere boxes), asked for the distance of two
// placed meshes (BVH against BVH) and for the triangle pairs that touch.
// Behind this interface so that FCL's headers stay in one translation unit.
#include <cstddef>
#include <memory>

#include "ZtMatrix.h"
#include "ZtMesh.h"

class FclPeer
{
public:
    // Builds the hierarchy of the mesh's triangles.
    static std::unique_ptr<FclPeer> Make(const ZtMesh& mesh);
    virtual ~FclPeer() = default;
    // The smallest distance between this mesh placed by `place` and the
    // other at its own place (0 when they meet).
    virtual double Distance(const ZtMatrix& place, const FclPeer& other) const = 0;
    // The triangle pairs of the two that touch or cross, every one listed
    // (FCL's contact query: no depth).
    virtual std::size_t ContactPairs(const ZtMatrix& place, const FclPeer& other) const = 0;
};
