/*
 * Keeps the manager in a process-wide slot, lists meshes, and gets each listed mesh's tree from
 * the shared tree cache, counting the calls where that cache was not current for the mesh.
 */
#include "ZtOBBTreeMgr.h"

#include <memory>

#include "ZtMeshTree.h"

namespace {
std::unique_ptr<ZtOBBTreeMgr>& Slot()
{
    // The slot is allocated and never freed, so it is never destroyed at exit.
    static auto* s = new std::unique_ptr<ZtOBBTreeMgr>();
    return *s;
}
}  // namespace

ZtOBBTreeMgr& ZtOBBTreeMgr::GetInstance()
{
    auto& s = Slot();
    if (!s) s = std::make_unique<ZtOBBTreeMgr>();
    return *s;
}

void ZtOBBTreeMgr::ResetInstance() { Slot() = std::make_unique<ZtOBBTreeMgr>(); }

ZtOBBTreeMgr::~ZtOBBTreeMgr() = default;

void ZtOBBTreeMgr::Clear() { m_items.clear(); }

void ZtOBBTreeMgr::ReleaseAll()
{
    for (const ZtMesh* mesh : m_items) ZtMeshTreeCache::GetInstance().Remove(mesh);
    m_items.clear();
}

void ZtOBBTreeMgr::AddItem(const ZtMesh* mesh)
{
    if (mesh) GetTree(*mesh);
}

const ZtTriangleTree& ZtOBBTreeMgr::GetTree(const ZtMesh& mesh)
{
    // Only a mesh's first listing watches it, so listing it again does not watch it twice.
    if (m_items.insert(&mesh).second) Watch(mesh);
    ZtMeshTreeCache& trees = ZtMeshTreeCache::GetInstance();
    // Checked before the cache's GetTree, so the count records whether this call had to build or
    // refit.
    if (!trees.IsCurrent(mesh)) ++m_builds;
    return trees.GetTree(mesh);
}
