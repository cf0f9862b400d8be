/*
 * Builds a jaw surface once and answers distance queries on it. Build copies the mesh, computes
 * its normals, topology and search tree, and records per face which edges and corners lie on an
 * open or non-manifold border. Nearest signs each hit with a face normal or a corner or edge
 * normal, and refuses border hits. PlacementOf recovers a rigid move by fitting probe vertices and
 * then checking every vertex. The coarse copy and the block-sparse distance field are made lazily
 * in a shared Lazy record, guarded by a once_flag and a mutex, and the field is filled in two
 * parallel passes and read by trilinear interpolation.
 */
#include "ZtJawSurface.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include <Eigen/Dense>

#include "ZtMeshSimplify.h"
#include "internal/ZtParallel.h"

namespace {

// Vertices spread over the mesh whose positions decide a placement.
std::vector<int> ProbeVertices(int count)
{
    constexpr int kProbes = 48;
    std::vector<int> ids;
    if (count <= 0) return ids;
    const int n = std::min(count, kProbes);
    // Spreads the indices evenly from 0 to count - 1 inclusive: for count 100, n is 48 and i = 47
    // gives 99 * 47 / 47 = 99; for count 1 the divisor is clamped to 1, giving only index 0.
    for (int i = 0; i < n; ++i) ids.push_back(int((long long)(count - 1) * i / std::max(1, n - 1)));
    return ids;
}

// The normal that tells the side of a point nearest to a corner or an edge
// of `face`: the angle-weighted normal of the faces at the corner, the sum of
// the two faces' normals along the edge. Where the surface folds there, one
// face's normal alone may point away from a point in front of the surface.
ZtVector FeatureNormal(const ZtMesh& mesh, int face, zttri::Feature feature)
{
    const ZtTriangle& t = mesh.GetFaceVtx(face);
    const ZtMeshTopology& topo = mesh.GetTopology();
    // Features from FEATURE_VERTEX_0 on are corners; every other non-face feature is taken as an
    // edge counted from FEATURE_EDGE_01.
    if (feature >= zttri::FEATURE_VERTEX_0) {
        const int v = t[size_t(feature - zttri::FEATURE_VERTEX_0)];
        ZtVector sum;
        for (int g = topo.vertexFaceStart[size_t(v)]; g < topo.vertexFaceStart[size_t(v) + 1]; ++g) {
            const int f = topo.vertexFaces[size_t(g)];
            const ZtTriangle& u = mesh.GetFaceVtx(f);
            // k is the position of v in the adjacent face; the face's normal is weighted by the
            // angle at v between its two other corners.
            const int k = u[0] == v ? 0 : (u[1] == v ? 1 : 2);
            ZtVector a = mesh.GetPos(u[size_t((k + 1) % 3)]) - mesh.GetPos(v);
            ZtVector b = mesh.GetPos(u[size_t((k + 2) % 3)]) - mesh.GetPos(v);
            const double la = a.Magnitude(), lb = b.Magnitude();
            // Degenerate corners with a zero-length side add nothing. The sum is left
            // unnormalised, because Nearest uses only the sign of a dot product with it.
            if (!(la > 0) || !(lb > 0)) continue;
            const double c = std::clamp((a % b) / (la * lb), -1.0, 1.0);
            sum += mesh.GetFaceNormal(f) * std::acos(c);
        }
        return sum;
    }
    const int k = int(feature - zttri::FEATURE_EDGE_01);
    const int e = topo.faceEdges[size_t(face)][size_t(k)];
    ZtVector sum;
    for (int f : topo.edgeFaces[size_t(e)])
        if (f >= 0) sum += mesh.GetFaceNormal(f);
    return sum;
}

}  // namespace

ZtMatrix ZtFitRigidTransform(const std::vector<ZtPoint>& from, const std::vector<ZtPoint>& to)
{
    ZtMatrix m;
    const size_t n = std::min(from.size(), to.size());
    // With fewer than three pairs, m is returned as constructed; pairs beyond the shorter list are
    // ignored.
    if (n < 3) return m;
    Eigen::Vector3d ca = Eigen::Vector3d::Zero(), cb = Eigen::Vector3d::Zero();
    for (size_t i = 0; i < n; ++i) {
        ca += Eigen::Vector3d(from[i].x, from[i].y, from[i].z);
        cb += Eigen::Vector3d(to[i].x, to[i].y, to[i].z);
    }
    ca /= double(n);
    cb /= double(n);
    Eigen::Matrix3d h = Eigen::Matrix3d::Zero();
    for (size_t i = 0; i < n; ++i)
        h += (Eigen::Vector3d(from[i].x, from[i].y, from[i].z) - ca) *
             (Eigen::Vector3d(to[i].x, to[i].y, to[i].z) - cb).transpose();
    Eigen::JacobiSVD<Eigen::Matrix3d> svd(h, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Matrix3d d = Eigen::Matrix3d::Identity();
    // When V·Uᵀ is a reflection, flipping the last singular direction gives the nearest proper
    // rotation instead.
    if ((svd.matrixV() * svd.matrixU().transpose()).determinant() < 0) d(2, 2) = -1;
    const Eigen::Matrix3d r = svd.matrixV() * d * svd.matrixU().transpose();
    // The translation carries the centroid of `from` onto the centroid of `to`.
    const Eigen::Vector3d t = cb - r * ca;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i][j] = r(i, j);
        m[i][3] = t(i);
    }
    return m;
}

