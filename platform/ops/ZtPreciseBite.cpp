#include "ZtPreciseBite.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <limits>
#include <sstream>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include "ZtBBox.h"
#include "ZtKDTree.h"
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

    // Closes the points along the closing direction until they touch the
    // upper jaw. False when no point is near it, when the points would have
    // to travel further than kLimit either way (a point deeper in the upper
    // jaw than any jaw is high: jaws that cannot be closed), or when the
    // bite was cancelled.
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

    // Settles through the reaches given, `steps` Gauss-Newton steps each at
    // most; stages that reach fieldReach or further measure the upper jaw's
    // distance field.
    void Settle(const std::vector<double>& reaches, int steps, double fieldReach)
    {
        for (double reach : reaches) {
            if (reach >= fieldReach) UseField();
            else Use(m_upper);
            for (int step = 0; step < steps; ++step) {
                if (Stopped()) break;
                ++m_iterations;
                if (!GaussNewton(reach)) break;
            }
        }
        Use(m_upper);
    }

    // Closes on the distance field where the points are within its band,
    // else on the upper jaw's coarse copy.
    bool CloseNear(double& moved, double near)
    {
        UseField();
        if (Close(moved, near)) return true;
        Use(m_upper.Coarse());
        return Close(moved, near);
    }

    // Starts from the move (r, t) instead of the identity.
    void SetStart(const Eigen::Matrix3d& r, const Vec3& t)
    {
        m_r = r;
        m_t = t;
    }
    const Eigen::Matrix3d& Rotation() const { return m_r; }
    const Vec3& Translation() const { return m_t; }
    Vec3 Centre() const
    {
        Vec3 c = Vec3::Zero();
        for (size_t i = 0; i < m_points.size(); ++i) c += Moved(i);
        return c / double(std::max<size_t>(1, m_points.size()));
    }
    // Measures the points within 1 mm of the upper surface where they are
    // now (on the surface itself): for each, whether it was found and its
    // signed distance.
    void MeasureNear()
    {
        Use(m_upper);
        Measure(1.0);
    }
    size_t Size() const { return m_points.size(); }
    bool Found(size_t i) const { return m_found[i] != 0; }
    double Distance(size_t i) const { return m_dist[i]; }
    Vec3 At(size_t i) const { return Moved(i); }
    int Iterations() const { return m_iterations; }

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
        if (&surface == m_surface && !m_field) return;
        m_surface = &surface;
        m_field = nullptr;
        std::fill(m_hint.begin(), m_hint.end(), -1);
        std::fill(m_clear.begin(), m_clear.end(), 0.0);
    }

    void UseField()
    {
        const ZtDistanceField& field = m_upper.Field();
        if (field.IsEmpty()) return Use(m_upper.Coarse());
        if (m_field == &field) return;
        m_field = &field;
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
        const bool found = m_field ? m_field->Nearest(P(at), maxDist, hit, &clear)
                                   : m_surface->Nearest(P(at), maxDist, hit, m_hint[i], &clear);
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
    const ZtDistanceField* m_field = nullptr;  // measured instead of m_surface when set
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

// A start that already touches the upper jaw (a fit of the search) has its
// points this near it at most.
constexpr double kTouchingNear = 1.0;

// The points a stage works with: at most `count` of them spread evenly over
// the list, each standing for the area of the points from it to the next
// one taken, on the side of the arch of its own.
struct Sample
{
    std::vector<Vec3> points;
    std::vector<double> areas;
    std::vector<signed char> sides;
};

Sample Spread(const std::vector<Vec3>& points, const std::vector<double>& areas, const std::vector<signed char>& sides,
              int count)
{
    Sample out;
    const size_t n = points.size(), m = std::min(n, size_t(std::max(3, count)));
    out.points.reserve(m);
    for (size_t k = 0; k < m; ++k) {
        const size_t from = k * n / m, to = (k + 1) * n / m;
        out.points.push_back(points[from]);
        double area = 0;
        for (size_t i = from; i < to; ++i) area += areas[i];
        out.areas.push_back(area);
        out.sides.push_back(sides[from]);
    }
    return out;
}

// Sides when the caller gave none: the halves of the points across the
// closing direction, split through their middle across their widest spread.
std::vector<signed char> SplitSides(const std::vector<Vec3>& points, const Vec3& closing)
{
    Vec3 mean = Vec3::Zero();
    for (const Vec3& p : points) mean += p;
    mean /= double(std::max<size_t>(1, points.size()));
    Eigen::Matrix3d cov = Eigen::Matrix3d::Zero();
    for (const Vec3& p : points) {
        Vec3 d = p - mean;
        d -= closing * d.dot(closing);
        cov += d * d.transpose();
    }
    const Vec3 widest = Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(cov).eigenvectors().col(2);
    std::vector<signed char> sides;
    sides.reserve(points.size());
    for (const Vec3& p : points) sides.push_back((p - mean).dot(widest) >= 0 ? 1 : 0);
    return sides;
}

// What a fit shows (measured on the upper surface itself) and whether it
// holds.
struct Judgement
{
    int contacts = 0;
    double area = 0, share = 0;
    double sideShare[2] = {0, 0};
    double spread = 0;
    double deepest = 0;
    bool holds = false;
};

Judgement Judge(Solver& s, const Sample& sample, const Vec3& closing, const ZtPreciseBiteOptions& o)
{
    Judgement j;
    s.MeasureNear();
    // The two sides' teeth and contacts, and their middles across the arch.
    Vec3 contactAt[2] = {Vec3::Zero(), Vec3::Zero()}, teethAt[2] = {Vec3::Zero(), Vec3::Zero()};
    double teeth[2] = {0, 0}, side[2] = {0, 0}, total = 0;
    for (size_t i = 0; i < s.Size(); ++i) {
        const int k = sample.sides[i];
        const double a = sample.areas[i];
        Vec3 at = s.At(i);
        at -= closing * at.dot(closing);
        total += a;
        if (k == 0 || k == 1) {
            teeth[k] += a;
            teethAt[k] += a * at;
        }
        if (!s.Found(i)) continue;
        const double d = s.Distance(i);
        j.deepest = std::max(j.deepest, -d);
        if (std::fabs(d) >= o.contactGap) continue;
        ++j.contacts;
        j.area += a;
        if (k == 0 || k == 1) {
            side[k] += a;
            contactAt[k] += a * at;
        }
    }
    j.share = total > 0 ? j.area / total : 0;
    j.holds = j.share >= o.minContactShare;
    for (int k = 0; k < 2; ++k) {
        j.sideShare[k] = teeth[k] > 0 ? side[k] / teeth[k] : 0;
        if (teeth[k] > 0 && j.sideShare[k] < o.minSideShare) j.holds = false;
    }
    if (teeth[0] > 0 && teeth[1] > 0) {
        if (side[0] > 0 && side[1] > 0) j.spread = (contactAt[0] / side[0] - contactAt[1] / side[1]).norm();
        // Teeth that span little (a few front teeth picked) need less.
        const double span = (teethAt[0] / teeth[0] - teethAt[1] / teeth[1]).norm();
        if (j.spread < std::min(o.minSpread, 0.5 * span)) j.holds = false;
    }
    return j;
}

// A fit: where it ended and what it showed.
struct Fit
{
    Eigen::Matrix3d r = Eigen::Matrix3d::Identity();
    Vec3 t = Vec3::Zero();
    double score = -1;  // the coarse fit's nearness (ZtPreciseBiteOptions::searchScoreGap)
    Judgement judged;
    bool settled = false;
};

// Fits judged: those that hold first, then by their contact.
bool Better(const Fit& a, const Fit& b)
{
    if (a.settled != b.settled) return a.settled;
    if (a.judged.holds != b.judged.holds) return a.judged.holds;
    return a.judged.area > b.judged.area;
}

ZtMatrix ToMatrix(const Eigen::Matrix3d& r, const Vec3& t)
{
    ZtMatrix m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i][j] = r(i, j);
        m[i][3] = t(i);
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

ZtPreciseBiteResult Cancelled()
{
    ZtPreciseBiteResult r = Refuse(ZtOpStatus::Failed, "cancelled");
    r.reason = ZtBiteRefusal::Cancelled;
    return r;
}

bool ValidOptions(const ZtPreciseBiteOptions& o, size_t points)
{
    // Settings a caller chose: the work stays bounded and finite.
    auto count = [](int v, int most) { return v >= 0 && v <= most; };
    auto lengths = [](const std::vector<double>& v) {
        return v.size() <= 64 && std::all_of(v.begin(), v.end(), [](double x) { return x > 0 && std::isfinite(x); });
    };
    auto share = [](double v) { return v >= 0 && v <= 1; };
    return o.maxPoints >= 3 && count(o.stepsPerStage, 1000) && count(o.searchSteps, 1000) &&
           count(o.searchKeep, 64) && count(o.searchRings, 20) && count(o.searchPoints, 1'000'000) &&
           count(o.settlePoints, 1'000'000) && lengths(o.reaches) && lengths(o.searchReaches) &&
           lengths(o.middleReaches) && o.searchTurns.size() <= 64 &&
           std::all_of(o.searchTurns.begin(), o.searchTurns.end(), [](double t) { return std::isfinite(t); }) &&
           std::isfinite(o.searchShift) && std::fabs(o.searchShift) <= 100 && std::isfinite(o.fieldReach) &&
           o.searchScoreGap > 0 && o.searchScoreGap <= 10 &&
           o.penetrationWeight > 0 && std::isfinite(o.penetrationWeight) && o.contactGap > 0 && o.contactGap <= 10 &&
           share(o.minContactShare) && share(o.minSideShare) && o.minSpread >= 0 && o.minSpread <= 1000 &&
           ZtPoint(o.closing.x, o.closing.y, o.closing.z).IsFinite() &&
           (o.pointAreas.empty() || o.pointAreas.size() == points) &&
           (o.pointSides.empty() || o.pointSides.size() == points) &&
           std::all_of(o.pointAreas.begin(), o.pointAreas.end(), [](double a) { return a >= 0 && std::isfinite(a); });
}

// The starts of one pass of the search: shifts on the grid whose ring
// (the larger of the two steps' counts) lies in [from, to], each with every
// turn.
struct Start
{
    int i = 0, j = 0;
    double turn = 0;
};
std::vector<Start> Ring(int from, int to, const std::vector<double>& turns)
{
    std::vector<Start> starts;
    for (double turn : turns)
        for (int i = -to; i <= to; ++i)
            for (int j = -to; j <= to; ++j)
                if (std::max(std::abs(i), std::abs(j)) >= from) starts.push_back({i, j, turn});
    return starts;
}

// The same scan twice: as many vertices and faces, and the same distances
// between vertices spread over them (a rigid move keeps them).
bool SameScan(const ZtMesh& a, const ZtMesh& b)
{
    if (a.GetVertexCount() != b.GetVertexCount() || a.GetFaceCount() != b.GetFaceCount() || a.GetVertexCount() < 2)
        return false;
    const int n = a.GetVertexCount();
    for (int k = 0; k < 32; ++k) {
        const int i = int((long long)k * 7919 % n), j = int(((long long)k * 104729 + n / 2) % n);
        const double da = a.GetPos(i).DistanceToPoint(a.GetPos(j)), db = b.GetPos(i).DistanceToPoint(b.GetPos(j));
        if (std::fabs(da - db) > 1e-5 * (1 + da)) return false;
    }
    return true;
}

}  // namespace

