#include "CrownLines.h"

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_map>

#include "CutLineControlPoints.h"
#include "internal/EdgeFaces.h"
#include "internal/BorderLoops.h"
#include "internal/FaceFlood.h"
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

// Whether face f lies on an edge of more than two faces.
bool OnFold(const ZtMesh& jaw, int f)
{
    for (int e : jaw.GetFace(f).Get3EdgeId())
        if (EdgeFaces(jaw, e).size() > 2) return true;
    return false;
}

bool Holds(const std::vector<int>& sorted, int f) { return std::binary_search(sorted.begin(), sorted.end(), f); }

// The faces round a box of vertex positions grown by a margin.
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

// Flags of the faces of one crown at a time, set and cleared through the
// crown's face list, so that no step walks the whole jaw for one crown.
struct Scratch
{
    std::vector<char> mine, seen;
    explicit Scratch(int faces) : mine(size_t(faces), 0), seen(size_t(faces), 0) {}
};

// Crown k one disc: the largest piece at its keep faces, with the holes it
// encloses (faces of no crown, apart from the rest of the jaw and from its
// border; with avoidFolds, none on a fold of the scan). `faces` (the crown's
// faces) is updated.
void MakeDisc(const ZtMesh& jaw, std::vector<int>& owner, int k, const std::vector<int>& keepFaces,
              std::vector<int>& faces, Scratch& scratch, bool avoidFolds)
{
    std::vector<char>& mine = scratch.mine;
    std::vector<char>& seen = scratch.seen;
    std::vector<int> touched;  // every face whose seen flag is set
    for (int f : faces) mine[size_t(f)] = 1;
    std::vector<int> piece;
    for (int f : keepFaces) {
        if (!mine[size_t(f)] || seen[size_t(f)]) continue;
        std::vector<int> one = internal::FloodFaces(jaw, {f}, seen, [&](int, int, int g) { return mine[size_t(g)] != 0; });
        touched.insert(touched.end(), one.begin(), one.end());
        if (one.size() > piece.size()) piece = std::move(one);
    }
    for (int f : touched) seen[size_t(f)] = 0;
    touched.clear();
    for (int f : faces) mine[size_t(f)] = 0, owner[size_t(f)] = -1;
    faces.clear();
    if (piece.empty()) return;
    for (int f : piece) mine[size_t(f)] = 1, seen[size_t(f)] = 1, owner[size_t(f)] = k;
    faces = piece;

    // The other faces round the piece, in pieces of their own walked inside
    // the window from faces of no crown: a piece that meets the window's
    // edge, the scan's border or another crown is outside; the others are holes.
    const Window window = WindowOf(jaw, piece, kHoleMargin);
    const auto walkable = [&](int f) {
        return owner[size_t(f)] < 0 && window.Holds(jaw, f) && !(avoidFolds && OnFold(jaw, f));
    };
    for (int start : piece)
        for (int e0 : jaw.GetFace(start).Get3EdgeId())
            for (int g0 : EdgeFaces(jaw, e0)) {
                if (seen[size_t(g0)]) continue;
                const std::vector<int> comp = internal::FloodFaces(
                    jaw, {g0}, seen, [&](int, int f, int g) { return walkable(f) && !mine[size_t(g)]; });
                touched.insert(touched.end(), comp.begin(), comp.end());
                bool outside = false;
                for (int f : comp) {
                    if (!walkable(f)) {
                        outside = true;
                        break;
                    }
                    for (int e : jaw.GetFace(f).Get3EdgeId())
                        if (EdgeFaces(jaw, e).size() < 2) outside = true;
                    if (outside) break;
                }
                if (!outside)
                    for (int f : comp) owner[size_t(f)] = k, mine[size_t(f)] = 1, faces.push_back(f);
            }
    for (int f : touched) seen[size_t(f)] = 0;
    for (int f : faces) mine[size_t(f)] = 0, seen[size_t(f)] = 0;
}

