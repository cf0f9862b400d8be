// Storage, editing, normals and the box of ZtMesh.
#include "ZtMesh.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "ZtHugePages.h"
#include "ZtMeshDeath.h"
#include "ZtStl.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {
// Bits of a coordinate with -0 folded into +0, so that equal values hash alike.
std::uint64_t CoordBits(double v)
{
    // Only the two zeros pass this test, so -0 becomes +0; a NaN keeps its own bits, and NaNs with
    // different payloads hash apart.
    if (v == 0.0) v = 0.0;
    return std::bit_cast<std::uint64_t>(v);
}

std::uint64_t NextStamp()
{
    // One counter serves every mesh in the process and starts at 1, so a stamp is never 0 and no
    // two stamps handed out are equal, even across meshes. Relaxed order is enough because only
    // the uniqueness of the value matters.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// The unit normal of a face: the cross product of its edges from the first
// corner, divided by its length; zero for a face without area. Inline, so
// that a pass over a scan's faces makes no call per face.
inline ZtVector FaceNormal(const ZtPoint* pos, const ZtTriangle& t)
{
    const ZtPoint& a = pos[size_t(t[0])];
    // Between two vectors, * is the cross product, (b - a) × (c - a), so the normal follows the
    // right-hand rule over the corner order a, b, c.
    const ZtVector n = (pos[size_t(t[1])] - a) * (pos[size_t(t[2])] - a);
    const double len = n.Magnitude();
    // Written as !(len > 0) so that a NaN length, from a corner that is not finite, also gives the
    // zero vector.
    if (!(len > 0.0)) return ZtVector();
    return n / len;
}

#if defined(__x86_64__)
// Two faces at a time with the same operations in the same order, so that
// every bit agrees with FaceNormal (SSE2, which every x86-64 processor has):
// the square roots and divisions of a scan's millions of faces go two by two.
inline void FaceNormals2(const ZtPoint* pos, const ZtTriangle& s, const ZtTriangle& t, ZtVector* out)
{
    const ZtPoint &a0 = pos[size_t(s[0])], &b0 = pos[size_t(s[1])], &c0 = pos[size_t(s[2])];
    const ZtPoint &a1 = pos[size_t(t[0])], &b1 = pos[size_t(t[1])], &c1 = pos[size_t(t[2])];
    // Lane 0 holds face s and lane 1 holds face t, because _mm_set_pd takes the high lane first.
    const __m128d ax = _mm_set_pd(a1.x, a0.x), ay = _mm_set_pd(a1.y, a0.y), az = _mm_set_pd(a1.z, a0.z);
    const __m128d ux = _mm_sub_pd(_mm_set_pd(b1.x, b0.x), ax), uy = _mm_sub_pd(_mm_set_pd(b1.y, b0.y), ay),
                  uz = _mm_sub_pd(_mm_set_pd(b1.z, b0.z), az);
    const __m128d vx = _mm_sub_pd(_mm_set_pd(c1.x, c0.x), ax), vy = _mm_sub_pd(_mm_set_pd(c1.y, c0.y), ay),
                  vz = _mm_sub_pd(_mm_set_pd(c1.z, c0.z), az);
    // The same cross-product terms as in FaceNormal, with the operands in the same order, so both
    // lanes round exactly as the scalar code does.
    const __m128d nx = _mm_sub_pd(_mm_mul_pd(uy, vz), _mm_mul_pd(uz, vy));
    const __m128d ny = _mm_sub_pd(_mm_mul_pd(uz, vx), _mm_mul_pd(ux, vz));
    const __m128d nz = _mm_sub_pd(_mm_mul_pd(ux, vy), _mm_mul_pd(uy, vx));
    const __m128d len = _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, nx), _mm_mul_pd(ny, ny)), _mm_mul_pd(nz, nz)));
    // Zero where the length is not above zero (also for a length that is not a number).
    const __m128d keep = _mm_cmpgt_pd(len, _mm_setzero_pd());
    // The compare gives all-one bits in a lane whose length is above zero and all-zero bits
    // otherwise. The AND therefore keeps the quotient or forces +0.0. A zero-length lane still
    // divides, but its result is masked away.
    const __m128d x = _mm_and_pd(_mm_div_pd(nx, len), keep), y = _mm_and_pd(_mm_div_pd(ny, len), keep),
                  z = _mm_and_pd(_mm_div_pd(nz, len), keep);
    out[0] = ZtVector(_mm_cvtsd_f64(x), _mm_cvtsd_f64(y), _mm_cvtsd_f64(z));
    // unpackhi copies lane 1 into lane 0, where cvtsd reads it.
    out[1] = ZtVector(_mm_cvtsd_f64(_mm_unpackhi_pd(x, x)), _mm_cvtsd_f64(_mm_unpackhi_pd(y, y)),
                      _mm_cvtsd_f64(_mm_unpackhi_pd(z, z)));
}
#endif

// The normals of the faces from `faces` on, `n` of them, into out.
void FaceNormals(const ZtPoint* pos, const ZtTriangle* faces, size_t n, ZtVector* out)
{
    size_t f = 0;
#if defined(__x86_64__)
    // Pairs come first. With an odd count, the last face goes to the scalar loop, which gives the
    // same bits.
    for (; f + 2 <= n; f += 2) FaceNormals2(pos, faces[f], faces[f + 1], out + f);
#endif
    for (; f < n; ++f) out[f] = FaceNormal(pos, faces[f]);
}

