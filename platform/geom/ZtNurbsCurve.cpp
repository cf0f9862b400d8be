/*
 * Fits, evaluates and edits B-spline curves, either open and clamped or closed and periodic. A fit
 * runs Clean (drops repeated consecutive points), ChordParams (a parameter in [0, 1] per kept
 * point), OpenKnots or PeriodicKnots, then Fit (a constrained least-squares solve for the control
 * points); CreateApproximateCurve repeats this while it bisects on the control point count.
 * Evaluation maps a parameter t in [0, 1] onto the knot domain (ToKnot), finds the span and sums
 * the basis-weighted control points; a closed curve reads its control points cyclically through
 * ExtendedCtrl. MakeCurvesCompatible either inserts knots into open curves of one degree or refits
 * every curve on shared knots.
 */
#include "ZtNurbsCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Sparse>
#include <Eigen/SparseLU>

#include "ZtNurbsBasis.h"

using namespace ztnurbs;

namespace {

// Consecutive input points that coincide are fitted once: `pts` are the
// points kept, `owner` gives for each input index the kept point it became.
struct Cleaned
{
    // The kept points in input order; on a closed input the last one is also dropped when it
    // coincides with the first.
    std::vector<ZtPoint> pts;
    // One entry per input point: the index in pts that stands for it.
    std::vector<int> owner;
    bool closed = false;
};

Cleaned Clean(const std::vector<ZtPoint>& points, bool closed)
{
    Cleaned c;
    c.closed = closed;
    c.owner.resize(points.size(), 0);
    for (size_t i = 0; i < points.size(); ++i) {
        // Only the last kept point is compared, so A, A, B, A keeps A, B, A: repeats that are not
        // consecutive stay.
        if (!c.pts.empty() && PointsCoincide(c.pts.back(), points[i])) {
            c.owner[i] = int(c.pts.size()) - 1;
            continue;
        }
        c.owner[i] = int(c.pts.size());
        c.pts.push_back(points[i]);
    }
    // Closing point equal to the start: for A, B, C, A closed, pts become A, B, C and owner 0, 1,
    // 2, 0.
    if (closed && c.pts.size() > 1 && PointsCoincide(c.pts.back(), c.pts.front())) {
        const int last = int(c.pts.size()) - 1;
        c.pts.pop_back();
        for (int& o : c.owner)
            if (o == last) o = 0;
    }
    return c;
}

// Chord-length parameters over [0, 1]; a closed curve counts its closing chord.
std::vector<double> ChordParams(const std::vector<ZtPoint>& pts, bool closed)
{
    const size_t m = pts.size();
    std::vector<double> u(m, 0.0);
    double total = 0;
    // Cumulative chord lengths: points (0,0,0), (3,0,0), (3,4,0) give 0, 3, 7, and dividing by 7
    // gives 0, 3/7, 1.
    for (size_t i = 1; i < m; ++i) {
        total += pts[i].DistanceToPoint(pts[i - 1]);
        u[i] = total;
    }
    // Closed, the same points add the closing chord 5, so total is 12 and u is 0, 0.25, 7/12:
    // parameter 1 is the return to the first point.
    if (closed) total += pts.front().DistanceToPoint(pts.back());
    // Every point at one place gives a zero total; the empty answer makes CreateApproximateCurve
    // fail.
    if (total <= 0) return {};
    for (double& x : u) x /= total;
    // Set exactly, since the division may leave the last value just off 1.
    if (!closed) u.back() = 1.0;
    return u;
}

// Knots of an open clamped curve of n control points fitted to parameters u:
// averaging when n equals the point count, spread over the data otherwise.
std::vector<double> OpenKnots(const std::vector<double>& u, int n, int p)
{
    const int m = int(u.size());
    std::vector<double> U(size_t(n + p + 1), 0.0);
    // The first p + 1 knots stay 0 and the last p + 1 become 1, so the curve starts and ends on
    // its end control points.
    for (int j = n; j <= n + p; ++j) U[size_t(j)] = 1.0;
    if (n == m) {
        // Averaging: with m = n = 5 and p = 3 there is one interior knot, U[4] = (u[1] + u[2] +
        // u[3]) / 3.
        for (int j = 1; j <= n - p - 1; ++j) {
            double s = 0;
            for (int i = j; i < j + p; ++i) s += u[size_t(i)];
            U[size_t(j + p)] = s / p;
        }
    } else {
        // Spread: with m = 10, n = 6, p = 3, d is 10/3, so U[4] = (2/3) u[2] + (1/3) u[3] and U[5]
        // = (1/3) u[5] + (2/3) u[6].
        const double d = double(m) / double(n - p);
        for (int j = 1; j <= n - p - 1; ++j) {
            const int i = int(j * d);
            const double a = j * d - i;
            U[size_t(j + p)] = (1 - a) * u[size_t(std::max(i - 1, 0))] + a * u[size_t(std::min(i, m - 1))];
        }
    }
    return U;
}

// Knots of a periodic curve of n distinct control points: n spans over [0, 1]
// (breaks at the data parameters when n equals the point count, spread over
// the data otherwise), extended by p spans at each end.
std::vector<double> PeriodicKnots(const std::vector<double>& u, int n, int p)
{
    const int m = int(u.size());
    std::vector<double> t(size_t(n + 1));
    for (int j = 0; j <= n; ++j) {
        if (j == n) {
            t[size_t(j)] = 1.0;
        } else if (n == m) {
            t[size_t(j)] = u[size_t(j)];
        } else {
            const double x = double(j) * m / n;
            const int i = int(x);
            const double a = x - i;
            const double u0 = u[size_t(i)];
            // Past the last point the next break is 1, the parameter of the closing chord's end.
            const double u1 = i + 1 < m ? u[size_t(i + 1)] : 1.0;
            t[size_t(j)] = (1 - a) * u0 + a * u1;
        }
    }
    std::vector<double> U(size_t(n + 2 * p + 1));
    for (int j = 0; j <= n; ++j) U[size_t(p + j)] = t[size_t(j)];
    // The p knots before 0 repeat the last breaks shifted by -1 and those after 1 the first ones
    // shifted by +1: with n = 4, p = 3 and breaks 0, 0.25, 0.5, 0.75, 1, U is -0.75, -0.5, -0.25,
    // 0, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75.
    for (int k = 1; k <= p; ++k) {
        U[size_t(p - k)] = t[size_t(n - k)] - 1.0;
        U[size_t(n + p + k)] = 1.0 + t[size_t(k)];
    }
    return U;
}

// Least squares of the control points of an n-point curve on knots U through
// the parameters u, passing exactly through the fixed points; a tiny penalty
// on the control polygon's second differences keeps it regular where data are
// thin. False when the system cannot be solved.
bool Fit(const std::vector<ZtPoint>& pts, const std::vector<double>& u, const std::vector<char>& fixed, int n, int p,
         bool closed, const std::vector<double>& U, std::vector<ZtPoint>& ctrl)
{
    const int m = int(pts.size());
    // A closed curve is evaluated on n + p extended control points whose last p repeat the first
    // p.
    const int nExt = n + (closed ? p : 0);
    std::vector<int> fixedRows;
    for (int i = 0; i < m; ++i)
        if (fixed[size_t(i)]) fixedRows.push_back(i);
    const int k = int(fixedRows.size());
    // More exact-pass conditions than control points cannot all be met.
    if (k > n) return false;

    // The system is of size n + k: the normal equations with the smoothing penalty in the first n
    // rows, and one Lagrange row and column per fixed point after them; setFromTriplets adds up
    // entries given twice at one place.
    std::vector<Eigen::Triplet<double>> nt;  // N^T N + penalty, then constraints
    std::vector<double> basis(size_t(p + 1));
    Eigen::MatrixXd rhs = Eigen::MatrixXd::Zero(n + k, 3);
    std::vector<std::vector<std::pair<int, double>>> rows(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        // Closed parameters stay strictly below 1, inside the last span.
        const double x = closed ? std::min(u[size_t(i)], std::nextafter(1.0, 0.0)) : u[size_t(i)];
        const int s = FindSpan(nExt, p, x, U);
        BasisFuns(s, x, p, U, basis.data());
        for (int r = 0; r <= p; ++r) {
            // The modulo folds extended columns onto the n distinct points: with n = 4 and p = 3,
            // span 6 touches columns 3, 4, 5, 6, that is 3, 0, 1, 2.
            const int col = (s - p + r) % n;
            rows[size_t(i)].push_back({col, basis[size_t(r)]});
        }
    }
    for (int i = 0; i < m; ++i) {
        for (const auto& [a, wa] : rows[size_t(i)]) {
            for (const auto& [b, wb] : rows[size_t(i)]) nt.emplace_back(a, b, wa * wb);
            rhs(a, 0) += wa * pts[size_t(i)].x;
            rhs(a, 1) += wa * pts[size_t(i)].y;
            rhs(a, 2) += wa * pts[size_t(i)].z;
        }
    }
    const double eps = 1e-9;
    // Each term adds eps times the squared second difference of control points jm, j, jp; open
    // curves skip their two end points, closed ones wrap around.
    for (int j = 0; j < n; ++j) {
        const int jm = closed ? (j + n - 1) % n : j - 1;
        const int jp = closed ? (j + 1) % n : j + 1;
        if (jm < 0 || jp >= n) continue;
        const int idx[3] = {jm, j, jp};
        const double w[3] = {1, -2, 1};
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) nt.emplace_back(idx[a], idx[b], eps * w[a] * w[b]);
    }
    // Constraint row n + c asks that the curve at fixed point i's parameter equal that point.
    for (int c = 0; c < k; ++c) {
        const int i = fixedRows[size_t(c)];
        for (const auto& [a, wa] : rows[size_t(i)]) {
            nt.emplace_back(n + c, a, wa);
            nt.emplace_back(a, n + c, wa);
        }
        rhs(n + c, 0) = pts[size_t(i)].x;
        rhs(n + c, 1) = pts[size_t(i)].y;
        rhs(n + c, 2) = pts[size_t(i)].z;
    }
    Eigen::SparseMatrix<double> A(n + k, n + k);
    A.setFromTriplets(nt.begin(), nt.end());
    Eigen::SparseLU<Eigen::SparseMatrix<double>> lu;
    lu.compute(A);
    // A singular or failed factorization, or a non-finite solution below, makes the fit fail.
    if (lu.info() != Eigen::Success) return false;
    const Eigen::MatrixXd sol = lu.solve(rhs);
    if (lu.info() != Eigen::Success || !sol.allFinite()) return false;
    ctrl.resize(size_t(n));
    for (int j = 0; j < n; ++j) ctrl[size_t(j)] = ZtPoint(sol(j, 0), sol(j, 1), sol(j, 2));
    return true;
}

}  // namespace

