#pragma once
// The one notice when a mesh dies.
//
// Data derived from a mesh are kept by the caches that use them (search
// trees, path graphs, per-jaw parameters, GPU buffers, ...), each keyed by
// the mesh's address and checked by its geometry stamp where they are used
// (ZtMesh::GetGeometryStamp): a mesh that changed is never answered from data
// of its old geometry, whoever forgot to tell. What the stamp cannot tell is
// that a mesh is gone; so a cache that keeps something of a mesh watches it,
// and a watched mesh tells every listener from its destructor, before its
// address can be given to another mesh. The listener lets go of the mesh's
// entries (and nothing of the mesh may be read any more).
//
// A mesh is watched from the first Watch on it to its death; a copy or a move
// makes a mesh that is not watched (it has another address). Listeners are
// told in the thread that destroys the mesh, one after another. A listener
// registers when it is made and leaves when it is destroyed; one that leaves
// while a notice runs is not told any more.
class ZtMesh;

class ZtMeshDeathListener
{
public:
    ZtMeshDeathListener(const ZtMeshDeathListener&) = delete;
    ZtMeshDeathListener& operator=(const ZtMeshDeathListener&) = delete;

    // The mesh is dying: forget its address.
    virtual void OnMeshDeath(const ZtMesh* mesh) = 0;

    // Tells every listener that the mesh dies (ZtMesh's destructor, for a
    // watched mesh).
    static void NotifyDeath(const ZtMesh* mesh);
    // From now on the mesh tells of its death.
    static void Watch(const ZtMesh& mesh);

protected:
    ZtMeshDeathListener();
    virtual ~ZtMeshDeathListener();
};
