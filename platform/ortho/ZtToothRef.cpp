/*
 * Keeps a tooth's reference marks as vertex ids on a jaw mesh, and a store that owns the
 * references by ID. ZtRefVertexList is an ordered list of unique, non-negative ids, each with a
 * direction; the FACC, middle curve and tooth side keep their points in one. ZtToothRef gathers
 * these parts with feature points and fetches vertices from its jaw only when asked, so the jaw
 * given through SetOwnJaw must be the mesh the ids belong to. ZtToothRefStore owns each reference
 * under a mutex, and the raw pointers it hands out last only until that reference is replaced,
 * removed or cleared.
 */
#include "ZtToothRef.h"

#include <algorithm>

#include "ZtModelEntities.h"

// ----- reference vertex lists ------------------------------------------------

int ZtRefVertexList::Find(int id) const
{
    // Linear search returning the position, or -1; ids are unique because Add and Modify refuse
    // duplicates.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].id == id) return int(i);
    return -1;
}

bool ZtRefVertexList::Add(int id, const ZtVector& dir, int at)
{
    if (id < 0 || Contains(id)) return false;
    // Any position out of range, such as -1 or 7 on a list of 5, appends at the end.
    if (at < 0 || at > Size()) at = Size();
    m_items.insert(m_items.begin() + at, ZtRefVertex{id, dir});
    return true;
}

bool ZtRefVertexList::Modify(int oldId, int newId, const ZtVector& dir, bool keepDir)
{
    const int i = Find(oldId);
    // Keeping the same id only changes the direction; moving onto an id another entry holds is
    // refused. With keepDir, `dir` is ignored.
    if (i < 0 || newId < 0 || (newId != oldId && Contains(newId))) return false;
    m_items[size_t(i)].id = newId;
    if (!keepDir) m_items[size_t(i)].dir = dir;
    return true;
}

bool ZtRefVertexList::Remove(int id)
{
    const int i = Find(id);
    if (i < 0) return false;
    m_items.erase(m_items.begin() + i);
    return true;
}

std::vector<ZtVertex> ZtRefPart::GetAllRefVtx() const
{
    std::vector<ZtVertex> out;
    out.reserve(m_refs.Items().size());
    // One vertex per entry in list order; without a jaw each is a default ZtVertex, so the count
    // still matches the list.
    for (const auto& r : m_refs.Items()) out.push_back(m_jaw ? m_jaw->GetVertex(r.id) : ZtVertex());
    return out;
}

// ----- parts ------------------------------------------------------------------

ZtVector ZtFacc::GetRay() const
{
    ZtVector sum;
    // Every direction counts once whatever its length: (2,0,0) and (0,1,0) give (1,1,0)
    // normalized.
    for (const auto& r : m_refs.Items()) sum += r.dir.Normalized();
    sum.Normalize();
    return sum;
}

bool ZtMidCurve::AddRefVtx(const ZtVertex& v, bool mid)
{
    // Curve points carry no direction; `mid` makes this vertex the middle one, replacing any
    // earlier.
    if (!m_refs.Add(v.GetVtxId(), ZtVector())) return false;
    if (mid) m_mid = v.GetVtxId();
    return true;
}

bool ZtMidCurve::InsertRefVtx(const ZtVertex& v)
{
    const int id = v.GetVtxId();
    // Needs the jaw and a valid id, because positions are measured below.
    if (m_refs.Contains(id) || !m_jaw || !m_jaw->IsValidVtx(id)) return false;
    const auto& items = m_refs.Items();
    // With fewer than two points there is no pair to go between, so v is appended.
    if (items.size() < 2) return m_refs.Add(id, ZtVector());
    // Between the pair of consecutive points whose detour through v is shortest.
    const ZtPoint p = m_jaw->GetPos(id);
    int best = 1;
    double bestCost = 1e300;
    for (size_t i = 1; i < items.size(); ++i) {
        const ZtPoint a = m_jaw->GetPos(items[i - 1].id), b = m_jaw->GetPos(items[i].id);
        // The detour through p: with a and b 10 apart, p on the segment costs 0, while p 5 off its
        // middle costs about 4.14.
        const double cost = a.DistanceToPoint(p) + p.DistanceToPoint(b) - a.DistanceToPoint(b);
        if (cost < bestCost) {
            bestCost = cost;
            best = int(i);
        }
    }
    // best lies between 1 and size-1, so v goes between two points and never before the first or
    // after the last; the ends IsBaseVtx reports stay as they were.
    return m_refs.Add(id, ZtVector(), best);
}

