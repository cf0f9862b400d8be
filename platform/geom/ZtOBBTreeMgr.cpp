#include "ZtOBBTreeMgr.h"

namespace {
std::unique_ptr<ZtOBBTreeMgr>& Slot()
{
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

void ZtOBBTreeMgr::Clear()
{
    m_previous = std::move(m_items);
    m_items.clear();
}

void ZtOBBTreeMgr::ReleaseAll()
{
    m_items.clear();
    m_previous.clear();
}

void ZtOBBTreeMgr::AddItem(const ZtMesh* mesh)
{
    if (mesh) GetTree(*mesh);
}

const ZtCollisionTree& ZtOBBTreeMgr::GetTree(const ZtMesh& mesh)
{
    auto it = m_items.find(&mesh);
    if (it == m_items.end()) {
        auto prev = m_previous.find(&mesh);
        std::unique_ptr<ZtCollisionTree> tree;
        if (prev != m_previous.end()) {
            tree = std::move(prev->second);
            m_previous.erase(prev);
        } else {
            tree = std::make_unique<ZtCollisionTree>();
        }
        it = m_items.emplace(&mesh, std::move(tree)).first;
    }
    if (!it->second->IsBuiltFor(mesh)) {
        it->second->Build(mesh);
        ++m_builds;
    }
    return *it->second;
}
