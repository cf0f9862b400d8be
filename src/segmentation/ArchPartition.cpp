#include "ArchPartition.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "AutoCutAllTeeth.h"
#include "CrownFill.h"
#include "ZtCurvature.h"
#include "ZtKDTree.h"
#include "ZtModelEntities.h"
#include "ZtToothRef.h"
#include "internal/CrownOutlineSteps.h"
#include "internal/EdgeFaces.h"
#include "internal/LeastCut.h"

namespace ztseg {

using internal::EdgeFaces;

namespace {

// A hole a crown encloses is looked for this far (mm) round the crown.
constexpr double kHoleMargin = 2.0;
// Rounds of mending where a crown touches itself at a vertex.
constexpr int kPinchRounds = 8;
// Of a long shared run every this many points is an adjacent point too.
constexpr int kAdjacentStep = 4;
// Neighbours closer than this (mm) touch; the gap between them is closed in
// at most this many rings of faces.
constexpr double kContactGap = 0.3;
constexpr int kGapRounds = 4;

// The reference's vertices a crown cut needs inside the crown, the seed first.
std::vector<int> RelatedIds(const ZtToothRef& ref, const ZtMesh& jaw)
{
    std::vector<int> out;
    const int seed = CrownSeedVertex(ref);
    if (jaw.IsValidVtx(seed)) out.push_back(seed);
    for (const ZtVertex& v : ref.GetRelatedVtxs())
        if (jaw.IsValidVtx(v.GetVtxId()) && std::find(out.begin(), out.end(), v.GetVtxId()) == out.end())
            out.push_back(v.GetVtxId());
    return out;
}

// A line the crown cut can take: on the jaw, every vertex once, each step
// along a jaw edge.
bool ClosesOnJaw(const ZtMesh& jaw, const std::vector<int>& border)
{
    if (border.size() < 3) return false;
    std::vector<int> sorted = border;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;
    for (size_t i = 0; i < border.size(); ++i) {
        const int a = border[i], b = border[(i + 1) % border.size()];
        if (!jaw.IsValidVtx(a) || !jaw.IsValidVtx(b) || jaw.GetEdgeIdFromVertex(a, b) < 0) return false;
    }
    return true;
}

struct Tooth
{
    int seed = -1;
    std::vector<int> related;
    std::vector<int> hard;   // faces round the related vertices, ascending
    std::vector<int> claim;  // ascending
};

// The faces the line encloses as the crown cut fills them; none when the
// line cannot be cut or encloses more than half the jaw.
std::vector<int> ClaimOf(const ZtJaw& jaw, const ZtCutLine& line, int seed)
{
    if (seed < 0 || line.GetOwnerJaw() != &jaw || !ClosesOnJaw(jaw, line.GetBorderVtx())) return {};
    std::vector<int> faces = FillCrownFaces(jaw, seed, line.GetBorderVtx(), kCrownBarrier);
    if (faces.size() * 2 > size_t(jaw.GetFaceCount())) return {};
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    return faces;
}

bool Holds(const std::vector<int>& sorted, int f) { return std::binary_search(sorted.begin(), sorted.end(), f); }

// A claim a crown can come of: it holds a face at each of the tooth's own
// reference vertices and no other tooth's reference vertex with all its faces.
bool ClaimFits(const ZtMesh& jaw, const std::vector<Tooth>& teeth, size_t i)
{
    const Tooth& t = teeth[i];
    if (t.claim.empty()) return false;
    for (int v : t.related) {
        const auto& faces = jaw.GetVertexFaceIds(v);
        if (std::none_of(faces.begin(), faces.end(), [&](int f) { return Holds(t.claim, f); })) return false;
    }
    for (size_t j = 0; j < teeth.size(); ++j) {
        if (j == i) continue;
        for (int v : teeth[j].related) {
            const auto& faces = jaw.GetVertexFaceIds(v);
            if (!faces.empty() && std::all_of(faces.begin(), faces.end(), [&](int f) { return Holds(t.claim, f); }))
                return false;
        }
    }
    return true;
}

// Edge costs of the parting: the edge's length, little where the surface is
// concave at its ends.
class EdgeWeights
{
public:
    EdgeWeights(const ZtMesh& jaw, const std::vector<double>& curvature) : m_jaw(jaw), m_w(size_t(jaw.GetVertexCount()), 1.0)
    {
        for (size_t v = 0; v < m_w.size() && v < curvature.size(); ++v)
            if (curvature[v] <= internal::kConcaveThreshold)
                m_w[v] = std::max(internal::kCutMinWeight, std::exp(curvature[v] / internal::kCutConcaveScale));
    }
    double operator()(int e) const
    {
        const auto ends = m_jaw.GetEdge(e).Get2VtxId();
        return m_jaw.GetPos(ends[0]).DistanceToPoint(m_jaw.GetPos(ends[1])) * 0.5 *
               (m_w[size_t(ends[0])] + m_w[size_t(ends[1])]);
    }

private:
    const ZtMesh& m_jaw;
    std::vector<double> m_w;
};

// The overlap of claims i and j parted by the least cut inside their union;
// the faces that go to one side leave the other's claim.
void PartPair(const ZtMesh& jaw, const EdgeWeights& weight, std::vector<Tooth>& teeth, size_t i, size_t j)
{
    Tooth& a = teeth[i];
    Tooth& b = teeth[j];
    std::vector<int> overlap;
    std::set_intersection(a.claim.begin(), a.claim.end(), b.claim.begin(), b.claim.end(), std::back_inserter(overlap));
    if (overlap.empty()) return;
    const int nf = jaw.GetFaceCount();
    std::vector<char> in(size_t(nf), 0);  // 1 a's, 2 b's, 3 both
    for (int f : a.claim) in[size_t(f)] |= 1;
    for (int f : b.claim) in[size_t(f)] |= 2;
    std::vector<int> sources, sinks;
    for (int f : a.claim)
        if (in[size_t(f)] == 1 || (Holds(a.hard, f) && !Holds(b.hard, f))) sources.push_back(f);
    for (int f : b.claim)
        if (in[size_t(f)] == 2 || (Holds(b.hard, f) && !Holds(a.hard, f))) sinks.push_back(f);
    std::vector<char> toA(size_t(nf), 0);
    if (sinks.empty()) {
        for (int f : overlap) toA[size_t(f)] = 1;
    } else if (!sources.empty()) {
        const auto cost = [&](int e) {
            for (int g : EdgeFaces(jaw, e))
                if (!in[size_t(g)]) return 0.0;
            return weight(e);
        };
        for (int f : internal::LeastCutFaces(jaw, cost, sources, sinks)) toA[size_t(f)] = 1;
    }
    std::vector<int> keepA, keepB;
    for (int f : a.claim)
        if (in[size_t(f)] != 3 || toA[size_t(f)]) keepA.push_back(f);
    for (int f : b.claim)
        if (in[size_t(f)] != 3 || !toA[size_t(f)]) keepB.push_back(f);
    a.claim = std::move(keepA);
    b.claim = std::move(keepB);
}

// The faces of `mine` joined to the seed's faces across edges.
std::vector<int> PieceAtSeed(const ZtMesh& jaw, const std::vector<char>& mine, const std::vector<int>& seedFaces)
{
    std::vector<char> seen(mine.size(), 0);
    std::vector<int> queue;
    for (int f : seedFaces)
        if (mine[size_t(f)] && !seen[size_t(f)]) seen[size_t(f)] = 1, queue.push_back(f);
    for (size_t q = 0; q < queue.size(); ++q)
        for (int e : jaw.GetFace(queue[q]).Get3EdgeId())
            for (int g : EdgeFaces(jaw, e))
                if (mine[size_t(g)] && !seen[size_t(g)]) seen[size_t(g)] = 1, queue.push_back(g);
    return queue;
}

// The faces round `box` grown by the margin (a box of vertex positions).
struct Window
{
    ZtPoint lo, hi;
    bool Holds(const ZtMesh& jaw, int f) const
    {
        for (int v : jaw.GetFaceVtx(f)) {
            const ZtPoint& p = jaw.GetPos(v);
            if (p.x < lo.x || p.y < lo.y || p.z < lo.z || p.x > hi.x || p.y > hi.y || p.z > hi.z) return false;
        }
        return true;
    }
};

Window WindowOf(const ZtMesh& jaw, const std::vector<int>& faces, double margin)
{
    Window w{jaw.GetPos(jaw.GetFaceVtx(faces.front())[0]), jaw.GetPos(jaw.GetFaceVtx(faces.front())[0])};
    for (int f : faces)
        for (int v : jaw.GetFaceVtx(f)) {
            const ZtPoint& p = jaw.GetPos(v);
            w.lo = {std::min(w.lo.x, p.x), std::min(w.lo.y, p.y), std::min(w.lo.z, p.z)};
            w.hi = {std::max(w.hi.x, p.x), std::max(w.hi.y, p.y), std::max(w.hi.z, p.z)};
        }
    w.lo = {w.lo.x - margin, w.lo.y - margin, w.lo.z - margin};
    w.hi = {w.hi.x + margin, w.hi.y + margin, w.hi.z + margin};
    return w;
}

// Crown k one disc: the piece at its seed, with the holes it encloses (faces
// of no crown, apart from the rest of the jaw and from its border).
void MakeDisc(const ZtMesh& jaw, std::vector<int>& owner, int k, const std::vector<int>& seedFaces)
{
    const int nf = jaw.GetFaceCount();
    std::vector<char> mine(size_t(nf), 0);
    for (int f = 0; f < nf; ++f) mine[size_t(f)] = owner[size_t(f)] == k;
    // The largest piece that holds a seed face.
    std::vector<int> piece;
    {
        std::vector<char> done(size_t(nf), 0);
        for (int f : seedFaces) {
            if (!mine[size_t(f)] || done[size_t(f)]) continue;
            std::vector<int> one = PieceAtSeed(jaw, mine, {f});
            for (int g : one) done[size_t(g)] = 1;
            if (one.size() > piece.size()) piece = std::move(one);
        }
    }
    for (int f = 0; f < nf; ++f)
        if (mine[size_t(f)]) owner[size_t(f)] = -1;
    if (piece.empty()) return;
    std::fill(mine.begin(), mine.end(), 0);
    for (int f : piece) mine[size_t(f)] = 1, owner[size_t(f)] = k;

    // The other faces round the piece, in pieces of their own: a piece that
    // reaches out of the window, to the scan's border or to another crown is
    // outside; the others are holes.
    const Window window = WindowOf(jaw, piece, kHoleMargin);
    std::vector<char> seen(size_t(nf), 0);
    for (int start : piece)
        for (int e0 : jaw.GetFace(start).Get3EdgeId())
            for (int g0 : EdgeFaces(jaw, e0)) {
                if (mine[size_t(g0)] || seen[size_t(g0)]) continue;
                std::vector<int> comp{g0};
                seen[size_t(g0)] = 1;
                bool outside = false;
                // Walked inside the window only: a piece that meets its edge is outside.
                for (size_t q = 0; q < comp.size(); ++q) {
                    const int f = comp[q];
                    if (owner[size_t(f)] >= 0 || !window.Holds(jaw, f)) {
                        outside = true;
                        continue;
                    }
                    for (int e : jaw.GetFace(f).Get3EdgeId()) {
                        const EdgeFaces ef(jaw, e);
                        if (ef.size() < 2) outside = true;
                        for (int g : ef)
                            if (!mine[size_t(g)] && !seen[size_t(g)]) seen[size_t(g)] = 1, comp.push_back(g);
                    }
                }
                if (!outside)
                    for (int f : comp) owner[size_t(f)] = k, mine[size_t(f)] = 1;
            }
}

// Where crown k touches itself at a vertex (its faces there fall in several
// fans), the faces of no crown between the fans join it; where another
// crown's faces lie between them, only the largest fan stays. True when a
// face changed.
bool MendPinches(const ZtMesh& jaw, std::vector<int>& owner, int k, const std::vector<int>& keep)
{
    bool changed = false;
    std::set<int> vertices;
    for (int f = 0; f < jaw.GetFaceCount(); ++f)
        if (owner[size_t(f)] == k)
            for (int v : jaw.GetFaceVtx(f)) vertices.insert(v);
    for (int v : vertices) {
        const auto around = jaw.GetVertexFaceIds(v);
        std::vector<int> mine;
        for (int f : around)
            if (owner[size_t(f)] == k) mine.push_back(f);
        if (mine.size() <= 1 || mine.size() == around.size()) continue;
        // Fans: crown faces at v joined across edges at v.
        std::vector<int> fan(mine.size(), -1);
        int fans = 0;
        for (size_t s = 0; s < mine.size(); ++s) {
            if (fan[s] >= 0) continue;
            std::vector<size_t> queue{s};
            fan[s] = fans;
            for (size_t q = 0; q < queue.size(); ++q) {
                const int f = mine[queue[q]];
                for (int e : jaw.GetFace(f).Get3EdgeId()) {
                    const auto ends = jaw.GetEdge(e).Get2VtxId();
                    if (ends[0] != v && ends[1] != v) continue;
                    for (int g : EdgeFaces(jaw, e)) {
                        const auto it = std::find(mine.begin(), mine.end(), g);
                        if (it == mine.end()) continue;
                        const size_t t = size_t(it - mine.begin());
                        if (fan[t] < 0) fan[t] = fans, queue.push_back(t);
                    }
                }
            }
            ++fans;
        }
        if (fans <= 1) continue;
        const bool othersBetween =
            std::any_of(around.begin(), around.end(), [&](int f) { return owner[size_t(f)] >= 0 && owner[size_t(f)] != k; });
        if (!othersBetween) {
            for (int f : around) owner[size_t(f)] = k;
        } else {
            std::vector<int> size(size_t(fans), 0);
            for (int x : fan) ++size[size_t(x)];
            // The fan with a face that must stay (round a reference vertex) wins, else the largest.
            int best = int(std::max_element(size.begin(), size.end()) - size.begin());
            for (size_t s = 0; s < mine.size(); ++s)
                if (Holds(keep, mine[s])) best = fan[s];
            for (size_t s = 0; s < mine.size(); ++s)
                if (fan[s] != best && !Holds(keep, mine[s])) owner[size_t(mine[s])] = -1;
        }
        changed = true;
    }
    return changed;
}

// The runs of `line` whose vertices are all in `shared` (border indices, in
// the line's order), each of two points or more.
std::vector<std::vector<int>> SharedRuns(const ZtCutLine& line, const std::set<int>& shared)
{
    const int n = line.Size();
    std::vector<std::vector<int>> runs;
    if (n == 0) return runs;
    int start = 0;
    // Start just after a point that is not shared, so that no run wraps.
    while (start < n && shared.count(line.GetIdByIndex(start))) ++start;
    if (start == n) return runs;  // the whole line is shared: no run to mark
    std::vector<int> run;
    for (int k = 1; k <= n; ++k) {
        const int i = (start + k) % n;
        if (shared.count(line.GetIdByIndex(i))) {
            run.push_back(i);
        } else {
            if (run.size() >= 2) runs.push_back(run);
            run.clear();
        }
    }
    if (run.size() >= 2) runs.push_back(run);
    return runs;
}

// Two neighbours whose crowns come within kContactGap of each other without
// touching (a slit the scan left between them) meet along one stretch: the
// faces of no crown between them, each touching both and lying within the
// gap of both, go to the second of the two along the arch.
void CloseThinGaps(const ZtMesh& jaw, std::vector<int>& owner, int crowns)
{
    const int nf = jaw.GetFaceCount();
    for (int a = 0; a + 1 < crowns; ++a) {
        const int b = a + 1;
        for (int round = 0; round < kGapRounds; ++round) {
            std::vector<char> inA(size_t(jaw.GetVertexCount()), 0), inB(size_t(jaw.GetVertexCount()), 0);
            std::vector<ZtPoint> pa, pb;
            for (int f = 0; f < nf; ++f) {
                const int o = owner[size_t(f)];
                if (o != a && o != b) continue;
                for (int v : jaw.GetFaceVtx(f)) {
                    std::vector<char>& in = o == a ? inA : inB;
                    if (!in[size_t(v)]) in[size_t(v)] = 1, (o == a ? pa : pb).push_back(jaw.GetPos(v));
                }
            }
            if (pa.empty() || pb.empty()) break;
            const ZtKDTree treeA(pa), treeB(pb);
            auto near = [&](const ZtKDTree& tree, const ZtPoint& p) {
                ZtPoint q;
                int index = 0;
                return tree.SearchNearest(p, q, index) <= kContactGap;
            };
            std::vector<int> taken;
            for (int f = 0; f < nf; ++f) {
                if (owner[size_t(f)] >= 0) continue;
                const auto& t = jaw.GetFaceVtx(f);
                bool touchA = false, touchB = false, within = true;
                for (int v : t) {
                    touchA = touchA || inA[size_t(v)];
                    touchB = touchB || inB[size_t(v)];
                    within = within && (inA[size_t(v)] || near(treeA, jaw.GetPos(v))) &&
                             (inB[size_t(v)] || near(treeB, jaw.GetPos(v)));
                }
                if (touchA && touchB && within) taken.push_back(f);
            }
            if (taken.empty()) break;
            for (int f : taken) owner[size_t(f)] = b;
        }
    }
}

}  // namespace

std::vector<int> FinishCrownLines(const ZtMesh& jaw, std::vector<int>& owner, const std::vector<std::vector<int>>& keep,
                                  const std::vector<ZtCutLine*>& lines)
{
    const int nf = jaw.GetFaceCount();
    std::vector<int> empty;
    // Each crown one disc without a vertex where it touches itself.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (keep[i].empty()) continue;
        for (int round = 0; round < kPinchRounds; ++round) {
            MakeDisc(jaw, owner, int(i), keep[i]);
            if (!MendPinches(jaw, owner, int(i), keep[i])) break;
        }
    }

