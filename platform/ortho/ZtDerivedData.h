#pragma once
// Data derived from a mesh's geometry that is computed once and read many
// times (a jaw's parameter data, the crown partition's graph of it), kept
// with the entity it was made from: one value per type, each for the
// geometry stamp it was made for (ZtMesh::GetGeometryStamp). A value of
// another stamp is never handed out, so the entity's data follow its edits
// whoever forgot to drop them, and they go when the entity goes.
//
// The holder knows nothing of the types it keeps: the library that defines a
// type reads and makes it (ZtParameterData.h, the crown graph). Safe from any
// thread at once; a value is made outside the lock, so the data of two jaws
// are made at the same time on two threads. Readers get a shared pointer that
// stays valid after the value is dropped or replaced. A copy of the entity
// starts without data.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

class ZtDerivedData
{
public:
    ZtDerivedData() = default;
    ZtDerivedData(const ZtDerivedData&) {}
    ZtDerivedData& operator=(const ZtDerivedData&) { return *this; }

    // The value of type T made for `stamp`; null when there is none.
    template <class T>
    std::shared_ptr<const T> Find(std::uint64_t stamp) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_values.find(std::type_index(typeid(T)));
        if (it == m_values.end() || it->second.stamp != stamp) return nullptr;
        return std::static_pointer_cast<const T>(it->second.value);
    }
    // The value of type T for `stamp`, made now by `make` when there is none
    // (null when `make` gives none; nothing is kept then).
    template <class T>
    std::shared_ptr<const T> Get(std::uint64_t stamp, const std::function<std::shared_ptr<const T>()>& make)
    {
        if (auto found = Find<T>(stamp)) return found;
        std::shared_ptr<const T> made = make();
        if (made) Keep<T>(stamp, made);
        return made;
    }
    // Keeps `value` as the value of type T for `stamp`, in place of any other.
    template <class T>
    void Keep(std::uint64_t stamp, std::shared_ptr<const T> value)
    {
        Entry gone;  // freed outside the lock
        std::lock_guard<std::mutex> lock(m_mutex);
        Entry& slot = m_values[std::type_index(typeid(T))];
        gone = std::move(slot);
        slot = {stamp, std::move(value)};
    }
    // Drops the value of type T; nothing when there is none.
    template <class T>
    void Drop()
    {
        Take<T>();
    }
    // Drops the value of type T and hands it over (null when there is none),
    // for the caller to let it go where its freeing keeps nobody waiting.
    template <class T>
    std::shared_ptr<const T> Take()
    {
        Entry gone;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_values.find(std::type_index(typeid(T)));
            if (it == m_values.end()) return nullptr;
            gone = std::move(it->second);
            m_values.erase(it);
        }
        return std::static_pointer_cast<const T>(std::move(gone.value));
    }

private:
    struct Entry
    {
        std::uint64_t stamp = 0;
        std::shared_ptr<const void> value;
    };
    mutable std::mutex m_mutex;
    std::map<std::type_index, Entry> m_values;
};
