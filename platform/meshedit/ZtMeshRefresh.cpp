#include "ZtMeshRefresh.h"

#include "ZtCacheStuff.h"
#include "ZtMeshTree.h"
#include "ZtModelEntities.h"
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
    // The GPU buffers, the search tree and the per-mesh registries follow the
    // mesh's geometry stamp, which every edit through the mesh renews: they
    // are made again where they are next used. The stamp is renewed here too,
    // for an edit that changed what is drawn without it.
    mesh.SetUpdateVBO(true);
    if (faces) {
        if (auto* jaw = dynamic_cast<ZtJaw*>(&mesh)) jaw->InitFace2ToothIndex();
        // New faces: the picking tree is built on a worker at once (the view
        // picks without it meanwhile) rather than when the next pick waits for it.
        ZtMeshTreeCache::GetInstance().BuildInBackground(mesh);
    }
    if (positions || (changes & ZT_MESH_REFERENCES)) ZtCacheStuff::GetInstance().UpdateToothRef();
}

void ZtRefreshMeshVertices(ZtMesh& mesh, const std::vector<int>& vertices)
{
    if (vertices.empty()) return;
    const std::vector<int> faces = FacesAroundVertices(mesh, vertices);
    mesh.CalculateFaceNormal(faces);
    ZtMeshTreeCache::GetInstance().PositionsMoved(mesh, faces);
}
