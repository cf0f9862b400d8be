#include "ZtTransformMatrix.h"

#include <map>
#include <vector>

#include "ZtMeshRefresh.h"

namespace {

struct Displaced
{
    std::vector<ZtPoint> original;  // positions before the first Update
    ZtMatrix matrix{4, 4};          // the transform shown
};

std::map<const ZtMesh*, Displaced>& Registry()
{
    static std::map<const ZtMesh*, Displaced> registry;
    return registry;
}

}  // namespace

void ZtTransformMatrix::Update(ZtMesh* mesh, const ZtMatrix& m, bool refresh)
{
    if (!mesh) return;
    auto& reg = Registry();
    auto it = reg.find(mesh);
    if (it == reg.end())
    {
        Displaced d;
        d.original = mesh->GetPositions();
        d.matrix.SetIdentity();
        it = reg.emplace(mesh, std::move(d)).first;
    }
    // Each position from its original place: no error builds up over many steps.
    const std::vector<ZtPoint>& original = it->second.original;
    for (int v = 0; v < mesh->GetVertexCount() && v < int(original.size()); ++v)
        mesh->SetVertex(v, m * original[size_t(v)]);
    it->second.matrix = m;
    if (refresh) ZtRefreshMesh(*mesh, ZT_MESH_POSITIONS);
}

bool ZtTransformMatrix::Remove(ZtMesh* mesh)
{
    auto& reg = Registry();
    const auto it = reg.find(mesh);
    if (it == reg.end()) return false;
    const std::vector<ZtPoint>& original = it->second.original;
    for (int v = 0; v < mesh->GetVertexCount() && v < int(original.size()); ++v) mesh->SetVertex(v, original[size_t(v)]);
    reg.erase(it);
    ZtRefreshMesh(*mesh, ZT_MESH_POSITIONS);
    return true;
}

const ZtMatrix* ZtTransformMatrix::Get(const ZtMesh* mesh)
{
    const auto it = Registry().find(mesh);
    return it == Registry().end() ? nullptr : &it->second.matrix;
}

void ZtTransformMatrix::Clear() { Registry().clear(); }
