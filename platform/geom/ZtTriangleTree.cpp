#include "ZtTriangleTree.h"

#include <array>
#include <cmath>

namespace {

constexpr int kBins = 16;
// Below this depth nodes are split in the middle of their list, so that no
// tree is deeper than this plus log2 of its leaves (the queries' stacks hold
// 128 entries).
constexpr std::uint32_t kMaxAreaDepth = 40;
constexpr float kInf = std::numeric_limits<float>::infinity();

// Float bounds that hold the double bounds.
float Down(double v)
{
    const float f = float(v);
    return double(f) > v ? std::nextafter(f, -kInf) : f;
}
float Up(double v)
{
    const float f = float(v);
    return double(f) < v ? std::nextafter(f, kInf) : f;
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

// Per face: its box (rounded outwards) and its centre.
struct FaceBox
{
    Box box;
    float c[3];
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
    if (std::fabs(det) <= 1e-14 * scale) return false;  // the line runs along the face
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
inline int Bin(float centre, double lo, double scale)
{
    const double b = (double(centre) - lo) * scale;
    return b >= 0 ? (b < kBins - 1 ? int(b) : kBins - 1) : 0;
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

void ZtTriangleTree::Build(const ZtMesh& mesh)
{
    m_nodes.clear();
    m_order.clear();
    m_leafOf.clear();
    m_parent.clear();
    m_faceCount = mesh.GetFaceCount();
    m_stamp = mesh.GetGeometryStamp();
    m_faceStamp = mesh.GetFaceListStamp();
    m_built = true;
    if (m_faceCount == 0) return;

    const auto& pos = mesh.GetPositions();
    const auto& tris = mesh.GetTriangles();
    std::vector<FaceBox> faces(static_cast<size_t>(m_faceCount));
    for (size_t f = 0; f < faces.size(); ++f) {
        const ZtTriangle& t = tris[f];
        FaceBox& fb = faces[f];
        for (int k = 0; k < 3; ++k) {
            const double a = pos[size_t(t[0])][k], b = pos[size_t(t[1])][k], c = pos[size_t(t[2])][k];
            const double lo = std::min({a, b, c}), hi = std::max({a, b, c});
            fb.box.lo[k] = Down(lo);
            fb.box.hi[k] = Up(hi);
            fb.c[k] = float(0.5 * (lo + hi));
        }
    }
    m_order.resize(faces.size());
    for (size_t f = 0; f < faces.size(); ++f) m_order[f] = int(f);
    m_nodes.reserve(faces.size() / kLeafSize * 2 + 2);
    m_nodes.push_back(Node{});

    struct Task
    {
        std::uint32_t node, first, count, depth;
    };
    std::vector<Task> stack{{0, 0, std::uint32_t(faces.size()), 0}};
    while (!stack.empty()) {
        const Task task = stack.back();
        stack.pop_back();
        const std::uint32_t end = task.first + task.count;
        Box bounds, cbounds;
        for (std::uint32_t i = task.first; i < end; ++i) {
            const FaceBox& fb = faces[size_t(m_order[i])];
            bounds.Add(fb.box);
            cbounds.Add(fb.c);
        }
        Node& node = m_nodes[task.node];
        for (int k = 0; k < 3; ++k) {
            node.lo[k] = bounds.lo[k];
            node.hi[k] = bounds.hi[k];
        }
        node.first = task.first;
        node.count = task.count;
        if (task.count <= kLeafSize) continue;
        // Splits the node at `mid` of its list into two children.
        const auto split = [&](std::uint32_t mid) {
            const std::uint32_t left = std::uint32_t(m_nodes.size());
            m_nodes.push_back(Node{});
            m_nodes.push_back(Node{});
            Node& parent = m_nodes[task.node];
            parent.first = left;
            parent.count = 0;
            stack.push_back({left + 1, mid, end - mid, task.depth + 1});
            stack.push_back({left, task.first, mid - task.first, task.depth + 1});
        };
        if (task.depth >= kMaxAreaDepth) {
            int axis = 0;
            for (int k = 1; k < 3; ++k)
                if (cbounds.hi[k] - cbounds.lo[k] > cbounds.hi[axis] - cbounds.lo[axis]) axis = k;
            const std::uint32_t mid = task.first + task.count / 2;
            std::nth_element(m_order.begin() + task.first, m_order.begin() + mid, m_order.begin() + end,
                             [&](int x, int y) { return faces[size_t(x)].c[axis] < faces[size_t(y)].c[axis]; });
            split(mid);
            continue;
        }

        // Binned surface-area split over the extent of the centres, all three
        // axes binned in one pass.
        Box binBox[3][kBins];
        int binCount[3][kBins] = {};
        double scale[3];
        for (int axis = 0; axis < 3; ++axis) {
            const double ext = double(cbounds.hi[axis]) - cbounds.lo[axis];
            scale[axis] = ext > 0 ? kBins / ext : 0.0;
        }
        for (std::uint32_t i = task.first; i < end; ++i) {
            const FaceBox& fb = faces[size_t(m_order[i])];
            for (int axis = 0; axis < 3; ++axis) {
                const int b = Bin(fb.c[axis], cbounds.lo[axis], scale[axis]);
                binBox[axis][b].Add(fb.box);
                ++binCount[axis][b];
            }
        }
        int bestAxis = -1, bestSplit = -1;
        double bestCost = std::numeric_limits<double>::infinity();
        for (int axis = 0; axis < 3; ++axis) {
            if (scale[axis] == 0) continue;
            double rightArea[kBins];
            int rightCount[kBins];
            Box acc;
            int cnt = 0;
            for (int b = kBins - 1; b > 0; --b) {
                acc.Add(binBox[axis][b]);
                cnt += binCount[axis][b];
                rightArea[b] = acc.Area();
                rightCount[b] = cnt;
            }
            acc = Box();
            cnt = 0;
            for (int b = 0; b < kBins - 1; ++b) {
                acc.Add(binBox[axis][b]);
                cnt += binCount[axis][b];
                if (cnt == 0 || rightCount[b + 1] == 0) continue;
                const double cost = acc.Area() * cnt + rightArea[b + 1] * rightCount[b + 1];
                if (cost < bestCost) {
                    bestCost = cost;
                    bestAxis = axis;
                    bestSplit = b;
                }
            }
        }
        std::uint32_t mid = task.first + task.count / 2;
        if (bestAxis >= 0) {
            const double lo = cbounds.lo[bestAxis], k = scale[bestAxis];
            const auto it = std::partition(m_order.begin() + task.first, m_order.begin() + end, [&](int f) {
                return Bin(faces[size_t(f)].c[bestAxis], lo, k) <= bestSplit;
            });
            mid = std::uint32_t(it - m_order.begin());
        }
        // All centres in one place (or every split empty on one side): the
        // middle of the list, so that leaves stay small.
        if (mid == task.first || mid == end) mid = task.first + task.count / 2;
        split(mid);
    }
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