template <class T>
std::size_t Bytes(const std::vector<T>& v)
{
    // Counts capacity rather than size, so room that is reserved but unused is part of the memory
    // figure.
    return v.capacity() * sizeof(T);
}
}  // namespace

std::size_t ZtMesh::PosHash::operator()(const ZtPoint& p) const
{
    // Mixes the three coordinate bit patterns in turn, folding shifts of the running value back in
    // at each step. The final fold brings the high bits down, so the low bits a hash table uses
    // depend on every coordinate.
    std::uint64_t h = CoordBits(p.x) * 0x9E3779B97F4A7C15ull;
    h ^= CoordBits(p.y) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    h ^= CoordBits(p.z) + 0x85EBCA77C2B2AE63ull + (h << 6) + (h >> 2);
    return std::size_t(h ^ (h >> 29));
}

// Each new mesh starts with two fresh stamps. m_stamp moves on every change; m_faceStamp moves
// only when the faces change (FacesChanged).
ZtMesh::ZtMesh() : m_stamp(NextStamp()), m_faceStamp(NextStamp()) {}

ZtMesh::~ZtMesh()
{
    // Only a mesh marked as watched tells the death listener; an unwatched mesh pays one atomic
    // load.
    if (m_watched.load(std::memory_order_acquire)) ZtMeshDeathListener::NotifyDeath(this);
}

// A copy or a moved-to mesh is a new state and gets its own stamps, so data kept for the source's
// stamp is never handed out for this mesh.
ZtMesh::ZtMesh(const ZtMesh& o) : m_stamp(NextStamp()), m_faceStamp(NextStamp()) { CopyFrom(o); }
ZtMesh::ZtMesh(ZtMesh&& o) noexcept : m_stamp(NextStamp()), m_faceStamp(NextStamp()) { MoveFrom(std::move(o)); }

ZtMesh& ZtMesh::operator=(const ZtMesh& o)
{
    // Self-assignment is skipped; it would only renew the stamps and drop the caches.
    if (this != &o) CopyFrom(o);
    return *this;
}

ZtMesh& ZtMesh::operator=(ZtMesh&& o) noexcept
{
    // Moving into itself is skipped because MoveFrom ends with o.ClearData(), which would empty
    // this very mesh.
    if (this != &o) MoveFrom(std::move(o));
    return *this;
}

void ZtMesh::AdoptTopology(std::shared_ptr<const ZtMeshTopology> topo)
{
    // Installs the topology under the cache lock. Its raw pointer is then published in m_topoFast
    // with release order, so a thread that loads the pointer sees the whole object. Vertex normals
    // and the box are marked stale so the next read computes them for the geometry now held.
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    m_topo = std::move(topo);
    m_topoFast.store(m_topo.get(), std::memory_order_release);
    m_vtxNormals.clear();
    m_vtxNormalsValid.store(false);
    m_bboxValid.store(false);
}

void ZtMesh::CopyFrom(const ZtMesh& o)
{
    m_pos = o.m_pos;
    m_use = o.m_use;
    m_faces = o.m_faces;
    m_styles = o.m_styles;
    {
        // The source's face normals and their kept flag are read together under its lock, so a
        // KeepFaceNormals running on another thread is never seen half done. When the source lets
        // its normals follow positions, this mesh frees its own array instead of copying.
        std::lock_guard<std::mutex> lock(o.m_cacheMutex);
        const bool kept = o.m_faceNormalsKept.load(std::memory_order_acquire);
        if (kept) m_faceNormals = o.m_faceNormals;
        else std::vector<ZtVector>().swap(m_faceNormals);
        m_faceNormalsKept.store(kept, std::memory_order_release);
    }
    // Fresh stamps even though the geometry equals the source's, so data made for one mesh is
    // never handed to the other.
    m_stamp = NextStamp();
    m_faceStamp = NextStamp();
    // Swapping with an empty table frees its buckets. AddVertexUnique rebuilds the position index
    // when it is next needed.
    decltype(m_unique)().swap(m_unique);
    m_uniqueValid = false;
    std::shared_ptr<const ZtMeshTopology> topo;
    {
        // The topology is shared, not rebuilt: both meshes point at the same const object.
        std::lock_guard<std::mutex> lock(o.m_cacheMutex);
        topo = o.m_topo;
    }
    AdoptTopology(std::move(topo));
}

