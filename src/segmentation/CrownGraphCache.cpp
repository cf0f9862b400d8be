/*
 * Hands out each jaw's crown graph from a process-wide registry. Get looks the jaw up, and when it
 * finds no entry or gets none back, it adds one built by Make and looks again.
 */
#include "CrownGraphCache.h"

#include "ZtModelEntities.h"
#include "ZtParameterData.h"

namespace ztseg {

namespace {
std::shared_ptr<const internal::CrownGraph> Make(const ZtMesh& jaw)
{
    const auto* asJaw = dynamic_cast<const ZtJaw*>(&jaw);
    std::shared_ptr<const ZtMeshParameters> data = asJaw ? ZtJawParameters(*asJaw) : nullptr;
    // The jaw's own parameter data is used only when it matches the mesh's vertex count; otherwise
    // parameters are built from the mesh.
    if (!data || data->GetVertexCount() != jaw.GetVertexCount()) data = std::make_shared<const ZtMeshParameters>(jaw);
    return internal::BuildCrownGraph(jaw, std::move(data));
}
}  // namespace

CrownGraphCache& CrownGraphCache::GetInstance()
{
    static CrownGraphCache instance;
    return instance;
}

void CrownGraphCache::ResetInstance() { GetInstance().Clear(); }

std::shared_ptr<const internal::CrownGraph> CrownGraphCache::Get(const ZtMesh& jaw)
{
    if (IsMeshInMap(&jaw))
        if (auto graph = ZtMeshRegistry::Get(&jaw, Make)) return graph;
    Add(jaw, Make);
    return ZtMeshRegistry::Get(&jaw, Make);
}

}  // namespace ztseg
