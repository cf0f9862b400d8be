/*
 * Edits a cut line's border on its owner jaw: it extends the line point by point, splices a
 * shortest jaw path in place of a stretch between two border vertices, moves or drops a control
 * point, smooths the border, and cuts out loops where a vertex repeats. Every path comes from
 * PathOnLineJaw, which asks CutLinePath on the line's owner jaw. ReplaceSection and
 * MoveControlPoint splice the same way: they insert the new points just after the start index,
 * then remove the old run, whose start has moved by the number inserted, wrapping modulo the new
 * size. Both reset the smoothing count, and SmoothBorder raises it.
 */
#include "CutLineEdits.h"

#include <algorithm>
#include <map>

#include "CutLinePath.h"
#include "ZtModelEntities.h"
#include "ZtNurbsCurve.h"
#include "ZtTolerance.h"

namespace ztseg {

namespace {

// The search starts from this value, and it is returned unchanged when no control point qualifies.
constexpr double kNoControlPoint = 1000000.0;

// False both when CutLinePath finds no route and when it succeeds with an empty path, so after a
// true result callers may read the path's first and last vertex.
bool PathOnLineJaw(const ZtCutLine& line, int from, int to, std::vector<int>& path)
{
    return CutLinePath(line.GetOwnerJaw(), from, to, path) && !path.empty();
}

}  // namespace

Status AddPathPoint(ZtCutLine& line, int v, bool& closed)
{
    // The first point of a line is an anchor and needs no path.
    if (line.IsEmpty()) {
        line.AddPoint(v, ZT_PT_ANCHOR);
        return Status::Done;
    }
    // Picking the first border vertex again closes the line; the path to it is still appended, but
    // v is not added a second time because index 0 already holds it.
    const bool closing = v == line.GetIdByIndex(0);
    if (closing) closed = true;
    std::vector<int> path;
    // The path includes both ends, and its first vertex is the last control point, which is
    // already on the border, so only path[1] to path[size-2] are added as plain points; a
    // two-vertex path adds no interior point.
    if (PathOnLineJaw(line, line.GetLastControlPtId(), v, path) && path.size() >= 2) {
        for (size_t i = 1; i + 1 < path.size(); ++i) line.AddPoint(path[i], ZT_PT_PATH);
        if (!closing) line.AddPoint(v, ZT_PT_CONTROL);
    }
    return Status::Done;
}

std::vector<int> PathFromLastControlPoint(const ZtCutLine& line, int v)
{
    std::vector<int> path;
    // last is negative when the line has no control point yet; the guard also skips a zero-length
    // query.
    const int last = line.GetLastControlPtId();
    if (last >= 0 && v != last) PathOnLineJaw(line, last, v, path);
    return path;
}

Status ReplaceSection(ZtCutLine& line, int a, int b)
{
    if (a == b) return Status::SamePoint;
    const int ia = line.ToIndex(a, false);
    const int ib = line.ToIndex(b, false);
    if (ia < 0 || ib < 0) return Status::NotOnLine;
    std::vector<int> path;
    if (!PathOnLineJaw(line, a, b, path)) return Status::NoPath;
    const int n = line.Size();
    // Counts the border points strictly between ia and ib walking forward with wrap: with n = 10,
    // ia = 8 and ib = 2 it gives (2-8-1+10)%10 = 3, namely indices 9, 0 and 1.
    const int between = (ib - ia - 1 + n) % n;
    // Drops the path's two ends, a and b, which are already on the border; a one-vertex path gives
    // an empty interior.
    const std::vector<int> interior(path.begin() + 1, path.end() - (path.size() > 1 ? 1 : 0));
    line.InsertPoints(ia + 1, interior);
    const int n2 = line.Size();
    // Inserting first keeps ia valid, and the old run now starts after the inserted points.
    // Continuing the example with 4 inserted points: n2 = 14, from = 13, and the call removes 13,
    // 0 and 1, stopping before index 2.
    const int from = (ia + 1 + int(interior.size())) % n2;
    line.RemovePoints(from, (from + between) % n2);
    line.SetSmoothTime(0);
    return Status::Done;
}

Status MoveControlPoint(ZtCutLine& line, int a, int b)
{
    const int ia = line.ToIndex(a, false);
    if (ia < 0) return Status::NotOnLine;
    int prev = -1, next = -1;
    // prev and next are the border indices of the control points around a; without them the line
    // is left untouched.
    if (!line.GetAdjacentControlPoint(a, prev, next)) return Status::NoControlPoints;
    const int prevId = line.GetIdByIndex(prev);
    const int nextId = line.GetIdByIndex(next);
    if (b == prevId || b == nextId) return Status::SamePoint;
    std::vector<int> toB, fromB;
    if (!PathOnLineJaw(line, prevId, b, toB) || !PathOnLineJaw(line, b, nextId, fromB)) return Status::NoPath;
    const ZtPointType_e type = line.GetTypeByIndex(ia);
    // toB without its first vertex (prevId, already on the border), followed by fromB without
    // either end, so the section runs from just after prev to just before next, with b at bAt.
    std::vector<int> section(toB.begin() + 1, toB.end());  // ends with b
    const int bAt = int(section.size()) - 1;
    section.insert(section.end(), fromB.begin() + 1, fromB.end() - 1);
    const int n = line.Size();
    // The old points strictly between prev and next, a among them, which the removal takes out.
    const int between = (next - prev - 1 + n) % n;
    line.InsertPoints(prev + 1, section);
    const int n2 = line.Size();
    const int from = (prev + 1 + int(section.size())) % n2;
    // b's index once the old section is gone: the removal wraps past the end
    // of the border when the old section did.
    const int bPos = prev + 1 + bAt;
    // Each removed index below bPos moves b down by one; when the removal wraps, some removed
    // indices sit at the start of the border.
    int removedBefore = 0;
    for (int k = 0; k < between; ++k)
        if ((from + k) % n2 < bPos) ++removedBefore;
    line.RemovePoints(from, (from + between) % n2);
    // b takes a's old type, so a moved anchor stays an anchor.
    line.SetBorderVtxType(bPos - removedBefore, type);
    line.SetSmoothTime(0);
    return Status::Done;
}

Status RemoveControlPoint(ZtCutLine& line, int a)
{
    int prev = -1, next = -1;
    // The border is rerouted straight between the neighbouring control points, and a falls inside
    // the replaced stretch.
    if (!line.GetAdjacentControlPoint(a, prev, next)) return Status::NoControlPoints;
    return ReplaceSection(line, line.GetIdByIndex(prev), line.GetIdByIndex(next));
}

double NearestControlPoint(const ZtCutLine& line, const ZtPoint& p, int& index)
{
    index = -1;
    // An empty border returns 0 rather than the sentinel, with index -1.
    if (line.IsEmpty()) return 0.0;
    double best = kNoControlPoint;
    const auto& pts = line.GetBorderPts();
    const auto& types = line.GetBorderVtxType();
    for (size_t i = 0; i < pts.size(); ++i) {
        if (types[i] != ZT_PT_CONTROL) continue;
        const double d = p.DistanceToPoint(pts[i]);
        // A control point lying at p itself is skipped, so picking a control point finds its
        // nearest other control point.
        if (ZtTolerance::IsZero(d)) continue;
        if (d < best) {
            best = d;
            index = int(i);
        }
    }
    return best;
}

Status SetPointType(ZtCutLine& line, int v, bool fromEnd, ZtPointType_e type)
{
    // fromEnd takes the last index holding v instead of the first, which differs only when v is
    // listed more than once.
    const int i = line.ToIndex(v, fromEnd);
    if (i < 0) return Status::NotOnLine;
    line.ChangeOldIndex2NewType(i, type);
    return Status::Done;
}

Status SmoothBorder(ZtCutLine& line, double factor)
{
    std::vector<ZtPoint> pts = line.GetBorderPts();
    const auto& types = line.GetBorderVtxType();
    std::vector<int> fixed;
    // isFixed mirrors `fixed` as a per-index flag, so the projection loop can skip those points
    // directly.
    std::vector<char> isFixed(pts.size(), 0);
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i] == ZT_PT_ADJACENT || types[i] == ZT_PT_ANCHOR) {
            fixed.push_back(int(i));
            isFixed[i] = 1;
        }
    // Adjacent and anchor points go to the fit as fixed indices, so shared contact points and
    // anchors keep their places.
    auto curve = ZtBSplineCurve::CreateApproximateCurve(pts, fixed, true, factor);
    if (!curve) return Status::NoCurve;
    for (size_t i = 0; i < pts.size(); ++i) {
        if (isFixed[i]) continue;
        double t = 0;
        ZtPoint nearest;
        // Each free point is projected onto the curve, and the search starts from that point's own
        // curve parameter; when the search fails, the point keeps its old position.
        if (curve->FindNearestPoint(pts[i], t, nearest, curve->GetPointParam(int(i)))) pts[i] = nearest;
    }
    // Only positions are replaced; the border's vertex ids and types stay as they were.
    line.SetBorderPts(pts);
    line.SetSmoothTime(line.GetSmoothTime() + 1);
    return Status::Done;
}

