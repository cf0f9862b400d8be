#include "ZtTriangleTree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "ZtKeptScratch.h"
#include "ZtThreadPool.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr int kBins = 16;
// Below this depth (of the top levels, and of each range's subtree) nodes
// are split in the middle of their list, so that no tree is deeper than
// twice this plus log2 of its leaves (the queries' stacks hold 128 entries).
constexpr std::uint32_t kMaxAreaDepth = 32;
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
void MergeChildren(const zthuge::Vector<ZtTriangleTree::Node>& nodes, ZtTriangleTree::Node& n)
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

Bounds BoundsOf(const FaceRecord* faces, std::uint32_t first, std::uint32_t end)
{
    Bounds b;
    for (std::uint32_t i = first; i < end; ++i) b.Add(faces[i]);
    return b;
}

// The split of one node's faces (their bounds given): sorts them into the
// two children's lists and gives where the second begins, with each child's
// bounds. A node small enough to be a leaf gives `first + count`. Two passes
// over the faces: one bins them (each bin gathering its faces' bounds, of
// which each side's are made), one moves them to their side.
std::uint32_t SplitNode(FaceRecord* faces, std::uint32_t first, std::uint32_t count, std::uint32_t depth,
                        std::uint32_t leafSize, const Bounds& node, Bounds& left, Bounds& right)
{
    const std::uint32_t end = first + count;
    if (count <= leafSize) return end;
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
        std::nth_element(faces + first, faces + mid, faces + end,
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
    const std::uint32_t a = std::uint32_t(std::partition(faces + first, faces + end, inLeft) - faces);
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

// The subtree of faces[0, count), whose bounds are given, added to the end
// of `nodes` (its root first), with leaves of at most `leafSize` faces: an
// inner node names its left child by its place in `nodes` (the right one
// follows), a leaf its first face by its place in `faces`. Each node's split
// depends on its own faces only.
void BuildSerial(FaceRecord* faces, std::uint32_t count, std::uint32_t leafSize, const Bounds& bounds,
                 std::vector<ZtTriangleTree::Node>& nodes)
{
    using Node = ZtTriangleTree::Node;
    struct Task
    {
        std::uint32_t node, first, count, depth;
        Bounds bounds;
    };
    thread_local std::vector<Task> stack;
    stack.assign(1, {std::uint32_t(nodes.size()), 0, count, 0, bounds});
    nodes.push_back(Node{});
    while (!stack.empty()) {
        const Task task = stack.back();
        stack.pop_back();
        Bounds left, right;
        const std::uint32_t mid =
            SplitNode(faces, task.first, task.count, task.depth, leafSize, task.bounds, left, right);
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

// Faces of one range of the Morton order at most, split by surface-area
// cost in one go: their records (32 bytes each) stay in the core's cache
// through every split of the range.
constexpr std::uint32_t kRangeFaces = 1024;
// Below this many faces the build takes one thread.
constexpr std::uint32_t kParallelFaces = 32768;
// Bits of the Morton code per axis.
constexpr int kMortonBits = 10;

// The ten low bits of x spread to every third bit.
inline std::uint32_t Spread(std::uint32_t x)
{
    x &= 0x3ff;
    x = (x | (x << 16)) & 0x030000ffu;
    x = (x | (x << 8)) & 0x0300f00fu;
    x = (x | (x << 4)) & 0x030c30c3u;
    x = (x | (x << 2)) & 0x09249249u;
    return x;
}

// Sorts the keys (a Morton code above a face id) by their code, keeping
// equal codes in face order, in three passes of ten bits; each pass counts
// and moves `parts` consecutive slices on threads of their own. The same
// order for every part count. Gives the array holding the result (keys or
// tmp).
std::uint64_t* SortByCode(std::uint64_t* keys, std::uint64_t* tmp, std::uint32_t n, int parts, int threads)
{
    constexpr std::uint32_t kBuckets = 1u << kMortonBits;
    std::vector<std::uint32_t> at(size_t(parts) * kBuckets);
    const std::uint32_t slice = (n + std::uint32_t(parts) - 1) / std::uint32_t(parts);
    for (int pass = 0; pass < 3; ++pass) {
        const int shift = 32 + pass * kMortonBits;
        ztpool::ForBlocks(parts, 1, [&](long long from, long long to) {
            for (long long p = from; p < to; ++p) {
                std::uint32_t* count = at.data() + size_t(p) * kBuckets;
                std::fill(count, count + kBuckets, 0u);
                const std::uint32_t end = std::min(n, std::uint32_t(p + 1) * slice);
                for (std::uint32_t i = std::uint32_t(p) * slice; i < end; ++i) ++count[(keys[i] >> shift) & (kBuckets - 1)];
            }
        }, threads);
        std::uint32_t sum = 0;
        for (std::uint32_t d = 0; d < kBuckets; ++d)
            for (int p = 0; p < parts; ++p) {
                std::uint32_t& c = at[size_t(p) * kBuckets + d];
                const std::uint32_t here = c;
                c = sum;
                sum += here;
            }
        ztpool::ForBlocks(parts, 1, [&](long long from, long long to) {
            for (long long p = from; p < to; ++p) {
                std::uint32_t* next = at.data() + size_t(p) * kBuckets;
                const std::uint32_t end = std::min(n, std::uint32_t(p + 1) * slice);
                for (std::uint32_t i = std::uint32_t(p) * slice; i < end; ++i)
                    tmp[next[(keys[i] >> shift) & (kBuckets - 1)]++] = keys[i];
            }
        }, threads);
        std::swap(keys, tmp);
    }
    return keys;
}

// What a build needs besides the tree, kept between builds.
struct BuildScratch
{
    zthuge::Vector<std::uint64_t> keys, tmp;
    // Per group of consecutive ranges: the records of the range in hand and
    // the nodes of the group's subtrees, one after another.
    struct Group
    {
        std::vector<FaceRecord> records;
        std::vector<ZtTriangleTree::Node> nodes;
    };
    std::vector<Group> groups;
};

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
    const std::uint32_t n = std::uint32_t(tris.size());
    if (threads <= 0) threads = ztpool::MaxThreads();
    if (n < kParallelFaces) threads = 1;
    const int parts = threads > 1 ? 4 * threads : 1;
    const long long block = std::max<long long>(4096, (n + parts - 1) / parts);
    ztscratch::Kept<BuildScratch> scratch;

    // The box of the vertices of the faces, in which the centres are placed
    // on the Morton grid.
    std::vector<Box> partBox(static_cast<size_t>(parts));
    ztpool::ForBlocks(n, block, [&](long long from, long long to) {
        Box b;
        for (long long f = from; f < to; ++f)
            for (int v : tris[size_t(f)]) {
                const ZtPoint& p = pos[size_t(v)];
                const float c[3] = {float(p.x), float(p.y), float(p.z)};
                b.Add(c);
            }
        partBox[size_t(from / block)] = b;
    }, threads);
    Box all;
    for (const Box& b : partBox) all.Add(b);
    float origin[3], scale[3];
    for (int k = 0; k < 3; ++k) {
        const double ext = double(all.hi[k]) - double(all.lo[k]);
        origin[k] = all.lo[k];
        scale[k] = ext > 0 && std::isfinite(ext) ? float(double(1 << kMortonBits) / ext) : 0.0f;
    }

    // Each face's key: the Morton code of its centre above its id; sorted.
    scratch->keys.resize(n);
    scratch->tmp.resize(n);
    std::uint64_t* keyMemory = scratch->keys.data();
    ztpool::ForBlocks(n, block, [&](long long from, long long to) {
        constexpr float kTop = float((1 << kMortonBits) - 1);
        for (long long f = from; f < to; ++f) {
            const ZtTriangle& t = tris[size_t(f)];
            std::uint32_t code = 0;
            for (int k = 0; k < 3; ++k) {
                const double c = (pos[size_t(t[0])][k] + pos[size_t(t[1])][k] + pos[size_t(t[2])][k]) / 3.0;
                float q = (float(c) - origin[k]) * scale[k];
                q = q > 0.0f ? q : 0.0f;  // a NaN too
                q = q < kTop ? q : kTop;
                code |= Spread(std::uint32_t(q)) << k;
            }
            keyMemory[f] = (std::uint64_t(code) << 32) | std::uint64_t(f);
        }
    }, threads);
    const std::uint64_t* keys = SortByCode(keyMemory, scratch->tmp.data(), n, parts, threads);
    const auto code = [&](std::uint32_t i) { return std::uint32_t(keys[i] >> 32); };

    // The ranges: [0, n) parts where the highest bit in which its first and
    // last codes differ turns from 0 to 1 (in the middle when all its codes
    // are equal), and so on until each holds at most kRangeFaces faces.
    std::vector<std::uint32_t> ranges;  // where each begins, in order; n last
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> stack{{0, n}};
        while (!stack.empty()) {
            const auto [first, end] = stack.back();
            stack.pop_back();
            if (end - first <= kRangeFaces) {
                ranges.push_back(first);
                continue;
            }
            const std::uint32_t a = code(first), b = code(end - 1);
            std::uint32_t mid = first + (end - first) / 2;
            if (a != b) {
                const std::uint32_t bit = 1u << (31 - __builtin_clz(a ^ b));
                std::uint32_t lo = first, hi = end - 1;  // code(lo) lacks the bit, code(hi) has it
                while (hi - lo > 1) {
                    const std::uint32_t m = lo + (hi - lo) / 2;
                    (code(m) & bit ? hi : lo) = m;
                }
                mid = hi;
            }
            stack.push_back({mid, end});
            stack.push_back({first, mid});
        }
        ranges.push_back(n);
    }

    // Each range's subtree by surface-area splits of its records (made here,
    // in the order of the sort), in groups of consecutive ranges shared among
    // the threads; a group's subtrees go one after another into its list.
    const std::size_t rangeCount = ranges.size() - 1;
    const std::size_t groupCount = std::min<std::size_t>(rangeCount, std::size_t(parts));
    if (scratch->groups.size() < groupCount) scratch->groups.resize(groupCount);
    m_order.resize(n);
    std::vector<std::uint32_t> rangeStart(rangeCount);  // where a range's nodes begin in its group's list
    // The ranges as the records of the top levels' build: their boxes, and
    // their number as id.
    std::vector<FaceRecord> rangeRecords(rangeCount);
    const auto groupRanges = [&](std::size_t g) {
        return std::pair(rangeCount * g / groupCount, rangeCount * (g + 1) / groupCount);
    };
    ztpool::ForBlocks((long long)groupCount, 1, [&](long long from, long long to) {
        for (long long g = from; g < to; ++g) {
            BuildScratch::Group& group = scratch->groups[size_t(g)];
            group.nodes.clear();
            const auto [rangeFirst, rangeEnd] = groupRanges(size_t(g));
            for (std::size_t r = rangeFirst; r < rangeEnd; ++r) {
                const std::uint32_t first = ranges[r], count = ranges[r + 1] - first;
                group.records.resize(count);
                FaceRecord* records = group.records.data();
                for (std::uint32_t i = 0; i < count; ++i) {
                    const int f = int(std::uint32_t(keys[first + i]));
                    const ZtTriangle& tri = tris[size_t(f)];
                    FaceRecord& rec = records[i];
                    rec.id = f;
                    rec.unused = 0;
                    for (int k = 0; k < 3; ++k) {
                        const double a = pos[size_t(tri[0])][k], b = pos[size_t(tri[1])][k], c = pos[size_t(tri[2])][k];
                        rec.lo[k] = Down(std::min({a, b, c}));
                        rec.hi[k] = Up(std::max({a, b, c}));
                    }
                }
                rangeStart[r] = std::uint32_t(group.nodes.size());
                BuildSerial(records, count, kLeafSize, BoundsOf(records, 0, count), group.nodes);
                for (std::uint32_t i = 0; i < count; ++i) m_order[first + i] = records[i].id;
                const Node& root = group.nodes[rangeStart[r]];
                FaceRecord& rr = rangeRecords[r];
                std::copy(root.lo, root.lo + 3, rr.lo);
                std::copy(root.hi, root.hi + 3, rr.hi);
                rr.id = int(r);
                rr.unused = 0;
            }
        }
    }, threads);

    // The top levels: surface-area splits of the ranges' boxes down to one
    // range a leaf, whose place the range's root then takes.
    std::vector<Node> top;
    BuildSerial(rangeRecords.data(), std::uint32_t(rangeCount), 1, BoundsOf(rangeRecords.data(), 0, std::uint32_t(rangeCount)), top);
    std::vector<std::uint32_t> slot(rangeCount);  // the top node each range's root takes
    for (std::uint32_t i = 0; i < top.size(); ++i)
        if (top[i].IsLeaf()) slot[size_t(rangeRecords[top[i].first].id)] = i;

    // One array: the top nodes, then each range's nodes but its root, by
    // range; leaves name their first face by its place in the whole order.
    std::vector<std::uint32_t> groupBase(groupCount);
    std::size_t total = top.size();
    for (std::size_t g = 0; g < groupCount; ++g) {
        groupBase[g] = std::uint32_t(total);
        const auto [rangeFirst, rangeEnd] = groupRanges(g);
        total += scratch->groups[g].nodes.size() - (rangeEnd - rangeFirst);
    }
    m_nodes.resize(total);
    std::copy(top.begin(), top.end(), m_nodes.begin());
    ztpool::ForBlocks((long long)groupCount, 1, [&](long long from, long long to) {
        for (long long g = from; g < to; ++g) {
            const std::vector<Node>& list = scratch->groups[size_t(g)].nodes;
            std::uint32_t at = groupBase[size_t(g)];  // where the next node of the group goes
            const auto [rangeFirst, rangeEnd] = groupRanges(size_t(g));
            for (std::size_t r = rangeFirst; r < rangeEnd; ++r) {
                const std::uint32_t begin = rangeStart[r];
                const std::uint32_t stop = r + 1 < rangeEnd ? rangeStart[r + 1] : std::uint32_t(list.size());
                // Node i of the list (i > begin) goes to at + (i - begin - 1).
                const std::uint32_t shift = at - begin - 1;
                for (std::uint32_t i = begin; i < stop; ++i) {
                    Node node = list[i];
                    node.first += node.IsLeaf() ? ranges[r] : shift;
                    m_nodes[i == begin ? slot[r] : i + shift] = node;
                }
                at += stop - begin - 1;
            }
        }
    }, threads);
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