void ZtMesh::MoveFrom(ZtMesh&& o)
{
    m_pos = std::move(o.m_pos);
    m_use = std::move(o.m_use);
    m_faces = std::move(o.m_faces);
    m_styles = std::move(o.m_styles);
    {
        // The normal array is moved even when the source was not keeping it, then freed, so no
        // stale normals pass over.
        std::lock_guard<std::mutex> lock(o.m_cacheMutex);
        const bool kept = o.m_faceNormalsKept.load(std::memory_order_acquire);
        m_faceNormals = std::move(o.m_faceNormals);
        if (!kept) std::vector<ZtVector>().swap(m_faceNormals);
        m_faceNormalsKept.store(kept, std::memory_order_release);
    }
    m_stamp = NextStamp();
    m_faceStamp = NextStamp();
    decltype(m_unique)().swap(m_unique);
    m_uniqueValid = false;
    std::shared_ptr<const ZtMeshTopology> topo;
    {
        // The source's fast pointer and cache flags are cleared under its own lock. A reader of
        // the source therefore never follows a topology pointer the source no longer holds.
        std::lock_guard<std::mutex> lock(o.m_cacheMutex);
        topo = std::move(o.m_topo);
        o.m_topoFast.store(nullptr);
        o.m_vtxNormalsValid.store(false);
        o.m_bboxValid.store(false);
    }
    // Leaves the source an empty mesh with fresh stamps. Its kept flag is set, so later AddFace
    // calls keep its normals in step.
    o.ClearData();
    AdoptTopology(std::move(topo));
}

void ZtMesh::CopyGeometry(const ZtMesh& src)
{
    if (this != &src) CopyFrom(src);
}

void ZtMesh::CopyGeometry(ZtMesh&& src)
{
    if (this != &src) MoveFrom(std::move(src));
}

void ZtMesh::SetUpdateVBO(bool update)
{
    // Only true renews the stamp. false does nothing, and data made for the current stamp stays
    // valid.
    if (update) m_stamp = NextStamp();
}

void ZtMesh::PositionsChanged()
{
    // A new stamp makes every value derived from the old positions out of date. The face stamp
    // stays, since the faces are unchanged.
    m_stamp = NextStamp();
    if (m_uniqueValid) {
        // Freed at once: a brush moves vertices one by one, and clearing a
        // large table each time would cost a pass over its buckets.
        decltype(m_unique)().swap(m_unique);
        m_uniqueValid = false;
    }
    // Only flags change here: GetVertexNormals and GetBBox compute again on their next read. Face
    // normals are not touched: kept normals stay as they were, and normals that follow positions
    // need no flag.
    m_vtxNormalsValid.store(false, std::memory_order_release);
    m_bboxValid.store(false, std::memory_order_release);
}

void ZtMesh::FacesChanged()
{
    m_stamp = NextStamp();
    // Both stamps move, so data made for either one is out of date. The box stays valid because
    // GetBBox spans every position, whether a face uses it or not.
    m_faceStamp = NextStamp();
    m_vtxNormalsValid.store(false, std::memory_order_release);
    // The relaxed load only saves taking the lock when no topology is held. The reset itself
    // happens under the lock that guards m_topo.
    if (m_topoFast.load(std::memory_order_relaxed) != nullptr) {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        m_topoFast.store(nullptr, std::memory_order_release);
        m_topo.reset();
    }
}

void ZtMesh::ClearData()
{
    m_pos.clear();
    m_use.clear();
    m_faces.clear();
    m_styles.clear();
    m_faceNormals.clear();
    // An empty mesh has a complete (empty) normal array, so the flag is true and AddFace appends
    // each new face's normal.
    m_faceNormalsKept.store(true, std::memory_order_release);
    // Together these renew both stamps, drop the position index and topology, and mark the caches
    // stale.
    PositionsChanged();
    FacesChanged();
}

void ZtMesh::AllocateMemory(int vertexCount, int faceCount, int /*edgeCount*/)
{
    // A count of zero or less reserves nothing, and the edge count is ignored. Face normals get
    // room only while they are kept.
    if (vertexCount > 0) {
        m_pos.reserve(size_t(vertexCount));
        m_use.reserve(size_t(vertexCount));
    }
    if (faceCount > 0) {
        m_faces.reserve(size_t(faceCount));
        m_styles.reserve(size_t(faceCount));
        if (m_faceNormalsKept.load(std::memory_order_relaxed)) m_faceNormals.reserve(size_t(faceCount));
    }
}

bool ZtMesh::SetGeometry(std::vector<ZtPoint> positions, std::vector<ZtTriangle> faces, std::vector<int> styles)
{
    // One pass over the faces, each checked and counted; the normals follow
    // the positions until they are asked for.
    FaceCount counted(positions.size());
    // Add checks every face against the position count and counts each corner's uses. If the check
    // fails, the overload below returns false and leaves the mesh untouched.
    counted.Add(faces.data(), faces.size());
    return SetGeometry(std::move(positions), std::move(faces), std::move(styles), std::move(counted));
}

ZtMesh::FaceCount::FaceCount(std::size_t vertices)
{
    // Reserved through zthuge::Reserve, then filled with zeros, so every vertex starts with a use
    // count of 0.
    zthuge::Reserve(m_use, vertices);
    m_use.assign(vertices, 0);
}