int RemoveRepeatedPoints(ZtCutLine& line)
{
    int removed = 0;
    // Each pass removes one loop and then rescans from the start, because the removal changes
    // indices; the loop ends when no vertex id repeats.
    for (;;) {
        const std::vector<int>& ids = line.GetBorderVtx();
        const int n = int(ids.size());
        std::map<int, int> first;
        int i = -1, j = -1;
        // first maps each id to its first index; the scan stops at the first repeat j and pairs it
        // with its earlier index i.
        for (int k = 0; k < n && j < 0; ++k) {
            const auto [at, fresh] = first.emplace(ids[size_t(k)], k);
            if (!fresh) i = at->second, j = k;
        }
        if (j < 0) return removed;
        // Point types run from 0 (plain) to 3 (anchor), so max keeps the higher-ranked type of the
        // two copies.
        const ZtPointType_e kept = std::max(line.GetTypeByIndex(i), line.GetTypeByIndex(j));
        // Forward from i up to j (the copy at j stays, at index i), or from j
        // round to i (the copy at i stays, first of what is left).
        int at = 0;
        // Compares the forward stretch j-i with the wrapping one n-(j-i). With n = 10, i = 2 and j
        // = 4, indices 2 and 3 go; with i = 1 and j = 9 the counts are 8 and 2, so indices 9 and 0
        // go.
        if (j - i <= n - (j - i)) {
            line.RemovePoints(i, j);
            at = i;
            removed += j - i;
        } else {
            line.RemovePoints(j, i);
            removed += n - (j - i);
        }
        if (at >= 0 && at < line.Size()) line.SetBorderVtxType(at, kept);
    }
}

}  // namespace ztseg
