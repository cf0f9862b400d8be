#include "ZtIntercuspBite.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <unordered_set>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <sstream>

#include <Eigen/Dense>
#include <Eigen/Geometry>

namespace {

using Vec3 = Eigen::Vector3d;
using Mat3 = Eigen::Matrix3d;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDeg = M_PI / 180.0;

Vec3 E(const ZtPoint& p) { return {p.x, p.y, p.z}; }
Vec3 E(const ZtVector& v) { return {v.x, v.y, v.z}; }
ZtPoint P(const Vec3& v) { return {v.x(), v.y(), v.z()}; }

// The directions of the bite in the upper jaw's coordinates: u and v across
// the closing direction, c along it (towards the upper jaw).
struct Basis
{
    Vec3 u, v, c;
    Mat3 rows;  // u, v, c as rows: a point's (across, across, height)
    explicit Basis(const Vec3& closing) : c(closing)
    {
        u = c.unitOrthogonal();
        v = c.cross(u);
        rows.row(0) = u;
        rows.row(1) = v;
        rows.row(2) = c;
    }
};

// A rigid move of the lower points (upper jaw's coordinates): x' = r x + t.
struct Pose
{
    Mat3 r = Mat3::Identity();
    Vec3 t = Vec3::Zero();
    Vec3 operator()(const Vec3& x) const { return r * x + t; }
};

// A jaw seen along the closing direction: per node of a grid across it, the
// lowest surface there (the upper jaw) or the highest (the lower teeth), each
// triangle's own height at the node.
class HeightMap
{
public:
    void Init(double a0, double b0, int na, int nb, double cell, bool lowest)
    {
        m_a0 = a0;
        m_b0 = b0;
        m_na = std::max(1, na);
        m_nb = std::max(1, nb);
        m_cell = cell;
        m_lowest = lowest;
        m_h.assign(size_t(m_na) * size_t(m_nb), lowest ? kInfF : -kInfF);
        m_tag.assign(m_h.size(), -1);
    }

    // A triangle in map coordinates (across, across, height).
    void AddTriangle(const Vec3& p, const Vec3& q, const Vec3& r, signed char tag)
    {
        const double det = (q.x() - p.x()) * (r.y() - p.y()) - (q.y() - p.y()) * (r.x() - p.x());
        if (!(std::fabs(det) > 1e-14)) return;  // seen edge-on: its neighbours give the heights
        // A wall nearly along the closing direction (an incisor's face) is
        // no surface the other jaw closes onto: where jaws overlap in depth
        // (an overbite) it would stand over the other jaw's teeth.
        if (std::fabs(det) < kSteep * (q - p).cross(r - p).norm()) return;
        const double loA = std::min({p.x(), q.x(), r.x()}), hiA = std::max({p.x(), q.x(), r.x()});
        const double loB = std::min({p.y(), q.y(), r.y()}), hiB = std::max({p.y(), q.y(), r.y()});
        const int i0 = std::max(0, int(std::ceil((loA - m_a0) / m_cell - 1e-9)));
        const int i1 = std::min(m_na - 1, int(std::floor((hiA - m_a0) / m_cell + 1e-9)));
        const int j0 = std::max(0, int(std::ceil((loB - m_b0) / m_cell - 1e-9)));
        const int j1 = std::min(m_nb - 1, int(std::floor((hiB - m_b0) / m_cell + 1e-9)));
        if (i0 > i1 || j0 > j1) return;
        const double inv = 1.0 / det;
        constexpr double kIn = -1e-9;
        for (int j = j0; j <= j1; ++j) {
            const double b = m_b0 + j * m_cell;
            for (int i = i0; i <= i1; ++i) {
                const double a = m_a0 + i * m_cell;
                const double w1 = ((a - p.x()) * (r.y() - p.y()) - (b - p.y()) * (r.x() - p.x())) * inv;
                const double w2 = ((q.x() - p.x()) * (b - p.y()) - (q.y() - p.y()) * (a - p.x())) * inv;
                const double w0 = 1 - w1 - w2;
                if (w0 < kIn || w1 < kIn || w2 < kIn) continue;
                const float h = float(w0 * p.z() + w1 * q.z() + w2 * r.z());
                float& at = m_h[size_t(j) * size_t(m_na) + size_t(i)];
                if (m_lowest ? h < at : h > at) {
                    at = h;
                    m_tag[size_t(j) * size_t(m_na) + size_t(i)] = tag;
                }
            }
        }
    }
    // A point standing alone: its nearest node.
    void AddPoint(const Vec3& p, signed char tag)
    {
        const int i = int(std::lround((p.x() - m_a0) / m_cell)), j = int(std::lround((p.y() - m_b0) / m_cell));
        if (i < 0 || j < 0 || i >= m_na || j >= m_nb) return;
        float& at = m_h[size_t(j) * size_t(m_na) + size_t(i)];
        const float h = float(p.z());
        if (m_lowest ? h < at : h > at) {
            at = h;
            m_tag[size_t(j) * size_t(m_na) + size_t(i)] = tag;
        }
    }

    // The height at (a, b), bilinear between the four nodes around it, with
    // its slope; where a node has none, the nearest surface of those that
    // have (the lowest of an upper map, the highest of a lower one), level.
    // False where no node around has a height.
    bool Height(double a, double b, double& h, double& ga, double& gb) const
    {
        const double fa = (a - m_a0) / m_cell, fb = (b - m_b0) / m_cell;
        if (!(fa >= 0) || !(fb >= 0)) return false;
        const int i = int(fa), j = int(fb);
        if (i + 1 >= m_na || j + 1 >= m_nb) return false;
        const double ta = fa - i, tb = fb - j;
        const size_t k = size_t(j) * size_t(m_na) + size_t(i);
        const float h00 = m_h[k], h10 = m_h[k + 1], h01 = m_h[k + size_t(m_na)], h11 = m_h[k + size_t(m_na) + 1];
        if (std::isfinite(h00) && std::isfinite(h10) && std::isfinite(h01) && std::isfinite(h11)) {
            const double x0 = h00 + (h10 - h00) * ta, x1 = h01 + (h11 - h01) * ta;
            h = x0 + (x1 - x0) * tb;
            ga = ((h10 - h00) * (1 - tb) + (h11 - h01) * tb) / m_cell;
            gb = (x1 - x0) / m_cell;
            return true;
        }
        float best = m_lowest ? kInfF : -kInfF;
        for (float x : {h00, h10, h01, h11})
            if (std::isfinite(x)) best = m_lowest ? std::min(best, x) : std::max(best, x);
        if (!std::isfinite(best)) return false;
        h = best;
        ga = gb = 0;
        return true;
    }

    int Nodes() const { return m_na * m_nb; }
    double Cell() const { return m_cell; }
    // Every node with a height: its place (across, across, height) and tag.
    template <class F>
    void ForEachNode(F f) const
    {
        for (int j = 0; j < m_nb; ++j)
            for (int i = 0; i < m_na; ++i) {
                const float h = m_h[size_t(j) * size_t(m_na) + size_t(i)];
                if (std::isfinite(h)) f(Vec3(m_a0 + i * m_cell, m_b0 + j * m_cell, h), m_tag[size_t(j) * size_t(m_na) + size_t(i)]);
            }
    }

private:
    static constexpr float kInfF = std::numeric_limits<float>::infinity();
    static constexpr double kSteep = 0.2;
    double m_a0 = 0, m_b0 = 0, m_cell = 1;
    int m_na = 1, m_nb = 1;
    bool m_lowest = true;
    std::vector<float> m_h;
    std::vector<signed char> m_tag;
};

// The most nodes a map may have: a larger one is made at a coarser cell.
constexpr double kMostNodes = 6e6;

// The lower teeth sampled by a height map: the highest surface at each node,
// as points of the lower jaw where it stood at the start (upper jaw's
// coordinates), highest first, each standing for a cell's area.
struct Samples
{
    std::vector<Vec3> points;
    std::vector<signed char> sides;
    double area = 0;  // of one cell
};

// What every step shares.
struct Bite
{
    Bite(const ZtJawSurface& upper, const ZtIntercuspBiteOptions& opt, const Vec3& closing)
        : upper(upper), opt(opt), basis(closing)
    {
    }
    const ZtJawSurface& upper;
    const ZtIntercuspBiteOptions& opt;
    Basis basis;
    std::vector<Vec3> points;  // the lower teeth's vertices at the start (upper's coordinates)
    std::vector<double> areas;
    std::vector<signed char> sides;
    std::vector<ZtTriangle> faces;
    Vec3 centre = Vec3::Zero();  // of the teeth's surface, at the start
    double radius = 0;           // of the points about it
    double edge = 1;             // the teeth's mean edge
    Vec3 left = Vec3::Zero(), front = Vec3::Zero();  // across the arch (unit; zero when not known)
    ZtMatrix worldToUpper;
    bool Stopped() const { return ZtCancelled(opt.cancelled); }

    // Across the closing direction at the start, with the reach of a search
    // around it (mm).
    void Extent(double& loA, double& hiA, double& loB, double& hiB, const Pose& pose) const
    {
        loA = loB = kInf;
        hiA = hiB = -kInf;
        for (const Vec3& p : points) {
            const Vec3 q = basis.rows * pose(p);
            loA = std::min(loA, q.x());
            hiA = std::max(hiA, q.x());
            loB = std::min(loB, q.y());
            hiB = std::max(hiB, q.y());
        }
    }

    // The lower teeth's height map with the lower jaw moved by `pose`.
    HeightMap LowerMap(const Pose& pose, double cell) const
    {
        double loA, hiA, loB, hiB;
        Extent(loA, hiA, loB, hiB, pose);
        while ((hiA - loA) / cell * (hiB - loB) / cell > kMostNodes) cell *= 2;
        HeightMap map;
        const double a0 = std::floor(loA / cell) * cell, b0 = std::floor(loB / cell) * cell;
        map.Init(a0, b0, int((hiA - a0) / cell) + 2, int((hiB - b0) / cell) + 2, cell, false);
        std::vector<Vec3> moved(points.size());
        for (size_t i = 0; i < points.size(); ++i) moved[i] = basis.rows * pose(points[i]);
        if (faces.empty()) {
            for (size_t i = 0; i < moved.size(); ++i) map.AddPoint(moved[i], sides[i]);
        } else {
            for (const ZtTriangle& f : faces)
                map.AddTriangle(moved[size_t(f[0])], moved[size_t(f[1])], moved[size_t(f[2])], sides[size_t(f[0])]);
        }
        return map;
    }

