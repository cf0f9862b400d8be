#include "ZtTriangleTree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr int kBins = 16;
// Below this depth nodes are split in the middle of their list, so that no
// tree is deeper than this plus log2 of its leaves (the queries' stacks hold
// 128 entries).
constexpr std::uint32_t kMaxAreaDepth = 40;
// Nodes of this many faces or fewer are split at the middle of their faces.
constexpr std::uint32_t kObjectMedianFaces = 12;
constexpr float kInf = std::numeric_limits<float>::infinity();

// The float next to f towards minus (plus) infinity, for an f that is not
// the infinity on that side and not a NaN: one step of its bits.
inline float StepDown(float f)
{
    if (f == 0.0f) return -std::numeric_limits<float>::denorm_min();
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    bits = f > 0 ? bits - 1 : bits + 1;
    std::memcpy(&f, &bits, sizeof bits);
    return f;
}
inline float StepUp(float f) { return -StepDown(-f); }

// Float bounds that hold the double bounds.
inline float Down(double v)
{
    const float f = float(v);
    return double(f) > v ? StepDown(f) : f;
}
inline float Up(double v)
{
    const float f = float(v);
    return double(f) < v ? StepUp(f) : f;
}

struct Box
{
    float lo[3] = {kInf, kInf, kInf};
    float hi[3] = {-kInf, -kInf, -kInf};
    void Add(const Box& b)
    {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], b.lo[k]);
            hi[k] = std::max(hi[k], b.hi[k]);
        }
    }
    void Add(const float* p)
    {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    double Area() const
    {
        const double dx = double(hi[0]) - lo[0], dy = double(hi[1]) - lo[1], dz = double(hi[2]) - lo[2];
        if (!(dx >= 0)) return 0;
        return dx * dy + dy * dz + dz * dx;
    }
};

// Entry and exit of the line through a box within [tMin, tMax]; false when
// it misses.
inline bool SlabTest(const float lo[3], const float hi[3], const double o[3], const double inv[3], double tMin,
                     double tMax, double& tEnter)
{
    for (int k = 0; k < 3; ++k) {
        if (std::isinf(inv[k])) {
            // Parallel to the slab: inside or out for the whole line.
            if (o[k] < lo[k] || o[k] > hi[k]) return false;
            continue;
        }
        double t0 = (double(lo[k]) - o[k]) * inv[k];
        double t1 = (double(hi[k]) - o[k]) * inv[k];
        if (t0 > t1) std::swap(t0, t1);
        tMin = std::max(tMin, t0);
        tMax = std::min(tMax, t1);
        if (tMin > tMax) return false;
    }
    tEnter = tMin;
    return true;
}

// The line against one triangle for AllHits: two-sided, edges and corners
// included (within a relative 1e-12), so that a line through an edge meets
// both faces there.
bool LineHitsTriangle(const ZtPoint& a, const ZtPoint& b, const ZtPoint& c, const ZtLine& line, double& t)
{
    const ZtVector e1 = b - a, e2 = c - a;
    const ZtVector& d = line.Direction();
    const ZtVector p = d * e2;
    const double det = e1 % p;
    const double scale = e1.Magnitude() * e2.Magnitude();
    if (!(std::fabs(det) > 1e-14 * scale)) return false;  // the line runs along the face, or no area
    const double inv = 1.0 / det;
    const ZtVector s = line.Point() - a;
    const double u = (s % p) * inv;
    constexpr double kEps = 1e-12;
    if (u < -kEps || u > 1 + kEps) return false;
    const ZtVector q = s * e1;
    const double v = (d % q) * inv;
    if (v < -kEps || u + v > 1 + kEps) return false;
    t = (e2 % q) * inv;
    return true;
}

// The bin of a centre; a centre out of range or not a number (coordinates
// beyond single precision) goes to the nearest end.
inline int Bin(float centre, float lo, float scale)
{
    float b = (centre - lo) * scale;
    b = b > 0.0f ? b : 0.0f;  // a NaN goes to 0 too
    b = b < float(kBins - 1) ? b : float(kBins - 1);
    return int(b);
}

// An inner node's box from its children's.
void MergeChildren(const std::vector<ZtTriangleTree::Node>& nodes, ZtTriangleTree::Node& n)
{
    const ZtTriangleTree::Node& l = nodes[n.first];
    const ZtTriangleTree::Node& r = nodes[n.first + 1];
    for (int k = 0; k < 3; ++k) {
        n.lo[k] = std::min(l.lo[k], r.lo[k]);
        n.hi[k] = std::max(l.hi[k], r.hi[k]);
    }
}

}  // namespace

