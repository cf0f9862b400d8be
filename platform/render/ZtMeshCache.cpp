/*
 * Keeps one process-wide table from mesh addresses to a revision counter and a picking tree. Sync
 * hands a mesh a fresh revision when its change flag is set or its counts differ. GetBVH then
 * reuses, refits or rebuilds the tree to match that revision. PositionsMoved refits only the faces
 * a local edit touched.
 */
#include "ZtMeshCache.h"

namespace {

std::unique_ptr<ZtMeshCache>& Slot()
{
    // Never destroyed: other singletons reach it while the program ends.
    static auto* s = new std::unique_ptr<ZtMeshCache>();
    return *s;
}

// Refitted trees lose quality when the surface moves a lot; rebuild now and then.
constexpr int kMaxRefits = 32;

}  // namespace

ZtMeshCache& ZtMeshCache::GetInstance()
{
    auto& s = Slot();
    if (!s) s = std::make_unique<ZtMeshCache>();
    return *s;
}

void ZtMeshCache::ResetInstance() { Slot() = std::make_unique<ZtMeshCache>(); }

std::uint64_t ZtMeshCache::Sync(ZtMesh& mesh)
{
    // operator[] creates an entry with revision 0 on first sight, which forces a first revision;
    // since revisions come from ++m_next, the first is 1 and none is 0.
    Entry& e = m_entries[&mesh];
    if (e.revision == 0 || mesh.IsUpdateVBO() || e.vertices != mesh.GetVertexCount() || e.faces != mesh.GetFaceCount()) {
        e.revision = ++m_next;
        e.vertices = mesh.GetVertexCount();
        e.faces = mesh.GetFaceCount();
        mesh.SetUpdateVBO(false);
    }
    return e.revision;
}

std::uint64_t ZtMeshCache::Revision(const ZtMesh* mesh) const
{
    auto it = m_entries.find(mesh);
    return it == m_entries.end() ? 0 : it->second.revision;
}

const ZtMeshBVH& ZtMeshCache::GetBVH(ZtMesh& mesh)
{
    const std::uint64_t rev = Sync(mesh);
    Entry& e = m_entries[&mesh];
    if (e.bvh && e.bvhRevision == rev) return *e.bvh;
    // With an unchanged face count the tree is refitted up to 32 times after a build; the 33rd
    // change rebuilds it.
    if (e.bvh && e.bvh->FaceCount() == mesh.GetFaceCount() && e.refitsSinceBuild < kMaxRefits) {
        e.bvh->Refit(mesh);
        ++e.refitsSinceBuild;
        ++m_refits;
    } else {
        if (!e.bvh) e.bvh = std::make_unique<ZtMeshBVH>();
        e.bvh->Build(mesh);
        e.refitsSinceBuild = 0;
        ++m_builds;
    }
    e.bvhRevision = rev;
    return *e.bvh;
}

bool ZtMeshCache::HasBVH(const ZtMesh* mesh) const
{
    auto it = m_entries.find(mesh);
    return it != m_entries.end() && it->second.bvh != nullptr;
}

void ZtMeshCache::PositionsMoved(ZtMesh& mesh, const std::vector<int>& faces)
{
    auto it = m_entries.find(&mesh);
    if (it == m_entries.end() || !it->second.bvh) return;
    Entry& e = it->second;
    // Checked before Sync, which overwrites the revision and counts; setting the flag then makes
    // Sync hand out a new revision.
    const bool current = e.bvhRevision == e.revision && e.vertices == mesh.GetVertexCount() &&
                         e.faces == mesh.GetFaceCount() && e.bvh->FaceCount() == mesh.GetFaceCount();
    mesh.SetUpdateVBO(true);
    const std::uint64_t rev = Sync(mesh);
    if (!current) return;
    e.bvh->RefitFaces(mesh, faces);
    e.bvhRevision = rev;
    ++m_localRefits;
}

void ZtMeshCache::Stale(const ZtMesh* mesh)
{
    auto it = m_entries.find(mesh);
    // Revisions start at 1, so 0 never matches and the next GetBVH refits or rebuilds.
    if (it != m_entries.end()) it->second.bvhRevision = 0;
}

void ZtMeshCache::Remove(const ZtMesh* mesh) { m_entries.erase(mesh); }

void ZtMeshCache::Clear() { m_entries.clear(); }
