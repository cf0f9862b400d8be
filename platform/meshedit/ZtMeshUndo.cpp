/*
 * Takes, restores and groups mesh snapshots for undo and preview. A snapshot holds either a shared
 * copy of the whole geometry with a tooth's border and a jaw's labels and references, or a list of
 * vertex ids with their positions; Restore writes them back and then calls ZtRefreshMesh with the
 * snapshot's Changes(). ZtCarryEdit runs after a topology edit, using a Geometry snapshot taken
 * just before, and widens the change set to be refreshed. ZtMeshUndoData keeps snapshots in steps,
 * listens for mesh death and forgets dead meshes. ZtMeshPreview holds one snapshot from Begin
 * until Cancel or Commit.
 */
#include "ZtMeshUndo.h"

#include <algorithm>

#include "ZtMeshRefresh.h"
#include "ZtModelEntities.h"

// ---------------------------------------------------------------- snapshot

ZtMeshSnapshot::ZtMeshSnapshot(const ZtMesh& mesh, Kind kind, ZtToothRefStore* refs) : m_kind(kind), m_taken(true)
{
    // Geometry ignores the position fields; references are kept only for a jaw and only when a
    // store is given.
    if (kind == Geometry)
    {
        m_geometry = mesh;  // shares the topology
        if (const auto* tooth = dynamic_cast<const ZtTooth*>(&mesh))
        {
            m_hasBorder = true;
            m_border = tooth->GetToothBorder();
        }
        if (const auto* jaw = dynamic_cast<const ZtJaw*>(&mesh))
        {
            m_hasToothIndex = true;
            m_face2Tooth = jaw->GetFace2ToothIndex();
            if (refs) m_references = ZtJawReferences(*refs, jaw);
        }
        return;
    }
    // Positions keeps every vertex, ids 0..n-1 in order, and marks each as kept so a later
    // KeepVertex adds nothing.
    const int n = mesh.GetVertexCount();
    m_ids.resize(size_t(n));
    for (int v = 0; v < n; ++v) m_ids[size_t(v)] = v;
    m_positions = mesh.GetPositions();
    m_kept.assign(size_t(n), 1);
}

ZtMeshSnapshot ZtMeshSnapshot::EmptyPositions(const ZtMesh& mesh)
{
    ZtMeshSnapshot s;
    s.m_kind = Positions;
    s.m_taken = true;
    // Nothing is kept, but m_kept is sized to the present vertex count; KeepVertex ignores any id
    // at or past it.
    s.m_kept.assign(size_t(mesh.GetVertexCount()), 0);
    return s;
}

void ZtMeshSnapshot::KeepVertex(const ZtMesh& mesh, int v)
{
    // Only the first keep of a vertex records it, so a vertex moved several times in one stroke is
    // put back to where it was before its first move.
    if (m_kind != Positions || !mesh.IsValidVtx(v) || size_t(v) >= m_kept.size() || m_kept[size_t(v)]) return;
    m_kept[size_t(v)] = 1;
    m_ids.push_back(v);
    m_positions.push_back(mesh.GetPos(v));
}

// A default snapshot is empty; a taken Geometry snapshot never is, even of a mesh with no faces.
bool ZtMeshSnapshot::IsEmpty() const { return !m_taken || (m_kind == Positions && m_ids.empty()); }

void ZtMeshSnapshot::Restore(ZtMesh& mesh) const
{
    if (IsEmpty()) return;
    if (m_kind == Geometry)
    {
        // The geometry goes back first, then the border and the jaw's labels and references that
        // name its vertices; the refresh comes last, and for a jaw its change set includes
        // references.
        mesh.CopyGeometry(m_geometry);
        if (m_hasBorder)
            if (auto* tooth = dynamic_cast<ZtTooth*>(&mesh)) tooth->SetToothBorder(m_border);
        if (m_hasToothIndex)
            if (auto* jaw = dynamic_cast<ZtJaw*>(&mesh))
            {
                jaw->GetFace2ToothIndex() = m_face2Tooth;
                m_references.Restore();
            }
    }
    else
    {
        // Only the kept vertices are written; each id appears once, so order does not matter.
        for (size_t i = 0; i < m_ids.size(); ++i) mesh.SetVertex(m_ids[i], m_positions[i]);
    }
    ZtRefreshMesh(mesh, Changes());
}