bool ZtMesh::FacesSound(const ZtTriangle* triangles, std::size_t faces, std::size_t n)
{
    // The faces are read as a flat array of ints, three per face. The indexing f + 3 * i needs
    // ZtTriangle to hold its three ids contiguously.
    const int* f = triangles ? triangles->data() : nullptr;
    // Counts above INT32_MAX are capped so the count fits a 32-bit lane. Ids are compared as
    // unsigned numbers, so a negative id becomes huge and fails the below-count test. For example,
    // -1 is 4294967295, which is not below 100.
    const std::uint32_t count = std::uint32_t(std::min<std::size_t>(n, std::size_t(INT32_MAX)));
    std::size_t i = 0;
#if defined(__x86_64__)
    // A face a register: its three ids and the next face's first (the
    // last face is left to the loop below, which reads nothing past it).
    const __m128i sign = _mm_set1_epi32(INT32_MIN);
    // SSE2 has only a signed 32-bit compare. Flipping the sign bit of both sides turns it into an
    // unsigned compare: id -1 becomes INT32_MAX, while a count of 100 becomes negative, so -1 is
    // not below it.
    const __m128i limit = _mm_xor_si128(_mm_set1_epi32(int(count)), sign);
    __m128i good = _mm_set1_epi32(-1);
    // Stops one face short so the 16-byte load at face i never reads past the last face's three
    // ints.
    for (; i + 1 < faces; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + 3 * i));
        // Each id unlike the next of its face, and below the count (as unsigned numbers).
        const __m128i same = _mm_cmpeq_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 0, 2, 1)));
        const __m128i below = _mm_cmplt_epi32(_mm_xor_si128(v, sign), limit);
        good = _mm_and_si128(good, _mm_andnot_si128(same, below));
    }
    // movemask_ps takes the top bit of each lane. All three low bits must be set, so one bad id in
    // any face rejects the whole batch.
    if ((_mm_movemask_ps(_mm_castsi128_ps(good)) & 7) != 7) return false;
#endif
    // Accumulates without branching. On x86-64 only the last face is left for this loop; on other
    // processors it checks every face.
    bool sound = true;
    for (; i < faces; ++i) {
        const int* t = f + 3 * i;
        sound &= (std::uint32_t(t[0]) < count) & (std::uint32_t(t[1]) < count) & (std::uint32_t(t[2]) < count) &
                 (t[0] != t[1]) & (t[1] != t[2]) & (t[0] != t[2]);
    }
    return sound;
}

bool ZtMesh::FaceCount::Add(const ZtTriangle* faces, std::size_t n)
{
    // m_faces counts every face offered, even from a rejected batch. Once a batch fails, m_ok
    // stays false and SetGeometry refuses the set.
    m_faces += n;
    m_ok = m_ok && FacesSound(faces, n, m_use.size());
    if (!m_ok) return false;
    // Counting runs only after the whole batch passed the check, so every index here is below
    // m_use.size().
    int* use = m_use.data();
    for (std::size_t i = 0; i < n; ++i) {
        ++use[faces[i][0]];
        ++use[faces[i][1]];
        ++use[faces[i][2]];
    }
    return true;
}

bool ZtMesh::SetGeometry(std::vector<ZtPoint> positions, std::vector<ZtTriangle> faces, std::vector<int> styles,
                         FaceCount&& counted)
{
    // The counts must come from exactly these arrays. A FaceCount built for another vertex count,
    // or fed another number of faces, is refused and the mesh is left as it was.
    if (!counted.m_ok || counted.m_faces != faces.size() || counted.m_use.size() != positions.size()) return false;
    if (!styles.empty() && styles.size() != faces.size()) return false;
    // No styles means style 0 for every face.
    if (styles.empty()) {
        zthuge::Reserve(styles, faces.size());
        styles.assign(faces.size(), 0);
    }
    m_pos = std::move(positions);
    m_use = std::move(counted.m_use);
    m_faces = std::move(faces);
    m_styles = std::move(styles);
    // New geometry drops any kept face normals; they are computed from the positions when next
    // asked for.
    FaceNormalsFollowPositions();
    PositionsChanged();
    FacesChanged();
    // A box the counter already knows is installed after PositionsChanged has cleared the flag,
    // which saves a pass over the positions.
    if (counted.m_boxKnown) {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        m_bbox = counted.m_box;
        m_bboxValid.store(true, std::memory_order_release);
    }
    return true;
}

// ----- Vertices -------------------------------------------------------------------

int ZtMesh::AddVertex(const ZtPoint& p)
{
    // The new id is the old vertex count.
    const int id = GetVertexCount();
    m_pos.push_back(p);
    m_use.push_back(0);
    m_vtxNormalsValid.store(false, std::memory_order_release);
    m_bboxValid.store(false, std::memory_order_release);
    // The index is kept in step only when it is already built. emplace leaves an existing equal
    // point's earlier id in place.
    if (m_uniqueValid) m_unique.emplace(p, id);
    // A vertex of its own has no edges, but the adjacency arrays are sized by
    // the vertex count.
    FacesChanged();
    return id;
}

int ZtMesh::AddVertexUnique(const ZtPoint& p)
{
    // The index is built on first use and dropped by PositionsChanged, so a run of AddVertexUnique
    // calls pays for one pass. Equal points map to the first id inserted.
    if (!m_uniqueValid) {
        m_unique.clear();
        m_unique.reserve(m_pos.size());
        for (size_t i = 0; i < m_pos.size(); ++i) m_unique.emplace(m_pos[i], int(i));
        m_uniqueValid = true;
    }
    const auto it = m_unique.find(p);
    if (it != m_unique.end()) return it->second;
    return AddVertex(p);
}