// ----- Evaluation ---------------------------------------------------------------

double ZtBSplineCurve::DomainLength() const
{
    // The knot domain runs from U[p] to U[nExt]; for curves made by the fitting here it is [0, 1].
    const int nExt = ExtendedCount();
    return m_knots[size_t(nExt)] - m_knots[size_t(m_degree)];
}

double ZtBSplineCurve::ToKnot(double t) const
{
    if (m_closed) {
        // A closed curve wraps t into [0, 1): 1.25 becomes 0.25 and -0.25 becomes 0.75; an open
        // one clamps it.
        t -= std::floor(t);
    } else {
        t = std::clamp(t, 0.0, 1.0);
    }
    return m_knots[size_t(m_degree)] + t * DomainLength();
}

void ZtBSplineCurve::EvaluateDerivatives(double t, ZtPoint& point, ZtVector& d1, ZtVector& d2) const
{
    point = ZtPoint();
    d1 = d2 = ZtVector();
    // An invalid curve answers the zero point and zero derivatives.
    if (!IsValid()) return;
    const int p = m_degree;
    const int nExt = ExtendedCount();
    const double u = ToKnot(t);
    const int s = FindSpan(nExt, p, u, m_knots);
    double ders[3][kMaxDegree + 1];
    DersBasisFuns(s, u, p, 2, m_knots, ders);
    const double L = DomainLength();
    ZtVector c0, c1, c2;
    for (int r = 0; r <= p; ++r) {
        const ZtVector q = ExtendedCtrl(s - p + r).ToVector();
        c0 += q * ders[0][r];
        c1 += q * ders[1][r];
        c2 += q * ders[2][r];
    }
    point = ZtPoint(c0);
    // The derivatives are taken in u; scaling by L and L squared makes them derivatives in t,
    // since u = U[p] + t L.
    d1 = c1 * L;
    d2 = c2 * (L * L);
}