    // The samples of that map, where the lower jaw stood at the start.
    Samples Sample(const Pose& pose, double cell) const
    {
        const HeightMap map = LowerMap(pose, cell);
        cell = map.Cell();
        Samples s;
        s.area = cell * cell;
        std::vector<std::pair<double, size_t>> order;
        std::vector<Vec3> at;
        const Mat3 back = pose.r.transpose();
        map.ForEachNode([&](const Vec3& n, signed char tag) {
            order.emplace_back(-n.z(), at.size());
            at.push_back(back * (basis.rows.transpose() * n - pose.t));
            s.sides.push_back(tag);
        });
        std::sort(order.begin(), order.end());
        std::vector<signed char> sides(s.sides.size());
        s.points.reserve(at.size());
        for (size_t k = 0; k < order.size(); ++k) {
            s.points.push_back(at[order[k].second]);
            sides[k] = s.sides[order[k].second];
        }
        s.sides = std::move(sides);
        return s;
    }

    // The upper jaw's height map over the lower teeth moved by `pose`, out to
    // `reach` mm around them.
    HeightMap UpperMap(const Pose& pose, double cell, double reach) const
    {
        double loA, hiA, loB, hiB;
        Extent(loA, hiA, loB, hiB, pose);
        loA -= reach;
        loB -= reach;
        hiA += reach;
        hiB += reach;
        while ((hiA - loA) / cell * (hiB - loB) / cell > kMostNodes) cell *= 2;
        HeightMap map;
        const double a0 = std::floor(loA / cell) * cell, b0 = std::floor(loB / cell) * cell;
        map.Init(a0, b0, int((hiA - a0) / cell) + 2, int((hiB - b0) / cell) + 2, cell, true);
        const ZtMesh& mesh = upper.GetMesh();
        std::vector<Vec3> at(size_t(mesh.GetVertexCount()));
        for (int i = 0; i < mesh.GetVertexCount(); ++i) at[size_t(i)] = basis.rows * E(mesh.GetPos(i));
        for (int f = 0; f < mesh.GetFaceCount(); ++f) {
            const ZtTriangle& t = mesh.GetFaceVtx(f);
            map.AddTriangle(at[size_t(t[0])], at[size_t(t[1])], at[size_t(t[2])], 0);
        }
        return map;
    }

    // The least gap along the closing direction between the upper map and
    // the samples moved by `pose`: how far they close until they first
    // touch (negative: they are inside). Stops once below `floor` (the
    // answer is then the least so far, at most the true one plus nothing);
    // infinite when no sample is under the upper jaw.
    double LeastGap(const HeightMap& map, const Samples& s, const Pose& pose, double floor = -kInf) const
    {
        double least = kInf;
        ForEachGap(map, s, pose, [&](double gap) {
            if (!std::isnan(gap)) least = std::min(least, gap);
            return least >= floor;
        });
        return least;
    }

    // The mean gap between the samples moved by `pose` and the upper map,
    // each counted up to `cap`: how closely the teeth face each other.
    double MeanGap(const HeightMap& map, const Samples& s, const Pose& pose, double cap) const
    {
        double sum = 0;
        ForEachGap(map, s, pose, [&](double gap) {
            sum += std::isnan(gap) ? cap : std::clamp(gap, 0.0, cap);
            return true;
        });
        return s.points.empty() ? cap : sum / double(s.points.size());
    }

    // The area of the samples within `band` of the upper map, each counted
    // less the farther it is: how much of the teeth nearly touches.
    double Closeness(const HeightMap& map, const Samples& s, const Pose& pose, double band) const
    {
        double sum = 0;
        ForEachGap(map, s, pose, [&](double gap) {
            if (!std::isnan(gap)) sum += std::max(0.0, 1 - std::max(0.0, gap) / band);
            return true;
        });
        return sum * s.area;
    }

    // Every sample's gap along the closing direction to the upper map with
    // the samples moved by `pose` (NaN: no upper surface over it), in the
    // samples' order, while `f` answers true.
    template <class F>
    void ForEachGap(const HeightMap& map, const Samples& s, const Pose& pose, F f) const
    {
        const Mat3 m = basis.rows * pose.r;
        const Vec3 off = basis.rows * pose.t;
        for (const Vec3& p : s.points) {
            const Vec3 q = m * p + off;
            double h, ga, gb;
            if (!f(map.Height(q.x(), q.y(), h, ga, gb) ? h - q.z() : std::nan(""))) return;
        }
    }