bool ZtMesh::SetVertex(int v, const ZtPoint& p)
{
    if (!IsValidVtx(v)) return false;
    // The face normals stay as they are now.
    if (!m_faceNormalsKept.load(std::memory_order_relaxed)) KeepFaceNormals();
    const ZtPoint old = m_pos[size_t(v)];
    m_pos[size_t(v)] = p;
    // A vertex that was strictly inside the box held none of its sides: the
    // box is the old one and the new position (a brush moves vertices one by
    // one, and a box made again each time would cost a pass over them all).
    const bool keepBox = m_bboxValid.load(std::memory_order_acquire) && m_bbox.GetMin().x < old.x &&
                         old.x < m_bbox.GetMax().x && m_bbox.GetMin().y < old.y && old.y < m_bbox.GetMax().y &&
                         m_bbox.GetMin().z < old.z && old.z < m_bbox.GetMax().z && p.IsFinite();
    // PositionsChanged clears the box flag, so the kept box is extended and marked valid only
    // after it.
    PositionsChanged();
    if (keepBox)
    {
        m_bbox.Add(p);
        m_bboxValid.store(true, std::memory_order_release);
    }
    return true;
}

void ZtMesh::EraseVertices(const std::vector<char>& drop)
{
    // Compacts in place: each kept vertex moves to the next free slot, and old ids are mapped to
    // new ones. drop needs one entry per vertex, and no face may use a dropped vertex, since its
    // id would map to -1.
    std::vector<int> newId(m_pos.size(), -1);
    int next = 0;
    for (size_t i = 0; i < m_pos.size(); ++i) {
        if (drop[i]) continue;
        newId[i] = next;
        m_pos[size_t(next)] = m_pos[i];
        m_use[size_t(next)] = m_use[i];
        ++next;
    }
    m_pos.resize(size_t(next));
    m_use.resize(size_t(next));
    // Every face is renumbered. Use counts moved with their vertices, so they stay correct.
    for (auto& t : m_faces)
        for (int& v : t) v = newId[size_t(v)];
    PositionsChanged();
    FacesChanged();
}

bool ZtMesh::RemoveIsolatedVtx(int v)
{
    if (!IsValidVtx(v) || m_use[size_t(v)] != 0) return false;
    // The last vertex is popped without the renumbering pass, since no other id changes.
    if (v == GetVertexCount() - 1) {
        m_pos.pop_back();
        m_use.pop_back();
        PositionsChanged();
        FacesChanged();
        return true;
    }
    std::vector<char> drop(m_pos.size(), 0);
    drop[size_t(v)] = 1;
    EraseVertices(drop);
    return true;
}

int ZtMesh::RemoveIsolatedVertices()
{
    std::vector<char> drop(m_pos.size(), 0);
    int count = 0;
    for (size_t i = 0; i < m_pos.size(); ++i)
        if (m_use[i] == 0) {
            drop[i] = 1;
            ++count;
        }
    if (count) EraseVertices(drop);
    return count;
}

// ----- Faces -------------------------------------------------------------------

bool ZtMesh::AddFace(int a, int b, int c, int style)
{
    // Rejects ids out of range and faces that repeat a vertex, the same rules FacesSound checks.
    if (!IsValidVtx(a) || !IsValidVtx(b) || !IsValidVtx(c) || a == b || b == c || a == c) return false;
    const ZtTriangle t{a, b, c};
    m_faces.push_back(t);
    m_styles.push_back(style);
    // Kept normals get the new face's normal appended, so the array stays one per face.
    if (m_faceNormalsKept.load(std::memory_order_relaxed)) m_faceNormals.push_back(ComputeFaceNormal(t));
    ++m_use[size_t(a)];
    ++m_use[size_t(b)];
    ++m_use[size_t(c)];
    FacesChanged();
    return true;
}

bool ZtMesh::RemoveFace(int f, bool removeIsolated)
{
    if (!IsValidFace(f)) return false;
    // Copied before the erase, because the corners are needed after the face is gone. The erase
    // shifts every later face down by one, so their ids change.
    const ZtTriangle t = m_faces[size_t(f)];
    m_faces.erase(m_faces.begin() + f);
    m_styles.erase(m_styles.begin() + f);
    if (m_faceNormalsKept.load(std::memory_order_relaxed)) m_faceNormals.erase(m_faceNormals.begin() + f);
    for (int v : t) --m_use[size_t(v)];
    FacesChanged();
    if (removeIsolated) {
        std::array<int, 3> vs = t;
        std::sort(vs.begin(), vs.end(), std::greater<int>());
        // Highest id first, so that the ids still to remove stay put.
        bool tailOnly = true;
        int expectLast = GetVertexCount() - 1;
        for (int v : vs) {
            if (m_use[size_t(v)] != 0) continue;
            if (v != expectLast) tailOnly = false;
            --expectLast;
        }
        if (tailOnly) {
            // Popping goes from high to low, so once 9 is popped, 8 is the last vertex.
            for (int v : vs)
                if (m_use[size_t(v)] == 0 && v == GetVertexCount() - 1) {
                    m_pos.pop_back();
                    m_use.pop_back();
                }
            PositionsChanged();
        } else {
            std::vector<char> drop(m_pos.size(), 0);
            for (int v : vs)
                if (m_use[size_t(v)] == 0) drop[size_t(v)] = 1;
            EraseVertices(drop);
        }
    }
    return true;
}

