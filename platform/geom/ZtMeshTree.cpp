#include "ZtMeshTree.h"

namespace {

std::unique_ptr<ZtMeshTreeCache>& Slot()
{
    // Never destroyed: meshes die while the program ends.
    static auto* s = new std::unique_ptr<ZtMeshTreeCache>();
    return *s;
}

// Refitted trees lose quality when the surface moves a lot; rebuilt now and then.
constexpr int kMaxRefits = 32;

}  // namespace

ZtMeshTreeCache& ZtMeshTreeCache::GetInstance()
{
    auto& s = Slot();
    if (!s) s = std::make_unique<ZtMeshTreeCache>();
    return *s;
}

void ZtMeshTreeCache::ResetInstance() { Slot() = std::make_unique<ZtMeshTreeCache>(); }

ZtMeshTreeCache::~ZtMeshTreeCache() = default;

const ZtTriangleTree& ZtMeshTreeCache::GetTree(const ZtMesh& mesh)
{
    Entry* e;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        e = &m_trees[&mesh];
    }
    if (!e->tree) {
        e->tree = std::make_unique<ZtTriangleTree>();
        Watch(mesh);
    }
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
    const auto it = m_trees.find(mesh);
    if (it == m_trees.end()) return;
    gone = std::move(it->second.tree);
    m_trees.erase(it);
}

void ZtMeshTreeCache::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_trees.clear();
}

int ZtMeshTreeCache::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_trees.size());
}
