#pragma once
// The search trees of the collision service (ZtCollisionDetectMgr.h), one per
// mesh. The program lists the meshes it measures (every tooth of the case)
// with Clear and AddItem after their geometry changed; a tree is built only
// for a mesh whose geometry is new since its last tree, so re-listing
// unchanged teeth costs nothing. Process-wide, user-interface thread only.
#include <cstdint>
#include <map>
#include <memory>

#include "ZtCollisionTree.h"

class ZtOBBTreeMgr
{
public:
    static ZtOBBTreeMgr& GetInstance();
    static void ResetInstance();

    // Starts a new list. Trees of meshes that AddItem lists again are kept;
    // the others are dropped at the next Clear.
    void Clear();
    // Drops every tree (a case closes).
    void ReleaseAll();
    // Lists the mesh and makes sure its tree is built on its present geometry.
    void AddItem(const ZtMesh* mesh);
    bool HasItem(const ZtMesh* mesh) const { return m_items.count(mesh) != 0; }
    int GetItemCount() const { return int(m_items.size()); }

    // The tree of the mesh on its present geometry, built (and the mesh
    // listed) when it has none or its geometry changed since.
    const ZtCollisionTree& GetTree(const ZtMesh& mesh);

    // Trees built since the manager was made (tests and benchmarks).
    int GetBuildCount() const { return m_builds; }

private:
    using Trees = std::map<const ZtMesh*, std::unique_ptr<ZtCollisionTree>>;
    Trees m_items;
    Trees m_previous;  // trees of the list before the last Clear
    int m_builds = 0;
};
