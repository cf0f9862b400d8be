/*
 * Backs the string, image and menu registries with one mutex-guarded map each, created on first
 * use through a function-local static. Registering an id again replaces its value. Lookups copy
 * the value out while holding the lock, so a caller never keeps a reference into a map that
 * another thread may change.
 */
#include "ZtResources.h"

#include <map>
#include <mutex>

namespace {
template <class T>
struct Table
{
    std::mutex mutex;
    std::map<UINT, T> items;

    void Set(UINT id, const T& v)
    {
        std::lock_guard<std::mutex> lock(mutex);
        items[id] = v;
    }
    std::optional<T> Get(UINT id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = items.find(id);
        if (it == items.end()) return std::nullopt;
        return it->second;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        items.clear();
    }
};

Table<std::string>& Strings()
{
    static Table<std::string> t;
    return t;
}
Table<ZtImageSource>& Images()
{
    static Table<ZtImageSource> t;
    return t;
}
Table<std::vector<ZtMenuItem>>& Menus()
{
    static Table<std::vector<ZtMenuItem>> t;
    return t;
}
}  // namespace

void ZtStringTable::Register(UINT id, const std::string& text) { Strings().Set(id, text); }
// A missing id and an id registered with empty text both load as an empty string; Has tells the
// two apart.
std::string ZtStringTable::Load(UINT id) { return Strings().Get(id).value_or(std::string()); }
bool ZtStringTable::Has(UINT id) { return Strings().Get(id).has_value(); }
void ZtStringTable::Clear() { Strings().Clear(); }

void ZtImageRegistry::Register(UINT id, const ZtImageSource& source) { Images().Set(id, source); }
std::optional<ZtImageSource> ZtImageRegistry::Find(UINT id) { return Images().Get(id); }
void ZtImageRegistry::Clear() { Images().Clear(); }

void ZtMenuResources::Register(UINT menuId, const std::vector<ZtMenuItem>& items) { Menus().Set(menuId, items); }
std::optional<std::vector<ZtMenuItem>> ZtMenuResources::Find(UINT menuId) { return Menus().Get(menuId); }
void ZtMenuResources::Clear() { Menus().Clear(); }