    // How high the lower teeth's centre stands along the closing direction.
    double Height(const Pose& pose) const { return basis.c.dot(pose(centre)); }
};

// The lower jaw pressed towards the upper one at its teeth's centre comes to
// rest on the upper map: Gauss-Newton on the six rigid parameters of the
// energy  -F h(centre) + k/2 sum over samples inside the upper jaw of their
// depth² (a cell's area each). k is such that a single sample carrying the
// whole force sinks half a cell: many in contact sink far less. Steps are
// kept within a trust region that shrinks when the energy grows. The pose is
// then closed on the map (no sample inside). Gives the steps made.
// One step of a rest under contact forces: the lower jaw pressed at its
// teeth's centre `o` along the closing direction with a unit force, every
// contact (a point `gap` deep inside the other jaw, gap < 0, whose gap grows
// by grow . v when the lower jaw's point there moves by v) pushing it back
// with stiffness w. The step is the energy's Gauss-Newton step within a
// trust region (a turn `w` about `o` and a shift `t`).
struct RestStep
{
    RestStep(const Vec3& closing, const Vec3& centre) : o(centre), energy(-closing.dot(centre))
    {
        grad.tail<3>() = -closing;
    }
    void Contact(const Vec3& at, const Vec3& grow, double gap, double w)
    {
        Eigen::Matrix<double, 6, 1> j;
        j.head<3>() = (at - o).cross(grow);
        j.tail<3>() = grow;
        hess.noalias() += w * j * j.transpose();
        grad.noalias() += w * gap * j;
        energy += 0.5 * w * gap * gap;
    }
    // False when the step is not finite. Without contact a step is the
    // trust region's (the force over the damping).
    bool Solve(double radius, double trustR, double trustT, Vec3& w, Vec3& t)
    {
        Eigen::Matrix<double, 6, 6> h = hess;
        h.topLeftCorner<3, 3>().diagonal().array() += radius / trustR;
        h.bottomRightCorner<3, 3>().diagonal().array() += 1.0 / trustT;
        const Eigen::Matrix<double, 6, 1> x = h.ldlt().solve(-grad);
        if (!x.allFinite()) return false;
        w = x.head<3>();
        t = x.tail<3>();
        if (w.norm() > trustR) w *= trustR / w.norm();
        if (t.norm() > trustT) t *= trustT / t.norm();
        return true;
    }
    // The pose moved by the step (turned about `o`).
    Pose Moved(const Pose& pose, const Vec3& w, const Vec3& t) const
    {
        const Mat3 turn =
            w.norm() > 0 ? Eigen::AngleAxisd(w.norm(), w.normalized()).toRotationMatrix() : Mat3::Identity();
        Pose next;
        next.r = turn * pose.r;
        next.t = turn * (pose.t - o) + o + t;
        return next;
    }
    Vec3 o;
    double energy;
    Eigen::Matrix<double, 6, 6> hess = Eigen::Matrix<double, 6, 6>::Zero();
    Eigen::Matrix<double, 6, 1> grad = Eigen::Matrix<double, 6, 1>::Zero();
};

// The trust region of a rest: a step after which the energy grew is taken
// back, and the region halves.
struct Trust
{
    Trust(double shift, double turn, const Pose& pose) : shift(shift), turn(turn), last(pose) {}
    // False when the pose was taken back; `stop` when the region vanished.
    bool Accept(double energy, Pose& pose, bool& stop)
    {
        stop = false;
        if (energy > lastEnergy + 1e-12 * std::fabs(lastEnergy) + 1e-12) {
            pose = last;
            shift *= 0.5;
            turn *= 0.5;
            stop = shift < 1e-6;
            return false;
        }
        lastEnergy = energy;
        last = pose;
        return true;
    }
    double shift, turn;
    double lastEnergy = kInf;
    Pose last;
};

// How far a settle may take the lower jaw from where it began: across the
// closing direction, about it, and tilted off it. A settle finds the rest of
// one place; the search chooses among places.
struct Leash
{
    double across = 1.0, turn = 3.0 * kDeg, tilt = 12.0 * kDeg;
    // False: the jaw only tilts and closes (no shift across, no turn about
    // the closing direction).
    bool lateral = true;
};

bool Within(const Bite& b, const Pose& from, const Pose& to, const Leash& leash)
{
    const Vec3 move = to(b.centre) - from(b.centre);
    const Vec3 across = move - b.basis.c * move.dot(b.basis.c);
    const Mat3 rel = to.r * from.r.transpose();
    const Vec3 c = rel * b.basis.c;
    const double tilt = std::acos(std::clamp(c.dot(b.basis.c), -1.0, 1.0));
    const Vec3 u = rel * b.basis.u;
    const double turn = std::fabs(std::atan2(u.dot(b.basis.v), u.dot(b.basis.u)));
    return across.norm() <= leash.across && tilt <= leash.tilt && turn <= leash.turn;
}

int Settle(const Bite& b, const HeightMap& map, const Samples& s, Pose& pose, double cell, int most,
           const Leash& leash = {})
{
    const Basis& B = b.basis;
    const Pose began = pose;
    // A single sample carrying the whole (unit) force sinks half a cell.
    const double k = 2.0 / (cell * cell * cell * s.area);
    const double band = std::max(1.0, 8 * cell);
    std::vector<size_t> near;
    double moved = kInf;  // how far any sample may have moved since the near ones were chosen
    Trust trust(std::max(0.5, 4 * cell), 2.0 * kDeg, pose);
    int steps = 0;
    for (; steps < most; ++steps) {
        if (b.Stopped()) break;
        const Mat3 m = B.rows * pose.r;
        const Vec3 off = B.rows * pose.t;
        if (moved > 0.5 * band) {
            near.clear();
            for (size_t i = 0; i < s.points.size(); ++i) {
                const Vec3 q = m * s.points[i] + off;
                double h, ga, gb;
                if (b.upper.IsBuilt() && map.Height(q.x(), q.y(), h, ga, gb) && h - q.z() < band) near.push_back(i);
            }
            moved = 0;
        }
        RestStep step(B.c, pose(b.centre));
        for (size_t i : near) {
            const Vec3 q = m * s.points[i] + off;
            double h, ga, gb;
            if (!map.Height(q.x(), q.y(), h, ga, gb)) continue;
            const double gap = h - q.z();
            // How the gap grows with the sample's move.
            if (gap < 0) step.Contact(B.rows.transpose() * q, ga * B.u + gb * B.v - B.c, gap, k * s.area);
        }
        bool stop = false;
        if (!trust.Accept(step.energy, pose, stop)) {
            // The last step went too far: back, and smaller.
            moved = kInf;
            if (stop) break;
            continue;
        }
        Vec3 w, t;
        if (!step.Solve(b.radius, trust.turn, trust.shift, w, t)) break;
        if (!leash.lateral) {
            w -= B.c * w.dot(B.c);
            t = B.c * t.dot(B.c);
        }
        Pose next;
        for (int half = 0; half < 12; ++half, w *= 0.5, t *= 0.5) {
            next = step.Moved(pose, w, t);
            if (Within(b, began, next, leash)) break;
        }
        if (!Within(b, began, next, leash)) break;
        pose = next;
        const double length = w.norm() * b.radius + t.norm();
        moved += length;
        if (length < 1e-6) break;
    }
    // Closed on the map: touching, nothing inside.
    const double gap = b.LeastGap(map, s, pose);
    if (std::isfinite(gap)) pose.t += gap * B.c;
    return steps;
}

// A place found: the pose and how high the lower teeth's centre stands there.
struct Candidate
{
    Pose pose;
    double height = -kInf;
    double gap = kInf;  // the mean gap of the teeth there (Bite::MeanGap): the less, the better the bite
    double near = 0;    // the area of teeth nearly touching there (Bite::Closeness): the more, the better
    bool fromStart = false;
};

// The cap of a sample's gap in the mean that ranks the places (mm): teeth
// that face nothing within it count as far as any.
constexpr double kGapCap = 2.0;
// How near the upper jaw a sample counts as nearly touching (mm): its share
// falls from 1 at contact to 0 at this gap.
constexpr double kNear = 0.3;

// The closed pose's mean gap (Bite::MeanGap after Bite::LeastGap); the
// pose closed.
double ClosedGap(const Bite& b, const HeightMap& map, const Samples& s, Pose& pose)
{
    const double least = b.LeastGap(map, s, pose);
    if (!std::isfinite(least)) return kInf;
    pose.t += least * b.basis.c;
    return b.MeanGap(map, s, pose, kGapCap);
}

// A pose moved by small steps across and about the closing direction and
// tilted off it (each about the teeth's centre), closed each time, while the
// teeth then face the upper jaw more closely; the steps halve when none
// helps. Gives the evaluations made.
int Refine(const Bite& b, const HeightMap& map, const Samples& s, Pose& pose, double shift, double turn, double tilt,
           int halvings)
{
    const Basis& B = b.basis;
    double best = ClosedGap(b, map, s, pose);
    int evaluations = 1;
    if (!std::isfinite(best)) return evaluations;
    for (int level = 0; level < halvings; ++level, shift *= 0.5, turn *= 0.5, tilt *= 0.5) {
        for (int round = 0; round < 20; ++round) {
            if (b.Stopped()) return evaluations;
            bool better = false;
            for (int d = 0; d < 5; ++d)
                for (int sign : {-1, 1}) {
                    Pose p = pose;
                    const Vec3 o = pose(b.centre);
                    if (d < 2) {
                        p.t += sign * shift * (d == 0 ? B.u : B.v);
                    } else {
                        const Vec3 axis = d == 2 ? B.c : d == 3 ? B.u : B.v;
                        const Mat3 r = Eigen::AngleAxisd(sign * (d == 2 ? turn : tilt) * kDeg, axis).toRotationMatrix();
                        p.r = r * pose.r;
                        p.t = r * (pose.t - o) + o;
                    }
                    const double g = ClosedGap(b, map, s, p);
                    ++evaluations;
                    if (g < best - 1e-9) {
                        best = g;
                        pose = p;
                        better = true;
                    }
                }
            if (!better) break;
        }
    }
    return evaluations;
}

// How far apart two poses put the lower teeth: the largest and the mean move
// of the probe points.
void Apart(const std::vector<Vec3>& probes, const Pose& a, const Pose& b, double& most, double& mean)
{
    most = mean = 0;
    for (const Vec3& p : probes) {
        const double d = (a(p) - b(p)).norm();
        most = std::max(most, d);
        mean += d;
    }
    if (!probes.empty()) mean /= double(probes.size());
}

// The closed poses of the lower teeth shifted across the closing direction
// and turned about it around `base`, on a grid; the local maxima, best
// first, at most `keep` of them at least `distinct` apart.
std::vector<Candidate> Search(const Bite& b, const HeightMap& map, const Samples& s, const Pose& base, double shift,
                              double reach, double turnStep, double turnReach, const std::vector<Vec3>& probes,
                              int keep, int& fits)
{
    const Basis& B = b.basis;
    const int ns = int(std::ceil(reach / shift)), nt = int(std::ceil(turnReach / turnStep));
    const int side = 2 * ns + 1, turns = 2 * nt + 1;
    const Vec3 o = base(b.centre);
    // Per pose, closed: how far it closed and the teeth's mean gap there.
    std::vector<double> closure(size_t(side) * side * turns, -kInf), score(closure.size(), kInf);
    auto index = [&](int i, int j, int k) { return (size_t(k) * side + size_t(j)) * side + size_t(i); };
    std::vector<double> gaps(s.points.size());
    for (int k = 0; k < turns; ++k) {
        if (b.Stopped()) return {};
        const Mat3 turn = Eigen::AngleAxisd((k - nt) * turnStep * kDeg, B.c).toRotationMatrix();
        const Mat3 m = B.rows * turn * base.r;
        const Vec3 off0 = B.rows * (turn * (base.t - o) + o);
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                const Vec3 off = off0 + Vec3((i - ns) * shift, (j - ns) * shift, 0);
                double least = kInf;
                for (size_t n = 0; n < s.points.size(); ++n) {
                    const Vec3 q = m * s.points[n] + off;
                    double h, ga, gb;
                    gaps[n] = map.Height(q.x(), q.y(), h, ga, gb) ? h - q.z() : kInf;
                    least = std::min(least, gaps[n]);
                }
                ++fits;
                if (!std::isfinite(least)) continue;
                double sum = 0;
                for (double g : gaps) sum += std::min(g - least, kGapCap);
                closure[index(i, j, k)] = least;
                score[index(i, j, k)] = sum / double(std::max<size_t>(1, gaps.size()));
            }
    }
    // The places where the teeth face each other more closely than at every
    // neighbouring pose, best first.
    std::vector<std::pair<double, size_t>> minima;
    for (int k = 0; k < turns; ++k)
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                const size_t at = index(i, j, k);
                if (!std::isfinite(score[at])) continue;
                bool best = true;
                for (int dk = -1; dk <= 1 && best; ++dk)
                    for (int dj = -1; dj <= 1 && best; ++dj)
                        for (int di = -1; di <= 1 && best; ++di) {
                            const int ii = i + di, jj = j + dj, kk = k + dk;
                            if ((!di && !dj && !dk) || ii < 0 || jj < 0 || kk < 0 || ii >= side || jj >= side ||
                                kk >= turns)
                                continue;
                            const double other = score[index(ii, jj, kk)];
                            // Of equal neighbours the first in the grid's order counts.
                            if (other < score[at] || (other == score[at] && index(ii, jj, kk) < at)) best = false;
                        }
                if (best) minima.emplace_back(score[at], at);
            }
    std::sort(minima.begin(), minima.end());
    std::vector<Candidate> out;
    for (const auto& [value, at] : minima) {
        const int k = int(at / (size_t(side) * side)), j = int((at / size_t(side)) % size_t(side)),
                  i = int(at % size_t(side));
        const Mat3 turn = Eigen::AngleAxisd((k - nt) * turnStep * kDeg, B.c).toRotationMatrix();
        Candidate c;
        c.pose.r = turn * base.r;
        c.pose.t = turn * (base.t - o) + o + (i - ns) * shift * B.u + (j - ns) * shift * B.v + closure[at] * B.c;
        c.height = b.Height(c.pose);
        c.gap = value;
        bool apart = true;
        for (const Candidate& d : out) {
            double most, mean;
            Apart(probes, c.pose, d.pose, most, mean);
            if (most < b.opt.distinct) apart = false;
        }
        if (!apart) continue;
        out.push_back(c);
        if (int(out.size()) >= keep) break;
    }
    return out;
}

// What the exact surfaces say of a pose: every vertex of either jaw near the
// other measured.
struct Exact
{
    double deepest = 0;         // >= 0
    double sideArea[2] = {0, 0};  // contact, both jaws' vertices
    double lowerArea[2] = {0, 0}, lowerTeeth[2] = {0, 0};
    Vec3 contactAt[2] = {Vec3::Zero(), Vec3::Zero()};
    int contacts = 0;
    double lift = kInf;  // how far the lower jaw closes along c until the first vertex touches
    bool any = false;
};