ZtPoint ZtBSplineCurve::Evaluate(double t) const
{
    if (!IsValid()) return ZtPoint();
    const int p = m_degree;
    const int nExt = ExtendedCount();
    const double u = ToKnot(t);
    const int s = FindSpan(nExt, p, u, m_knots);
    double basis[kMaxDegree + 1];
    BasisFuns(s, u, p, m_knots, basis);
    ZtVector c;
    for (int r = 0; r <= p; ++r) c += ExtendedCtrl(s - p + r).ToVector() * basis[r];
    return ZtPoint(c);
}

ZtVector ZtBSplineCurve::Derivative(double t) const
{
    ZtPoint p;
    ZtVector d1, d2;
    EvaluateDerivatives(t, p, d1, d2);
    return d1;
}

bool ZtBSplineCurve::FindNearestPoint(const ZtPoint& p, double& t, ZtPoint& nearest, double start) const
{
    if (!IsValid()) return false;
    // At least 64 samples and 8 per span: 20 spans give 160 samples over [0, 1].
    const int spans = std::max(1, ExtendedCount() - m_degree);
    const int samples = std::max(64, 8 * spans);
    double bestT = 0, bestD = std::numeric_limits<double>::infinity();
    for (int k = 0; k <= samples; ++k) {
        const double x = double(k) / samples;
        const double d = Evaluate(x).SquaredDistanceToPoint(p);
        if (d < bestD) {
            bestD = d;
            bestT = x;
        }
    }
    auto newton = [&](double x) {
        for (int it = 0; it < 30; ++it) {
            ZtPoint c;
            ZtVector d1, d2;
            EvaluateDerivatives(x, c, d1, d2);
            const ZtVector r = c - p;
            // Newton steps on f using its derivative df, from the best sample and optionally from
            // start.
            const double f = d1 % r;
            const double df = (d2 % r) + (d1 % d1);
            // A zero or non-finite slope stops the iteration; the negated test also catches NaN.
            if (!(std::fabs(df) > 0)) break;
            double next = x - f / df;
            // Each step is wrapped or clamped the same way ToKnot treats t.
            if (m_closed) {
                next -= std::floor(next);
            } else {
                next = std::clamp(next, 0.0, 1.0);
            }
            const double step = std::fabs(next - x);
            x = next;
            if (step < 1e-13) break;
        }
        return x;
    };
    auto consider = [&](double x) {
        const double d = Evaluate(x).SquaredDistanceToPoint(p);
        if (d < bestD) {
            bestD = d;
            bestT = x;
        }
    };
    // A Newton result is kept only when it lies closer than the best found so far.
    consider(newton(bestT));
    // A start outside [0, 1], such as -1, is ignored.
    if (start >= 0.0 && start <= 1.0) consider(newton(start));
    t = bestT;
    nearest = Evaluate(t);
    return true;
}

