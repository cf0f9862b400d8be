// The contour of the crown-outline command (stage 2): the initial loop on
// the region's boundary, the force field, the active contour's sweeps with
// their repairs, and the final smoothing and gap closing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "CutLinePath.h"
#include "internal/CrownOutlineSteps.h"
#include "internal/LeastCut.h"

namespace ztseg::internal {

namespace {

// True only for two distinct vertices joined by a mesh edge, so a vertex paired with itself reads
// as a gap wherever loops are checked.
bool HasEdge(const ZtMesh& m, int a, int b) { return a != b && m.GetEdgeIdFromVertex(a, b) >= 0; }

// Of the vertices `around` `from`, the one whose direction from it makes the
// smallest angle with the direction to `to` (strictly smaller wins, from
// 3.14159265359); -1 when there is none.
int ClosestInDirection(const ZtMesh& m, int from, int to, const std::vector<int>& around)
{
    const ZtVector dir = m.GetPos(to) - m.GetPos(from);
    // Starting at pi means a neighbour pointing exactly away from `to` is never picked, and an
    // empty `around` returns -1.
    double bestAngle = 3.14159265359;
    int best = -1;
    for (int q : around) {
        const double angle = (m.GetPos(q) - m.GetPos(from)).AngleWith(dir);
        if (angle < bestAngle) {
            bestAngle = angle;
            best = q;
        }
    }
    return best;
}

ZtVector Unit(const ZtVector& v) { return v.Normalized(); }

}  // namespace

ActiveContour::ActiveContour(const ZtMesh& region, std::vector<ZtVector> field, std::vector<ZtVector> normals,
                             bool fieldEmpty)
    : m_region(region), m_field(std::move(field)), m_normals(std::move(normals)), m_fieldEmpty(fieldEmpty)
{
}

ActiveContour::ActiveContour(const ZtMesh& region, std::vector<ZtVector> field, std::vector<ZtVector> normals)
    : ActiveContour(region, std::move(field), std::move(normals), false)
{
    // The field counts as empty only when every vector is exactly zero (tolerance 0); an empty
    // field also counts, so SnakeStep then only repairs the loop.
    m_fieldEmpty = std::none_of(m_field.begin(), m_field.end(), [](const ZtVector& v) { return !v.IsZero(0); });
}

void FindCutLoop(const ZtMesh& region, const std::vector<double>& values, const ZtPoint& axisPoint, double topRadius,
                 const std::vector<char>& cutEdge, std::vector<int>& loop)
{
    // No extra seeds are added and the seed sets used are not reported.
    FindCutLoop(region, values, axisPoint, topRadius, cutEdge, CutSeeds{}, loop);
}

void FindCutLoop(const ZtMesh& region, const std::vector<double>& values, const ZtPoint& axisPoint, double topRadius,
                 const std::vector<char>& cutEdge, const CutSeeds& seeds, std::vector<int>& loop, CutSeeds* used)
{
    // Cleared first, so a region without faces or a failed cut leaves the loop empty.
    loop.clear();
    const int nv = region.GetVertexCount(), nf = region.GetFaceCount();
    if (nf == 0) return;
    // Vertex weights: 1 by default, lowered for negative values to exp(value / kCutConcaveScale),
    // but never below kCutMinWeight; for example a value of -kCutConcaveScale gives about 0.37.
    // Vertices past the end of `values` keep weight 1.
    std::vector<double> w(size_t(nv), 1.0);
    for (int v = 0; v < nv && size_t(v) < values.size(); ++v)
        if (values[size_t(v)] < 0) w[size_t(v)] = std::max(kCutMinWeight, std::exp(values[size_t(v)] / kCutConcaveScale));
    std::vector<double> cost(size_t(region.GetEdgeCount()));
    for (int e = 0; e < region.GetEdgeCount(); ++e) {
        const auto ends = region.GetEdge(e).Get2VtxId();
        // Edge cost is the length times the mean weight of its ends; an edge of length 2 between
        // weights 1 and 0.37 costs 2 × 0.685 = 1.37, so cuts through low-weight vertices are
        // cheaper.
        cost[size_t(e)] = region.GetPos(ends[0]).DistanceToPoint(region.GetPos(ends[1])) *
                          0.5 * (w[size_t(ends[0])] + w[size_t(ends[1])]);
    }
    std::vector<int> sources, sinks;
    int nearest = -1;
    double best = 0;
    // Sources are the faces with a vertex within topRadius of the axis point, with the nearest
    // face tracked as a fallback. Sinks are the faces with an edge marked in cutEdge; the break
    // adds each such face once.
    for (int f = 0; f < nf; ++f) {
        const auto& t = region.GetFaceVtx(f);
        double d = 1e300;
        for (int v : t) d = std::min(d, region.GetPos(v).DistanceToPoint(axisPoint));
        if (d < topRadius) sources.push_back(f);
        if (nearest < 0 || d < best) nearest = f, best = d;
        for (int e : region.GetFace(f).Get3EdgeId())
            if (size_t(e) < cutEdge.size() && cutEdge[size_t(e)]) {
                sinks.push_back(f);
                break;
            }
    }
    // With no face inside the radius, the face nearest the axis point is the only source, so any
    // region with faces has a source.
    if (sources.empty()) sources.push_back(nearest);
    sources.insert(sources.end(), seeds.sources.begin(), seeds.sources.end());
    sinks.insert(sinks.end(), seeds.sinks.begin(), seeds.sinks.end());
    // Reports the final sets, including the fallback source and the appended seeds.
    if (used) *used = {sources, sinks};
    // An empty result means no cut was found, and the loop stays empty.
    const std::vector<int> side = LeastCutFaces(region, cost, sources, sinks);
    if (side.empty()) return;
    std::vector<char> inSet(size_t(nf), 0);
    for (int f : side) inSet[size_t(f)] = 1;
    loop = FaceSetBorder(region, inSet, side.front());
    // Where the side touches itself at a vertex the border passes it twice:
    // the smaller sub-loop goes, so that the line passes a vertex once.
    CloseLoopGaps(region, loop);
    // Bridges the steps that do not follow an edge, then drops sub-loops and ears.
    RepairLoop(region, loop);
}

// Boundary vertices are tried in index order. The first traced loop longer than kMinInitialLoop
// wins; if none is, the result is empty.
void FindInitialLoop(const ZtMesh& mesh, std::vector<int>& loop)
{
    loop.clear();
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        if (!mesh.IsBoundaryVertex(v)) continue;
        TraceBoundaryLoop(mesh, v, loop);
        if (int(loop.size()) > kMinInitialLoop) return;
    }
    loop.clear();
}

