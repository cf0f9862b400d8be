/*
 * Builds a bounding-volume hierarchy over a mesh's triangles and answers closest-point queries on
 * it. Build computes a float box and centre for each face. It then splits ranges of a face
 * permutation, m_order, using an explicit stack, and writes each node once its range is popped. A
 * leaf points at a slice of m_order, and an inner node points at two adjacent children.
 * FindNearest walks the tree depth first, taking the nearer child first. It skips any box no
 * nearer than the best squared distance so far, and it reads the triangles from the mesh passed
 * in, which must match the stamp recorded by Build.
 */
#include "ZtCollisionTree.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint32_t kLeafSize = 4;

// float(v) may round either way. When it lands above v, one step towards minus infinity gives the
// largest float not above v; Up mirrors this, so a box edge never cuts into its triangle.
float Down(double v)
{
    float f = float(v);
    if (double(f) > v) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}

float Up(double v)
{
    float f = float(v);
    if (double(f) < v) f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

}  // namespace

void ZtCollisionTree::Build(const ZtMesh& mesh)
{
    m_nodes.clear();
    m_order.clear();
    // The count and stamp are recorded and m_built is set even for a mesh without faces.
    // IsBuiltFor then holds while m_nodes stays empty, and FindNearest returns false.
    m_faceCount = mesh.GetFaceCount();
    m_stamp = mesh.GetGeometryStamp();
    m_built = true;
    if (m_faceCount == 0) return;

    // Per face: its box and centre.
    struct FaceBox
    {
        float lo[3], hi[3], c[3];
    };
    std::vector<FaceBox> boxes(static_cast<size_t>(m_faceCount));
    const auto& pos = mesh.GetPositions();
    const auto& tris = mesh.GetTriangles();
    for (int f = 0; f < m_faceCount; ++f) {
        const ZtTriangle& t = tris[size_t(f)];
        FaceBox& b = boxes[size_t(f)];
        for (int k = 0; k < 3; ++k) {
            const double a = pos[size_t(t[0])][k], bb = pos[size_t(t[1])][k], cc = pos[size_t(t[2])][k];
            const double lo = std::min({a, bb, cc}), hi = std::max({a, bb, cc});
            b.lo[k] = Down(lo);
            b.hi[k] = Up(hi);
            // The midpoint of the face's box, not its centroid; it only decides which side of a
            // split the face goes to.
            b.c[k] = float((lo + hi) * 0.5);
        }
    }

    m_order.resize(size_t(m_faceCount));
    for (int f = 0; f < m_faceCount; ++f) m_order[size_t(f)] = f;
    // Room for about two nodes per four faces, plus two.
    m_nodes.reserve(size_t(2 * m_faceCount / int(kLeafSize) + 2));
    // Slot 0 is the root; each node's slot is reserved first and filled when its range is popped.
    m_nodes.push_back({});

    struct Range
    {
        std::uint32_t node, begin, end;
    };
    std::vector<Range> stack;
    stack.push_back({0, 0, std::uint32_t(m_faceCount)});
    while (!stack.empty()) {
        const Range r = stack.back();
        stack.pop_back();
        Node n;
        float clo[3], chi[3];
        for (int k = 0; k < 3; ++k) {
            // Starting from the infinities lets the first face's values replace them.
            n.lo[k] = clo[k] = std::numeric_limits<float>::infinity();
            n.hi[k] = chi[k] = -std::numeric_limits<float>::infinity();
        }
        for (std::uint32_t i = r.begin; i < r.end; ++i) {
            const FaceBox& b = boxes[size_t(m_order[i])];
            for (int k = 0; k < 3; ++k) {
                n.lo[k] = std::min(n.lo[k], b.lo[k]);
                n.hi[k] = std::max(n.hi[k], b.hi[k]);
                clo[k] = std::min(clo[k], b.c[k]);
                chi[k] = std::max(chi[k], b.c[k]);
            }
        }
        // Splits along the axis where face centres spread widest; for example, spreads of 3, 10
        // and 2 pick axis 1.
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (chi[k] - clo[k] > chi[axis] - clo[axis]) axis = k;
        const std::uint32_t count = r.end - r.begin;
        // A range becomes a leaf at four faces or fewer, or when every centre has the same
        // coordinate on the widest axis, since no split could separate them.
        if (count <= kLeafSize || !(chi[axis] > clo[axis])) {
            n.first = r.begin;
            n.count = count;
            m_nodes[r.node] = n;
            continue;
        }
        // Median split: nth_element puts the count / 2 faces with the lowest centres on the left,
        // so [0, 10) becomes [0, 5) and [5, 10).
        const std::uint32_t mid = r.begin + count / 2;
        std::nth_element(m_order.begin() + r.begin, m_order.begin() + mid, m_order.begin() + r.end,
                         [&](int x, int y) { return boxes[size_t(x)].c[axis] < boxes[size_t(y)].c[axis]; });
        // Both children are appended together, so the right child sits at left + 1, as Node::first
        // requires.
        const std::uint32_t left = std::uint32_t(m_nodes.size());
        m_nodes.push_back({});
        m_nodes.push_back({});
        n.first = left;
        n.count = 0;
        m_nodes[r.node] = n;
        stack.push_back({left + 1, mid, r.end});
        // The left range is pushed last so it is popped first.
        stack.push_back({left, r.begin, mid});
    }
}

