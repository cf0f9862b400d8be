#include "ZtPreciseBite.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include "internal/ZtParallel.h"

namespace {

using Vec3 = Eigen::Vector3d;

Vec3 E(const ZtPoint& p) { return {p.x, p.y, p.z}; }
Vec3 E(const ZtVector& v) { return {v.x, v.y, v.z}; }
ZtPoint P(const Vec3& v) { return {v.x(), v.y(), v.z()}; }

// The lower points in the upper surface's coordinates, moved by a rigid
// transform (R, t) that the solver updates.
class Solver
{
public:
    Solver(const ZtJawSurface& upper, std::vector<Vec3> points, const Vec3& closing, const ZtPreciseBiteOptions& o)
        : m_upper(upper), m_points(std::move(points)), m_closing(closing), m_opt(o)
    {
        m_hint.assign(m_points.size(), -1);
        m_dist.assign(m_points.size(), 0.0);
        m_normal.assign(m_points.size(), Vec3::Zero());
        m_found.assign(m_points.size(), 0);
        m_at.assign(m_points.size(), Vec3::Zero());
        m_clear.assign(m_points.size(), 0.0);
    }

    // Step 1. False when no point is near the upper jaw, or when the points
    // would have to travel further than kLimit either way (a point deeper
    // in the upper jaw than any jaw is high: jaws that cannot be closed).
    // near: the points start this near the upper jaw, and none deeper in
    // it (a start that already touches); infinite when nothing is known.
    bool Close(double& moved, double near = std::numeric_limits<double>::infinity())
    {
        moved = 0;
        constexpr int kRounds = 80;
        constexpr double kTouch = 0.02;
        constexpr double kLimit = 80.0;  // never travel further than this
        bool outside = false;  // no point inside after the last measure
        for (int round = 0; round < kRounds; ++round) {
            if (Stopped()) return false;
            // Once no point is inside, a step by the least distance brings
            // none inside: the least distance alone is wanted, and only the
            // points that may come that near are measured.
            double least = outside ? LeastDistance() : std::numeric_limits<double>::infinity();
            if (!outside || least < 0) {
                // Points far from the surface matter only when none is near.
                for (const double within : {near, std::numeric_limits<double>::infinity()}) {
                    Measure(within);
                    least = std::numeric_limits<double>::infinity();
                    for (size_t i = 0; i < m_points.size(); ++i)
                        if (m_found[i]) least = std::min(least, m_dist[i]);
                    if (!std::isinf(least) || std::isinf(within)) break;
                }
            }
            if (std::isinf(least)) return false;
            outside = least >= 0;
            if (least < -1e-9) {
                // Inside: draw back past the deepest point.
                if (std::fabs(moved) + (-least + 0.5) > kLimit) return false;
                Translate(-m_closing * (-least + 0.5));
                moved -= -least + 0.5;
                continue;
            }
            if (least < kTouch || std::fabs(moved) > kLimit) break;
            Translate(m_closing * least);
            moved += least;
        }
        return true;
    }

    // Step 3. Stages that reach coarseReach or further measure the upper
    // jaw's coarse copy.
    void Settle(double coarseReach = std::numeric_limits<double>::infinity())
    {
        for (double reach : m_opt.reaches) {
            Use(reach >= coarseReach ? m_upper.Coarse() : m_upper);
            for (int step = 0; step < m_opt.stepsPerStage; ++step) {
                if (Stopped()) break;
                ++m_iterations;
                if (!GaussNewton(reach)) break;
            }
        }
        Use(m_upper);
    }

    void Finish(ZtPreciseBiteResult& r)
    {
        Measure(1.0);
        double deepest = 0;
        int contacts = 0;
        for (size_t i = 0; i < m_points.size(); ++i) {
            if (!m_found[i]) continue;
            deepest = std::max(deepest, -m_dist[i]);
            contacts += std::fabs(m_dist[i]) < 0.05;
        }
        r.maxPenetration = deepest;
        r.contacts = contacts;
        r.iterations = m_iterations;
    }

