// The edge table and adjacency of ZtMesh, and what is derived from them:
// boundary loops, connected groups and sub-meshes.
#include <algorithm>

#include "ZtHugePages.h"

#include "ZtMesh.h"

namespace {

// Builds, in order: vertex-to-face lists, then edges with their faces and each face's three side
// edges, then vertex-to-edge lists. The vertex lists are stored as start offsets plus one flat
// array, where vertex v's entries are [start[v], start[v+1]).
std::shared_ptr<ZtMeshTopology> Build(const std::vector<ZtTriangle>& faces, int vertexCount)
{
    auto topo = std::make_shared<ZtMeshTopology>();
    ZtMeshTopology& t = *topo;
    const size_t nv = size_t(vertexCount);
    const size_t nf = faces.size();

    // Vertex -> faces, ascending (faces are visited in id order).
    t.vertexFaceStart.assign(nv + 1, 0);
    for (const auto& f : faces)
        for (int v : f) ++t.vertexFaceStart[size_t(v) + 1];
    for (size_t v = 0; v < nv; ++v) t.vertexFaceStart[v + 1] += t.vertexFaceStart[v];
    t.vertexFaces.resize(nf * 3);
    zthuge::Advise(t.vertexFaces);
    {
        // A write cursor per vertex, starting at its offset. Faces are placed in id order, so each
        // vertex's list ascends.
        ZtArray<int> fill(t.vertexFaceStart.begin(), t.vertexFaceStart.end() - 1);
        for (size_t f = 0; f < nf; ++f)
            for (int v : faces[f]) t.vertexFaces[size_t(fill[size_t(v)]++)] = int(f);
    }

    // Edges, each made at its smaller vertex from that vertex's faces.
    t.faceEdges.resize(nf);  // every side gets its edge below
    zthuge::Advise(t.faceEdges);
    // A closed manifold mesh has about 1.5 edges per face; the extra terms leave room for
    // boundaries.
    const size_t guess = nf * 3 / 2 + nv / 8 + 16;
    t.edgeVertices.reserve(guess);
    t.edgeFaces.reserve(guess);
    zthuge::Advise(t.edgeVertices);
    zthuge::Advise(t.edgeFaces);
    std::vector<std::pair<int, int>> local;  // (other vertex, edge id) of the current vertex
    local.reserve(32);
    // Each edge is made only from its smaller vertex, so looking it up among the current vertex's
    // own edges (local) is enough. Edge ids therefore ascend with their smaller vertex.
    for (int v = 0; v < vertexCount; ++v) {
        local.clear();
        for (int i = t.vertexFaceStart[size_t(v)]; i < t.vertexFaceStart[size_t(v) + 1]; ++i) {
            const int f = t.vertexFaces[size_t(i)];
            const auto& tri = faces[size_t(f)];
            // The corner of the face that is v.
            const int k = tri[0] == v ? 0 : (tri[1] == v ? 1 : 2);
            const int next = tri[size_t((k + 1) % 3)];
            const int prev = tri[size_t((k + 2) % 3)];
            // The edge v-next is side k of the face, prev-v is side k + 2.
            for (int pass = 0; pass < 2; ++pass) {
                const int w = pass == 0 ? next : prev;
                // That edge was already made while processing the smaller vertex w. Since this
                // face is also in w's list, its side was set then.
                if (w < v) continue;
                const int side = pass == 0 ? k : (k + 2) % 3;
                int e = -1;
                for (const auto& [other, id] : local)
                    if (other == w) {
                        e = id;
                        break;
                    }
                if (e < 0) {
                    e = int(t.edgeVertices.size());
                    local.emplace_back(w, e);
                    // The first face met is the lowest one on the edge; the
                    // edge runs the way that face runs along it.
                    t.edgeVertices.push_back(pass == 0 ? std::array<int, 2>{v, w} : std::array<int, 2>{w, v});
                    t.edgeFaces.push_back({f, -1});
                } else if (t.edgeFaces[size_t(e)][1] < 0) {
                    t.edgeFaces[size_t(e)][1] = f;
                } else {
                    t.extraEdgeFaces[e].push_back(f);
                }
                t.faceEdges[size_t(f)][size_t(side)] = e;
            }
        }
    }
    const size_t ne = t.edgeVertices.size();
    for (size_t e = 0; e < ne; ++e)
        if (t.edgeFaces[e][1] < 0) ++t.boundaryEdges;
    // One entry per edge with more than two faces.
    t.nonManifoldEdges = int(t.extraEdgeFaces.size());
    if (!t.extraEdgeFaces.empty()) {
        // One bit per edge, set for each edge that has extra faces. It is built only when such
        // edges exist.
        t.extraEdgeBits.assign((ne + 63) / 64, 0);
        for (const auto& [e, more] : t.extraEdgeFaces) t.extraEdgeBits[size_t(e) >> 6] |= std::uint64_t(1) << (size_t(e) & 63);
    }

    // Vertex -> edges, ascending.
    t.vertexEdgeStart.assign(nv + 1, 0);
    // Same counting sort as for faces. Edges are placed in id order, so each vertex's edge list
    // ascends.
    for (const auto& ev : t.edgeVertices) {
        ++t.vertexEdgeStart[size_t(ev[0]) + 1];
        ++t.vertexEdgeStart[size_t(ev[1]) + 1];
    }
    for (size_t v = 0; v < nv; ++v) t.vertexEdgeStart[v + 1] += t.vertexEdgeStart[v];
    t.vertexEdges.resize(ne * 2);
    zthuge::Advise(t.vertexEdges);
    {
        ZtArray<int> fill(t.vertexEdgeStart.begin(), t.vertexEdgeStart.end() - 1);
        for (size_t e = 0; e < ne; ++e)
            for (int v : t.edgeVertices[e]) t.vertexEdges[size_t(fill[size_t(v)]++)] = int(e);
    }
    return topo;
}

}  // namespace

