#pragma once
// A thread-safe registry of shared, per-mesh data: the base of the
// process-wide per-mesh services (shortest paths, parameter data), which add
// AddItem and their queries.
//
// An entry is keyed by the mesh and the geometry stamp it was made for
// (ZtMesh::GetGeometryStamp), and checked where it is used: once the mesh
// changed, its entry is made again at its next use from the mesh as it is
// then, so a registered mesh is never answered from its old geometry, whoever
// forgot to tell the registry. A mesh stays registered through its changes
// until RemoveItem, Clear or its death (ZtMeshDeath.h).
//
// Readers get a shared pointer that stays valid after the entry is replaced
// or removed. Entries are made outside the registry's lock, so two meshes
// are made at the same time on two threads.
#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <unordered_map>

#include "ZtMesh.h"
#include "ZtMeshDeath.h"

template <class T>
class ZtMeshRegistry : public ZtMeshDeathListener
{
public:
    // Forgets the mesh's entry; nothing when there is none.
    void RemoveItem(const ZtMesh* mesh)
    {
        Item gone;  // freed outside the lock
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        const auto it = m_items.find(mesh);
        if (it == m_items.end()) return;
        gone = std::move(it->second);
        m_items.erase(it);
    }
    // The mesh is registered (its entry is remade at its next use when the
    // mesh changed since).
    bool IsMeshInMap(const ZtMesh* mesh) const
    {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        return m_items.count(mesh) != 0;
    }
    // Forgets every entry.
    void Clear()
    {
        std::unordered_map<const ZtMesh*, Item> gone;
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        gone.swap(m_items);
    }
    int GetItemCount() const
    {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        return int(m_items.size());
    }
    // The mesh's entry is made for its present geometry.
    bool IsCurrent(const ZtMesh* mesh) const
    {
        if (!mesh) return false;
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        const auto it = m_items.find(mesh);
        return it != m_items.end() && it->second.stamp == mesh->GetGeometryStamp();
    }
    // Entries made (tests): at AddItem and again after a change.
    int GetMakeCount() const { return m_makes; }

    void OnMeshDeath(const ZtMesh* mesh) override { RemoveItem(mesh); }

protected:
    ZtMeshRegistry() = default;
    ~ZtMeshRegistry() override = default;

    // Registers the mesh with an entry made now from it (outside the lock).
    template <class Make>
    void Add(const ZtMesh& mesh, Make make)
    {
        const std::uint64_t stamp = mesh.GetGeometryStamp();
        std::shared_ptr<const T> item = make(mesh);
        ++m_makes;
        Item gone;
        {
            std::unique_lock<std::shared_mutex> lock(m_mutex);
            Item& slot = m_items[&mesh];
            gone = std::move(slot);
            slot = {stamp, std::move(item)};
        }
        Watch(mesh);
    }
    // The mesh's entry for its present geometry, made again first when the
    // mesh changed since it was made; null when the mesh is not registered.
    template <class Make>
    std::shared_ptr<const T> Get(const ZtMesh* mesh, Make make) const
    {
        if (!mesh) return nullptr;
        const std::uint64_t stamp = mesh->GetGeometryStamp();
        {
            std::shared_lock<std::shared_mutex> lock(m_mutex);
            const auto it = m_items.find(mesh);
            if (it == m_items.end()) return nullptr;
            if (it->second.stamp == stamp) return it->second.item;
        }
        std::shared_ptr<const T> item = make(*mesh);
        ++m_makes;
        Item gone;
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        const auto it = m_items.find(mesh);
        // Removed meanwhile: the caller still gets its answer.
        if (it != m_items.end()) {
            gone = std::move(it->second);
            it->second = {stamp, item};
        }
        return item;
    }

private:
    struct Item
    {
        std::uint64_t stamp = 0;
        std::shared_ptr<const T> item;
    };
    mutable std::shared_mutex m_mutex;
    mutable std::unordered_map<const ZtMesh*, Item> m_items;
    mutable std::atomic<int> m_makes{0};
};
