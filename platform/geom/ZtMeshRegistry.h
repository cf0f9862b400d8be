#pragma once
// A thread-safe map from a mesh's address to shared, per-mesh data: the base
// of the process-wide per-mesh services (shortest paths, parameter data),
// which add AddItem and their queries. Readers get a shared pointer that
// stays valid after the entry is replaced or removed.
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

class ZtMesh;

template <class T>
class ZtMeshRegistry
{
public:
    // Forgets the mesh's entry; nothing when there is none.
    void RemoveItem(const ZtMesh* mesh)
    {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        m_items.erase(mesh);
    }
    bool IsMeshInMap(const ZtMesh* mesh) const
    {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        return m_items.count(mesh) != 0;
    }
    // Forgets every entry.
    void Clear()
    {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        m_items.clear();
    }
    int GetItemCount() const
    {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        return int(m_items.size());
    }

protected:
    ZtMeshRegistry() = default;
    void Set(const ZtMesh* mesh, std::shared_ptr<T> item)
    {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        m_items[mesh] = std::move(item);
    }
    // The mesh's entry, or null.
    std::shared_ptr<T> Get(const ZtMesh* mesh) const
    {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        const auto it = m_items.find(mesh);
        return it == m_items.end() ? nullptr : it->second;
    }

private:
    mutable std::shared_mutex m_mutex;
    std::unordered_map<const ZtMesh*, std::shared_ptr<T>> m_items;
};