void TraceBoundaryLoop(const ZtMesh& mesh, int start, std::vector<int>& loop)
{
    // cur and prev both start at `start`, so on the first step no edge is excluded as the one just
    // walked.
    loop.assign(1, start);
    int cur = start, prev = start;
    int steps = 0;
    // Away from the start each step follows from the last two vertices
    // alone: once a step repeats, the walk goes round a cycle without the
    // start for good, and the steps left would all end as too many.
    std::unordered_set<std::uint64_t> stepped;
    do {
        // The key packs prev into the high 32 bits and cur into the low 32 bits, so each directed
        // step has its own key.
        if (cur != start && !stepped.insert((std::uint64_t(std::uint32_t(prev)) << 32) | std::uint32_t(cur)).second) {
            loop.clear();
            return;
        }
        int taken = -1;
        for (int e : mesh.GetVertexEdgeIds(cur)) {
            const ZtEdge edge = mesh.GetEdge(e);
            if (!edge.IsBoundary()) continue;
            const int o = edge.GetOtherVertexId(cur);
            if (o == prev) continue;
            if (cur != start) {
                taken = o;
                break;
            }
            // Only at the start: an edge is taken when the turn start→o→r agrees with the face
            // normal. This fixes the walking direction by the surface's orientation.
            const ZtFace face = mesh.GetFace(edge.Get1stFaceId());
            const int r = face.GetOtherVertexId(start, o);
            if (r < 0) continue;
            const ZtVector turn = (mesh.GetPos(o) - mesh.GetPos(start)) * (mesh.GetPos(r) - mesh.GetPos(o));
            if (turn % face.GetNormal() >= 0) {
                taken = o;
                break;
            }
        }
        // When nothing is taken at the start itself, cur stays at start, the loop condition fails,
        // and the result is the single vertex `start`.
        if (taken >= 0) {
            prev = cur;
            loop.push_back(taken);
            cur = taken;
        } else if (cur != start) {
            // A dead end: nothing changes any more, and the steps left
            // would all end as too many.
            loop.clear();
            return;
        }
        if (++steps > kMaxTraceSteps) {
            loop.clear();
            return;
        }
    } while (cur != start);
    // The walk ends by pushing `start` a second time; dropping it leaves each vertex in the loop
    // once.
    if (loop.size() > 1 && loop.back() == start) loop.pop_back();
}

