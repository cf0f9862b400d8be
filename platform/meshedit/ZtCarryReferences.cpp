/*
 * Carries a jaw's face labels and tooth references across one mesh edit by its face-origin map,
 * and keeps copies of references for undo. ZtCarryJawEdit relabels each face from its origin face,
 * then builds one VertexCarrier for the whole edit and asks it where each reference vertex, mid
 * vertex and feature point went. CarryList rewrites one part's vertex list through the carrier,
 * and MarksAnything decides whether what is left still marks something. ZtChainFaceSource composes
 * the maps of two edits so they can be carried as one. ZtJawReferences copies references out of
 * the store when built, and Restore later puts those copies back in place of what the store then
 * holds.
 */
#include "ZtCarryReferences.h"

#include <limits>
#include <map>

#include "ZtModelEntities.h"
#include "ZtToothRef.h"

namespace {

// Where the vertices of the jaw before the edit are after it, asked one by
// one (a jaw's references hold a few dozen of its vertices).
class VertexCarrier
{
public:
    // Builds, for every face before the edit, a linked list of the faces after it that came from
    // it: m_head[s] is the first, m_next[f] the next. Walking f downward makes each list
    // ascending, e.g. faceSource {2, 0, 2} gives head[2] = 0, next[0] = 2, head[0] = 1. Entries
    // with an origin out of range, or past the after-mesh's face count, join no list.
    VertexCarrier(const ZtMesh& after, const ZtMesh& before, const std::vector<int>& faceSource, bool nearest)
        : m_after(after), m_before(before), m_nearest(nearest)
    {
        // The faces made from each face before the edit, as linked lists.
        m_head.assign(size_t(before.GetFaceCount()), -1);
        m_next.assign(faceSource.size(), -1);
        for (int f = int(faceSource.size()) - 1; f >= 0; --f) {
            const int s = faceSource[size_t(f)];
            if (s < 0 || s >= before.GetFaceCount() || f >= after.GetFaceCount()) continue;
            m_next[size_t(f)] = m_head[size_t(s)];
            m_head[size_t(s)] = f;
        }
    }

    // The vertex after the edit, or -1 when the vertex went with its faces.
    int Carry(int v)
    {
        // Results are memoised in m_done, so a vertex named by several parts or by a feature point
        // maps the same way each time and is searched once.
        if (!m_before.IsValidVtx(v)) return -1;
        auto found = m_done.find(v);
        if (found != m_done.end()) return found->second;
        const ZtPoint& at = m_before.GetPos(v);
        int best = -1;
        double bestDistance = std::numeric_limits<double>::infinity();
        // Searches the corners of every after-face made from any face around v, taking the one
        // with the smallest squared distance; ties go to the lower vertex id so the result does
        // not depend on face order.
        for (int f : m_before.GetVertexFaceIds(v))
            for (int g = m_head[size_t(f)]; g >= 0; g = m_next[size_t(g)])
                for (int w : m_after.GetFaceVtx(g)) {
                    const double d = m_after.GetPos(w).SquaredDistanceToPoint(at);
                    if (d < bestDistance || (d == bestDistance && w < best)) {
                        bestDistance = d;
                        best = w;
                    }
                }
        // Unless nearest matching is on, only a corner at exactly v's place counts. E.g. a cut
        // that left a corner 0.3 mm away gives -1; with m_nearest that corner is taken.
        if (bestDistance > 0 && !m_nearest) best = -1;
        m_done.emplace(v, best);
        return best;
    }

private:
    const ZtMesh& m_after;
    const ZtMesh& m_before;
    bool m_nearest;
    std::vector<int> m_head, m_next;
    std::map<int, int> m_done;
};

// A part's reference vertices carried, in their order (two that meet in one
// vertex become one); true when none went.
bool CarryList(ZtRefVertexList& list, VertexCarrier& carrier)
{
    // The items are copied before Clear because the list is rebuilt in place from the carried ids;
    // a vertex that maps to -1 is left out and makes the result false.
    const std::vector<ZtRefVertex> items = list.Items();
    list.Clear();
    bool whole = true;
    for (const ZtRefVertex& item : items) {
        const int to = carrier.Carry(item.id);
        if (to < 0) {
            whole = false;
            continue;
        }
        list.Add(to, item.dir);
    }
    return whole;
}

// A missing-tooth reference counts even with no vertices; the tooth side part may be absent, hence
// the null check.
bool MarksAnything(const ZtToothRef& ref)
{
    return ref.GetToothKind() == TOOTH_KIND_MISSING || ref.GetFacc()->RefVertices().Size() > 0 ||
           ref.GetMidCurve()->RefVertices().Size() > 0 ||
           (ref.GetToothSide() && ref.GetToothSide()->RefVertices().Size() > 0) || !ref.GetFeaturePoint().empty();
}

}  // namespace

