#include "ZtAdjacentRegion.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

#include "ZtModel.h"
#include "ZtModelEntities.h"
#include "ZtOpChecks.h"
#include "ZtSelfIntersection.h"
#include "ZtToothGeometry.h"

namespace {

double SegmentDistance(const ZtPoint& p, const ZtPoint& a, const ZtPoint& b)
{
    const ZtVector ab = b - a;
    const double len2 = ab % ab;
    double t = len2 > 0 ? ((p - a) % ab) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return p.DistanceToPoint(a + ab * t);
}

double LoopDistance(const ZtPoint& p, const std::vector<ZtPoint>& loop)
{
    double best = 1e300;
    const size_t n = loop.size();
    for (size_t i = 0; i < n; ++i) best = std::min(best, SegmentDistance(p, loop[i], loop[(i + 1) % n]));
    return best;
}

std::vector<ZtPoint> Positions(const ZtMesh& m, const std::vector<int>& ids)
{
    std::vector<ZtPoint> pts;
    pts.reserve(ids.size());
    for (int v : ids) pts.push_back(m.GetPos(v));
    return pts;
}

// The longest run of the loop whose points lie on the other border, in loop
// order; empty when there is none of three points or every point is on it.
std::vector<int> ContactStrip(const ZtMesh& mesh, const std::vector<int>& loop, const std::vector<ZtPoint>& other,
                              double distance)
{
    const int n = int(loop.size());
    std::vector<char> near(static_cast<size_t>(n));
    int count = 0;
    for (int i = 0; i < n; ++i) count += near[size_t(i)] = LoopDistance(mesh.GetPos(loop[size_t(i)]), other) <= distance;
    if (count < 3 || count == n) return {};
    // Start after a point off the contact, so no run wraps.
    int start = 0;
    while (near[size_t(start)]) ++start;
    int bestFrom = -1, bestLen = 0;
    for (int k = 1, run = 0; k <= n; ++k) {
        const int i = (start + k) % n;
        if (near[size_t(i)]) {
            ++run;
            if (run > bestLen) {
                bestLen = run;
                bestFrom = (i - run + 1 + n) % n;
            }
        } else {
            run = 0;
        }
    }
    if (bestLen < 3) return {};
    std::vector<int> strip;
    for (int k = 0; k < bestLen; ++k) strip.push_back(loop[size_t((bestFrom + k) % n)]);
    return strip;
}

struct Wall
{
    std::vector<int> strip;  // along the boundary edges' direction
    std::vector<ZtPoint> chord;  // the wall's new points between the strip's ends
    ZtVector away;  // towards the crown's own side
};

// Closes the strip with a wall: the chord's points are zipped to the strip.
void AddWall(ZtMesh& mesh, const Wall& w, std::map<int, ZtPoint>& moved)
{
    const auto& p = w.strip;
    const int m = int(p.size()) - 1;
    std::vector<int> q{p.front()};
    for (const ZtPoint& c : w.chord) q.push_back(mesh.AddVertex(c));
    q.push_back(p.back());
    const int k = int(q.size()) - 2;
    // Start: the triangle at the strip's first point, then zip the inner points.
    mesh.AddFace(p[1], p[0], q[1], kAdjacentFaceStyle);
    int i = 1, j = 1;
    while (i < m - 1 || j < k) {
        const bool advanceStrip =
            j >= k || (i < m - 1 && mesh.GetPos(p[size_t(i + 1)]).DistanceToPoint(mesh.GetPos(q[size_t(j)])) <=
                                         mesh.GetPos(p[size_t(i)]).DistanceToPoint(mesh.GetPos(q[size_t(j + 1)])));
        if (advanceStrip) {
            mesh.AddFace(p[size_t(i + 1)], p[size_t(i)], q[size_t(j)], kAdjacentFaceStyle);
            ++i;
        } else {
            mesh.AddFace(p[size_t(i)], q[size_t(j)], q[size_t(j + 1)], kAdjacentFaceStyle);
            ++j;
        }
    }
    mesh.AddFace(p[size_t(m)], p[size_t(m - 1)], q[size_t(k)], kAdjacentFaceStyle);
    // The strip's inner points move to the crown's own side.
    for (int a = 1; a < m; ++a) {
        const int v = p[size_t(a)];
        moved.emplace(v, mesh.GetPos(v));
        mesh.SetVertex(v, mesh.GetPos(v) + w.away);
    }
    mesh.CalculateFaceNormal();
}

// Points of a wall's chord at most: a contact strip is a few millimetres long.
constexpr int kMostChordPoints = 10000;

Wall PlanWall(const ZtMesh& mesh, const std::vector<int>& strip, const ZtPoint& ownCentre, const ZtPoint& contact,
              const ZtAdjacentRegionOptions& o)
{
    Wall w;
    w.strip = strip;
    ZtVector away = ownCentre - contact;
    if (!away.Normalize()) away = ZtVector();
    w.away = away * o.separation;
    const ZtPoint a = mesh.GetPos(strip.front());
    const ZtPoint b = mesh.GetPos(strip.back());
    const int pieces = std::max(2, ZtStepCount(a.DistanceToPoint(b), o.rowSpacing, kMostChordPoints));
    for (int s = 1; s < pieces; ++s) w.chord.push_back(a + (b - a) * (double(s) / pieces) + w.away);
    return w;
}

// The ripples (mm along the strip) the crown's rim along the strip is relaxed
// by in turn when the wall would meet the crown (a ragged rim folds into it),
// and how far (mm) a vertex of the rim may move.
constexpr double kRelaxReaches[] = {0, 0.3, 0.6, 1.0};
constexpr double kMostRelax = 0.3;
constexpr double kRelaxDepth = 0.8;

// Adds the wall over the strip as AddWall does, first relaxing the crown's
// rim along the strip when the wall would meet the crown otherwise. False,
// with the mesh as it was, when no relaxation makes a wall that meets
// nothing (the crown's own defects there aside).
bool WallWithoutFolds(ZtMesh& mesh, const std::vector<int>& strip, const ZtPoint& centre, const ZtPoint& contact,
                      const ZtAdjacentRegionOptions& o, std::map<int, ZtPoint>& moved)
{
    // The rim within about kRelaxDepth mm of the strip, however fine the mesh.
    double spacing = 0;
    for (size_t i = 0; i + 1 < strip.size(); ++i) spacing += mesh.GetPos(strip[i]).DistanceToPoint(mesh.GetPos(strip[i + 1]));
    spacing /= double(std::max<size_t>(strip.size() - 1, 1));
    const int depth = spacing > 0 ? ZtClampedCount(std::ceil(kRelaxDepth / spacing), 2, 20) : 2;
    const std::vector<std::vector<int>> rings = ZtBorderRings(mesh, strip, depth);
    std::map<int, ZtPoint> from;
    for (const auto& ring : rings)
        for (int v : ring) from.emplace(v, mesh.GetPos(v));
    const int firstFace = mesh.GetFaceCount();
    // The crown's faces as they were, looked up near each wall tried once
    // more than one is (most walls take the first).
    std::unique_ptr<ztgeom::ZtFaceIndex> crown;
    for (double reach : kRelaxReaches) {
        if (reach > 0 && !crown) crown = std::make_unique<ztgeom::ZtFaceIndex>(mesh);
        std::vector<int> faces;
        if (reach > 0) faces = ZtRelaxBorderBand(mesh, rings, from, reach, kMostRelax, false);
        std::map<int, ZtPoint> shifted;
        AddWall(mesh, PlanWall(mesh, strip, centre, contact, o), shifted);
        for (const auto& [v, p] : shifted) mesh.GetAdjacentFaces(v, faces, true);
        for (int f = firstFace; f < mesh.GetFaceCount(); ++f) faces.push_back(f);
        std::sort(faces.begin(), faces.end());
        faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
        if (!ZtHasNewDefects(mesh, faces, firstFace, from, crown.get())) {
            for (const auto& [v, p] : from)
                if (mesh.GetPos(v) != p) moved.emplace(v, p);
            return true;
        }
        std::vector<int> added;
        for (int f = firstFace; f < mesh.GetFaceCount(); ++f) added.push_back(f);
        mesh.RemoveFaces(added, true);
        for (const auto& [v, p] : from) mesh.SetVertex(v, p);
    }
    mesh.CalculateFaceNormal();
    return false;
}

bool CarriesWallTowards(const ZtMesh& mesh, const ZtMesh& other, double reach)
{
    const auto own = ZtStylePoints(mesh, kAdjacentFaceStyle);
    const auto theirs = ZtStylePoints(other, kAdjacentFaceStyle);
    for (const auto& p : own)
        for (const auto& q : theirs)
            if (p.DistanceToPoint(q) <= reach) return true;
    return false;
}

}  // namespace