bool BuildForceField(const ZtMesh& mesh, const std::vector<double>& values, double weight,
                                          const std::vector<int>& loop, std::vector<ZtVector>& field)
{
    const int n = mesh.GetVertexCount();
    auto value = [&](int v) { return size_t(v) < values.size() ? values[size_t(v)] : 0.0; };
    std::vector<ZtVector> g(static_cast<size_t>(n));
    std::vector<int> nb;
    for (int p = 0; p < n; ++p) {
        mesh.GetAdjacentVertices(p, nb);
        if (nb.empty()) continue;
        ZtVector sum;
        // Each neighbour adds the unit direction towards it times (value(p) - value(q)), so the
        // mean points towards lower values. For example, p at 0 with one of two neighbours at -1
        // gives half a unit vector towards that neighbour.
        for (int q : nb) sum += Unit(mesh.GetPos(q) - mesh.GetPos(p)) * (value(p) - value(q));
        g[size_t(p)] = sum / double(nb.size());
    }
    field = g;
    bool any = false;
    for (int pass = 0; pass < kFieldPasses; ++pass) {
        double largest = 0;
        for (int q = 0; q < n; ++q) {
            mesh.GetAdjacentVertices(q, nb);
            ZtVector mean;
            for (int r : nb) mean += field[size_t(r)];
            if (!nb.empty()) mean /= double(nb.size());
            // Updated in place, so vertices later in a pass already see the new vectors of earlier
            // ones. Each pass blends the neighbour mean (weight) with the raw gradient (1 -
            // weight), then scales the largest magnitude to 1.
            field[size_t(q)] = mean * weight + g[size_t(q)] * (1 - weight);
            largest = std::max(largest, field[size_t(q)].Magnitude());
        }
        // Without any feature the field has no magnitude: it stays zero.
        if (largest > 0) {
            any = true;
            for (ZtVector& f : field) f /= largest;
        } else {
            any = false;
        }
    }
    for (int v = 0; v < n; ++v)
        if (value(v) != 0) field[size_t(v)] *= 2 * value(v) + 1;
    for (int v : loop)
        if (v >= 0 && v < n) field[size_t(v)] = ZtVector();
    return any;
}

void RemoveLoopEars(const ZtMesh& mesh, std::vector<int>& loop)
{
    size_t i = 0;
    while (i < loop.size()) {
        const size_t n = loop.size();
        // Fewer than four vertices leave nothing to shortcut.
        if (n < 4) return;
        const size_t ib = (i + 1) % n, ic = (i + 2) % n, id = (i + 3) % n;
        const int a = loop[i], c = loop[ic], d = loop[id];
        // Where a has an edge to the vertex three ahead, the two between go; for example
        // [1,2,3,4,5] with edge 1–4 becomes [1,4,5]. The higher index is erased first so the lower
        // one stays valid. When an erased position wrapped to the front, the indices have shifted
        // and the scan stops.
        if (HasEdge(mesh, a, d)) {
            const bool wraps = i + 1 >= n || i + 2 >= n;
            const size_t hi = std::max(ib, ic), lo = std::min(ib, ic);
            loop.erase(loop.begin() + std::ptrdiff_t(hi));
            loop.erase(loop.begin() + std::ptrdiff_t(lo));
            if (wraps) return;
        } else if (HasEdge(mesh, a, c)) {
            const bool wraps = i + 1 >= n;
            loop.erase(loop.begin() + std::ptrdiff_t(ib));
            if (wraps) return;
        }
        ++i;
    }
}