double ZtBSplineCurve::GetPointParam(int index) const
{
    // -1 stands for an index that has no recorded parameter.
    return index >= 0 && index < int(m_params.size()) ? m_params[size_t(index)] : -1.0;
}

void ZtBSplineCurve::GetSamplePoints(int count, std::vector<ZtPoint>& points) const
{
    points.clear();
    if (!IsValid() || count <= 0) return;
    if (count == 1) {
        points.push_back(Evaluate(0));
        return;
    }
    // A closed curve divides by count so that t = 1, the same point as t = 0, is not sampled
    // twice: count 4 gives 0, 0.25, 0.5, 0.75 closed and 0, 1/3, 2/3, 1 open.
    const double div = m_closed ? count : count - 1;
    for (int k = 0; k < count; ++k) points.push_back(Evaluate(k / div));
}

double ZtBSplineCurve::GetLength() const
{
    if (!IsValid()) return 0;
    double prev = -1;
    // The polyline length for 64, 128, ... segments, stopping when two estimates agree to a
    // relative 1e-6; past 2^20 segments the last estimate is answered.
    for (int n = 64; n <= (1 << 20); n *= 2) {
        double len = 0;
        ZtPoint a = Evaluate(0);
        for (int k = 1; k <= n; ++k) {
            const ZtPoint b = Evaluate(double(k) / n);
            len += a.DistanceToPoint(b);
            a = b;
        }
        if (prev >= 0 && std::fabs(len - prev) <= 1e-6 * len) return len;
        prev = len;
    }
    return prev;
}

