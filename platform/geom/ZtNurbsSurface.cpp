/*
 * Builds tensor-product B-spline surfaces by lofting through section curves, and evaluates,
 * meshes, transforms and serialises them. CreateLoftSurface works on copies of the sections,
 * brought to one degree and one knot vector, so U follows the curves and V runs across the
 * sections. Each column of control points is then interpolated across the sections, with one
 * matrix shared by all columns. Control points are stored row by row, the point for column i and
 * section j at j * countU + i. Evaluate and Tessellate both go through GetCurveAtV, which blends
 * the rows at a given v into an ordinary curve.
 */
#include "ZtNurbsSurface.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Dense>

#include "ZtNurbsBasis.h"

using namespace ztnurbs;

std::unique_ptr<ZtBSplineSurface> ZtBSplineSurface::CreateLoftSurface(const std::vector<const ZtBSplineCurve*>& curves)
{
    const int k = int(curves.size());
    if (k < 2) return nullptr;
    std::vector<ZtBSplineCurve> copies;
    copies.reserve(size_t(k));
    for (const ZtBSplineCurve* c : curves) {
        if (!c || !c->IsValid()) return nullptr;
        copies.push_back(*c);
    }
    std::vector<ZtBSplineCurve*> ptrs;
    for (auto& c : copies) ptrs.push_back(&c);
    // Runs on the copies, so the caller's curves stay as they are; this fails for an empty curve
    // or for open and closed curves mixed.
    if (!ZtNurbsHelper::MakeCurvesCompatible(ptrs)) return nullptr;

    const int n = int(copies.front().CtrlPoints().size());
    // Section parameters: the mean over the control columns of their
    // chord-length parameters.
    std::vector<double> v(static_cast<size_t>(k), 0.0);
    int columns = 0;
    for (int i = 0; i < n; ++i) {
        std::vector<double> d(static_cast<size_t>(k), 0.0);
        for (int l = 1; l < k; ++l)
            d[size_t(l)] = d[size_t(l - 1)] +
                           copies[size_t(l)].CtrlPoints()[size_t(i)].DistanceToPoint(copies[size_t(l - 1)].CtrlPoints()[size_t(i)]);
        // A column whose points coincide in every section has no chord length to share and is
        // skipped.
        if (!(d.back() > 0)) continue;
        ++columns;
        for (int l = 0; l < k; ++l) v[size_t(l)] += d[size_t(l)] / d.back();
    }
    // Only when every column is degenerate do the sections get evenly spaced parameters.
    if (columns == 0) {
        for (int l = 0; l < k; ++l) v[size_t(l)] = double(l) / (k - 1);
    } else {
        for (double& x : v) x /= columns;
        // Pins the ends to exactly 0 and 1 so rounding in the mean cannot move them off the
        // clamped knot ends.
        v.front() = 0.0;
        v.back() = 1.0;
    }
    // Two sections give a linear loft, three give a quadratic one, four or more a cubic one.
    const int q = std::min(3, k - 1);
    std::vector<double> V(static_cast<size_t>(k + q + 1), 0.0);
    for (int j = k; j <= k + q; ++j) V[size_t(j)] = 1.0;
    // Each interior knot is the mean of q consecutive section parameters. For example, with k = 5
    // and q = 3, V has 9 knots: four zeros, V[4] = (v1 + v2 + v3) / 3, then four ones.
    for (int j = 1; j <= k - q - 1; ++j) {
        double s = 0;
        for (int i = j; i < j + q; ++i) s += v[size_t(i)];
        V[size_t(j + q)] = s / q;
    }
    // Interpolation across the sections: one matrix for every column.
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(k, k);
    double basis[kMaxDegree + 1];
    // Row l holds the q + 1 nonzero basis values at v_l, in columns s - q to s.
    for (int l = 0; l < k; ++l) {
        const int s = FindSpan(k, q, v[size_t(l)], V);
        BasisFuns(s, v[size_t(l)], q, V, basis);
        for (int r = 0; r <= q; ++r) A(l, s - q + r) = basis[r];
    }
    // Factorised once here and solved once per control column below.
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(A);
    auto surface = std::make_unique<ZtBSplineSurface>();
    surface->m_degreeU = copies.front().GetDegree();
    surface->m_degreeV = q;
    surface->m_closedU = copies.front().IsClosed();
    surface->m_countU = n;
    surface->m_countV = k;
    surface->m_knotsU = copies.front().Knots();
    surface->m_knotsV = V;
    surface->m_ctrl.resize(size_t(n * k));
    for (int i = 0; i < n; ++i) {
        Eigen::MatrixXd rhs(k, 3);
        for (int l = 0; l < k; ++l) {
            const ZtPoint& p = copies[size_t(l)].CtrlPoints()[size_t(i)];
            rhs(l, 0) = p.x;
            rhs(l, 1) = p.y;
            rhs(l, 2) = p.z;
        }
        const Eigen::MatrixXd sol = lu.solve(rhs);
        // A singular system shows up as non-finite values, and then no surface is returned.
        if (!sol.allFinite()) return nullptr;
        for (int j = 0; j < k; ++j) surface->m_ctrl[size_t(j * n + i)] = ZtPoint(sol(j, 0), sol(j, 1), sol(j, 2));
    }
    return surface;
}

