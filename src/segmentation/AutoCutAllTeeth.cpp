#include "AutoCutAllTeeth.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "CrownLines.h"
#include "CrownPartition.h"
#include "ZtCurvature.h"
#include "CutLineEdits.h"
#include "ZtParameterData.h"
#include "CutLinePath.h"
#include "ZtToothCutCommandV2.h"
#include "ZtModel.h"
#include "ZtToothRef.h"

namespace {

// Contact pairs closer than this (millimetres) touch.
constexpr double kContactDistance = 0.3;

struct ArchLess
{
    bool operator()(const ZtToothRef* a, const ZtToothRef* b) const { return CompareByCmpIndex(a, b); }
};
using ArchMap = std::map<ZtToothRef*, ZtCutLine*, ArchLess>;

// Border indices from a forward to b, both included, wrapping at the end.
std::vector<int> ForwardRun(int a, int b, int n)
{
    std::vector<int> run;
    if (n <= 0) return run;
    for (int i = a;; i = (i + 1) % n) {
        run.push_back(i);
        if (i == b || int(run.size()) > n) break;
    }
    return run;
}

bool RunHasAnchor(const ZtCutLine& line, const std::vector<int>& run)
{
    for (int i : run)
        if (line.GetTypeByIndex(i) == ZT_PT_ANCHOR) return true;
    return false;
}

// Puts `path` in place of the border run from a forward to b (both included).
void ReplaceRun(ZtCutLine& line, int a, int runLength, const std::vector<int>& path)
{
    line.InsertPoints(a, path);
    const int n = line.Size();
    const int from = (int(path.size()) + a) % n;
    line.RemovePoints(from, (runLength + from) % n);
}

void MarkAdjacent(ZtCutLine& line, int vertexId)
{
    const int i = line.ToIndex(vertexId);
    if (i >= 0) line.SetBorderVtxType(i, ZT_PT_ADJACENT);
}

// The interior of the shortest path from a to b (end points excluded); empty
// when the path has 2 vertices or fewer.
std::vector<int> PathInterior(const ZtMesh* jaw, int a, int b)
{
    std::vector<int> path;
    if (!ztseg::CutLinePath(jaw, a, b, path) || path.size() <= 2) return {};
    return std::vector<int>(path.begin() + 1, path.end() - 1);
}

// A line on another jaw (a line saved on a jaw since replaced) has vertex
// ids that mean nothing here.
bool OnJaw(const ZtCutLine& line, const ZtJaw* jaw)
{
    if (line.GetOwnerJaw() != jaw) return false;
    for (int id : line.GetBorderVtx())
        if (!jaw->IsValidVtx(id)) return false;
    return true;
}

void JoinPair(const ZtJaw* jaw, ZtCutLine& L, ZtCutLine& R, std::set<int>& fixed)
{
    const int nL0 = L.Size();
    const int nR0 = R.Size();
    if (nL0 == 0 || nR0 == 0 || !OnJaw(L, jaw) || !OnJaw(R, jaw)) return;

    // 1. Contact pairs.
    std::map<int, int> pairs;
    for (int i = 0; i < nL0; ++i) {
        const ZtPoint& p = jaw->GetPos(L.GetIdByIndex(i));
        double best = 1e10;
        int bestJ = -1;
        for (int j = 0; j < nR0; ++j) {
            const double d = p.DistanceToPoint(jaw->GetPos(R.GetIdByIndex(j)));
            if (d < best) {
                best = d;
                bestJ = j;
            }
        }
        if (best < kContactDistance) pairs[i] = bestJ;
    }
    if (pairs.size() < 3) return;

    // 2. The contact run on L, unwrapped past L's start.
    std::vector<int> run;
    for (const auto& [i, j] : pairs) run.push_back(i);
    for (size_t k = 0; k + 1 < run.size(); ++k) {
        if (run[k + 1] - run[k] > nL0 / 2) {
            std::rotate(run.begin(), run.begin() + long(k) + 1, run.end());
            break;
        }
    }
    int h = run.front(), l = run.back();
    int m = pairs[h], o = pairs[l];
    if (h == l || m == o) return;

    // 3. Both runs over the shorter arc.
    OrderShorterArc(L.GetBorderVtx(), h, l);
    OrderShorterArc(R.GetBorderVtx(), m, o);

    // 4. No anchor inside either run.
    const auto runL = ForwardRun(h, l, nL0);
    const auto runR = ForwardRun(m, o, nR0);
    if (RunHasAnchor(L, runL) || RunHasAnchor(R, runR)) return;

    // 5. The contact path.
    const int v = L.GetIdByIndex(h);
    const int w = L.GetIdByIndex(l);
    std::vector<int> path;
    if (!ztseg::CutLinePath(jaw, v, w, path) || path.size() <= 4) return;
    const bool longPath = path.size() >= 13;
    const bool reverseR = pairs[h] == o;

    // 6. L runs over the path.
    ReplaceRun(L, h, int(runL.size()), path);
    MarkAdjacent(L, v);
    MarkAdjacent(L, w);

    // 7. R in the same direction as L along the contact.
    if (reverseR) {
        R.Reverse();
        const int m2 = nR0 - o - 1;
        const int o2 = nR0 - m - 1;
        m = m2;
        o = o2;
    }

    // 8. The path reaches R's points on both sides of its run.
    std::vector<int> ext = PathInterior(jaw, R.GetIdByIndex((m - 1 + nR0) % nR0), v);
    ext.insert(ext.end(), path.begin(), path.end());
    const auto tail = PathInterior(jaw, w, R.GetIdByIndex((o + 1) % nR0));
    ext.insert(ext.end(), tail.begin(), tail.end());

    // 9. R runs over the extended path.
    ReplaceRun(R, m, int(runR.size()), ext);
    MarkAdjacent(R, v);
    MarkAdjacent(R, w);

    // 10. A long contact: every fourth point inward from both ends is adjacent too.
    if (longPath) {
        int hL = L.ToIndex(v), lL = L.ToIndex(w), mR = R.ToIndex(v), oR = R.ToIndex(w);
        if (hL >= 0 && lL >= 0 && mR >= 0 && oR >= 0) {
            const int nL = L.Size(), nR = R.Size();
            const int times = (int(path.size()) / 4) / 2;
            for (int t = 0; t < times && hL < lL && mR < oR; ++t) {
                hL = (hL + 4) % nL;
                lL = (lL + nL - 4) % nL;
                mR = (mR + 4) % nR;
                oR = (oR + nR - 4) % nR;
                L.SetBorderVtxType(hL, ZT_PT_ADJACENT);
                L.SetBorderVtxType(lL, ZT_PT_ADJACENT);
                R.SetBorderVtxType(mR, ZT_PT_ADJACENT);
                R.SetBorderVtxType(oR, ZT_PT_ADJACENT);
                fixed.insert(L.GetIdByIndex(hL));
                fixed.insert(L.GetIdByIndex(lL));
            }
        }
    }
    // 11.
    fixed.insert(v);
}

}  // namespace

