#pragma once
// The GPU buffers of the meshes and of the overlay objects that keep theirs:
// one vertex buffer (positions and normals) and one index buffer per mesh,
// uploaded when the mesh changed (its geometry stamp, ZtMesh.h), never per
// frame. A drawn mesh that dies lets go of its buffers by itself
// (ZtMeshDeath.h); RemoveMesh does it earlier, for a mesh taken out of the
// scene.
//
// OpenGL objects may only be made and deleted while the renderer's context is
// current. Removing a mesh or clearing therefore only queues its buffers; the
// renderer deletes the queued ones at the start of its next frame
// (ProcessDeletions), with its context current. Removing a mesh also drops
// its picking tree and element objects.
//
// The counters tell what a frame cost: draw calls and uploads (a frame that
// changes nothing uploads nothing).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ZtMeshDeath.h"

class ZtMesh;
class QOpenGLFunctions_3_3_Core;

struct ZtFrameStats
{
    int drawCalls = 0;
    int uploads = 0;          // buffer uploads of any kind
    std::size_t uploadBytes = 0;
    int meshUploads = 0;      // of them, whole meshes
};

class ZtVBOHandleMgr : public ZtMeshDeathListener
{
public:
    static ZtVBOHandleMgr& GetInstance();
    static void ResetInstance();
    // For destructors: act only when the manager exists.
    static void RemoveMeshIfAlive(const ZtMesh* mesh);
    static void ReleaseKeyIfAlive(const void* key);

    ~ZtVBOHandleMgr() override;

    // --- what the scene and pages call
    // Forgets the mesh's buffers (queued for deletion), picking tree and
    // element objects.
    void RemoveMesh(const ZtMesh* mesh);
    // Forgets the buffers kept under an overlay key.
    void ReleaseKey(const void* key);
    // Forgets every buffer (queued for deletion) and every picking tree.
    void Clear();
    // Forgets every buffer (queued for deletion) but keeps the picking trees:
    // the context goes away.
    void ReleaseAllBuffers();

    // --- the renderer, with its context current
    struct MeshBuffers
    {
        unsigned vao = 0, vbo = 0, ebo = 0;
        int indexCount = 0;
        int vertexCount = 0;
        std::uint64_t revision = 0;
    };
    // The buffers of a mesh as it is now, uploaded when it changed.
    const MeshBuffers& Prepare(QOpenGLFunctions_3_3_Core* gl, ZtMesh& mesh);
    struct KeyBuffers
    {
        unsigned vao = 0, vbo = 0;
        int vertexCount = 0;
        bool colors = false;  // per-vertex colours given
        std::uint64_t revision = 0;
    };
    // Buffers kept under an overlay key (null when none).
    KeyBuffers* FindKey(const void* key);
    KeyBuffers& Key(const void* key);
    // Deletes what was queued.
    void ProcessDeletions(QOpenGLFunctions_3_3_Core* gl);

    bool HasMesh(const ZtMesh* mesh) const { return m_meshes.count(mesh) != 0; }
    int MeshCount() const { return int(m_meshes.size()); }
    int KeyCount() const { return int(m_keys.size()); }
    // OpenGL objects waiting for deletion.
    int PendingDeletions() const { return int(m_deadBuffers.size() + m_deadArrays.size()); }

    // Told of every mesh removed (RemoveMesh), in order; tests and tools.
    void SetRemoveObserver(std::function<void(const ZtMesh*)> observer) { m_onRemove = std::move(observer); }

    // --- counters
    void BeginFrame() { m_frame = ZtFrameStats(); }
    const ZtFrameStats& FrameStats() const { return m_frame; }
    const ZtFrameStats& TotalStats() const { return m_total; }
    void CountDrawCall() { ++m_frame.drawCalls; ++m_total.drawCalls; }
    void CountUpload(std::size_t bytes, bool mesh);

    // A drawn mesh died (in the thread that draws; others are not drawn
    // here and are left alone).
    void OnMeshDeath(const ZtMesh* mesh) override;

private:
    ZtVBOHandleMgr() = default;
    void Queue(const MeshBuffers& b);
    void Queue(const KeyBuffers& b);

    std::unordered_map<const ZtMesh*, MeshBuffers> m_meshes;
    // The meshes with buffers, for death notices from any thread.
    std::mutex m_drawnMutex;
    std::unordered_set<const ZtMesh*> m_drawn;
    std::unordered_map<const void*, KeyBuffers> m_keys;
    std::vector<unsigned> m_deadBuffers, m_deadArrays;
    ZtFrameStats m_frame, m_total;
    std::function<void(const ZtMesh*)> m_onRemove;
};
