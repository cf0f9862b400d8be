#pragma once
// Undo and preview of mesh edits, built on ZtMesh's cheap copy:
//
// ZtMeshSnapshot   what is kept of a mesh to put it back: its whole geometry
//                  (where faces change; a copy that shares the topology, and
//                  a jaw's face-to-tooth index and tooth references, which
//                  name its vertices), or vertex positions (brushes: all of
//                  them, or those kept one by one before they move).
// ZtMeshUndoData   the undo record of one edit of one mesh: a snapshot taken
//                  before the edit; Undo puts it back and refreshes. A brush
//                  stroke is one record: start it when the button goes down,
//                  KeepVertex before each vertex moves, push it when the
//                  button comes up (unless it is empty).
// ZtMeshPreview    a preview edits the live mesh: Begin takes the snapshot
//                  once, Restore puts the mesh back between previews, Cancel
//                  puts it back and ends, Commit ends and hands the same
//                  snapshot over as the undo record of the change.
//
// Restoring always goes through ZtRefreshMesh with the snapshot's change set,
// so every derived structure follows. Records keep a plain pointer to their
// mesh, which is owned elsewhere (the case model) and must outlive them.
#include <memory>
#include <vector>

#include "ZtCarryReferences.h"
#include "ZtMesh.h"
#include "ZtMeshDeath.h"
#include "ZtOpResult.h"
#include "ZtUndoData.h"

class ZtMeshSnapshot
{
public:
    enum Kind
    {
        Positions,  // vertex positions; the vertex and face lists must not change meanwhile
        Geometry,   // vertices, faces, styles, normals (and a jaw's face-to-tooth index)
    };

    ZtMeshSnapshot() = default;
    // Takes the snapshot now; Positions keeps every vertex.
    ZtMeshSnapshot(const ZtMesh& mesh, Kind kind);
    // A Positions snapshot that keeps nothing yet (a brush stroke).
    static ZtMeshSnapshot EmptyPositions(const ZtMesh& mesh);
    // Keeps vertex v's present position unless it is kept already (Positions
    // only; ids out of range are ignored).
    void KeepVertex(const ZtMesh& mesh, int v);

    // Puts the mesh back as it was (every kept vertex, or the whole
    // geometry), then ZtRefreshMesh; the snapshot stays and can be restored
    // again. Nothing for an empty snapshot.
    void Restore(ZtMesh& mesh) const;

    Kind GetKind() const { return m_kind; }
    bool IsEmpty() const;
    // What restoring changes: ZT_MESH_POSITIONS, or ZT_MESH_FACES (with
    // ZT_MESH_REFERENCES for a jaw, whose references come back with it).
    ZtMeshChanges Changes() const
    {
        if (m_kind != Geometry) return ZT_MESH_POSITIONS;
        return m_hasToothIndex ? ZT_MESH_FACES | ZT_MESH_REFERENCES : ZT_MESH_FACES;
    }
    int KeptVertexCount() const { return int(m_ids.size()); }
    // The geometry kept (Geometry only), a jaw's face-to-tooth index then
    // (empty for other meshes) and its references then.
    const ZtMesh& GetGeometry() const { return m_geometry; }
    const std::vector<int>& GetFace2Tooth() const { return m_face2Tooth; }
    const ZtJawReferences& GetReferences() const { return m_references; }

private:
    Kind m_kind = Positions;
    bool m_taken = false;
    std::vector<int> m_ids;            // Positions: kept vertices, in the order kept
    std::vector<ZtPoint> m_positions;  // ... and their positions
    std::vector<char> m_kept;          // ... per vertex id: kept already
    ZtMesh m_geometry;                 // Geometry
    bool m_hasToothIndex = false;
    std::vector<int> m_face2Tooth;
    ZtJawReferences m_references;
};

// After an operation changed the faces of a mesh of which `before` is the
// Geometry snapshot taken just before: a jaw's face labels and tooth
// references are carried by the result's faceSource (ZtCarryJawEdit, to the
// nearest corner when the result says its vertices moved). Nothing for other
// meshes, other snapshots or an operation that left the faces. Gives the
// changes to refresh: the result's, with ZT_MESH_REFERENCES when the jaw's
// references were carried; `report` (when given) says what came through.
ZtMeshChanges ZtCarryEdit(ZtMesh& mesh, const ZtMeshSnapshot& before, const ZtOpResult& result,
                          ZtCarryReport* report = nullptr);

// The record forgets a mesh that dies before it is undone (a jaw deleted
// while its page is open): its undo then does nothing.
class ZtMeshUndoData : public ZtUndoData, private ZtMeshDeathListener
{
public:
    // A record of the mesh as it is now.
    ZtMeshUndoData(ZtMesh* mesh, ZtMeshSnapshot::Kind kind);
    // A record of a snapshot taken earlier (a preview's).
    ZtMeshUndoData(ZtMesh* mesh, ZtMeshSnapshot snapshot);
    // A brush stroke's record: it keeps vertices with KeepVertex.
    static std::unique_ptr<ZtMeshUndoData> Stroke(ZtMesh* mesh);

    void KeepVertex(int v)
    {
        if (m_mesh) m_snapshot.KeepVertex(*m_mesh, v);
    }
    bool IsEmpty() const { return m_snapshot.IsEmpty(); }
    ZtMesh* GetMesh() const { return m_mesh; }
    const ZtMeshSnapshot& GetSnapshot() const { return m_snapshot; }

    // Puts the mesh back and refreshes it.
    void Undo() override;

private:
    void OnMeshDeath(const ZtMesh* mesh) override;

    ZtMesh* m_mesh;
    ZtMeshSnapshot m_snapshot;
};

class ZtMeshPreview
{
public:
    // Starts a preview of the mesh, or keeps the running one when it is of
    // the same mesh (the snapshot is taken only once). A preview of another
    // mesh first restores the running one.
    void Begin(ZtMesh* mesh, ZtMeshSnapshot::Kind kind);
    bool IsActive() const { return m_mesh != nullptr; }
    ZtMesh* GetMesh() const { return m_mesh; }
    // Puts the mesh back as it was at Begin; the preview goes on.
    void Restore();
    // Puts the mesh back and ends the preview.
    void Cancel();
    // Ends the preview and keeps the mesh as it is; the record undoes the
    // previewed change (null when no preview runs).
    std::unique_ptr<ZtMeshUndoData> Commit();

private:
    ZtMesh* m_mesh = nullptr;
    ZtMeshSnapshot m_snapshot;
};