bool ZtRefuseBiteBeforeSearch(const ZtJawSurface& upper, const ZtMatrix& upperPlace,
                              const std::vector<ZtPoint>& lowerPoints, const std::vector<double>& areas,
                              const ZtVector& closingWorld, const ZtMesh* lowerJaw, ZtPreciseBiteResult& out)
{
    const auto refuse = [&](ZtBiteRefusal why, const std::string& text) {
        out = ZtPreciseBiteResult();
        out.status = ZtOpStatus::Failed;
        out.refused = true;
        out.reason = why;
        out.log = "precise bite refused: " + text;
        return true;
    };
    ZtMatrix worldToUpper = upperPlace;
    if (lowerPoints.empty() || !worldToUpper.Inverse()) return false;
    Vec3 closing = E(worldToUpper * closingWorld);
    if (!(closing.norm() > 1e-12)) return false;
    closing.normalize();
    std::vector<Vec3> points;
    points.reserve(lowerPoints.size());
    for (const ZtPoint& p : lowerPoints) points.push_back(E(worldToUpper * p));
    double total = 0;
    Vec3 centre = Vec3::Zero();
    for (size_t i = 0; i < points.size(); ++i) {
        const double a = areas.empty() ? 1.0 : areas[i];
        centre += a * points[i];
        total += a;
    }
    if (!(total > 0)) return refuse(ZtBiteRefusal::Sliver, "the lower teeth have no surface");
    centre /= total;
    // A sliver: too little surface, or too narrow across the arch.
    Eigen::Matrix3d cov = Eigen::Matrix3d::Zero();
    for (size_t i = 0; i < points.size(); ++i) {
        Vec3 d = points[i] - centre;
        d -= closing * d.dot(closing);
        cov += (areas.empty() ? 1.0 : areas[i]) * d * d.transpose();
    }
    const Eigen::Vector3d spread = Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(cov / total).eigenvalues();
    const double narrow = 2 * std::sqrt(std::max(0.0, spread(1)));
    if ((!areas.empty() && total < 1.0) || narrow < 1.0) {
        std::ostringstream why;
        why.precision(2);
        why << std::fixed << "the lower teeth are a sliver (" << narrow << " mm across the arch";
        if (!areas.empty()) why << ", " << total << " mm² of surface";
        why << ")";
        return refuse(ZtBiteRefusal::Sliver, why.str());
    }
    // Farther apart than a jaw is long.
    const ZtBBox box = upper.GetMesh().GetBBox();
    ZtBBox lowerBox;
    for (const Vec3& p : points) lowerBox.Add(P(p));
    const double length = std::max(box.Diagonal(), lowerBox.Diagonal());
    const double apart =
        (E(box.Center()) - E(lowerBox.Center())).norm() - 0.5 * (box.Diagonal() + lowerBox.Diagonal());
    if (apart > length) {
        std::ostringstream why;
        why.precision(0);
        why << std::fixed << "the jaws are " << apart << " mm apart, farther than a jaw is long (" << length << " mm)";
        return refuse(ZtBiteRefusal::TooFarApart, why.str());
    }
    // Two identical jaws: the same scan, or the lower teeth on the upper
    // surface itself.
    bool same = lowerJaw && SameScan(upper.GetMesh(), *lowerJaw);
    if (!same) {
        int on = 0;
        const size_t n = points.size(), m = std::min<size_t>(n, 64);
        for (size_t k = 0; k < m; ++k) {
            ZtJawSurface::Hit hit;
            double reach = 0;
            if (upper.Nearest(P(points[k * n / m]), 1e-3, hit, -1, &reach) || reach < 1e-4) ++on;
        }
        same = m > 0 && size_t(on) * 10 >= m * 9;
    }
    if (same) return refuse(ZtBiteRefusal::SameSurface, "the lower jaw is the upper jaw's own scan: two identical jaws");
    return false;
}

