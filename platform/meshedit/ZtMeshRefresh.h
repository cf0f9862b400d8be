#pragma once
// The one refresh after a mesh was edited: given what changed (the
// operation's declared change set, ZtOpResult.h), it brings every structure
// derived from the mesh up to date, so that no page refreshes caches by hand:
//
//   change            what follows
//   styles            GPU buffers (uploaded again at the next paint)
//   positions         face normals and box; the tooth-reference display.
//                     GPU buffers, search tree (refitted at the next pick)
//                     and the shortest-path and per-mesh parameter registries
//                     follow the mesh's geometry stamp by themselves
//   faces (topology)  all of the above (the search tree is built anew rather
//                     than refitted), and a jaw's face-to-tooth index (it takes the
//                     face count: entries of kept faces stay, new faces get -1)
//   references        the tooth-reference display
//
// User-interface thread only (the registries are thread-safe, the render
// caches are not).
#include "ZtMesh.h"
#include <vector>

#include "ZtOpResult.h"

void ZtRefreshMesh(ZtMesh& mesh, ZtMeshChanges changes);

// The refresh of one brush step, which moved only the listed vertices: the
// normals of the faces around them, the GPU buffers and the picking tree of
// just those faces. The rest (box, registries, tooth-reference display)
// follows with ZtRefreshMesh(mesh, ZT_MESH_POSITIONS) when the stroke ends.
void ZtRefreshMeshVertices(ZtMesh& mesh, const std::vector<int>& vertices);