class ExactMeasure
{
public:
    ExactMeasure(const Bite& b, double band) : m_b(b), m_band(band)
    {
        if (b.opt.lowerSurface && b.opt.lowerSurface->IsBuilt()) {
            m_lowerFromWorld = b.opt.lowerPlace;
            m_lower = m_lowerFromWorld.Inverse() ? b.opt.lowerSurface : nullptr;
            m_upperToWorld = b.opt.upperPlace;
            m_lowerToUpper = b.worldToUpper * b.opt.lowerPlace;
        }
        const ZtMesh& mesh = b.upper.GetMesh();
        double area = 0;
        for (int f = 0; f < mesh.GetFaceCount(); ++f) {
            const ZtTriangle& t = mesh.GetFaceVtx(f);
            area += 0.5 * ((mesh.GetPos(t[1]) - mesh.GetPos(t[0])) * (mesh.GetPos(t[2]) - mesh.GetPos(t[0]))).Magnitude();
        }
        m_upperVertexArea = mesh.GetVertexCount() > 0 ? area / mesh.GetVertexCount() : 0;
    }

    // Chooses the vertices of both jaws near contact at the pose: `map` the
    // upper jaw's height map, `lowerMap` the lower teeth's at the pose. The
    // pose's later small moves are measured on these.
    void Choose(const Pose& pose, const HeightMap& map, const HeightMap& lowerMap)
    {
        const Basis& B = m_b.basis;
        m_nearLower.clear();
        m_nearUpper.clear();
        m_teeth[0] = m_teeth[1] = 0;
        const Mat3 m = B.rows * pose.r;
        const Vec3 off = B.rows * pose.t;
        for (size_t i = 0; i < m_b.points.size(); ++i) {
            const int side = m_b.sides[i];
            if (side == 0 || side == 1) m_teeth[side] += m_b.areas[i];
            const Vec3 q = m * m_b.points[i] + off;
            double h, ga, gb;
            if (map.Height(q.x(), q.y(), h, ga, gb) && h - q.z() <= m_band) m_nearLower.push_back(i);
        }
        if (!m_lower) return;
        const ZtMesh& mesh = m_b.upper.GetMesh();
        for (int v = 0; v < mesh.GetVertexCount(); ++v) {
            const Vec3 q = B.rows * E(mesh.GetPos(v));
            double h, ga, gb;
            if (lowerMap.Height(q.x(), q.y(), h, ga, gb) && q.z() - h <= m_band) m_nearUpper.push_back(v);
        }
    }

    // The chosen vertices' signed distances to the other jaw at the pose,
    // each with how its distance grows with a move of the lower jaw (the
    // gradient of the distance in the upper jaw's coordinates) and its area.
    struct Gap
    {
        Vec3 at;       // the vertex (upper jaw's coordinates, the lower jaw's posed)
        Vec3 grow;     // distance grows by grow . (move of the lower jaw's point at `at`)
        double d = 0;
        double area = 0;
    };
    std::vector<Gap> Gaps(const Pose& pose, double within)
    {
        std::vector<Gap> out;
        for (size_t i : m_nearLower) {
            const Vec3 x = pose(m_b.points[i]);
            ZtJawSurface::Hit hit;
            if (!m_b.upper.Nearest(P(x), within, hit)) continue;
            // The lower point moving along the upper surface's outward normal
            // moves away from it.
            out.push_back({x, E(hit.normal), hit.distance, m_b.areas[i]});
        }
        if (m_lower) {
            const ZtMesh& mesh = m_b.upper.GetMesh();
            const Mat3 back = pose.r.transpose();
            for (int v : m_nearUpper) {
                const Vec3 p = E(mesh.GetPos(v));
                const ZtPoint there = m_lowerFromWorld * (m_upperToWorld * P(back * (p - pose.t)));
                ZtJawSurface::Hit hit;
                if (!m_lower->Nearest(there, within, hit)) continue;
                // The lower surface moving along its own outward normal comes
                // nearer the upper vertex.
                const Vec3 n = pose.r * E(m_lowerToUpper * hit.normal).normalized();
                out.push_back({p, -n, hit.distance, m_upperVertexArea});
            }
        }
        return out;
    }

    // Measures the chosen vertices at the pose.
    Exact Measure(const Pose& pose, double contactGap)
    {
        const Basis& B = m_b.basis;
        Exact e;
        e.lowerTeeth[0] = m_teeth[0];
        e.lowerTeeth[1] = m_teeth[1];
        for (size_t i : m_nearLower) {
            const Vec3 x = pose(m_b.points[i]);
            ZtJawSurface::Hit hit;
            if (!m_b.upper.Nearest(P(x), m_band, hit)) continue;
            const double down = -E(hit.normal).dot(B.c);
            Note(e, hit.distance, down, x, m_b.sides[i], m_b.areas[i], contactGap, true);
        }
        if (m_lower) {
            const ZtMesh& mesh = m_b.upper.GetMesh();
            const Mat3 back = pose.r.transpose();
            const Vec3 centre = pose(m_b.centre);
            const bool sided = m_b.left.squaredNorm() > 0;
            for (int v : m_nearUpper) {
                const Vec3 p = E(mesh.GetPos(v));
                // Into the lower jaw's own coordinates: back to where it
                // stood, to the world, to its surface's.
                const Vec3 start = back * (p - pose.t);
                const ZtPoint there = m_lowerFromWorld * (m_upperToWorld * P(start));
                ZtJawSurface::Hit hit;
                if (!m_lower->Nearest(there, m_band, hit)) continue;
                const Vec3 n = pose.r * E(m_lowerToUpper * hit.normal).normalized();
                const int side = sided ? ((p - centre).dot(m_b.left) >= 0 ? 1 : 0) : -1;
                Note(e, hit.distance, n.dot(B.c), p, side, m_upperVertexArea, contactGap, false);
            }
        }
        return e;
    }

private:
    void Note(Exact& e, double d, double along, const Vec3& at, int side, double area, double contactGap, bool lower)
    {
        e.any = true;
        e.deepest = std::max(e.deepest, -d);
        // Where the surface faces the closing direction, the gap along it.
        if (along > 0.25) e.lift = std::min(e.lift, d / along);
        if (d > contactGap) return;
        ++e.contacts;
        if (side == 0 || side == 1) {
            e.sideArea[side] += area;
            e.contactAt[side] += area * at;
            if (lower) e.lowerArea[side] += area;
        }
    }

    const Bite& m_b;
    double m_band;
    const ZtJawSurface* m_lower = nullptr;
    ZtMatrix m_lowerFromWorld, m_upperToWorld, m_lowerToUpper;
    double m_upperVertexArea = 0;
    std::vector<size_t> m_nearLower;
    std::vector<int> m_nearUpper;
    double m_teeth[2] = {0, 0};
};

// The last rest on the exact surfaces: as Settle, with every chosen vertex
// of either jaw measured against the other jaw's surface itself.
int SettleExactly(const Bite& b, ExactMeasure& exact, Pose& pose, double edge, int most)
{
    const Basis& B = b.basis;
    // A vertex carrying the whole (unit) force sinks a tenth of an edge; many far less.
    double area = 0;
    int steps = 0;
    Trust trust(0.05, 0.1 * kDeg, pose);
    for (; steps < most; ++steps) {
        if (b.Stopped()) break;
        const std::vector<ExactMeasure::Gap> gaps = exact.Gaps(pose, 0.5);
        if (area == 0) {
            for (const auto& g : gaps) area = std::max(area, g.area);
            if (!(area > 0)) break;
        }
        const double k = 1.0 / (0.1 * edge * area);
        RestStep step(B.c, pose(b.centre));
        for (const auto& g : gaps)
            if (g.d < 0) step.Contact(g.at, g.grow, g.d, k * g.area);
        bool stop = false;
        if (!trust.Accept(step.energy, pose, stop)) {
            if (stop) break;
            continue;
        }
        Vec3 w, t;
        if (!step.Solve(b.radius, trust.turn, trust.shift, w, t)) break;
        pose = step.Moved(pose, w, t);
        if (w.norm() * b.radius + t.norm() < 1e-5) break;
    }
    return steps;
}

ZtMatrix ToMatrix(const Pose& p)
{
    ZtMatrix m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i][j] = p.r(i, j);
        m[i][3] = p.t(i);
    }
    return m;
}

ZtPreciseBiteResult Refuse(ZtOpStatus status, ZtBiteRefusal reason, const std::string& why)
{
    ZtPreciseBiteResult r;
    r.status = status;
    r.reason = reason;
    r.refused = status == ZtOpStatus::Failed && reason != ZtBiteRefusal::Cancelled;
    r.log = "precise bite refused: " + why;
    return r;
}

bool ValidOptions(const ZtIntercuspBiteOptions& o, size_t points)
{
    auto length = [](double v, double most) { return std::isfinite(v) && v >= 0 && v <= most; };
    if (!length(o.cell, 10) || !length(o.reach, 100) || !length(o.turnReach, 90) ||
        !length(o.distinct, 100) || !length(o.contactGap, 10) || !length(o.penetrationTolerance, 10))
        return false;
    if (!ZtPoint(o.closing.x, o.closing.y, o.closing.z).IsFinite()) return false;
    if ((!o.pointAreas.empty() && o.pointAreas.size() != points) ||
        (!o.pointSides.empty() && o.pointSides.size() != points) ||
        (!o.pointUnits.empty() && o.pointUnits.size() != points))
        return false;
    for (double a : o.pointAreas)
        if (!(a >= 0) || !std::isfinite(a)) return false;
    for (const ZtTriangle& t : o.lowerFaces)
        for (int v : t)
            if (v < 0 || size_t(v) >= points) return false;
    return true;
}

// Sides when the caller gave none: the halves of the points across the
// closing direction, split through their middle across their widest spread.
std::vector<signed char> SplitSides(const std::vector<Vec3>& points, const Vec3& closing)
{
    Vec3 mean = Vec3::Zero();
    for (const Vec3& p : points) mean += p;
    mean /= double(std::max<size_t>(1, points.size()));
    Mat3 cov = Mat3::Zero();
    for (const Vec3& p : points) {
        Vec3 d = p - mean;
        d -= closing * d.dot(closing);
        cov += d * d.transpose();
    }
    const Vec3 widest = Eigen::SelfAdjointEigenSolver<Mat3>(cov).eigenvectors().col(2);
    std::vector<signed char> sides;
    sides.reserve(points.size());
    for (const Vec3& p : points) sides.push_back((p - mean).dot(widest) >= 0 ? 1 : 0);
    return sides;
}