namespace {

// A face's record while the tree is built: its box (rounded outwards) with
// its id, moved with it as the lists are split; its centre is the middle of
// the box. Two 16-byte halves, each read in one load.
struct alignas(16) FaceRecord
{
    float lo[3];
    int id;
    float hi[3];
    float unused;
    // Twice the centre: the sum of the box's sides (the bins and the
    // centres' bounds all take it so).
    float Centre2(int k) const { return lo[k] + hi[k]; }
};

// A node's faces as a whole: the box of their boxes and the box of their
// centres (doubled, as Centre2 gives them). Four lanes each, the fourth
// unused.
struct Bounds
{
#if defined(__SSE2__)
    __m128 lo = _mm_set1_ps(kInf), hi = _mm_set1_ps(-kInf);
    __m128 clo = _mm_set1_ps(kInf), chi = _mm_set1_ps(-kInf);
    void Add(const FaceRecord& r)
    {
        const __m128 a = _mm_load_ps(r.lo), b = _mm_load_ps(r.hi);
        lo = _mm_min_ps(lo, a);
        hi = _mm_max_ps(hi, b);
        const __m128 c = _mm_add_ps(a, b);
        clo = _mm_min_ps(clo, c);
        chi = _mm_max_ps(chi, c);
    }
    void Add(const Bounds& o)
    {
        lo = _mm_min_ps(lo, o.lo);
        hi = _mm_max_ps(hi, o.hi);
        clo = _mm_min_ps(clo, o.clo);
        chi = _mm_max_ps(chi, o.chi);
    }
    Box BoxOf() const { return Of(lo, hi); }
    Box CentresOf() const { return Of(clo, chi); }

private:
    static Box Of(__m128 l, __m128 h)
    {
        alignas(16) float a[4], b[4];
        _mm_store_ps(a, l);
        _mm_store_ps(b, h);
        Box out;
        for (int k = 0; k < 3; ++k) {
            out.lo[k] = a[k];
            out.hi[k] = b[k];
        }
        return out;
    }
#else
    Box box, centres;
    void Add(const FaceRecord& r)
    {
        for (int k = 0; k < 3; ++k) {
            box.lo[k] = std::min(box.lo[k], r.lo[k]);
            box.hi[k] = std::max(box.hi[k], r.hi[k]);
            const float c = r.Centre2(k);
            centres.lo[k] = std::min(centres.lo[k], c);
            centres.hi[k] = std::max(centres.hi[k], c);
        }
    }
    void Add(const Bounds& b)
    {
        box.Add(b.box);
        centres.Add(b.centres);
    }
    Box BoxOf() const { return box; }
    Box CentresOf() const { return centres; }
#endif
};

Bounds BoundsOf(const std::vector<FaceRecord>& faces, std::uint32_t first, std::uint32_t end)
{
    Bounds b;
    for (std::uint32_t i = first; i < end; ++i) b.Add(faces[i]);
    return b;
}

// Below this many faces a subtree is built on the thread that reached it.
constexpr std::uint32_t kParallelFaces = 50000;

// Builds the subtree of the faces [first, first + count) of `faces`, whose
// bounds are `bounds` and whose root is local node 0 of `nodes` (emptied
// first); inner nodes name their children by local index. Nodes come in
// depth-first order, the two children of a node side by side, each child
// after its parent. Splits large enough and while `spawn` is above 0 run
// their left half on a thread of its own; the tree is the same for any
// thread count: every node's split depends on its own faces only.
void BuildSubtree(std::vector<FaceRecord>& faces, std::uint32_t first, std::uint32_t count, std::uint32_t depth,
                  const Bounds& bounds, int spawn, std::vector<ZtTriangleTree::Node>& nodes);

// The split of one node's faces (their bounds given): sorts them into the
// two children's lists and gives where the second begins, with each child's
// bounds. A node small enough to be a leaf gives `first + count`. Two passes
// over the faces: one bins them (each bin gathering its faces' bounds, of
// which each side's are made), one moves them to their side.
std::uint32_t SplitNode(std::vector<FaceRecord>& faces, std::uint32_t first, std::uint32_t count,
                        std::uint32_t depth, const Bounds& node, Bounds& left, Bounds& right)
{
    const std::uint32_t end = first + count;
    if (count <= ZtTriangleTree::kLeafSize) return end;
    const Box cbounds = node.CentresOf();
    const auto middle = [&]() {
        // All centres in one place (or every split empty on one side): the
        // middle of the list, so that leaves stay small.
        const std::uint32_t mid = first + count / 2;
        left = BoundsOf(faces, first, mid);
        right = BoundsOf(faces, mid, end);
        return mid;
    };
    // Below this depth, and for a node of a few faces (where the bins cost
    // more than they win), the middle of the faces along the axis their
    // centres spread furthest on.
    if (depth >= kMaxAreaDepth || count <= kObjectMedianFaces) {
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (cbounds.hi[k] - cbounds.lo[k] > cbounds.hi[axis] - cbounds.lo[axis]) axis = k;
        const std::uint32_t mid = first + count / 2;
        std::nth_element(faces.begin() + first, faces.begin() + mid, faces.begin() + end,
                         [&](const FaceRecord& x, const FaceRecord& y) { return x.Centre2(axis) < y.Centre2(axis); });
        return middle();
    }

    // Binned surface-area split along the axis the centres spread furthest
    // on (one pass over the faces); the other axes only when every centre
    // falls into one bin of it.
    int axes[3] = {0, 1, 2};
    std::sort(axes, axes + 3, [&](int a, int b) {
        return cbounds.hi[a] - cbounds.lo[a] > cbounds.hi[b] - cbounds.lo[b];
    });
    int bestAxis = -1, bestSplit = -1;
    float scale[3] = {0, 0, 0};
    Bounds bins[kBins];
    for (int axis : axes) {
        const double ext = double(cbounds.hi[axis]) - cbounds.lo[axis];
        if (!(ext > 0)) break;
        scale[axis] = float(kBins / ext);
        // Each bin gathers its faces' boxes and centres: the children's
        // bounds are those of their bins, with no pass of their own.
        for (Bounds& b : bins) b = Bounds();
        int binCount[kBins] = {};
        const float lo = cbounds.lo[axis], k = scale[axis];
        for (std::uint32_t i = first; i < end; ++i) {
            const FaceRecord& r = faces[i];
            const int b = Bin(r.Centre2(axis), lo, k);
            bins[b].Add(r);
            ++binCount[b];
        }
        double rightArea[kBins];
        int rightCount[kBins];
        Box acc;
        int cnt = 0;
        Box binBox[kBins];
        for (int b = 0; b < kBins; ++b) binBox[b] = bins[b].BoxOf();
        for (int b = kBins - 1; b > 0; --b) {
            acc.Add(binBox[b]);
            cnt += binCount[b];
            rightArea[b] = acc.Area();
            rightCount[b] = cnt;
        }
        acc = Box();
        cnt = 0;
        double bestCost = std::numeric_limits<double>::infinity();
        for (int b = 0; b < kBins - 1; ++b) {
            acc.Add(binBox[b]);
            cnt += binCount[b];
            if (cnt == 0 || rightCount[b + 1] == 0) continue;
            const double cost = acc.Area() * cnt + rightArea[b + 1] * rightCount[b + 1];
            if (cost < bestCost) {
                bestCost = cost;
                bestAxis = axis;
                bestSplit = b;
            }
        }
        if (bestAxis >= 0) break;
    }
    if (bestAxis < 0) return middle();
    left = Bounds();
    right = Bounds();
    for (int b = 0; b < kBins; ++b) (b <= bestSplit ? left : right).Add(bins[b]);
    // The faces of the lower bins to the front, the others to the back.
    const float lo = cbounds.lo[bestAxis], k = scale[bestAxis];
    const auto inLeft = [&](const FaceRecord& r) { return Bin(r.Centre2(bestAxis), lo, k) <= bestSplit; };
    const std::uint32_t a = std::uint32_t(std::partition(faces.begin() + first, faces.begin() + end, inLeft) - faces.begin());
    if (a == first || a == end) return middle();
    return a;
}

void SetBox(ZtTriangleTree::Node& n, const Box& b)
{
    for (int k = 0; k < 3; ++k) {
        n.lo[k] = b.lo[k];
        n.hi[k] = b.hi[k];
    }
}

// The subtree one thread builds, from its stack.
void BuildSerial(std::vector<FaceRecord>& faces, std::uint32_t first, std::uint32_t count, std::uint32_t depth,
                 const Bounds& bounds, std::vector<ZtTriangleTree::Node>& nodes)
{
    using Node = ZtTriangleTree::Node;
    nodes.clear();
    nodes.reserve(count / ZtTriangleTree::kLeafSize * 2 + 2);
    nodes.push_back(Node{});
    struct Task
    {
        std::uint32_t node, first, count, depth;
        Bounds bounds;
    };
    std::vector<Task> stack{{0, first, count, depth, bounds}};
    while (!stack.empty()) {
        const Task task = stack.back();
        stack.pop_back();
        Bounds left, right;
        const std::uint32_t mid = SplitNode(faces, task.first, task.count, task.depth, task.bounds, left, right);
        const std::uint32_t end = task.first + task.count;
        Node& node = nodes[task.node];
        SetBox(node, task.bounds.BoxOf());
        node.first = task.first;
        node.count = task.count;
        if (mid == end) continue;
        const std::uint32_t leftNode = std::uint32_t(nodes.size());
        nodes.push_back(Node{});
        nodes.push_back(Node{});
        Node& parent = nodes[task.node];
        parent.first = leftNode;
        parent.count = 0;
        stack.push_back({leftNode + 1, mid, end - mid, task.depth + 1, right});
        stack.push_back({leftNode, task.first, mid - task.first, task.depth + 1, left});
    }
}

void BuildSubtree(std::vector<FaceRecord>& faces, std::uint32_t first, std::uint32_t count, std::uint32_t depth,
                  const Bounds& bounds, int spawn, std::vector<ZtTriangleTree::Node>& nodes)
{
    using Node = ZtTriangleTree::Node;
    if (spawn <= 0 || count < kParallelFaces) {
        BuildSerial(faces, first, count, depth, bounds, nodes);
        return;
    }
    Bounds leftBounds, rightBounds;
    const std::uint32_t mid = SplitNode(faces, first, count, depth, bounds, leftBounds, rightBounds);
    const std::uint32_t end = first + count;
    if (mid == end) {
        BuildSerial(faces, first, count, depth, bounds, nodes);
        return;
    }
    std::vector<Node> left, right;
    {
        std::thread worker([&] { BuildSubtree(faces, first, mid - first, depth + 1, leftBounds, spawn - 1, left); });
        BuildSubtree(faces, mid, end - mid, depth + 1, rightBounds, spawn - 1, right);
        worker.join();
    }
    // This node, its two children side by side, then the rest of the left
    // subtree and the rest of the right one.
    nodes.assign(1 + left.size() + right.size(), Node{});
    SetBox(nodes[0], bounds.BoxOf());
    nodes[0].first = 1;
    nodes[0].count = 0;
    const std::uint32_t leftBase = 3, rightBase = std::uint32_t(leftBase + left.size() - 1);
    const auto place = [&](const std::vector<Node>& sub, std::uint32_t root, std::uint32_t base) {
        const auto at = [&](std::uint32_t i) { return i == 0 ? root : base + i - 1; };
        for (std::uint32_t i = 0; i < sub.size(); ++i) {
            Node n = sub[i];
            if (!n.IsLeaf()) n.first = at(n.first);
            nodes[at(i)] = n;
        }
    };
    place(left, 1, leftBase);
    place(right, 2, rightBase);
}

}  // namespace

