#include "ZtMeshCollision.h"

#include <algorithm>
#include <cmath>

namespace {

using Node = ZtTriangleTree::Node;

struct Box
{
    float lo[3], hi[3];
};

Box BoxOf(const Node& n)
{
    Box b;
    for (int k = 0; k < 3; ++k) {
        b.lo[k] = n.lo[k];
        b.hi[k] = n.hi[k];
    }
    return b;
}

// The box of a node's box after a rigid transform, grown so it holds the
// turned box (centre moved, half sizes through the absolute rotation, and a
// slack of 1e-4 mm for the rounding to single precision).
Box TransformedBox(const Node& n, const ZtMatrix& m)
{
    double c[3], h[3];
    for (int k = 0; k < 3; ++k) {
        c[k] = 0.5 * (double(n.lo[k]) + double(n.hi[k]));
        h[k] = 0.5 * (double(n.hi[k]) - double(n.lo[k]));
    }
    Box b;
    for (int r = 0; r < 3; ++r) {
        double cc = m[r][3], hh = 1e-4;
        for (int k = 0; k < 3; ++k) {
            cc += m[r][k] * c[k];
            hh += std::fabs(m[r][k]) * h[k];
        }
        b.lo[r] = float(cc - hh);
        b.hi[r] = float(cc + hh);
    }
    return b;
}

bool Overlap(const Box& a, const Box& b, float tol)
{
    for (int k = 0; k < 3; ++k)
        if (a.lo[k] > b.hi[k] + tol || b.lo[k] > a.hi[k] + tol) return false;
    return true;
}

double BoxDistance2(const Box& a, const Box& b)
{
    double d2 = 0;
    for (int k = 0; k < 3; ++k) {
        double g = 0;
        if (a.lo[k] > b.hi[k]) g = double(a.lo[k]) - double(b.hi[k]);
        else if (b.lo[k] > a.hi[k]) g = double(b.lo[k]) - double(a.hi[k]);
        d2 += g * g;
    }
    return d2;
}

double Extent(const Box& b) { return double(b.hi[0] - b.lo[0]) + double(b.hi[1] - b.lo[1]) + double(b.hi[2] - b.lo[2]); }

// One mesh with its tree, its positions and node boxes in the common frame
// (the other mesh's own coordinates); placed ones are carried over as the
// queries reach them.
struct Side
{
    const ZtMesh& mesh;
    const ZtTriangleTree& tree;
    bool identity;
    ZtMatrix toCommon;
    mutable std::vector<ZtPoint> moved;
    mutable std::vector<char> movedDone;
    mutable std::vector<Box> boxes;
    mutable std::vector<char> boxDone;

