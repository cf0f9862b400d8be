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
//
// The user-interface thread never waits for a tree: ReadyTree gives the tree
// when it is built for the mesh as it is, and otherwise starts building it on
// a worker (from copies of the mesh's arrays, so that the mesh stays free to
// be drawn and changed) and answers null; the caller then answers without a
// tree (ZtTriangleTree::IntersectBruteForce gives the same hit), and a later
// call takes the finished tree up when the mesh has not changed since.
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
    // The tree of the mesh as it is now when one is ready, without waiting;
    // null otherwise (a build on a worker is under way).
    const ZtTriangleTree* ReadyTree(const ZtMesh& mesh);
    // The kept tree when it is current and no one builds or refits it now;
    // null otherwise. Starts nothing and keeps nothing: safe from a worker
    // that reads a mesh no thread changes meanwhile (a tree handed out
    // stays as it is until the mesh changes).
    const ZtTriangleTree* CurrentTree(const ZtMesh& mesh);
    // Starts building the mesh's tree on a worker unless a current one is
    // kept or being built (after the mesh came or changed).
    void BuildInBackground(const ZtMesh& mesh);
    // Waits until no build started by ReadyTree or BuildInBackground runs.
    void WaitForBackgroundBuilds();
    // Builds started on workers (tests, benchmarks).
    int BackgroundBuildCount() const { return m_backgroundBuilds; }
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
    // A tree built on a worker from copies of a mesh's arrays.
    struct Background
    {
        std::vector<ZtPoint> positions;
        std::vector<ZtTriangle> faces;
        std::uint64_t stamp = 0, faceStamp = 0;
        std::unique_ptr<ZtTriangleTree> tree;
        std::atomic<bool> done{false};
    };
    // Starts a worker for the mesh (m_mutex held).
    void StartBackground(const ZtMesh& mesh);
    // Joins the workers that have ended (m_mutex held).
    void ReapWorkers();
    mutable std::mutex m_mutex;  // the map (a mesh may die in another thread)
    std::unordered_map<const ZtMesh*, Entry> m_trees;
    std::unordered_map<const ZtMesh*, std::shared_ptr<Background>> m_background;
    std::vector<std::pair<std::thread, std::shared_ptr<Background>>> m_workers;
    std::atomic<int> m_backgroundBuilds{0};
    std::atomic<int> m_builds{0};
    std::atomic<int> m_refits{0};
    std::atomic<int> m_localRefits{0};
};

// The faces the infinite line passes through, in order along it, with the
// points where it passes: ZtMesh::IntersectMeshWithLine's answer (the same
// faces in the same order), found through the mesh's kept tree instead of
// testing every face when the tree is current (CurrentTree). It starts no
// build: one line costs less than a tree, and the headless commands call it
// from workers on meshes of their own.
bool ZtLineMeshHits(const ZtMesh& mesh, const ZtLine& line, std::vector<ZtPoint>& points, std::vector<int>& faces);

// The trees of several meshes built on a worker thread, from copies of their
// positions and faces taken when the build starts: the meshes stay with the
// user-interface thread, which draws and may change them meanwhile. A tree
// goes to ZtMeshTreeCache only when its mesh is unchanged since (Adopt).
class ZtBackgroundTreeBuild
{
    struct Job;

public:
    // The meshes' arrays as a build takes them, taken ahead on a thread that
    // may read the meshes then (the loader of a case, before the case is
    // shown), so that Start copies nothing of them on the user-interface
    // thread.
    class Arrays
    {
        friend class ZtBackgroundTreeBuild;
        std::vector<Job> m_jobs;

    public:
        Arrays();
        ~Arrays();
        Arrays(Arrays&&) noexcept;
        Arrays& operator=(Arrays&&) noexcept;
    };
    static Arrays TakeArrays(const std::vector<const ZtMesh*>& meshes);

    ZtBackgroundTreeBuild() = default;
    // Stops the worker after the tree it is building.
    ~ZtBackgroundTreeBuild();
    ZtBackgroundTreeBuild(const ZtBackgroundTreeBuild&) = delete;
    ZtBackgroundTreeBuild& operator=(const ZtBackgroundTreeBuild&) = delete;

    // Takes the meshes' arrays (on the calling thread) and starts the worker;
    // `finished` is called on the worker once every tree is built (not when
    // stopped). A build already running is stopped first.
    void Start(const std::vector<const ZtMesh*>& meshes, std::function<void()> finished = {});
    // The same with the arrays taken ahead: those of a mesh unchanged since
    // (the same geometry and face-list stamps) are used as they are, the
    // others taken now.
    void Start(const std::vector<const ZtMesh*>& meshes, Arrays ahead, std::function<void()> finished = {});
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
