/*
 * Builds a tree of boxes over a mesh's faces and returns every face an infinite line crosses, not
 * only the nearest. Build starts with all face ids in order and their centroids, then BuildNode
 * reorders that id list in place. It splits each range at the median centroid along its widest box
 * axis, so each leaf owns one contiguous slice of the list. Collide walks the nodes with an
 * explicit stack and skips any subtree whose box the line misses. It tests the faces of each leaf
 * it reaches and sorts the hits. Queries read vertex positions from the mesh passed in, so it must
 * be the mesh the tree was built on.
 */
#include "ZtTriangleRayTree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Line against one triangle, two-sided, edges and corners included.
bool LineHitsTriangle(const ZtPoint& a, const ZtPoint& b, const ZtPoint& c, const ZtLine& line, double& t)
{
    const ZtVector e1 = b - a, e2 = c - a;
    const ZtVector& d = line.Direction();
    const ZtVector p = d * e2;
    const double det = e1 % p;
    const double scale = e1.Magnitude() * e2.Magnitude();
    // The threshold grows with the edge lengths, so the test does not depend on the mesh's units:
    // two edges of length 10 give a bound of 1e-12.
    if (std::fabs(det) <= 1e-14 * scale) return false;  // the line runs along the face
    const double inv = 1.0 / det;
    const ZtVector s = line.Point() - a;
    const double u = (s % p) * inv;
    constexpr double kEps = 1e-12;
    // The kEps margin accepts hits just outside the triangle, so a line through a shared edge
    // meets both faces.
    if (u < -kEps || u > 1 + kEps) return false;
    const ZtVector q = s * e1;
    const double v = (d % q) * inv;
    if (v < -kEps || u + v > 1 + kEps) return false;
    t = (e2 % q) * inv;
    return true;
}

bool LineHitsBox(const double lo[3], const double hi[3], const ZtLine& line)
{
    // The interval starts unbounded because the line is infinite both ways.
    double t0 = -std::numeric_limits<double>::infinity(), t1 = std::numeric_limits<double>::infinity();
    for (int k = 0; k < 3; ++k)
    {
        const double o = line.Point()[k], d = line.Direction()[k];
        // A zero direction component would divide by zero; the line is then parallel to this slab
        // and lies inside it along its whole length or nowhere.
        if (std::fabs(d) < 1e-300)
        {
            if (o < lo[k] || o > hi[k]) return false;
            continue;
        }
        double a = (lo[k] - o) / d, b = (hi[k] - o) / d;
        // A negative direction component makes the far plane come first, so the two values are
        // swapped.
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    return true;
}

}  // namespace

void ZtTriangleRayTree::Build(const ZtMesh& mesh, int leafSize, int maxDepth)
{
    m_nodes.clear();
    m_faces.resize(size_t(mesh.GetFaceCount()));
    for (int f = 0; f < mesh.GetFaceCount(); ++f) m_faces[size_t(f)] = f;
    // With no faces, m_nodes stays empty and Collide returns no hits.
    if (m_faces.empty()) return;
    std::vector<double> centres(size_t(mesh.GetFaceCount()) * 3);
    for (int f = 0; f < mesh.GetFaceCount(); ++f)
    {
        const ZtTriangle& t = mesh.GetFaceVtx(f);
        for (int k = 0; k < 3; ++k)
            centres[size_t(f) * 3 + size_t(k)] =
                (mesh.GetPos(t[0])[k] + mesh.GetPos(t[1])[k] + mesh.GetPos(t[2])[k]) / 3.0;
    }
    // This only reserves capacity: 100 faces with leafSize 8 reserve 26 nodes.
    m_nodes.reserve(size_t(2 * mesh.GetFaceCount() / std::max(1, leafSize) + 1));
    BuildNode(mesh, centres, 0, int(m_faces.size()), 0, std::max(1, leafSize), std::max(1, maxDepth));
}

int ZtTriangleRayTree::BuildNode(const ZtMesh& mesh, std::vector<double>& centres, int first, int count, int depth,
                                 int leafSize, int maxDepth)
{
    const int id = int(m_nodes.size());
    // The slot is taken before the children are built, so a parent's id is always lower than its
    // children's ids.
    m_nodes.emplace_back();
    Node n;
    for (int k = 0; k < 3; ++k)
    {
        n.lo[k] = std::numeric_limits<double>::infinity();
        n.hi[k] = -n.lo[k];
    }
    for (int i = first; i < first + count; ++i)
        for (int v : mesh.GetFaceVtx(m_faces[size_t(i)]))
            for (int k = 0; k < 3; ++k)
            {
                n.lo[k] = std::min(n.lo[k], mesh.GetPos(v)[k]);
                n.hi[k] = std::max(n.hi[k], mesh.GetPos(v)[k]);
            }
    if (count <= leafSize || depth >= maxDepth)
    {
        n.first = first;
        n.count = count;
        // The node is built in a local and copied in last, because the child builds can reallocate
        // m_nodes.
        m_nodes[size_t(id)] = n;
        return id;
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (n.hi[k] - n.lo[k] > n.hi[axis] - n.lo[axis]) axis = k;
    // An odd count puts the extra face on the right: 9 faces split into 4 and 5.
    const int half = count / 2;
    std::nth_element(m_faces.begin() + first, m_faces.begin() + first + half, m_faces.begin() + first + count,
                     [&](int a, int b) {
                         const double ca = centres[size_t(a) * 3 + size_t(axis)], cb = centres[size_t(b) * 3 + size_t(axis)];
                         // Ties are broken by face id, so equal centroids always split the same
                         // way.
                         return ca < cb || (ca == cb && a < b);
                     });
    n.left = BuildNode(mesh, centres, first, half, depth + 1, leafSize, maxDepth);
    n.right = BuildNode(mesh, centres, first + half, count - half, depth + 1, leafSize, maxDepth);
    m_nodes[size_t(id)] = n;
    return id;
}

std::vector<ZtTriangleRayTree::Hit> ZtTriangleRayTree::Collide(const ZtMesh& mesh, const ZtLine& line) const
{
    std::vector<Hit> hits;
    if (m_nodes.empty()) return hits;
    std::vector<int> stack{0};
    while (!stack.empty())
    {
        const Node& n = m_nodes[size_t(stack.back())];
        stack.pop_back();
        if (!LineHitsBox(n.lo, n.hi, line)) continue;
        // A left child of -1 marks a leaf.
        if (n.left < 0)
        {
            for (int i = n.first; i < n.first + n.count; ++i)
            {
                const int f = m_faces[size_t(i)];
                const ZtTriangle& t = mesh.GetFaceVtx(f);
                double d = 0;
                if (LineHitsTriangle(mesh.GetPos(t[0]), mesh.GetPos(t[1]), mesh.GetPos(t[2]), line, d))
                    hits.push_back({f, d});
            }
            continue;
        }
        stack.push_back(n.left);
        stack.push_back(n.right);
    }
    // Hits are sorted by t, and equal t values are ordered by face id, so the result does not
    // depend on the order nodes were visited.
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.t < b.t || (a.t == b.t && a.face < b.face); });
    return hits;
}
