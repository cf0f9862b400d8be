#include "ZtMeshDeath.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "ZtMesh.h"

namespace {

struct Listeners
{
    // Recursive: a listener may destroy a watched mesh of its own while it
    // is told (the notice then runs again in the same thread).
    std::recursive_mutex mutex;
    std::vector<ZtMeshDeathListener*> list;
    int notifying = 0;  // notices running (in this thread, under the lock)
};

Listeners& All()
{
    // Never destroyed: meshes die during the program's end too.
    static auto* all = new Listeners;
    return *all;
}

}  // namespace

ZtMeshDeathListener::ZtMeshDeathListener()
{
    Listeners& all = All();
    std::lock_guard<std::recursive_mutex> lock(all.mutex);
    all.list.push_back(this);
}

ZtMeshDeathListener::~ZtMeshDeathListener()
{
    Listeners& all = All();
    std::lock_guard<std::recursive_mutex> lock(all.mutex);
    const auto it = std::find(all.list.begin(), all.list.end(), this);
    if (it == all.list.end()) return;
    // While a notice walks the list, the place stays (emptied).
    if (all.notifying > 0)
        *it = nullptr;
    else
        all.list.erase(it);
}

void ZtMeshDeathListener::Watch(const ZtMesh& mesh) { mesh.m_watched.store(true, std::memory_order_release); }

void ZtMeshDeathListener::NotifyDeath(const ZtMesh* mesh)
{
    Listeners& all = All();
    std::lock_guard<std::recursive_mutex> lock(all.mutex);
    ++all.notifying;
    for (size_t i = 0; i < all.list.size(); ++i)
        if (ZtMeshDeathListener* l = all.list[i]) l->OnMeshDeath(mesh);
    if (--all.notifying == 0) all.list.erase(std::remove(all.list.begin(), all.list.end(), nullptr), all.list.end());
}
