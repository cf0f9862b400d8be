#pragma once
// What the renderer keeps per mesh apart from the GPU: a revision number that
// changes whenever the mesh changed, and the mesh's picking tree.
//
// A mesh tells of a change through its vertex-buffer flag (SetUpdateVBO), which
// every edit through the mesh sets; Sync takes the flag (clears it) and gives
// the mesh a new revision. A change of the vertex or face count counts as a
// change too, also without the flag. The GPU buffers (ZtVBOHandleMgr) and the
// picking trees follow the revision, so a mesh is uploaded and its tree
// rebuilt once per change, not once per frame or pick.
//
// Keys are mesh addresses: whoever deletes a mesh that was drawn or picked
// tells the cache (Remove, done by ZtVBOHandleMgr::RemoveMesh). A new mesh
// carries the flag, so one made at a freed address is taken as changed.
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ZtMeshBVH.h"

class ZtMeshCache
{
public:
    static ZtMeshCache& GetInstance();
    static void ResetInstance();

    // Takes the mesh's change flag; the present revision (never 0).
    std::uint64_t Sync(ZtMesh& mesh);
    // The revision last given, 0 for a mesh never synced.
    std::uint64_t Revision(const ZtMesh* mesh) const;
    // The picking tree of the mesh as it is now (synced, refitted or rebuilt when needed).
    const ZtMeshBVH& GetBVH(ZtMesh& mesh);
    bool HasBVH(const ZtMesh* mesh) const;
    // A local edit moved vertices of the listed faces only, and nothing else
    // changed since the mesh was last synced: the mesh takes a new revision
    // at once and its tree, when current before, refits just those faces
    // (a brush step costs its own size, not the mesh's). Otherwise nothing
    // happens here and the next pick refits or rebuilds.
    void PositionsMoved(ZtMesh& mesh, const std::vector<int>& faces);
    // The mesh changed in a way the cache may not see from its flag alone:
    // its tree is refitted or rebuilt at the next pick.
    void Stale(const ZtMesh* mesh);
    void Remove(const ZtMesh* mesh);
    void Clear();
    int Size() const { return int(m_entries.size()); }

    // How many trees were built and refitted (tests, benchmarks).
    int BuildCount() const { return m_builds; }
    int RefitCount() const { return m_refits; }
    int LocalRefitCount() const { return m_localRefits; }

private:
    struct Entry
    {
        std::uint64_t revision = 0;
        int vertices = -1, faces = -1;
        std::unique_ptr<ZtMeshBVH> bvh;
        std::uint64_t bvhRevision = 0;
        int refitsSinceBuild = 0;
    };
    std::unordered_map<const ZtMesh*, Entry> m_entries;
    std::uint64_t m_next = 0;
    int m_builds = 0;
    int m_refits = 0;
    int m_localRefits = 0;
};