void ZtTriangleTree::Build(const ZtMesh& mesh, int threads)
{
    Build(mesh.GetPositions(), mesh.GetTriangles(), mesh.GetGeometryStamp(), mesh.GetFaceListStamp(), threads);
}

void ZtTriangleTree::Build(const std::vector<ZtPoint>& pos, const std::vector<ZtTriangle>& tris,
                           std::uint64_t stamp, std::uint64_t faceStamp, int threads)
{
    m_nodes.clear();
    m_order.clear();
    m_leafOf.clear();
    m_parent.clear();
    m_faceCount = int(tris.size());
    m_stamp = stamp;
    m_faceStamp = faceStamp;
    m_built = true;
    if (m_faceCount == 0) return;

    if (threads <= 0) threads = std::min(8, std::max(1, int(std::thread::hardware_concurrency())));
    // Subtrees go to threads of their own below this many levels (two
    // threads at the first, four at the second, ...).
    int spawn = 0;
    while ((1 << spawn) < threads) ++spawn;
    if (tris.size() < 2 * kParallelFaces) threads = 1, spawn = 0;

    // The records in one pass over the faces, the root's bounds with them.
    std::vector<FaceRecord> faces(tris.size());
    const auto records = [&](std::size_t from, std::size_t to, Bounds& bounds) {
        for (std::size_t f = from; f < to; ++f) {
            const ZtTriangle& t = tris[f];
            FaceRecord& r = faces[f];
            r.id = int(f);
            r.unused = 0;
            for (int k = 0; k < 3; ++k) {
                const double a = pos[size_t(t[0])][k], b = pos[size_t(t[1])][k], c = pos[size_t(t[2])][k];
                r.lo[k] = Down(std::min({a, b, c}));
                r.hi[k] = Up(std::max({a, b, c}));
            }
            bounds.Add(r);
        }
    };
    Bounds root;
    if (threads > 1) {
        std::vector<Bounds> part(static_cast<size_t>(threads));
        std::vector<std::thread> pool;
        const std::size_t n = faces.size(), step = (n + std::size_t(threads) - 1) / std::size_t(threads);
        for (int t = 1; t < threads; ++t)
            pool.emplace_back(records, std::min(n, step * std::size_t(t)), std::min(n, step * std::size_t(t + 1)),
                              std::ref(part[size_t(t)]));
        records(0, std::min(n, step), part[0]);
        for (auto& th : pool) th.join();
        for (const Bounds& b : part) root.Add(b);
    } else {
        records(0, faces.size(), root);
    }

    BuildSubtree(faces, 0, std::uint32_t(faces.size()), 0, root, spawn, m_nodes);
    m_order.resize(faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i) m_order[i] = faces[i].id;
}

