/*
 * Keeps GPU objects for two kinds of owner. Each mesh pointer gets a vertex array with an
 * interleaved vertex buffer and an index buffer, and each overlay key gets a vertex array and one
 * buffer. Every release only adds GL names to a queue. Prepare creates the names the first time it
 * sees a mesh, adds the mesh to the mutex-guarded drawn set and registers for its death notice;
 * after that it re-uploads only when the mesh's geometry stamp differs from the stored revision.
 * RemoveMesh, ReleaseKey, ReleaseAllBuffers and death notices fill the queues, and
 * ProcessDeletions empties them while a context is current.
 */
#include "ZtVBOHandleMgr.h"

#include <QOpenGLFunctions_3_3_Core>

#include "ZtMesh.h"
#include "ZtMeshTree.h"
#include "ZtOpenGLSelect.h"
#include "ZtRenderStatus.h"

namespace {

// The pointer is never deleted, so the slot stays readable after static destruction begins, and
// the IfAlive helpers rely on that.
std::unique_ptr<ZtVBOHandleMgr>& Slot()
{
    // Never destroyed: other singletons reach it while the program ends.
    static auto* s = new std::unique_ptr<ZtVBOHandleMgr>();
    return *s;
}

}  // namespace

ZtVBOHandleMgr& ZtVBOHandleMgr::GetInstance()
{
    auto& s = Slot();
    // Created on first use; ResetInstance instead always replaces it with an empty manager.
    if (!s) s.reset(new ZtVBOHandleMgr);
    return *s;
}

void ZtVBOHandleMgr::ResetInstance() { Slot().reset(new ZtVBOHandleMgr); }

void ZtVBOHandleMgr::RemoveMeshIfAlive(const ZtMesh* mesh)
{
    // Unlike GetInstance these never create a manager, so a destructor that runs before any
    // manager exists does nothing.
    if (Slot()) Slot()->RemoveMesh(mesh);
}

void ZtVBOHandleMgr::ReleaseKeyIfAlive(const void* key)
{
    if (Slot()) Slot()->ReleaseKey(key);
}

ZtVBOHandleMgr::~ZtVBOHandleMgr() = default;

void ZtVBOHandleMgr::Queue(const MeshBuffers& b)
{
    // A zero name means it was never generated, so a mesh that was never prepared queues nothing.
    if (b.vbo) m_deadBuffers.push_back(b.vbo);
    if (b.ebo) m_deadBuffers.push_back(b.ebo);
    if (b.vao) m_deadArrays.push_back(b.vao);
}

void ZtVBOHandleMgr::Queue(const KeyBuffers& b)
{
    if (b.vbo) m_deadBuffers.push_back(b.vbo);
    if (b.vao) m_deadArrays.push_back(b.vao);
}

void ZtVBOHandleMgr::RemoveMesh(const ZtMesh* mesh)
{
    if (!mesh) return;
    // The observer is called before the lookup, so it hears of every non-null mesh, even one that
    // had no buffers.
    if (m_onRemove) m_onRemove(mesh);
    auto it = m_meshes.find(mesh);
    if (it != m_meshes.end()) {
        Queue(it->second);
        m_meshes.erase(it);
        // m_drawn is the only member guarded by the mutex, because death notices consult it from
        // any thread.
        std::lock_guard<std::mutex> lock(m_drawnMutex);
        m_drawn.erase(mesh);
    }
    // The picking tree and the selecter's entries are dropped even when the mesh had no buffers.
    ZtMeshTreeCache::GetInstance().Remove(mesh);
    if (ZtRenderStatus::Exists()) ZtRenderStatus::GetInstance().GetSelecter()->ForgetMesh(mesh);
}

void ZtVBOHandleMgr::ReleaseKey(const void* key)
{
    auto it = m_keys.find(key);
    if (it == m_keys.end()) return;
    Queue(it->second);
    m_keys.erase(it);
}

void ZtVBOHandleMgr::ReleaseAllBuffers()
{
    // All names are queued before both maps are cleared; the GL objects stay alive until the next
    // ProcessDeletions.
    for (auto& [mesh, b] : m_meshes) Queue(b);
    for (auto& [key, b] : m_keys) Queue(b);
    m_meshes.clear();
    m_keys.clear();
    std::lock_guard<std::mutex> lock(m_drawnMutex);
    m_drawn.clear();
}

void ZtVBOHandleMgr::OnMeshDeath(const ZtMesh* mesh)
{
    {
        std::lock_guard<std::mutex> lock(m_drawnMutex);
        // The lock is released before RemoveMesh, which takes the same mutex again; a mesh that
        // was never prepared returns here, so undrawn meshes are left alone.
        if (m_drawn.count(mesh) == 0) return;
    }
    RemoveMesh(mesh);
}