bool ZtMidCurve::ModifyRefVtx(const ZtVertex& oldV, const ZtVertex& newV)
{
    if (!m_refs.Modify(oldV.GetVtxId(), newV.GetVtxId(), ZtVector(), true)) return false;
    if (m_mid == oldV.GetVtxId()) m_mid = newV.GetVtxId();
    return true;
}

bool ZtMidCurve::RemoveRefVtx(const ZtVertex& v)
{
    if (!m_refs.Remove(v.GetVtxId())) return false;
    // Removing the middle point leaves the curve without one (-1).
    if (m_mid == v.GetVtxId()) m_mid = -1;
    return true;
}

ZtVertex ZtMidCurve::GetMidVtx() const
{
    return m_jaw && m_mid >= 0 ? m_jaw->GetVertex(m_mid) : ZtVertex();
}

bool ZtMidCurve::IsBaseVtx(const ZtVertex& v) const
{
    const auto& items = m_refs.Items();
    return !items.empty() && (items.front().id == v.GetVtxId() || items.back().id == v.GetVtxId());
}

bool ZtToothSide::AddRefVtx(const ZtVertex& v, const ZtVector& dir)
{
    // No more than kPoints side points.
    if (m_refs.Size() >= kPoints) return false;
    return m_refs.Add(v.GetVtxId(), dir);
}

std::map<ZtVertex, ZtVector> ZtToothSide::GetAllRefVtx() const
{
    std::map<ZtVertex, ZtVector> out;
    // Entries whose vertices compare equal become one key, the later direction kept.
    for (const auto& r : m_refs.Items()) out[m_jaw ? m_jaw->GetVertex(r.id) : ZtVertex()] = r.dir;
    return out;
}

// ----- the reference ------------------------------------------------------------

ZtToothRef::ZtToothRef(const ZtFDI& fdi, ZtJaw* jaw) : m_fdi(fdi), m_side(std::make_shared<ZtToothSide>())
{
    // SetOwnJaw also hands the jaw to every part.
    SetOwnJaw(jaw);
}

// The side is copied into a new object, so copies never share one; the jaw pointer itself is
// shared.
ZtToothRef::ZtToothRef(const ZtToothRef& o)
    : m_fdi(o.m_fdi), m_kind(o.m_kind), m_jaw(o.m_jaw), m_facc(o.m_facc), m_mid(o.m_mid),
      m_side(o.m_side ? std::make_shared<ZtToothSide>(*o.m_side) : nullptr), m_features(o.m_features)
{
}

ZtToothRef& ZtToothRef::operator=(const ZtToothRef& o)
{
    if (this != &o) {
        // Everything is copied first and only then moved in, so a copy that throws leaves this
        // reference as it was.
        ZtToothRef copy(o);
        m_fdi = copy.m_fdi;
        m_kind = copy.m_kind;
        m_jaw = copy.m_jaw;
        m_facc = copy.m_facc;
        m_mid = copy.m_mid;
        m_side = std::move(copy.m_side);
        m_features = std::move(copy.m_features);
    }
    return *this;
}

void ZtToothRef::SetOwnJaw(ZtJaw* jaw)
{
    m_jaw = jaw;
    m_facc.SetOwnJaw(jaw);
    m_mid.SetOwnJaw(jaw);
    if (!m_side) m_side = std::make_shared<ZtToothSide>();
    m_side->SetOwnJaw(jaw);
    // Feature points fetch their vertex again by id from the new jaw; without a jaw they get a
    // default ZtVertex.
    for (auto& f : m_features) f.SetVtx(jaw ? jaw->GetVertex(f.GetVtx().GetVtxId()) : ZtVertex());
}

void ZtToothRef::SetMidCurve(const ZtMidCurve& mid)
{
    m_mid = mid;
    // The curve takes this reference's jaw, whatever jaw it came with.
    m_mid.SetOwnJaw(m_jaw);
}

void ZtToothRef::SetToothSide(std::shared_ptr<ZtToothSide> side)
{
    // A null side is replaced by an empty one, so m_side stays non-null.
    m_side = side ? std::move(side) : std::make_shared<ZtToothSide>();
    m_side->SetOwnJaw(m_jaw);
}