ZtCarryReport ZtCarryJawEdit(ZtToothRefStore& manager, ZtJaw& jaw, const ZtMesh& before, const std::vector<int>& beforeLabels,
                             const std::vector<int>& faceSource, bool verticesMoved)
{
    ZtCarryReport report;
    // The map is used only when it has exactly one entry per face of the jaw now; otherwise every
    // label stays -1 and each reference of this jaw is removed and counted as dropped.
    const bool mapped = int(faceSource.size()) == jaw.GetFaceCount();
    // The labels of the faces.
    std::vector<int>& labels = jaw.GetFace2ToothIndex();
    // Labels start at -1, so new faces (origin -1) and origins past the end of beforeLabels stay
    // unlabelled.
    labels.assign(size_t(jaw.GetFaceCount()), -1);
    if (mapped)
        for (size_t f = 0; f < faceSource.size(); ++f) {
            const int s = faceSource[f];
            if (s >= 0 && size_t(s) < beforeLabels.size()) labels[f] = beforeLabels[size_t(s)];
        }

    VertexCarrier carrier(jaw, before, mapped ? faceSource : std::vector<int>(), verticesMoved);
    for (const auto& [id, ref] : manager.GetAll()) {
        if (!ref || ref->GetOwnJaw() != &jaw) continue;
        ++report.references;
        if (!mapped) {
            manager.Remove(id);
            ++report.dropped;
            continue;
        }
        bool whole = true;
        auto carryPart = [&](ZtRefPart& part) {
            if (!CarryList(part.RefVertices(), carrier)) {
                part.DeleteCurve();
                whole = false;
            }
        };
        carryPart(*ref->GetFacc());
        ZtMidCurve& mid = *ref->GetMidCurve();
        // The mid vertex is read before its part is rewritten; afterwards it is kept only when its
        // carried vertex is among the part's carried vertices, else it becomes -1. Losing it alone
        // does not count the reference as shortened.
        const int midVertex = mid.GetMidVtxId();
        carryPart(mid);
        if (midVertex >= 0) {
            const int to = carrier.Carry(midVertex);
            mid.SetMidVtxId(to >= 0 && mid.RefVertices().Contains(to) ? to : -1);
        }
        if (ref->GetToothSide()) carryPart(*ref->GetToothSide());
        // The features are copied and cleared, then each is added again at its carried vertex; one
        // that cannot be carried is left out and marks the reference as shortened.
        const std::vector<ZtFeaturePoint> features = ref->GetFeaturePoint();
        ref->ClearFeaturePoints();
        for (const ZtFeaturePoint& p : features) {
            const int to = carrier.Carry(p.GetVtx().GetVtxId());
            if (to < 0) whole = false;
            else ref->AddFeaturePoint(jaw.GetVertex(to), p.GetFeaturePointType());
        }
        // Order of the verdict: nothing left means dropped even if some points survived; otherwise
        // kept when nothing was lost, shortened when anything was.
        if (!MarksAnything(*ref)) {
            manager.Remove(id);
            ++report.dropped;
        } else if (whole) {
            ++report.kept;
        } else {
            ++report.shortened;
        }
    }
    return report;
}

// Composes the maps: out[f] = first[second[f]]. E.g. first {5, -1, 7}, second {2, 0, 1, 9} gives
// {7, 5, -1, -1}: the -1 of first and the out-of-range 9 both become -1.
std::vector<int> ZtChainFaceSource(const std::vector<int>& first, const std::vector<int>& second)
{
    std::vector<int> out(second.size(), -1);
    for (size_t f = 0; f < second.size(); ++f) {
        const int s = second[f];
        if (s >= 0 && size_t(s) < first.size()) out[f] = first[size_t(s)];
    }
    return out;
}

ZtJawReferences::ZtJawReferences(ZtToothRefStore& store, const ZtJaw* jaw) : m_store(&store), m_jaw(jaw)
{
    // A null jaw leaves the copies untaken, so Restore does nothing for them.
    if (!jaw) return;
    for (const auto& [id, ref] : store.GetAll())
        if (ref && ref->GetOwnJaw() == jaw) m_refs.push_back(std::make_shared<const ZtToothRef>(*ref));
}

ZtJawReferences ZtJawReferences::OfCase(ZtToothRefStore& store)
{
    ZtJawReferences all;
    all.m_store = &store;
    // m_jaw stays null; m_wholeCase makes IsTaken true and Holds accept every reference.
    all.m_wholeCase = true;
    for (const auto& [id, ref] : store.GetAll())
        if (ref) all.m_refs.push_back(std::make_shared<const ZtToothRef>(*ref));
    return all;
}

bool ZtJawReferences::Holds(const ZtToothRef& ref) const { return m_wholeCase || ref.GetOwnJaw() == m_jaw; }

void ZtJawReferences::Restore() const
{
    if (!IsTaken() || !m_store) return;
    // A reference that is as it was stays the same object (pages may hold it).
    ZtToothRefStore& manager = *m_store;
    std::map<int, const ZtToothRef*> kept;
    for (const auto& ref : m_refs) kept.emplace(ref->GetID(), ref.get());
    // Removes the references the copies cover (the jaw's, or all for a whole case) whose ids were
    // not present when the copies were taken.
    for (const auto& [id, ref] : manager.GetAll())
        if (ref && Holds(*ref) && !kept.count(id)) manager.Remove(id);
    for (const auto& [id, ref] : kept) {
        const ZtToothRef* live = manager.Get(id);
        // A copy goes back only when its id is missing from the store or the live reference
        // compares unequal to it.
        if (!live || !(*live == *ref)) manager.Add(std::make_unique<ZtToothRef>(*ref));
    }
}
