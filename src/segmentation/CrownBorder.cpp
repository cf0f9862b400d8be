/*
 * Moves the border of crown k onto a cheaper course inside a narrow band round it. Distances from
 * the crown's current border are grown along the graph's edges up to band.reach. Faces close
 * enough whose mean k field lies between band.low and band.high form the band. The faces just
 * outside the band become the sources (k's) and sinks (the rest) of a least cut whose edge cost
 * favours concave creases. owner is the only thing written.
 */
#include "internal/CrownBorder.h"

#include <cmath>
#include <queue>

#include "internal/EdgeFaces.h"
#include "internal/LeastCut.h"

namespace ztseg::internal {

void StraightenBorder(const ZtMesh& jaw, const CrownGraph& graph, const CrownFields& fields, int k,
                      const std::vector<int>& faces, const BorderBand& band, const std::vector<char>& fixed,
                      std::vector<int>& owner, const std::function<int(int)>& other)
{
    const int nf = jaw.GetFaceCount(), nv = jaw.GetVertexCount();
    // Tables of the whole jaw kept per thread and cleared again through the
    // entries set (a crown's band is small, the jaw large).
    thread_local std::vector<double> distance;
    thread_local std::vector<char> role, looked;
    if (distance.size() != size_t(nv)) distance.assign(size_t(nv), 1e300);
    if (role.size() != size_t(nf)) role.assign(size_t(nf), 0), looked.assign(size_t(nf), 0);
    std::vector<int> reached, lookedFaces, roled;
    // The destructor resets only the entries recorded in reached, lookedFaces and roled, and it
    // runs on every return, the early ones included, so the next call on this thread starts from
    // all-1e300 distances and zero marks.
    struct Clear
    {
        std::vector<int>& reached;
        std::vector<int>& lookedFaces;
        std::vector<int>& roled;
        ~Clear()
        {
            for (int v : reached) distance[size_t(v)] = 1e300;
            for (int f : lookedFaces) looked[size_t(f)] = 0;
            for (int f : roled) role[size_t(f)] = 0;
        }
    } clear{reached, lookedFaces, roled};
    const auto mine = [&](int f) { return owner[size_t(f)] == k; };
    // A face of another crown whose entry in fixed is set never joins the band, so a fixed crown's
    // border is never moved.
    const auto isFixed = [&](int f) {
        const int o = owner[size_t(f)];
        return o >= 0 && o != k && size_t(o) < fixed.size() && fixed[size_t(o)];
    };
    // How far each vertex lies from the border, walking the edges (within reach).
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (int f : faces) {
        if (!mine(f)) continue;
        for (int e : jaw.GetFace(f).Get3EdgeId()) {
            bool border = EdgeFaces(jaw, e).size() < 2;
            for (int g : EdgeFaces(jaw, e)) border = border || !mine(g);
            if (!border) continue;
            for (int v : jaw.GetEdge(e).Get2VtxId())
                if (distance[size_t(v)] > 0) {
                    if (distance[size_t(v)] >= 1e300) reached.push_back(v);
                    distance[size_t(v)] = 0, queue.emplace(0.0, v);
                }
        }
    }
    if (queue.empty()) return;
    std::vector<int> settled;
    while (!queue.empty()) {
        const auto [d, v] = queue.top();
        queue.pop();
        if (d > distance[size_t(v)]) continue;
        settled.push_back(v);
        for (int i = graph.start[size_t(v)]; i < graph.start[size_t(v) + 1]; ++i) {
            const int w = graph.to[size_t(i)];
            const double dw = d + jaw.GetPos(v).DistanceToPoint(jaw.GetPos(w));
            // Vertices farther than band.reach are never queued: with reach 2 and edges of 0.5,
            // the walk stops four edges from the border.
            if (dw <= band.reach && dw < distance[size_t(w)]) {
                if (distance[size_t(w)] >= 1e300) reached.push_back(w);
                distance[size_t(w)] = dw, queue.emplace(dw, w);
            }
        }
    }
    // The band: faces near the border (of the vertices within reach) whose
    // field lies between low and high.
    // role: 1 band, 2 the crown's side, 3 the other side
    std::vector<int> inBand;
    for (int v : settled)
        for (int f : jaw.GetVertexFaceIds(v)) {
            if (looked[size_t(f)]) continue;
            looked[size_t(f)] = 1;
            lookedFaces.push_back(f);
            if (isFixed(f)) continue;
            double s = 0;
            bool near = true;
            for (int w : jaw.GetFaceVtx(f)) {
                const double* x = fields.At(w);
                // A face is near only when all three of its vertices have a field and lie within
                // reach; s is then the mean of their field for crown k.
                if (!x || distance[size_t(w)] > band.reach) near = false;
                else s += x[k] / 3;
            }
            if (near && s >= band.low && s <= band.high) role[size_t(f)] = 1, inBand.push_back(f), roled.push_back(f);
        }
    if (inBand.empty()) return;
    std::vector<int> sources, sinks;
    // Each face across an edge of a band face that is not in the band itself becomes a terminal:
    // k's faces on the crown's side, every other face on the far side.
    for (int f : inBand)
        for (int e : jaw.GetFace(f).Get3EdgeId())
            for (int g : EdgeFaces(jaw, e)) {
                if (role[size_t(g)]) continue;
                const bool side = mine(g);
                role[size_t(g)] = side ? 2 : 3;
                roled.push_back(g);
                (side ? sources : sinks).push_back(g);
            }
    // Without a face of k bordering the band, nothing anchors the cut, so owner is left as it was.
    if (sources.empty()) return;
    const auto cost = [&](int e) {
        const EdgeFaces ef(jaw, e);
        if (ef.size() < 2) return 0.0;
        for (int g : ef)
            if (!role[size_t(g)]) return 0.0;
        const auto ends = jaw.GetEdge(e).Get2VtxId();
        const double h = 0.5 * (graph.curvature[size_t(ends[0])] + graph.curvature[size_t(ends[1])]);
        // A concave edge (mean curvature h below zero) costs less. With h = -concaveScale the
        // weight is exp(-1), about 0.37, unless band.minConcave is larger. Edges with one face, or
        // touching a face outside the roled set, cost nothing.
        const double w = h < 0 ? std::max(band.minConcave, std::exp(h / band.concaveScale)) : 1.0;
        return jaw.GetPos(ends[0]).DistanceToPoint(jaw.GetPos(ends[1])) * w;
    };
    // (looked doubles as the mark of the faces kept on the crown's side.)
    for (int f : lookedFaces) looked[size_t(f)] = 0;
    lookedFaces.clear();
    for (int f : LeastCutFaces(jaw, cost, sources, sinks))
        if (!looked[size_t(f)]) looked[size_t(f)] = 1, lookedFaces.push_back(f);
    // Only band faces change. Those on the crown's side of the cut become k's; k's faces left on
    // the far side go to other(f); other crowns' faces on the far side keep their owner.
    for (int f : inBand) {
        if (looked[size_t(f)]) owner[size_t(f)] = k;
        else if (mine(f)) owner[size_t(f)] = other(f);
    }
}

}  // namespace ztseg::internal