    // The lines: each crown's border.
    for (size_t i = 0; i < lines.size(); ++i) {
        ZtCutLine* line = lines[i];
        if (!line) continue;
        std::vector<char> mine(size_t(nf), 0);
        int inside = -1;
        for (int f = 0; f < nf; ++f)
            if (owner[size_t(f)] == int(i)) {
                mine[size_t(f)] = 1;
                if (inside < 0 && Holds(keep[i], f)) inside = f;
            }
        std::vector<int> loop = inside >= 0 ? internal::FaceSetBorder(jaw, mine, inside) : std::vector<int>{};
        if (!ClosesOnJaw(jaw, loop)) loop.clear();
        line->SetBorderVtx(loop);
        line->SetBorderVtxType(std::vector<ZtPointType_e>(loop.size(), ZT_PT_PATH));
        line->SetSmoothTime(0);
        if (loop.empty()) {
            empty.push_back(int(i));
            for (int& o : owner)
                if (o == int(i)) o = -1;
        }
    }

    // The runs two lines share: adjacent points at both ends and at every
    // fourth point between, the same on both lines.
    std::vector<std::set<int>> onLine(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i]) onLine[i].insert(lines[i]->GetBorderVtx().begin(), lines[i]->GetBorderVtx().end());
    std::vector<std::set<int>> fixed(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        for (size_t j = i + 1; j < lines.size(); ++j) {
            if (!lines[i] || !lines[j]) continue;
            std::set<int> shared;
            std::set_intersection(onLine[i].begin(), onLine[i].end(), onLine[j].begin(), onLine[j].end(),
                                  std::inserter(shared, shared.end()));
            if (shared.size() < 2) continue;
            std::set<int> marked;
            for (const auto& run : SharedRuns(*lines[i], shared)) {
                for (size_t k = 0; k < run.size(); ++k)
                    if (k == 0 || k + 1 == run.size() || (k % kAdjacentStep == 0 && k + 2 < run.size()))
                        marked.insert(lines[i]->GetIdByIndex(run[k]));
            }
            for (size_t x : {i, j}) {
                ZtCutLine& line = *lines[x];
                for (int v : marked) {
                    const int at = line.ToIndex(v);
                    if (at >= 0) line.SetBorderVtxType(at, ZT_PT_ADJACENT);
                }
                // No control points inside a shared run: every marked point but
                // the run's last, in this line's order, starts a span left alone.
                for (const auto& run : SharedRuns(line, shared))
                    for (size_t k = 0; k + 1 < run.size(); ++k)
                        if (marked.count(line.GetIdByIndex(run[k]))) fixed[x].insert(line.GetIdByIndex(run[k]));
            }
        }
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] && !lines[i]->IsEmpty()) DistributeControlPoints(*lines[i], fixed[i]);

    return empty;
}