ToothType_e ZtToothRef::ToothTypeOfFdi(int fdi)
{
    if (!ZtFDI::IsValidNumber(fdi)) return TOOTH_TYPE_NONE;
    const int q = fdi / 10, p = fdi % 10;
    // For example, 53 gives a canine and 54 a molar; deciduous teeth have no premolars. For
    // permanent teeth 15 gives a premolar and 16 a molar.
    if (q >= 5) {  // deciduous: incisors, canine, molars
        return p <= 2 ? TOOTH_TYPE_INCISOR : p == 3 ? TOOTH_TYPE_CANINE : TOOTH_TYPE_MOLAR;
    }
    if (p <= 2) return TOOTH_TYPE_INCISOR;
    if (p == 3) return TOOTH_TYPE_CANINE;
    if (p <= 5) return TOOTH_TYPE_PREMOLAR;
    return TOOTH_TYPE_MOLAR;
}

ToothType_e ZtToothRef::GetToothType() const { return ToothTypeOfFdi(m_fdi.GetFDI()); }

std::vector<int> FeaturePointTypesOf(int toothType)
{
    // The feature types each tooth type needs; their count is what RequiredFeaturePointCount asks
    // for.
    switch (toothType) {
    case TOOTH_TYPE_INCISOR: return {FEATURE_LINGUAL};
    case TOOTH_TYPE_CANINE: return {FEATURE_CUSP, FEATURE_LINGUAL};
    case TOOTH_TYPE_PREMOLAR: return {FEATURE_CUSP, FEATURE_MESIOLINGUAL};
    case TOOTH_TYPE_MOLAR: return {FEATURE_MESIOBUCCAL, FEATURE_DISTOBUCCAL, FEATURE_DISTOLINGUAL, FEATURE_MESIOLINGUAL};
    default: return {};
    }
}

int ZtToothRef::RequiredFeaturePointCount() const { return int(FeaturePointTypesOf(GetToothType()).size()); }

bool ZtToothRef::AddFeaturePoint(const ZtVertex& v, int type)
{
    // One feature point per vertex, whatever its type.
    for (const auto& f : m_features)
        if (f.GetVtx().GetVtxId() == v.GetVtxId()) return false;
    m_features.emplace_back(v, type);
    return true;
}

bool ZtToothRef::ModifyFeaturePoint(const ZtVertex& oldV, const ZtVertex& newV)
{
    // Moving onto a vertex another point holds is refused; keeping the same vertex is allowed.
    for (const auto& f : m_features)
        if (newV.GetVtxId() != oldV.GetVtxId() && f.GetVtx().GetVtxId() == newV.GetVtxId()) return false;
    for (auto& f : m_features) {
        if (f.GetVtx().GetVtxId() == oldV.GetVtxId()) {
            f.SetVtx(newV);
            return true;
        }
    }
    return false;
}

bool ZtToothRef::RemoveFeaturePoint(const ZtVertex& v)
{
    const auto it = std::find_if(m_features.begin(), m_features.end(),
                                 [&](const ZtFeaturePoint& f) { return f.GetVtx().GetVtxId() == v.GetVtxId(); });
    if (it == m_features.end()) return false;
    m_features.erase(it);
    return true;
}

std::vector<ZtVertex> ZtToothRef::GetAllFeaturePointVtx() const
{
    std::vector<ZtVertex> out;
    for (const auto& f : m_features) out.push_back(f.GetVtx());
    return out;
}

bool ZtToothRef::IsComplete() const
{
    // A missing tooth needs no marks.
    if (m_kind == TOOTH_KIND_MISSING) return true;
    return HasToothSidePointFixed() && HasFaccPointFixed() && HasMidCurvePointFixed() && HasFeaturePointFixed();
}

std::vector<ZtVertex> ZtToothRef::GetAcrVtxs() const
{
    std::vector<ZtVertex> out;
    if (m_side)
        for (const auto& r : m_side->RefVertices().Items()) out.push_back(m_jaw ? m_jaw->GetVertex(r.id) : ZtVertex());
    return out;
}