// 0 or 1 face when the second slot is empty. Otherwise 2 plus the edge's extra faces.
int ZtMeshTopology::EdgeFaceCount(int e) const
{
    const auto& f = edgeFaces[size_t(e)];
    if (f[1] < 0) return f[0] < 0 ? 0 : 1;
    if (!HasExtraFaces(e)) return 2;
    const auto it = extraEdgeFaces.find(e);
    return it == extraEdgeFaces.end() ? 2 : 2 + int(it->second.size());
}

// An estimate from capacities, not sizes. Each extra-face entry adds two pointers for its map
// node.
std::size_t ZtMeshTopology::MemoryUsage() const
{
    auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
    std::size_t n = sizeof(*this) + bytes(vertexFaceStart) + bytes(vertexFaces) + bytes(vertexEdgeStart) +
                    bytes(vertexEdges) + bytes(edgeVertices) + bytes(edgeFaces) + bytes(faceEdges) +
                    bytes(extraEdgeBits);
    for (const auto& [e, fs] : extraEdgeFaces) n += sizeof(e) + sizeof(fs) + bytes(fs) + 2 * sizeof(void*);
    return n;
}

// ----- Topology queries ----------------------------------------------------------------

const ZtMeshTopology& ZtMesh::GetTopology() const
{
    // Double-checked: once built, readers take the atomic pointer without locking. The release
    // store below publishes the pointer after the tables are complete. The tables are built once
    // under m_cacheMutex.
    if (const ZtMeshTopology* t = m_topoFast.load(std::memory_order_acquire)) return *t;
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    if (!m_topo) m_topo = Build(m_faces, GetVertexCount());
    m_topoFast.store(m_topo.get(), std::memory_order_release);
    return *m_topo;
}

// Builds the topology ahead of time, so later queries take the lock-free path.
void ZtMesh::BuildTopology() const { GetTopology(); }

int ZtMesh::GetEdgeCount() const { return int(GetTopology().edgeVertices.size()); }

std::span<const int> ZtMesh::GetVertexEdgeIds(int v) const
{
    const auto& t = GetTopology();
    const int b = t.vertexEdgeStart[size_t(v)];
    const int e = t.vertexEdgeStart[size_t(v) + 1];
    return std::span<const int>(t.vertexEdges.data() + b, size_t(e - b));
}

std::span<const int> ZtMesh::GetVertexFaceIds(int v) const
{
    const auto& t = GetTopology();
    const int b = t.vertexFaceStart[size_t(v)];
    const int e = t.vertexFaceStart[size_t(v) + 1];
    return std::span<const int>(t.vertexFaces.data() + b, size_t(e - b));
}

// -1 for invalid or equal vertices, or when no edge joins them. Scans only a's edges.
int ZtMesh::GetEdgeIdFromVertex(int a, int b) const
{
    if (!IsValidVtx(a) || !IsValidVtx(b) || a == b) return -1;
    const auto& t = GetTopology();
    for (int e : GetVertexEdgeIds(a)) {
        const auto& ev = t.edgeVertices[size_t(e)];
        if (ev[0] == b || ev[1] == b) return e;
    }
    return -1;
}

// One neighbour per edge of v, in ascending edge id.
void ZtMesh::GetAdjacentVertices(int v, std::vector<int>& out) const
{
    out.clear();
    if (!IsValidVtx(v)) return;
    const auto& t = GetTopology();
    for (int e : GetVertexEdgeIds(v)) {
        const auto& ev = t.edgeVertices[size_t(e)];
        out.push_back(ev[0] == v ? ev[1] : ev[0]);
    }
}