    Side(const ZtMesh& m, const ZtTriangleTree& t, const ZtMatrix& to, bool isIdentity)
        : mesh(m), tree(t), identity(isIdentity), toCommon(to)
    {
        if (identity) return;
        boxes.resize(t.GetNodes().size());
        boxDone.assign(t.GetNodes().size(), 0);
        moved.resize(size_t(m.GetVertexCount()));
        movedDone.assign(size_t(m.GetVertexCount()), 0);
    }
    Box BoxAt(std::uint32_t i) const
    {
        if (identity) return BoxOf(tree.GetNodes()[i]);
        if (!boxDone[i]) {
            boxes[i] = TransformedBox(tree.GetNodes()[i], toCommon);
            boxDone[i] = 1;
        }
        return boxes[i];
    }
    const ZtPoint& Pos(int v) const
    {
        if (identity) return mesh.GetPos(v);
        if (!movedDone[size_t(v)]) {
            moved[size_t(v)] = toCommon * mesh.GetPos(v);
            movedDone[size_t(v)] = 1;
        }
        return moved[size_t(v)];
    }
    void Corners(int f, ZtPoint* out) const
    {
        const ZtTriangle& t = mesh.GetFaceVtx(f);
        for (int k = 0; k < 3; ++k) out[k] = Pos(t[k]);
    }
};

// The box of a triangle, rounded outwards to floats as the nodes' boxes are.
Box TriangleBox(const ZtPoint* t)
{
    Box b;
    for (int k = 0; k < 3; ++k) {
        const double lo = std::min({t[0][k], t[1][k], t[2][k]}), hi = std::max({t[0][k], t[1][k], t[2][k]});
        b.lo[k] = float(lo);
        if (double(b.lo[k]) > lo) b.lo[k] = std::nextafter(b.lo[k], -std::numeric_limits<float>::infinity());
        b.hi[k] = float(hi);
        if (double(b.hi[k]) < hi) b.hi[k] = std::nextafter(b.hi[k], std::numeric_limits<float>::infinity());
    }
    return b;
}

// The first four faces of a leaf of a side's tree (the tree's leaves hold
// no more), their corners placed and their boxes.
struct LeafFaces
{
    LeafFaces(const Side& side, const Node& leaf) : count(std::min<std::uint32_t>(leaf.count, 4))
    {
        for (std::uint32_t j = 0; j < count; ++j) {
            side.Corners(side.tree.GetFaceOrder()[leaf.first + j], corners[j]);
            boxes[j] = TriangleBox(corners[j]);
        }
    }
    ZtPoint corners[4][3];
    Box boxes[4];
    std::uint32_t count;
};

// The faces of a and b that intersect, each ascending.
void FindIntersections(const Side& a, const Side& b, std::vector<int>& facesA, std::vector<int>& facesB, int& pairs)
{
    constexpr float kTol = 1e-6f;
    constexpr double kApart = std::numeric_limits<double>::infinity();
    ZtPoint ta[3], tb[3];
    a.tree.WalkPairs(
        b.tree, [&](std::uint32_t i) { return Extent(a.BoxAt(i)); }, [&](std::uint32_t j) { return Extent(b.BoxAt(j)); },
        [&](std::uint32_t i, std::uint32_t j) { return Overlap(a.BoxAt(i), b.BoxAt(j), kTol) ? 0.0 : kApart; },
        [] { return kApart; },
        [&](std::uint32_t ia, std::uint32_t ib) {
            const Node& na = a.tree.GetNodes()[ia];
            const Node& nb = b.tree.GetNodes()[ib];
            // Each face's own box first: the leaves' boxes hold up to four
            // faces each, most pairs of which are apart.
            const LeafFaces leafB(b, nb);
            for (std::uint32_t i = na.first; i < na.first + na.count; ++i) {
                const int fa = a.tree.GetFaceOrder()[i];
                a.Corners(fa, ta);
                const Box boxA = TriangleBox(ta);
                for (std::uint32_t j = nb.first; j < nb.first + nb.count; ++j) {
                    const int fb = b.tree.GetFaceOrder()[j];
                    const std::uint32_t k = j - nb.first;
                    ++pairs;
                    if (k < leafB.count) {
                        if (!Overlap(boxA, leafB.boxes[k], kTol)) continue;
                        std::copy(leafB.corners[k], leafB.corners[k] + 3, tb);
                    } else {
                        b.Corners(fb, tb);
                    }
                    if (zttri::TrianglesIntersect(ta, tb)) {
                        facesA.push_back(fa);
                        facesB.push_back(fb);
                    }
                }
            }
        });
    for (auto* v : {&facesA, &facesB}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
}

// The smallest distance between the surfaces below sqrt(best2); false when
// none is nearer.
bool FindClosest(const Side& a, const Side& b, double& best2, ZtPoint& onA, ZtPoint& onB, int& pairs)
{
    bool found = false;
    ZtPoint ta[3], tb[3], p, q;
    a.tree.WalkPairs(
        b.tree, [&](std::uint32_t i) { return Extent(a.BoxAt(i)); }, [&](std::uint32_t j) { return Extent(b.BoxAt(j)); },
        [&](std::uint32_t i, std::uint32_t j) { return BoxDistance2(a.BoxAt(i), b.BoxAt(j)); },
        [&] { return best2; },
        [&](std::uint32_t ia, std::uint32_t ib) {
            const Node& na = a.tree.GetNodes()[ia];
            const Node& nb = b.tree.GetNodes()[ib];
            // Each face's own box first: a pair whose boxes are no nearer
            // than the best so far cannot be nearer either.
            const LeafFaces leafB(b, nb);
            for (std::uint32_t i = na.first; i < na.first + na.count; ++i) {
                a.Corners(a.tree.GetFaceOrder()[i], ta);
                const Box boxA = TriangleBox(ta);
                for (std::uint32_t j = nb.first; j < nb.first + nb.count; ++j) {
                    const std::uint32_t k = j - nb.first;
                    ++pairs;
                    if (k < leafB.count) {
                        if (BoxDistance2(boxA, leafB.boxes[k]) >= best2) continue;
                        std::copy(leafB.corners[k], leafB.corners[k] + 3, tb);
                    } else {
                        b.Corners(b.tree.GetFaceOrder()[j], tb);
                    }
                    const double d2 = zttri::TriangleTriangleDistance2(ta, tb, p, q);
                    if (d2 < best2) {
                        best2 = d2;
                        onA = p;
                        onB = q;
                        found = true;
                    }
                }
            }
        });
    return found;
}

ZtVector FaceNormalOf(const ZtMesh& m, int f)
{
    const ZtTriangle& t = m.GetFaceVtx(f);
    ZtVector n = (m.GetPos(t[1]) - m.GetPos(t[0])) * (m.GetPos(t[2]) - m.GetPos(t[0]));
    n.Normalize();
    return n;
}

// The normal that decides the side of a point whose closest point is on the
// feature; false where the feature is on a border (or an edge of more than
// two faces), which decides nothing.
bool FeatureNormal(const ZtMesh& m, int face, zttri::Feature feature, ZtVector& n)
{
    const ZtTriangle& t = m.GetFaceVtx(face);
    switch (feature) {
    case zttri::FEATURE_FACE:
        n = FaceNormalOf(m, face);
        return true;
    case zttri::FEATURE_EDGE_01:
    case zttri::FEATURE_EDGE_12:
    case zttri::FEATURE_EDGE_20: {
        const int k = int(feature) - int(zttri::FEATURE_EDGE_01);
        const int e = m.GetEdgeIdFromVertex(t[size_t(k)], t[size_t((k + 1) % 3)]);
        if (e < 0) return false;
        const ZtMeshTopology& topo = m.GetTopology();
        if (topo.EdgeFaceCount(e) != 2) return false;
        const auto& fs = topo.edgeFaces[size_t(e)];
        n = FaceNormalOf(m, fs[0]) + FaceNormalOf(m, fs[1]);
        return true;
    }
    default: {
        const int v = t[size_t(int(feature) - int(zttri::FEATURE_VERTEX_0))];
        if (m.IsBoundaryVertex(v)) return false;
        // Angle-weighted normal of the faces around the vertex.
        n = ZtVector();
        for (int f : m.GetVertexFaceIds(v)) {
            const ZtTriangle& ft = m.GetFaceVtx(f);
            int k = 0;
            while (ft[size_t(k)] != v) ++k;
            const ZtPoint& p = m.GetPos(v);
            const ZtVector e1 = m.GetPos(ft[size_t((k + 1) % 3)]) - p, e2 = m.GetPos(ft[size_t((k + 2) % 3)]) - p;
            n += FaceNormalOf(m, f) * e1.AngleWith(e2);
        }
        return true;
    }
    }
}

double SignedDistanceImpl(const ZtMesh& mesh, const ZtTriangleTree& tree, const ZtPoint& p, double maxDist2,
                          int hintFace = -1, int* nearestFace = nullptr)
{
    ZtTriangleTree::Nearest hit;
    if (!tree.FindNearest(mesh, p, hit, maxDist2, hintFace)) return std::numeric_limits<double>::infinity();
    if (nearestFace) *nearestFace = hit.face;
    const double d = std::sqrt(hit.dist2);
    ZtVector n;
    if (!FeatureNormal(mesh, hit.face, hit.feature, n)) return d;
    return ((p - hit.point) % n) < 0 ? -d : d;
}

// The vertices of `self` that lie inside `other`, grown from the corners of
// self's intersecting faces through inside neighbours. `toOther` carries
// self's own coordinates into other's. Depth per inside vertex.
void CollectInside(const ZtMesh& self, const ZtMatrix& toOther, bool identity, const ZtMesh& other,
                   const ZtTriangleTree& otherTree, const std::vector<int>& seedFaces, std::vector<int>& inside,
                   std::vector<double>& depths, int& queries)
{
    inside.clear();
    depths.clear();
    if (seedFaces.empty()) return;
    std::vector<signed char> state(size_t(self.GetVertexCount()), 0);  // 0 unknown, 1 inside, 2 outside
    // Each vertex with the nearest face of the neighbour it was reached from
    // (the hint that starts its search) and how near the other surface it is
    // sure to be: a corner of a face that crosses the other surface is within
    // the face's longest side of it, a neighbour of an inside vertex within
    // their edge's length plus that vertex's depth. The search goes no
    // further: the nearest point is the one a search without bound finds.
    struct Next
    {
        int v, hint;
        double within2;
    };
    std::vector<Next> queue;
    for (int f : seedFaces) {
        const ZtTriangle& t = self.GetFaceVtx(f);
        double side2 = 0;
        for (int k = 0; k < 3; ++k)
            side2 = std::max(side2, self.GetPos(t[size_t(k)]).SquaredDistanceToPoint(self.GetPos(t[size_t((k + 1) % 3)])));
        for (int v : t) queue.push_back({v, -1, side2});
    }
    std::vector<int> around;
    while (!queue.empty()) {
        const Next next = queue.back();
        queue.pop_back();
        const int v = next.v;
        if (state[size_t(v)] != 0) continue;
        const ZtPoint p = identity ? self.GetPos(v) : toOther * self.GetPos(v);
        ++queries;
        int nearest = -1;
        const double sd = SignedDistanceImpl(other, otherTree, p, next.within2 * (1 + 1e-9) + 1e-18, next.hint, &nearest);
        if (!(sd < -kTouchDepth)) {
            state[size_t(v)] = 2;
            continue;
        }
        state[size_t(v)] = 1;
        inside.push_back(v);
        depths.push_back(-sd);
        self.GetAdjacentVertices(v, around);
        for (int w : around)
            if (state[size_t(w)] == 0)
            {
                const double reach = self.GetPos(v).DistanceToPoint(self.GetPos(w)) - sd;  // sd < 0 here
                queue.push_back({w, nearest, reach * reach});
            }
    }
}

// Contact faces of a mesh: its intersecting faces and the faces around its
// inside vertices, each with the depth of its deepest inside corner.
void ContactFaces(const ZtMesh& m, const std::vector<int>& crossing, const std::vector<int>& inside,
                  const std::vector<double>& depths, std::vector<int>& faces, std::vector<float>& faceDepths)
{
    std::vector<std::pair<int, double>> all;
    for (int f : crossing) all.emplace_back(f, 0.0);
    for (size_t i = 0; i < inside.size(); ++i)
        for (int f : m.GetVertexFaceIds(inside[i])) all.emplace_back(f, depths[i]);
    std::sort(all.begin(), all.end());
    faces.clear();
    faceDepths.clear();
    for (const auto& [f, d] : all) {
        if (!faces.empty() && faces.back() == f) {
            faceDepths.back() = std::max(faceDepths.back(), float(d));
            continue;
        }
        faces.push_back(f);
        faceDepths.push_back(float(d));
    }
}

}  // namespace

double ZtSignedDistance(const ZtMesh& mesh, const ZtTriangleTree& tree, const ZtPoint& p, double maxDist)
{
    const double maxDist2 = std::isinf(maxDist) ? maxDist : maxDist * maxDist;
    return SignedDistanceImpl(mesh, tree, p, maxDist2);
}

ZtMeshPairResult ZtMeasureMeshPair(const ZtMesh& a, const ZtTriangleTree& treeA, const ZtMatrix& placeA,
                                   const ZtMesh& b, const ZtTriangleTree& treeB, const ZtMatrix& placeB,
                                   const ZtMeshPairOptions& options)
{
    ZtMeshPairResult r;
    if (a.GetFaceCount() == 0 || b.GetFaceCount() == 0 || treeA.IsEmpty() || treeB.IsEmpty()) return r;

    // Everything is measured in b's own coordinates; aToB carries a there.
    const ZtMatrix bInv = placeB.Inverted();
    const ZtMatrix aToB = bInv * placeA;
    const bool identity = aToB.IsIdentity(1e-12);
    const ZtMatrix bToA = aToB.Inverted();
    const Side sa(a, treeA, aToB, identity);
    const Side sb(b, treeB, ZtMatrix(), true);

    const double reach = options.measureGap ? options.gapReach : 0.0;
    if (!std::isinf(reach) && BoxDistance2(sa.BoxAt(0), sb.BoxAt(0)) > reach * reach) return r;

    std::vector<int> crossA, crossB;
    FindIntersections(sa, sb, crossA, crossB, r.trianglePairs);

    std::vector<int> inA, inB;
    std::vector<double> depthA, depthB;
    CollectInside(a, aToB, identity, b, treeB, crossA, inA, depthA, r.pointQueries);
    CollectInside(b, bToA, identity, a, treeA, crossB, inB, depthB, r.pointQueries);

    double deepest = 0;
    ZtPoint deepestAt;
    for (size_t i = 0; i < inA.size(); ++i)
        if (depthA[i] > deepest) {
            deepest = depthA[i];
            deepestAt = sa.Pos(inA[i]);
        }
    for (size_t i = 0; i < inB.size(); ++i)
        if (depthB[i] > deepest) {
            deepest = depthB[i];
            deepestAt = sb.Pos(inB[i]);
        }

    if (deepest > kTouchDepth) {
        r.kind = ZtContactKind::Collision;
        r.value = deepest;
        r.position = placeB * deepestAt;
        ContactFaces(a, crossA, inA, depthA, r.faces[0], r.faceDepths[0]);
        ContactFaces(b, crossB, inB, depthB, r.faces[1], r.faceDepths[1]);
        return r;
    }
    if (!options.measureGap) return r;

    if (!crossA.empty()) {
        // The surfaces touch: a gap of nothing where they meet.
        ZtPoint t[3];
        sa.Corners(crossA.front(), t);
        r.kind = ZtContactKind::Gap;
        r.value = 0;
        r.position = placeB * ((t[0] + t[1] + t[2]) / 3.0);
        return r;
    }
    double best2 = std::isinf(reach) ? reach : reach * reach * (1 + 1e-12);
    ZtPoint onA, onB;
    if (!FindClosest(sa, sb, best2, onA, onB, r.trianglePairs)) return r;
    r.kind = ZtContactKind::Gap;
    r.value = std::sqrt(best2);
    r.position = placeB * ((onA + onB) * 0.5);
    return r;
}
