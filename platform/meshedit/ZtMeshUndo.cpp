#include "ZtMeshUndo.h"

#include "ZtMeshRefresh.h"
#include "ZtModelEntities.h"

// ---------------------------------------------------------------- snapshot

ZtMeshSnapshot::ZtMeshSnapshot(const ZtMesh& mesh, Kind kind) : m_kind(kind), m_taken(true)
{
    if (kind == Geometry)
    {
        m_geometry = mesh;  // shares the topology
        if (const auto* jaw = dynamic_cast<const ZtJaw*>(&mesh))
        {
            m_hasToothIndex = true;
            m_face2Tooth = jaw->GetFace2ToothIndex();
            m_references = ZtJawReferences(jaw);
        }
        return;
    }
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
    s.m_kept.assign(size_t(mesh.GetVertexCount()), 0);
    return s;
}

void ZtMeshSnapshot::KeepVertex(const ZtMesh& mesh, int v)
{
    if (m_kind != Positions || !mesh.IsValidVtx(v) || size_t(v) >= m_kept.size() || m_kept[size_t(v)]) return;
    m_kept[size_t(v)] = 1;
    m_ids.push_back(v);
    m_positions.push_back(mesh.GetPos(v));
}

bool ZtMeshSnapshot::IsEmpty() const { return !m_taken || (m_kind == Positions && m_ids.empty()); }

void ZtMeshSnapshot::Restore(ZtMesh& mesh) const
{
    if (IsEmpty()) return;
    if (m_kind == Geometry)
    {
        mesh.CopyGeometry(m_geometry);
        if (m_hasToothIndex)
            if (auto* jaw = dynamic_cast<ZtJaw*>(&mesh))
            {
                jaw->GetFace2ToothIndex() = m_face2Tooth;
                m_references.Restore();
            }
    }
    else
    {
        for (size_t i = 0; i < m_ids.size(); ++i) mesh.SetVertex(m_ids[i], m_positions[i]);
    }
    ZtRefreshMesh(mesh, Changes());
}

// ---------------------------------------------------------------- carrying

ZtMeshChanges ZtCarryEdit(ZtMesh& mesh, const ZtMeshSnapshot& before, const ZtOpResult& result, ZtCarryReport* report)
{
    if (!(result.changes & ZT_MESH_FACES) || before.GetKind() != ZtMeshSnapshot::Geometry || before.IsEmpty())
        return result.changes;
    auto* jaw = dynamic_cast<ZtJaw*>(&mesh);
    if (!jaw) return result.changes;
    const ZtCarryReport carried =
        ZtCarryJawEdit(*jaw, before.GetGeometry(), before.GetFace2Tooth(), result.faceSource, result.verticesMoved);
    if (report) *report = carried;
    return result.changes | ZT_MESH_REFERENCES;
}

// ---------------------------------------------------------------- undo record

ZtMeshUndoData::ZtMeshUndoData(ZtMesh* mesh, ZtMeshSnapshot::Kind kind)
    : m_mesh(mesh), m_snapshot(mesh ? ZtMeshSnapshot(*mesh, kind) : ZtMeshSnapshot())
{
    if (m_mesh) Watch(*m_mesh);
}

ZtMeshUndoData::ZtMeshUndoData(ZtMesh* mesh, ZtMeshSnapshot snapshot) : m_mesh(mesh), m_snapshot(std::move(snapshot))
{
    if (m_mesh) Watch(*m_mesh);
}

std::unique_ptr<ZtMeshUndoData> ZtMeshUndoData::Stroke(ZtMesh* mesh)
{
    return std::make_unique<ZtMeshUndoData>(mesh, mesh ? ZtMeshSnapshot::EmptyPositions(*mesh) : ZtMeshSnapshot());
}

void ZtMeshUndoData::Undo()
{
    if (m_mesh) m_snapshot.Restore(*m_mesh);
}

void ZtMeshUndoData::OnMeshDeath(const ZtMesh* mesh)
{
    if (mesh == m_mesh) m_mesh = nullptr;
}

// ---------------------------------------------------------------- preview

void ZtMeshPreview::Begin(ZtMesh* mesh, ZtMeshSnapshot::Kind kind)
{
    if (m_mesh == mesh && mesh) return;
    Cancel();
    if (!mesh) return;
    m_mesh = mesh;
    m_snapshot = ZtMeshSnapshot(*mesh, kind);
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
    auto record = std::make_unique<ZtMeshUndoData>(m_mesh, std::move(m_snapshot));
    m_mesh = nullptr;
    m_snapshot = ZtMeshSnapshot();
    return record;
}