bool CompareByCmpIndex(const ZtToothRef* a, const ZtToothRef* b)
{
    return a->GetFDIEx().GetCmpIndex() < b->GetFDIEx().GetCmpIndex();
}

void OrderShorterArc(const std::vector<int>& border, int& a, int& b)
{
    const int n = int(border.size());
    if (b < a) std::swap(a, b);
    if (b - a > n / 2) std::swap(a, b);
}

void JoinCutLinesV2(const ZtJaw* jaw, const std::vector<ZtCutLine*>& lines)
{
    if (!jaw) return;
    ztseg::ScopedPaths paths(jaw);
    paths.Register();
    std::set<int> fixed;
    for (size_t q = 0; q + 1 < lines.size(); ++q)
        if (lines[q] && lines[q + 1]) JoinPair(jaw, *lines[q], *lines[q + 1], fixed);
    // A contact path may run over points the line has elsewhere: the cut
    // takes no line with a repeated point. An adjacent point that is left on
    // one line of a pair only is no shared point any more.
    std::map<int, int> adjacentIn;
    for (ZtCutLine* line : lines) {
        if (!line) continue;
        ztseg::RemoveRepeatedPoints(*line);
        for (int i : line->GetAdjacentPointIdx()) ++adjacentIn[line->GetIdByIndex(i)];
    }
    for (ZtCutLine* line : lines) {
        if (!line) continue;
        for (int i : line->GetAdjacentPointIdx())
            if (adjacentIn[line->GetIdByIndex(i)] < 2) line->SetBorderVtxType(i, ZT_PT_CONTROL);
        DistributeControlPoints(*line, fixed);
    }
}

