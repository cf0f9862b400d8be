#include "ZtMeshTree.h"

#include <algorithm>

namespace {

std::unique_ptr<ZtMeshTreeCache>& Slot()
{
    // Never destroyed: meshes die while the program ends.
    static auto* s = new std::unique_ptr<ZtMeshTreeCache>();
    return *s;
}

// Refitted trees lose quality when the surface moves a lot; rebuilt now and then.
constexpr int kMaxRefits = 32;

// Workers ask for the cache too (the first of them may make it).
std::mutex& SlotMutex()
{
    static auto* m = new std::mutex;
    return *m;
}

// The cache outlives the program's statics, but its builds end with it:
// the last ones started are joined when the program ends (before the
// program's own end checks, such as the thread sanitizer's, which runs after
// every static made before main is gone).
struct JoinBuildsAtExit
{
    ~JoinBuildsAtExit()
    {
        std::lock_guard<std::mutex> lock(SlotMutex());
        if (Slot()) Slot()->WaitForBackgroundBuilds();
    }
} joinBuildsAtExit;

}  // namespace

ZtMeshTreeCache& ZtMeshTreeCache::GetInstance()
{
    {
        std::lock_guard<std::mutex> lock(SlotMutex());
        if (Slot()) return *Slot();
    }
    // Made outside the slot's lock: a new cache registers for mesh deaths,
    // and a mesh dying meanwhile on another thread asks for the cache while
    // it holds the registry (the two locks taken in both orders could
    // deadlock). A cache another thread made first is taken instead.
    auto made = std::make_unique<ZtMeshTreeCache>();
    std::unique_ptr<ZtMeshTreeCache> spare;  // freed outside the lock
    std::lock_guard<std::mutex> lock(SlotMutex());
    if (Slot())
        spare = std::move(made);
    else
        Slot() = std::move(made);
    return *Slot();
}

void ZtMeshTreeCache::ResetInstance()
{
    auto fresh = std::make_unique<ZtMeshTreeCache>();
    std::unique_ptr<ZtMeshTreeCache> old;
    {
        std::lock_guard<std::mutex> lock(SlotMutex());
        old = std::move(Slot());
        Slot() = std::move(fresh);
    }
}

ZtMeshTreeCache::~ZtMeshTreeCache() { WaitForBackgroundBuilds(); }

const ZtTriangleTree& ZtMeshTreeCache::GetTree(const ZtMesh& mesh)
{
    Entry* e;
    bool made = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        e = &m_trees[&mesh];
        if (!e->tree) {
            e->tree = std::make_unique<ZtTriangleTree>();
            made = true;
        }
    }
    if (made) Watch(mesh);
    std::lock_guard<std::mutex> building(e->building);
    ZtTriangleTree& tree = *e->tree;
    if (tree.IsBuiltFor(mesh)) return tree;
    if (tree.HasFacesOf(mesh) && e->refitsSinceBuild < kMaxRefits) {
        tree.Refit(mesh);
        ++e->refitsSinceBuild;
        ++m_refits;
    } else {
        tree.Build(mesh);
        e->refitsSinceBuild = 0;
        ++m_builds;
    }
    return tree;
}

const ZtTriangleTree* ZtMeshTreeCache::ReadyTree(const ZtMesh& mesh)
{
    if (mesh.IsEmpty()) return nullptr;
    std::unique_ptr<ZtTriangleTree> gone;  // freed outside the lock
    bool made = false;
    const ZtTriangleTree* ready = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ReapWorkers();
        Entry& e = m_trees[&mesh];
        if (!e.tree) {
            e.tree = std::make_unique<ZtTriangleTree>();
            made = true;
        }
        // Another thread builds or refits it now (GetTree): not waited for.
        std::unique_lock<std::mutex> building(e.building, std::try_to_lock);
        if (building.owns_lock()) {
            // A finished build: taken when it fits the mesh as it is and no
            // current tree was made meanwhile; dropped otherwise.
            auto it = m_background.find(&mesh);
            if (it != m_background.end() && it->second->done.load(std::memory_order_acquire)) {
                std::shared_ptr<Background> b = it->second;
                m_background.erase(it);
                if (!e.tree->IsBuiltFor(mesh) && b->tree && b->tree->IsBuiltFor(mesh)) {
                    gone = std::move(e.tree);
                    e.tree = std::move(b->tree);
                    e.refitsSinceBuild = 0;
                }
            }
            if (e.tree->IsBuiltFor(mesh)) {
                ready = e.tree.get();
            } else {
                // None under way, or one of older geometry (left to end on
                // its own; its tree is never taken): a build of the mesh as it is.
                it = m_background.find(&mesh);
                if (it == m_background.end() || it->second->stamp != mesh.GetGeometryStamp()) StartBackground(mesh);
            }
        }
    }
    if (made) Watch(mesh);
    return ready;
}