double ZtCollisionTree::BoxDistance2(const Node& n, const ZtPoint& p)
{
    // Without branches: which side of a box a point lies on is a coin toss
    // for the processor's guesses, and a query asks it of every node it
    // passes.
    const double dx = std::max({0.0, double(n.lo[0]) - p.x, p.x - double(n.hi[0])});
    const double dy = std::max({0.0, double(n.lo[1]) - p.y, p.y - double(n.hi[1])});
    const double dz = std::max({0.0, double(n.lo[2]) - p.z, p.z - double(n.hi[2])});
    return dx * dx + dy * dy + dz * dz;
}

bool ZtCollisionTree::FindNearest(const ZtMesh& mesh, const ZtPoint& p, Nearest& out, double maxDist2,
                                  int hintFace) const
{
    out = Nearest();
    if (m_nodes.empty()) return false;
    // Only points strictly nearer than sqrt(maxDist2) are accepted.
    double best = maxDist2;
    const auto& pos = mesh.GetPositions();
    const auto& tris = mesh.GetTriangles();
    // A hint outside [0, face count) is ignored.
    if (hintFace >= 0 && hintFace < m_faceCount) {
        const ZtTriangle& t = tris[size_t(hintFace)];
        zttri::Feature feature;
        const ZtPoint q =
            zttri::ClosestPointOnTriangle(p, pos[size_t(t[0])], pos[size_t(t[1])], pos[size_t(t[2])], feature);
        const double d2 = p.SquaredDistanceToPoint(q);
        if (d2 < best) {
            best = d2;
            out.face = hintFace;
            out.feature = feature;
            out.point = q;
            out.dist2 = d2;
        }
    }

    struct Entry
    {
        std::uint32_t node;
        double d2;
    };
    Entry stack[128];
    int top = 0;
    const double rootD = BoxDistance2(m_nodes[0], p);
    if (rootD >= best) return false;
    stack[top++] = {0, rootD};
    while (top > 0) {
        const Entry e = stack[--top];
        // Checked again on pop, since best may have shrunk after this entry was pushed.
        if (e.d2 >= best) continue;
        const Node& n = m_nodes[e.node];
        if (n.IsLeaf()) {
            for (std::uint32_t i = n.first; i < n.first + n.count; ++i) {
                const int f = m_order[i];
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
            }
            continue;
        }
        const double dl = BoxDistance2(m_nodes[n.first], p);
        const double dr = BoxDistance2(m_nodes[n.first + 1], p);
        // The nearer child is taken first.
        const Entry near = dl <= dr ? Entry{n.first, dl} : Entry{n.first + 1, dr};
        const Entry far = dl <= dr ? Entry{n.first + 1, dr} : Entry{n.first, dl};
        // The far child is pushed first so the near one is popped first. A child whose box is no
        // nearer than best is not pushed at all.
        if (far.d2 < best && top < 127) stack[top++] = far;
        if (near.d2 < best && top < 127) stack[top++] = near;
    }
    // True only when the hint or some leaf face came nearer than maxDist2.
    return out.IsFound();
}