void ZtTriangleTree::MakeParents()
{
    m_parent.assign(m_nodes.size(), 0);
    m_leafOf.assign(size_t(m_faceCount), 0);
    for (std::uint32_t i = 0; i < m_nodes.size(); ++i) {
        const Node& n = m_nodes[i];
        if (!n.IsLeaf()) {
            m_parent[n.first] = i;
            m_parent[n.first + 1] = i;
        } else {
            for (std::uint32_t k = n.first; k < n.first + n.count; ++k) m_leafOf[size_t(m_order[k])] = i;
        }
    }
}

void ZtTriangleTree::LeafBox(const ZtMesh& mesh, Node& n) const
{
    double lo[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::infinity()};
    double hi[3] = {-lo[0], -lo[1], -lo[2]};
    for (std::uint32_t i = n.first; i < n.first + n.count; ++i)
        for (int v : mesh.GetFaceVtx(m_order[i])) {
            const ZtPoint& p = mesh.GetPos(v);
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        }
    for (int k = 0; k < 3; ++k) {
        n.lo[k] = Down(lo[k]);
        n.hi[k] = Up(hi[k]);
    }
}

void ZtTriangleTree::Refit(const ZtMesh& mesh)
{
    if (!m_built || mesh.GetFaceCount() != m_faceCount) {
        Build(mesh);
        return;
    }
    // Children always come after their parent, so a backward sweep sees
    // both children before the parent.
    for (size_t i = m_nodes.size(); i-- > 0;) {
        Node& n = m_nodes[i];
        if (n.IsLeaf()) {
            LeafBox(mesh, n);
            continue;
        }
        MergeChildren(m_nodes, n);
    }
    m_stamp = mesh.GetGeometryStamp();
    m_faceStamp = mesh.GetFaceListStamp();
}

