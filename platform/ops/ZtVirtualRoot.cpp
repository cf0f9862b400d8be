/*
 * Grows a virtual root on a cut tooth. After checking the options, it orients the border loop and
 * fits an ellipse to the border's spread across the root direction. It then adds a collar ring
 * zipped to the border, shrinking elliptical rings along the root, and a rounded tip closed by an
 * apex, all as root-style faces; optionally it smooths the band and the new vertices.
 * ZtGrowVirtualRoot works on a copy and keeps it only when ZtCheckGrown accepts the faces from
 * firstRootFace on. ZtVirtualRootCommand takes the border and the root direction from the tooth
 * itself.
 */
#include "ZtVirtualRoot.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include "ZtModelEntities.h"
#include "ZtOpChecks.h"
#include "ZtToothGeometry.h"

namespace {

// Every refusal is InvalidInput, with the reason after the operation's prefix.
ZtVirtualRootResult Refuse(const std::string& why)
{
    ZtVirtualRootResult r;
    r.status = ZtOpStatus::InvalidInput;
    r.log = "virtual root: " + why;
    return r;
}

}  // namespace

namespace {

// Points around a ring and rings along the root at most.
constexpr int kMostRingPoints = 4096;
constexpr int kMostRings = 4096;

ZtVirtualRootResult GrowRoot(ZtMesh& tooth, const ZtVirtualRootOptions& o);

}  // namespace

// The root grows on a copy, which replaces the tooth only when it is sound.
ZtVirtualRootResult ZtGrowVirtualRoot(ZtMesh& tooth, const ZtVirtualRootOptions& o)
{
    // On a refusal or a failed check the tooth keeps its geometry.
    ZtMesh work(tooth);
    ZtVirtualRootResult r = GrowRoot(work, o);
    if (!r.IsOk()) return r;
    std::string why;
    if (!ZtCheckGrown(work, r.firstRootFace, why)) {
        ZtVirtualRootResult failed;
        failed.status = ZtOpStatus::Failed;
        failed.log = "virtual root: " + why;
        return failed;
    }
    tooth.CopyGeometry(std::move(work));
    return r;
}

