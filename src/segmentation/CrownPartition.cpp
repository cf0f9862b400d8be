#include "CrownPartition.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <sstream>

#include "CrownLines.h"
#include "ZtModelEntities.h"
#include "ZtParameterData.h"
#include "internal/CrownBorder.h"
#include "internal/CrownFields.h"
#include "internal/CrownSeeds.h"
#include "internal/FaceFlood.h"
#include "internal/LineEnclosure.h"
#include "internal/SharedCrown.h"

namespace ztseg {

using namespace internal;

const char* CrownStatusName(CrownStatus status)
{
    switch (status) {
    case CrownStatus::Cut: return "cut";
    case CrownStatus::NoClicks: return "no clicks";
    case CrownStatus::ClicksTooFarApart: return "clicks too far apart";
    case CrownStatus::ClicksOnOtherCrown: return "clicks on another crown";
    case CrownStatus::NoCrown: return "no crown";
    case CrownStatus::OutOfReach: return "out of reach";
    case CrownStatus::OpenLine: return "open line";
    }
    return "?";
}

std::shared_ptr<const CrownGraph> MakeCrownGraph(const ZtJaw& jaw, std::shared_ptr<const ZtMeshParameters> data,
                                                 const CrownPartitionOptions& options)
{
    return BuildCrownGraph(jaw, std::move(data), options.graph);
}

namespace {

// How high above its points a crown's top may lie (mm): the windows round a
// tooth reach this far up and down.
constexpr double kHeightReach = 10.0;

// The vertices within `radius` of p (the parameter data's search tree).
std::vector<int> Near(const ZtMeshParameters& data, const ZtPoint& p, double radius)
{
    return data.GetVertexTree().SearchRadius(p, radius);
}

// Whether a vertex lies within `reach` of a vertex of another label than the
// gum, walking the mesh from it (a point on the gum next to a crown is none).
bool NearCrown(const ZtMesh& jaw, const CrownFields& fields, int start, double reach, int gum)
{
    std::vector<int> queue{start};
    std::vector<int> seen{start};
    const ZtPoint& from = jaw.GetPos(start);
    for (size_t q = 0; q < queue.size(); ++q) {
        const int v = queue[q];
        const int l = fields.VertexLabel(v);
        if (l >= 0 && l != gum) return true;
        std::vector<int> next;
        jaw.GetAdjacentVertices(v, next);
        for (int w : next) {
            if (std::find(seen.begin(), seen.end(), w) != seen.end()) continue;
            seen.push_back(w);
            if (jaw.GetPos(w).DistanceToPoint(from) <= reach) queue.push_back(w);
        }
        if (seen.size() > 20000) break;
    }
    return false;
}

}  // namespace

CrownPartitionResult PartitionCrowns(const ZtJaw& jaw, const CrownGraph& graph, const std::vector<CrownTooth>& teeth,
                                     const CrownPartitionOptions& options, int focus, const ZtCancelCheck& cancel)
{
    const std::clock_t started = std::clock();
    CrownPartitionResult out;
    const int K = int(teeth.size());
    const int nv = jaw.GetVertexCount(), nf = jaw.GetFaceCount();
    out.owner.assign(size_t(nf), -1);
    out.teeth.resize(size_t(K));
    std::ostringstream log;
    if (graph.vertices != nv || !graph.data || graph.data->GetVertexCount() != nv || K == 0 || focus >= K) {
        log << "crown partition: nothing to solve";
        out.log = log.str();
        return out;
    }
    const ZtMeshParameters& data = *graph.data;

    // 2. The points and the occlusal axis.
    std::vector<std::pair<ZtPoint, ZtPoint>> points(static_cast<size_t>(K));
    std::vector<ZtVector> views(static_cast<size_t>(K));
    std::vector<char> clicked(size_t(K), 0);
    for (int k = 0; k < K; ++k) {
        const CrownTooth& t = teeth[size_t(k)];
        views[size_t(k)] = t.view;
        if (t.clicks.size() < 2 || !jaw.IsValidVtx(t.clicks[0]) || !jaw.IsValidVtx(t.clicks[1])) continue;
        points[size_t(k)] = {jaw.GetPos(t.clicks[0]), jaw.GetPos(t.clicks[1])};
        clicked[size_t(k)] = 1;
    }
    std::vector<std::pair<ZtPoint, ZtPoint>> clickedPoints;
    std::vector<ZtVector> clickedViews;
    for (int k = 0; k < K; ++k)
        if (clicked[size_t(k)]) clickedPoints.push_back(points[size_t(k)]), clickedViews.push_back(views[size_t(k)]);
    ZtVector common;
    const bool shared = OcclusalAxis(clickedPoints, clickedViews, options, common);
    if (shared) out.rootward = common;

    // 3. The frames and the checks.
    std::vector<ToothFrame> frames(static_cast<size_t>(K));
    for (int k = 0; k < K; ++k) {
        CrownToothResult& r = out.teeth[size_t(k)];
        r.status = CrownStatus::NoClicks;
        if (!clicked[size_t(k)]) continue;
        frames[size_t(k)] = MakeToothFrame(points[size_t(k)].first, points[size_t(k)].second, shared ? common : views[size_t(k)]);
        ToothFrame& f = frames[size_t(k)];
        if (!f.ok) continue;
        r.clickDistance = 2 * f.half;
        if (r.clickDistance > options.maxClickDistance) {
            r.status = CrownStatus::ClicksTooFarApart;
            f.ok = false;
            continue;
        }
        r.status = CrownStatus::NoCrown;
    }

    // Each frame turned to the arch's direction at its tooth.
    {
        std::vector<ZtVector> along(static_cast<size_t>(K));
        for (int k = 0; k < K; ++k)
            if (frames[size_t(k)].ok) along[size_t(k)] = ArchDirection(frames, k, options);
        for (int k = 0; k < K; ++k)
            if (frames[size_t(k)].ok) TurnToothFrame(frames[size_t(k)], along[size_t(k)]);
    }

    // The region solved: all, or round the focus.
    std::vector<char> region;
    if (focus >= 0) {
        const ToothFrame& f = frames[size_t(focus)];
        if (!f.ok) {
            for (int k = 0; k < K; ++k)
                if (k != focus && out.teeth[size_t(k)].status == CrownStatus::NoCrown) out.teeth[size_t(k)].status = CrownStatus::OutOfReach;
            out.log = "crown partition: the tooth is not solved (" + std::string(CrownStatusName(out.teeth[size_t(focus)].status)) + ")";
            return out;
        }
        region.assign(size_t(nv), 0);
        for (int v : Near(data, f.middle, f.half + options.neighbourhood)) region[size_t(v)] = 1;
    }
    const auto inRegion = [&](int v) { return region.empty() || region[size_t(v)]; };

    // 4. and 5. Each tooth's crown top and seed, from one search of the
    // vertices round the middle of its points (in a preview only the teeth
    // whose seeds may reach into the neighbourhood).
    std::vector<char> active(size_t(K), 0);
    std::vector<Prior> priors(static_cast<size_t>(K));
    for (int k = 0; k < K; ++k) {
        ToothFrame& f = frames[size_t(k)];
        if (!f.ok) continue;
        const double along = std::max({SeedHalfLength(f, options), options.seedGrow * f.half, options.topAlong * f.half});
        const double reach = std::hypot(std::hypot(along, std::max(SeedHalfWidth(f, options), options.topAcross)), kHeightReach);
        if (focus >= 0 && k != focus &&
            f.middle.DistanceToPoint(frames[size_t(focus)].middle) > reach + frames[size_t(focus)].half + options.neighbourhood)
            continue;
        const std::vector<int> near = Near(data, f.middle, reach);
        if (!FindCrownTop(jaw, near, graph.area, options, f)) {
            f.ok = false;
            continue;
        }
        out.teeth[size_t(k)].top = f.top;
        active[size_t(k)] = 1;
        std::vector<int> candidates;
        for (int v : near)
            if (inRegion(v)) candidates.push_back(v);
        priors[size_t(k)] = ToothPrior(jaw, candidates, graph.curvature, data.GetNormals(), f, options);
    }
    if (focus >= 0 && !active[size_t(focus)]) {
        for (int k = 0; k < K; ++k)
            if (k != focus && out.teeth[size_t(k)].status == CrownStatus::NoCrown) out.teeth[size_t(k)].status = CrownStatus::OutOfReach;
        out.log = "crown partition: no crown top under the tooth's points";
        return out;
    }
    // Of two teeth whose seeds lie on one crown, the one whose own crown
    // lies elsewhere yields (SharedCrown.h), in a preview as over the arch.
    for (int k = 0; k < K; ++k)
        for (int j = 0; j < k; ++j) {
            if (priors[size_t(k)].empty() || priors[size_t(j)].empty() ||
                PriorOverlap(priors[size_t(k)], priors[size_t(j)], graph.area) <= options.sameCrown)
                continue;
            const int loser = YieldingTooth(frames, j, k);
            if (loser < 0) continue;
            const int winner = loser == j ? k : j;
            out.teeth[size_t(loser)].status = CrownStatus::ClicksOnOtherCrown;
            out.teeth[size_t(loser)].other = winner;
            priors[size_t(loser)].clear();
        }
    // In a preview, a stand-in seed on the crown beyond each of the focus's
    // points where no tooth is clicked yet, so that the focus does not take
    // a neighbour's crown that has no seed of its own.
    const bool standIn = focus >= 0 && options.standIns;
    if (standIn) {
        const ToothFrame& f = frames[size_t(focus)];
        bool neighbour[2] = {false, false};
        for (int k = 0; k < K; ++k) {
            if (k == focus || !active[size_t(k)]) continue;
            ZtVector apart = frames[size_t(k)].middle - f.middle;
            apart -= f.rootward * (apart % f.rootward);
            if (apart.Magnitude() <= f.half + frames[size_t(k)].half + options.neighbourGap)
                neighbour[f.Along(frames[size_t(k)].middle) > 0] = true;
        }
        const double lw = SeedHalfWidth(f, options), half = 0.5 * options.standInLength;
        const double reach = std::hypot(std::hypot(f.half + options.standInBeyond + options.standInLength, lw), kHeightReach);
        Prior standInPrior;
        for (int v : Near(data, f.middle, reach)) {
            if (!inRegion(v)) continue;
            const ZtPoint& p = jaw.GetPos(v);
            const double along = f.Along(p);
            if (neighbour[along > 0]) continue;
            const double beyond = std::fabs(along) - f.half - options.standInBeyond - half;
            const double w = Plateau(std::hypot(beyond / half, f.Across(p) / lw), options.seedPlateau) *
                             Ramp((f.Height(p) - f.topHeight + 2 * options.seedDepth) / options.seedDepth);
            if (w > 0) standInPrior.emplace_back(v, w);
        }
        std::sort(standInPrior.begin(), standInPrior.end());
        priors.push_back(std::move(standInPrior));
    }
    SeparatePriors(priors, nv);
    for (int k = 0; k < K; ++k) {
        CrownToothResult& r = out.teeth[size_t(k)];
        double strongest = 0;
        for (const auto& [v, w] : priors[size_t(k)])
            if (w > strongest) strongest = w, r.core = v;
        for (const auto& [v, w] : priors[size_t(k)])
            if (w >= 0.5 * strongest) r.seed.push_back(v);
    }

    // 6. The gum's seed.
    const std::vector<double> gum = GumPrior(jaw, graph.border, frames, priors, options, region.empty() ? nullptr : &region);

    // 7. The solve.
    FieldProblem problem;
    problem.graph = &graph;
    // The labels: the teeth, the stand-in of a preview, the gum last.
    const int gumLabel = int(priors.size());
    problem.priors = std::move(priors);
    problem.priors.emplace_back();
    for (int v = 0; v < nv; ++v)
        if (gum[size_t(v)] > 0) problem.priors.back().emplace_back(v, gum[size_t(v)]);
    problem.region = region;
    problem.strength = options.seedStrength;
    problem.background = options.background;
    problem.refineSweeps = options.refineSweeps;
    CrownFields fields;
    if (!fields.Solve(problem, cancel)) {
        out.cancelled = ZtCancelled(cancel);
        log << "crown partition: " << (out.cancelled ? "cancelled" : "the solve failed");
        out.log = log.str();
        return out;
    }

    // 8. The faces' labels.
    for (int f = 0; f < nf; ++f) {
        const int l = fields.FaceLabel(jaw.GetFaceVtx(f));
        out.owner[size_t(f)] = l >= 0 && l < K ? l : -1;
    }

    // 9. Each crown the piece at its core; the other pieces to the label that
    // holds them next most strongly.
    const std::vector<int> wanted = focus >= 0 ? std::vector<int>{focus} : [&] {
        std::vector<int> all;
        for (int k = 0; k < K; ++k) all.push_back(k);
        return all;
    }();
    std::vector<std::vector<int>> keep(static_cast<size_t>(K));
    std::vector<char> seen(size_t(nf), 0);
    for (int k = 0; k < K; ++k) {
        const int core = out.teeth[size_t(k)].core;
        if (core < 0) continue;
        std::vector<int> start;
        for (int f : jaw.GetVertexFaceIds(core))
            if (out.owner[size_t(f)] == k) start.push_back(f);
        keep[size_t(k)] = start;
        FloodFaces(jaw, start, seen, [&](int, int, int g) { return out.owner[size_t(g)] == k; });
    }
    for (int f = 0; f < nf; ++f) {
        const int k = out.owner[size_t(f)];
        if (k < 0 || seen[size_t(f)]) continue;
        const int l = fields.FaceLabelBut(jaw.GetFaceVtx(f), k);
        out.owner[size_t(f)] = l >= 0 && l < K && !keep[size_t(l)].empty() ? l : -1;
    }
    if (focus >= 0)
        for (int& o : out.owner)
            if (o != focus) o = -1;
    if (ZtCancelled(cancel)) {
        out.cancelled = true;
        out.log = "crown partition: cancelled";
        return out;
    }
    // Each crown's border straightened within the band its field leaves.
    if (options.straighten) {
        BorderBand band;
        band.low = options.straightenLow;
        band.high = 1 - options.straightenLow;
        band.reach = options.straightenReach;
        band.concaveScale = options.graph.concaveScale;
        band.minConcave = options.graph.minConcave;
        std::vector<char> fixed(size_t(K), 0);
        std::vector<int> faces;
        for (int k : wanted) {
            if (keep[size_t(k)].empty()) continue;
            faces.clear();
            for (int f = 0; f < nf; ++f)
                if (out.owner[size_t(f)] == k) faces.push_back(f);
            StraightenBorder(jaw, graph, fields, k, faces, band, fixed, out.owner, [&](int f) {
                const int l = fields.FaceLabelBut(jaw.GetFaceVtx(f), k);
                return l >= 0 && l < K && !fixed[size_t(l)] ? l : -1;
            });
            fixed[size_t(k)] = 1;
        }
    }
    std::vector<ZtCutLine*> lines(size_t(K), nullptr);
    std::vector<std::vector<int>> keepWanted(static_cast<size_t>(K));
    for (int k : wanted) {
        CrownToothResult& r = out.teeth[size_t(k)];
        if (!active[size_t(k)] || r.status == CrownStatus::ClicksOnOtherCrown) continue;
        const ToothFrame& f = frames[size_t(k)];
        r.line = ZtCutLine(const_cast<ZtJaw*>(&jaw), r.core >= 0 ? jaw.GetPos(r.core) : f.top, f.rootward);
        lines[size_t(k)] = &r.line;
        keepWanted[size_t(k)] = keep[size_t(k)];
    }
    FinishCrownLines(jaw, out.owner, keepWanted, lines);

    // 10. The statuses.
    for (int f = 0; f < nf; ++f)
        if (out.owner[size_t(f)] >= 0) ++out.teeth[size_t(out.owner[size_t(f)])].faces;
    for (int k = 0; k < K; ++k) {
        CrownToothResult& r = out.teeth[size_t(k)];
        if (focus >= 0 && k != focus) {
            if (r.status == CrownStatus::NoCrown) r.status = CrownStatus::OutOfReach;
            continue;
        }
        if (!active[size_t(k)] || r.status == CrownStatus::ClicksOnOtherCrown) continue;
        r.status = !r.line.IsEmpty() ? CrownStatus::Cut : CrownStatus::NoCrown;
        // A line the crown cut's fill leaks through cuts no crown.
        if (r.status == CrownStatus::Cut) {
            const LineEnclosure enclosure = CheckLineEncloses(jaw, r.line.GetBorderVtx(), r.core, out.owner, k);
            if (!enclosure.closes) {
                r.status = CrownStatus::OpenLine;
                log << "tooth " << teeth[size_t(k)].id << ": its line does not close (fill " << enclosure.fill
                    << " faces, " << enclosure.otherCrowns << " of other crowns, " << enclosure.gum << " of the gum); ";
            }
        }
        // Both points on one other tooth's crown.
        const int l0 = fields.VertexLabel(teeth[size_t(k)].clicks[0]);
        const int l1 = fields.VertexLabel(teeth[size_t(k)].clicks[1]);
        if (l0 == l1 && l0 >= 0 && l0 < K && l0 != k) {
            r.status = CrownStatus::ClicksOnOtherCrown;
            r.other = l0;
        }
        for (int c = 0; c < 2 && r.gumClick < 0; ++c) {
            const int v = teeth[size_t(k)].clicks[size_t(c)];
            if (fields.VertexLabel(v) == gumLabel && !NearCrown(jaw, fields, v, options.gumClickDistance, gumLabel))
                r.gumClick = c;
        }
    }
    int cut = 0;
    for (const CrownToothResult& r : out.teeth) cut += r.status == CrownStatus::Cut;
    log << "crown partition: " << K << " teeth" << (focus >= 0 ? " (one neighbourhood)" : "") << ", " << cut
        << " cut; " << graph.nodes << " nodes for " << nv << " vertices, " << fields.Refined() << " refined; "
        << (shared ? "occlusal axis of the clicks" : "each tooth's own view") << "; "
        << int(1000.0 * double(std::clock() - started) / CLOCKS_PER_SEC) << " ms CPU";
    out.log = log.str();
    return out;
}

}  // namespace ztseg
