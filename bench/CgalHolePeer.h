#pragma once
// The peer of the hole-filling benchmark: CGAL's triangulate_refine_and_fair_hole
// on a Surface_mesh copy of the jaw. Kept behind this interface so that CGAL's
// headers stay in one translation unit.
#include <memory>

#include "ZtMesh.h"

class CgalHolePeer
{
public:
    // The mesh copied into a Surface_mesh (same vertex ids); null when a face
    // cannot be taken (a non-manifold edge).
    static std::unique_ptr<CgalHolePeer> Make(const ZtMesh& mesh);
    virtual ~CgalHolePeer() = default;
    // Puts the working copy back to the mesh as made (not part of a fill).
    virtual void Reset() = 0;
    // Fills the hole whose border runs through the boundary edge a-b of the
    // working copy; false when CGAL found no fill.
    virtual bool Fill(int a, int b) = 0;
    // Of the last fill: its faces, and the pairs of its faces that share an
    // edge and face against each other (folds).
    virtual int FacesAdded() const = 0;
    virtual int Folds() const = 0;
};