double ActiveContour::InternalEnergy(int a, int b, int c) const
{
    const ZtPoint& pa = m_region.GetPos(a);
    const ZtPoint& pb = m_region.GetPos(b);
    const ZtPoint& pc = m_region.GetPos(c);
    const ZtVector second = (pc - pb) - (pb - pa);
    // Step length a→b plus the size of the second difference at b; three evenly spaced collinear
    // points add nothing for bending.
    return kInternalWeight * pb.DistanceToPoint(pa) + kInternalWeight * second.Magnitude();
}

double ActiveContour::ExternalEnergy(int from, int to) const
{
    const ZtVector d = m_region.GetPos(to) - m_region.GetPos(from);
    const ZtVector& f = m_field[size_t(to)];
    // Staying (zero step) scores -weight·|f|. Moving scores -weight·(|f| + cosine between f and
    // the step), so a step along the field at `to` gains up to one more weight. A zero field at
    // `to` scores 0.
    if (d.IsZero()) return -kExternalWeight * f.Magnitude();
    if (f.IsZero()) return 0;
    return kExternalWeight * (-f.Magnitude() - Unit(f) % Unit(d));
}

ZtVector ActiveContour::SideVector(int a, int b, int c) const
{
    // The chord a→c combined with b's normal gives the loop's side direction in the surface; which
    // side depends on the loop's orientation.
    return Unit(m_region.GetPos(c) - m_region.GetPos(a)) * m_normals[size_t(b)];
}

double ActiveContour::SideEnergy(int a, int b, int c, int x) const
{
    return kSideWeight * (SideVector(a, b, c) % Unit(m_region.GetPos(x) - m_region.GetPos(b)));
}

void ActiveContour::SnakeStep(std::vector<int>& loop, double& moved) const
{
    const ZtMesh& mesh = m_region;
    // With no feature left the field gives the contour nowhere to go: it
    // stays on its initial loop and is only repaired.
    if (!m_fieldEmpty) {
        // The vertex that the previous position held; it is removed from the next position's
        // candidates.
        int exclusion = 0;
        std::vector<int> cands;
        for (size_t i = 0; i < loop.size();) {
            size_t n = loop.size();
            int prev = loop[(i + n - 1) % n], cur = loop[i], next = loop[(i + 1) % n];
            // prev == next means the loop goes out to cur and straight back. The spike is cut out
            // (cur and the vertex after it, or both ends where it wraps), and the scan steps back
            // two positions to re-check the joint.
            if (prev == next) {
                const size_t k = size_t(std::find(loop.begin(), loop.end(), cur) - loop.begin());
                bool toRepair = false;
                if (k == 0) {
                    loop.erase(loop.begin());
                    if (!loop.empty()) loop.pop_back();
                    if (loop.empty()) return;
                } else if (k == n - 1) {
                    loop.pop_back();
                    loop.pop_back();
                    toRepair = true;
                } else {
                    loop.erase(loop.begin() + std::ptrdiff_t(k), loop.begin() + std::ptrdiff_t(k + 2));
                }
                if (toRepair) break;
                i = i < 2 ? 0 : i - 2;
                n = loop.size();
                if (n == 0) return;
                prev = loop[(i + n - 1) % n];
                cur = loop[i];
                next = loop[(i + 1) % n];
            }
            // A move happens only if some neighbour beats both kStartEnergy and staying put; the
            // candidates exclude the vertex just left and the next vertex.
            const double stay = InternalEnergy(prev, cur, next) + ExternalEnergy(cur, cur);
            mesh.GetAdjacentVertices(cur, cands);
            if (auto it = std::find(cands.begin(), cands.end(), exclusion); it != cands.end()) cands.erase(it);
            if (auto it = std::find(cands.begin(), cands.end(), next); it != cands.end()) cands.erase(it);
            if (prev == next) next = loop[(i + 2) % n];
            double bestEnergy = kStartEnergy;
            int best = -1;
            for (int x : cands) {
                const double e = InternalEnergy(prev, x, next) + SideEnergy(prev, cur, next, x) + ExternalEnergy(cur, x);
                if (e < bestEnergy) {
                    bestEnergy = e;
                    best = x;
                }
            }
            if (best >= 0 && stay > bestEnergy) {
                const ZtVector d = mesh.GetPos(best) - mesh.GetPos(cur);
                // Adds the step's component against the side direction, so `moved` is a signed
                // total of how far the sweep moved the loop.
                moved += (-d) % Unit(SideVector(prev, cur, next));
                loop[i] = best;
            }
            exclusion = cur;
            ++i;
        }
    }
    // Runs after every sweep, even with an empty field.
    RepairLoop(mesh, loop);
}

