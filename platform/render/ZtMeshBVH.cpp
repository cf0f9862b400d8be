/*
 * Builds and queries a two-child box tree over a mesh's triangles, so that a line can find its
 * nearest hit without testing every face. Build groups face ids in m_order and splits ranges by
 * binned surface-area cost. It stores float boxes widened outward to enclose the double bounds.
 * Children are appended after their parent, which lets Refit and RefitFaces update boxes bottom-up
 * without reordering faces. Intersect walks the tree with an explicit stack, nearest child first,
 * and shrinks the search interval to the best hit so far. It breaks ties the same way as
 * IntersectBruteForce, which scans every triangle.
 */
#include "ZtMeshBVH.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Ranges of this many faces or fewer always become leaves; Build also uses it to reserve about two
// nodes per leaf.
constexpr int kLeafSize = 4;
// Centroid bins per axis for the split search; each range's faces are binned once per axis, and 15
// split planes per axis are then costed.
constexpr int kBins = 16;

// Axis-aligned double box whose defaults (lo at +infinity, hi at -infinity) make an empty box that
// the first Add fully replaces, so no first-point case is needed.
struct Box
{
    double lo[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::infinity()};
    double hi[3] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity()};
    void Add(const ZtPoint& p)
    {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    void Add(const Box& b)
    {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], b.lo[k]);
            hi[k] = std::max(hi[k], b.hi[k]);
        }
    }
    // Half the surface area, which is enough because split costs only compare areas; a 1×2×3 box
    // gives 2+6+3 = 11. An empty box has dx = -infinity and area 0, so an empty bin side adds
    // nothing.
    double Area() const
    {
        const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
        if (dx < 0) return 0;
        return dx * dy + dy * dz + dz * dx;
    }
};

// Float bounds that contain the double bounds.
float Down(double v) { float f = float(v); return double(f) > v ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f; }
// Without the outward step, a line grazing a face could miss the rounded box and its hit would be
// lost.
float Up(double v) { float f = float(v); return double(f) < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f; }

// Entry and exit of the line through a box; false when it misses.
inline bool SlabTest(const float lo[3], const float hi[3], const double o[3], const double inv[3], double tMin,
                     double tMax, double& tEnter)
{
    // Narrows [tMin, tMax] by each axis's entry/exit pair, and the box is hit only while the
    // interval stays non-empty; tEnter is the clipped entry, used to order children.
    for (int k = 0; k < 3; ++k) {
        // A zero direction component gives an infinite inverse (from 1/0 or 1/-0), so this slab
        // bounds t nowhere and only the origin's position decides.
        if (std::isinf(inv[k])) {
            // Parallel to the slab: inside or out for the whole line.
            if (o[k] < lo[k] || o[k] > hi[k]) return false;
            continue;
        }
        double t0 = (double(lo[k]) - o[k]) * inv[k];
        double t1 = (double(hi[k]) - o[k]) * inv[k];
        // A negative direction component enters through hi, so the pair is ordered before
        // clipping.
        if (t0 > t1) std::swap(t0, t1);
        tMin = std::max(tMin, t0);
        tMax = std::min(tMax, t1);
        if (tMin > tMax) return false;
    }
    tEnter = tMin;
    return true;
}

}  // namespace