ZtPreciseBiteResult ZtPreciseBite(const ZtJawSurface& upper, const std::vector<ZtPoint>& lowerPoints,
                                  const ZtPreciseBiteOptions& options)
{
    if (!upper.IsBuilt() || upper.GetMesh().GetFaceCount() == 0)
        return Refuse(ZtOpStatus::InvalidInput, "the upper jaw has no surface");
    if (lowerPoints.empty()) return Refuse(ZtOpStatus::InvalidInput, "no point of the lower teeth");
    if (!ValidOptions(options, lowerPoints.size())) return Refuse(ZtOpStatus::InvalidInput, "settings out of range");
    for (const ZtPoint& p : lowerPoints)
        if (!p.IsFinite()) return Refuse(ZtOpStatus::InvalidInput, "a point of the lower teeth is not finite");
    {
        ZtPreciseBiteResult refused;
        if (ZtRefuseBiteBeforeSearch(upper, options.upperPlace, lowerPoints, options.pointAreas, options.closing,
                                     options.lowerJaw, refused))
            return refused;
    }
    ZtMatrix worldToUpper = options.upperPlace;
    if (!worldToUpper.Inverse()) return Refuse(ZtOpStatus::InvalidInput, "the upper jaw's placement is singular");
    Vec3 closing = E(worldToUpper * options.closing);
    if (!(closing.norm() > 1e-12) || !closing.allFinite())
        return Refuse(ZtOpStatus::InvalidInput, "no closing direction");
    closing.normalize();
    auto stopped = [&] { return ZtCancelled(options.cancelled); };

    // Every point in the upper surface's coordinates, with its area and side.
    std::vector<Vec3> all;
    all.reserve(lowerPoints.size());
    for (const ZtPoint& p : lowerPoints) all.push_back(E(worldToUpper * p));
    const std::vector<double> areas = options.pointAreas.empty() ? std::vector<double>(all.size(), 1.0) : options.pointAreas;
    std::vector<signed char> sides = options.pointSides;
    if (sides.empty() || std::none_of(sides.begin(), sides.end(), [](signed char s) { return s == 0 || s == 1; }))
        sides = SplitSides(all, closing);
    const Sample used = Spread(all, areas, sides, options.maxPoints);
    const Sample middle = Spread(all, areas, sides, options.settlePoints);
    const Sample sample = Spread(all, areas, sides, options.searchPoints);

    // 1. Closed as the points stand.
    Solver probe(upper, sample.points, closing, options);
    double ignored = 0;
    const bool closed = probe.Close(ignored);
    if (stopped()) return Cancelled();
    if (!closed) return Refuse(ZtOpStatus::Failed, "the lower teeth never came near the upper jaw");
    const Eigen::Matrix3d r0 = probe.Rotation();
    const Vec3 t0 = probe.Translation();
    const Vec3 centre = probe.Centre();
    const Vec3 u = closing.unitOrthogonal(), v = closing.cross(u);
    // A start is the closed probe moved by a shift and a turn: no point of
    // it lies deeper in the upper jaw than the longest such move of a ring.
    double widest = 0, turnReach = 0;
    for (double turn : options.searchTurns) widest = std::max(widest, std::fabs(turn) * M_PI / 180.0);
    for (const Vec3& q : sample.points) {
        const Vec3 p = r0 * q + t0 - centre;
        turnReach = std::max(turnReach, (p - closing * p.dot(closing)).norm() * 2 * std::sin(widest / 2));
    }
    if (stopped()) return Cancelled();
    upper.Field();  // made once here rather than by the first fit while the others wait

    // The sample's extremes tell two fits apart: where they put them.
    size_t ends[3] = {0, 0, 0};
    for (size_t k = 0; k < sample.points.size(); ++k) {
        const Vec3& p = sample.points[k];
        if (p.dot(u) < sample.points[ends[0]].dot(u)) ends[0] = k;
        if (p.dot(u) > sample.points[ends[1]].dot(u)) ends[1] = k;
        if (p.dot(v) > sample.points[ends[2]].dot(v)) ends[2] = k;
    }
    auto apart = [&](const Fit& a, const Fit& b) {
        double most = 0;
        for (size_t e : ends)
            most = std::max(most, ((a.r - b.r) * sample.points[e] + a.t - b.t).norm());
        return most;
    };

    Fit best;
    int fits = 0, iterations = 0;
    const int rings = std::max(1, options.searchRings);
    for (int ring = 1; ring <= rings; ++ring) {
        if (stopped()) return Cancelled();
        // 2. The ring's coarse fits (the first pass takes the middle too).
        const std::vector<Start> starts = Ring(ring == 1 ? 0 : ring, ring, options.searchTurns);
        const double startNear = options.searchShift * ring * std::sqrt(2.0) + turnReach;
        std::vector<Fit> coarseFits(starts.size());
        std::atomic<int> steps{0};
        ztops::ParallelFor(
            int(starts.size()),
            [&](int k) {
                if (stopped()) return;
                const Start& st = starts[size_t(k)];
                const Eigen::Matrix3d q = Eigen::AngleAxisd(st.turn * M_PI / 180.0, closing).toRotationMatrix();
                // x' = q (r0 x + t0 - centre) + centre + shift
                Solver s(upper, sample.points, closing, options);
                s.SetStart(q * r0, q * (t0 - centre) + centre + options.searchShift * (st.i * u + st.j * v));
                double moved = 0;
                if (!s.CloseNear(moved, startNear)) return;
                s.Settle(options.searchReaches, options.searchSteps, options.fieldReach);
                s.MeasureNear();
                double score = 0;
                const double band = options.searchScoreGap;
                for (size_t i = 0; i < s.Size(); ++i)
                    if (s.Found(i) && std::fabs(s.Distance(i)) < band)
                        score += sample.areas[i] * (1 - std::fabs(s.Distance(i)) / band);
                coarseFits[size_t(k)] = {s.Rotation(), s.Translation(), score, {}, false};
                steps += s.Iterations();
            },
            1);
        if (stopped()) return Cancelled();
        fits += int(starts.size());
        iterations += steps;
        // The best few that end apart (many starts end in the same place)
        // settle on more of the points (a sample touches at too few to tell
        // neighbouring fits apart), side by side.
        std::stable_sort(coarseFits.begin(), coarseFits.end(),
                         [](const Fit& a, const Fit& b) { return a.score > b.score; });
        std::vector<Fit> kept;
        for (const Fit& f : coarseFits) {
            if (f.score < 0 || int(kept.size()) >= std::max(1, options.searchKeep)) break;
            if (std::all_of(kept.begin(), kept.end(), [&](const Fit& g) { return apart(f, g) > 0.25; }))
                kept.push_back(f);
        }
        std::vector<int> middleSteps(kept.size(), 0);
        ztops::ParallelFor(
            int(kept.size()),
            [&](int k) {
                Fit& f = kept[size_t(k)];
                Solver s(upper, middle.points, closing, options);
                s.SetStart(f.r, f.t);
                double moved = 0;
                if (!s.Close(moved, kTouchingNear)) return;
                s.Settle(options.middleReaches, options.stepsPerStage, options.fieldReach);
                f.r = s.Rotation();
                f.t = s.Translation();
                f.judged = Judge(s, middle, closing, options);
                f.settled = true;
                middleSteps[size_t(k)] = s.Iterations();
            },
            1);
        for (int n : middleSteps) iterations += n;
        std::stable_sort(kept.begin(), kept.end(), Better);
        // 3. Those that hold, the most contact first, settle on all the points.
        for (const Fit& f : kept) {
            if (Better(f, best)) best = f;
            if (!f.judged.holds) continue;
            if (stopped()) return Cancelled();
            Solver s(upper, used.points, closing, options);
            s.SetStart(f.r, f.t);
            double moved = 0;
            if (!s.Close(moved, kTouchingNear)) continue;
            s.Settle(options.reaches, options.stepsPerStage, options.fieldReach);
            iterations += s.Iterations();
            const Judgement j = Judge(s, used, closing, options);
            const Fit last{s.Rotation(), s.Translation(), f.score, j, true};
            if (Better(last, best)) best = last;
            if (!j.holds) continue;
            ZtPreciseBiteResult r;
            r.pointsUsed = int(used.points.size());
            r.contacts = j.contacts;
            r.contactShare = j.share;
            r.sideShare[0] = j.sideShare[0];
            r.sideShare[1] = j.sideShare[1];
            r.contactArea = j.area;
            r.spread = j.spread;
            r.maxPenetration = j.deepest;
            r.closingDistance = moved;
            r.iterations = iterations;
            r.fits = fits;
            // In the world: place * T * place^-1.
            r.correction = options.upperPlace * ToMatrix(s.Rotation(), s.Translation()) * worldToUpper;
            for (int a = 0; a < 4; ++a)
                for (int b = 0; b < 4; ++b)
                    if (!std::isfinite(r.correction.At(a, b)))
                        return Refuse(ZtOpStatus::Failed, "the jaws are too far apart to measure");
            std::ostringstream log;
            log.precision(3);
            log << std::fixed << "precise bite: " << r.pointsUsed << " points, " << fits << " fits, " << r.iterations
                << " settling steps, contact " << 100 * r.contactShare << "% of the teeth (" << 100 * r.sideShare[0]
                << "% and " << 100 * r.sideShare[1] << "% of the sides, " << r.spread << " mm apart), "
                << r.contacts << " points, deepest " << r.maxPenetration << " mm";
            r.log = log.str();
            return r;
        }
    }
    // 4. Nothing held: the jaws stay as they were.
    ZtPreciseBiteResult r = Refuse(ZtOpStatus::Failed, "");
    r.refused = best.settled;
    r.fits = fits;
    r.iterations = iterations;
    r.pointsUsed = int(used.points.size());
    r.contacts = best.judged.contacts;
    r.contactShare = best.judged.share;
    r.sideShare[0] = best.judged.sideShare[0];
    r.sideShare[1] = best.judged.sideShare[1];
    r.contactArea = best.judged.area;
    r.spread = best.judged.spread;
    // What failed: a side short of contact (the one with less), or the whole.
    r.reason = best.settled ? ZtBiteRefusal::TooLittle : ZtBiteRefusal::NoContact;
    const int thinner = r.sideShare[0] <= r.sideShare[1] ? 0 : 1;
    if (best.settled && r.sideShare[thinner] < options.minSideShare) {
        r.reason = ZtBiteRefusal::SideOpen;
        r.openSide = thinner;
    }
    std::ostringstream log;
    log.precision(3);
    log << std::fixed << "precise bite refused: of " << fits << " fits the best touches " << 100 * r.contactShare
        << "% of the teeth (" << 100 * r.sideShare[0] << "% and " << 100 * r.sideShare[1] << "% of the sides, "
        << r.spread << " mm apart); a bite needs " << 100 * options.minContactShare << "%, "
        << 100 * options.minSideShare << "% of each side and " << options.minSpread << " mm";
    if (!best.settled) log.str("precise bite: the lower teeth never came near the upper jaw");
    r.log = log.str();
    return r;
}