int CrownSeedVertex(const ZtToothRef& reference)
{
    const int mid = reference.GetMidCurve() ? reference.GetMidCurve()->GetMidVtxId() : -1;
    if (mid >= 0) return mid;
    const auto related = reference.GetRelatedVtxs();
    return related.empty() ? -1 : related.front().GetVtxId();
}

ArchPartitionResult PartArchJointly(const ZtJaw& jaw, std::vector<ArchCrown>& crowns,
                                    const std::vector<double>& curvature, const std::function<bool(size_t)>& remake)
{
    ArchPartitionResult out;
    const int nf = jaw.GetFaceCount();
    out.owner.assign(size_t(nf), -1);
    std::ostringstream log;
    std::vector<Tooth> teeth(crowns.size());
    for (size_t i = 0; i < crowns.size(); ++i) {
        if (!crowns[i].reference || !crowns[i].line) continue;
        Tooth& t = teeth[i];
        t.related = RelatedIds(*crowns[i].reference, jaw);
        t.seed = t.related.empty() ? -1 : t.related.front();
        for (int v : t.related)
            for (int f : jaw.GetVertexFaceIds(v)) t.hard.push_back(f);
        std::sort(t.hard.begin(), t.hard.end());
        t.hard.erase(std::unique(t.hard.begin(), t.hard.end()), t.hard.end());
        t.claim = ClaimOf(jaw, *crowns[i].line, t.seed);
    }
    // A claim that cannot be a crown is made again, guarded by the others.
    for (size_t i = 0; i < teeth.size(); ++i) {
        if (!crowns[i].line || teeth[i].seed < 0 || ClaimFits(jaw, teeth, i)) continue;
        if (remake && remake(i)) {
            teeth[i].claim = ClaimOf(jaw, *crowns[i].line, teeth[i].seed);
            out.remade.push_back(int(i));
        }
    }
    // Its reference's faces are every tooth's, whatever its line encloses.
    for (Tooth& t : teeth) {
        std::vector<int> merged;
        std::set_union(t.claim.begin(), t.claim.end(), t.hard.begin(), t.hard.end(), std::back_inserter(merged));
        if (!t.claim.empty()) t.claim = std::move(merged);
    }
    {
        std::vector<int> claims(size_t(nf), 0);
        for (const Tooth& t : teeth)
            for (int f : t.claim) ++claims[size_t(f)];
        out.overlapFaces = int(std::count_if(claims.begin(), claims.end(), [](int c) { return c > 1; }));
    }
    // Overlaps parted pair by pair, neighbours along the arch first.
    std::vector<double> own;
    const std::vector<double>* values = &curvature;
    if (int(curvature.size()) != jaw.GetVertexCount()) {
        ZtCurvature(jaw).NormalizeMeanCurvature(own);
        values = &own;
    }
    const EdgeWeights weight(jaw, *values);
    for (size_t gap = 1; gap < teeth.size(); ++gap)
        for (size_t i = 0; i + gap < teeth.size(); ++i) PartPair(jaw, weight, teeth, i, i + gap);
    for (size_t i = 0; i < teeth.size(); ++i)
        for (int f : teeth[i].claim) out.owner[size_t(f)] = int(i);

    CloseThinGaps(jaw, out.owner, int(teeth.size()));
    std::vector<std::vector<int>> keep;
    std::vector<ZtCutLine*> lines;
    for (size_t i = 0; i < teeth.size(); ++i) {
        keep.push_back(teeth[i].claim.empty() ? std::vector<int>{} : teeth[i].hard);
        lines.push_back(crowns[i].line);
    }
    out.empty = FinishCrownLines(jaw, out.owner, keep, lines);
    log << " parted " << crowns.size() << " crowns: " << out.overlapFaces << " faces in two claims, "
        << out.remade.size() << " lines made again, " << out.empty.size() << " without a crown";
    out.log = log.str();
    return out;
}

}  // namespace ztseg
