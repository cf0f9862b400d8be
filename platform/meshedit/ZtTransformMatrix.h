#pragma once
// Display transforms: a mesh shown moved by a rigid transform while a page
// works (the skull page shows the jaws moved onto the skull), and put back
// exactly where it was when its transform is removed.
//
// The mesh itself is moved, so that drawing, picking and the positions a page
// reads all see it where it is shown; the positions it had before its first
// Update are kept and given back by Remove, bit for bit. Every change goes
// through the one refresh (ZtRefreshMesh). User-interface thread only; a mesh
// deleted while it has a transform takes it along (ZtMeshDeath.h).
#include "ZtMatrix.h"
#include "ZtMesh.h"

class ZtTransformMatrix
{
public:
    // Shows the mesh moved by `m` (4 x 4) from where it was before its first
    // Update. `refresh` false leaves the refresh to the caller.
    static void Update(ZtMesh* mesh, const ZtMatrix& m, bool refresh = true);
    // Puts the mesh back where it was before its first Update; false when it
    // had no transform.
    static bool Remove(ZtMesh* mesh);
    // The transform the mesh is shown with; null for none.
    static const ZtMatrix* Get(const ZtMesh* mesh);
    // Forgets every transform without touching the meshes (tests).
    static void Clear();
};