void ZtBSplineCurve::Reverse()
{
    if (!IsValid()) return;
    // Knots reflected about the domain, control points in reverse order: the
    // domain stays where it was.
    const int n = int(m_ctrl.size()), p = m_degree;
    const double lo = m_knots[size_t(p)], hi = m_knots[size_t(ExtendedCount())];
    std::vector<double> k(m_knots.size());
    // Knot j becomes lo + hi minus the knot as far from the other end, so domain [0, 1] stays [0,
    // 1].
    for (size_t j = 0; j < k.size(); ++j) k[j] = lo + hi - m_knots[k.size() - 1 - j];
    m_knots = std::move(k);
    if (m_closed) {
        // Extended control point j becomes the old n + p - 1 - j; as the list
        // is cyclic, distinct point j is the old (n + p - 1 - j) mod n.
        std::vector<ZtPoint> c(static_cast<size_t>(n));
        // The added n keeps the index positive for each j up to n - 1 without changing it modulo
        // n.
        for (int j = 0; j < n; ++j) c[size_t(j)] = ExtendedCtrl(2 * n + p - 1 - j);
        m_ctrl = std::move(c);
        // On a closed curve parameter 0 stays 0, as the start point does not move.
        for (double& x : m_params) x = x > 0 ? 1.0 - x : 0.0;
    } else {
        std::reverse(m_ctrl.begin(), m_ctrl.end());
        for (double& x : m_params) x = 1.0 - x;
    }
}

void ZtBSplineCurve::Transform(const ZtMatrix& m)
{
    // Knots and point parameters stay as they are; only the control points move.
    for (ZtPoint& c : m_ctrl) c = m * c;
}

// ----- Data -----------------------------------------------------------------------

ZtBSplineCurveData ZtBSplineCurve::GetData() const
{
    ZtBSplineCurveData d;
    d.degree = m_degree;
    d.closed = m_closed;
    d.ctrlPoints = m_ctrl;
    d.knots = m_knots;
    d.pointParams = m_params;
    return d;
}

bool ZtBSplineCurve::SetData(const ZtBSplineCurveData& d)
{
    // No control points resets the curve to an empty one, which succeeds.
    if (d.ctrlPoints.empty()) {
        *this = ZtBSplineCurve();
        return true;
    }
    const int n = int(d.ctrlPoints.size());
    const int p = d.degree;
    if (p < 1 || p > kMaxDegree) return false;
    if (!d.closed && n < p + 1) return false;
    if (d.closed && n < 2) return false;
    const int nExt = n + (d.closed ? p : 0);
    // A closed curve of 4 control points and degree 3 needs 4 + 3 + 3 + 1 = 11 knots.
    if (int(d.knots.size()) != nExt + p + 1) return false;
    // The negated comparisons also reject NaN knots and parameters.
    for (size_t j = 1; j < d.knots.size(); ++j)
        if (!(d.knots[j] >= d.knots[j - 1])) return false;
    if (!(d.knots[size_t(nExt)] > d.knots[size_t(p)])) return false;
    for (double x : d.pointParams)
        if (!(x >= 0.0 && x <= 1.0)) return false;
    for (const ZtPoint& c : d.ctrlPoints)
        if (!c.IsFinite()) return false;
    m_degree = p;
    m_closed = d.closed;
    m_ctrl = d.ctrlPoints;
    m_knots = d.knots;
    m_params = d.pointParams;
    return true;
}