// ---------------------------------------------------------------- carrying

ZtMeshChanges ZtCarryEdit(ZtToothRefStore& refs, ZtMesh& mesh, const ZtMeshSnapshot& before, const ZtOpResult& result, ZtCarryReport* report)
{
    // Carrying needs a topology change and a taken Geometry snapshot; otherwise the change set is
    // returned as it is and nothing is carried.
    if (!(result.changes & ZT_MESH_FACES) || before.GetKind() != ZtMeshSnapshot::Geometry || before.IsEmpty())
        return result.changes;
    auto* jaw = dynamic_cast<ZtJaw*>(&mesh);
    if (!jaw) return result.changes;
    const ZtCarryReport carried =
        ZtCarryJawEdit(refs, *jaw, before.GetGeometry(), before.GetFace2Tooth(), result.faceSource, result.verticesMoved);
    if (report) *report = carried;
    // The references flag is added so the refresh updates the tooth-reference display; the report
    // is written only when a carry happened.
    return result.changes | ZT_MESH_REFERENCES;
}

// ---------------------------------------------------------------- undo record

ZtMeshUndoData::ZtMeshUndoData(ZtMesh* mesh, ZtMeshSnapshot::Kind kind, ZtToothRefStore* refs)
    : ZtMeshUndoData(mesh, mesh ? ZtMeshSnapshot(*mesh, kind, refs) : ZtMeshSnapshot())
{
}

ZtMeshUndoData::ZtMeshUndoData(ZtMesh* mesh, ZtMeshSnapshot snapshot, AfterUndo afterUndo)
{
    Step step;
    // A null mesh still makes a step, so its after-undo runs on Undo.
    if (mesh) step.meshes.emplace_back(mesh, std::move(snapshot));
    step.afterUndo = std::move(afterUndo);
    m_steps.push_back(std::move(step));
    WatchAll();
}

ZtMeshUndoData::ZtMeshUndoData(Saved saved, AfterUndo afterUndo)
{
    Step step;
    // Pairs with a null mesh are left out.
    for (auto& kept : saved)
        if (kept.first) step.meshes.push_back(std::move(kept));
    step.afterUndo = std::move(afterUndo);
    m_steps.push_back(std::move(step));
    WatchAll();
}

void ZtMeshUndoData::WatchAll()
{
    // Called after every change to m_steps, so meshes folded in from another record are watched
    // too.
    for (const Step& step : m_steps)
        for (const auto& [mesh, snapshot] : step.meshes) Watch(*mesh);
}

std::unique_ptr<ZtMeshUndoData> ZtMeshUndoData::Stroke(ZtMesh* mesh)
{
    return std::make_unique<ZtMeshUndoData>(mesh, mesh ? ZtMeshSnapshot::EmptyPositions(*mesh) : ZtMeshSnapshot());
}

void ZtMeshUndoData::KeepVertex(int v)
{
    // Only the newest step's first mesh takes kept vertices; a record with no mesh ignores the
    // call.
    if (m_steps.empty() || m_steps.back().meshes.empty()) return;
    auto& [mesh, snapshot] = m_steps.back().meshes.front();
    snapshot.KeepVertex(*mesh, v);
}

bool ZtMeshUndoData::IsEmpty() const
{
    for (const Step& step : m_steps)
        for (const auto& [mesh, snapshot] : step.meshes)
            if (!snapshot.IsEmpty()) return false;
    return true;
}

ZtMesh* ZtMeshUndoData::GetMesh() const
{
    if (m_steps.empty() || m_steps.back().meshes.empty()) return nullptr;
    return m_steps.back().meshes.front().first;
}