    // Starts from the move (r, t) instead of the identity.
    void SetStart(const Eigen::Matrix3d& r, const Vec3& t)
    {
        m_r = r;
        m_t = t;
    }
    const Eigen::Matrix3d& Rotation() const { return m_r; }
    const Vec3& Translation() const { return m_t; }
    // Points within `within` of the upper surface, none inside it by more.
    int Contacts(double within)
    {
        Measure(1.0);
        int n = 0;
        for (size_t i = 0; i < m_points.size(); ++i) n += m_found[i] && std::fabs(m_dist[i]) < within;
        return n;
    }
    Vec3 Centre() const
    {
        Vec3 c = Vec3::Zero();
        for (size_t i = 0; i < m_points.size(); ++i) c += Moved(i);
        return c / double(std::max<size_t>(1, m_points.size()));
    }

    Eigen::Isometry3d Transform() const
    {
        Eigen::Isometry3d t = Eigen::Isometry3d::Identity();
        t.linear() = m_r;
        t.translation() = m_t;
        return t;
    }

private:
    Vec3 Moved(size_t i) const { return m_r * m_points[i] + m_t; }
    bool Stopped() const { return ZtCancelled(m_opt.cancelled); }

    void Translate(const Vec3& d) { m_t += d; }

    // The surface measured from now on (the upper jaw or its coarse copy);
    // what was known of the other says nothing of it.
    void Use(const ZtJawSurface& surface)
    {
        if (&surface == m_surface) return;
        m_surface = &surface;
        std::fill(m_hint.begin(), m_hint.end(), -1);
        std::fill(m_clear.begin(), m_clear.end(), 0.0);
    }

    // How near the surface point i can have come since it was last
    // measured: no nearer than it was then, less the way it moved since.
    double NoNearerThan(size_t i, const Vec3& at) const { return m_clear[i] - (at - m_at[i]).norm(); }

    // Measures point i at `at`; true when its nearest point is within maxDist
    // (and not on the border).
    bool MeasureOne(size_t i, const Vec3& at, double maxDist, ZtJawSurface::Hit& hit)
    {
        double clear = 0;
        const bool found = m_surface->Nearest(P(at), maxDist, hit, m_hint[i], &clear);
        m_at[i] = at;
        m_clear[i] = clear;
        if (found) m_hint[i] = hit.face;
        return found;
    }

    // The least signed distance of any point to the surface, when no point
    // is inside: the points are measured in the order of how near they can
    // be, and only while they can be nearer than the least found so far.
    // Infinite when no point has a nearest point off the border; negative
    // when one turned out to be inside after all (the caller measures all).
    double LeastDistance()
    {
        std::vector<std::pair<double, size_t>>& order = m_order;
        order.clear();
        for (size_t i = 0; i < m_points.size(); ++i) order.emplace_back(NoNearerThan(i, Moved(i)), i);
        std::sort(order.begin(), order.end());
        double least = std::numeric_limits<double>::infinity();
        for (const auto& [bound, i] : order) {
            if (bound > least + kMargin) break;
            ZtJawSurface::Hit hit;
            const double within = std::isinf(least) ? least : least + kMargin;
            if (MeasureOne(i, Moved(i), within, hit)) {
                least = std::min(least, hit.distance);
                if (least < 0) return least;
            }
        }
        return least;
    }

    // Measures every point within maxDist of the surface: m_found, m_dist
    // and m_normal.
    void Measure(double maxDist)
    {
        // Measured a little further than asked: a point found beyond maxDist
        // is left out now but skipped for longer afterwards.
        const double ahead = maxDist + std::min(maxDist, kLookAhead);
        for (size_t i = 0; i < m_points.size(); ++i) {
            m_found[i] = 0;
            const Vec3 at = Moved(i);
            // A point that cannot have come within maxDist has no nearest
            // point there: the query would say so.
            if (std::isfinite(maxDist) && NoNearerThan(i, at) > maxDist + kMargin) continue;
            ZtJawSurface::Hit hit;
            if (MeasureOne(i, at, ahead, hit) && std::fabs(hit.distance) < maxDist) {
                m_found[i] = 1;
                m_dist[i] = hit.distance;
                m_normal[i] = E(hit.normal);
            }
        }
    }

