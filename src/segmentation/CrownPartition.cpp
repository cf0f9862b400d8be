#include "CrownPartition.h"

#include <time.h>

#include <algorithm>
#include <cmath>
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

const char* CrownPartitionStatusName(CrownPartitionStatus status)
{
    switch (status) {
    case CrownPartitionStatus::Solved: return "solved";
    case CrownPartitionStatus::NothingToSolve: return "nothing to solve";
    case CrownPartitionStatus::Cancelled: return "cancelled";
    case CrownPartitionStatus::SolveFailed: return "the solve failed";
    }
    return "?";
}

ZtCutLine CrownToothResult::LineOn(ZtJaw& jaw) const
{
    ZtCutLine out = line;
    out.SetOwnerJaw(&jaw);
    out.ResetBorderPts();
    return out;
}

namespace {

// How high above its points a crown's top may lie (mm): the windows round a
// tooth reach this far up and down.
constexpr double kHeightReach = 10.0;

// The CPU time of the calling thread (ms): a solve's own, whatever runs beside it.
double ThreadCpuMs()
{
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
    return 1e3 * double(t.tv_sec) + 1e-6 * double(t.tv_nsec);
}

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

// One solve: the inputs, what the steps hand on, and the result. The steps
// in the order PartitionCrowns runs them (the header's numbers).
class Partition
{
public:
    Partition(const ZtMesh& jaw, const CrownGraph& graph, const std::vector<CrownTooth>& teeth,
              const CrownPartitionOptions& options, const ZtCancelCheck& cancel)
        : m_jaw(jaw), m_graph(graph), m_teeth(teeth), m_options(options), m_cancel(cancel),
          m_count(int(teeth.size())), m_focus(options.region.tooth)
    {
        m_out.owner.assign(size_t(jaw.GetFaceCount()), -1);
        m_out.teeth.resize(size_t(m_count));
    }

    // The graph is the jaw's and there is something to solve.
    bool Fits() const
    {
        const int nv = m_jaw.GetVertexCount();
        return m_graph.vertices == nv && m_graph.data && m_graph.data->GetVertexCount() == nv && m_count > 0 &&
               m_focus < m_count;
    }
    // 2. The points and the occlusal axis.
    void FramesAndAxis();
    // 3. and 4. The checks, each tooth's frame turned along the arch.
    void Frames();
    // The region solved: all, or round the focus; false when the focus is not solved.
    bool Region();
    // 4. and 5. Each tooth's crown top and seed; false when the focus has none.
    bool Seeds();
    // 6. The gum's seed.
    void GumSeed();
    // 7. The solve.
    bool Solve();
    // 8. The faces' labels.
    void LabelFaces();
    // 9. Each crown one piece, its border straightened, its line.
    void OnePiecePerCrown();
    void StraightenBorders();
    void Lines();
    // 10. The statuses.
    void Statuses();

    bool Cancelled() const { return ZtCancelled(m_cancel); }
    // The result, its status and its log line.
    CrownPartitionResult Finish(CrownPartitionStatus status, const std::string& log)
    {
        m_out.status = status;
        m_out.log = "crown partition: " + log;
        return std::move(m_out);
    }
    std::string Summary(double cpuMs) const;
    const CrownPartitionResult& Result() const { return m_out; }

private:
    bool Wanted(int k) const { return m_focus < 0 || k == m_focus; }
    bool InRegion(int v) const { return m_region.empty() || m_region[size_t(v)]; }
    // Where the focus is not solved, the other teeth still waiting for a
    // crown are out of its reach.
    void OthersOutOfReach()
    {
        for (int k = 0; k < m_count; ++k)
            if (k != m_focus && m_out.teeth[size_t(k)].status == CrownStatus::NoCrown)
                m_out.teeth[size_t(k)].status = CrownStatus::OutOfReach;
    }
    void StandIn();

    const ZtMesh& m_jaw;
    const CrownGraph& m_graph;
    const std::vector<CrownTooth>& m_teeth;
    const CrownPartitionOptions& m_options;
    const ZtCancelCheck& m_cancel;
    const int m_count;
    const int m_focus;
    CrownPartitionResult m_out;