const ZtJawSurface& ZtJawSurface::Coarse() const
{
    // A surface with at most kCoarseFaces faces serves as its own coarse copy; for example, 100000
    // faces give a keepRatio of 0.2.
    if (!m_built || m_mesh.GetFaceCount() <= kCoarseFaces) return *this;
    std::call_once(m_coarse->once, [&] {
        ZtMesh simple = m_mesh;
        ZtMeshSimplifyOptions o;
        o.keepRatio = double(kCoarseFaces) / double(m_mesh.GetFaceCount());
        // If simplification fails, surface stays null, and because call_once does not run again,
        // this surface is returned from then on.
        if (ZtMeshSimplify(simple, o).IsOk()) m_coarse->surface = std::make_unique<ZtJawSurface>(simple);
    });
    return m_coarse->surface ? *m_coarse->surface : *this;
}

const ZtDistanceField& ZtJawSurface::Field() const
{
    // The field is built from the coarse copy while the lock is held, so concurrent callers wait
    // for one build. Here no cancel check is passed, so the build always completes.
    std::lock_guard<std::mutex> lock(m_coarse->fieldLock);
    if (!m_coarse->field) {
        auto field = std::make_unique<ZtDistanceField>();
        field->Build(Coarse(), {}, FieldMostPoints());
        m_coarse->field = std::move(field);
    }
    return *m_coarse->field;
}

void ZtJawSurface::SetFieldMostPoints(double points)
{
    std::lock_guard<std::mutex> lock(m_coarse->fieldLock);
    m_coarse->fieldMostPoints = points;
    m_coarse->field.reset();
}

double ZtJawSurface::FieldMostPoints() const
{
    const double points = m_coarse->fieldMostPoints;
    // A non-positive limit means the class default.
    return points > 0 ? points : ZtDistanceField::kMostPoints;
}

bool ZtJawSurface::Prepare(const std::function<bool()>& cancelled) const
{
    // The coarse copy is made outside the field lock, and cancellation is asked only after it is
    // made.
    const ZtJawSurface& coarse = Coarse();
    if (cancelled && cancelled()) return false;
    std::lock_guard<std::mutex> lock(m_coarse->fieldLock);
    if (m_coarse->field) return true;
    auto field = std::make_unique<ZtDistanceField>();
    // A cancelled build leaves the field null, so a later Field() builds it again without
    // cancellation.
    if (!field->Build(coarse, cancelled, FieldMostPoints())) return false;
    m_coarse->field = std::move(field);
    return true;
}

void ZtJawSurface::Build(const ZtMesh& mesh)
{
    // A fresh Lazy stops a rebuilt surface from reusing the coarse copy or field of its earlier
    // geometry.
    m_coarse = std::make_shared<Lazy>();
    m_mesh = mesh;
    m_mesh.CalculateFaceNormal();
    m_mesh.BuildTopology();
    m_tree.Build(m_mesh);
    m_stamp = mesh.GetGeometryStamp();
    const ZtMeshTopology& topo = m_mesh.GetTopology();
    m_border.assign(size_t(m_mesh.GetFaceCount()), 0);
    for (int f = 0; f < m_mesh.GetFaceCount(); ++f) {
        std::uint8_t bits = 0;
        const ZtTriangle& t = m_mesh.GetFaceVtx(f);
        for (int k = 0; k < 3; ++k) {
            // An edge is a border unless exactly two faces share it. For example, a border edge 1
            // and a border corner 2 give bits 2 + 32 = 34.
            if (topo.EdgeFaceCount(topo.faceEdges[size_t(f)][size_t(k)]) != 2) bits |= std::uint8_t(1u << k);
            if (m_mesh.IsBoundaryVertex(t[size_t(k)])) bits |= std::uint8_t(1u << (3 + k));
        }
        m_border[size_t(f)] = bits;
    }
    m_built = true;
}