void ZtMesh::GetAdjacentFaces(int v, std::vector<int>& out, bool append) const
{
    if (!append) out.clear();
    if (!IsValidVtx(v)) return;
    const auto faces = GetVertexFaceIds(v);
    out.insert(out.end(), faces.begin(), faces.end());
}

// A vertex is on the boundary when one of its edges has only one face.
bool ZtMesh::IsBoundaryVertex(int v) const
{
    if (!IsValidVtx(v)) return false;
    const auto& t = GetTopology();
    for (int e : GetVertexEdgeIds(v))
        if (t.edgeFaces[size_t(e)][1] < 0) return true;
    return false;
}

int ZtMesh::GetBoundaryEdgeCount() const { return GetTopology().boundaryEdges; }
int ZtMesh::GetNonManifoldEdgeCount() const { return GetTopology().nonManifoldEdges; }

// The first two slots come first, then any extra faces in their stored order.
std::vector<int> ZtEdge::GetFaceIds() const
{
    const auto& t = m_mesh->GetTopology();
    const auto& f = t.edgeFaces[size_t(m_id)];
    std::vector<int> out;
    for (int x : f)
        if (x >= 0) out.push_back(x);
    if (t.HasExtraFaces(m_id)) {
        const auto it = t.extraEdgeFaces.find(m_id);
        if (it != t.extraEdgeFaces.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    }
    return out;
}

// -1 on a boundary edge or when f is not on the edge. With more than two faces, the faces form a
// ring in GetFaceIds order and the next one is returned. Example: [4,7,9] with f = 9 gives 4.
int ZtEdge::GetOtherFaceId(int f) const
{
    const auto& t = m_mesh->GetTopology();
    const auto& two = t.edgeFaces[size_t(m_id)];
    if (two[1] < 0) return -1;
    if (!t.HasExtraFaces(m_id)) {
        if (two[0] == f) return two[1];
        if (two[1] == f) return two[0];
        return -1;
    }
    const std::vector<int> all = GetFaceIds();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == f) return all[(i + 1) % all.size()];
    return -1;
}

// ----- Holes -----------------------------------------------------------------------

void ZtMesh::FindHoles(std::vector<std::vector<int>>& holes) const
{
    holes.clear();
    const auto& t = GetTopology();
    const size_t ne = t.edgeVertices.size();
    std::vector<char> used(ne, 0);
    auto isBoundary = [&](int e) { return t.edgeFaces[size_t(e)][1] < 0; };
    // Boundary edges per vertex: an odd number ends a chain that cannot close.
    std::vector<int> degree(m_pos.size(), 0);
    for (size_t e = 0; e < ne; ++e)
        if (isBoundary(int(e))) {
            ++degree[size_t(t.edgeVertices[e][0])];
            ++degree[size_t(t.edgeVertices[e][1])];
        }

    auto walk = [&](size_t start) {
        std::vector<int> loop;
        // A loop lists its vertices once; the first vertex is not repeated at the end. The edge's
        // direction follows its only face.
        const int first = t.edgeVertices[start][0];
        loop.push_back(first);
        used[start] = 1;
        int cur = t.edgeVertices[start][1];
        while (cur != first) {
            loop.push_back(cur);
            // Forward along the edge direction first, then against it.
            int next = -1;
            for (int pass = 0; pass < 2 && next < 0; ++pass)
                for (int e : GetVertexEdgeIds(cur)) {
                    if (used[size_t(e)] || !isBoundary(e)) continue;
                    const auto& ev = t.edgeVertices[size_t(e)];
                    if ((pass == 0 && ev[0] == cur) || (pass == 1 && ev[1] == cur)) {
                        used[size_t(e)] = 1;
                        next = pass == 0 ? ev[1] : ev[0];
                        break;
                    }
                }
            // The chain stops at a vertex with no unused boundary edge. The loop is returned open.
            if (next < 0) break;  // an open chain
            cur = next;
        }
        holes.push_back(std::move(loop));
    };
    for (size_t e = 0; e < ne; ++e)
        if (!used[e] && isBoundary(int(e)) && degree[size_t(t.edgeVertices[e][0])] % 2 == 1) walk(e);
    for (size_t e = 0; e < ne; ++e)
        if (!used[e] && isBoundary(int(e))) walk(e);
}

void ZtMesh::FindHolesByIndex(int v, std::vector<std::vector<int>>& holes) const
{
    holes.clear();
    // A vertex that is not on the boundary returns empty without walking any holes.
    if (!IsBoundaryVertex(v)) return;
    std::vector<std::vector<int>> all;
    FindHoles(all);
    for (auto& h : all)
        if (std::find(h.begin(), h.end(), v) != h.end()) holes.push_back(std::move(h));
}

