#include "ZtJawSurface.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Dense>

#include "ZtMeshSimplify.h"

namespace {

// Vertices spread over the mesh whose positions decide a placement.
std::vector<int> ProbeVertices(int count)
{
    constexpr int kProbes = 48;
    std::vector<int> ids;
    if (count <= 0) return ids;
    const int n = std::min(count, kProbes);
    for (int i = 0; i < n; ++i) ids.push_back(int((long long)(count - 1) * i / std::max(1, n - 1)));
    return ids;
}

}  // namespace

ZtMatrix ZtFitRigidTransform(const std::vector<ZtPoint>& from, const std::vector<ZtPoint>& to)
{
    ZtMatrix m;
    const size_t n = std::min(from.size(), to.size());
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
    if ((svd.matrixV() * svd.matrixU().transpose()).determinant() < 0) d(2, 2) = -1;
    const Eigen::Matrix3d r = svd.matrixV() * d * svd.matrixU().transpose();
    const Eigen::Vector3d t = cb - r * ca;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i][j] = r(i, j);
        m[i][3] = t(i);
    }
    return m;
}

const ZtJawSurface& ZtJawSurface::Coarse() const
{
    if (!m_built || m_mesh.GetFaceCount() <= kCoarseFaces) return *this;
    std::call_once(m_coarse->once, [&] {
        ZtMesh simple = m_mesh;
        ZtMeshSimplifyOptions o;
        o.keepRatio = double(kCoarseFaces) / double(m_mesh.GetFaceCount());
        if (ZtMeshSimplify(simple, o).IsOk()) m_coarse->surface = std::make_unique<ZtJawSurface>(simple);
    });
    return m_coarse->surface ? *m_coarse->surface : *this;
}

void ZtJawSurface::Build(const ZtMesh& mesh)
{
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
    if (mesh.GetGeometryStamp() == m_stamp) return true;
    const std::vector<int> probes = ProbeVertices(mesh.GetVertexCount());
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
    const double maxDist2 = std::isinf(maxDist) ? maxDist : maxDist * maxDist;
    if (!m_tree.FindNearest(m_mesh, p, n, maxDist2, hint)) {
        if (reach) *reach = std::max(0.0, maxDist);
        return false;
    }
    if (reach) *reach = std::sqrt(n.dist2);
    const std::uint8_t border = m_border[size_t(n.face)];
    switch (n.feature) {
    case zttri::FEATURE_FACE: break;
    case zttri::FEATURE_EDGE_01:
    case zttri::FEATURE_EDGE_12:
    case zttri::FEATURE_EDGE_20:
        if (border & (1u << (int(n.feature) - int(zttri::FEATURE_EDGE_01)))) return false;
        break;
    default:
        if (border & (1u << (3 + int(n.feature) - int(zttri::FEATURE_VERTEX_0)))) return false;
        break;
    }
    const ZtVector faceNormal = m_mesh.GetFaceNormal(n.face);
    const ZtVector towards = p - n.point;
    const double d = std::sqrt(n.dist2);
    const bool behind = (towards % faceNormal) < 0;
    out.face = n.face;
    out.point = n.point;
    out.distance = behind ? -d : d;
    if (n.feature == zttri::FEATURE_FACE || d < 1e-9)
        out.normal = faceNormal;
    else
        out.normal = towards * ((behind ? -1.0 : 1.0) / d);
    return true;
}