// The candidate's place seen from the winner, in the arch's directions.
ZtBiteCandidate Describe(const Bite& b, const Candidate& c, const Candidate& winner, const std::vector<Vec3>& probes,
                         const ZtMatrix& upperPlace)
{
    ZtBiteCandidate d;
    d.closure = c.height - b.Height(Pose());
    d.gap = c.gap;
    d.near = c.near;
    double mean;
    Apart(probes, c.pose, winner.pose, d.apart, mean);
    const Vec3 move = c.pose(b.centre) - winner.pose(b.centre);
    d.left = move.dot(b.left);
    d.front = move.dot(b.front);
    const Mat3 rel = c.pose.r * winner.pose.r.transpose();
    const Eigen::AngleAxisd aa(rel);
    d.turn = aa.angle() / kDeg * (aa.axis().dot(b.basis.c) >= 0 ? 1 : -1);
    (void)upperPlace;
    return d;
}

// A third of the area of each vertex's faces.
std::vector<double> VertexAreas(const ZtMesh& mesh)
{
    std::vector<double> areas(size_t(mesh.GetVertexCount()), 0.0);
    for (int f = 0; f < mesh.GetFaceCount(); ++f) {
        const ZtTriangle& t = mesh.GetFaceVtx(f);
        const double third = ((mesh.GetPos(t[1]) - mesh.GetPos(t[0])) * (mesh.GetPos(t[2]) - mesh.GetPos(t[0]))).Magnitude() / 6.0;
        for (int v : t) areas[size_t(v)] += third;
    }
    return areas;
}

// How the jaws stand at a pose, measured exactly: every vertex of either jaw
// against the other jaw's surface (its triangle tree), none sampled.
struct Standing
{
    double deepest = 0;           // of any vertex inside the other jaw, >= 0
    double sideArea[2] = {0, 0};  // touching (within the contact gap) a side, both jaws' vertices (mm²)
    double lift = kInf;           // how far the lower jaw closes along c until a vertex touches
    int contacts = 0;
    // A bite: both sides touch and nothing passes in beyond the tolerance.
    // A side touches when its contacts cover a square millimetre: jaws in
    // their bite meet on several cusps a side (4 mm² a side and more on the
    // recorded bites), a jaw resting on a cusp tip or two a fraction of it.
    static constexpr double kSideContact = 1.0;
    bool IsBite(double tolerance) const
    {
        return sideArea[0] >= kSideContact && sideArea[1] >= kSideContact && deepest <= tolerance;
    }
    // The teeth's vertices that came near the other jaw (the lower jaw's, or
    // the points' without its surface; the upper jaw's), and which vertices
    // are the teeth's (none: all).
    std::vector<int> lowerNear, upperNear;
    std::shared_ptr<const std::vector<char>> lowerTooth, upperTooth;
};

// Which of a mesh's vertices lie on the given points (a tooth's vertices are
// copies of its jaw's), to within a micrometre.
std::vector<char> OnPoints(const ZtMesh& mesh, const std::vector<Vec3>& points)
{
    constexpr double kCell = 1e-3;
    const auto key = [](const Vec3& p, int dx, int dy, int dz) {
        // Wrapping in unsigned arithmetic: a coordinate far out (or not a
        // number) lands in some cell instead of overflowing.
        const auto q = [](double v, int d) {
            const double c = std::floor(v / kCell);
            const std::int64_t i = std::isfinite(c) ? std::int64_t(std::clamp(c, -1e15, 1e15)) : 0;
            return (std::uint64_t(i) + std::uint64_t(std::int64_t(d))) & 0x1FFFFF;
        };
        return (q(p.x(), dx) << 42) | (q(p.y(), dy) << 21) | q(p.z(), dz);
    };
    std::unordered_set<std::uint64_t> cells;
    cells.reserve(points.size() * 2);
    for (const Vec3& p : points) cells.insert(key(p, 0, 0, 0));
    std::vector<char> on(size_t(mesh.GetVertexCount()), 0);
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        const Vec3 p = E(mesh.GetPos(v));
        for (int d = 0; d < 27 && !on[size_t(v)]; ++d)
            if (cells.count(key(p, d % 3 - 1, d / 3 % 3 - 1, d / 9 - 1))) on[size_t(v)] = 1;
    }
    return on;
}

// `around`: only the vertices that came near the other jaw there are
// measured (the pose a small move from that one).
Standing MeasureStanding(const Bite& b, const Pose& pose, double contactGap, const Standing* around = nullptr)
{
    Standing s;
    const double band = std::max(1.0, 4 * contactGap);
    const Vec3 c = b.basis.c;
    const Vec3 centre = pose(b.centre);
    const Vec3 left = pose.r * b.left;
    const bool sided = left.squaredNorm() > 0;
    const auto note = [&](double d, double along, const Vec3& at, int side, double area) {
        s.deepest = std::max(s.deepest, -d);
        // Where the other surface faces the closing direction, the gap along it.
        if (along > 0.25) s.lift = std::min(s.lift, d / along);
        if (d > contactGap) return;
        ++s.contacts;
        if (sided) side = (at - centre).dot(left) >= 0 ? 1 : 0;
        if (side == 0 || side == 1) s.sideArea[side] += area;
    };
    const auto near = [band](const ZtBBox& box, const ZtPoint& p) {
        const ZtPoint &lo = box.GetMin(), &hi = box.GetMax();
        return p.x >= lo.x - band && p.y >= lo.y - band && p.z >= lo.z - band && p.x <= hi.x + band &&
               p.y <= hi.y + band && p.z <= hi.z + band;
    };
    // A face of a tooth: its corners all teeth's.
    const auto toothFace = [](const ZtMesh& mesh, const std::vector<char>* tooth, int f) {
        if (!tooth || tooth->empty()) return true;
        if (f < 0 || f >= mesh.GetFaceCount()) return false;
        const ZtTriangle& t = mesh.GetFaceVtx(f);
        return (*tooth)[size_t(t[0])] && (*tooth)[size_t(t[1])] && (*tooth)[size_t(t[2])];
    };
    // The vertices to measure: all (their indices counted up), or those near.
    const auto each = [&](int count, const std::vector<int>* only, const auto& f) {
        if (only) {
            for (int v : *only)
                if (!f(v)) return;
        } else {
            for (int v = 0; v < count; ++v)
                if (!f(v)) return;
        }
    };
    const ZtMesh& upperMesh = b.upper.GetMesh();
    const ZtBBox upperBox = upperMesh.GetBBox();
    const ZtJawSurface* lower = b.opt.lowerSurface && b.opt.lowerSurface->IsBuilt() ? b.opt.lowerSurface : nullptr;
    ZtMatrix lowerToUpper = b.worldToUpper * b.opt.lowerPlace;
    ZtMatrix upperToLower = lowerToUpper;
    if (lower && !upperToLower.Inverse()) lower = nullptr;
    // Which vertices are the teeth's: the upper jaw's from the upper teeth
    // (all of them when none are given), the lower jaw's from the points.
    if (around) {
        s.upperTooth = around->upperTooth;
        s.lowerTooth = around->lowerTooth;
    } else if (!b.opt.upperToothPoints.empty()) {
        std::vector<Vec3> at;
        at.reserve(b.opt.upperToothPoints.size());
        for (const ZtPoint& p : b.opt.upperToothPoints) at.push_back(E(b.worldToUpper * p));
        s.upperTooth = std::make_shared<const std::vector<char>>(OnPoints(upperMesh, at));
    }
    int hint = -1;
    if (lower) {
        const ZtMesh& mesh = lower->GetMesh();
        if (!around) {
            std::vector<Vec3> at;
            at.reserve(b.points.size());
            for (const Vec3& p : b.points) at.push_back(E(upperToLower * P(p)));
            s.lowerTooth = std::make_shared<const std::vector<char>>(OnPoints(mesh, at));
        }
        const std::vector<char>& lowerTooth = *s.lowerTooth;
        // The lower teeth's vertices against the upper surface.
        const std::vector<double> areas = VertexAreas(mesh);
        each(mesh.GetVertexCount(), around ? &around->lowerNear : nullptr, [&](int v) {
            if (b.Stopped()) return false;
            if (!lowerTooth[size_t(v)]) return true;
            const Vec3 x = pose(E(lowerToUpper * mesh.GetPos(v)));
            if (!near(upperBox, P(x))) return true;
            ZtJawSurface::Hit hit;
            if (!b.upper.Nearest(P(x), band, hit, hint)) return true;
            hint = hit.face;
            s.lowerNear.push_back(v);
            if (toothFace(upperMesh, s.upperTooth.get(), hit.face))
                note(hit.distance, -E(hit.normal).dot(c), x, -1, areas[size_t(v)]);
            return true;
        });
        // The upper teeth's vertices against the lower surface.
        const std::vector<double> upperAreas = VertexAreas(upperMesh);
        const ZtBBox lowerBox = mesh.GetBBox();
        const Mat3 back = pose.r.transpose();
        hint = -1;
        each(upperMesh.GetVertexCount(), around ? &around->upperNear : nullptr, [&](int u) {
            if (b.Stopped()) return false;
            if (s.upperTooth && !s.upperTooth->empty() && !(*s.upperTooth)[size_t(u)]) return true;
            const Vec3 p = E(upperMesh.GetPos(u));
            const ZtPoint there = upperToLower * P(back * (p - pose.t));
            if (!near(lowerBox, there)) return true;
            ZtJawSurface::Hit hit;
            if (!lower->Nearest(there, band, hit, hint)) return true;
            hint = hit.face;
            s.upperNear.push_back(u);
            if (!toothFace(mesh, &lowerTooth, hit.face)) return true;
            const Vec3 n = pose.r * E(lowerToUpper * hit.normal).normalized();
            note(hit.distance, n.dot(c), p, -1, upperAreas[size_t(u)]);
            return true;
        });
    } else {
        // Only the lower teeth are known: their vertices against the upper surface.
        each(int(b.points.size()), around ? &around->lowerNear : nullptr, [&](int i) {
            const Vec3 x = pose(b.points[size_t(i)]);
            ZtJawSurface::Hit hit;
            if (!b.upper.Nearest(P(x), band, hit, hint)) return true;
            hint = hit.face;
            s.lowerNear.push_back(i);
            if (toothFace(upperMesh, s.upperTooth.get(), hit.face))
                note(hit.distance, -E(hit.normal).dot(c), x, b.sides[size_t(i)], b.areas[size_t(i)]);
            return true;
        });
    }
    return s;
}