namespace {

ZtVirtualRootResult GrowRoot(ZtMesh& tooth, const ZtVirtualRootOptions& o)
{
    // The negated range tests also reject NaN options.
    if (!(o.extendLength > 0 && o.extendLength <= 50)) return Refuse("extend length out of (0, 50]");
    if (!(o.contractRate > 0 && o.contractRate <= 1)) return Refuse("contract rate out of (0, 1]");
    if (o.smoothTimes < 0 || o.smoothTimes > 100) return Refuse("smoothing times out of 0 to 100");
    if (!(o.ringSpacing > 0)) return Refuse("ring spacing not positive");
    const ZtVector z = o.rootward.Normalized();
    if (z.IsZero()) return Refuse("no root direction");
    // A tooth that has any root-style face is refused, so a second root is never added on top of a
    // first.
    for (int f = 0; f < tooth.GetFaceCount(); ++f)
        if (tooth.GetFaceStyle(f) == FACE_STYLE_ROOT) return Refuse("the tooth has a root already");
    for (int v : o.band)
        if (!tooth.IsValidVtx(v)) return Refuse("band vertex out of range");
    const std::vector<int> loop = ZtOrientedBorderLoop(tooth, o.border);
    if (loop.empty()) return Refuse("the border is no boundary loop of the tooth");
    const int n = int(loop.size());

    // Border points split into height along the root and offset from the axis.
    std::vector<ZtPoint> border;
    for (int v : loop) border.push_back(tooth.GetPos(v));
    const ZtPoint c = ZtMeanPoint(border);
    std::vector<ZtVector> radial(static_cast<size_t>(n));
    std::vector<double> height(static_cast<size_t>(n));
    double deepest = -1e300, edge = 0;
    for (int i = 0; i < n; ++i) {
        const ZtVector d = border[size_t(i)] - c;
        // Height is measured along z from the border's centre, and radial is the offset square to
        // z; the largest height is the border point furthest rootward.
        height[size_t(i)] = d % z;
        radial[size_t(i)] = d - z * height[size_t(i)];
        deepest = std::max(deepest, height[size_t(i)]);
        edge += border[size_t(i)].DistanceToPoint(border[size_t((i + 1) % n)]);
    }
    edge /= n;
    // Worked example: a mean edge of 0.3 with a ring spacing of 0.5 gives 0.3, while a mean edge
    // of 0.01 gives 0.05.
    const double spacing = std::clamp(std::min(edge, o.ringSpacing), 0.05, o.ringSpacing);

    ZtVirtualRootResult r;
    // Everything from these indices on is the root, which the check and the smoothing rely on.
    r.firstRootVertex = tooth.GetVertexCount();
    r.firstRootFace = tooth.GetFaceCount();

    // The root's section: the ellipse of the border's spread across the axis.
    // A border that folds (a cervical line rising steeply between teeth) is
    // first joined to that ellipse a little inside and beyond its deepest
    // point; from there the rings are plane ellipses shrinking to the tip, so
    // the root never runs back into itself.
    ZtVector ex = (z * ZtVector(1, 0, 0));
    // ex is z crossed with the x axis, or with the y axis when z lies nearly along x; so ex and ey
    // are unit and square to z.
    if (ex.Magnitude() < 0.5) ex = z * ZtVector(0, 1, 0);
    ex.Normalize();
    ZtVector ey = z * ex;
    double sxx = 0, syy = 0, sxy = 0;
    for (const ZtVector& d : radial) {
        sxx += (d % ex) * (d % ex);
        syy += (d % ey) * (d % ey);
        sxy += (d % ex) * (d % ey);
    }
    sxx /= n;
    syy /= n;
    sxy /= n;
    // The angle of a principal direction of the 2×2 spread; with sxy = 0 and sxx > syy it is 0,
    // and ax = ex.
    const double turn = 0.5 * std::atan2(2 * sxy, sxx - syy);
    const ZtVector ax = ex * std::cos(turn) + ey * std::sin(turn);
    const ZtVector ay = z * ax;
    double va = 0, vb = 0;
    for (const ZtVector& d : radial) {
        va += (d % ax) * (d % ax);
        vb += (d % ay) * (d % ay);
    }
    // For points spread evenly on an ellipse of semi-axis a, the mean of cos² is one half, so the
    // variance is a²/2 and sqrt(2 × variance) gives back a.
    const double ra = std::sqrt(2 * va / n), rb = std::sqrt(2 * vb / n);
    // The turning sense of the border about the axis.
    double sense = 0;
    for (int i = 0; i < n; ++i) sense += (radial[size_t(i)] * radial[size_t((i + 1) % n)]) % z;
    // Positive when the border turns counter-clockwise about z; the rings are laid out in the same
    // sense.
    const double dir = sense >= 0 ? 1.0 : -1.0;
    const double perimeter = std::numbers::pi * (ra + rb);
    const int around = ZtStepCount(perimeter, spacing, kMostRingPoints);
    // A negative count from ZtStepCount, or a border with more points than a ring may hold, is
    // refused.
    if (around < 0 || n > kMostRingPoints) return Refuse("the border is too large for a root");
    // Worked example: n = 80 and around = 50 give 50 points per ring; n = 8 and around = 40 give
    // 12, the least allowed.
    const int m = std::max(12, std::min(std::max(n, 12), around));
    const double collar = 0.7;
    const double gap = 2.0;
    // The collar starts 2 mm past the deepest border point, or half the root's length when that is
    // shorter; a length of 3 gives 1.5 mm.
    const double start = deepest + std::min(gap, 0.5 * o.extendLength);
    auto ringAt = [&](double scale, double h) {
        std::vector<int> ring(static_cast<size_t>(m));
        for (int j = 0; j < m; ++j) {
            const double phi = dir * 2 * std::numbers::pi * j / m;
            // Ring point j lies at angle phi (turning in the border's sense) on the scaled
            // ellipse, at height h along z from the border's centre.
            ring[size_t(j)] = tooth.AddVertex(c + ax * (ra * scale * std::cos(phi)) + ay * (rb * scale * std::sin(phi)) + z * h);
        }
        return ring;
    };
    // The collar, joined to the border.
    std::vector<int> first = ringAt(collar, start);
    // Zipped by the angle about the axis, measured from the border's first
    // point; a border that turns back a little keeps its last angle.
    auto angleOf = [&](const ZtVector& d) { return std::atan2(dir * (d % ay), d % ax); };
    const double a0 = angleOf(radial[0]);
    auto unwrap = [&](double a) {
        double u = a - a0;
        while (u < 0) u += 2 * std::numbers::pi;
        while (u >= 2 * std::numbers::pi) u -= 2 * std::numbers::pi;
        // Maps an angle to its fraction of a turn from the border's first point, in [0, 1).
        return u / (2 * std::numbers::pi);
    };
    int j0 = 0;
    double best = 2;
    for (int j = 0; j < m; ++j) {
        const double u = unwrap(angleOf(tooth.GetPos(first[size_t(j)]) - c));
        if (u < best) {
            best = u;
            j0 = j;
        }
    }
    // Starts the collar at its point nearest after the border's first point; later rings are
    // rotated by the same j0, so equal indices line up.
    std::rotate(first.begin(), first.begin() + j0, first.end());
    // The border's share of a turn at each point, step by step: a border that
    // turns back a little (where a wall or a papilla folds it, also right at
    // its first point) keeps its last share instead of seeming to wrap round.
    std::vector<double> along{0}, ringAlong;
    double turned = 0;
    for (int i = 1; i < n; ++i) {
        double step = angleOf(radial[size_t(i)]) - angleOf(radial[size_t(i - 1)]);
        if (step > std::numbers::pi) step -= 2 * std::numbers::pi;
        else if (step <= -std::numbers::pi) step += 2 * std::numbers::pi;
        turned += step;
        // Each step is wrapped into (-π, π], and the running share never falls and stays within
        // [0, 1]; the trailing 1.0 closes the loop.
        along.push_back(std::clamp(std::max(along.back(), turned / (2 * std::numbers::pi)), 0.0, 1.0));
    }
    along.push_back(1.0);
    for (int j = 0; j < m; ++j) ringAlong.push_back(unwrap(angleOf(tooth.GetPos(first[size_t(j)]) - c)));
    // Closes the ring's fractions a full turn past its first point.
    ringAlong.push_back(1.0 + ringAlong.front());
    for (int i = 0, j = 0; i < n || j < m;) {
        // The zipper advances whichever side reaches its next fraction first. It ends after n + m
        // triangles, using each border edge and each collar edge once.
        const bool onBorder = j >= m || (i < n && along[size_t(i + 1)] <= ringAlong[size_t(j + 1)]);
        const int p0 = loop[size_t(i % n)], q0 = first[size_t(j % m)];
        if (onBorder) {
            tooth.AddFace(loop[size_t((i + 1) % n)], p0, q0, FACE_STYLE_ROOT);
            ++i;
        } else {
            tooth.AddFace(p0, q0, first[size_t((j + 1) % m)], FACE_STYLE_ROOT);
            ++j;
        }
    }
    auto joinRings = [&](const std::vector<int>& a, const std::vector<int>& b) {
        for (int j = 0; j < m; ++j) {
            const int k = (j + 1) % m;
            // Two triangles per quad between consecutive rings with matching indices.
            tooth.AddFace(a[size_t(k)], a[size_t(j)], b[size_t(j)], FACE_STYLE_ROOT);
            tooth.AddFace(a[size_t(k)], b[size_t(j)], b[size_t(k)], FACE_STYLE_ROOT);
        }
    };
    const double end = deepest + o.extendLength;
    const int steps = ZtStepCount(end - start, spacing, kMostRings);
    if (steps < 0) return Refuse("the root's length cannot be measured at the tooth's size");
    // At least two rings. Worked example: with contractRate 0.3 and 4 rings, the scales run 0.6,
    // 0.5, 0.4, 0.3 from the collar's 0.7.
    const int rings = std::max(2, steps);
    std::vector<int> prev = first;
    for (int k = 1; k <= rings; ++k) {
        const double t = double(k) / rings;
        std::vector<int> ring = ringAt(collar + (o.contractRate - collar) * t, start + (end - start) * t);
        std::rotate(ring.begin(), ring.begin() + j0, ring.end());
        joinRings(prev, ring);
        prev = std::move(ring);
    }
    // A rounded tip: one more ring half way in, then the apex.
    const double cap = std::min(0.5 * (ra + rb) * o.contractRate, o.extendLength) * 0.6;
    std::vector<int> inner = ringAt(o.contractRate * 0.6, end + cap * 0.7);
    std::rotate(inner.begin(), inner.begin() + j0, inner.end());
    joinRings(prev, inner);
    const int apex = tooth.AddVertex(c + z * (end + cap));
    // A fan of triangles to the apex closes the tip.
    for (int j = 0; j < m; ++j) tooth.AddFace(inner[size_t((j + 1) % m)], inner[size_t(j)], apex, FACE_STYLE_ROOT);

    if (o.smooth && o.smoothTimes > 0) {
        std::vector<int> moving = o.band;
        // Only the band and the new vertices move; the rest of the crown keeps its place.
        for (int v = r.firstRootVertex; v < tooth.GetVertexCount(); ++v) moving.push_back(v);
        std::sort(moving.begin(), moving.end());
        moving.erase(std::unique(moving.begin(), moving.end()), moving.end());
        // Former band positions are recorded for the check; entries left unchanged by the
        // smoothing are dropped afterwards.
        for (int v : o.band) r.moved.emplace(v, tooth.GetPos(v));
        std::vector<int> around;
        std::vector<ZtPoint> next(moving.size());
        for (int step = 0; step < o.smoothTimes; ++step) {
            for (size_t k = 0; k < moving.size(); ++k) {
                const ZtPoint& p = tooth.GetPos(moving[k]);
                tooth.GetAdjacentVertices(moving[k], around);
                ZtVector mean;
                for (int w : around) mean += tooth.GetPos(w) - p;
                // Each step moves every vertex halfway to its neighbours' mean, and all targets
                // are computed before any is written.
                next[k] = around.empty() ? p : p + mean * (0.5 / double(around.size()));
            }
            for (size_t k = 0; k < moving.size(); ++k) tooth.SetVertex(moving[k], next[k]);
        }
        for (auto it = r.moved.begin(); it != r.moved.end();)
            it = tooth.GetPos(it->first) == it->second ? r.moved.erase(it) : std::next(it);
        tooth.CalculateFaceNormal();
    }
    r.changes = ZT_MESH_FACES;
    std::ostringstream log;
    log << "virtual root: " << rings << " rings of " << m << " points, length " << o.extendLength << " mm, rate "
        << o.contractRate << (o.smooth ? ", smoothed" : "");
    r.log = log.str();
    return r;
}

}  // namespace

ZtVirtualRootCommand::ZtVirtualRootCommand(ZtTooth* tooth, std::vector<int> band, double extendLength,
                                           double contractRate)
    : m_tooth(tooth)
{
    m_options.band = std::move(band);
    m_options.extendLength = extendLength;
    m_options.contractRate = contractRate;
}

bool ZtVirtualRootCommand::Execute()
{
    // Without a frame there is no root direction, so the command refuses.
    if (!m_tooth || !m_tooth->GetFrame().IsValid()) {
        m_result = Refuse(m_tooth ? "the tooth has no frame" : "no tooth");
        return false;
    }
    // A stored border that is not a boundary loop becomes empty, which means the longest boundary
    // loop is used.
    m_options.border = ZtUsableBorder(*m_tooth, m_tooth->GetToothBorder());
    m_options.rootward = m_tooth->GetFrame().DirZ();
    m_result = ZtGrowVirtualRoot(*m_tooth, m_options);
    return m_result.IsOk();
}