const ZtMeshSnapshot& ZtMeshUndoData::GetSnapshot() const
{
    // A static empty snapshot lets the call return a reference when there is no mesh.
    static const ZtMeshSnapshot none;
    if (m_steps.empty() || m_steps.back().meshes.empty()) return none;
    return m_steps.back().meshes.front().second;
}

bool ZtMeshUndoData::Holds(const ZtMesh* mesh) const
{
    for (const Step& step : m_steps)
        for (const auto& kept : step.meshes)
            if (kept.first == mesh) return true;
    return false;
}

int ZtMeshUndoData::GetMeshCount() const
{
    std::vector<const ZtMesh*> seen;
    for (const Step& step : m_steps)
        for (const auto& kept : step.meshes)
            if (std::find(seen.begin(), seen.end(), kept.first) == seen.end()) seen.push_back(kept.first);
    return int(seen.size());
}

void ZtMeshUndoData::Undo()
{
    // Newest step first, so an older step's snapshot is applied last and leaves each mesh as it
    // was before the oldest edit. E.g. step A kept geometry before edit 1, step B positions before
    // edit 2: B is restored, then A.
    for (auto step = m_steps.rbegin(); step != m_steps.rend(); ++step)
    {
        for (auto& [mesh, snapshot] : step->meshes) snapshot.Restore(*mesh);
        if (step->afterUndo) step->afterUndo();
    }
}

bool ZtMeshUndoData::AbsorbNewer(ZtUndoData& newer)
{
    auto* other = dynamic_cast<ZtMeshUndoData*>(&newer);
    if (!other || other == this) return false;
    // An older whole-geometry snapshot is restored after any newer one and overwrites it, so the
    // newer one is dropped; a Positions snapshot of that mesh is not.
    const auto wholeHere = [this](const ZtMesh* mesh) {
        for (const Step& step : m_steps)
            for (const auto& [kept, snapshot] : step.meshes)
                if (kept == mesh && snapshot.GetKind() == ZtMeshSnapshot::Geometry && !snapshot.IsEmpty()) return true;
        return false;
    };
    for (Step& step : other->m_steps)
    {
        // A step emptied of meshes is still appended, so its after-undo runs.
        std::erase_if(step.meshes, [&](const auto& kept) { return wholeHere(kept.first); });
        m_steps.push_back(std::move(step));
    }
    // The folded record is emptied so its own Undo does nothing.
    other->m_steps.clear();
    WatchAll();
    return true;
}

void ZtMeshUndoData::OnMeshDeath(const ZtMesh* mesh)
{
    // Only the dead mesh's snapshots go; its steps stay, so their after-undo and other meshes
    // still come back.
    for (Step& step : m_steps)
        std::erase_if(step.meshes, [mesh](const auto& kept) { return kept.first == mesh; });
}

// ---------------------------------------------------------------- preview

void ZtMeshPreview::Begin(ZtMesh* mesh, ZtMeshSnapshot::Kind kind, ZtToothRefStore* refs)
{
    // A running preview of the same mesh keeps its first snapshot, even when another kind is asked
    // for.
    if (m_mesh == mesh && mesh) return;
    Cancel();
    if (!mesh) return;
    m_mesh = mesh;
    m_snapshot = ZtMeshSnapshot(*mesh, kind, refs);
}

void ZtMeshPreview::Restore()
{
    if (m_mesh) m_snapshot.Restore(*m_mesh);
}

void ZtMeshPreview::Cancel()
{
    Restore();
    m_mesh = nullptr;
    m_snapshot = ZtMeshSnapshot();
}

std::unique_ptr<ZtMeshUndoData> ZtMeshPreview::Commit()
{
    if (!m_mesh) return nullptr;
    // The snapshot is moved into the record and the mesh is left as previewed; no restore happens.
    auto record = std::make_unique<ZtMeshUndoData>(m_mesh, std::move(m_snapshot), ZtMeshUndoData::AfterUndo());
    m_mesh = nullptr;
    m_snapshot = ZtMeshSnapshot();
    return record;
}
