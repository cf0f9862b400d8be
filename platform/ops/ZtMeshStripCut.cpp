/*
 * Cuts a mesh in two along a ladder-shaped strip of triangles. Any face that a strip triangle
 * crosses is marked cut, using bounding-box rejection and then a segment-against-triangle test.
 * The remaining faces are grouped with a union-find over shared edges. The largest group replaces
 * the mesh and all other groups go to the result's other mesh. The mesh is only written at the
 * very end, so every earlier return leaves it as it was.
 */
#include "ZtMeshStripCut.h"

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <string>

namespace {

using Tri = std::array<ZtPoint, 3>;

struct Box
{
    // The bounds start inverted so that the first Add sets both lo and hi to that point.
    ZtPoint lo{1e300, 1e300, 1e300};
    ZtPoint hi{-1e300, -1e300, -1e300};
    void Add(const ZtPoint& p)
    {
        lo = ZtPoint(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = ZtPoint(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    bool Overlaps(const Box& o) const
    {
        // Closed intervals on each axis: boxes that only touch still count as overlapping.
        return lo.x <= o.hi.x && o.lo.x <= hi.x && lo.y <= o.hi.y && o.lo.y <= hi.y && lo.z <= o.hi.z && o.lo.z <= hi.z;
    }
};

Box BoxOf(const Tri& t)
{
    Box b;
    for (const ZtPoint& p : t) b.Add(p);
    return b;
}

// Whether the segment a-b passes through the triangle (Moeller-Trumbore with
// the segment's parameter in [0, 1]); a segment in the triangle's plane counts as missing it.
bool SegmentHitsTriangle(const ZtPoint& a, const ZtPoint& b, const Tri& t)
{
    // Here * is the cross product and % the dot product. u and v are barycentric coordinates in
    // the triangle, and w is the position along a-b.
    const ZtVector dir = b - a;
    const ZtVector e1 = t[1] - t[0], e2 = t[2] - t[0];
    const ZtVector p = dir * e2;  // cross product
    const double det = (e1 % p);
    // A determinant near zero means the segment is parallel to the triangle's plane.
    if (std::abs(det) < 1e-14) return false;
    const double inv = 1.0 / det;
    const ZtVector s = a - t[0];
    const double u = (s % p) * inv;
    if (u < 0 || u > 1) return false;
    const ZtVector q = s * e1;
    const double v = (dir % q) * inv;
    if (v < 0 || u + v > 1) return false;
    const double w = (e2 % q) * inv;
    return w >= 0 && w <= 1;
}

bool TrianglesIntersect(const Tri& f, const Tri& s)
{
    // Every edge of each triangle is tested against the other triangle, because a crossing may
    // show up as an edge of either one piercing the other.
    for (int i = 0; i < 3; ++i)
        if (SegmentHitsTriangle(f[size_t(i)], f[size_t((i + 1) % 3)], s) ||
            SegmentHitsTriangle(s[size_t(i)], s[size_t((i + 1) % 3)], f))
            return true;
    return false;
}

int Find(std::vector<int>& parent, int i)
{
    // Path halving: each visited node is pointed at its grandparent, which shortens later lookups.
    while (parent[size_t(i)] != i)
    {
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        i = parent[size_t(i)];
    }
    return i;
}

}  // namespace

ZtMeshStripCutResult ZtMeshStripCut(ZtMesh& mesh, const ZtMeshStripCutOptions& options)
{
    ZtMeshStripCutResult r;
    const auto invalid = [&](const std::string& why) {
        r.status = ZtOpStatus::InvalidInput;
        r.log = why;
        return r;
    };
    // Extra points in the longer row are ignored. Two rungs are the least that span one quad.
    const size_t rungs = std::min(options.row1.size(), options.row2.size());
    if (rungs < 2) return invalid("a strip cut needs two rungs, it has " + std::to_string(rungs));
    if (mesh.GetFaceCount() == 0) return invalid("the mesh has no faces");
    for (size_t i = 0; i < rungs; ++i)
        if (options.row1[i].DistanceToPoint(options.row2[i]) <= 0) return invalid("a rung of zero length");

    std::vector<Tri> strip;
    for (size_t i = 0; i + 1 < rungs; ++i)
    {
        // Quad i becomes two triangles sharing the diagonal row1[i]-row2[i+1].
        strip.push_back({options.row1[i], options.row2[i], options.row2[i + 1]});
        strip.push_back({options.row1[i], options.row2[i + 1], options.row1[i + 1]});
    }
    std::vector<Box> stripBoxes;
    Box all;
    for (const Tri& t : strip)
    {
        stripBoxes.push_back(BoxOf(t));
        for (const ZtPoint& p : t) all.Add(p);
    }

    // Faces the surface passes through.
    const int faces = mesh.GetFaceCount();
    std::vector<char> cut(static_cast<size_t>(faces), 0);
    for (int f = 0; f < faces; ++f)
    {
        const ZtTriangle& tri = mesh.GetTriangles()[size_t(f)];
        const Tri ft = {mesh.GetPos(tri[0]), mesh.GetPos(tri[1]), mesh.GetPos(tri[2])};
        const Box fb = BoxOf(ft);
        // The box around the whole strip rejects most faces cheaply before the per-triangle tests.
        if (!fb.Overlaps(all)) continue;
        for (size_t s = 0; s < strip.size(); ++s)
            if (fb.Overlaps(stripBoxes[s]) && TrianglesIntersect(ft, strip[s]))
            {
                cut[size_t(f)] = 1;
                ++r.facesCut;
                break;
            }
    }
    if (r.facesCut == 0)
    {
        r.status = ZtOpStatus::Failed;
        r.log = "the strip passes through no face of the mesh";
        return r;
    }

    // Pieces: the faces left, joined across shared edges.
    std::vector<int> parent(static_cast<size_t>(faces));
    std::iota(parent.begin(), parent.end(), 0);
    // The first face seen on an edge is recorded; each later face on that edge is joined to its
    // group. Cut faces never enter, so the cut separates pieces.
    std::map<std::pair<int, int>, int> edgeFace;
    for (int f = 0; f < faces; ++f)
    {
        if (cut[size_t(f)]) continue;
        const ZtTriangle& tri = mesh.GetTriangles()[size_t(f)];
        for (int k = 0; k < 3; ++k)
        {
            const int a = tri[size_t(k)], b = tri[size_t((k + 1) % 3)];
            const auto key = std::minmax(a, b);
            const auto [it, added] = edgeFace.emplace(std::make_pair(key.first, key.second), f);
            if (!added) parent[size_t(Find(parent, f))] = Find(parent, it->second);
        }
    }
    std::map<int, std::vector<int>> pieces;
    for (int f = 0; f < faces; ++f)
        if (!cut[size_t(f)]) pieces[Find(parent, f)].push_back(f);
    r.pieces = int(pieces.size());
    if (pieces.size() < 2)
    {
        r.status = ZtOpStatus::Failed;
        r.log = "the strip does not cut the mesh in two (" + std::to_string(r.facesCut) + " faces crossed)";
        // facesCut is reset to 0 so a failed result does not report faces as cut.
        r.facesCut = 0;
        return r;
    }
    // On a tie in size, max_element keeps the piece whose root comes first in the map's order.
    const auto largest = std::max_element(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) {
        return a.second.size() < b.second.size();
    });
    std::vector<int> keep = largest->second, rest;
    for (const auto& [root, list] : pieces)
        if (root != largest->first) rest.insert(rest.end(), list.begin(), list.end());
    // The other pieces are merged and re-sorted so the second part keeps input face order.
    std::sort(rest.begin(), rest.end());
    std::vector<int> map;
    // Both sub-meshes are built from the unchanged mesh before it is overwritten below.
    auto one = mesh.CreateSubMesh(keep, map);
    auto other = mesh.CreateSubMesh(rest, map);
    if (!one || !other)
    {
        r.status = ZtOpStatus::Failed;
        r.log = "the pieces could not be made";
        return r;
    }
    r.other.CopyGeometry(*other);
    // faceSource and otherFaceSource give the input face index for each face of the two parts.
    r.otherFaceSource = rest;
    r.faceSource = keep;
    mesh.CopyGeometry(*one);
    mesh.CalculateFaceNormal();
    r.changes = ZT_MESH_FACES;
    r.log = "strip cut: " + std::to_string(r.facesCut) + " faces crossed, " + std::to_string(r.pieces) +
            " pieces, kept " + std::to_string(keep.size()) + " faces";
    return r;
}