void ZtTriangleTree::RefitFaces(const ZtMesh& mesh, const std::vector<int>& faces)
{
    if (!m_built || mesh.GetFaceCount() != m_faceCount) {
        Build(mesh);
        return;
    }
    if (m_leafOf.size() != size_t(m_faceCount) || m_parent.size() != m_nodes.size()) MakeParents();
    // Leaves first, then their ancestors once each, level by level.
    std::vector<std::uint32_t> touched;
    for (int f : faces)
        if (f >= 0 && f < m_faceCount) touched.push_back(m_leafOf[size_t(f)]);
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (std::uint32_t leaf : touched) LeafBox(mesh, m_nodes[leaf]);
    std::vector<std::uint32_t> level = std::move(touched);
    while (!level.empty() && !(level.size() == 1 && level[0] == 0)) {
        std::vector<std::uint32_t> up;
        up.reserve(level.size());
        for (std::uint32_t i : level)
            if (i != 0) up.push_back(m_parent[i]);
        std::sort(up.begin(), up.end());
        up.erase(std::unique(up.begin(), up.end()), up.end());
        for (std::uint32_t p : up) {
            Node& n = m_nodes[p];
            MergeChildren(m_nodes, n);
        }
        level.swap(up);
    }
    m_stamp = mesh.GetGeometryStamp();
    m_faceStamp = mesh.GetFaceListStamp();
}