// A bite that is there rests: no small shift across the closing direction
// and no small tilt off it (a fifth of a millimetre at the teeth's
// farthest) lets the lower jaw close further by more than a quarter of that
// move. Jaws resting on cusp tips would slide or rock into a bite.
bool AtRest(const Bite& b, const Standing& st, double contactGap)
{
    constexpr double kStep = 0.2;
    const double tilt = kStep / std::max(b.radius, 1.0);
    for (int d = 0; d < 4; ++d)
        for (int sign : {-1, 1}) {
            Pose p;
            if (d < 2) {
                p.t = sign * kStep * (d == 0 ? b.basis.u : b.basis.v);
            } else {
                p.r = Eigen::AngleAxisd(sign * tilt, d == 2 ? b.basis.u : b.basis.v).toRotationMatrix();
                p.t = b.centre - p.r * b.centre;
            }
            const Standing moved = MeasureStanding(b, p, contactGap, &st);
            if (std::isfinite(moved.lift) && moved.lift > 0.25 * kStep) return false;
        }
    return true;
}

// The arches aligned (world): the rigid move of the lower jaw that lays the
// plane of its teeth's centres facing the upper teeth's, and its arch along
// the upper one, the teeth of the same place in both arches (side and FDI
// unit) centred on each other across the closing direction. Along the
// closing direction the teeth's centres are laid level; the search closes
// the jaws from there. The identity when the jaws share no tooth.
ZtMatrix AlignArches(const std::vector<ZtPoint>& lowerPoints, const ZtIntercuspBiteOptions& o, const Vec3& closing)
{
    // Each jaw's teeth: per place (side, unit) the centre of its surface.
    struct Mark
    {
        Vec3 at = Vec3::Zero();
        double w = 0;
    };
    std::map<int, Mark> lower, upper;
    std::vector<double> areas = o.pointAreas;
    if (areas.empty()) {
        areas.assign(lowerPoints.size(), o.lowerFaces.empty() ? 1.0 : 0.0);
        for (const ZtTriangle& t : o.lowerFaces) {
            const double third =
                ((lowerPoints[size_t(t[1])] - lowerPoints[size_t(t[0])]) * (lowerPoints[size_t(t[2])] - lowerPoints[size_t(t[0])]))
                    .Magnitude() / 6.0;
            for (int v : t) areas[size_t(v)] += third;
        }
    }
    // Which way the lower teeth face: the sum of their faces' areas along
    // their normals points out of the crowns (they are open at the gum).
    Vec3 facing = Vec3::Zero();
    for (const ZtTriangle& t : o.lowerFaces)
        facing += 0.5 * (E(lowerPoints[size_t(t[1])]) - E(lowerPoints[size_t(t[0])]))
                            .cross(E(lowerPoints[size_t(t[2])]) - E(lowerPoints[size_t(t[0])]));
    for (size_t i = 0; i < lowerPoints.size(); ++i) {
        const int side = o.pointSides.empty() ? -1 : o.pointSides[i];
        const int unit = o.pointUnits.empty() ? 0 : o.pointUnits[i];
        if ((side != 0 && side != 1) || unit < 1) continue;
        Mark& m = lower[side * 16 + unit];
        m.at += areas[i] * E(lowerPoints[i]);
        m.w += areas[i];
    }
    const Vec3 lowerUp = facing.norm() > 1e-9 ? Vec3(facing.normalized()) : closing;
    for (const ZtBiteToothMark& t : o.upperTeeth) {
        if ((t.side != 0 && t.side != 1) || t.unit < 1 || !t.centre.IsFinite()) continue;
        const double w = t.area > 0 ? t.area : 1.0;
        Mark& m = upper[t.side * 16 + t.unit];
        m.at += w * E(t.centre);
        m.w += w;
    }
    std::vector<Vec3> from, to, lowerAll, upperAll;
    for (auto& [key, m] : lower)
        if (m.w > 0) lowerAll.push_back(m.at / m.w);
    for (auto& [key, m] : upper)
        if (m.w > 0) upperAll.push_back(m.at / m.w);
    for (const auto& [key, m] : lower) {
        const auto it = upper.find(key);
        if (it == upper.end() || !(m.w > 0) || !(it->second.w > 0)) continue;
        from.push_back(m.at / m.w);
        to.push_back(it->second.at / it->second.w);
    }
    ZtMatrix out;
    if (from.empty()) return out;
    // The plane of a set of centres: its normal, turned towards `towards`.
    const auto normalOf = [](const std::vector<Vec3>& pts, const Vec3& towards) {
        if (pts.size() < 3) return towards;
        Vec3 mean = Vec3::Zero();
        for (const Vec3& p : pts) mean += p;
        mean /= double(pts.size());
        Mat3 cov = Mat3::Zero();
        for (const Vec3& p : pts) cov += (p - mean) * (p - mean).transpose();
        Eigen::SelfAdjointEigenSolver<Mat3> eig(cov);
        // A straight row of teeth has no plane.
        if (!(eig.eigenvalues()(1) > 1.0)) return towards;
        Vec3 n = eig.eigenvectors().col(0);
        return n.dot(towards) >= 0 ? n : Vec3(-n);
    };
    // The upper teeth face against the closing direction, the lower ones
    // along it once aligned.
    const Vec3 nu = normalOf(upperAll, closing);
    const Vec3 nl = normalOf(lowerAll, lowerUp);
    const Mat3 tilt = Eigen::Quaterniond::FromTwoVectors(nl, nu).toRotationMatrix();
    // Across the upper plane: the turn about its normal and the shift that
    // lay the lower teeth's centres on the upper ones' (least squares).
    Vec3 cf = Vec3::Zero(), ct = Vec3::Zero();
    for (size_t k = 0; k < from.size(); ++k) {
        cf += tilt * from[k];
        ct += to[k];
    }
    cf /= double(from.size());
    ct /= double(from.size());
    const Vec3 a = nu.unitOrthogonal(), bdir = nu.cross(a);
    double sxx = 0, sxy = 0;
    for (size_t k = 0; k < from.size(); ++k) {
        const Vec3 f = tilt * from[k] - cf, t = to[k] - ct;
        const double fa = f.dot(a), fb = f.dot(bdir), ta = t.dot(a), tb = t.dot(bdir);
        sxx += fa * ta + fb * tb;
        sxy += fa * tb - fb * ta;
    }
    const double angle = from.size() >= 2 && (std::fabs(sxx) + std::fabs(sxy)) > 1e-12 ? std::atan2(sxy, sxx) : 0.0;
    const Mat3 r = Eigen::AngleAxisd(angle, nu).toRotationMatrix() * tilt;
    Vec3 t = ct - r * (tilt.transpose() * cf);
    // Level, the crowns stand in each other: the lower jaw goes down until
    // its teeth are clear of the upper ones (the search closes it from there).
    double lowerTop = -kInf, upperBottom = kInf;
    for (const ZtPoint& p : lowerPoints) lowerTop = std::max(lowerTop, (r * E(p) + t).dot(nu));
    for (const ZtPoint& p : o.upperToothPoints) upperBottom = std::min(upperBottom, E(p).dot(nu));
    for (const Vec3& p : upperAll) upperBottom = std::min(upperBottom, p.dot(nu));
    if (std::isfinite(lowerTop) && std::isfinite(upperBottom) && lowerTop > upperBottom - 0.5)
        t -= (lowerTop - upperBottom + 0.5) * nu;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out[i][j] = r(i, j);
        out[i][3] = t(i);
    }
    return out;
}

}  // namespace