ZtAdjacentRegionResult ZtCreateAdjacentRegion(ZtMesh& first, ZtMesh& second, const ZtAdjacentRegionOptions& o)
{
    ZtAdjacentRegionResult r;
    if (!(o.contactDistance > 0) || !(o.separation >= 0) || !(o.rowSpacing > 0) || &first == &second) {
        r.status = ZtOpStatus::InvalidInput;
        r.log = "adjacent region: bad options or one mesh twice";
        return r;
    }
    const std::vector<int> loopA = ZtOrientedBorderLoop(first, o.firstBorder);
    const std::vector<int> loopB = ZtOrientedBorderLoop(second, o.secondBorder);
    if (loopA.empty() || loopB.empty()) {
        r.status = ZtOpStatus::InvalidInput;
        r.log = "adjacent region: a crown has no border loop";
        return r;
    }
    if (CarriesWallTowards(first, second, 4 * (o.contactDistance + o.separation))) {
        r.status = ZtOpStatus::Failed;
        r.alreadyRepaired = true;
        r.log = "adjacent region: the pair is repaired already";
        return r;
    }
    const std::vector<ZtPoint> ptsA = Positions(first, loopA);
    const std::vector<ZtPoint> ptsB = Positions(second, loopB);
    const std::vector<int> stripA = ContactStrip(first, loopA, ptsB, o.contactDistance);
    const std::vector<int> stripB = ContactStrip(second, loopB, ptsA, o.contactDistance);
    if (stripA.empty() || stripB.empty()) {
        r.status = ZtOpStatus::Failed;
        r.log = "adjacent region: the borders have no contact strip";
        return r;
    }
    const ZtPoint contact = ZtMeanPoint(Positions(first, stripA));
    for (const std::vector<int>* strip : {&stripA, &stripB}) {
        const ZtMesh& mesh = strip == &stripA ? first : second;
        if (ZtStepCount(mesh.GetPos(strip->front()).DistanceToPoint(mesh.GetPos(strip->back())), o.rowSpacing,
                        kMostChordPoints) < 0) {
            r.status = ZtOpStatus::InvalidInput;
            r.log = "adjacent region: a contact strip is too long for the row spacing";
            return r;
        }
    }
    const ZtPoint centreA = first.GetBaryCentre(), centreB = second.GetBaryCentre();
    // The walls go into copies, which replace the crowns only when both are sound.
    ZtMesh workA(first), workB(second);
    const int firstNewA = workA.GetFaceCount(), firstNewB = workB.GetFaceCount();
    if (!WallWithoutFolds(workA, stripA, centreA, contact, o, r.movedFirst)) {
        r.movedFirst.clear();
        r.status = ZtOpStatus::Failed;
        r.log = "adjacent region: a wall would cut into the first crown";
        return r;
    }
    if (!WallWithoutFolds(workB, stripB, centreB, contact, o, r.movedSecond)) {
        r.movedFirst.clear();
        r.movedSecond.clear();
        r.status = ZtOpStatus::Failed;
        r.log = "adjacent region: a wall would cut into the second crown";
        return r;
    }
    std::string why;
    if (!ZtCheckGrown(workA, firstNewA, why) || !ZtCheckGrown(workB, firstNewB, why)) {
        ZtAdjacentRegionResult failed;
        failed.status = ZtOpStatus::Failed;
        failed.log = "adjacent region: " + why;
        return failed;
    }
    first.CopyGeometry(std::move(workA));
    second.CopyGeometry(std::move(workB));
    r.changes = ZT_MESH_FACES;
    std::ostringstream log;
    log << "adjacent region: walls over strips of " << stripA.size() << " and " << stripB.size() << " points";
    r.log = log.str();
    return r;
}