std::vector<ZtVertex> ZtToothRef::GetRelatedVtxs() const
{
    std::vector<int> ids;
    auto add = [&](int id) {
        // Skips negative ids, such as -1 for no middle vertex, and keeps each id once in
        // first-seen order: middle vertex, curve, FACC, features. Side points are not included.
        if (id >= 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    };
    add(m_mid.GetMidVtxId());
    for (const auto& r : m_mid.RefVertices().Items()) add(r.id);
    for (const auto& r : m_facc.RefVertices().Items()) add(r.id);
    for (const auto& f : m_features) add(f.GetVtx().GetVtxId());
    std::vector<ZtVertex> out;
    for (int id : ids) out.push_back(m_jaw ? m_jaw->GetVertex(id) : ZtVertex());
    return out;
}

bool ZtToothRef::operator==(const ZtToothRef& o) const
{
    // Two null sides are equal, one null side is not; jaws compare as pointers.
    const bool sidesEqual = (!m_side && !o.m_side) || (m_side && o.m_side && *m_side == *o.m_side);
    return m_fdi == o.m_fdi && m_kind == o.m_kind && m_jaw == o.m_jaw && m_facc == o.m_facc && m_mid == o.m_mid &&
           sidesEqual && m_features == o.m_features;
}

// ----- the store -------------------------------------------------------------

std::map<int, ZtToothRef*> ZtToothRefStore::GetAll() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::map<int, ZtToothRef*> out;
    // The pointers stay owned by the store.
    for (const auto& [id, ref] : m_refs) out[id] = ref.get();
    return out;
}

ZtToothRef* ZtToothRefStore::Get(int id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_refs.find(id);
    return it == m_refs.end() ? nullptr : it->second.get();
}

void ZtToothRefStore::Add(ZtToothRef* ref)
{
    if (!ref) return;
    std::unique_ptr<ZtToothRef> owned(ref);
    std::unique_ptr<ZtToothRef> old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& slot = m_refs[ref->GetID()];
        // Adding the pointer already held must not give it a second owner, or it would be deleted
        // twice.
        if (slot.get() == ref) {
            owned.release();  // already held
            return;
        }
        // A different reference under the same ID is replaced; `old` is destroyed after the lock
        // is released.
        old = std::move(slot);
        slot = std::move(owned);
    }
}

bool ZtToothRefStore::Remove(int id)
{
    std::unique_ptr<ZtToothRef> gone;
    // Declared after `gone`, the guard unlocks first, so the reference is destroyed outside the
    // lock.
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_refs.find(id);
    if (it == m_refs.end()) return false;
    gone = std::move(it->second);
    m_refs.erase(it);
    return true;
}

void ZtToothRefStore::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refs.clear();
}

void ZtToothRefStore::Clear(const ZtJaw* jaw)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_refs.begin(); it != m_refs.end();)
        it = it->second->GetOwnJaw() == jaw ? m_refs.erase(it) : std::next(it);
}

int ZtToothRefStore::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_refs.size());
}

void ZtToothRefStore::PostProcess()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_refs.begin(); it != m_refs.end();) {
        const ZtToothRef& r = *it->second;
        // Drops references of present teeth that hold no mark at all; missing teeth stay.
        const bool marksNothing = r.GetToothKind() != TOOTH_KIND_MISSING && !r.HasToothSidePointFixed() &&
                                  !r.HasFaccPointFixed() && !r.HasMidCurvePointFixed() && r.GetFeaturePoint().empty();
        it = marksNothing ? m_refs.erase(it) : std::next(it);
    }
}

bool ZtToothRefStore::AllRefComplete() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An empty store never counts as complete.
    if (m_refs.empty()) return false;
    for (const auto& [id, ref] : m_refs)
        if (!ref->IsComplete()) return false;
    return true;
}

void ZtToothRefStore::ReplaceAll(std::vector<std::unique_ptr<ZtToothRef>> refs)
{
    std::map<int, std::unique_ptr<ZtToothRef>> fresh;
    for (auto& r : refs)
        if (r) fresh[r->GetID()] = std::move(r);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refs.swap(fresh);
}

void ZtToothRefStore::Swap(ZtToothRefStore& other)
{
    // Locking the same mutex twice would deadlock, so a swap with itself returns early;
    // scoped_lock takes both locks in a deadlock-free order.
    if (this == &other) return;
    std::scoped_lock lock(m_mutex, other.m_mutex);
    m_refs.swap(other.m_refs);
}