namespace {

// What a solve does first: the standing test, then the search (Keep); the
// standing test alone (KeepOnly); the search alone (Search: the start was
// made by the solver, an alignment or a centring).
enum class Mode
{
    Keep,
    KeepOnly,
    Search,
};

ZtPreciseBiteResult Solve(const ZtJawSurface& upper, const std::vector<ZtPoint>& lowerPoints,
                          const ZtIntercuspBiteOptions& options, Mode mode)
{
    ZtMatrix worldToUpper = options.upperPlace;
    worldToUpper.Inverse();
    Vec3 closing = E(worldToUpper * options.closing);
    closing.normalize();
    const auto cancelled = [] { return Refuse(ZtOpStatus::Failed, ZtBiteRefusal::Cancelled, "cancelled"); };

    Bite b(upper, options, closing);
    b.worldToUpper = worldToUpper;
    b.faces = options.lowerFaces;
    b.points.reserve(lowerPoints.size());
    for (const ZtPoint& p : lowerPoints) b.points.push_back(E(worldToUpper * p));
    for (const Vec3& p : b.points)
        if (!p.allFinite()) return Refuse(ZtOpStatus::InvalidInput, ZtBiteRefusal::None, "the jaws are too far apart to measure");
    // Areas: the caller's, or a third of each triangle's for its corners.
    b.areas = options.pointAreas;
    double edges = 0;
    int edgeCount = 0;
    if (b.areas.empty()) b.areas.assign(b.points.size(), b.faces.empty() ? 1.0 : 0.0);
    for (const ZtTriangle& t : b.faces) {
        const Vec3 &p = b.points[size_t(t[0])], &q = b.points[size_t(t[1])], &r = b.points[size_t(t[2])];
        if (options.pointAreas.empty()) {
            const double third = (q - p).cross(r - p).norm() / 6.0;
            for (int v : t) b.areas[size_t(v)] += third;
        }
        edges += (q - p).norm() + (r - q).norm() + (p - r).norm();
        edgeCount += 3;
    }
    b.edge = edgeCount ? edges / edgeCount : 0.5;
    b.sides = options.pointSides;
    if (b.sides.empty() || std::none_of(b.sides.begin(), b.sides.end(), [](signed char s) { return s == 0 || s == 1; }))
        b.sides = SplitSides(b.points, closing);
    double total = 0;
    for (size_t i = 0; i < b.points.size(); ++i) {
        b.centre += b.areas[i] * b.points[i];
        total += b.areas[i];
    }
    if (!(total > 0)) return Refuse(ZtOpStatus::Failed, ZtBiteRefusal::Sliver, "the lower teeth have no surface");
    b.centre /= total;
    for (const Vec3& p : b.points) b.radius = std::max(b.radius, (p - b.centre).norm());

    // The arch's directions: its left from the sides' middles, its front
    // from the molars towards the incisors.
    {
        Vec3 at[2] = {Vec3::Zero(), Vec3::Zero()};
        double w[2] = {0, 0};
        Vec3 front = Vec3::Zero(), back = Vec3::Zero();
        double wf = 0, wb = 0;
        for (size_t i = 0; i < b.points.size(); ++i) {
            const int s = b.sides[i];
            if (s == 0 || s == 1) {
                at[s] += b.areas[i] * b.points[i];
                w[s] += b.areas[i];
            }
            if (!options.pointUnits.empty()) {
                const int unit = options.pointUnits[i];
                if (unit >= 1 && unit <= 2) front += b.areas[i] * b.points[i], wf += b.areas[i];
                if (unit >= 6) back += b.areas[i] * b.points[i], wb += b.areas[i];
            }
        }
        if (w[0] > 0 && w[1] > 0) {
            Vec3 l = at[1] / w[1] - at[0] / w[0];
            l -= closing * l.dot(closing);
            if (l.norm() > 1e-6) b.left = l.normalized();
        }
        if (wf > 0 && wb > 0) {
            Vec3 f = front / wf - back / wb;
            f -= closing * f.dot(closing);
            if (b.left.squaredNorm() > 0) f -= b.left * f.dot(b.left);
            if (f.norm() > 1e-6) b.front = f.normalized();
        }
    }

    const double contactGap = options.contactGap > 0 ? options.contactGap : std::max(0.05, 0.1 * b.edge);
    const double tolerance = options.penetrationTolerance > 0 ? options.penetrationTolerance : std::max(0.08, 0.1 * b.edge);

    // 0. A bite that is there is kept: both sides touch and nothing passes
    // in, measured on every vertex of both jaws. It is closed along the
    // closing direction until a vertex touches, and nothing is searched.
    std::string standingLog;
    if (mode != Mode::Search) {
        const Standing st = MeasureStanding(b, Pose(), contactGap);
        if (b.Stopped()) return cancelled();
        std::ostringstream log;
        log.precision(3);
        log << std::fixed << "precise bite: as the jaws stand, contact " << st.sideArea[0] << " and " << st.sideArea[1]
            << " mm² a side, deepest " << st.deepest << " mm (tolerance " << tolerance << " mm)";
        const bool bite = st.IsBite(tolerance) && !b.Stopped() && AtRest(b, st, contactGap);
        if (st.IsBite(tolerance) && !bite) log << ", not at rest";
        if (bite) {
            ZtPreciseBiteResult r;
            r.certain = true;
            const double lift = std::isfinite(st.lift) && st.lift > 0 ? st.lift : 0.0;
            Pose closed;
            closed.t = lift * closing;
            r.correction = options.upperPlace * ToMatrix(closed) * worldToUpper;
            r.arrangement = r.correction;
            r.closingDistance = lift;
            r.maxPenetration = st.deepest;
            r.contacts = st.contacts;
            r.sideArea[0] = st.sideArea[0];
            r.sideArea[1] = st.sideArea[1];
            r.contactArea = st.sideArea[0] + st.sideArea[1];
            r.cell = 0;
            log << ": a bite, closed " << lift << " mm; nothing searched";
            r.log = log.str();
            return r;
        }
        standingLog = log.str() + ": no bite there; ";
        if (mode == Mode::KeepOnly) {
            ZtPreciseBiteResult r;
            r.status = ZtOpStatus::Failed;
            r.maxPenetration = st.deepest;
            r.sideArea[0] = st.sideArea[0];
            r.sideArea[1] = st.sideArea[1];
            r.log = standingLog;
            return r;
        }
    }

    // 1. Height maps.
    const double cell = options.cell > 0 ? options.cell : std::clamp(0.5 * b.edge, 0.1, 0.2);
    const double coarse = std::max(0.5, 2 * cell);
    const double turnReachRad = options.turnReach * kDeg;
    const double around = options.reach + b.radius * turnReachRad + 2.0;
    const Pose start;
    HeightMap upperCoarse = b.UpperMap(start, coarse, around + 2);
    HeightMap upperFine = b.UpperMap(start, cell, around + 2);
    Samples coarseSamples = b.Sample(start, coarse);
    // The search's own, coarser still: a shift of one of its cells moves a
    // cusp by a fraction of its slope.
    const double grid = 2 * coarse;
    HeightMap upperGrid = b.UpperMap(start, grid, around + 2);
    Samples gridSamples = b.Sample(start, grid);
    Samples fineSamples = b.Sample(start, cell);
    if (b.Stopped()) return cancelled();
    std::vector<Vec3> probes;
    for (size_t k = 0; k < coarseSamples.points.size(); k += std::max<size_t>(1, coarseSamples.points.size() / 256))
        probes.push_back(coarseSamples.points[k]);
    if (!std::isfinite(b.LeastGap(upperCoarse, coarseSamples, start)))
        return Refuse(ZtOpStatus::Failed, ZtBiteRefusal::NoContact, "the lower teeth are not under the upper jaw");

    // 2. The start settles.
    int iterations = 0, fits = 0;
    // The search's steps: a coarse cell across, as much about the closing
    // direction at the teeth's farthest.
    const double shiftStep = grid;
    const double turnStep = std::max(0.5, 1.5 * shiftStep / std::max(b.radius, 1.0) / kDeg);
    Leash leash;
    leash.across = 2 * shiftStep;
    leash.turn = 2 * turnStep * kDeg;
    auto settle = [&](Candidate& c) {
        iterations += Settle(b, upperCoarse, coarseSamples, c.pose, coarse, 40, leash);
        iterations += Settle(b, upperFine, fineSamples, c.pose, cell, 60, leash);
        c.height = b.Height(c.pose);
        c.gap = b.MeanGap(upperFine, fineSamples, c.pose, kGapCap);
        c.near = b.Closeness(upperFine, fineSamples, c.pose, kNear);
    };
    Candidate fromStart;
    fromStart.fromStart = true;
    {
        const double gap = b.LeastGap(upperCoarse, coarseSamples, start);
        fromStart.pose.t += gap * closing;
    }
    const Pose closedStart = fromStart.pose;
    settle(fromStart);
    if (b.Stopped()) return cancelled();

    // 3. The search around the start as it stands and around its settled
    // pose (whose tilt may be the better one), the window fixed: what lies
    // beyond it is out of reach.
    std::vector<Candidate> all{fromStart};
    std::vector<Pose> bases;
    {
        Pose closed = start;
        closed.t += b.LeastGap(upperGrid, gridSamples, closed) * closing;
        bases.push_back(closed);
        // The tilt the lower jaw rests at where it stands: closed and
        // turned about its first contacts, not shifted nor turned across.
        Pose rest = start;
        rest.t += b.LeastGap(upperCoarse, coarseSamples, rest) * closing;
        Leash tilt;
        tilt.lateral = false;
        iterations += Settle(b, upperCoarse, coarseSamples, rest, coarse, 80, tilt);
        const auto apart = [&](const Pose& p, const Pose& q) {
            return std::acos(std::clamp((p.r * closing).dot(q.r * closing), -1.0, 1.0));
        };
        const auto add = [&](const Pose& p) {
            for (const Pose& q : bases)
                if (apart(p, q) < 1.0 * kDeg) return;
            Pose closedP = p;
            closedP.t += b.LeastGap(upperGrid, gridSamples, closedP) * closing;
            bases.push_back(closedP);
        };
        add(rest);
        add(fromStart.pose);
        // The start refined (shifted, turned and tilted while its teeth face
        // the upper jaw more closely): its tilt where the teeth meet best
        // near the start.
        Pose refined = start;
        fits += Refine(b, upperCoarse, coarseSamples, refined, shiftStep, turnStep, 2.0, 4);
        add(refined);
    }
    // The grid's places of every base, once each.
    std::vector<Candidate> found;
    for (const Pose& base : bases) {
        for (const Candidate& c : Search(b, upperGrid, gridSamples, base, shiftStep, options.reach, turnStep,
                                         options.turnReach, probes, 8, fits)) {
            bool known = false;
            for (const Candidate& d : found) {
                double most, mean;
                Apart(probes, c.pose, d.pose, most, mean);
                if (most < options.distinct) known = true;
            }
            if (!known) found.push_back(c);
        }
        if (b.Stopped()) return cancelled();
    }
    // Near the start, finer: the places of the start closed and of its rest
    // on the coarse maps, at half the grid's steps out to a third of its
    // reach (a cusp's slope is narrower than the grid's step).
    for (size_t k = 0; k < std::min<size_t>(bases.size(), 2); ++k) {
        for (const Candidate& c : Search(b, upperCoarse, coarseSamples, bases[k], coarse, options.reach / 3, 0.5 * turnStep,
                                         options.turnReach / 2, probes, 4, fits)) {
            bool known = false;
            for (const Candidate& d : found) {
                double most, mean;
                Apart(probes, c.pose, d.pose, most, mean);
                if (most < 0.5) known = true;
            }
            if (!known) found.push_back(c);
        }
        if (b.Stopped()) return cancelled();
    }
    // Each refined on the coarse maps (shifted, turned and tilted while the
    // teeth face the upper jaw more closely); the best few rest on the fine ones.
    for (Candidate& c : found) {
        fits += Refine(b, upperCoarse, coarseSamples, c.pose, 0.5 * shiftStep, 0.5 * turnStep, 1.0, 3);
        c.gap = b.MeanGap(upperCoarse, coarseSamples, c.pose, kGapCap);
        c.near = b.Closeness(upperCoarse, coarseSamples, c.pose, kNear);
        if (b.Stopped()) return cancelled();
    }
    std::stable_sort(found.begin(), found.end(), [](const Candidate& x, const Candidate& y) { return x.gap < y.gap; });
    // The start's own rest is not compared: a place a little beyond its
    // leash may be the bite it did not reach.
    int fine = 0;
    for (Candidate& c : found) {
        bool known = false;
        for (const Candidate& d : all) {
            if (d.fromStart) continue;
            double most, mean;
            Apart(probes, c.pose, d.pose, most, mean);
            if (most < options.distinct) known = true;
        }
        if (known) continue;
        iterations += Settle(b, upperFine, fineSamples, c.pose, cell, 60, leash);
        c.height = b.Height(c.pose);
        c.gap = b.MeanGap(upperFine, fineSamples, c.pose, kGapCap);
        c.near = b.Closeness(upperFine, fineSamples, c.pose, kNear);
        all.push_back(c);
        if (++fine >= 4 || b.Stopped()) break;
    }
    if (b.Stopped()) return cancelled();
    std::sort(all.begin(), all.end(), [](const Candidate& x, const Candidate& y) { return x.near > y.near; });
    // Places found twice are one.
    std::vector<Candidate> places;
    for (const Candidate& c : all) {
        bool known = false;
        for (const Candidate& p : places) {
            double most, mean;
            Apart(probes, c.pose, p.pose, most, mean);
            if (most < options.distinct) known = true;
        }
        if (!known) places.push_back(c);
    }
    const Candidate& winner = places.front();

    ZtPreciseBiteResult r;
    r.cell = cell;
    r.fits = fits;
    r.pointsUsed = int(fineSamples.points.size());
    r.winner = Describe(b, winner, winner, probes, options.upperPlace);
    if (places.size() > 1) {
        r.hasAlternative = true;
        r.alternative = Describe(b, places[1], winner, probes, options.upperPlace);
    }
    const auto toWorld = [&](const Pose& p) { return options.upperPlace * ToMatrix(p) * worldToUpper; };
    r.arrangement = toWorld(closedStart);

    // 4. Last, on the exact surfaces: each of the two best places rests once
    // more with every vertex of either jaw near contact measured against the
    // other jaw's surface, and is closed along the closing direction until
    // the first vertex touches.
    ExactMeasure exact(b, std::max(1.0, 4 * cell));
    const auto rest = [&](Pose& pose, Exact& e, double& lifted) {
        exact.Choose(pose, upperFine, b.LowerMap(pose, cell));
        iterations += SettleExactly(b, exact, pose, b.edge, 30);
        lifted = 0;
        for (int round = 0; round < 6; ++round) {
            if (b.Stopped()) return false;
            e = exact.Measure(pose, contactGap);
            if (!std::isfinite(e.lift)) break;
            pose.t += e.lift * closing;
            lifted += e.lift;
            if (std::fabs(e.lift) < 1e-4) break;
        }
        e = exact.Measure(pose, contactGap);
        return true;
    };
    Pose final = winner.pose;
    Exact e;
    double lifted = 0;
    if (!rest(final, e, lifted)) return cancelled();
    if (r.hasAlternative) {
        Pose second = places[1].pose;
        Exact e2;
        double lifted2 = 0;
        if (!rest(second, e2, lifted2)) return cancelled();
        r.alternativeCorrection = toWorld(second);
        r.alternativeSideArea[0] = e2.sideArea[0];
        r.alternativeSideArea[1] = e2.sideArea[1];
        r.alternativePenetration = e2.deepest;
    }
    r.iterations = iterations;
    r.closingDistance = lifted;
    r.maxPenetration = e.deepest;
    r.contacts = e.contacts;
    const double lowerTotal = e.lowerTeeth[0] + e.lowerTeeth[1];
    r.contactShare = lowerTotal > 0 ? (e.lowerArea[0] + e.lowerArea[1]) / lowerTotal : 0;
    for (int k = 0; k < 2; ++k) {
        r.sideShare[k] = e.lowerTeeth[k] > 0 ? e.lowerArea[k] / e.lowerTeeth[k] : 0;
        r.sideArea[k] = e.sideArea[k];
    }
    r.contactArea = e.sideArea[0] + e.sideArea[1];
    if (e.sideArea[0] > 0 && e.sideArea[1] > 0)
        r.spread = (e.contactAt[0] / e.sideArea[0] - e.contactAt[1] / e.sideArea[1]).norm();

    std::ostringstream log;
    log.precision(3);
    log << std::fixed << "precise bite: cell " << cell << " mm, " << r.pointsUsed << " samples, " << fits
        << " poses closed, " << iterations << " settling steps; the best place's teeth face the upper jaw " << r.winner.gap
        << " mm apart on the mean, " << r.winner.near << " mm² of them nearly touching, closed " << r.winner.closure
        << " mm, contact " << r.sideArea[0] << " and " << r.sideArea[1] << " mm² a side, deepest " << r.maxPenetration
        << " mm";
    if (r.hasAlternative)
        log << "; the runner-up, " << r.alternative.apart << " mm away, " << r.alternative.gap << " mm apart, "
            << r.alternative.near << " mm² nearly touching, contact " << r.alternativeSideArea[0] << " and "
            << r.alternativeSideArea[1] << " mm² a side";
    r.correction = toWorld(final);
    for (const ZtMatrix* m : {&r.correction, &r.alternativeCorrection})
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (!std::isfinite(m->At(i, j))) {
                    r = Refuse(ZtOpStatus::Failed, ZtBiteRefusal::TooFarApart, "too far apart to measure");
                    return r;
                }
    r.log = standingLog + log.str();
    return r;
}

// A rigid move (world) composed before a solve's answers: they apply after it.
void Compose(ZtPreciseBiteResult& r, const ZtMatrix& before)
{
    r.correction = r.correction * before;
    r.alternativeCorrection = r.alternativeCorrection * before;
    r.arrangement = r.arrangement * before;
}

}  // namespace