bool ZtCreateAdjacentRegionCommand::Execute()
{
    m_result = {};
    if (!m_sel || !m_nei) {
        m_result.status = ZtOpStatus::InvalidInput;
        m_result.log = "adjacent region: no tooth";
        return false;
    }
    ZtAdjacentRegionOptions o;
    o.contactDistance = m_contactDistance;
    o.firstBorder = ZtUsableBorder(*m_sel, m_sel->GetToothBorder());
    o.secondBorder = ZtUsableBorder(*m_nei, m_nei->GetToothBorder());
    m_result = ZtCreateAdjacentRegion(*m_sel, *m_nei, o);
    if (!m_result.IsOk()) return false;
    m_sel->UpdateToothBorder();
    m_nei->UpdateToothBorder();
    return true;
}

int ZtCreateAdjacentRegionCommand::TeethsRepair(ZtModel* model, double factor)
{
    if (!model || !(factor > 0)) return 0;
    int repaired = 0;
    for (ZtTooth* tooth : model->GetTeeth()) {
        if (tooth->IsDeleted()) continue;
        ZtTooth* next = model->GetNextTooth(tooth, true);
        if (!next || next->IsDeleted()) continue;
        ZtCreateAdjacentRegionCommand cmd(tooth, next);
        cmd.SetContactDistance(factor / 30.0);
        repaired += cmd.Execute();
    }
    return repaired;
}