void ZtVBOHandleMgr::Clear()
{
    ReleaseAllBuffers();
    ZtMeshTreeCache::GetInstance().Clear();
    if (ZtRenderStatus::Exists()) ZtRenderStatus::GetInstance().GetSelecter()->Clear();
}

void ZtVBOHandleMgr::CountUpload(std::size_t bytes, bool mesh)
{
    // Frame counters restart in BeginFrame, while the totals are never reset.
    ++m_frame.uploads;
    ++m_total.uploads;
    m_frame.uploadBytes += bytes;
    m_total.uploadBytes += bytes;
    if (mesh) {
        ++m_frame.meshUploads;
        ++m_total.meshUploads;
    }
}

const ZtVBOHandleMgr::MeshBuffers& ZtVBOHandleMgr::Prepare(QOpenGLFunctions_3_3_Core* gl, ZtMesh& mesh)
{
    const std::uint64_t rev = mesh.GetGeometryStamp();
    // operator[] inserts a zeroed entry for a new mesh, so a vao of 0 marks a mesh without GL
    // names; a matching revision alone does not skip the upload.
    MeshBuffers& b = m_meshes[&mesh];
    // Example: a mesh at stamp 7 that is drawn twice uploads once; after an edit raises the stamp
    // to 8, the next call uploads again into the same names.
    if (b.revision == rev && b.vao) return b;
    if (!b.vao) {
        {
            std::lock_guard<std::mutex> lock(m_drawnMutex);
            m_drawn.insert(&mesh);
        }
        Watch(mesh);
        gl->glGenVertexArrays(1, &b.vao);
        gl->glGenBuffers(1, &b.vbo);
        gl->glGenBuffers(1, &b.ebo);
    }
    // Interleaved positions and vertex normals as floats; indices as uint32.
    const auto& pos = mesh.GetPositions();
    const auto& nrm = mesh.GetVertexNormals();
    // Six floats per vertex, so 1000 vertices give a 24000-byte buffer; nrm is indexed for every
    // position, so it needs at least as many entries as pos.
    std::vector<float> vertices(pos.size() * 6);
    for (size_t i = 0; i < pos.size(); ++i) {
        float* v = &vertices[i * 6];
        v[0] = float(pos[i].x);
        v[1] = float(pos[i].y);
        v[2] = float(pos[i].z);
        v[3] = float(nrm[i].x);
        v[4] = float(nrm[i].y);
        v[5] = float(nrm[i].z);
    }
    const auto& tris = mesh.GetTriangles();
    // The triangle array goes to glBufferData as it is, so ZtTriangle must be exactly three ints
    // with no padding.
    static_assert(sizeof(ZtTriangle) == 3 * sizeof(int), "faces are three packed ints");
    gl->glBindVertexArray(b.vao);
    gl->glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
    gl->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.ebo);
    gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(tris.size() * sizeof(ZtTriangle)), tris.data(), GL_STATIC_DRAW);
    gl->glEnableVertexAttribArray(0);
    // The stride is 24 bytes: attribute 0 reads the position at offset 0 and attribute 1 reads the
    // normal at offset 12.
    gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    gl->glEnableVertexAttribArray(1);
    gl->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    gl->glDisableVertexAttribArray(2);
    // Unbinding the vertex array before returning keeps later buffer binds from changing the
    // element buffer recorded in it.
    gl->glBindVertexArray(0);
    // Three indices per triangle, so 500 triangles give 1500.
    b.indexCount = int(tris.size() * 3);
    b.vertexCount = int(pos.size());
    b.revision = rev;
    // Example: 1000 vertices and 500 triangles count as 24000 + 6000 = 30000 bytes.
    CountUpload(vertices.size() * sizeof(float) + tris.size() * sizeof(ZtTriangle), true);
    return b;
}

ZtVBOHandleMgr::KeyBuffers* ZtVBOHandleMgr::FindKey(const void* key)
{
    auto it = m_keys.find(key);
    return it == m_keys.end() ? nullptr : &it->second;
}

// Unlike FindKey, which returns null for an unknown key, Key creates a zeroed entry for the caller
// to fill.
ZtVBOHandleMgr::KeyBuffers& ZtVBOHandleMgr::Key(const void* key) { return m_keys[key]; }

void ZtVBOHandleMgr::ProcessDeletions(QOpenGLFunctions_3_3_Core* gl)
{
    // One call per kind deletes the whole batch, and both queues are cleared so that each name is
    // deleted once.
    if (!m_deadBuffers.empty()) gl->glDeleteBuffers(GLsizei(m_deadBuffers.size()), m_deadBuffers.data());
    if (!m_deadArrays.empty()) gl->glDeleteVertexArrays(GLsizei(m_deadArrays.size()), m_deadArrays.data());
    m_deadBuffers.clear();
    m_deadArrays.clear();
}