// ----- Groups and sub-meshes ---------------------------------------------------------

void ZtMesh::GroupByFace(const std::vector<int>& faces, std::vector<std::vector<int>>& groups) const
{
    // Breadth-first search over the listed faces only, joined through shared edges, extra faces
    // included. Unlisted faces are never crossed. Invalid ids are ignored and duplicates are
    // harmless.
    groups.clear();
    const size_t nf = m_faces.size();
    // 0 not listed, 1 listed and not yet grouped, 2 grouped.
    std::vector<char> state(nf, 0);
    for (int f : faces)
        if (IsValidFace(f)) state[size_t(f)] = 1;
    const auto& t = GetTopology();
    std::vector<int> queue;
    std::vector<int> edgeFacesBuf;
    for (size_t seed = 0; seed < nf; ++seed) {
        if (state[seed] != 1) continue;
        queue.clear();
        queue.push_back(int(seed));
        state[seed] = 2;
        for (size_t q = 0; q < queue.size(); ++q) {
            const int f = queue[q];
            for (int e : t.faceEdges[size_t(f)]) {
                const auto& two = t.edgeFaces[size_t(e)];
                for (int g : two)
                    if (g >= 0 && state[size_t(g)] == 1) {
                        state[size_t(g)] = 2;
                        queue.push_back(g);
                    }
                if (t.HasExtraFaces(e)) {
                    const auto it = t.extraEdgeFaces.find(e);
                    if (it != t.extraEdgeFaces.end())
                        for (int g : it->second)
                            if (state[size_t(g)] == 1) {
                                state[size_t(g)] = 2;
                                queue.push_back(g);
                            }
                }
            }
        }
        // Each group lists its face ids in ascending order.
        std::sort(queue.begin(), queue.end());
        groups.push_back(queue);
    }
    // Seeds were taken in ascending id, so a stable sort by size keeps equal
    // sizes in order of their lowest face id.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const std::vector<int>& a, const std::vector<int>& b) { return a.size() > b.size(); });
}

// Copies the listed faces in list order, skipping invalid and repeated ids. Vertices are
// renumbered in order of first use, and subToMesh[i] is the mesh vertex of sub vertex i. Example:
// faces [5] with triangle {8,3,6} gives triangle {0,1,2} and subToMesh [8,3,6]. Returns nullptr if
// no face is taken.
std::unique_ptr<ZtMesh> ZtMesh::CreateSubMesh(const std::vector<int>& faces, std::vector<int>& subToMesh) const
{
    subToMesh.clear();
    std::vector<char> taken(m_faces.size(), 0);
    std::vector<int> newId(m_pos.size(), -1);
    std::vector<ZtTriangle> tris;
    std::vector<int> styles;
    std::vector<ZtVector> normals;
    std::vector<ZtPoint> pos;
    // Read once, so the normals gathered below and the flag stored on the sub-mesh agree.
    const bool keptNormals = m_faceNormalsKept.load(std::memory_order_acquire);
    for (int f : faces) {
        if (!IsValidFace(f) || taken[size_t(f)]) continue;
        taken[size_t(f)] = 1;
        ZtTriangle t = m_faces[size_t(f)];
        for (int& v : t) {
            int& id = newId[size_t(v)];
            if (id < 0) {
                id = int(pos.size());
                pos.push_back(m_pos[size_t(v)]);
                subToMesh.push_back(v);
            }
            v = id;
        }
        tris.push_back(t);
        styles.push_back(m_styles[size_t(f)]);
        if (keptNormals) normals.push_back(m_faceNormals[size_t(f)]);
    }
    if (tris.empty()) return nullptr;
    auto sub = std::make_unique<ZtMesh>();
    sub->SetGeometry(std::move(pos), std::move(tris), std::move(styles));
    // Keep the normals as they were here (they may have been turned on
    // purpose); normals that follow the positions follow the same ones there.
    if (keptNormals) sub->m_faceNormals = std::move(normals);
    sub->m_faceNormalsKept.store(keptNormals, std::memory_order_release);
    return sub;
}

// Keys are 0..n-1 in ascending order, so inserting with a hint at the end adds each one in
// constant time.
std::unique_ptr<ZtMesh> ZtMesh::CreateSubMesh(const std::vector<int>& faces, std::map<int, int>& subToMesh) const
{
    std::vector<int> ids;
    auto sub = CreateSubMesh(faces, ids);
    subToMesh.clear();
    for (size_t i = 0; i < ids.size(); ++i) subToMesh.emplace_hint(subToMesh.end(), int(i), ids[i]);
    return sub;
}