    // One damped Gauss-Newton step at the reach; false when it barely moved.
    bool GaussNewton(double reach)
    {
        Measure(reach);
        // Turns about the centre of the moved points keep the system well
        // conditioned.
        Vec3 centre = Vec3::Zero();
        for (size_t i = 0; i < m_points.size(); ++i) centre += Moved(i);
        centre /= double(m_points.size());

        Eigen::Matrix<double, 6, 6> h = Eigen::Matrix<double, 6, 6>::Zero();
        Eigen::Matrix<double, 6, 1> g = Eigen::Matrix<double, 6, 1>::Zero();
        int used = 0;
        for (size_t i = 0; i < m_points.size(); ++i) {
            if (!m_found[i]) continue;
            const double r = m_dist[i];
            double w;
            if (r < 0) {
                w = m_opt.penetrationWeight;
            } else {
                const double a = r / reach;
                if (a >= 1) continue;
                w = (1 - a * a) * (1 - a * a);
            }
            const Vec3& n = m_normal[i];
            Eigen::Matrix<double, 6, 1> j;
            j.head<3>() = (Moved(i) - centre).cross(n);
            j.tail<3>() = n;
            h.noalias() += w * j * j.transpose();
            g.noalias() += w * r * j;
            ++used;
        }
        if (used < 3) return false;
        const double damping = 1e-6 * h.trace() / 6 + 1e-12;
        h += damping * Eigen::Matrix<double, 6, 6>::Identity();
        Eigen::Matrix<double, 6, 1> x = h.ldlt().solve(-g);
        if (!x.allFinite()) return false;
        // At most 1 mm and 2 degrees a step.
        Vec3 w = x.head<3>(), v = x.tail<3>();
        const double angle = w.norm(), length = v.norm();
        constexpr double kMaxAngle = 2.0 * M_PI / 180.0, kMaxLength = 1.0;
        if (angle > kMaxAngle) w *= kMaxAngle / angle;
        if (length > kMaxLength) v *= kMaxLength / length;
        const Eigen::Matrix3d turn =
            w.norm() > 0 ? Eigen::AngleAxisd(w.norm(), w.normalized()).toRotationMatrix() : Eigen::Matrix3d::Identity();
        // x' = turn (x - centre) + centre + v, applied after (R, t).
        m_r = turn * m_r;
        m_t = turn * (m_t - centre) + centre + v;
        return w.norm() > 1e-7 || v.norm() > 1e-5;
    }

    const ZtJawSurface& m_upper;
    const ZtJawSurface* m_surface = &m_upper;
    std::vector<Vec3> m_points;
    Vec3 m_closing;
    const ZtPreciseBiteOptions& m_opt;
    Eigen::Matrix3d m_r = Eigen::Matrix3d::Identity();
    Vec3 m_t = Vec3::Zero();
    std::vector<int> m_hint;
    std::vector<double> m_dist;
    std::vector<Vec3> m_normal;
    std::vector<char> m_found;
    // Where each point was last measured, and that it was no nearer than
    // m_clear to the surface there (0 before its first measure).
    std::vector<Vec3> m_at;
    std::vector<double> m_clear;
    std::vector<std::pair<double, size_t>> m_order;
    // Bounds are kept a nanometre apart, beyond any rounding of the queries.
    static constexpr double kMargin = 1e-6;
    static constexpr double kLookAhead = 0.5;
    int m_iterations = 0;
};

// At most `count` of the points, spread evenly over them.
std::vector<Vec3> Spread(const std::vector<Vec3>& points, int count)
{
    const size_t m = std::min(points.size(), size_t(std::max(3, count)));
    std::vector<Vec3> out;
    out.reserve(m);
    for (size_t k = 0; k < m; ++k) out.push_back(points[k * points.size() / m]);
    return out;
}

// A start that already touches the upper jaw (a fit of the search) has its
// points this near it at most.
constexpr double kTouchingNear = 1.0;

ZtMatrix ToMatrix(const Eigen::Isometry3d& t)
{
    ZtMatrix m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i][j] = t.linear()(i, j);
        m[i][3] = t.translation()(i);
    }
    return m;
}

ZtPreciseBiteResult Refuse(ZtOpStatus status, const std::string& why)
{
    ZtPreciseBiteResult r;
    r.status = status;
    r.log = "precise bite: " + why;
    return r;
}

}  // namespace