void ZtMeshTreeCache::BuildInBackground(const ZtMesh& mesh) { (void)ReadyTree(mesh); }

const ZtTriangleTree* ZtMeshTreeCache::CurrentTree(const ZtMesh& mesh)
{
    if (mesh.IsEmpty()) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_trees.find(&mesh);
    if (it == m_trees.end() || !it->second.tree) return nullptr;
    std::unique_lock<std::mutex> building(it->second.building, std::try_to_lock);
    if (!building.owns_lock()) return nullptr;
    return it->second.tree->IsBuiltFor(mesh) ? it->second.tree.get() : nullptr;
}

void ZtMeshTreeCache::StartBackground(const ZtMesh& mesh)
{
    auto b = std::make_shared<Background>();
    b->positions = mesh.GetPositions();
    b->faces = mesh.GetTriangles();
    b->stamp = mesh.GetGeometryStamp();
    b->faceStamp = mesh.GetFaceListStamp();
    m_background[&mesh] = b;
    ++m_backgroundBuilds;
    m_workers.emplace_back(std::thread([b] {
        auto tree = std::make_unique<ZtTriangleTree>();
        tree->Build(b->positions, b->faces, b->stamp, b->faceStamp, 1);
        std::vector<ZtPoint>().swap(b->positions);
        std::vector<ZtTriangle>().swap(b->faces);
        b->tree = std::move(tree);
        b->done.store(true, std::memory_order_release);
    }), b);
}

void ZtMeshTreeCache::ReapWorkers()
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->second->done.load(std::memory_order_acquire)) {
            it->first.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void ZtMeshTreeCache::WaitForBackgroundBuilds()
{
    std::vector<std::pair<std::thread, std::shared_ptr<Background>>> workers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        workers.swap(m_workers);
    }
    for (auto& [thread, build] : workers)
        if (thread.joinable()) thread.join();
}

bool ZtMeshTreeCache::Adopt(const ZtMesh& mesh, std::unique_ptr<ZtTriangleTree> tree)
{
    if (!tree || !tree->IsBuiltFor(mesh)) return false;
    std::unique_ptr<ZtTriangleTree> gone;  // freed outside the locks
    bool made = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Entry& e = m_trees[&mesh];
        std::lock_guard<std::mutex> building(e.building);
        // A current tree may be in use: it stays.
        if (e.tree && e.tree->IsBuiltFor(mesh)) return true;
        made = !e.tree;
        gone = std::move(e.tree);
        e.tree = std::move(tree);
        e.refitsSinceBuild = 0;
    }
    if (made) Watch(mesh);
    return true;
}

bool ZtMeshTreeCache::HasTree(const ZtMesh* mesh) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_trees.count(mesh) != 0;
}

bool ZtMeshTreeCache::IsCurrent(const ZtMesh& mesh) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_trees.find(&mesh);
    return it != m_trees.end() && it->second.tree->IsBuiltFor(mesh);
}

void ZtMeshTreeCache::PositionsMoved(const ZtMesh& mesh, const std::vector<int>& faces)
{
    ZtTriangleTree* tree = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_trees.find(&mesh);
        if (it != m_trees.end()) tree = it->second.tree.get();
    }
    if (!tree || !tree->HasFacesOf(mesh)) return;
    tree->RefitFaces(mesh, faces);
    ++m_localRefits;
}

void ZtMeshTreeCache::Remove(const ZtMesh* mesh)
{
    std::unique_ptr<ZtTriangleTree> gone;  // freed outside the lock
    std::lock_guard<std::mutex> lock(m_mutex);
    // A build under way for it ends on its own; its tree is never taken.
    m_background.erase(mesh);
    const auto it = m_trees.find(mesh);
    if (it == m_trees.end()) return;
    gone = std::move(it->second.tree);
    m_trees.erase(it);
}

void ZtMeshTreeCache::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_background.clear();
    m_trees.clear();
}

int ZtMeshTreeCache::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_trees.size());
}