    std::vector<std::pair<ZtPoint, ZtPoint>> m_points;
    std::vector<char> m_clicked;
    bool m_shared = false;  // the occlusal axis of all the clicks
    ZtVector m_common;
    std::vector<ToothFrame> m_frames;
    std::vector<char> m_region;
    std::vector<char> m_active;  // teeth with a crown top (and a seed)
    std::vector<Prior> m_priors;
    std::vector<double> m_gum;
    CrownFields m_fields;
    int m_gumLabel = 0;
    std::vector<std::vector<int>> m_keep;  // per tooth: the faces round its core that stay its crown
    std::ostringstream m_notes;            // what the statuses found, for the log
};

void Partition::FramesAndAxis()
{
    m_points.resize(size_t(m_count));
    m_clicked.assign(size_t(m_count), 0);
    std::vector<std::pair<ZtPoint, ZtPoint>> clickedPoints;
    std::vector<ZtVector> clickedViews;
    for (int k = 0; k < m_count; ++k) {
        const CrownTooth& t = m_teeth[size_t(k)];
        if (t.clicks.size() < 2 || !m_jaw.IsValidVtx(t.clicks[0]) || !m_jaw.IsValidVtx(t.clicks[1])) continue;
        m_points[size_t(k)] = {m_jaw.GetPos(t.clicks[0]), m_jaw.GetPos(t.clicks[1])};
        m_clicked[size_t(k)] = 1;
        clickedPoints.push_back(m_points[size_t(k)]);
        clickedViews.push_back(t.view);
    }
    m_shared = OcclusalAxis(clickedPoints, clickedViews, m_options, m_common);
    if (m_shared) m_out.rootward = m_common;
    Frames();
}

void Partition::Frames()
{
    m_frames.assign(size_t(m_count), ToothFrame());
    for (int k = 0; k < m_count; ++k) {
        CrownToothResult& r = m_out.teeth[size_t(k)];
        r.status = CrownStatus::NoClicks;
        if (!m_clicked[size_t(k)]) continue;
        ToothFrame& f = m_frames[size_t(k)];
        f = MakeToothFrame(m_points[size_t(k)].first, m_points[size_t(k)].second,
                           m_shared ? m_common : m_teeth[size_t(k)].view);
        if (!f.ok) continue;
        r.clickDistance = 2 * f.half;
        if (r.clickDistance > m_options.maxClickDistance) {
            r.status = CrownStatus::ClicksTooFarApart;
            f.ok = false;
            continue;
        }
        r.status = CrownStatus::NoCrown;
    }
    // Each frame turned to the arch's direction at its tooth (all read
    // before any turns).
    std::vector<ZtVector> along(static_cast<size_t>(m_count));
    for (int k = 0; k < m_count; ++k)
        if (m_frames[size_t(k)].ok) along[size_t(k)] = ArchDirection(m_frames, k, m_options);
    for (int k = 0; k < m_count; ++k)
        if (m_frames[size_t(k)].ok) TurnToothFrame(m_frames[size_t(k)], along[size_t(k)]);
}

bool Partition::Region()
{
    if (m_focus < 0) return true;
    const ToothFrame& f = m_frames[size_t(m_focus)];
    if (!f.ok) {
        OthersOutOfReach();
        return false;
    }
    m_region.assign(size_t(m_jaw.GetVertexCount()), 0);
    for (int v : Near(*m_graph.data, f.middle, f.half + m_options.neighbourhood)) m_region[size_t(v)] = 1;
    return true;
}

bool Partition::Seeds()
{
    const CrownPartitionOptions& o = m_options;
    // Each tooth's crown top and seed, from one search of the vertices round
    // the middle of its points (in a preview only the teeth whose seeds may
    // reach into the neighbourhood).
    m_active.assign(size_t(m_count), 0);
    m_priors.assign(size_t(m_count), Prior());
    for (int k = 0; k < m_count; ++k) {
        ToothFrame& f = m_frames[size_t(k)];
        if (!f.ok) continue;
        const double along = std::max({SeedHalfLength(f, o), o.seedGrow * f.half, o.topAlong * f.half});
        const double reach = std::hypot(std::hypot(along, std::max(SeedHalfWidth(f, o), o.topAcross)), kHeightReach);
        if (m_focus >= 0 && k != m_focus &&
            f.middle.DistanceToPoint(m_frames[size_t(m_focus)].middle) >
                reach + m_frames[size_t(m_focus)].half + o.neighbourhood)
            continue;
        const std::vector<int> near = Near(*m_graph.data, f.middle, reach);
        if (!FindCrownTop(m_jaw, near, m_graph.area, o, f)) {
            f.ok = false;
            continue;
        }
        m_out.teeth[size_t(k)].top = f.top;
        m_active[size_t(k)] = 1;
        std::vector<int> candidates;
        for (int v : near)
            if (InRegion(v)) candidates.push_back(v);
        m_priors[size_t(k)] = ToothPrior(m_jaw, candidates, m_graph.curvature, m_graph.data->GetNormals(), f, o);
    }
    if (m_focus >= 0 && !m_active[size_t(m_focus)]) {
        OthersOutOfReach();
        return false;
    }
    // Of two teeth whose seeds lie on one crown, the one whose own crown
    // lies elsewhere yields (SharedCrown.h), in a preview as over the arch.
    for (int k = 0; k < m_count; ++k)
        for (int j = 0; j < k; ++j) {
            if (m_priors[size_t(k)].empty() || m_priors[size_t(j)].empty() ||
                PriorOverlap(m_priors[size_t(k)], m_priors[size_t(j)], m_graph.area) <= o.sameCrown)
                continue;
            const int loser = YieldingTooth(m_frames, j, k);
            if (loser < 0) continue;
            const int winner = loser == j ? k : j;
            m_out.teeth[size_t(loser)].status = CrownStatus::ClicksOnOtherCrown;
            m_out.teeth[size_t(loser)].other = winner;
            m_priors[size_t(loser)].clear();
        }
    if (m_focus >= 0 && o.standIns) StandIn();
    SeparatePriors(m_priors, m_jaw.GetVertexCount());
    for (int k = 0; k < m_count; ++k) {
        CrownToothResult& r = m_out.teeth[size_t(k)];
        double strongest = 0;
        for (const auto& [v, w] : m_priors[size_t(k)])
            if (w > strongest) strongest = w, r.core = v;
        for (const auto& [v, w] : m_priors[size_t(k)])
            if (w >= 0.5 * strongest) r.seed.push_back(v);
    }
    return true;
}

// In a preview, a stand-in seed on the crown beyond each of the focus's
// points where no tooth is clicked yet, so that the focus does not take a
// neighbour's crown that has no seed of its own (one more label, after the
// teeth's).
void Partition::StandIn()
{
    const CrownPartitionOptions& o = m_options;
    const ToothFrame& f = m_frames[size_t(m_focus)];
    bool neighbour[2] = {false, false};
    for (int k = 0; k < m_count; ++k) {
        if (k == m_focus || !m_active[size_t(k)]) continue;
        ZtVector apart = m_frames[size_t(k)].middle - f.middle;
        apart -= f.rootward * (apart % f.rootward);
        if (apart.Magnitude() <= f.half + m_frames[size_t(k)].half + o.neighbourGap)
            neighbour[f.Along(m_frames[size_t(k)].middle) > 0] = true;
    }
    const double lw = SeedHalfWidth(f, o), half = 0.5 * o.standInLength;
    const double reach = std::hypot(std::hypot(f.half + o.standInBeyond + o.standInLength, lw), kHeightReach);
    Prior standIn;
    for (int v : Near(*m_graph.data, f.middle, reach)) {
        if (!InRegion(v)) continue;
        const ZtPoint& p = m_jaw.GetPos(v);
        const double along = f.Along(p);
        if (neighbour[along > 0]) continue;
        const double beyond = std::fabs(along) - f.half - o.standInBeyond - half;
        const double w = Plateau(std::hypot(beyond / half, f.Across(p) / lw), o.seedPlateau) *
                         Ramp((f.Height(p) - f.topHeight + 2 * o.seedDepth) / o.seedDepth);
        if (w > 0) standIn.emplace_back(v, w);
    }
    std::sort(standIn.begin(), standIn.end());
    m_priors.push_back(std::move(standIn));
}

void Partition::GumSeed()
{
    m_gum = GumPrior(m_jaw, m_graph.border, m_frames, m_priors, m_options, m_region.empty() ? nullptr : &m_region);
}

bool Partition::Solve()
{
    FieldProblem problem;
    problem.graph = &m_graph;
    // The labels: the teeth, the stand-in of a preview, the gum last.
    m_gumLabel = int(m_priors.size());
    problem.priors = std::move(m_priors);
    problem.priors.emplace_back();
    for (int v = 0; v < m_jaw.GetVertexCount(); ++v)
        if (m_gum[size_t(v)] > 0) problem.priors.back().emplace_back(v, m_gum[size_t(v)]);
    problem.region = m_region;
    problem.strength = m_options.seedStrength;
    problem.background = m_options.background;
    problem.refineSweeps = m_options.refineSweeps;
    return m_fields.Solve(problem, m_cancel);
}

void Partition::LabelFaces()
{
    for (int f = 0; f < m_jaw.GetFaceCount(); ++f) {
        const int l = m_fields.FaceLabel(m_jaw.GetFaceVtx(f));
        m_out.owner[size_t(f)] = l >= 0 && l < m_count ? l : -1;
    }
}

void Partition::OnePiecePerCrown()
{
    // Each crown the piece at its core; the other pieces to the label that
    // holds them next most strongly.
    const int nf = m_jaw.GetFaceCount();
    std::vector<int>& owner = m_out.owner;
    m_keep.assign(size_t(m_count), {});
    std::vector<char> seen(size_t(nf), 0);
    for (int k = 0; k < m_count; ++k) {
        const int core = m_out.teeth[size_t(k)].core;
        if (core < 0) continue;
        std::vector<int> start;
        for (int f : m_jaw.GetVertexFaceIds(core))
            if (owner[size_t(f)] == k) start.push_back(f);
        m_keep[size_t(k)] = start;
        FloodFaces(m_jaw, start, seen, [&](int, int, int g) { return owner[size_t(g)] == k; });
    }
    for (int f = 0; f < nf; ++f) {
        const int k = owner[size_t(f)];
        if (k < 0 || seen[size_t(f)]) continue;
        const int l = m_fields.FaceLabelBut(m_jaw.GetFaceVtx(f), k);
        owner[size_t(f)] = l >= 0 && l < m_count && !m_keep[size_t(l)].empty() ? l : -1;
    }
    if (m_focus >= 0)
        for (int& o : owner)
            if (o != m_focus) o = -1;
}

void Partition::StraightenBorders()
{
    if (!m_options.straighten) return;
    // The graph's own crease rule: the one its conductances were built with.
    BorderBand band;
    band.low = m_options.straightenLow;
    band.high = 1 - m_options.straightenLow;
    band.reach = m_options.straightenReach;
    band.concaveScale = m_graph.options.concaveScale;
    band.minConcave = m_graph.options.minConcave;
    std::vector<char> fixed(size_t(m_count), 0);
    std::vector<int> faces;
    for (int k = 0; k < m_count; ++k) {
        if (!Wanted(k) || m_keep[size_t(k)].empty()) continue;
        faces.clear();
        for (int f = 0; f < m_jaw.GetFaceCount(); ++f)
            if (m_out.owner[size_t(f)] == k) faces.push_back(f);
        StraightenBorder(m_jaw, m_graph, m_fields, k, faces, band, fixed, m_out.owner, [&](int f) {
            const int l = m_fields.FaceLabelBut(m_jaw.GetFaceVtx(f), k);
            return l >= 0 && l < m_count && !fixed[size_t(l)] ? l : -1;
        });
        fixed[size_t(k)] = 1;
    }
}

void Partition::Lines()
{
    std::vector<ZtCutLine*> lines(size_t(m_count), nullptr);
    std::vector<std::vector<int>> keep(static_cast<size_t>(m_count));
    for (int k = 0; k < m_count; ++k) {
        CrownToothResult& r = m_out.teeth[size_t(k)];
        if (!Wanted(k) || !m_active[size_t(k)] || r.status == CrownStatus::ClicksOnOtherCrown) continue;
        const ToothFrame& f = m_frames[size_t(k)];
        r.line = ZtCutLine(nullptr, r.core >= 0 ? m_jaw.GetPos(r.core) : f.top, f.rootward);
        lines[size_t(k)] = &r.line;
        keep[size_t(k)] = m_keep[size_t(k)];
    }
    FinishCrownLines(m_jaw, m_out.owner, keep, lines);
}

void Partition::Statuses()
{
    for (int f = 0; f < m_jaw.GetFaceCount(); ++f)
        if (m_out.owner[size_t(f)] >= 0) ++m_out.teeth[size_t(m_out.owner[size_t(f)])].faces;
    for (int k = 0; k < m_count; ++k) {
        CrownToothResult& r = m_out.teeth[size_t(k)];
        if (!Wanted(k)) {
            if (r.status == CrownStatus::NoCrown) r.status = CrownStatus::OutOfReach;
            continue;
        }
        if (!m_active[size_t(k)] || r.status == CrownStatus::ClicksOnOtherCrown) continue;
        r.status = !r.line.IsEmpty() ? CrownStatus::Cut : CrownStatus::NoCrown;
        // A line the crown cut's fill leaks through cuts no crown.
        if (r.status == CrownStatus::Cut) {
            const LineEnclosure enclosure = CheckLineEncloses(m_jaw, r.line.GetBorderVtx(), r.core, m_out.owner, k);
            if (!enclosure.closes) {
                r.status = CrownStatus::OpenLine;
                m_notes << "tooth " << m_teeth[size_t(k)].id << ": its line does not close (fill " << enclosure.fill
                        << " faces, " << enclosure.otherCrowns << " of other crowns, " << enclosure.gum
                        << " of the gum); ";
            }
        }
        // Both points on one other tooth's crown.
        const int l0 = m_fields.VertexLabel(m_teeth[size_t(k)].clicks[0]);
        const int l1 = m_fields.VertexLabel(m_teeth[size_t(k)].clicks[1]);
        if (l0 == l1 && l0 >= 0 && l0 < m_count && l0 != k) {
            r.status = CrownStatus::ClicksOnOtherCrown;
            r.other = l0;
        }
        // A point on the gum, far from every crown.
        for (int c = 0; c < 2 && r.gumClick < 0; ++c) {
            const int v = m_teeth[size_t(k)].clicks[size_t(c)];
            if (m_fields.VertexLabel(v) == m_gumLabel && !NearCrown(m_jaw, m_fields, v, m_options.gumClickDistance, m_gumLabel))
                r.gumClick = c;
        }
    }
}

std::string Partition::Summary(double cpuMs) const
{
    int cut = 0;
    for (const CrownToothResult& r : m_out.teeth) cut += r.status == CrownStatus::Cut;
    std::ostringstream log;
    log << m_notes.str();
    // Each tooth the solve was for and did not cut, with why.
    for (int k = 0; k < m_count; ++k) {
        const CrownToothResult& r = m_out.teeth[size_t(k)];
        if (!Wanted(k) || r.status == CrownStatus::Cut || r.status == CrownStatus::OpenLine) continue;
        log << "tooth " << m_teeth[size_t(k)].id << ": " << CrownStatusName(r.status) << " [active " << int(m_active[size_t(k)]) << " core " << r.core << " faces " << r.faces << " seed " << r.seed.size() << " keep " << m_keep[size_t(k)].size() << "]";
        if (r.other >= 0) log << " (tooth " << m_teeth[size_t(r.other)].id << ")";
        log << "; ";
    }
    log << m_count << " teeth" << (m_focus >= 0 ? " (one neighbourhood)" : "") << ", " << cut << " cut; " << m_graph.nodes
        << " nodes for " << m_jaw.GetVertexCount() << " vertices, " << m_fields.Refined() << " refined; "
        << (m_shared ? "occlusal axis of the clicks" : "each tooth's own view") << "; " << int(cpuMs) << " ms CPU";
    return log.str();
}

}  // namespace