ZtPreciseBiteResult ZtPreciseBite(const ZtJawSurface& upper, const std::vector<ZtPoint>& lowerPoints,
                                  const ZtPreciseBiteOptions& options)
{
    if (!upper.IsBuilt() || upper.GetMesh().GetFaceCount() == 0)
        return Refuse(ZtOpStatus::InvalidInput, "the upper jaw has no surface");
    if (lowerPoints.empty()) return Refuse(ZtOpStatus::InvalidInput, "no point of the lower teeth");
    if (options.maxPoints < 3) return Refuse(ZtOpStatus::InvalidInput, "fewer than three points allowed");
    {
        // Settings a caller chose: the work stays bounded and finite.
        auto count = [](int v) { return v >= 0 && v <= 1000; };
        auto lengths = [](const std::vector<double>& v) {
            return v.size() <= 64 && std::all_of(v.begin(), v.end(), [](double x) { return x > 0 && std::isfinite(x); });
        };
        if (!count(options.stepsPerStage) || !count(options.searchSteps) || !count(options.searchKeep) ||
            options.searchPoints > 1'000'000 || !lengths(options.reaches) || !lengths(options.searchReaches) ||
            options.searchTurns.size() > 64 ||
            !std::all_of(options.searchTurns.begin(), options.searchTurns.end(), [](double t) { return std::isfinite(t); }) ||
            !std::isfinite(options.searchShift) || !(options.penetrationWeight > 0) ||
            !std::isfinite(options.penetrationWeight) ||
            !ZtPoint(options.closing.x, options.closing.y, options.closing.z).IsFinite())
            return Refuse(ZtOpStatus::InvalidInput, "settings out of range");
    }
    ZtMatrix worldToUpper = options.upperPlace;
    if (!worldToUpper.Inverse()) return Refuse(ZtOpStatus::InvalidInput, "the upper jaw's placement is singular");
    Vec3 closing = E(worldToUpper * options.closing);
    if (closing.norm() < 1e-12) return Refuse(ZtOpStatus::InvalidInput, "no closing direction");
    closing.normalize();

    // The points, spread evenly, in the upper surface's coordinates.
    const size_t n = lowerPoints.size();
    const size_t used = std::min(n, size_t(options.maxPoints));
    std::vector<Vec3> points;
    points.reserve(used);
    for (size_t k = 0; k < used; ++k) points.push_back(E(worldToUpper * lowerPoints[k * n / used]));

    // Search: the teeth may stand a cusp or more off their place, where a
    // local fit would lock cusp onto cusp. Coarse fits from starts shifted
    // across the closing direction and turned about it, on a sample of the
    // points; the start whose fit touches at the most points goes on.
    Eigen::Matrix3d startR = Eigen::Matrix3d::Identity();
    Vec3 startT = Vec3::Zero();
    {
        const std::vector<Vec3> sample = Spread(points, options.searchPoints);
        ZtPreciseBiteOptions coarse = options;
        coarse.reaches = options.searchReaches;
        coarse.stepsPerStage = options.searchSteps;
        Solver probe(upper, sample, closing, coarse);
        double ignored = 0;
        const bool closed = probe.Close(ignored);
        if (ZtCancelled(options.cancelled)) return Refuse(ZtOpStatus::Failed, "cancelled");
        if (!closed) return Refuse(ZtOpStatus::Failed, "the lower teeth never came near the upper jaw");
        const Eigen::Matrix3d r0 = probe.Rotation();
        const Vec3 t0 = probe.Translation();
        const Vec3 centre = probe.Centre();
        Vec3 u = closing.unitOrthogonal(), v = closing.cross(u);
        struct Start
        {
            Eigen::Matrix3d r;
            Vec3 t;
            int score = -1;
        };
        std::vector<Start> starts;
        const double step = options.searchShift;
        for (double turn : options.searchTurns)
            for (int i = -1; i <= 1; ++i)
                for (int j = -1; j <= 1; ++j) {
                    const Eigen::Matrix3d q = Eigen::AngleAxisd(turn * M_PI / 180.0, closing).toRotationMatrix();
                    // x' = q (r0 x + t0 - centre) + centre + shift
                    starts.push_back({q * r0, q * (t0 - centre) + centre + step * (i * u + j * v)});
                }
        // A start is the closed probe moved by a shift and a turn: no point
        // of it lies deeper in the upper jaw than the longest such move.
        double widest = 0, turnReach = 0;
        for (double turn : options.searchTurns) widest = std::max(widest, std::fabs(turn) * M_PI / 180.0);
        for (size_t k = 0; k < sample.size(); ++k) {
            const Vec3 p = r0 * sample[k] + t0 - centre;
            turnReach = std::max(turnReach, (p - closing * p.dot(closing)).norm() * 2 * std::sin(widest / 2));
        }
        const double startNear = step * std::sqrt(2.0) + turnReach;
        upper.Coarse();  // made once here rather than by the first fit while the others wait
        ztops::ParallelFor(
            int(starts.size()),
            [&](int k) {
                Solver s(upper, sample, closing, coarse);
                s.SetStart(starts[size_t(k)].r, starts[size_t(k)].t);
                double d = 0;
                if (!s.Close(d, startNear)) return;
                s.Settle(options.coarseReach);
                starts[size_t(k)] = {s.Rotation(), s.Translation(), s.Contacts(0.1)};
            },
            1);
        // The best few fits of the sample settle on more of the points (a
        // sample touches at too few to tell neighbouring fits apart), side by
        // side; the one that then touches at the most goes on.
        std::stable_sort(starts.begin(), starts.end(), [](const Start& a, const Start& b) { return a.score > b.score; });
        size_t keep = 0;
        while (keep < starts.size() && keep < size_t(std::max(1, options.searchKeep)) && starts[keep].score >= 0) ++keep;
        ZtPreciseBiteOptions fine = options;
        fine.reaches = {0.5, 0.25, 0.12, 0.06};
        const std::vector<Vec3> middle = Spread(points, options.settlePoints);
        std::vector<int> scores(keep, -1);
        ztops::ParallelFor(
            int(keep),
            [&](int k) {
                Solver s(upper, middle, closing, fine);
                s.SetStart(starts[size_t(k)].r, starts[size_t(k)].t);
                double d = 0;
                if (!s.Close(d, kTouchingNear)) return;
                s.Settle();
                scores[size_t(k)] = s.Contacts(0.05);
                starts[size_t(k)].r = s.Rotation();
                starts[size_t(k)].t = s.Translation();
            },
            1);
        int best = -1;
        for (size_t k = 0; k < keep; ++k)
            if (scores[k] > best) {
                best = scores[k];
                startR = starts[k].r;
                startT = starts[k].t;
            }
    }

    if (ZtCancelled(options.cancelled)) return Refuse(ZtOpStatus::Failed, "cancelled");
    Solver solver(upper, std::move(points), closing, options);
    solver.SetStart(startR, startT);
    double moved = 0;
    const bool closed = solver.Close(moved, kTouchingNear);
    if (ZtCancelled(options.cancelled)) return Refuse(ZtOpStatus::Failed, "cancelled");
    if (!closed) return Refuse(ZtOpStatus::Failed, "the lower teeth never came near the upper jaw");
    solver.Settle();
    if (ZtCancelled(options.cancelled)) return Refuse(ZtOpStatus::Failed, "cancelled");
    ZtPreciseBiteResult r;
    solver.Finish(r);
    r.pointsUsed = int(used);
    r.closingDistance = moved;
    // In the world: place * T * place^-1.
    r.correction = options.upperPlace * ToMatrix(solver.Transform()) * worldToUpper;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!std::isfinite(r.correction.At(i, j)))
                return Refuse(ZtOpStatus::Failed, "the jaws are too far apart to measure");
    if (!std::isfinite(r.maxPenetration)) return Refuse(ZtOpStatus::Failed, "the jaws are too far apart to measure");
    std::ostringstream log;
    log.precision(3);
    log << std::fixed << "precise bite: " << used << " points, closed " << moved << " mm, " << r.iterations
        << " settling steps, " << r.contacts << " in contact, deepest " << r.maxPenetration << " mm";
    r.log = log.str();
    return r;
}