// Computes t and the weights u, v of b and c, each scaled by 1/det. It rejects as soon as u, v or
// u+v leaves [0,1]. The sign of det is never tested, so both windings hit.
bool ZtMeshBVH::IntersectTriangle(const ZtPoint& a, const ZtPoint& b, const ZtPoint& c, const ZtLine& line, double& t,
                                  double& u, double& v)
{
    const ZtVector e1 = b - a, e2 = c - a;
    const ZtVector& d = line.Direction();
    const ZtVector p = d * e2;
    const double det = e1 % p;
    const double scale = e1.SquaredMagnitude() * e2.SquaredMagnitude();
    // The threshold scales with |e1|·|e2|, so a triangle's shape is judged alike at any size; a
    // sliver, or a line lying in the triangle's plane, gives det near zero and is rejected.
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

// hit starts with t infinite, so the first accepted face always replaces it; the t >= hit.t test
// keeps the lowest face id among equal t, which Intersect reproduces.
bool ZtMeshBVH::IntersectBruteForce(const ZtMesh& mesh, const ZtLine& line, ZtRayHit& hit, double tMin, double tMax)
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

void ZtMeshBVH::Build(const ZtMesh& mesh)
{
    m_nodes.clear();
    m_order.clear();
    m_leafOf.clear();
    m_parent.clear();
    const auto& tris = mesh.GetTriangles();
    m_faceCount = int(tris.size());
    if (m_faceCount == 0) return;

    // Face boxes and their centres are computed once here; every split level reads these instead
    // of the mesh.
    std::vector<Box> boxes(tris.size());
    std::vector<std::array<double, 3>> centres(tris.size());
    for (size_t f = 0; f < tris.size(); ++f) {
        for (int k = 0; k < 3; ++k) boxes[f].Add(mesh.GetPos(tris[f][size_t(k)]));
        for (int k = 0; k < 3; ++k) centres[f][size_t(k)] = 0.5 * (boxes[f].lo[k] + boxes[f].hi[k]);
    }
    m_order.resize(tris.size());
    for (size_t f = 0; f < tris.size(); ++f) m_order[f] = int(f);
    // For example, 100 faces reserve 51 nodes; push_back can still grow past this.
    m_nodes.reserve(tris.size() / kLeafSize * 2 + 1);

    // A pending range m_order[first, first+count) to be stored in node; the explicit stack means
    // tree depth uses no call stack.
    struct Task
    {
        std::uint32_t node, first, count;
    };
    m_nodes.push_back(Node{});
    std::vector<Task> stack{{0, 0, std::uint32_t(tris.size())}};
    while (!stack.empty()) {
        const Task task = stack.back();
        stack.pop_back();
        // bounds encloses the faces, while cbounds encloses only their centres and sets the bin
        // range, so a large face does not stretch the bins.
        Box bounds, cbounds;
        for (std::uint32_t i = task.first; i < task.first + task.count; ++i) {
            const int f = m_order[i];
            bounds.Add(boxes[size_t(f)]);
            cbounds.Add(ZtPoint(centres[size_t(f)][0], centres[size_t(f)][1], centres[size_t(f)][2]));
        }
        Node& node = m_nodes[task.node];
        for (int k = 0; k < 3; ++k) {
            node.lo[k] = Down(bounds.lo[k]);
            node.hi[k] = Up(bounds.hi[k]);
        }
        node.first = task.first;
        node.count = task.count;
        // A small range stays a leaf with first and count already set.
        if (task.count <= std::uint32_t(kLeafSize)) continue;

        // Binned surface-area split over the centroid extent.
        int bestAxis = -1, bestSplit = -1;
        // A split must beat this: 8 faces in area A cost 8A as a leaf, while two halves of area
        // A/2 with 4 faces each cost 2A + 2A = 4A.
        double bestCost = bounds.Area() * double(task.count);  // cost of a leaf
        for (int axis = 0; axis < 3; ++axis) {
            const double lo = cbounds.lo[axis], ext = cbounds.hi[axis] - lo;
            // All centres equal on this axis leave nothing to bin; !(ext > 0) also skips NaN.
            if (!(ext > 0)) continue;
            Box binBox[kBins];
            int binCount[kBins] = {};
            const double k = kBins / ext;
            for (std::uint32_t i = task.first; i < task.first + task.count; ++i) {
                const int f = m_order[i];
                // With lo 0 and ext 2, k is 8: a centre at 1.3 gives int(10.4) = 10, and a centre
                // at hi gives 16, clamped to 15.
                const int b = std::min(kBins - 1, int((centres[size_t(f)][size_t(axis)] - lo) * k));
                binBox[b].Add(boxes[size_t(f)]);
                ++binCount[b];
            }
            double rightArea[kBins];
            int rightCount[kBins];
            Box acc;
            int cnt = 0;
            // Suffix sweep: rightArea[b] and rightCount[b] describe bins b..15 merged, so each
            // candidate split below reads its right side in one lookup.
            for (int b = kBins - 1; b > 0; --b) {
                acc.Add(binBox[b]);
                cnt += binCount[b];
                rightArea[b] = acc.Area();
                rightCount[b] = cnt;
            }
            acc = Box();
            cnt = 0;
            for (int b = 0; b < kBins - 1; ++b) {
                acc.Add(binBox[b]);
                cnt += binCount[b];
                // A split that leaves either side empty is not considered.
                if (cnt == 0 || rightCount[b + 1] == 0) continue;
                // The split after bin b puts bins 0..b on the left.
                const double cost = acc.Area() * cnt + rightArea[b + 1] * rightCount[b + 1];
                if (cost < bestCost) {
                    bestCost = cost;
                    bestAxis = axis;
                    bestSplit = b;
                }
            }
        }
        std::uint32_t mid;
        if (bestAxis >= 0) {
            const double lo = cbounds.lo[bestAxis], k = kBins / (cbounds.hi[bestAxis] - lo);
            // Uses the same bin formula as the search, so each face lands on the side it was
            // costed on.
            auto it = std::partition(m_order.begin() + task.first, m_order.begin() + task.first + task.count, [&](int f) {
                return std::min(kBins - 1, int((centres[size_t(f)][size_t(bestAxis)] - lo) * k)) <= bestSplit;
            });
            mid = std::uint32_t(it - m_order.begin());
        } else if (task.count > std::uint32_t(kLeafSize) * 4) {
            // All centroids coincide (or a leaf looked cheapest for a big
            // group): split in the middle so leaves stay small.
            mid = task.first + task.count / 2;
        } else {
            // A range of 16 or fewer faces where a leaf is cheapest stays a leaf.
            continue;
        }
        // Guarantees both children are non-empty, so every range shrinks and the loop ends.
        if (mid == task.first || mid == task.first + task.count) mid = task.first + task.count / 2;
        // Children are appended as a pair after all existing nodes, so a child's index is above
        // its parent's and the right child is left + 1.
        const std::uint32_t left = std::uint32_t(m_nodes.size());
        m_nodes.push_back(Node{});
        m_nodes.push_back(Node{});
        // Fetched again because the push_backs may reallocate m_nodes, which invalidates the
        // earlier reference.
        Node& parent = m_nodes[task.node];
        parent.first = left;
        // count 0 marks an inner node; first now names the left child instead of a face range.
        parent.count = 0;
        stack.push_back({left, task.first, mid - task.first});
        stack.push_back({left + 1, mid, task.first + task.count - mid});
    }
    // Parents and the leaf of every face, for refitting a few faces.
    m_parent.assign(m_nodes.size(), 0);
    m_leafOf.assign(tris.size(), 0);
    // The root keeps parent 0, which is itself; RefitFaces relies on that to stop.
    for (std::uint32_t i = 0; i < m_nodes.size(); ++i) {
        const Node& n = m_nodes[i];
        if (n.count == 0) {
            m_parent[n.first] = i;
            m_parent[n.first + 1] = i;
        } else {
            for (std::uint32_t k = n.first; k < n.first + n.count; ++k) m_leafOf[size_t(m_order[k])] = i;
        }
    }
}

// Each round replaces the level with its parents' distinct indices. An ancestor reached from
// leaves at different depths is recomputed in every round that reaches it, the last time after all
// its touched descendants, so the final boxes hold.
void ZtMeshBVH::RefitFaces(const ZtMesh& mesh, const std::vector<int>& faces)
{
    // Any mismatch between the mesh, the tree and its leaf map falls back to a full Build.
    if (mesh.GetFaceCount() != m_faceCount || m_leafOf.size() != size_t(m_faceCount)) {
        Build(mesh);
        return;
    }
    // Leaves first, then their ancestors once each, children before parents
    // (a child's index is always above its parent's).
    std::vector<std::uint32_t> touched;
    for (int f : faces) {
        if (f < 0 || f >= m_faceCount) continue;
        touched.push_back(m_leafOf[size_t(f)]);
    }
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (std::uint32_t leaf : touched) LeafBox(mesh, m_nodes[leaf]);
    std::vector<std::uint32_t> level = std::move(touched);
    // Stops when nothing was touched or only the root remains; the root itself is never climbed
    // from.
    while (!level.empty() && !(level.size() == 1 && level[0] == 0)) {
        std::vector<std::uint32_t> up;
        up.reserve(level.size());
        for (std::uint32_t i : level)
            if (i != 0) up.push_back(m_parent[i]);
        std::sort(up.begin(), up.end());
        up.erase(std::unique(up.begin(), up.end()), up.end());
        for (std::uint32_t p : up) {
            Node& n = m_nodes[p];
            const Node& l = m_nodes[n.first];
            const Node& r = m_nodes[n.first + 1];
            for (int k = 0; k < 3; ++k) {
                n.lo[k] = std::min(l.lo[k], r.lo[k]);
                n.hi[k] = std::max(l.hi[k], r.hi[k]);
            }
        }
        level.swap(up);
    }
}

// Recomputes a leaf's box from the present vertex positions, rounded outward as in Build.
void ZtMeshBVH::LeafBox(const ZtMesh& mesh, Node& n) const
{
    Box b;
    for (std::uint32_t i = n.first; i < n.first + n.count; ++i) {
        const auto& tri = mesh.GetFaceVtx(m_order[i]);
        for (int k = 0; k < 3; ++k) b.Add(mesh.GetPos(tri[size_t(k)]));
    }
    for (int k = 0; k < 3; ++k) {
        n.lo[k] = Down(b.lo[k]);
        n.hi[k] = Up(b.hi[k]);
    }
}

// Keeps the topology and face grouping built earlier; only boxes change, so large motion can leave
// loose boxes.
void ZtMeshBVH::Refit(const ZtMesh& mesh)
{
    if (mesh.GetFaceCount() != m_faceCount) {
        Build(mesh);
        return;
    }
    // Children always come after their parent, so a backward sweep sees
    // both children before the parent.
    for (size_t i = m_nodes.size(); i-- > 0;) {
        Node& n = m_nodes[i];
        if (n.count > 0) {
            LeafBox(mesh, n);
            continue;
        }
        const Node& l = m_nodes[n.first];
        const Node& r = m_nodes[n.first + 1];
        for (int k = 0; k < 3; ++k) {
            n.lo[k] = std::min(l.lo[k], r.lo[k]);
            n.hi[k] = std::max(l.hi[k], r.hi[k]);
        }
    }
}

bool ZtMeshBVH::Intersect(const ZtMesh& mesh, const ZtLine& line, ZtRayHit& hit, double tMin, double tMax) const
{
    hit = ZtRayHit();
    // A tree whose face count differs from the mesh's answers no hit instead of reading faces it
    // was not built on.
    if (m_nodes.empty() || mesh.GetFaceCount() != m_faceCount) return false;
    const ZtPoint& p = line.Point();
    const ZtVector& d = line.Direction();
    const double o[3] = {p.x, p.y, p.z};
    // Zero components give infinities, which SlabTest treats as parallel slabs.
    const double inv[3] = {1.0 / d.x, 1.0 / d.y, 1.0 / d.z};
    // best shrinks to each accepted hit's t, so boxes lying wholly beyond the nearest hit are
    // skipped.
    double best = tMax;
    double enter;
    if (!SlabTest(m_nodes[0].lo, m_nodes[0].hi, o, inv, tMin, best, enter)) return false;

    // Kept per thread and cleared on each call, so repeated picks reuse its storage.
    thread_local std::vector<std::uint32_t> stack;
    stack.clear();
    stack.push_back(0);
    while (!stack.empty()) {
        const Node& n = m_nodes[stack.back()];
        stack.pop_back();
        // Tested again on pop because best may have shrunk since the node was pushed.
        if (!SlabTest(n.lo, n.hi, o, inv, tMin, best, enter)) continue;
        if (n.count > 0) {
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
        // Both children are tested against the current best before pushing, and el and er decide
        // the visiting order.
        const bool hl = SlabTest(m_nodes[l].lo, m_nodes[l].hi, o, inv, tMin, best, el);
        const bool hr = SlabTest(m_nodes[r].lo, m_nodes[r].hi, o, inv, tMin, best, er);
        if (hl && hr) {
            stack.push_back(el <= er ? r : l);
            stack.push_back(el <= er ? l : r);
        } else if (hl) {
            stack.push_back(l);
        } else if (hr) {
            stack.push_back(r);
        }
    }
    if (hit.face >= 0) hit.point = line.Evaluate(hit.t);
    return hit.face >= 0;
}

std::size_t ZtMeshBVH::MemoryUsage() const
{
    // Counts capacities, not sizes, so storage that is reserved but unused is included.
    return m_nodes.capacity() * sizeof(Node) + m_order.capacity() * sizeof(int) +
           (m_leafOf.capacity() + m_parent.capacity()) * sizeof(std::uint32_t);
}