CrownPartitionResult PartitionCrowns(const ZtMesh& jaw, const CrownGraph& graph, const std::vector<CrownTooth>& teeth,
                                     const CrownPartitionOptions& options, const ZtCancelCheck& cancel)
{
    const double started = ThreadCpuMs();
    Partition p(jaw, graph, teeth, options, cancel);
    if (!p.Fits()) return p.Finish(CrownPartitionStatus::NothingToSolve, "nothing to solve");
    p.FramesAndAxis();
    if (!p.Region()) {
        const char* why = CrownStatusName(p.Result().teeth[size_t(options.region.tooth)].status);
        return p.Finish(CrownPartitionStatus::NothingToSolve, std::string("the tooth is not solved (") + why + ")");
    }
    if (!p.Seeds()) return p.Finish(CrownPartitionStatus::NothingToSolve, "no crown top under the tooth's points");
    p.GumSeed();
    if (!p.Solve()) {
        if (p.Cancelled()) return p.Finish(CrownPartitionStatus::Cancelled, "cancelled");
        return p.Finish(CrownPartitionStatus::SolveFailed, "the solve failed");
    }
    p.LabelFaces();
    p.OnePiecePerCrown();
    if (p.Cancelled()) return p.Finish(CrownPartitionStatus::Cancelled, "cancelled");
    p.StraightenBorders();
    p.Lines();
    p.Statuses();
    const std::string summary = p.Summary(ThreadCpuMs() - started);
    return p.Finish(CrownPartitionStatus::Solved, summary);
}

}  // namespace ztseg