std::vector<ztseg::CrownTooth> CrownTeethOfJaw(const ZtToothRefStore& store, const ZtJaw& jaw,
                                               std::vector<ZtToothRef*>* refs)
{
    std::vector<ZtToothRef*> found;
    for (const auto& [key, ref] : store.GetAll()) {
        (void)key;
        if (!ref || ref->GetOwnJaw() != &jaw || !ref->HasToothSidePointFixed()) continue;
        if (ref->GetToothKind() == TOOTH_KIND_MISSING || ref->GetToothKind() == TOOTH_KIND_UNSET) continue;
        found.push_back(ref);
    }
    std::stable_sort(found.begin(), found.end(), CompareByCmpIndex);
    std::vector<ztseg::CrownTooth> teeth;
    std::vector<ZtToothRef*> kept;
    for (ZtToothRef* ref : found) {
        ztgeom::ZtToothCutInfo frame;
        const auto& side = ref->GetToothSide()->RefVertices().Items();
        if (side.size() < 2 || !jaw.IsValidVtx(side[0].id) || !jaw.IsValidVtx(side[1].id) ||
            !ztseg::GetToothCutInfoByToothSide(*ref, frame))
            continue;
        ztseg::CrownTooth t;
        t.id = ref->GetID();
        t.clicks = {side[0].id, side[1].id};
        t.view = frame.axis;
        teeth.push_back(std::move(t));
        kept.push_back(ref);
    }
    if (refs) *refs = std::move(kept);
    return teeth;
}

