#pragma once
// The search trees of the meshes of the case, one per mesh, shared by every
// user: picking in the view, the collision service (ZtOBBTreeMgr), the
// brushes. Keyed by the mesh and checked by its stamps where a tree is asked
// for (ZtMesh::GetGeometryStamp): a tree made on other geometry is never
// handed out; after vertices moved (the same face list) it is refitted, after
// the faces changed made anew. A mesh's tree goes when the mesh dies
// (ZtMeshDeath.h).
//
// A tree handed out stays valid until the mesh changes and the tree is asked
// for again, or the mesh dies. User-interface thread (the trees of a call
// may be read by its workers meanwhile).
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "ZtMeshDeath.h"
#include "ZtTriangleTree.h"

class ZtMeshTreeCache : public ZtMeshDeathListener
{
public:
    static ZtMeshTreeCache& GetInstance();
    static void ResetInstance();
    ~ZtMeshTreeCache() override;

    // The tree of the mesh as it is now.
    const ZtTriangleTree& GetTree(const ZtMesh& mesh);
    // A tree is kept for the mesh (current or not).
    bool HasTree(const ZtMesh* mesh) const;
    // The kept tree is built on the mesh's present geometry.
    bool IsCurrent(const ZtMesh& mesh) const;
    // A local edit moved the vertices of the listed faces only, and nothing
    // else changed since the tree was last brought up to date: only the
    // boxes above those faces are refitted (a brush step costs its own size,
    // not the mesh's). Without a tree on the mesh's face list nothing happens
    // here; the next GetTree refits or builds.
    void PositionsMoved(const ZtMesh& mesh, const std::vector<int>& faces);
    void Remove(const ZtMesh* mesh);
    void Clear();
    int Size() const;

    // Trees built, refitted whole and refitted locally (tests, benchmarks).
    int BuildCount() const { return m_builds; }
    int RefitCount() const { return m_refits; }
    int LocalRefitCount() const { return m_localRefits; }

    void OnMeshDeath(const ZtMesh* mesh) override { Remove(mesh); }

private:
    struct Entry
    {
        std::unique_ptr<ZtTriangleTree> tree;
        int refitsSinceBuild = 0;
    };
    mutable std::mutex m_mutex;  // the map (a mesh may die in another thread)
    std::unordered_map<const ZtMesh*, Entry> m_trees;
    int m_builds = 0;
    int m_refits = 0;
    int m_localRefits = 0;
};