int ZtMesh::RemoveFaces(const std::vector<int>& faces, bool removeIsolated)
{
    // Each valid face is marked once, so duplicates and bad ids in the list are skipped. The
    // returned count is the number of faces actually removed.
    std::vector<char> gone(m_faces.size(), 0);
    int count = 0;
    for (int f : faces)
        if (IsValidFace(f) && !gone[size_t(f)]) {
            gone[size_t(f)] = 1;
            ++count;
        }
    if (!count) return 0;
    // Only corners of removed faces are candidates for removal; a vertex that was already isolated
    // stays.
    std::vector<char> touched(removeIsolated ? m_pos.size() : 0, 0);
    size_t next = 0;
    // One stable compaction keeps the remaining faces, with their styles and normals, in their
    // order.
    for (size_t i = 0; i < m_faces.size(); ++i) {
        if (gone[i]) {
            for (int v : m_faces[i]) {
                --m_use[size_t(v)];
                if (removeIsolated) touched[size_t(v)] = 1;
            }
            continue;
        }
        m_faces[next] = m_faces[i];
        m_styles[next] = m_styles[i];
        if (!m_faceNormals.empty()) m_faceNormals[next] = m_faceNormals[i];
        ++next;
    }
    m_faces.resize(next);
    m_styles.resize(next);
    if (!m_faceNormals.empty()) m_faceNormals.resize(next);
    FacesChanged();
    if (removeIsolated) {
        std::vector<char> drop(m_pos.size(), 0);
        bool any = false;
        for (size_t v = 0; v < m_pos.size(); ++v)
            if (touched[v] && m_use[v] == 0) {
                drop[v] = 1;
                any = true;
            }
        if (any) EraseVertices(drop);
    }
    return count;
}

// ----- Normals, box, centre ---------------------------------------------------------

ZtVector ZtMesh::ComputeFaceNormal(const ZtTriangle& t) const { return FaceNormal(m_pos.data(), t); }

// Asking for face normals only switches them to follow positions; they are computed when next
// read.
void ZtMesh::CalculateFaceNormal() { FaceNormalsFollowPositions(); }

void ZtMesh::FaceNormalsFollowPositions()
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    // Swapping with an empty vector frees the memory, where clear would keep the capacity.
    std::vector<ZtVector>().swap(m_faceNormals);
    m_faceNormalsKept.store(false, std::memory_order_release);
}

void ZtMesh::KeepFaceNormals() const
{
    // const because it only fills a cache. The lock and the second check of the flag let two
    // readers call it at once while the normals are computed only once.
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    if (m_faceNormalsKept.load(std::memory_order_acquire)) return;
    // Filled in one pass rather than cleared first: large meshes pay for
    // every page they touch.
    std::vector<ZtVector> normals;
    zthuge::Reserve(normals, m_faces.size());
    ZtVector block[256];
    // Blocks of 256 normals on the stack are computed in pairs, then appended to the reserved
    // array in face order.
    for (size_t f = 0; f < m_faces.size(); f += 256) {
        const size_t n = std::min<size_t>(256, m_faces.size() - f);
        FaceNormals(m_pos.data(), m_faces.data() + f, n, block);
        normals.insert(normals.end(), block, block + n);
    }
    // Swapped in, then flagged with release order, so a thread that sees the flag true also sees
    // the filled array.
    m_faceNormals.swap(normals);
    m_faceNormalsKept.store(true, std::memory_order_release);
}

void ZtMesh::CalculateFaceNormal(const std::vector<int>& faces)
{
    // Normals that follow the positions are those of the present ones.
    if (!m_faceNormalsKept.load(std::memory_order_relaxed)) return;
    // resize keeps the normals already there and adds zero vectors only for faces past the array's
    // end; invalid ids in the list are skipped.
    m_faceNormals.resize(m_faces.size());
    for (int f : faces)
        if (IsValidFace(f)) m_faceNormals[size_t(f)] = ComputeFaceNormal(m_faces[size_t(f)]);
}

const std::vector<ZtVector>& ZtMesh::GetVertexNormals() const
{
    // The acquire load lets readers return without the lock once the normals are built. The second
    // check under the lock keeps two threads from both computing them.
    if (m_vtxNormalsValid.load(std::memory_order_acquire)) return m_vtxNormals;
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    if (m_vtxNormalsValid.load(std::memory_order_relaxed)) return m_vtxNormals;
    // Each vertex sums the unnormalized cross products of its faces. A face of area 2 adds a
    // vector of length 4, and a face of area 0.5 adds one of length 1.
    m_vtxNormals.assign(m_pos.size(), ZtVector());
    for (const auto& t : m_faces) {
        const ZtPoint& a = m_pos[size_t(t[0])];
        // The cross product's length is twice the area: an area weight.
        const ZtVector n = (m_pos[size_t(t[1])] - a) * (m_pos[size_t(t[2])] - a);
        for (int v : t) m_vtxNormals[size_t(v)] += n;
    }
    for (auto& n : m_vtxNormals) {
        const double len = n.Magnitude();
        // An unused vertex, or one whose face normals cancel, gets the zero vector.
        n = len > 0.0 ? n / len : ZtVector();
    }
    m_vtxNormalsValid.store(true, std::memory_order_release);
    return m_vtxNormals;
}