bool ZtLineMeshHits(const ZtMesh& mesh, const ZtLine& line, std::vector<ZtPoint>& points, std::vector<int>& faces)
{
    points.clear();
    faces.clear();
    if (mesh.IsEmpty()) return false;
    // Without a current tree every face is tested (the same answer).
    const ZtTriangleTree* tree = ZtMeshTreeCache::GetInstance().CurrentTree(mesh);
    if (!tree) return mesh.IntersectMeshWithLine(line, points, faces);
    for (const ZtTriangleTree::LineHit& h : tree->AllHits(mesh, line)) {
        points.push_back(line.Evaluate(h.t));
        faces.push_back(h.face);
    }
    return !faces.empty();
}

ZtBackgroundTreeBuild::~ZtBackgroundTreeBuild() { Stop(); }

ZtBackgroundTreeBuild::Arrays::Arrays() = default;
ZtBackgroundTreeBuild::Arrays::~Arrays() = default;
ZtBackgroundTreeBuild::Arrays::Arrays(Arrays&&) noexcept = default;
ZtBackgroundTreeBuild::Arrays& ZtBackgroundTreeBuild::Arrays::operator=(Arrays&&) noexcept = default;

ZtBackgroundTreeBuild::Arrays ZtBackgroundTreeBuild::TakeArrays(const std::vector<const ZtMesh*>& meshes)
{
    Arrays out;
    for (const ZtMesh* m : meshes)
        if (m)
            out.m_jobs.push_back({m, m->GetPositions(), m->GetTriangles(), m->GetGeometryStamp(), m->GetFaceListStamp(), {}});
    return out;
}

void ZtBackgroundTreeBuild::Start(const std::vector<const ZtMesh*>& meshes, std::function<void()> finished)
{
    Start(meshes, Arrays(), std::move(finished));
}

void ZtBackgroundTreeBuild::Start(const std::vector<const ZtMesh*>& meshes, Arrays ahead, std::function<void()> finished)
{
    Stop();
    m_jobs.clear();
    m_stop = false;
    m_done = false;
    for (const ZtMesh* m : meshes) {
        if (!m) continue;
        const auto taken = std::find_if(ahead.m_jobs.begin(), ahead.m_jobs.end(), [m](const Job& j) {
            return j.mesh == m && j.stamp == m->GetGeometryStamp() && j.faceStamp == m->GetFaceListStamp();
        });
        if (taken != ahead.m_jobs.end())
            m_jobs.push_back(std::move(*taken));
        else
            m_jobs.push_back({m, m->GetPositions(), m->GetTriangles(), m->GetGeometryStamp(), m->GetFaceListStamp(), {}});
    }
    m_thread = std::thread([this, finished = std::move(finished)] {
        // The meshes side by side, each tree on one thread.
        const int n = int(m_jobs.size());
        const int threads = std::min(n, std::min(8, std::max(1, int(std::thread::hardware_concurrency()))));
        std::atomic<int> next{0};
        const auto work = [&] {
            for (int i = next++; i < n && !m_stop; i = next++) {
                Job& j = m_jobs[size_t(i)];
                auto tree = std::make_unique<ZtTriangleTree>();
                tree->Build(j.positions, j.faces, j.stamp, j.faceStamp, 1);
                j.tree = std::move(tree);
                std::vector<ZtPoint>().swap(j.positions);
                std::vector<ZtTriangle>().swap(j.faces);
            }
        };
        std::vector<std::thread> pool;
        for (int t = 1; t < threads; ++t) pool.emplace_back(work);
        work();
        for (auto& th : pool) th.join();
        if (m_stop) return;
        m_done.store(true, std::memory_order_release);
        if (finished) finished();
    });
}

void ZtBackgroundTreeBuild::Stop()
{
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

void ZtBackgroundTreeBuild::Wait()
{
    if (m_thread.joinable()) m_thread.join();
}

int ZtBackgroundTreeBuild::Adopt(const std::vector<const ZtMesh*>& alive)
{
    Wait();
    if (!IsDone()) return 0;
    int taken = 0;
    for (Job& j : m_jobs)
        if (j.tree && std::find(alive.begin(), alive.end(), j.mesh) != alive.end())
            taken += ZtMeshTreeCache::GetInstance().Adopt(*j.mesh, std::move(j.tree)) ? 1 : 0;
    m_jobs.clear();
    return taken;
}