bool ZtBSplineCurve::operator==(const ZtBSplineCurve& o) const
{
    return m_degree == o.m_degree && m_closed == o.m_closed && m_ctrl == o.m_ctrl && m_knots == o.m_knots &&
           m_params == o.m_params;
}

// ----- Fitting ----------------------------------------------------------------------

std::unique_ptr<ZtBSplineCurve> ZtBSplineCurve::CreateInterpolateCurve(const std::vector<ZtPoint>& points,
                                                                       bool closed)
{
    // Interpolation is approximation with tolerance 0, so the count search below is skipped.
    return CreateApproximateCurve(points, {}, closed, 0.0);
}

std::unique_ptr<ZtBSplineCurve> ZtBSplineCurve::CreateApproximateCurve(const std::vector<ZtPoint>& points,
                                                                       const std::vector<int>& fixedIndices,
                                                                       bool closed, double tolerance)
{
    for (const ZtPoint& p : points)
        if (!p.IsFinite()) return nullptr;
    const Cleaned c = Clean(points, closed);
    const int m = int(c.pts.size());
    // An open curve needs 2 distinct points and a closed one 3.
    if (m < 2 || (closed && m < 3)) return nullptr;
    const std::vector<double> u = ChordParams(c.pts, closed);
    if (u.empty()) return nullptr;

    std::vector<char> fixed(size_t(m), 0);
    // Indices refer to the input points and are moved onto their kept points; indices out of range
    // are ignored.
    for (int i : fixedIndices)
        if (i >= 0 && i < int(points.size())) fixed[size_t(c.owner[size_t(i)])] = 1;
    if (!closed) fixed.front() = fixed.back() = 1;
    // k is the number of distinct fixed points, a lower bound on the control count.
    const int k = int(std::count(fixed.begin(), fixed.end(), 1));

    // The degree never exceeds n - 1, so 2 control points give a line.
    auto degreeFor = [&](int n) { return std::min(kDefaultDegree, n - 1); };
    auto build = [&](int n, std::unique_ptr<ZtBSplineCurve>& out, double& err) {
        const int p = degreeFor(n);
        if (p < 1) return false;
        const std::vector<double> U = closed ? PeriodicKnots(u, n, p) : OpenKnots(u, n, p);
        // Interpolation constrains every point.
        const std::vector<char> constrained = n == m ? std::vector<char>(size_t(m), 1) : fixed;
        std::vector<ZtPoint> ctrl;
        if (!Fit(c.pts, u, constrained, n, p, closed, U, ctrl)) return false;
        // A clamped curve's ends are its end control points: exactly the
        // end points.
        if (!closed) {
            ctrl.front() = c.pts.front();
            ctrl.back() = c.pts.back();
        }
        auto curve = std::make_unique<ZtBSplineCurve>();
        curve->m_degree = p;
        curve->m_closed = closed;
        curve->m_ctrl = std::move(ctrl);
        curve->m_knots = U;
        err = 0;
        // The error is measured only at free points; fixed ones are met by the constraints.
        for (int i = 0; i < m; ++i)
            if (!fixed[size_t(i)]) err = std::max(err, curve->Evaluate(u[size_t(i)]).DistanceToPoint(c.pts[size_t(i)]));
        out = std::move(curve);
        return true;
    };

    // Interpolation first: it bounds the search and is the answer when the
    // tolerance cannot be met with fewer control points.
    std::unique_ptr<ZtBSplineCurve> best;
    double err = 0;
    if (!build(m, best, err)) return nullptr;
    int hi = m;
    // Bisection keeps hi as a count whose fit met the tolerance and lo as one that did not: an
    // open curve with only its ends fixed starts with lo = 1 and hi = m.
    int lo = std::max(closed ? 3 : 2, k) - 1;  // the largest count known (or taken) to fail
    if (tolerance > 0) {
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            std::unique_ptr<ZtBSplineCurve> curve;
            if (build(mid, curve, err) && err <= tolerance) {
                hi = mid;
                best = std::move(curve);
            } else {
                lo = mid;
            }
        }
    }
    // One parameter per input point, so repeated input points share the parameter of their kept
    // point.
    best->m_params.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) best->m_params[i] = u[size_t(c.owner[i])];
    return best;
}