const ZtBBox& ZtMesh::GetBBox() const
{
    if (m_bboxValid.load(std::memory_order_acquire)) return m_bbox;
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    if (m_bboxValid.load(std::memory_order_relaxed)) return m_bbox;
    // The least and greatest of each coordinate, four points a step in
    // registers of two (a number that is no number is passed over, as
    // ZtBBox::Add passes it over).
    constexpr double kInf = std::numeric_limits<double>::infinity();
    double lo[3] = {kInf, kInf, kInf}, hi[3] = {-kInf, -kInf, -kInf};
    const std::size_t n = m_pos.size();
    // Positions are read as a flat array of doubles, x y z per point, which needs ZtPoint to hold
    // just its three coordinates.
    const double* d = n ? &m_pos.front().x : nullptr;
    std::size_t i = 0;
#if defined(__x86_64__)
    // Four points are twelve doubles, held in six registers of two. Register k holds doubles 2k
    // and 2k+1, whose axes are (2k) mod 3 and (2k+1) mod 3.
    __m128d least[6], most[6];
    for (int k = 0; k < 6; ++k) {
        least[k] = _mm_set1_pd(kInf);
        most[k] = _mm_set1_pd(-kInf);
    }
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 6; ++k) {
            const __m128d v = _mm_loadu_pd(d + 3 * i + 2 * k);
            least[k] = _mm_min_pd(v, least[k]);  // the second operand when either is no number
            most[k] = _mm_max_pd(v, most[k]);
        }
    for (int k = 0; k < 6; ++k) {
        double a[2], b[2];
        _mm_storeu_pd(a, least[k]);
        _mm_storeu_pd(b, most[k]);
        for (int j = 0; j < 2; ++j) {
            // For example, k = 1 holds doubles 2 and 3: the first point's z and the second point's
            // x, so its lanes go to axes 2 and 0.
            const int axis = (2 * k + j) % 3;
            lo[axis] = std::min(lo[axis], a[j]);
            hi[axis] = std::max(hi[axis], b[j]);
        }
    }
#endif
    // These are the leftover points: fewer than four on x86-64, all of them elsewhere.
    // std::min(lo, v) returns lo when v is NaN.
    for (; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], d[3 * i + k]);
            hi[k] = std::max(hi[k], d[3 * i + k]);
        }
    m_bbox.Reset();
    // An empty mesh keeps the reset box; otherwise the two corners make it.
    if (n) {
        m_bbox.Add(ZtPoint(lo[0], lo[1], lo[2]));
        m_bbox.Add(ZtPoint(hi[0], hi[1], hi[2]));
    }
    m_bboxValid.store(true, std::memory_order_release);
    return m_bbox;
}

const ZtBBox& ZtMesh::CalculateBBox()
{
    // Clears the flag so that GetBBox does a full pass even when a box is held.
    m_bboxValid.store(false, std::memory_order_release);
    return GetBBox();
}

ZtPoint ZtMesh::GetBaryCentre() const
{
    // An empty mesh gives the default point instead of dividing by zero.
    if (m_pos.empty()) return ZtPoint();
    double x = 0, y = 0, z = 0;
    for (const auto& p : m_pos) {
        x += p.x;
        y += p.y;
        z += p.z;
    }
    // The plain mean of all positions, unused vertices included.
    const double n = double(m_pos.size());
    return ZtPoint(x / n, y / n, z / n);
}

void ZtMesh::TransformGeoPos(const ZtMatrix& m, int vertexId)
{
    // The face normals stay as they are now.
    if (!m_faceNormalsKept.load(std::memory_order_relaxed) && (vertexId == -1 || IsValidVtx(vertexId)))
        KeepFaceNormals();
    // -1 moves every vertex. Any other invalid id does nothing and sends no change notice.
    if (vertexId == -1) {
        for (auto& p : m_pos) p = m * p;
    } else if (IsValidVtx(vertexId)) {
        m_pos[size_t(vertexId)] = m * m_pos[size_t(vertexId)];
    } else {
        return;
    }
    PositionsChanged();
}

namespace {
std::vector<double> Coefficients(const ZtMatrix& m)
{
    // Holds the row count, the column count and the entries row by row. Two matrices therefore
    // match only when their shape and every number are exactly equal.
    std::vector<double> c;
    c.reserve(size_t(m.Rows() * m.Cols()) + 2);
    c.push_back(m.Rows());
    c.push_back(m.Cols());
    for (int r = 0; r < m.Rows(); ++r)
        for (int k = 0; k < m.Cols(); ++k) c.push_back(m[r][k]);
    return c;
}
}  // namespace