ZtPreciseBiteResult ZtIntercuspBite(const ZtJawSurface& upper, const std::vector<ZtPoint>& lowerPoints,
                                    const ZtIntercuspBiteOptions& options)
{
    if (!upper.IsBuilt() || upper.GetMesh().GetFaceCount() == 0)
        return Refuse(ZtOpStatus::InvalidInput, ZtBiteRefusal::None, "the upper jaw has no surface");
    if (lowerPoints.empty()) return Refuse(ZtOpStatus::InvalidInput, ZtBiteRefusal::None, "no point of the lower teeth");
    if (!ValidOptions(options, lowerPoints.size()))
        return Refuse(ZtOpStatus::InvalidInput, ZtBiteRefusal::None, "settings out of range");
    for (const ZtPoint& p : lowerPoints)
        if (!p.IsFinite())
            return Refuse(ZtOpStatus::InvalidInput, ZtBiteRefusal::None, "a point of the lower teeth is not finite");
    ZtMatrix worldToUpper = options.upperPlace;
    if (!worldToUpper.Inverse())
        return Refuse(ZtOpStatus::InvalidInput, ZtBiteRefusal::None, "the upper jaw's placement is singular");
    Vec3 closing = E(worldToUpper * options.closing);
    if (!(closing.norm() > 1e-12) || !closing.allFinite())
        return Refuse(ZtOpStatus::InvalidInput, ZtBiteRefusal::None, "no closing direction");
    for (const ZtPoint& p : lowerPoints)
        if (!(worldToUpper * p).IsFinite())
            return Refuse(ZtOpStatus::InvalidInput, ZtBiteRefusal::None, "the jaws are too far apart to measure");

    // Refusals before any search, by name.
    {
        ZtPreciseBiteResult refused;
        if (ZtRefuseBiteBeforeSearch(upper, options.upperPlace, lowerPoints, options.pointAreas, options.closing,
                                     options.lowerSurface ? &options.lowerSurface->GetMesh() : nullptr, refused))
            return refused;
    }
    if (ZtCancelled(options.cancelled)) return Refuse(ZtOpStatus::Failed, ZtBiteRefusal::Cancelled, "cancelled");

    // A start the solver makes: the lower jaw moved by `before` (world).
    const auto solveFrom = [&](const ZtMatrix& before) {
        std::vector<ZtPoint> moved;
        moved.reserve(lowerPoints.size());
        for (const ZtPoint& p : lowerPoints) moved.push_back(before * p);
        ZtIntercuspBiteOptions o = options;
        o.lowerPlace = before * options.lowerPlace;
        ZtPreciseBiteResult r = Solve(upper, moved, o, Mode::Search);
        if (r.IsOk()) Compose(r, before);
        return r;
    };
    ZtPreciseBiteResult r;
    ZtMatrix before;
    if (options.start == ZtBiteStart::Arrange) {
        before = AlignArches(lowerPoints, options, E(options.closing).normalized());
        r = solveFrom(before);
        r.arranged = true;
        // The pose as given is searched too (frames made from the teeth's
        // references may stack the jaws closer than their teeth's centres
        // do): the place that brings more of the teeth nearly into touch.
        if (r.IsOk() || r.reason == ZtBiteRefusal::NoContact) {
            ZtPreciseBiteResult given = Solve(upper, lowerPoints, options, Mode::Search);
            if (given.reason == ZtBiteRefusal::Cancelled) return given;
            if (given.IsOk() && (!r.IsOk() || given.winner.near > r.winner.near)) {
                given.arranged = true;
                given.arrangement = r.arrangement;
                given.log += "; from the pose as given (the arches aligned: " + r.log + ")";
                r = given;
                before = ZtMatrix();
            }
        }
    } else {
        r = Solve(upper, lowerPoints, options, options.start == ZtBiteStart::KeepOnly ? Mode::KeepOnly : Mode::Keep);
    }
    if (options.start != ZtBiteStart::KeepOnly && r.reason == ZtBiteRefusal::NoContact) {
        // The teeth are under no part of the upper jaw: they are first
        // centred under it, across the closing direction.
        const Vec3 c = E(options.closing).normalized();
        Vec3 teeth = Vec3::Zero();
        for (const ZtPoint& p : lowerPoints) teeth += E(before * p);
        teeth /= double(lowerPoints.size());
        Vec3 shift = E(options.upperPlace * upper.GetMesh().GetBBox().Center()) - teeth;
        shift -= c * shift.dot(c);
        const bool arranged = r.arranged;
        r = solveFrom(ZtMatrix::s_GetTranslationMatrix(P(shift) - ZtPoint()) * before);
        r.arranged = arranged;
    }
    if (r.IsOk()) r.log += r.arranged ? "; started from the arches aligned" : "";
    return r;
}

