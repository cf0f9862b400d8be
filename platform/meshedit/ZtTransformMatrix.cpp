#include "ZtTransformMatrix.h"

#include <map>
#include <mutex>
#include <vector>

#include "ZtMeshDeath.h"
#include "ZtMeshRefresh.h"

namespace {

struct Displaced
{
    std::vector<ZtPoint> original;  // positions before the first Update
    ZtMatrix matrix{4, 4};          // the transform shown
};

// The transforms by mesh. A mesh that dies with a transform takes it along
// (its address may be given to a new mesh); the lock is for the notice,
// which comes from the thread that destroys the mesh.
struct Transforms : ZtMeshDeathListener
{
    std::mutex mutex;
    std::map<const ZtMesh*, Displaced> map;
    void OnMeshDeath(const ZtMesh* mesh) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        map.erase(mesh);
    }
};

Transforms& All()
{
    // Never destroyed: meshes die while the program ends.
    static auto* all = new Transforms;
    return *all;
}

std::map<const ZtMesh*, Displaced>& Registry() { return All().map; }

}  // namespace

void ZtTransformMatrix::Update(ZtMesh* mesh, const ZtMatrix& m, bool refresh)
{
    if (!mesh) return;
    std::unique_lock<std::mutex> lock(All().mutex);
    auto& reg = Registry();
    auto it = reg.find(mesh);
    if (it == reg.end())
    {
        Displaced d;
        d.original = mesh->GetPositions();
        d.matrix.SetIdentity();
        it = reg.emplace(mesh, std::move(d)).first;
        ZtMeshDeathListener::Watch(*mesh);
    }
    // Each position from its original place: no error builds up over many steps.
    const std::vector<ZtPoint>& original = it->second.original;
    for (int v = 0; v < mesh->GetVertexCount() && v < int(original.size()); ++v)
        mesh->SetVertex(v, m * original[size_t(v)]);
    it->second.matrix = m;
    lock.unlock();
    if (refresh) ZtRefreshMesh(*mesh, ZT_MESH_POSITIONS);
}

bool ZtTransformMatrix::Remove(ZtMesh* mesh)
{
    {
        std::lock_guard<std::mutex> lock(All().mutex);
        auto& reg = Registry();
        const auto it = reg.find(mesh);
        if (it == reg.end()) return false;
        const std::vector<ZtPoint>& original = it->second.original;
        for (int v = 0; v < mesh->GetVertexCount() && v < int(original.size()); ++v)
            mesh->SetVertex(v, original[size_t(v)]);
        reg.erase(it);
    }
    ZtRefreshMesh(*mesh, ZT_MESH_POSITIONS);
    return true;
}

const ZtMatrix* ZtTransformMatrix::Get(const ZtMesh* mesh)
{
    std::lock_guard<std::mutex> lock(All().mutex);
    const auto it = Registry().find(mesh);
    return it == Registry().end() ? nullptr : &it->second.matrix;
}

void ZtTransformMatrix::Clear()
{
    std::lock_guard<std::mutex> lock(All().mutex);
    Registry().clear();
}