bool FindBridgeVertex(const ZtMesh& mesh, int a, int b, const std::vector<int>& na,
                                           const std::vector<int>& nb, int& x)
{
    // First choice: the neighbour of a pointing most towards b, if it touches b. Otherwise the
    // first common neighbour in na's order.
    const int best = ClosestInDirection(mesh, a, b, na);
    if (best >= 0 && HasEdge(mesh, best, b)) {
        x = best;
        return true;
    }
    for (int q : na)
        if (std::find(nb.begin(), nb.end(), q) != nb.end()) {
            x = q;
            return true;
        }
    return false;
}

void FindBridgePair(const ZtMesh& mesh, int a, int b, const std::vector<int>& na,
                                         const std::vector<int>& nb, int& x, int& y)
{
    x = ClosestInDirection(mesh, a, b, na);
    // With no neighbours of b, y takes x, and the pair is accepted when x is valid. If the
    // direction picks are neither equal nor joined, the first joined pair in na × nb replaces
    // them; if there is none, the picks stay as they are.
    y = nb.empty() ? x : ClosestInDirection(mesh, b, a, nb);
    if (x >= 0 && y >= 0 && (x == y || HasEdge(mesh, x, y))) return;
    for (int p : na)
        for (int q : nb)
            if (HasEdge(mesh, p, q)) {
                x = p;
                y = q;
                return;
            }
}

void RepairLoop(const ZtMesh& mesh, std::vector<int>& loop)
{
    // Gaps.
    std::vector<int> na, nb;
    for (size_t i = 0; i < loop.size();) {
        const size_t n = loop.size();
        const int a = loop[i], b = loop[(i + 1) % n];
        if (HasEdge(mesh, a, b)) {
            ++i;
            continue;
        }
        mesh.GetAdjacentVertices(a, na);
        mesh.GetAdjacentVertices(b, nb);
        int x = -1, y = -1;
        // After one inserted vertex, i points at it, so the next check is x→b.
        if (FindBridgeVertex(mesh, a, b, na, nb, x)) {
            loop.insert(loop.begin() + std::ptrdiff_t(i + 1), x);
            i += 1;
            continue;
        }
        FindBridgePair(mesh, a, b, na, nb, x, y);
        if (x < 0 || y < 0) {
            ++i;
            continue;
        }
        // Skips past x and y to b. Pairs with no bridge at all are left as they are.
        loop.insert(loop.begin() + std::ptrdiff_t(i + 1), {x, y});
        i += 3;
    }
    // Sub-loops.
    for (size_t i = 0; i < loop.size();) {
        const int v = loop[i];
        // j is the first place loop[i] appears; j < i means the stretch j..i-1 is a sub-loop of k
        // = i - j vertices.
        const size_t j = size_t(std::find(loop.begin(), loop.end(), v) - loop.begin());
        if (j >= i) {
            ++i;
            continue;
        }
        const size_t k = i - j, n = loop.size();
        // The shorter side goes: with n = 10, j = 2 and i = 5, positions 2 to 4 are erased and 7
        // vertices remain. Otherwise the sub-loop itself becomes the loop, and the scan ends.
        if (double(k) < double(n) / 2) {
            loop.erase(loop.begin() + std::ptrdiff_t(j), loop.begin() + std::ptrdiff_t(i));
            i = j + 1;
        } else {
            loop = std::vector<int>(loop.begin() + std::ptrdiff_t(j + 1), loop.begin() + std::ptrdiff_t(i + 1));
            break;
        }
    }
    RemoveLoopEars(mesh, loop);
}