AutoCutResult AutoCutAllTeeth(AutoCutLineMap& lines, const ZtToothRefStore& store, const SavedCutLines& savedLines,
                              double cutDepthRatio, const ToothLineExtractor& extract, const ZtCancelCheck& cancelled)
{
    AutoCutResult result;
    ArchMap upper, lower;
    // Without an extractor the teeth of a jaw that need a line take it from
    // the partition of the jaw's crowns, solved once per jaw after every
    // reference has been looked at.
    std::map<ZtJaw*, std::vector<ZtToothRef*>> fromPartition;
    for (const auto& [key, ref] : store.GetAll()) {
        (void)key;
        if (!ref) continue;
        const int kind = ref->GetToothKind();
        if (kind == TOOTH_KIND_MISSING || kind == TOOTH_KIND_UNSET) continue;
        ZtJaw* jaw = ref->GetOwnJaw();
        const int id = ref->GetFDIEx().GetID();

        std::unique_ptr<ZtCutLine> line;
        // Only a line the reference page's "完成" made of the jaw as it still
        // is: a line kept from teeth since deleted, or made before the jaw
        // changed, may run anywhere on it now.
        const ZtCutLine* saved = savedLines.GetFinished(id);
        // A saved line is taken only for the jaw it was drawn on and when its ids fit that jaw.
        if (saved && ((saved->GetOwnerJaw() && saved->GetOwnerJaw() != jaw) || !saved->FitsMesh(jaw))) saved = nullptr;
        if (saved) {
            line = std::make_unique<ZtCutLine>(*saved);
            line->SetOwnerJaw(jaw);
            line->SetBorderVtxType(std::vector<ZtPointType_e>(size_t(line->Size()), ZT_PT_PATH));
        } else if (!ref->HasToothSidePointFixed()) {
            // The lines made so far stay with the caller; none is joined.
            result.status = ztseg::Status::SideNotFixed;
            result.failedToothId = id;
            result.log = "cut of all teeth: the tooth side of " + std::to_string(id) + " is not fixed (" +
                         std::to_string(lines.size()) + " lines made)";
            return result;
        } else if (!extract) {
            if (jaw) fromPartition[jaw].push_back(ref);
            continue;
        } else {
            ztgeom::ZtToothCutInfo pose;
            if (ztseg::GetToothCutInfoByToothSide(*ref, pose)) line = extract(*ref, pose, cutDepthRatio);
        }
        if (!line) continue;
        ZtCutLine* raw = line.get();
        lines[id] = std::move(line);
        if (jaw) (jaw->IsUp() ? upper : lower).emplace(ref, raw);
    }
    std::string solved;
    for (auto& [jaw, refs] : fromPartition) {
        const std::shared_ptr<const ztseg::CrownGraph> graph = ztseg::JawCrownGraph(*jaw);
        if (!graph) continue;
        std::vector<ZtToothRef*> order;
        const std::vector<ztseg::CrownTooth> teeth = CrownTeethOfJaw(store, *jaw, &order);
        const ztseg::CrownPartitionResult parted = ztseg::PartitionCrowns(*jaw, *graph, teeth, {}, cancelled);
        solved += "; " + parted.log;
        if (parted.Cancelled()) {
            result.status = ztseg::Status::Cancelled;
            result.log = "cut of all teeth: cancelled";
            return result;
        }
        for (ZtToothRef* ref : refs) {
            const auto at = std::find(order.begin(), order.end(), ref);
            if (at == order.end()) continue;
            const ztseg::CrownToothResult& tooth = parted.teeth[size_t(at - order.begin())];
            if (tooth.status != ztseg::CrownStatus::Cut || tooth.line.IsEmpty()) continue;
            auto line = std::make_unique<ZtCutLine>(tooth.LineOn(*jaw));
            ZtCutLine* raw = line.get();
            lines[ref->GetFDIEx().GetID()] = std::move(line);
            (jaw->IsUp() ? upper : lower).emplace(ref, raw);
        }
    }
    // The lines of each jaw in arch order: outlines extracted one by one are
    // joined where neighbours touch; the partition's lines (and the lines
    // saved from it) already run together where crowns meet and only have
    // the runs they share marked.
    for (ArchMap* arch : {&upper, &lower}) {
        if (arch->empty()) continue;
        std::vector<ZtCutLine*> inOrder;
        for (const auto& [ref, line] : *arch) inOrder.push_back(line);
        if (extract) JoinCutLinesV2(inOrder.front()->GetOwnerJaw(), inOrder);
        else ztseg::MarkSharedRuns(inOrder);
    }
    result.log = "cut of all teeth: " + std::to_string(upper.size()) + " upper and " + std::to_string(lower.size()) +
                 " lower lines made" + solved;
    return result;
}

ToothLineExtractor CrownOutlineExtractor(const ZtToothRefStore& refs)
{
    return [&refs](ZtToothRef& ref, const ztgeom::ZtToothCutInfo& pose, double cutDepthRatio) {
        return ExtractToothCutLine(ref, pose, cutDepthRatio, NeighbourGuardPoints(refs, ref));
    };
}

AutoCutResult AutoCutAllTeeth(AutoCutLineMap& lines, const ZtToothRefStore& refs, const SavedCutLines& saved,
                              double cutDepthRatio, const ZtCancelCheck& cancelled)
{
    return AutoCutAllTeeth(lines, refs, saved, cutDepthRatio, ToothLineExtractor(), cancelled);
}
