#include "ZtMeshRefresh.h"

#include "ZtCacheStuff.h"
#include "ZtMeshCache.h"
#include "ZtModelEntities.h"
#include "ZtParameterData.h"
#include "ZtShortestPath.h"
#include "ZtVertexNeighbourhood.h"

void ZtRefreshMesh(ZtMesh& mesh, ZtMeshChanges changes)
{
    if (changes == ZT_MESH_UNCHANGED) return;
    const bool faces = (changes & ZT_MESH_FACES) != 0;
    const bool positions = faces || (changes & ZT_MESH_POSITIONS) != 0;
    if (positions)
    {
        mesh.CalculateFaceNormal();
        mesh.CalculateBBox();
    }
    // The GPU buffers and the picking tree follow the mesh's revision, which
    // the flag renews at the next paint or pick.
    mesh.SetUpdateVBO(true);
    // A tree over other faces cannot be refitted: it is built anew.
    if (faces) ZtMeshCache::GetInstance().Remove(&mesh);
    else if (positions) ZtMeshCache::GetInstance().Stale(&mesh);
    if (positions)
    {
        if (ZtShortestPath* paths = ZtShortestPath::GetInstance(); paths->IsMeshInMap(&mesh)) paths->AddItem(&mesh);
        if (ZtParameterData* data = ZtParameterData::GetInstance(); data->IsMeshInMap(&mesh)) data->AddItem(&mesh);
    }
    if (faces)
        if (auto* jaw = dynamic_cast<ZtJaw*>(&mesh)) jaw->InitFace2ToothIndex();
    if (positions || (changes & ZT_MESH_REFERENCES)) ZtCacheStuff::GetInstance().UpdateToothRef();
}

void ZtRefreshMeshVertices(ZtMesh& mesh, const std::vector<int>& vertices)
{
    if (vertices.empty()) return;
    const std::vector<int> faces = FacesAroundVertices(mesh, vertices);
    mesh.CalculateFaceNormal(faces);
    ZtMeshCache::GetInstance().PositionsMoved(mesh, faces);
}
