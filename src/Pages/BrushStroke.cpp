/*
 * Tracks the hovered scene vertex and the stroke in progress. Hover resolves an object to its
 * parent mesh and vertex index. Press opens an undo record on that mesh, and Target swaps the
 * record when the cursor crosses onto another mesh. Keep and StepDone fill the record and refresh
 * each step. Release, or a swap, calls Finish, which hands a record with a change in it to the
 * page.
 */
#include "BrushStroke.h"

#include "ZtMeshRefresh.h"
#include "ZtModel.h"
#include "ZtOpenGLSelect.h"
#include "ZtPage.h"

BrushStroke::~BrushStroke() = default;

ZtMeshEntity* BrushStroke::ParentMeshOfVertex(const ZtModel* model, const ZtObject* object)
{
    const auto* vertex = dynamic_cast<const ZtVertexObject*>(object);
    if (!model || !vertex) return nullptr;
    ZtMeshEntity* mesh = model->GetParentMesh(vertex->GetMesh());
    // The vertex counts only if the model knows its parent mesh and its element id is a valid
    // vertex of that mesh.
    return mesh && mesh->IsValidVtx(vertex->GetElementId()) ? mesh : nullptr;
}

int BrushStroke::VertexIndexInScene(const ZtModel* model, const ZtObject* object)
{
    return ParentMeshOfVertex(model, object) ? static_cast<const ZtVertexObject*>(object)->GetElementId() : -1;
}

void BrushStroke::Hover(ZtModel* model, ZtObject* object)
{
    m_model = model;
    m_hoverMesh = ParentMeshOfVertex(model, object);
    m_hoverVertex = m_hoverMesh ? VertexIndexInScene(model, object) : -1;
}

ZtMeshEntity* BrushStroke::HoveredMesh() const
{
    // The mesh may have left the model, or lost the vertex, since.
    if (!m_hoverMesh || !m_model || m_model->GetParentMesh(m_hoverMesh) != m_hoverMesh) return nullptr;
    return m_hoverMesh->IsValidVtx(m_hoverVertex) ? m_hoverMesh : nullptr;
}

ZtMesh* BrushStroke::StrokeMesh() const { return m_mesh; }

bool BrushStroke::Press()
{
    ZtMeshEntity* mesh = HoveredMesh();
    if (!mesh) return false;
    // A press while a stroke is still open, with no release seen, finishes the old stroke first.
    if (m_mesh) Finish();
    m_mesh = mesh;
    m_record = ZtMeshUndoData::Stroke(mesh);
    m_changed = false;
    return true;
}

bool BrushStroke::Target(ZtMesh*& mesh, int& vertex)
{
    if (!m_mesh) return false;
    ZtMeshEntity* hovered = HoveredMesh();
    if (!hovered) return false;
    // Crossing onto another mesh closes the record of the mesh left behind and opens a fresh one;
    // m_changed restarts with it.
    if (hovered != m_mesh)
    {
        Finish();
        m_mesh = hovered;
        m_record = ZtMeshUndoData::Stroke(hovered);
        m_changed = false;
    }
    mesh = m_mesh;
    vertex = m_hoverVertex;
    return true;
}

void BrushStroke::Keep(const std::vector<int>& vertices)
{
    if (!m_record) return;
    for (int v : vertices) m_record->KeepVertex(v);
}

void BrushStroke::StepDone(const std::vector<int>& vertices)
{
    if (!m_mesh || vertices.empty()) return;
    m_changed = true;
    ZtRefreshMeshVertices(*m_mesh, vertices);
}

void BrushStroke::Finish()
{
    // The record is handed over only when a step moved something and it kept at least one vertex.
    // release() passes ownership to the page; otherwise reset drops the record.
    if (m_record && m_changed && !m_record->IsEmpty())
    {
        // One full positions refresh happens at the stroke's end, whereas each step refreshed only
        // its own region.
        ZtRefreshMesh(*m_mesh, ZT_MESH_POSITIONS);
        m_page.AddUndoData(m_record.release());
    }
    m_record.reset();
    m_changed = false;
}

void BrushStroke::Release()
{
    if (!m_mesh) return;
    Finish();
    m_mesh = nullptr;
}