ZtBSplineCurve ZtBSplineSurface::GetCurveAtV(double v) const
{
    ZtBSplineCurve c;
    if (!IsValid()) return c;
    const int q = m_degreeV;
    // Clamps v to [0, 1] and maps it into the V knot domain [V[q], V[countV]].
    const double x = m_knotsV[size_t(q)] + std::clamp(v, 0.0, 1.0) * (m_knotsV[size_t(m_countV)] - m_knotsV[size_t(q)]);
    const int s = FindSpan(m_countV, q, x, m_knotsV);
    double basis[kMaxDegree + 1];
    BasisFuns(s, x, q, m_knotsV, basis);
    ZtBSplineCurveData d;
    d.degree = m_degreeU;
    d.closed = m_closedU;
    d.knots = m_knotsU;
    d.ctrlPoints.resize(size_t(m_countU));
    // Each control point of the result is the V-basis blend of the q + 1 active control points in
    // column i.
    for (int i = 0; i < m_countU; ++i) {
        ZtVector sum;
        for (int r = 0; r <= q; ++r) sum += CtrlPoint(i, s - q + r).ToVector() * basis[r];
        d.ctrlPoints[size_t(i)] = ZtPoint(sum);
    }
    // If the data is rejected, the returned curve stays empty.
    c.SetData(d);
    return c;
}

ZtPoint ZtBSplineSurface::Evaluate(double u, double v) const { return GetCurveAtV(v).Evaluate(u); }

void ZtBSplineSurface::Tessellate(int nu, int nv, std::vector<ZtPoint>& points,
                                  std::vector<std::array<int, 3>>& triangles) const
{
    points.clear();
    triangles.clear();
    if (!IsValid() || nu < 2 || nv < 2) return;
    for (int b = 0; b < nv; ++b) {
        const ZtBSplineCurve c = GetCurveAtV(double(b) / (nv - 1));
        // A closed U direction samples at a / nu, so the seam is not duplicated; the triangles
        // close it through the modulo below.
        for (int a = 0; a < nu; ++a) points.push_back(c.Evaluate(m_closedU ? double(a) / nu : double(a) / (nu - 1)));
    }
    const int cols = m_closedU ? nu : nu - 1;
    for (int b = 0; b + 1 < nv; ++b)
        for (int a = 0; a < cols; ++a) {
            const int a1 = (a + 1) % nu;
            const int p00 = b * nu + a, p10 = b * nu + a1, p01 = (b + 1) * nu + a, p11 = (b + 1) * nu + a1;
            // Each grid cell is split along its diagonal into two triangles.
            triangles.push_back({p00, p10, p11});
            triangles.push_back({p00, p11, p01});
        }
}

void ZtBSplineSurface::Transform(const ZtMatrix& m)
{
    for (ZtPoint& c : m_ctrl) c = m * c;
}

ZtBSplineSurfaceData ZtBSplineSurface::GetData() const
{
    ZtBSplineSurfaceData d;
    d.degreeU = m_degreeU;
    d.degreeV = m_degreeV;
    d.closedU = m_closedU;
    d.countU = m_countU;
    d.countV = m_countV;
    d.ctrlPoints = m_ctrl;
    d.knotsU = m_knotsU;
    d.knotsV = m_knotsV;
    return d;
}

bool ZtBSplineSurface::SetData(const ZtBSplineSurfaceData& d)
{
    if (d.ctrlPoints.empty()) {
        *this = ZtBSplineSurface();
        return true;
    }
    if (d.countU < 1 || d.countV < 1 || int(d.ctrlPoints.size()) != d.countU * d.countV) return false;
    // Each direction must make a valid curve.
    ZtBSplineCurveData cu;
    cu.degree = d.degreeU;
    cu.closed = d.closedU;
    cu.knots = d.knotsU;
    cu.ctrlPoints.assign(d.ctrlPoints.begin(), d.ctrlPoints.begin() + d.countU);
    ZtBSplineCurveData cv;
    cv.degree = d.degreeV;
    cv.knots = d.knotsV;
    for (int j = 0; j < d.countV; ++j) cv.ctrlPoints.push_back(d.ctrlPoints[size_t(j * d.countU)]);
    ZtBSplineCurve test;
    // The same test curve is reused, since each SetData call stands on its own.
    if (!test.SetData(cu) || !test.SetData(cv)) return false;
    for (const ZtPoint& p : d.ctrlPoints)
        if (!p.IsFinite()) return false;
    m_degreeU = d.degreeU;
    m_degreeV = d.degreeV;
    m_closedU = d.closedU;
    m_countU = d.countU;
    m_countV = d.countV;
    m_ctrl = d.ctrlPoints;
    m_knotsU = d.knotsU;
    m_knotsV = d.knotsV;
    return true;
}

bool ZtBSplineSurface::operator==(const ZtBSplineSurface& o) const { return GetData() == o.GetData(); }
