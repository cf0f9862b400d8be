/*
 * Keeps a case's tooth references in the model's store, along with per-tooth chart kinds, cut
 * previews, crown checks and a build-generation counter, and changes them only through commands.
 * Each undoable command snapshots the tooth's reference, kind and place into a ReferenceRecord
 * before changing anything; the record's Undo hands that snapshot back to Restore. Restore,
 * Revert, StartPreview, MoveSides, SolveArches and TakeAnswer each bump the tooth's generation,
 * and PreviewDone drops any worker result whose job carries an older one. SolveArches partitions
 * whole arches inside the caller's wait and then applies the results to the live references;
 * Finish turns the surviving previews into saved cut lines. Begin sets up a visit and End clears
 * its previews, checks, snapshots and generations.
 */
#include "ReferenceSet.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "AutoCutAllTeeth.h"
#include "CrownGraph.h"
#include "ToothChartTables.h"
#include "TeethCutStuff.h"
#include "ToothSideGeometry.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"
#include "ZtNurbsCurve.h"
#include "ZtToothRefGeometry.h"

namespace ztseg {

// ----- the record -----------------------------------------------------------------------

class ReferenceRecord : public ZtUndoData
{
public:
    // `before` empty means the tooth had no reference, so undoing removes whatever is stored under
    // the id; `kind` empty means the tooth had no kind entry, and undoing then leaves its kind
    // alone.
    ReferenceRecord(ReferenceSet& set, int id, std::optional<ZtToothRef> before, std::optional<int> kind,
                    const ReferenceSet::Place& place)
        : m_set(set), m_id(id), m_before(std::move(before)), m_kind(kind), m_place(place)
    {
    }
    // The record holds the set by reference, so it must not be undone once the set is gone.
    void Undo() override { m_set.Restore(m_id, m_before, m_kind, m_place); }

private:
    ReferenceSet& m_set;
    int m_id;
    std::optional<ZtToothRef> m_before;
    std::optional<int> m_kind;
    ReferenceSet::Place m_place;
};

namespace {

// Rejects a vector with a NaN or infinite component in any of x, y and z.
bool Finite(const ZtVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A reference with no own jaw accepts a vertex of any mesh; otherwise the vertex's mesh must be
// that very jaw, compared by pointer.
bool OnOwnJaw(const ZtToothRef& ref, const ZtVertex& vertex)
{
    const ZtMesh* jaw = ref.GetOwnJaw();
    return !jaw || vertex.GetMesh() == jaw;
}

// The part's curve made again from its points.
void RefreshCurve(ZtToothRef& ref, int kind)
{
    // Feature points have no curve, so MARKER_FEATURE and any other kind leave the reference as it
    // is.
    switch (kind) {
    case MARKER_SIDE: UpdateToothSideCurve(ref); break;
    case MARKER_FACC: UpdateFaccCurve(ref); break;
    case MARKER_MID: UpdateMidCurve(ref); break;
    default: break;
    }
}

bool HasPoint(const ZtToothRef& ref, int kind, const ZtVertex& v)
{
    switch (kind) {
    // Side and FACC points are matched by vertex id, mid-curve points by the curve's own test, and
    // feature points by comparing vertices in a copied list.
    case MARKER_SIDE: return ref.GetToothSide() && ref.GetToothSide()->RefVertices().Contains(v.GetVtxId());
    case MARKER_FACC: return ref.GetFacc()->RefVertices().Contains(v.GetVtxId());
    case MARKER_MID: return ref.GetMidCurve()->IsMidCurveVtx(v);
    case MARKER_FEATURE: {
        const auto all = ref.GetAllFeaturePointVtx();
        return std::find(all.begin(), all.end(), v) != all.end();
    }
    default: return false;
    }
}

// Takes the reference back to its tooth side: FACC, mid curve and feature points go.
void ClearBeyondSide(ZtToothRef& ref)
{
    ref.GetFacc()->DeleteCurve();
    ref.GetFacc()->RefVertices().Clear();
    ref.SetMidCurve(ZtMidCurve());
    ref.ClearFeaturePoints();
}

bool AddMidCurvePoint(ZtToothRef& ref, const ZtVertex& vertex, bool insert)
{
    // Refuses an invalid vertex or one already on the curve. When appending, the second argument
    // is true exactly when the curve holds one point already, i.e. for the second point added.
    ZtMidCurve& curve = *ref.GetMidCurve();
    if (!vertex.IsValid() || curve.IsMidCurveVtx(vertex)) return false;
    const bool mid = curve.RefVertices().Size() == 1;
    return insert ? curve.InsertRefVtx(vertex) : curve.AddRefVtx(vertex, mid);
}

// A point of a mid curve that is not fixed yet goes where the curve's polyline
// grows least, on the reference's own jaw; the middle of three points becomes
// the mid vertex.
bool PlaceMidCurvePoint(ZtToothRef& ref, const ZtVertex& vertex)
{
    if (!vertex.IsValid() || !OnOwnJaw(ref, vertex)) return false;
    ZtMidCurve& curve = *ref.GetMidCurve();
    if (curve.IsMidCurveVtx(vertex)) return false;
    std::vector<ZtPoint> ordered;
    for (const ZtVertex& v : curve.GetAllRefVtx()) ordered.push_back(v.GetPos());
    // The existing points in their current order, then the index at which the new position should
    // go among them.
    const int at = ztgeom::CurveInsertIndex(ordered, vertex.GetPos());
    if (!curve.RefVertices().Add(vertex.GetVtxId(), ZtVector(), at)) return false;
    const auto& items = curve.RefVertices().Items();
    // The mid vertex is chosen once, the first time the curve reaches three points: with 3 items
    // index 3/2 = 1 is the middle one. Later points never move it.
    if (curve.GetMidVtxId() < 0 && items.size() >= 3) curve.SetMidVtxId(items[items.size() / 2].id);
    return true;
}

// Every point of the reference lies inside the crown `tooth` holds: each of
// its faces is the crown's.
bool PointsInsideCrown(const ZtJaw& jaw, const ZtToothRef& ref, const std::vector<int>& owner, int tooth)
{
    // Reused buffer for each vertex's adjacent faces. A reference with no related vertices passes,
    // because the loop never runs.
    std::vector<int> faces;
    for (const ZtVertex& v : ref.GetRelatedVtxs()) {
        if (!jaw.IsValidVtx(v.GetVtxId())) return false;
        jaw.GetAdjacentFaces(v.GetVtxId(), faces);
        for (int f : faces)
            if (f < 0 || size_t(f) >= owner.size() || owner[size_t(f)] != tooth) return false;
    }
    return true;
}

}  // namespace

ZtVector SideDirection(const ZtToothRef& ref, const ZtVector& ray)
{
    // Without an own jaw the normalized ray is returned unchanged; with one, RootwardViewDirection
    // decides the orientation.
    const ZtVector dir = ray.Normalized();
    const ZtJaw* jaw = ref.GetOwnJaw();
    return jaw ? RootwardViewDirection(*jaw, dir) : dir;
}

// ----- the set ------------------------------------------------------------------------

ReferenceSet::ReferenceSet(ZtModel& model) : ReferenceSet(model.GetReferences(), model.GetSavedCutLines()) {}

ReferenceSet& ReferenceSet::Of(ZtModel& model) { return model.Part<ReferenceSet>(); }

ReferenceSet::ReferenceSet(ZtToothRefStore& refs, SavedCutLines& savedLines) : m_refs(refs), m_saved(savedLines) {}

ReferenceSet::~ReferenceSet() = default;

void ReferenceSet::Begin(const Place& place)
{
    // Kinds are rebuilt from scratch: every chart position's tooth is normal and its arch
    // neighbour is missing, and then each existing reference overrides its own entry with the kind
    // it carries.
    m_place = place;
    m_kinds.clear();
    for (int s = 0; s < int(ArchNeighbours.size()); ++s) {
        m_kinds[ChartPositionToTooth(s)] = TOOTH_KIND_NORMAL;
        m_kinds[ArchNeighbours[size_t(s)].GetID()] = TOOTH_KIND_MISSING;
    }
    m_atBegin.clear();
    for (const auto& [id, ref] : m_refs.GetAll()) {
        if (!ref) continue;
        // Stored by value, so later edits to the live references leave these snapshots untouched
        // for Revert. Generations are deliberately not reset here; only End clears them.
        m_atBegin.push_back(*ref);
        m_kinds[id] = ref->GetToothKind();
    }
    m_previews.clear();
    m_checks.clear();
}

void ReferenceSet::LoadSavedPreviews()
{
    for (const auto& [id, ref] : m_refs.GetAll()) {
        // Missing marks get no preview. A tooth is also skipped when it has no saved line or jaw,
        // or when its saved line does not fit that jaw.
        if (!ref || ref->GetToothKind() == TOOTH_KIND_MISSING) continue;
        ZtJaw* jaw = ref->GetOwnJaw();
        const ZtCutLine* saved = m_saved.Get(id);
        if (!saved || !jaw || !saved->FitsMesh(jaw)) continue;
        const ZtVertex mid = ref->GetMidCurve()->GetMidVtx();
        Preview p;
        // The line is rebuilt on the jaw at the mid vertex (the default point when there is none),
        // along the saved axis scaled to the standard length, and then takes over the saved border
        // data.
        p.line = ZtCutLine(jaw, mid.IsValid() ? mid.GetPos() : ZtPoint(),
                           saved->GetCenterAxis().Normalized() * TeethCutStuff::kAxisLength);
        p.line.SetBorderVtx(saved->GetBorderVtx());
        p.line.SetBorderVtxType(saved->GetBorderVtxType());
        p.line.SetBorderPts(saved->GetBorderPts());
        p.closed = !p.line.IsEmpty();
        m_previews[id] = std::move(p);
    }
    Changed(-1);
}

void ReferenceSet::Revert()
{
    // The current tooth is finished first, so its partial reference is trimmed or removed before
    // the comparison with the snapshots.
    FinishCurrent();
    std::set<int> atBegin;
    for (const ZtToothRef& r : m_atBegin) atBegin.insert(r.GetID());
    for (const auto& [id, ref] : m_refs.GetAll())
        if (!atBegin.count(id)) {
            DropPreview(id);
            m_refs.Remove(id);
        }
    for (const ZtToothRef& copy : m_atBegin) {
        // Assigning into the live object keeps pointers to it valid. Each restored tooth's
        // generation is bumped, so builds started before the revert are discarded.
        if (ZtToothRef* live = m_refs.Get(copy.GetID()))
            *live = copy;
        else
            m_refs.Add(std::make_unique<ZtToothRef>(copy));
        m_generations[copy.GetID()] = ++m_nextGeneration;
    }
    Changed(-1);
}

void ReferenceSet::End()
{
    m_previews.clear();
    m_checks.clear();
    m_atBegin.clear();
    // After this Generation returns 0 for every tooth, so no outstanding job can match.
    m_generations.clear();
}

// ----- state ----------------------------------------------------------------------------

int ReferenceSet::KindOf(int id) const
{
    const auto it = m_kinds.find(id);
    // TOOTH_KIND_UNSET marks a tooth the chart has no entry for.
    return it == m_kinds.end() ? TOOTH_KIND_UNSET : it->second;
}

const ReferenceSet::Preview* ReferenceSet::PreviewOf(int id) const
{
    const auto it = m_previews.find(id);
    return it == m_previews.end() ? nullptr : &it->second;
}

ZtToothRef* ReferenceSet::Live(int id) const
{
    if (id == -1) return nullptr;
    ZtToothRef* ref = m_refs.Get(id);
    // A missing mark counts as no reference, so every command that goes through Live ignores it.
    return ref && ref->GetToothKind() != TOOTH_KIND_MISSING ? ref : nullptr;
}

std::uint64_t ReferenceSet::Generation(int id) const
{
    const auto it = m_generations.find(id);
    // Real generations start at 1 because the counter is pre-incremented, so 0 never matches a
    // job.
    return it == m_generations.end() ? 0 : it->second;
}

void ReferenceSet::Changed(int id)
{
    if (m_listener) m_listener(Change{id});
}

void ReferenceSet::DropPreview(int id) { m_previews.erase(id); }

// ----- records ----------------------------------------------------------------------------

ReferenceSet::Record ReferenceSet::RecordOf(int id, bool absent)
{
    std::optional<ZtToothRef> before;
    if (!absent)
        if (const ZtToothRef* ref = m_refs.Get(id)) before.emplace(*ref);
    const auto kind = m_kinds.find(id);
    return std::make_unique<ReferenceRecord>(*this, id, std::move(before),
                                             kind == m_kinds.end() ? std::nullopt : std::optional<int>(kind->second),
                                             m_place);
}

void ReferenceSet::Restore(int id, const std::optional<ZtToothRef>& ref, std::optional<int> kind, const Place& place)
{
    // A reference kept under the id stays the same object: what points at it stays valid.
    if (!ref)
        m_refs.Remove(id);
    else if (ZtToothRef* live = m_refs.Get(id))
        *live = *ref;
    else
        m_refs.Add(std::make_unique<ZtToothRef>(*ref));
    // The place is always replaced, while the kind is replaced only when one was recorded. The
    // generation bump makes PreviewDone refuse a build still running for this tooth.
    if (kind) m_kinds[id] = *kind;
    m_place = place;
    // The tooth's preview no longer matches its reference, nor does a build still running.
    DropPreview(id);
    m_generations[id] = ++m_nextGeneration;
    Changed(id);
}

// ----- commands ---------------------------------------------------------------------------

ReferenceSet::Click ReferenceSet::SideClick(const ZtFDI& fdi, ZtJaw* jaw, const ZtVertex& vertex, const ZtVector& ray)
{
    Click out;
    const int id = fdi.GetID();
    if (id == -1 || !vertex.IsValid()) return out;
    ZtToothRef* ref = m_refs.Get(id);
    // A tooth marked missing takes no clicks. A tooth without a reference needs a jaw before a
    // reference can be made for it.
    if (ref && ref->GetToothKind() == TOOTH_KIND_MISSING) return out;
    Record record;
    bool made = false;
    if (ref) {
        record = RecordOf(id);
    } else {
        if (!jaw) return out;
        // Recorded as absent, so undoing the first point removes the new reference.
        record = RecordOf(id, true);
        auto fresh = std::make_unique<ZtToothRef>(fdi, jaw);
        fresh->SetToothKind(KindOf(id));
        ref = fresh.get();
        m_refs.Add(std::move(fresh));
        made = true;
    }
    // A point fixes the side with the direction it was looked at along, on
    // the reference's own jaw, once.
    ZtToothSide* side = ref->GetToothSide().get();
    // The conditions short-circuit in order, so AddRefVtx runs only after the side exists and is
    // not fixed, the ray is finite and non-zero, the vertex lies on the own jaw and is not already
    // a side point.
    const bool takes = side && !ref->HasToothSidePointFixed() && Finite(ray) && !ray.IsZero() &&
                       OnOwnJaw(*ref, vertex) && !side->RefVertices().Contains(vertex.GetVtxId()) &&
                       side->AddRefVtx(vertex, SideDirection(*ref, ray));
    if (!takes) {
        // A refused first point leaves no empty reference behind.
        if (made) m_refs.Remove(id);
        return out;
    }
    UpdateToothSideCurve(*ref);
    out.record = std::move(record);
    out.taken = true;
    // Read after the point is added, so it reports whether this very point fixed the side.
    out.sideFixed = ref->HasToothSidePointFixed();
    Changed(id);
    return out;
}

ReferenceSet::Record ReferenceSet::MovePoint(int id, int kind, const ZtVertex& from, const ZtVertex& to,
                                             const ZtVector& ray, bool record)
{
    ZtToothRef* ref = Live(id);
    if (!ref || !to.IsValid() || !HasPoint(*ref, kind, from)) return nullptr;
    Record out = record ? RecordOf(id) : nullptr;
    // Only the side turns the direction rootward; FACC keeps the normalized ray, and mid and
    // feature points ignore it.
    const ZtVector dir = ray.Normalized();
    switch (kind) {
    case MARKER_SIDE: ref->GetToothSide()->ModifyRefVtx(from, to, SideDirection(*ref, dir)); break;
    case MARKER_FACC: ref->GetFacc()->ModifyRefVtx(from, to, dir); break;
    case MARKER_MID: ref->GetMidCurve()->ModifyRefVtx(from, to); break;
    case MARKER_FEATURE: ref->ModifyFeaturePoint(from, to); break;
    default: break;
    }
    RefreshCurve(*ref, kind);
    Changed(id);
    return out;
}

ReferenceSet::Record ReferenceSet::AddMidPoint(int id, const ZtVertex& vertex)
{
    ZtToothRef* ref = Live(id);
    if (!ref || !vertex.IsValid()) return nullptr;
    // The record is taken before the attempt; when the point is refused it is destroyed and null
    // is returned.
    Record out = RecordOf(id);
    const bool taken =
        ref->HasMidCurvePointFixed() ? AddMidCurvePoint(*ref, vertex, true) : PlaceMidCurvePoint(*ref, vertex);
    if (!taken) return nullptr;
    RefreshCurve(*ref, MARKER_MID);
    Changed(id);
    return out;
}

ReferenceSet::Record ReferenceSet::RemovePoint(int id, int kind, const ZtVertex& vertex)
{
    ZtToothRef* ref = Live(id);
    if (!ref || !HasPoint(*ref, kind, vertex)) return nullptr;
    Record out = RecordOf(id);
    switch (kind) {
    case MARKER_SIDE: ref->GetToothSide()->RemoveRefVtx(vertex); break;
    case MARKER_FACC: ref->GetFacc()->RemoveRefVtx(vertex); break;
    case MARKER_MID: ref->GetMidCurve()->RemoveRefVtx(vertex); break;
    case MARKER_FEATURE: ref->RemoveFeaturePoint(vertex); break;
    default: break;
    }
    RefreshCurve(*ref, kind);
    Changed(id);
    return out;
}

void ReferenceSet::SetSideFactors(int id, double a, double b)
{
    ZtToothRef* ref = Live(id);
    if (!ref || !ref->GetToothSide()) return;
    // No record is taken, so the factors can only be undone by later records of this tooth.
    ref->GetToothSide()->SetFactor(a, b);
    UpdateToothSideCurve(*ref);
    Changed(id);
}

ReferenceSet::Record ReferenceSet::RemoveReference(int id)
{
    Record out;
    // A missing mark is not live, so it stays. The preview is dropped in either case.
    if (Live(id)) {
        out = RecordOf(id);
        m_refs.Remove(id);
    }
    DropPreview(id);
    return out;
}

ReferenceSet::Record ReferenceSet::Clear(int id)
{
    Record out = RemoveReference(id);
    // The step resets and the listener is told even when no reference was removed.
    m_place.step = STEP_TOOTH_SIDE;
    Changed(id);
    return out;
}

ReferenceSet::Record ReferenceSet::Missing(int id, ZtJaw* jaw)
{
    if (id == -1) return nullptr;
    // A tooth already marked missing is left unchanged.
    if (const ZtToothRef* ref = m_refs.Get(id); ref && ref->GetToothKind() == TOOTH_KIND_MISSING) return nullptr;
    Record out = Live(id) ? RecordOf(id) : nullptr;
    DropPreview(id);
    // The mark is made on whatever jaw was passed in and carries only the id and the missing kind.
    auto mark = std::make_unique<ZtToothRef>(ZtFDI(id), jaw);
    mark->SetToothKind(TOOTH_KIND_MISSING);
    m_refs.Add(std::move(mark));
    m_kinds[id] = TOOTH_KIND_MISSING;
    m_place.step = STEP_TOOTH_SIDE;
    Changed(id);
    return out;
}

void ReferenceSet::RestoreMissing(int id)
{
    if (id == -1) return;
    // Removes whatever is stored under the id, not only a missing mark.
    m_refs.Remove(id);
    m_kinds[id] = TOOTH_KIND_NORMAL;
    Changed(id);
}

void ReferenceSet::AddSupernumerary(int id)
{
    // Only the kind changes; no reference is made until a side click.
    m_kinds[id] = TOOTH_KIND_NORMAL;
    Changed(id);
}

ReferenceSet::Record ReferenceSet::RemoveSupernumerary(int id)
{
    Record out = RemoveReference(id);
    m_kinds[id] = TOOTH_KIND_MISSING;
    Changed(id);
    return out;
}

void ReferenceSet::SetKind(int id, int kind)
{
    if (ZtToothRef* ref = Live(id)) ref->SetToothKind(kind);
    // The kind is stored even without a live reference, so a later SideClick creates the reference
    // with this kind through KindOf.
    m_kinds[id] = kind;
    Changed(id);
}

ReferenceSet::Record ReferenceSet::MoveSides(const std::vector<std::pair<int, int>>& moves)
{
    std::vector<ZtUndoData*> records;
    std::vector<int> touched;
    // Each id is recorded once, in first-seen order: moves (3,4),(4,5) touch 3, 4, 5. All records
    // are taken before anything changes, so one undo restores every touched tooth.
    for (const auto& [from, to] : moves)
        for (int t : {from, to})
            if (std::find(touched.begin(), touched.end(), t) == touched.end()) touched.push_back(t);
    for (int t : touched) records.push_back(RecordOf(t, !Live(t)).release());
    // Each move reads the store as earlier moves left it: with (4,5) then (3,4), tooth 4's side
    // reaches 5 before 3's side replaces 4, but in the order (3,4),(4,5) tooth 3's side would end
    // at 5.
    for (const auto& [from, to] : moves) {
        const ZtToothRef* old = m_refs.Get(from);
        if (!old || !old->GetToothSide()) continue;
        auto moved = std::make_unique<ZtToothRef>(ZtFDI(to), old->GetOwnJaw());
        moved->SetToothKind(KindOf(to) == TOOTH_KIND_UNSET ? TOOTH_KIND_NORMAL : KindOf(to));
        // Only the tooth side is copied; the new reference has no FACC, mid curve or feature
        // points, and an unset kind becomes normal.
        moved->SetToothSide(std::make_shared<ZtToothSide>(*old->GetToothSide()));
        for (int t : {to, from}) {
            DropPreview(t);
            if (Live(t)) m_refs.Remove(t);
            m_generations[t] = ++m_nextGeneration;
        }
        m_kinds[to] = moved->GetToothKind();
        m_refs.Add(std::move(moved));
    }
    Changed(-1);
    return std::make_unique<MultiUndoData>(records);
}

void ReferenceSet::FinishCurrent()
{
    const int id = m_place.currentId;
    ZtToothRef* ref = Live(id);
    if (!ref) return;
    // Without a fixed FACC the reference goes entirely; with one but no feature points,
    // ClearBeyondSide takes the reference back to its side, dropping the FACC too.
    if (!ref->HasFaccPointFixed()) {
        DropPreview(id);
        m_refs.Remove(id);
        Changed(id);
        return;
    }
    if (!ref->HasFeaturePointFixed()) {
        ClearBeyondSide(*ref);
        Changed(id);
    }
}

// ----- previews ---------------------------------------------------------------------------

std::optional<ReferenceSet::PreviewJob> ReferenceSet::StartPreview(int id, double depth)
{
    ZtToothRef* ref = Live(id);
    if (!ref) return std::nullopt;
    PreviewJob job;
    job.id = id;
    // Bumping the generation here makes any earlier job for this tooth stale. The copy lets the
    // worker build without touching the live reference.
    job.generation = m_generations[id] = ++m_nextGeneration;
    job.reference = std::make_shared<ZtToothRef>(*ref);
    job.arch = std::make_shared<ArchPreview>();
    job.depth = depth;
    // The teeth of the jaw clicked so far: the preview is the tooth's crown
    // as the arch is cut with them.
    if (ref->GetOwnJaw()) {
        std::vector<ZtToothRef*> refs;
        job.arch->teeth = CrownTeethOfJaw(m_refs, *ref->GetOwnJaw(), &refs);
        const auto at = std::find(refs.begin(), refs.end(), ref);
        // If the reference is not among the jaw's crown teeth, the index equals teeth.size().
        job.arch->index = at == refs.end() ? job.arch->teeth.size() : size_t(at - refs.begin());
    }
    return job;
}

void ReferenceSet::ApplyProposal(ZtToothRef& ref, const ToothPreview& result)
{
    // The jaw is dereferenced without a check, so callers pass only references with a jaw.
    // Everything past the side is cleared before the proposal's points are added.
    ZtJaw* jaw = ref.GetOwnJaw();
    ClearBeyondSide(ref);
    for (int v : result.facc)
        if (!ref.GetFacc()->RefVertices().Contains(v)) ref.GetFacc()->AddRefVtx(jaw->GetVertex(v), result.faccDirection);
    for (int v : result.mid) AddMidCurvePoint(ref, jaw->GetVertex(v), false);
    // Feature vertices and their types are paired by index, so featureTypes must be at least as
    // long as features.
    for (size_t i = 0; i < result.features.size(); ++i)
        ref.AddFeaturePoint(jaw->GetVertex(result.features[i]), result.featureTypes[i]);
    // The curves the build made fit when the points came out the same.
    const ZtToothRef& p = result.proposal;
    // The build's curve is shared only when the point lists are equal; otherwise the curve is
    // rebuilt from the points.
    if (ref.GetFacc()->RefVertices() == p.GetFacc()->RefVertices())
        ref.GetFacc()->SetCurve(p.GetFacc()->GetCurvePtr());
    else
        UpdateFaccCurve(ref);
    if (ref.GetMidCurve()->RefVertices() == p.GetMidCurve()->RefVertices())
        ref.GetMidCurve()->SetCurve(p.GetMidCurve()->GetCurvePtr());
    else
        UpdateMidCurve(ref);
}

void ReferenceSet::KeepLine(int id, const ZtCutLine& line)
{
    // Creates the preview entry when the tooth has none.
    Preview& p = m_previews[id];
    p.line = line;
    p.closed = !line.IsEmpty();
}

void ReferenceSet::SetCheck(const CrownCheck& check)
{
    KeepCheck(check);
    Changed(check.id);
}

void ReferenceSet::ClearChecks()
{
    m_checks.clear();
    Changed(-1);
}

void ReferenceSet::ForgetPreview(int id)
{
    DropPreview(id);
    Changed(id);
}

void ReferenceSet::KeepCheck(const CrownCheck& check)
{
    // Keeps one check per tooth; the replacement goes to the end of the list.
    m_checks.erase(std::remove_if(m_checks.begin(), m_checks.end(), [&](const CrownCheck& c) { return c.id == check.id; }),
                   m_checks.end());
    m_checks.push_back(check);
}

bool ReferenceSet::PreviewDone(const PreviewJob& job, const ToothPreview& result)
{
    // A stale job changes nothing and sends no notice.
    if (Generation(job.id) != job.generation) return false;
    const int id = job.id;
    ZtToothRef* ref = Live(id);
    ZtJaw* jaw = ref ? ref->GetOwnJaw() : nullptr;
    // The line is kept only when the tooth still has a live reference with a jaw and the line fits
    // that jaw.
    if (ref && result.built && jaw && result.line.FitsMesh(jaw)) {
        if (result.proposed) ApplyProposal(*ref, result);
        KeepLine(id, result.line);
    }
    // What the partition says of the tooth, until its next preview.
    if (result.solved) {
        CrownCheck check;
        check.id = id;
        check.status = result.status;
        check.other = result.other;
        check.gumClick = result.gumClick;
        check.clickDistance = result.clickDistance;
        if (ref && ref->GetToothSide()) {
            ZtVector sum;
            int n = 0;
            for (const auto& [v, dir] : ref->GetToothSide()->GetAllRefVtx()) sum += v.GetPos().ToVector(), ++n;
            // The mark goes at the mean of the side points: (0,0,0) and (2,0,0) give (1,0,0). With
            // no side points `where` keeps its default.
            if (n) check.where = ZtPoint(sum / double(n));
        }
        KeepCheck(check);
    }
    // The current tooth's step follows what the build left its reference.
    const ZtToothRef* current = Live(m_place.currentId);
    // The step is taken from the current tooth, which may differ from the job's tooth. The
    // function returns true even when the job's tooth has lost its reference.
    m_place.step = current && current->IsComplete() ? STEP_DONE : STEP_TOOTH_SIDE;
    Changed(id);
    return true;
}

// ----- finish -----------------------------------------------------------------------------

bool ReferenceSet::SolveArches(double depth, const Wait& wait, std::string* log, std::vector<SolvedArch>* solvedArches)
{
    // The previews were each solved round their own tooth while teeth were
    // still being clicked: with every tooth of the jaw known, the crowns of
    // the whole arch are solved once.
    struct Arch
    {
        // Per jaw: its live references in arch order, their crown teeth, worker copies of the
        // references, the partition and one preview slot per tooth.
        ZtJaw* jaw = nullptr;
        std::vector<ZtToothRef*> refs;
        std::vector<CrownTooth> teeth;
        std::vector<std::unique_ptr<ZtToothRef>> copies;
        CrownPartitionResult cut;
        std::vector<ToothPreview> previews;
    };
    std::vector<Arch> arches;
    {
        // A set, so each jaw that has at least one live reference becomes one arch.
        std::set<ZtJaw*> jaws;
        for (const auto& [id, ref] : m_refs.GetAll())
            if (Live(id) && ref->GetOwnJaw()) jaws.insert(ref->GetOwnJaw());
        for (ZtJaw* jaw : jaws) {
            Arch a;
            a.jaw = jaw;
            arches.push_back(std::move(a));
        }
    }
    m_checks.clear();
    if (arches.empty()) return true;
    // Runs inside the caller's wait; only copies are edited in the work, and live references
    // change only after it returns true.
    const bool solved = wait([&](const ZtCancelCheck& cancelled) {
        for (Arch& a : arches) {
            // The arch's teeth on the worker too: each tooth's cut information meets the whole jaw.
            a.teeth = CrownTeethOfJaw(m_refs, *a.jaw, &a.refs);
            if (a.teeth.empty()) continue;
            for (ZtToothRef* ref : a.refs) a.copies.push_back(std::make_unique<ZtToothRef>(*ref));
            const std::shared_ptr<const CrownGraph> graph = JawCrownGraph(*a.jaw);
            if (!graph) continue;
            a.cut = PartitionCrowns(*a.jaw, *graph, a.teeth, {}, cancelled);
            if (a.cut.Cancelled() || ZtCancelled(cancelled)) return false;
            // Each arch's log is joined to the earlier ones with a newline.
            if (log) *log += (log->empty() ? "" : "\n") + a.cut.log;
            a.previews.resize(a.teeth.size());
            for (size_t i = 0; i < a.teeth.size(); ++i) {
                // Previews are built only for teeth the partition cut, each with the whole arch's
                // partition.
                if (a.cut.teeth[i].status != CrownStatus::Cut) continue;
                ArchPreview arch;
                arch.teeth = a.teeth;
                arch.index = i;
                arch.graph = graph;
                arch.cut = &a.cut;
                BuildToothPreview(*a.copies[i], depth, a.previews[i], &arch);
                if (log && !a.previews[i].note.empty())
                    *log += "\nreference of " + std::to_string(a.teeth[i].id) + ": " + a.previews[i].note;
                if (ZtCancelled(cancelled)) return false;
            }
        }
        return true;
    });
    if (!solved) return false;
    // Jaws without a tooth to cut are no arches.
    arches.erase(std::remove_if(arches.begin(), arches.end(), [](const Arch& a) { return a.teeth.empty(); }),
                 arches.end());
    if (arches.empty()) return true;
    for (Arch& a : arches) {
        // An arch whose results do not line up one-to-one with its references is skipped.
        if (a.cut.teeth.size() != a.refs.size()) continue;
        for (size_t i = 0; i < a.refs.size(); ++i) {
            ZtToothRef* ref = a.refs[i];
            const int id = ref->GetID();
            const CrownToothResult& tooth = a.cut.teeth[i];
            CrownCheck check;
            check.id = id;
            check.status = tooth.status;
            // The partition gives the other tooth as an index; it is turned into that tooth's id,
            // or -1 when out of range.
            check.other = tooth.other >= 0 && size_t(tooth.other) < a.teeth.size() ? a.teeth[size_t(tooth.other)].id : -1;
            // A point on the gum is named by the arch's checks, far from every crown.
            check.gumClick = -1;
            check.clickDistance = tooth.clickDistance;
            // The check mark goes at the core vertex when there is one, otherwise at the tooth's
            // top point.
            check.where = tooth.core >= 0 ? a.jaw->GetPos(tooth.core) : tooth.top;
            m_checks.push_back(check);
            // A tooth the partition gives no crown keeps no line.
            if (tooth.status != CrownStatus::Cut || tooth.line.IsEmpty()) {
                DropPreview(id);
                continue;
            }
            // A reference whose points left its crown, or that its preview
            // left incomplete, takes the points its crown proposes.
            const ToothPreview& proposal = a.previews[i];
            // The proposal replaces the points when the reference is incomplete, when any of its
            // points touches a face outside crown i, or when the tooth has no preview yet.
            if (!ref->IsComplete() || !PointsInsideCrown(*a.jaw, *ref, a.cut.owner, int(i)) || !m_previews.count(id)) {
                if (proposal.built && proposal.line.FitsMesh(a.jaw)) {
                    if (proposal.proposed) ApplyProposal(*ref, proposal);
                    KeepLine(id, proposal.line);
                }
            }
            const auto it = m_previews.find(id);
            if (it == m_previews.end()) continue;
            // The preview keeps its own line but takes the border data the partition gave.
            it->second.line.SetBorderVtx(tooth.line.GetBorderVtx());
            it->second.line.SetBorderVtxType(tooth.line.GetBorderVtxType());
        }
        // The generations are bumped, so preview builds started before the solve are discarded.
        for (const ZtToothRef* ref : a.refs) m_generations[ref->GetID()] = ++m_nextGeneration;
        if (solvedArches && a.cut.teeth.size() == a.teeth.size()) solvedArches->push_back({a.jaw, a.teeth, a.cut});
    }
    Changed(-1);
    return true;
}

std::vector<int> ReferenceSet::Finish()
{
    // References are finished and post-processed before incomplete ones are dropped, so
    // FinishCurrent's trimming already counts.
    FinishCurrent();
    m_refs.PostProcess();
    std::vector<int> dropped;
    for (const auto& [id, ref] : m_refs.GetAll())
        if (Live(id) && !ref->IsComplete()) dropped.push_back(id);
    for (int id : dropped) {
        DropPreview(id);
        m_refs.Remove(id);
    }
    // The saved lines are the crowns this solve cut: a tooth it did not cut
    // keeps no line from before, which the crown cut would otherwise take.
    for (const int id : m_saved.Ids())
        if (!m_previews.count(id) || !Live(id)) m_saved.Remove(id);
    for (const auto& [id, preview] : m_previews)
        if (Live(id)) m_saved.SetFinished(id, preview.line);
    Changed(-1);
    return dropped;
}

// ----- the outside segmentation's answer ----------------------------------------------------

void ReferenceSet::TakeAnswer(std::vector<AnswerTooth> teeth)
{
    // Everything is replaced; kinds are kept and updated per tooth.
    m_refs.Clear();
    m_previews.clear();
    m_checks.clear();
    for (AnswerTooth& tooth : teeth) {
        if (!tooth.reference) continue;
        const int id = tooth.reference->GetID();
        // The pointer is taken before the move empties `tooth.reference`.
        ZtToothRef* ref = tooth.reference.get();
        m_refs.Add(std::move(tooth.reference));
        m_generations[id] = ++m_nextGeneration;
        if (!tooth.found) {
            m_kinds[id] = TOOTH_KIND_MISSING;
            ref->SetToothKind(TOOTH_KIND_MISSING);
            continue;
        }
        // A found tooth that was missing becomes normal; otherwise it keeps the chart's kind,
        // which is TOOTH_KIND_UNSET when the chart has no entry for it.
        if (KindOf(id) == TOOTH_KIND_MISSING) m_kinds[id] = TOOTH_KIND_NORMAL;
        ref->SetToothKind(KindOf(id));
        Preview& p = m_previews[id];
        p.line = tooth.line;
        p.closed = tooth.closed;
    }
    Changed(-1);
}

}  // namespace ztseg