bool ZtTriangleTree::FindNearest(const ZtMesh& mesh, const ZtPoint& p, Nearest& out, double maxDist2,
                                 int hintFace) const
{
    out = Nearest();
    if (m_nodes.empty()) return false;
    double best = maxDist2;
    const auto& pos = mesh.GetPositions();
    const auto& tris = mesh.GetTriangles();
    // Face f measured; kept when it is the nearest so far.
    const auto measure = [&](int f) {
        const ZtTriangle& t = tris[size_t(f)];
        zttri::Feature feature;
        const ZtPoint q =
            zttri::ClosestPointOnTriangle(p, pos[size_t(t[0])], pos[size_t(t[1])], pos[size_t(t[2])], feature);
        const double d2 = p.SquaredDistanceToPoint(q);
        if (d2 < best) {
            best = d2;
            out.face = f;
            out.feature = feature;
            out.point = q;
            out.dist2 = d2;
        }
    };
    if (hintFace >= 0 && hintFace < m_faceCount) measure(hintFace);

    struct Entry
    {
        std::uint32_t node;
        double d2;
    };
    Entry stack[128];
    int top = 0;
    const double rootD = BoxDistance2(m_nodes[0], p);
    if (rootD >= best) return out.IsFound();
    stack[top++] = {0, rootD};
    while (top > 0) {
        const Entry e = stack[--top];
        if (e.d2 >= best) continue;
        const Node& n = m_nodes[e.node];
        if (n.IsLeaf()) {
            for (std::uint32_t i = n.first; i < n.first + n.count; ++i) measure(m_order[i]);
            continue;
        }
        const double dl = BoxDistance2(m_nodes[n.first], p);
        const double dr = BoxDistance2(m_nodes[n.first + 1], p);
        // The nearer child is taken first.
        const Entry near = dl <= dr ? Entry{n.first, dl} : Entry{n.first + 1, dr};
        const Entry far = dl <= dr ? Entry{n.first + 1, dr} : Entry{n.first, dl};
        if (far.d2 < best && top < 127) stack[top++] = far;
        if (near.d2 < best && top < 127) stack[top++] = near;
    }
    return out.IsFound();
}

bool ZtTriangleTree::IntersectTriangle(const ZtPoint& a, const ZtPoint& b, const ZtPoint& c, const ZtLine& line,
                                       double& t, double& u, double& v)
{
    const ZtVector e1 = b - a, e2 = c - a;
    const ZtVector& d = line.Direction();
    const ZtVector p = d * e2;
    const double det = e1 % p;
    const double scale = e1.SquaredMagnitude() * e2.SquaredMagnitude();
    if (std::fabs(det) <= 1e-14 * std::sqrt(scale)) return false;  // parallel or degenerate
    const double invDet = 1.0 / det;
    const ZtVector s = line.Point() - a;
    u = (s % p) * invDet;
    if (u < 0.0 || u > 1.0) return false;
    const ZtVector q = s * e1;
    v = (d % q) * invDet;
    if (v < 0.0 || u + v > 1.0) return false;
    t = (e2 % q) * invDet;
    return true;
}

bool ZtTriangleTree::IntersectBruteForce(const ZtMesh& mesh, const ZtLine& line, ZtRayHit& hit, double tMin,
                                         double tMax)
{
    hit = ZtRayHit();
    const auto& tris = mesh.GetTriangles();
    for (int f = 0; f < int(tris.size()); ++f) {
        const auto& tri = tris[size_t(f)];
        double t, u, v;
        if (!IntersectTriangle(mesh.GetPos(tri[0]), mesh.GetPos(tri[1]), mesh.GetPos(tri[2]), line, t, u, v)) continue;
        if (t < tMin || t > tMax || t >= hit.t) continue;
        hit.face = f;
        hit.t = t;
        hit.u = u;
        hit.v = v;
    }
    if (hit.face >= 0) hit.point = line.Evaluate(hit.t);
    return hit.face >= 0;
}