// Where crown k touches itself at a vertex (its faces there fall in several
// fans), the faces of no crown between the fans join it; where another
// crown's faces lie between them, only the largest fan stays (the one with a
// keep face wins; with avoidFolds, no face on a fold of the scan joins).
// `faces` (the crown's faces) is updated. True when a face changed.
bool MendPinches(const ZtMesh& jaw, std::vector<int>& owner, int k, const std::vector<int>& keep, std::vector<int>& faces,
                 bool avoidFolds)
{
    bool changed = false;
    std::vector<int> vertices;
    for (int f : faces)
        for (int v : jaw.GetFaceVtx(f)) vertices.push_back(v);
    std::sort(vertices.begin(), vertices.end());
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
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
            for (int f : around)
                if (owner[size_t(f)] != k && !(avoidFolds && OnFold(jaw, f))) owner[size_t(f)] = k, faces.push_back(f);
        } else {
            std::vector<int> size(size_t(fans), 0);
            for (int x : fan) ++size[size_t(x)];
            int best = int(std::max_element(size.begin(), size.end()) - size.begin());
            for (size_t s = 0; s < mine.size(); ++s)
                if (Holds(keep, mine[s])) best = fan[s];
            for (size_t s = 0; s < mine.size(); ++s)
                if (fan[s] != best && !Holds(keep, mine[s])) owner[size_t(mine[s])] = -1;
        }
        changed = true;
    }
    if (changed) faces.erase(std::remove_if(faces.begin(), faces.end(), [&](int f) { return owner[size_t(f)] != k; }), faces.end());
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

}  // namespace

namespace internal {

std::vector<std::vector<int>> SimpleLoops(const std::vector<int>& loop)
{
    // Walk the loop keeping the path so far; where a vertex comes again, the
    // stretch since its first visit is a loop of its own and leaves the path.
    std::vector<std::vector<int>> out;
    std::vector<int> path;
    std::unordered_map<int, size_t> at;  // vertex -> its place on the path
    for (int v : loop) {
        const auto it = at.find(v);
        if (it == at.end()) {
            at.emplace(v, path.size());
            path.push_back(v);
            continue;
        }
        std::vector<int> one(path.begin() + std::ptrdiff_t(it->second), path.end());
        for (size_t k = 1; k < one.size(); ++k) at.erase(one[k]);
        path.resize(it->second + 1);
        if (one.size() >= 3) out.push_back(std::move(one));
    }
    if (path.size() >= 3) out.push_back(std::move(path));
    return out;
}

}  // namespace internal

namespace {

// Whether every step of a closed line runs along crown k's border: an edge
// with a face of k and a face of another owner, or the one face of the
// scan's border.
bool AlongBorder(const ZtMesh& jaw, const std::vector<int>& owner, int k, const std::vector<int>& loop)
{
    if (loop.size() < 3) return false;
    for (size_t i = 0; i < loop.size(); ++i) {
        const int e = jaw.GetEdgeIdFromVertex(loop[i], loop[(i + 1) % loop.size()]);
        if (e < 0) return false;
        const EdgeFaces faces(jaw, e);
        int in = 0;
        for (int f : faces) in += owner[size_t(f)] == k;
        if (in == 0 || (in == int(faces.size()) && faces.size() > 1)) return false;
    }
    return true;
}

// The longest border loop of a set of faces that the crown cut can take
// (the set on its left), in jaw vertex ids; empty when none. A border that
// passes a vertex twice (the set touching itself there, as round a gap of the
// scan at its edge) counts as the simple loops it is made of.
std::vector<int> LongestBorderLoop(const ZtMesh& jaw, const std::vector<int>& faces)
{
    std::vector<int> toJaw;
    const std::unique_ptr<ZtMesh> sub = jaw.CreateSubMesh(faces, toJaw);
    if (!sub) return {};
    std::vector<std::vector<int>> loops;
    sub->FindHoles(loops);
    std::vector<int> best;
    for (const std::vector<int>& loop : loops) {
        if (loop.size() <= best.size()) continue;
        std::vector<int> mapped;
        for (int v : loop) mapped.push_back(toJaw[size_t(v)]);
        for (std::vector<int>& one : internal::SimpleLoops(mapped))
            if (one.size() > best.size() && ClosesOnJaw(jaw, one)) best = std::move(one);
    }
    return best;
}

}  // namespace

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

