/*
 * Builds, once per opening, the topology and the cached picking tree of each live, visible,
 * non-empty scene mesh.
 */
#include "BrushPrecompute.h"

#include "ZtMeshTree.h"
#include "ZtModel.h"

void PrecomputeBrushMeshes(ZtModel* model)
{
    if (!model) return;
    for (ZtEntity* e : model->GetEntities())
    {
        auto* mesh = dynamic_cast<ZtMeshEntity*>(e);
        if (!mesh || mesh->IsDeleted() || !mesh->IsVisible() || mesh->IsEmpty()) continue;
        mesh->BuildTopology();
        ZtMeshTreeCache::GetInstance().GetTree(*mesh);
    }
}