bool ZtJawSurface::PlacementOf(const ZtMesh& mesh, ZtMatrix& place) const
{
    place.SetIdentity();
    if (!m_built || mesh.GetVertexCount() != m_mesh.GetVertexCount() || mesh.GetFaceCount() != m_mesh.GetFaceCount())
        return false;
    // An unchanged geometry stamp means the mesh has not moved, so the identity is returned
    // without a fit.
    if (mesh.GetGeometryStamp() == m_stamp) return true;
    const std::vector<int> probes = ProbeVertices(mesh.GetVertexCount());
    // Three faces with the same corners serve as a cheap test that the connectivity is unchanged
    // before fitting.
    for (int f : {0, mesh.GetFaceCount() / 2, mesh.GetFaceCount() - 1})
        if (f >= 0 && mesh.GetFaceVtx(f) != m_mesh.GetFaceVtx(f)) return false;
    std::vector<ZtPoint> from, to;
    for (int v : probes) {
        from.push_back(m_mesh.GetPos(v));
        to.push_back(mesh.GetPos(v));
    }
    place = ZtFitRigidTransform(from, to);
    // Every vertex must follow the transform.
    constexpr double kTolerance = 1e-6;
    const int n = mesh.GetVertexCount();
    for (int v = 0; v < n; ++v)
        if ((place * m_mesh.GetPos(v)).SquaredDistanceToPoint(mesh.GetPos(v)) > kTolerance * kTolerance) return false;
    return true;
}

bool ZtJawSurface::Nearest(const ZtPoint& p, double maxDist, Hit& out, int hint, double* reach) const
{
    ZtTriangleTree::Nearest n;
    // The tree works in squared distances, and an infinite limit stays infinite.
    const double maxDist2 = std::isinf(maxDist) ? maxDist : maxDist * maxDist;
    if (!m_tree.FindNearest(m_mesh, p, n, maxDist2, hint)) {
        // When nothing lies within maxDist, reach is maxDist, clamped at zero.
        if (reach) *reach = std::max(0.0, maxDist);
        return false;
    }
    // reach is set before the border test, so a border hit still reports how near the surface is.
    if (reach) *reach = std::sqrt(n.dist2);
    const std::uint8_t border = m_border[size_t(n.face)];
    switch (n.feature) {
    case zttri::FEATURE_FACE: break;
    case zttri::FEATURE_EDGE_01:
    case zttri::FEATURE_EDGE_12:
    case zttri::FEATURE_EDGE_20:
        // On a border edge or corner, the side of the surface cannot be told, so no hit is
        // returned.
        if (border & (1u << (int(n.feature) - int(zttri::FEATURE_EDGE_01)))) return false;
        break;
    default:
        if (border & (1u << (3 + int(n.feature) - int(zttri::FEATURE_VERTEX_0)))) return false;
        break;
    }
    const ZtVector faceNormal = m_mesh.GetFaceNormal(n.face);
    const ZtVector towards = p - n.point;
    const double d = std::sqrt(n.dist2);
    const bool behind =
        (towards % (n.feature == zttri::FEATURE_FACE ? faceNormal : FeatureNormal(m_mesh, n.face, n.feature))) < 0;
    out.face = n.face;
    out.point = n.point;
    out.distance = behind ? -d : d;
    // Off a face interior, the normal is the unit offset from the nearest point, turned round when
    // behind. For a point 0.5 mm behind an edge, it is -towards / 0.5, so it points the way the
    // distance grows.
    if (n.feature == zttri::FEATURE_FACE || d < 1e-9)
        out.normal = faceNormal;
    else
        out.normal = towards * ((behind ? -1.0 : 1.0) / d);
    return true;
}

// ---------------------------------------------------------------- distance field

