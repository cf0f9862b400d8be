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
// for again, or the mesh dies. GetTree may be called from several threads at
// once for a mesh none of them changes (one builds, the others wait for it);
// the other calls belong to the user-interface thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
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
    // A tree built elsewhere (a worker, on copies of the mesh's positions and
    // faces; ZtTriangleTree::Build) becomes the mesh's tree when it is built
    // for the mesh as it is now; false, and the tree dropped, when the mesh
    // changed since its arrays were taken.
    bool Adopt(const ZtMesh& mesh, std::unique_ptr<ZtTriangleTree> tree);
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
        std::mutex building;  // held while the tree is built or refitted
    };
    mutable std::mutex m_mutex;  // the map (a mesh may die in another thread)
    std::unordered_map<const ZtMesh*, Entry> m_trees;
    std::atomic<int> m_builds{0};
    std::atomic<int> m_refits{0};
    std::atomic<int> m_localRefits{0};
};

// The faces the infinite line passes through, in order along it, with the
// points where it passes: ZtMesh::IntersectMeshWithLine's answer (the same
// faces in the same order), found through the mesh's kept tree instead of
// testing every face.
bool ZtLineMeshHits(const ZtMesh& mesh, const ZtLine& line, std::vector<ZtPoint>& points, std::vector<int>& faces);

// The trees of several meshes built on a worker thread, from copies of their
// positions and faces taken when the build starts: the meshes stay with the
// user-interface thread, which draws and may change them meanwhile. A tree
// goes to ZtMeshTreeCache only when its mesh is unchanged since (Adopt).
class ZtBackgroundTreeBuild
{
public:
    ZtBackgroundTreeBuild() = default;
    // Stops the worker after the tree it is building.
    ~ZtBackgroundTreeBuild();
    ZtBackgroundTreeBuild(const ZtBackgroundTreeBuild&) = delete;
    ZtBackgroundTreeBuild& operator=(const ZtBackgroundTreeBuild&) = delete;

    // Takes the meshes' arrays (on the calling thread) and starts the worker;
    // `finished` is called on the worker once every tree is built (not when
    // stopped). A build already running is stopped first.
    void Start(const std::vector<const ZtMesh*>& meshes, std::function<void()> finished = {});
    // The worker has built every tree.
    bool IsDone() const { return m_done.load(std::memory_order_acquire); }
    // Stops the worker after the tree it is building and waits for it.
    void Stop();
    // Waits until every tree is built.
    void Wait();
    // Hands the trees of the listed meshes (meshes alive now, among those
    // started with) to ZtMeshTreeCache where the mesh is unchanged since
    // Start; waits for the worker first. The number of trees taken.
    int Adopt(const std::vector<const ZtMesh*>& alive);

private:
    struct Job
    {
        const ZtMesh* mesh;
        std::vector<ZtPoint> positions;
        std::vector<ZtTriangle> faces;
        std::uint64_t stamp, faceStamp;
        std::unique_ptr<ZtTriangleTree> tree;
    };
    std::vector<Job> m_jobs;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
};