void MarkSharedRuns(const std::vector<ZtCutLine*>& lines)
{
    std::vector<std::set<int>> onLine(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i]) {
            onLine[i].insert(lines[i]->GetBorderVtx().begin(), lines[i]->GetBorderVtx().end());
            lines[i]->SetBorderVtxType(std::vector<ZtPointType_e>(size_t(lines[i]->Size()), ZT_PT_PATH));
        }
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
}

std::vector<int> FinishCrownLines(const ZtMesh& jaw, std::vector<int>& owner, const std::vector<std::vector<int>>& keepIn,
                                  const std::vector<ZtCutLine*>& lines)
{
    const int nf = jaw.GetFaceCount();
    std::vector<int> empty;
    std::vector<std::vector<int>> keep = keepIn;
    for (auto& k : keep) std::sort(k.begin(), k.end());
    // Each crown's faces, kept up to date by the steps.
    std::vector<std::vector<int>> facesOf(lines.size());
    for (int f = 0; f < nf; ++f)
        if (owner[size_t(f)] >= 0 && size_t(owner[size_t(f)]) < lines.size()) facesOf[size_t(owner[size_t(f)])].push_back(f);
    Scratch scratch(nf);
    const auto disc = [&](size_t i, bool avoidFolds) {
        for (int round = 0; round < kPinchRounds; ++round) {
            MakeDisc(jaw, owner, int(i), keep[i], facesOf[i], scratch, avoidFolds);
            if (!MendPinches(jaw, owner, int(i), keep[i], facesOf[i], avoidFolds)) break;
        }
    };
    // Each crown one disc without a vertex where it touches itself.
    for (size_t i = 0; i < lines.size() && i < keep.size(); ++i)
        if (!keep[i].empty()) disc(i, false);
    // A crown's border: traced from a keep face; where that does not close
    // (a crown over a gap of the scan or a non-manifold edge, its border
    // ending in a chain), the longest closed loop of its border.
    const auto trace = [&](size_t i) {
        std::vector<char>& mine = scratch.mine;
        std::vector<int>& faces = facesOf[i];
        faces.erase(std::remove_if(faces.begin(), faces.end(), [&](int f) { return owner[size_t(f)] != int(i); }),
                    faces.end());
        int inside = -1;
        for (int f : faces) {
            mine[size_t(f)] = 1;
            if (inside < 0 && i < keep.size() && Holds(keep[i], f)) inside = f;
        }
        std::vector<int> loop = inside >= 0 ? internal::FaceSetBorder(jaw, mine, inside) : std::vector<int>{};
        if (!loop.empty() && !ClosesOnJaw(jaw, loop)) loop = LongestBorderLoop(jaw, faces);
        for (int f : faces) mine[size_t(f)] = 0;
        if (!ClosesOnJaw(jaw, loop)) loop.clear();
        return loop;
    };
    // The lines: each crown's border.
    for (size_t i = 0; i < lines.size(); ++i) {
        ZtCutLine* line = lines[i];
        if (!line) continue;
        std::vector<int> loop = trace(i);
        // Over a fold of the scan (faces laid over the surface once more
        // where a gap closed badly) the border may close round a part of the
        // crown only, across it: the crown then gives up the fold's faces
        // (not its keep faces) and is made a disc again. A line that still
        // does not run along the crown's border is none.
        if (!loop.empty() && !AlongBorder(jaw, owner, int(i), loop) && i < keep.size() && !keep[i].empty()) {
            for (int f : facesOf[i])
                if (owner[size_t(f)] == int(i) && OnFold(jaw, f) && !Holds(keep[i], f)) owner[size_t(f)] = -1;
            std::vector<int>& faces = facesOf[i];
            faces.erase(std::remove_if(faces.begin(), faces.end(), [&](int f) { return owner[size_t(f)] != int(i); }),
                        faces.end());
            disc(i, true);
            loop = trace(i);
            if (!AlongBorder(jaw, owner, int(i), loop)) loop.clear();
        }
        line->SetBorderVtx(loop);
        line->SetBorderVtxType(std::vector<ZtPointType_e>(loop.size(), ZT_PT_PATH));
        line->SetSmoothTime(0);
        if (loop.empty()) {
            empty.push_back(int(i));
            for (int f : facesOf[i])
                if (owner[size_t(f)] == int(i)) owner[size_t(f)] = -1;
        }
    }
    MarkSharedRuns(lines);
    return empty;
}

}  // namespace ztseg
