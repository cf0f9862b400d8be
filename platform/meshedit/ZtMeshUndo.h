#pragma once
// Undo and preview of mesh edits, built on ZtMesh's cheap copy:
//
// ZtMeshSnapshot   what is kept of a mesh to put it back: its whole geometry
//                  (where faces change; a copy that shares the topology, a
//                  jaw's face-to-tooth index and tooth references and a
//                  tooth's border, which name its vertices), or vertex
//                  positions (brushes: all of them, or those kept one by one
//                  before they move).
// ZtMeshUndoData   the one undo record of mesh edits: snapshots taken before
//                  an edit of one mesh or several; Undo puts them back and
//                  refreshes. A brush stroke is one record: start it when the
//                  button goes down, KeepVertex before each vertex moves, push
//                  it when the button comes up (unless it is empty).
// ZtMeshPreview    a preview edits the live mesh: Begin takes the snapshot
//                  once, Restore puts the mesh back between previews, Cancel
//                  puts it back and ends, Commit ends and hands the same
//                  snapshot over as the undo record of the change.
//
// Restoring always goes through ZtRefreshMesh with the snapshot's change set,
// so every derived structure follows. Records keep a plain pointer to their
// mesh, which is owned elsewhere (the case model) and must outlive them.
#include <functional>
#include <memory>
#include <utility>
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
    // Takes the snapshot now; Positions keeps every vertex. A jaw's Geometry
    // keeps the jaw's references of `refs` (the case model's store, which
    // must outlive the snapshot) and restores them there; without a store a
    // jaw's references are neither kept nor restored.
    ZtMeshSnapshot(const ZtMesh& mesh, Kind kind, ZtToothRefStore* refs = nullptr);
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
    bool m_hasBorder = false;          // ... a tooth's border, which names its vertices
    std::vector<int> m_border;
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
ZtMeshChanges ZtCarryEdit(ZtToothRefStore& refs, ZtMesh& mesh, const ZtMeshSnapshot& before, const ZtOpResult& result,
                          ZtCarryReport* report = nullptr);

// The one undo record of mesh edits. A step keeps the snapshots of the meshes
// one edit changed, taken before it, and what the page gives back after them
// (its controls, what a tooth keeps beside its geometry); Undo puts every
// mesh back, refreshed, then runs the step's after-undo. A record holds one
// step, or several when records were folded into it (AbsorbNewer: undone
// newest first). A mesh that dies before the undo (a tooth deleted while its
// page is open) is forgotten: the undo gives back the others.
class ZtMeshUndoData : public ZtUndoData, private ZtMeshDeathListener
{
public:
    using AfterUndo = std::function<void()>;
    using Saved = std::vector<std::pair<ZtMesh*, ZtMeshSnapshot>>;

    // A record of the mesh as it is now (`refs` as for ZtMeshSnapshot).
    ZtMeshUndoData(ZtMesh* mesh, ZtMeshSnapshot::Kind kind, ZtToothRefStore* refs = nullptr);
    // A record of a snapshot taken earlier (a preview's, the runner's).
    ZtMeshUndoData(ZtMesh* mesh, ZtMeshSnapshot snapshot, AfterUndo afterUndo = {});
    // A record of several meshes edited as one step.
    explicit ZtMeshUndoData(Saved saved, AfterUndo afterUndo = {});
    // A brush stroke's record: it keeps vertices with KeepVertex.
    static std::unique_ptr<ZtMeshUndoData> Stroke(ZtMesh* mesh);

    // Keeps vertex v of the newest step's first mesh before it moves.
    void KeepVertex(int v);
    // No snapshot keeps anything (a stroke that moved nothing).
    bool IsEmpty() const;
    // The first mesh of the newest step (what Undo puts back first); null
    // when it died.
    ZtMesh* GetMesh() const;
    const ZtMeshSnapshot& GetSnapshot() const;
    // The meshes the record gives back, each once.
    int GetMeshCount() const;
    bool Holds(const ZtMesh* mesh) const;
    int GetStepCount() const { return int(m_steps.size()); }

    // Puts the meshes back and refreshes them, then the after-undo; newest step first.
    void Undo() override;
    // Folds a newer mesh record in: its steps are undone first. A snapshot
    // of a mesh whose whole geometry an older step of this record gives back
    // is dropped (that older one wins), so records folded again and again
    // keep one geometry per mesh.
    bool AbsorbNewer(ZtUndoData& newer) override;

private:
    struct Step
    {
        Saved meshes;
        AfterUndo afterUndo;
    };
    void OnMeshDeath(const ZtMesh* mesh) override;
    void WatchAll();

    std::vector<Step> m_steps;  // oldest first
};

class ZtMeshPreview
{
public:
    // Starts a preview of the mesh, or keeps the running one when it is of
    // the same mesh (the snapshot is taken only once). A preview of another
    // mesh first restores the running one. `refs` as for ZtMeshSnapshot.
    void Begin(ZtMesh* mesh, ZtMeshSnapshot::Kind kind, ZtToothRefStore* refs = nullptr);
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