// ----- Compatibility -------------------------------------------------------------------

bool ZtNurbsHelper::MakeCurvesCompatible(std::vector<ZtBSplineCurve*>& curves, double* maxChange)
{
    // Knot insertion leaves every curve's shape as it was, so that path reports 0.
    if (maxChange) *maxChange = 0;
    if (curves.empty()) return true;
    // Any null or invalid curve, or a mix of open and closed ones, fails before a curve is
    // changed.
    for (const ZtBSplineCurve* c : curves)
        if (!c || !c->IsValid() || c->IsClosed() != curves.front()->IsClosed()) return false;
    const bool closed = curves.front()->IsClosed();
    const int p = curves.front()->GetDegree();
    const bool sameDegree = std::all_of(curves.begin(), curves.end(), [&](auto* c) { return c->GetDegree() == p; });

    if (!closed && sameDegree) {
        // The union of the interior knots (each with its highest multiplicity),
        // inserted into every curve.
        std::vector<double> merged;
        for (const ZtBSplineCurve* c : curves) {
            // The interior knots, without the p + 1 clamped ones at each end.
            const std::vector<double> interior(c->m_knots.begin() + p + 1, c->m_knots.end() - p - 1);
            std::vector<double> out;
            // On sorted knots set_union keeps each value with its highest count: {0.5} and {0.5,
            // 0.5} merge to {0.5, 0.5}.
            std::set_union(merged.begin(), merged.end(), interior.begin(), interior.end(), std::back_inserter(out));
            merged = std::move(out);
        }
        for (ZtBSplineCurve* c : curves) {
            const std::vector<double> interior(c->m_knots.begin() + p + 1, c->m_knots.end() - p - 1);
            std::vector<double> add;
            // The knots this curve lacks: in that example the first curve gets one 0.5 inserted.
            std::set_difference(merged.begin(), merged.end(), interior.begin(), interior.end(), std::back_inserter(add));
            for (double x : add) InsertKnot(c->m_ctrl, c->m_knots, p, x);
        }
        return true;
    }

    // Refit: every curve sampled and fitted on the first curve's knots, raised
    // to the highest degree.
    int degree = 0, n = 0;
    for (const ZtBSplineCurve* c : curves) {
        degree = std::max(degree, c->GetDegree());
        n = std::max(n, int(c->CtrlPoints().size()));
    }
    // At least degree + 1 control points, the fewest a curve of that degree has.
    n = std::max(n, degree + 1);
    const int samples = std::max(200, 10 * n);
    std::vector<double> u(static_cast<size_t>(samples));
    // Closed samples stop short of 1, which is the point at 0; open ones reach both ends, 200 of
    // them spaced 1/199.
    for (int i = 0; i < samples; ++i) u[size_t(i)] = closed ? double(i) / samples : double(i) / (samples - 1);
    const std::vector<double> U = closed ? PeriodicKnots(u, n, degree) : OpenKnots(u, n, degree);
    std::vector<char> fixed(size_t(samples), 0);
    if (!closed) fixed.front() = fixed.back() = 1;
    for (ZtBSplineCurve* c : curves) {
        std::vector<ZtPoint> pts(static_cast<size_t>(samples));
        for (int i = 0; i < samples; ++i) pts[size_t(i)] = c->Evaluate(u[size_t(i)]);
        std::vector<ZtPoint> ctrl;
        if (!Fit(pts, u, fixed, n, degree, closed, U, ctrl)) return false;
        ZtBSplineCurve fitted;
        fitted.m_degree = degree;
        fitted.m_closed = closed;
        fitted.m_ctrl = std::move(ctrl);
        fitted.m_knots = U;
        // maxChange ends as the largest sample distance between an old curve and its refit, over
        // every curve.
        if (maxChange)
            for (int i = 0; i < samples; ++i)
                *maxChange = std::max(*maxChange, fitted.Evaluate(u[size_t(i)]).DistanceToPoint(pts[size_t(i)]));
        // The point parameters are kept as they were.
        fitted.m_params = c->m_params;
        *c = std::move(fitted);
    }
    return true;
}