ZtMesh::PreparedMove ZtMesh::MakeMove(const ZtMatrix& m) const
{
    // What TransformGeoPos(m) then TransformFaceNormal(m) compute, number for number.
    PreparedMove out;
    // Computed from a const mesh, so it can run on a worker. The stamp records the state the move
    // was made for.
    out.matrix = Coefficients(m);
    out.stamp = m_stamp;
    zthuge::Reserve(out.positions, m_pos.size());
    for (const ZtPoint& p : m_pos) out.positions.push_back(m * p);
    // Copied under the cache lock, which KeepFaceNormals and TakePreparedMove also hold when they
    // swap the array.
    if (m_faceNormalsKept.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        out.faceNormals = m_faceNormals;
    } else {
        // The normals TransformGeoPos keeps first: those of the positions now.
        zthuge::Reserve(out.faceNormals, m_faces.size());
        ZtVector block[256];
        for (size_t f = 0; f < m_faces.size(); f += 256) {
            const size_t n = std::min<size_t>(256, m_faces.size() - f);
            FaceNormals(m_pos.data(), m_faces.data() + f, n, block);
            out.faceNormals.insert(out.faceNormals.end(), block, block + n);
        }
    }
    // Normals turn by the inverse transpose of the 3x3 part. A singular part leaves them unturned,
    // as TransformFaceNormal does when it returns early.
    ZtMatrix lin = m.GetRotation3();
    if (lin.Inverse()) {
        lin = lin.Transposed();
        for (ZtVector& n : out.faceNormals) {
            n = lin * n;
            n.Normalize();
        }
    }
    return out;
}

// Replaces any move prepared before.
void ZtMesh::PrepareMove(PreparedMove move) { m_preparedMove = std::make_unique<PreparedMove>(std::move(move)); }

void ZtMesh::DropPreparedMove() { m_preparedMove.reset(); }

bool ZtMesh::TakePreparedMove(const ZtMatrix& m)
{
    // Moved out first, so a prepared move is used at most once, whether it matches or not.
    std::unique_ptr<PreparedMove> move = std::move(m_preparedMove);
    // Refused unless the mesh is still in the state the move was made for, the sizes agree and the
    // matrix matches number for number. On false the caller does the full transform.
    if (!move || move->stamp != m_stamp || move->positions.size() != m_pos.size() ||
        move->faceNormals.size() != m_faces.size() || move->matrix != Coefficients(m))
        return false;
    m_pos.swap(move->positions);
    {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        m_faceNormals.swap(move->faceNormals);
        m_faceNormalsKept.store(true, std::memory_order_release);
    }
    // Only the positions changed; the faces, and with them the face stamp and topology, stay.
    PositionsChanged();
    return true;  // the arrays of before go with `move`
}

void ZtMesh::TransformFaceNormal(const ZtMatrix& m, int faceId)
{
    // The inverse transpose of the 3x3 part keeps normals perpendicular to their faces under
    // scaling or shear; for a rotation it equals the rotation.
    ZtMatrix lin = m.GetRotation3();
    if (!lin.Inverse()) return;
    lin = lin.Transposed();
    // Fixes normals that followed positions before turning them. After TransformGeoPos they are
    // already fixed at the old positions' values.
    if (!m_faceNormalsKept.load(std::memory_order_relaxed)) KeepFaceNormals();
    auto turn = [&](ZtVector& n) {
        n = lin * n;
        n.Normalize();
    };
    // -1 turns every normal; an invalid id turns none.
    if (faceId == -1) {
        for (auto& n : m_faceNormals) turn(n);
    } else if (IsValidFace(faceId)) {
        turn(m_faceNormals[size_t(faceId)]);
    }
}

// ----- Files and memory ---------------------------------------------------------------

bool ZtMesh::SaveAsStlFile(const std::filesystem::path& file, std::string* error) const
{
    return ztstl::WriteBinary(file, *this, error);
}

std::size_t ZtMesh::GetMemoryUsage() const
{
    // Counts capacities plus the whole topology, even when other meshes share it; the position
    // index is not counted.
    std::size_t bytes = sizeof(ZtMesh) + Bytes(m_pos) + Bytes(m_use) + Bytes(m_faces) + Bytes(m_styles) +
                        Bytes(m_faceNormals) + Bytes(m_vtxNormals);
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    if (m_topo) bytes += m_topo->MemoryUsage();
    return bytes;
}

// ----- Soundness ------------------------------------------------------------------------

bool ZtIsSoundMesh(const ZtMesh& mesh, std::string* why)
{
    // Stops at the first problem found and writes it to why when why is not null.
    auto fail = [&](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    const int n = mesh.GetVertexCount();
    for (int v = 0; v < n; ++v)
        if (!mesh.GetPos(v).IsFinite()) return fail("vertex " + std::to_string(v) + " is not a finite point");
    const int m = mesh.GetFaceCount();
    for (int f = 0; f < m; ++f) {
        const ZtTriangle& t = mesh.GetFaceVtx(f);
        for (int v : t)
            if (v < 0 || v >= n) return fail("face " + std::to_string(f) + " names a vertex the mesh does not have");
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
            return fail("face " + std::to_string(f) + " repeats a vertex");
    }
    // Kept normals must number one per face; normals that follow positions are not checked.
    if (int(mesh.GetFaceStyles().size()) != m ||
        (mesh.m_faceNormalsKept.load(std::memory_order_acquire) && int(mesh.m_faceNormals.size()) != m))
        return fail("the face styles or normals do not match the faces");
    return true;
}