void SmoothLoop(const ZtMesh& mesh, std::vector<int>& loop)
{
    if (loop.empty()) return;
    ScopedPaths paths(&mesh);
    paths.Register();
    // A pass copies the first `start` vertices, keeps every kSmoothStep-th vertex after them, and
    // joins each kept vertex to the next one by paths.Path; where no path of three or more
    // vertices exists, they stay directly joined.
    auto pass = [&](size_t start) {
        std::vector<int> out;
        if (start > 0) out.assign(loop.begin(), loop.begin() + std::ptrdiff_t(std::min(start, loop.size())));
        const size_t n = loop.size();
        std::vector<int> path;
        for (size_t i = start; i < n; i += kSmoothStep) {
            const int a = loop[i];
            out.push_back(a);
            // The last segment runs to the loop's last vertex. A kept vertex equal to its target
            // ends the pass without being kept twice.
            const int b = i + kSmoothStep < n ? loop[i + kSmoothStep] : loop.back();
            if (a == b) {
                out.pop_back();
                break;
            }
            if (paths.Path(a, b, path) && path.size() > 2) out.insert(out.end(), path.begin() + 1, path.end() - 1);
        }
        out.push_back(loop.back());
        loop = std::move(out);
    };
    pass(0);
    // The second pass is offset by two, so its joins fall inside the first pass's segments.
    if (loop.size() > 3) pass(2);
}

void CloseLoopGaps(const ZtMesh& mesh, std::vector<int>& loop)
{
    ScopedPaths paths(&mesh);
    std::vector<int> path;
    // Counts the positions visited, including inserted ones, and stops after kMaxGapPositions.
    for (size_t i = 0, count = 0; i < loop.size() && count < size_t(kMaxGapPositions); ++i, ++count) {
        const size_t n = loop.size();
        const int a = loop[i], b = loop[(i + 1) % n];
        if (HasEdge(mesh, a, b)) continue;
        if (!paths.Path(a, b, path) || path.size() <= 2) continue;
        // The path's inner vertices go before the first occurrence of b; inserted vertices follow
        // each other along the path, so later checks pass over them.
        const auto at = std::find(loop.begin(), loop.end(), b);
        loop.insert(at, path.begin() + 1, path.end() - 1);
    }
}

bool OnLongBorder(const ZtMesh& jaw, int e, double length, std::vector<char>& runs, long* walkedCount)
{
    // runs caches per edge: unknown, walking (in the current walk), short or long. Cached answers
    // return at once.
    if (runs[size_t(e)] == kBorderRunShort || runs[size_t(e)] == kBorderRunLong) return runs[size_t(e)] == kBorderRunLong;
    std::vector<int> walked{e};
    runs[size_t(e)] = kBorderRunWalking;
    const auto ends = jaw.GetEdge(e).Get2VtxId();
    double total = jaw.GetPos(ends[0]).DistanceToPoint(jaw.GetPos(ends[1]));
    char answer = kBorderRunUnknown;
    // Walks from each end of e in turn, adding boundary edges until the total reaches `length`.
    // For example, with length 5 and edges of 2, 2 and 1.5, the total is 5.5 and the run is long.
    // The second direction is taken only when the first did not decide.
    for (int way = 0; way < 2 && answer == kBorderRunUnknown && !(total >= length); ++way) {
        int at = ends[size_t(1 - way)];
        while (answer == kBorderRunUnknown && !(total >= length)) {
            int next = -1;
            // Takes the first boundary edge at `at` that is not in the current walk, in the order
            // the vertex lists its edges.
            for (int f : jaw.GetVertexEdgeIds(at))
                if (runs[size_t(f)] != kBorderRunWalking && jaw.GetEdge(f).IsBoundary()) {
                    next = f;
                    break;
                }
            if (next < 0) break;  // the run ends here, or has come round
            if (runs[size_t(next)] != kBorderRunUnknown) {
                answer = runs[size_t(next)];  // a run measured before
                break;
            }
            runs[size_t(next)] = kBorderRunWalking;
            walked.push_back(next);
            const int from = at;
            at = jaw.GetEdge(next).GetOtherVertexId(at);
            total += jaw.GetPos(from).DistanceToPoint(jaw.GetPos(at));
        }
    }
    // Reaching a run measured earlier adopts its answer; otherwise the total decides. All walked
    // edges share the answer.
    if (answer == kBorderRunUnknown) answer = total >= length ? kBorderRunLong : kBorderRunShort;
    for (int w : walked) runs[size_t(w)] = answer;
    if (walkedCount) *walkedCount += long(walked.size());
    return answer == kBorderRunLong;
}

}  // namespace ztseg::internal