bool ZtTriangleTree::Intersect(const ZtMesh& mesh, const ZtLine& line, ZtRayHit& hit, double tMin, double tMax) const
{
    hit = ZtRayHit();
    if (m_nodes.empty() || mesh.GetFaceCount() != m_faceCount) return false;
    const ZtPoint& p = line.Point();
    const ZtVector& d = line.Direction();
    const double o[3] = {p.x, p.y, p.z};
    const double inv[3] = {1.0 / d.x, 1.0 / d.y, 1.0 / d.z};
    double best = tMax;
    double enter;
    if (!SlabTest(m_nodes[0].lo, m_nodes[0].hi, o, inv, tMin, best, enter)) return false;

    std::uint32_t stack[128];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& n = m_nodes[stack[--top]];
        if (!SlabTest(n.lo, n.hi, o, inv, tMin, best, enter)) continue;
        if (n.IsLeaf()) {
            for (std::uint32_t i = n.first; i < n.first + n.count; ++i) {
                const int f = m_order[i];
                const auto& tri = mesh.GetFaceVtx(f);
                double t, u, v;
                if (!IntersectTriangle(mesh.GetPos(tri[0]), mesh.GetPos(tri[1]), mesh.GetPos(tri[2]), line, t, u, v))
                    continue;
                if (t < tMin || t > best) continue;
                if (t == best && hit.face >= 0 && f > hit.face) continue;  // same answer as the brute force
                best = t;
                hit.face = f;
                hit.t = t;
                hit.u = u;
                hit.v = v;
            }
            continue;
        }
        // Near child last on the stack, so it is visited first.
        const std::uint32_t l = n.first, r = n.first + 1;
        double el = 0, er = 0;
        const bool hl = SlabTest(m_nodes[l].lo, m_nodes[l].hi, o, inv, tMin, best, el);
        const bool hr = SlabTest(m_nodes[r].lo, m_nodes[r].hi, o, inv, tMin, best, er);
        if (top > 125) continue;  // deeper than any tree of this shape
        if (hl && hr) {
            stack[top++] = el <= er ? r : l;
            stack[top++] = el <= er ? l : r;
        } else if (hl) {
            stack[top++] = l;
        } else if (hr) {
            stack[top++] = r;
        }
    }
    if (hit.face >= 0) hit.point = line.Evaluate(hit.t);
    return hit.face >= 0;
}

std::vector<ZtTriangleTree::LineHit> ZtTriangleTree::AllHits(const ZtMesh& mesh, const ZtLine& line) const
{
    std::vector<LineHit> hits;
    if (m_nodes.empty() || mesh.GetFaceCount() != m_faceCount) return hits;
    const ZtPoint& p = line.Point();
    const ZtVector& d = line.Direction();
    const double o[3] = {p.x, p.y, p.z};
    const double inv[3] = {1.0 / d.x, 1.0 / d.y, 1.0 / d.z};
    constexpr double kAll = std::numeric_limits<double>::infinity();
    std::vector<std::uint32_t> stack{0};
    double enter;
    while (!stack.empty()) {
        const Node& n = m_nodes[stack.back()];
        stack.pop_back();
        if (!SlabTest(n.lo, n.hi, o, inv, -kAll, kAll, enter)) continue;
        if (n.IsLeaf()) {
            for (std::uint32_t i = n.first; i < n.first + n.count; ++i) {
                const int f = m_order[i];
                const ZtTriangle& t = mesh.GetFaceVtx(f);
                double at = 0;
                if (LineHitsTriangle(mesh.GetPos(t[0]), mesh.GetPos(t[1]), mesh.GetPos(t[2]), line, at))
                    hits.push_back({f, at});
            }
            continue;
        }
        stack.push_back(n.first);
        stack.push_back(n.first + 1);
    }
    std::sort(hits.begin(), hits.end(),
              [](const LineHit& a, const LineHit& b) { return a.t < b.t || (a.t == b.t && a.face < b.face); });
    return hits;
}

std::size_t ZtTriangleTree::MemoryUsage() const
{
    return m_nodes.capacity() * sizeof(Node) + m_order.capacity() * sizeof(int) +
           (m_leafOf.capacity() + m_parent.capacity()) * sizeof(std::uint32_t);
}