bool ZtDistanceField::Build(const ZtJawSurface& surface, const std::function<bool()>& cancelled, double mostPoints)
{
    m_blocks.clear();
    m_values.clear();
    const ZtMesh& mesh = surface.GetMesh();
    // An unbuilt or faceless surface leaves the field empty but counts as finished, so every later
    // Nearest returns false.
    if (!surface.IsBuilt() || mesh.GetFaceCount() == 0) return true;
    ZtBBox box;
    for (int v = 0; v < mesh.GetVertexCount(); ++v)
        if (mesh.IsValidVtx(v)) box.Add(mesh.GetPos(v));
    if (!box.IsValid() || !box.GetMin().IsFinite() || !box.GetMax().IsFinite()) return true;
    // The grid covers the surface's box widened by the band; a surface of
    // unusual extent is sampled coarser rather than without bound. What is
    // bounded is what may be sampled: whole blocks along every axis, however
    // thin the box is across the others.
    m_cell = kCell;
    const ZtPoint lo = box.GetMin() - ZtVector(kBand, kBand, kBand), hi = box.GetMax() + ZtVector(kBand, kBand, kBand);
    m_origin = lo;
    const double extent[3] = {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
    // Points are counted in whole blocks: 40 mm at a 0.5 mm cell gives 81 points, rounded up to 11
    // blocks, or 88 points per axis, and 88³ = 681472 stays under kMostPoints.
    const auto sampled = [&](double cell) {
        double points = 1;
        for (int a = 0; a < 3; ++a) points *= std::ceil((std::ceil(extent[a] / cell) + 1) / kBlock) * kBlock;
        return points;
    };
    constexpr double kOneBlock = double(kBlock) * kBlock * kBlock;
    // A limit below one block, or NaN, is raised to 512 points, so doubling the cell always ends
    // once each axis is a single block.
    if (!(mostPoints >= kOneBlock)) mostPoints = kOneBlock;
    while (sampled(m_cell) > mostPoints) m_cell *= 2;
    for (int a = 0; a < 3; ++a) {
        m_n[a] = int(std::ceil(extent[a] / m_cell)) + 1;
        m_blocksAlong[a] = (m_n[a] + kBlock - 1) / kBlock;
    }
    const int blocks = m_blocksAlong[0] * m_blocksAlong[1] * m_blocksAlong[2];
    std::vector<char> near(size_t(blocks), 0);
    // A block is sampled when its middle is within the band and its
    // half-diagonal of the surface.
    const double half = 0.5 * (kBlock - 1) * m_cell * std::sqrt(3.0);
    std::atomic<bool> stop{false};
    // The first pass marks the blocks near the surface, using reach rather than the return value
    // so that blocks near the border still count. A cancel sets stop, and the remaining iterations
    // return at once.
    ztops::ParallelFor(blocks, [&](int b) {
        if (stop) return;
        if (cancelled && cancelled()) {
            stop = true;
            return;
        }
        // Blocks are numbered with x varying fastest, then y, then z; Value uses the same order.
        const int bi = b % m_blocksAlong[0], bj = (b / m_blocksAlong[0]) % m_blocksAlong[1],
                  bk = b / (m_blocksAlong[0] * m_blocksAlong[1]);
        const double c = 0.5 * (kBlock - 1) * m_cell;
        const ZtPoint middle(m_origin.x + bi * kBlock * m_cell + c, m_origin.y + bj * kBlock * m_cell + c,
                             m_origin.z + bk * kBlock * m_cell + c);
        ZtJawSurface::Hit hit;
        double reach = 0;
        surface.Nearest(middle, kBand + half, hit, -1, &reach);
        near[size_t(b)] = reach < kBand + half;
    }, 64);
    if (stop) return false;
    m_blocks.assign(size_t(blocks), -1);
    std::size_t count = 0;
    // Offsets are handed out serially, so only near blocks take storage, at 512 values each.
    for (int b = 0; b < blocks; ++b)
        if (near[size_t(b)]) {
            m_blocks[size_t(b)] = int(count);
            count += kBlock * kBlock * kBlock;
        }
    // Infinity marks a sample beyond the band, and is the default for any sample not written.
    m_values.assign(count, std::numeric_limits<float>::infinity());
    ztops::ParallelFor(blocks, [&](int b) {
        if (m_blocks[size_t(b)] < 0 || stop) return;
        if (cancelled && cancelled()) {
            stop = true;
            return;
        }
        const int bi = b % m_blocksAlong[0], bj = (b / m_blocksAlong[0]) % m_blocksAlong[1],
                  bk = b / (m_blocksAlong[0] * m_blocksAlong[1]);
        float* values = &m_values[size_t(m_blocks[size_t(b)])];
        // Each point's hit face becomes the hint for the next point in the same block.
        int hint = -1;
        for (int k = 0; k < kBlock; ++k)
            for (int j = 0; j < kBlock; ++j)
                for (int i = 0; i < kBlock; ++i) {
                    const ZtPoint p(m_origin.x + (bi * kBlock + i) * m_cell, m_origin.y + (bj * kBlock + j) * m_cell,
                                    m_origin.z + (bk * kBlock + k) * m_cell);
                    ZtJawSurface::Hit hit;
                    double reach = 0;
                    float& value = values[(k * kBlock + j) * kBlock + i];
                    // A hit stores the signed distance. A miss with reach inside the band means
                    // the nearest point was on the border, so the sample has no answer and is set
                    // to NaN. Any other miss stays infinite.
                    if (surface.Nearest(p, kBand, hit, hint, &reach)) {
                        value = float(hit.distance);
                        hint = hit.face;
                    } else if (reach < kBand) {
                        value = std::numeric_limits<float>::quiet_NaN();
                    }
                }
    }, 4);
    // Cancelling during the second pass empties the field, so a partly sampled field is never
    // kept.
    if (stop) {
        m_blocks.clear();
        m_values.clear();
        return false;
    }
    return true;
}

float ZtDistanceField::Value(int i, int j, int k) const
{
    const int b = (k / kBlock * m_blocksAlong[1] + j / kBlock) * m_blocksAlong[0] + i / kBlock;
    const int first = m_blocks[size_t(b)];
    if (first < 0) return std::numeric_limits<float>::infinity();
    return m_values[size_t(first) + size_t(((k % kBlock) * kBlock + j % kBlock) * kBlock + i % kBlock)];
}

bool ZtDistanceField::Nearest(const ZtPoint& p, double maxDist, ZtJawSurface::Hit& out, double* reach) const
{
    const double diagonal = m_cell * std::sqrt(3.0);
    if (reach) *reach = 0;
    if (m_blocks.empty()) return false;
    const double f[3] = {(p.x - m_origin.x) / m_cell, (p.y - m_origin.y) / m_cell, (p.z - m_origin.z) / m_cell};
    int c[3];
    double t[3];
    double outside = 0;  // how far beyond the grid, in cells
    for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(f[a])) return false;
        // c is capped at m_n - 2 so that c + 1 is still a grid point, and t can reach 1. m_n is at
        // least 2 because the band widens the box on every axis.
        const double clamped = std::clamp(f[a], 0.0, double(m_n[a] - 1));
        outside = std::max(outside, std::fabs(f[a] - clamped));
        c[a] = std::min(int(clamped), m_n[a] - 2);
        t[a] = clamped - c[a];
    }
    // The grid extends kBand past the surface's box, so a point outside the grid is at least the
    // band plus its overshoot away.
    if (outside > 0) {
        // The grid reaches the band beyond the surface everywhere.
        if (reach) *reach = kBand + outside * m_cell;
        return false;
    }
    double v[8];
    for (int corner = 0; corner < 8; ++corner) {
        v[corner] = Value(c[0] + (corner & 1), c[1] + ((corner >> 1) & 1), c[2] + ((corner >> 2) & 1));
        // For a corner beyond the band, reach is the band less the cell's diagonal, clamped at
        // zero.
        if (std::isinf(v[corner])) {
            // A corner beyond the band: the point is no nearer than the band
            // less the cell's diagonal.
            if (reach) *reach = std::max(0.0, kBand - diagonal);
            return false;
        }
        // A NaN corner is a border sample, which has no answer, and reach stays 0.
        if (std::isnan(v[corner])) return false;
    }
    const double x = t[0], y = t[1], z = t[2];
    auto lerp = [](double a, double b, double s) { return a + (b - a) * s; };
    // This is trilinear interpolation, with corner bit 0 along x, bit 1 along y and bit 2 along z.
    const double x00 = lerp(v[0], v[1], x), x10 = lerp(v[2], v[3], x), x01 = lerp(v[4], v[5], x),
                 x11 = lerp(v[6], v[7], x);
    const double y0 = lerp(x00, x10, y), y1 = lerp(x01, x11, y);
    const double d = lerp(y0, y1, z);
    // The gradient is taken in cell units, not millimetres; this is harmless because only its
    // direction is used.
    ZtVector g((lerp(lerp(v[1] - v[0], v[3] - v[2], y), lerp(v[5] - v[4], v[7] - v[6], y), z)),
               (lerp(lerp(v[2] - v[0], v[3] - v[1], x), lerp(v[6] - v[4], v[7] - v[5], x), z)), (y1 - y0));
    // reach allows half a cell for the error of interpolation.
    if (reach) *reach = std::max(0.0, std::fabs(d) - 0.5 * m_cell);
    // Written with a negation so that a NaN distance is also refused.
    if (!(std::fabs(d) < maxDist)) return false;
    const double length = g.Magnitude();
    if (!(length > 1e-9)) return false;
    out.distance = d;
    out.normal = g * (1.0 / length);
    // The surface point lies d back along the gradient; face is -1 because no face was searched.
    out.point = p - out.normal * d;
    out.face = -1;
    return true;
}
