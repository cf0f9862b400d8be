#pragma once
// The collision service's list of the meshes it measures (every tooth of the
// case; ZtCollisionDetectMgr.h), over the one search tree per mesh
// (ZtMeshTree.h). The program lists the meshes with Clear and AddItem after
// their geometry changed; a tree is made or refitted only for a mesh whose
// geometry is new since its last tree, so re-listing unchanged teeth costs
// nothing. A mesh that dies leaves the list. Process-wide, user-interface
// thread only.
#include <set>

#include "ZtMeshDeath.h"
#include "ZtTriangleTree.h"

class ZtOBBTreeMgr : public ZtMeshDeathListener
{
public:
    static ZtOBBTreeMgr& GetInstance();
    static void ResetInstance();
    ~ZtOBBTreeMgr() override;

    // Starts a new list (the trees stay with their meshes).
    void Clear();
    // Empties the list and drops the listed meshes' trees (a case closes).
    void ReleaseAll();
    // Lists the mesh and makes sure its tree is on its present geometry.
    void AddItem(const ZtMesh* mesh);
    bool HasItem(const ZtMesh* mesh) const { return m_items.count(mesh) != 0; }
    int GetItemCount() const { return int(m_items.size()); }

    // The tree of the mesh on its present geometry (the mesh is listed).
    const ZtTriangleTree& GetTree(const ZtMesh& mesh);

    // Trees made or refitted through the manager since it was made (tests
    // and benchmarks).
    int GetBuildCount() const { return m_builds; }

    void OnMeshDeath(const ZtMesh* mesh) override { m_items.erase(mesh); }

private:
    std::set<const ZtMesh*> m_items;
    int m_builds = 0;
};
