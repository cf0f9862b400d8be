/*
 * Derives labelled test meshes from one labelled mesh: split finer, simplified, repaired,
 * remeshed, mirrored, noised or moved. Each function takes a mesh plus one label per face and
 * returns a new mesh with a matching label vector. When the face structure is kept or mapped,
 * labels are copied face by face. When it is rebuilt, NearestFaceLabels gives each new face the
 * label of the input triangle nearest its centroid. Most outputs have their coordinates rounded to
 * float, so that writing and reading an STL leaves them the same.
 */
#include "LabelledMeshes.h"

#include <cmath>

#include "ZtMatrix.h"

#include <algorithm>
#include <random>

#include "ZtFillHole.h"
#include "ZtIsotropicRemeshCgal.h"
#include "ZtKDTree.h"
#include "ZtMeshRepair.h"
#include "ZtMeshSimplify.h"
#include "internal/ZtTriangleQueries.h"

namespace toothcut {

namespace {

// Rounds each coordinate through float and back, so that a point equals what a float STL file
// would store.
ZtPoint FloatPoint(const ZtPoint& p) { return ZtPoint(double(float(p.x)), double(float(p.y)), double(float(p.z))); }

ZtPoint Centroid(const ZtMesh& m, int f)
{
    const auto& t = m.GetFaceVtx(f);
    return ZtPoint((m.GetPos(t[0]).ToVector() + m.GetPos(t[1]).ToVector() + m.GetPos(t[2]).ToVector()) / 3.0);
}

}  // namespace

void SplitInFour(const ZtMesh& mesh, const std::vector<int>& labels, ZtMesh& out, std::vector<int>& outLabels)
{
    const int nv = mesh.GetVertexCount();
    std::vector<ZtPoint> pos = mesh.GetPositions();
    // Each edge gets one midpoint vertex, with index nv + edge id, so that two faces sharing an
    // edge share its midpoint.
    pos.reserve(size_t(nv + mesh.GetEdgeCount()));
    for (int e = 0; e < mesh.GetEdgeCount(); ++e) {
        const auto ends = mesh.GetEdge(e).Get2VtxId();
        pos.push_back(FloatPoint(ZtPoint((mesh.GetPos(ends[0]).ToVector() + mesh.GetPos(ends[1]).ToVector()) / 2.0)));
    }
    std::vector<ZtTriangle> faces;
    faces.reserve(size_t(mesh.GetFaceCount()) * 4);
    outLabels.clear();
    outLabels.reserve(faces.capacity());
    for (int f = 0; f < mesh.GetFaceCount(); ++f) {
        const auto& t = mesh.GetFaceVtx(f);
        const int ab = nv + mesh.GetEdgeIdFromVertex(t[0], t[1]);
        const int bc = nv + mesh.GetEdgeIdFromVertex(t[1], t[2]);
        const int ca = nv + mesh.GetEdgeIdFromVertex(t[2], t[0]);
        // For input face (a, b, c), outputs 4f to 4f + 2 are the corner triangles at a, b and c,
        // and 4f + 3 is the middle one. All four keep the input's winding.
        faces.push_back({t[0], ab, ca});
        faces.push_back({ab, t[1], bc});
        faces.push_back({ca, bc, t[2]});
        faces.push_back({ab, bc, ca});
        // Faces beyond the end of the label vector get label 0.
        const int label = size_t(f) < labels.size() ? labels[size_t(f)] : 0;
        outLabels.insert(outLabels.end(), 4, label);
    }
    out.SetGeometry(std::move(pos), std::move(faces));
}

bool RepairLabelled(const ZtMesh& mesh, const std::vector<int>& labels, ZtMesh& out, std::vector<int>& outLabels)
{
    out.CopyGeometry(mesh);
    if (!ZtMeshRepair(out).IsOk()) return false;
    std::vector<std::vector<int>> holes;
    out.FindHoles(holes);
    // Holes are sorted by vertex count, largest first. Index 0, the largest, is taken as the
    // scan's open rim and left open, and the rest are filled smoothly.
    std::sort(holes.begin(), holes.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (size_t h = 1; h < holes.size(); ++h) {
        ZtFillHoleOptions fill;
        fill.hole = holes[h];
        fill.kind = ZtHoleFillKind::Smooth;
        ZtFillMeshHole(out, fill);
    }
    std::vector<ZtPoint> centres;
    centres.reserve(size_t(out.GetFaceCount()));
    for (int f = 0; f < out.GetFaceCount(); ++f) centres.push_back(Centroid(out, f));
    // Labels come from the original mesh, not the repaired one, because repair and filling change
    // faces and the old labels no longer line up with them.
    outLabels = NearestFaceLabels(mesh, labels, centres);
    return true;
}

std::vector<int> NearestFaceLabels(const ZtMesh& mesh, const std::vector<int>& labels,
                                   const std::vector<ZtPoint>& points)
{
    std::vector<ZtPoint> centres;
    centres.reserve(size_t(mesh.GetFaceCount()));
    for (int f = 0; f < mesh.GetFaceCount(); ++f) centres.push_back(Centroid(mesh, f));
    const ZtKDTree tree(std::move(centres));
    std::vector<int> out;
    out.reserve(points.size());
    // The nearest triangle is among those whose centroids are nearest.
    constexpr int kCandidates = 12;
    for (const ZtPoint& p : points) {
        int best = -1;
        double bestD = 0;
        // Only the 12 faces with the nearest centroids are tested with an exact point-to-triangle
        // distance. A large triangle whose centroid lies far away may be missed.
        for (int f : tree.SearchKNearest(p, kCandidates)) {
            const auto& t = mesh.GetFaceVtx(f);
            zttri::Feature feature;
            const ZtPoint q =
                zttri::ClosestPointOnTriangle(p, mesh.GetPos(t[0]), mesh.GetPos(t[1]), mesh.GetPos(t[2]), feature);
            const double d = q.SquaredDistanceToPoint(p);
            if (best < 0 || d < bestD) best = f, bestD = d;
        }
        // An empty mesh, or a face with no label, gives label 0.
        out.push_back(best >= 0 && size_t(best) < labels.size() ? labels[size_t(best)] : 0);
    }
    return out;
}

bool SimplifyLabelled(const ZtMesh& mesh, const std::vector<int>& labels, int triangles, ZtMesh& out,
                      std::vector<int>& outLabels)
{
    out.CopyGeometry(mesh);
    ZtMeshSimplifyOptions options;
    // For example, 200000 faces and a target of 50000 give a ratio of 0.25. The ratio is clamped
    // to [0.001, 1], so a target of 0 still keeps a thousandth, and a target above the face count
    // keeps everything.
    options.keepRatio = std::clamp(double(triangles) / std::max(1, mesh.GetFaceCount()), 1e-3, 1.0);
    const ZtMeshSimplifyResult r = ZtMeshSimplify(out, options);
    if (!r.IsOk()) return false;
    // Each face left is an input face: it keeps that face's label.
    outLabels.assign(size_t(out.GetFaceCount()), 0);
    // The face map is used only when it covers every face left. A source outside the label range
    // fails the whole call, so no face is left with a made-up label.
    if (r.faceSource.size() == size_t(out.GetFaceCount()))
    {
        for (size_t f = 0; f < r.faceSource.size(); ++f)
        {
            const int source = r.faceSource[f];
            if (source < 0 || source >= int(labels.size())) return false;
            outLabels[f] = labels[size_t(source)];
        }
    }
    else if (out.GetFaceCount() == mesh.GetFaceCount())
    {
        // With no face map, an unchanged face count is taken to mean no face changed.
        outLabels = labels;  // nothing was simplified
    }
    else
    {
        return false;
    }
    // Exact floats, as an STL file keeps them.
    std::vector<ZtPoint> pos = out.GetPositions();
    for (ZtPoint& p : pos) p = FloatPoint(p);
    std::vector<ZtTriangle> faces = out.GetTriangles();
    out.SetGeometry(std::move(pos), std::move(faces));
    return true;
}

}  // namespace toothcut

namespace toothcut {

// Rotates 35° about the normalised axis (1, 2, -1.5) through the barycentre, then shifts by (40,
// -25, 60). The triangles are kept unchanged, so face labels still apply.
ZtMesh MovedToAnotherPose(const ZtMesh& mesh)
{
    constexpr double kTurnDegrees = 35.0;
    const ZtVector axis = ZtVector(1, 2, -1.5).Normalized();
    const ZtVector shift(40, -25, 60);
    const ZtMatrix turn = ZtMatrix::s_GetRotationMatrix(mesh.GetBaryCentre(), axis, kTurnDegrees * M_PI / 180);
    std::vector<ZtPoint> pts;
    pts.reserve(size_t(mesh.GetVertexCount()));
    for (const ZtPoint& p : mesh.GetPositions()) {
        // The rotation is applied first, so the shift does not move the pivot.
        const ZtPoint q = turn * p + shift;
        pts.emplace_back(float(q.x), float(q.y), float(q.z));
    }
    ZtMesh out;
    out.SetGeometry(std::move(pts), mesh.GetTriangles());
    return out;
}

}  // namespace toothcut

namespace toothcut {

namespace {

// Exact floats, as an STL file keeps them.
void ToFloats(ZtMesh& mesh)
{
    std::vector<ZtPoint> pos = mesh.GetPositions();
    for (ZtPoint& p : pos) p = FloatPoint(p);
    std::vector<ZtTriangle> faces = mesh.GetTriangles();
    mesh.SetGeometry(std::move(pos), std::move(faces));
}

}  // namespace

int MirroredFdi(int fdi)
{
    // For example, 13 becomes 23, 36 becomes 46 and 55 becomes 65. A number whose tens digit is 0
    // or 9, including label 0, comes back unchanged.
    const int q = fdi / 10, k = fdi % 10;
    static const int other[] = {0, 2, 1, 4, 3, 6, 5, 8, 7};
    return q >= 1 && q <= 8 ? 10 * other[q] + k : fdi;
}

bool RemeshLabelled(const ZtMesh& mesh, const std::vector<int>& labels, ZtMesh& out, std::vector<int>& outLabels)
{
    ZtIsotropicRemeshResult r = ZtIsotropicRemesh(mesh);
    if (r.status != ZtOpStatus::Ok) return false;
    out = std::move(r.mesh);
    ToFloats(out);
    std::vector<ZtPoint> centres;
    centres.reserve(size_t(out.GetFaceCount()));
    for (int f = 0; f < out.GetFaceCount(); ++f) centres.push_back(Centroid(out, f));
    outLabels = NearestFaceLabels(mesh, labels, centres);
    return true;
}

void MirrorLabelled(const ZtMesh& mesh, const std::vector<int>& labels, ZtMesh& out, std::vector<int>& outLabels)
{
    std::vector<ZtPoint> pos = mesh.GetPositions();
    // Negating x reverses the mesh's orientation. Swapping two corners of every triangle restores
    // outward normals. The face order is kept, so labels still line up face by face.
    for (ZtPoint& p : pos) p.x = -p.x;
    std::vector<ZtTriangle> faces = mesh.GetTriangles();
    for (ZtTriangle& t : faces) std::swap(t[1], t[2]);
    out.SetGeometry(std::move(pos), std::move(faces));
    outLabels.clear();
    outLabels.reserve(labels.size());
    for (int l : labels) outLabels.push_back(MirroredFdi(l));
}

ZtMesh WithNoise(const ZtMesh& mesh, double sigma, unsigned seed)
{
    // The same seed gives the same offsets in vertex order, so a noised mesh can be made again.
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, sigma);
    std::vector<ZtPoint> pos = mesh.GetPositions();
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        ZtVector n = mesh.GetVertexNormal(v);
        const double d = gauss(random);
        // A vertex whose normal cannot be normalised is left where it was.
        if (n.Normalize()) pos[size_t(v)] = FloatPoint(pos[size_t(v)] + n * d);
    }
    ZtMesh out;
    out.SetGeometry(std::move(pos), mesh.GetTriangles());
    return out;
}

}  // namespace toothcut
