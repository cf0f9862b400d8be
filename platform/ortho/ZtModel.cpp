/*
 * Holds a case's entities in model order, owning them through m_entities and finding them by id
 * through m_byId, which Reindex rebuilds from the vector after every bulk change. Removal starts
 * in CollectDependants, which gathers an entity with what hangs on it. DelEntityByID destroys that
 * group after ForgetJaw has dropped the tooth references, saved cut lines and cut-line owners
 * pointing at a removed jaw; TakeEntityByID and PutBack move a group out and back with its places
 * and ids. Clone repoints every jaw pointer in the copy through a map from old jaws to new.
 * SavedCutLines keeps its entries in an id-ordered map behind a mutex.
 */
#include "ZtModel.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace {
// Collects the entities whose dynamic type is T or derives from it, in model order; empty when
// none.
template <class T>
std::vector<T*> OfType(const std::vector<std::unique_ptr<ZtEntity>>& all)
{
    std::vector<T*> out;
    for (const auto& e : all)
        if (auto* t = dynamic_cast<T*>(e.get())) out.push_back(t);
    return out;
}
}  // namespace

// Clear runs ForgetJaw on each jaw before the owned entities are destroyed.
ZtModel::~ZtModel() { Clear(); }

// One above the highest id recorded; after TakeEntityByID this can exceed the highest id held, so
// the taken ids stay free.
int ZtModel::NextId() const { return m_maxId + 1; }

void ZtModel::Reindex()
{
    // Rebuilds the index and the highest id from the owned entities alone; with duplicate ids,
    // emplace keeps the first in model order.
    m_byId.clear();
    m_maxId = 0;
    for (const auto& e : m_entities) {
        m_byId.emplace(e->GetID(), e.get());
        m_maxId = std::max(m_maxId, e->GetID());
    }
}

int ZtModel::AddEntity(ZtEntity* entity)
{
    if (!entity) return 0;
    // An entity already held under its own id is not added again, which would give it two owners.
    if (const auto it = m_byId.find(entity->GetID()); it != m_byId.end() && it->second == entity)
        return entity->GetID();  // already in the model
    // An id of zero or below, or one held by another entity, is replaced: with ids 1, 2 and 7
    // held, a new entity carrying id 2 gets 8.
    if (entity->GetID() <= 0 || GetEntityByID(entity->GetID())) entity->SetID(NextId());
    m_entities.emplace_back(entity);
    m_byId[entity->GetID()] = entity;
    m_maxId = std::max(m_maxId, entity->GetID());
    // Keeps m_lastJaw on the most recently added jaw.
    if (auto* jaw = dynamic_cast<ZtJaw*>(entity)) m_lastJaw = jaw;
    return entity->GetID();
}

ZtEntity* ZtModel::GetEntityByID(int id) const
{
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

// Collects e with what hangs on it, e itself last. For a jaw: the dentitions, teeth and gums whose
// parent is that jaw. For a dentition: the teeth sharing its jaw, none when it has no jaw. Any
// other entity yields only itself.
void ZtModel::CollectDependants(const ZtEntity* e, std::vector<const ZtEntity*>& out) const
{
    if (const auto* jaw = dynamic_cast<const ZtJaw*>(e)) {
        for (const auto& o : m_entities) {
            const ZtEntity* x = o.get();
            const bool hangs = (dynamic_cast<const ZtToothList*>(x) && static_cast<const ZtToothList*>(x)->GetParent() == jaw) ||
                               (dynamic_cast<const ZtTooth*>(x) && static_cast<const ZtTooth*>(x)->GetParent() == jaw) ||
                               (dynamic_cast<const ZtGum*>(x) && static_cast<const ZtGum*>(x)->GetParent() == jaw);
            if (hangs) out.push_back(x);
        }
    } else if (const auto* list = dynamic_cast<const ZtToothList*>(e)) {
        for (const auto& o : m_entities)
            if (const auto* t = dynamic_cast<const ZtTooth*>(o.get()); t && list->GetParent() && t->GetParent() == list->GetParent())
                out.push_back(t);
    }
    out.push_back(e);
}

// Drops everything outside the entity list that points at the jaw: its tooth references, its saved
// cut lines, the owner jaw of any tooth's cut line, and m_lastJaw.
void ZtModel::ForgetJaw(const ZtJaw* jaw)
{
    m_refs.Clear(jaw);
    m_savedLines.RemoveLinesOfJaw(jaw);
    // Cut lines of teeth kept elsewhere must not point at the jaw.
    for (auto* t : GetTeeth())
        if (t->GetCutLine().GetOwnerJaw() == jaw) t->GetCutLine().SetOwnerJaw(nullptr);
    if (m_lastJaw == jaw) m_lastJaw = nullptr;
}

bool ZtModel::DelEntityByID(int id)
{
    const ZtEntity* e = GetEntityByID(id);
    if (!e) return false;
    std::vector<const ZtEntity*> doomed;
    CollectDependants(e, doomed);
    // Jaw links are cleared while the jaws are still alive and listed, so ForgetJaw's scan also
    // reaches the cut lines of teeth being removed.
    for (const ZtEntity* d : doomed)
        if (const auto* jaw = dynamic_cast<const ZtJaw*>(d)) ForgetJaw(jaw);
    std::vector<std::unique_ptr<ZtEntity>> gone;
    // stable_partition moves the doomed entities to the tail and keeps the survivors in model
    // order; the tail is then moved into gone and erased.
    auto it = std::stable_partition(m_entities.begin(), m_entities.end(), [&](const std::unique_ptr<ZtEntity>& x) {
        return std::find(doomed.begin(), doomed.end(), x.get()) == doomed.end();
    });
    std::move(it, m_entities.end(), std::back_inserter(gone));
    m_entities.erase(it, m_entities.end());
    // The highest id is recomputed from what remains, so later adds can reuse removed ids.
    Reindex();
    return true;  // `gone` deletes them here
}

ZtModel::Taken ZtModel::TakeEntityByID(int id)
{
    Taken taken;
    const ZtEntity* e = GetEntityByID(id);
    // An unknown id or a jaw gives an empty Taken.
    if (!e || dynamic_cast<const ZtJaw*>(e)) return taken;
    std::vector<const ZtEntity*> doomed;
    CollectDependants(e, doomed);
    std::vector<std::unique_ptr<ZtEntity>> kept;
    // Walks by index so that each taken entity records its place k in model order; places come out
    // ascending.
    for (std::size_t k = 0; k < m_entities.size(); ++k)
    {
        if (std::find(doomed.begin(), doomed.end(), m_entities[k].get()) != doomed.end())
            taken.entities.emplace_back(k, std::move(m_entities[k]));
        else
            kept.push_back(std::move(m_entities[k]));
    }
    m_entities.swap(kept);
    // Their ids stay theirs: no entity added meanwhile may take one.
    const int maxId = m_maxId;
    Reindex();
    // With ids 1 to 5 and entity 5 taken, Reindex alone would give 4 and the next add would get 5,
    // clashing when PutBack restores it.
    m_maxId = std::max(m_maxId, maxId);
    return taken;
}

void ZtModel::PutBack(Taken taken)
{
    // Ascending places: each goes where it stood when the others before it
    // were in place.
    for (auto& [place, entity] : taken.entities)
    {
        // A null entry is skipped.
        if (!entity) continue;
        // Example: from A B C D, taking B (place 1) and D (place 3) leaves A C. Inserting B at 1
        // gives A B C, then D at 3 gives A B C D. A place beyond the end is clamped to the end.
        const std::size_t at = std::min(place, m_entities.size());
        m_entities.insert(m_entities.begin() + std::ptrdiff_t(at), std::move(entity));
    }
    const int maxId = m_maxId;
    Reindex();
    // The highest id never drops below where it was.
    m_maxId = std::max(m_maxId, maxId);
}

// Flags the group that CollectDependants gives; false only for an unknown id.
bool ZtModel::SetEntityDelTag(int id, bool deleted)
{
    ZtEntity* e = GetEntityByID(id);
    if (!e) return false;
    std::vector<const ZtEntity*> all;
    CollectDependants(e, all);
    for (const ZtEntity* x : all) const_cast<ZtEntity*>(x)->SetDeleted(deleted);
    return true;
}

void ZtModel::Clear()
{
    // Jaw links are dropped while the entities still live; the later Clear calls then empty both
    // stores fully.
    for (auto* jaw : GetJaws()) ForgetJaw(jaw);
    m_entities.clear();
    Reindex();
    m_lastJaw = nullptr;
    m_patient.Clear();
    m_viewForm = ZtXForm();
    m_refs.Clear();
    m_savedLines.Clear();
}

void ZtModel::GetEntities(std::vector<ZtEntity*>& out) const
{
    out.clear();
    for (const auto& e : m_entities) out.push_back(e.get());
}

std::vector<ZtEntity*> ZtModel::GetEntities() const
{
    std::vector<ZtEntity*> out;
    GetEntities(out);
    return out;
}

std::vector<ZtJaw*> ZtModel::GetJaws() const { return OfType<ZtJaw>(m_entities); }
std::vector<ZtToothList*> ZtModel::GetToothLists() const { return OfType<ZtToothList>(m_entities); }
std::vector<ZtTooth*> ZtModel::GetTeeth() const { return OfType<ZtTooth>(m_entities); }
std::vector<ZtGum*> ZtModel::GetGums() const { return OfType<ZtGum>(m_entities); }

std::vector<ZtMeshEntity*> ZtModel::GetAttachments() const
{
    std::vector<ZtMeshEntity*> out;
    for (const auto& e : m_entities)
        if (e->GetObjectType() == ZT_OBJ_MESH) out.push_back(static_cast<ZtMeshEntity*>(e.get()));
    return out;
}

namespace {
// The first element whose IsUp matches; null when none.
template <class T>
T* FirstOfSide(const std::vector<T*>& all, bool upper)
{
    for (T* e : all)
        if (e->IsUp() == upper) return e;
    return nullptr;
}
}  // namespace

ZtJaw* ZtModel::GetJaw(bool upper) const { return FirstOfSide(GetJaws(), upper); }
ZtToothList* ZtModel::GetToothList(bool upper) const { return FirstOfSide(GetToothLists(), upper); }
ZtGum* ZtModel::GetGum(bool upper) const { return FirstOfSide(GetGums(), upper); }

ZtTooth* ZtModel::GetTooth(int fdi) const
{
    for (auto* t : GetTeeth())
        if (t->GetFDI() == fdi) return t;
    return nullptr;
}

// The first skull in model order; null when none.
ZtSkull* ZtModel::GetSkull() const
{
    const auto all = OfType<ZtSkull>(m_entities);
    return all.empty() ? nullptr : all.front();
}

// Matches by address: the mesh entity whose ZtMesh base is that exact mesh object.
ZtMeshEntity* ZtModel::GetParentMesh(const ZtMesh* mesh) const
{
    if (!mesh) return nullptr;
    for (const auto& e : m_entities)
        if (auto* m = dynamic_cast<ZtMeshEntity*>(e.get()); m && static_cast<const ZtMesh*>(m) == mesh) return m;
    return nullptr;
}

ZtMeshEntity* ZtModel::GetParentMesh(const ZtVertex& v) const
{
    ZtMeshEntity* m = GetParentMesh(v.GetMesh());
    // Null also for an invalid vertex, even when its mesh belongs to the model.
    return m && v.IsValid() ? m : nullptr;
}

// Finds, on the same arch, the nearest compare index past the tooth's own. Forward takes the
// smallest greater index, backward the largest smaller one: with indices 3, 5 and 8 and its own at
// 5, forward gives 8 and backward gives 3. Teeth with an invalid FDI are left out, and equal
// indices never count.
ZtTooth* ZtModel::GetNextTooth(const ZtTooth* tooth, bool forward) const
{
    if (!tooth || !tooth->GetFDIEx().CheckFDI()) return nullptr;
    const int own = tooth->GetFDIEx().GetCmpIndex();
    ZtTooth* best = nullptr;
    int bestIdx = 0;
    for (auto* t : GetTeeth()) {
        if (t == tooth || t->IsUp() != tooth->IsUp() || !t->GetFDIEx().CheckFDI()) continue;
        const int idx = t->GetFDIEx().GetCmpIndex();
        if (forward ? idx <= own : idx >= own) continue;
        if (!best || (forward ? idx < bestIdx : idx > bestIdx)) {
            best = t;
            bestIdx = idx;
        }
    }
    return best;
}

// Teeth are moved out of their slots, stably sorted by compare index and moved back into the same
// slots: jaw, T5, gum, T3 becomes jaw, T3, gum, T5. Equal indices keep their relative order.
void ZtModel::SortTeeth()
{
    // The slots that teeth occupy stay teeth; the teeth in them are put in arch order.
    std::vector<size_t> slots;
    std::vector<std::unique_ptr<ZtEntity>> teeth;
    for (size_t i = 0; i < m_entities.size(); ++i) {
        if (dynamic_cast<ZtTooth*>(m_entities[i].get())) {
            slots.push_back(i);
            teeth.push_back(std::move(m_entities[i]));
        }
    }
    std::stable_sort(teeth.begin(), teeth.end(), [](const auto& a, const auto& b) {
        return static_cast<ZtTooth*>(a.get())->GetFDIEx().GetCmpIndex() <
               static_cast<ZtTooth*>(b.get())->GetFDIEx().GetCmpIndex();
    });
    for (size_t k = 0; k < slots.size(); ++k) m_entities[slots[k]] = std::move(teeth[k]);
}

// Deleted teeth are ignored; true when there are no teeth.
bool ZtModel::IsAllToothNamed() const
{
    for (auto* t : GetTeeth())
        if (!t->IsDeleted() && !t->GetFDIEx().CheckFDI()) return false;
    return true;
}

// Every entity that IsKindOf accepts gets the selection; any nonzero value selects.
void ZtModel::ResetObjectState(std::uint64_t kind, int selected)
{
    for (const auto& e : m_entities)
        if (e->IsKindOf(kind)) e->SetSelected(selected != 0);
}

// Starts from an empty box and grows it by each visible, undeleted mesh-kind entity's box.
ZtBBox ZtModel::GetBBox() const
{
    ZtBBox box;
    for (const auto& e : m_entities)
        if (!e->IsDeleted() && e->IsVisible() && e->IsKindOf(ZT_OBJ_MESH)) box.Add(e->GetBBox());
    return box;
}

// Works in two passes. The first clones each entity and maps every original jaw to its copy. The
// second repoints parents and cut-line owners through that map, so a pointer to a jaw outside the
// model becomes null.
std::unique_ptr<ZtModel> ZtModel::Clone() const
{
    auto copy = std::make_unique<ZtModel>();
    std::unordered_map<const ZtJaw*, ZtJaw*> jawMap;
    for (const auto& e : m_entities) {
        std::unique_ptr<ZtEntity> c = e->Clone();
        if (auto* j = dynamic_cast<ZtJaw*>(c.get())) jawMap[static_cast<const ZtJaw*>(e.get())] = j;
        copy->m_entities.push_back(std::move(c));
    }
    auto mapJaw = [&](ZtJaw* j) -> ZtJaw* {
        const auto it = jawMap.find(j);
        return it == jawMap.end() ? nullptr : it->second;
    };
    for (const auto& e : copy->m_entities) {
        if (auto* t = dynamic_cast<ZtTooth*>(e.get())) {
            t->SetParent(mapJaw(t->GetParent()));
            t->GetCutLine().SetOwnerJaw(mapJaw(t->GetCutLine().GetOwnerJaw()));
        } else if (auto* l = dynamic_cast<ZtToothList*>(e.get())) {
            l->SetParent(mapJaw(l->GetParent()));
        } else if (auto* g = dynamic_cast<ZtGum*>(e.get())) {
            g->SetParent(mapJaw(g->GetParent()));
        }
    }
    // Clones keep their ids, so the index is rebuilt directly rather than entities being re-added.
    copy->Reindex();
    copy->m_lastJaw = mapJaw(m_lastJaw);
    copy->m_patient = m_patient;
    copy->m_viewForm = m_viewForm;
    // References and saved lines are copied with their jaw pointers remapped the same way; m_parts
    // is not copied.
    for (const auto& [id, r] : m_refs.GetAll()) {
        auto c = std::make_unique<ZtToothRef>(*r);
        c->SetOwnJaw(mapJaw(r->GetOwnJaw()));
        copy->m_refs.Add(std::move(c));
    }
    for (const int id : m_savedLines.Ids()) {
        const ZtCutLine* line = m_savedLines.Get(id);
        if (!line) continue;
        ZtCutLine c(*line);
        c.SetOwnerJaw(mapJaw(line->GetOwnerJaw()));
        copy->m_savedLines.Set(id, c);
    }
    return copy;
}

// The index, highest id and m_lastJaw swap together with the entities they describe, so each model
// stays consistent.
void ZtModel::Swap(ZtModel& other)
{
    m_entities.swap(other.m_entities);
    m_byId.swap(other.m_byId);
    std::swap(m_maxId, other.m_maxId);
    std::swap(m_lastJaw, other.m_lastJaw);
    std::swap(m_patient, other.m_patient);
    std::swap(m_viewForm, other.m_viewForm);
    m_refs.Swap(other.m_refs);
    m_savedLines.Swap(other.m_savedLines);
}

// ----- saved cut lines ---------------------------------------------------------

void SavedCutLines::Set(int id, const ZtCutLine& line) { PutEntry(id, Entry{line, false, 0}); }

// A line without an owner jaw is stored as not finished, so GetFinished never returns it.
void SavedCutLines::SetFinished(int id, const ZtCutLine& line)
{
    const ZtJaw* jaw = line.GetOwnerJaw();
    PutEntry(id, Entry{line, jaw != nullptr, jaw ? jaw->GetGeometryStamp() : 0});
}

// The copy is made before locking so that the lock covers only the map update; any replaced entry
// is freed by its unique_ptr.
void SavedCutLines::PutEntry(int id, const Entry& entry)
{
    auto copy = std::make_unique<Entry>(entry);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines[id] = std::move(copy);
}

// The pointer points into a heap entry, so inserting other ids leaves it valid; replacing or
// removing this id frees it.
const ZtCutLine* SavedCutLines::Get(int id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_lines.find(id);
    return it == m_lines.end() ? nullptr : &it->second->line;
}

// Null when the entry is not finished, has no owner jaw, or when the jaw's geometry stamp differs
// from the recorded one.
const ZtCutLine* SavedCutLines::GetFinished(int id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_lines.find(id);
    if (it == m_lines.end() || !it->second->finished) return nullptr;
    const ZtJaw* jaw = it->second->line.GetOwnerJaw();
    if (!jaw || jaw->GetGeometryStamp() != it->second->stamp) return nullptr;
    return &it->second->line;
}

// Returns a copy that outlives later store changes; PutEntry restores it as it was.
std::optional<SavedCutLines::Entry> SavedCutLines::GetEntry(int id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_lines.find(id);
    if (it == m_lines.end()) return std::nullopt;
    return *it->second;
}

bool SavedCutLines::Remove(int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines.erase(id) != 0;
}

void SavedCutLines::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
}

int SavedCutLines::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_lines.size());
}

// Erases in place through the iterator that map::erase returns; a null jaw removes nothing.
void SavedCutLines::RemoveLinesOfJaw(const ZtJaw* jaw)
{
    if (!jaw) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_lines.begin(); it != m_lines.end();)
        it = it->second->line.GetOwnerJaw() == jaw ? m_lines.erase(it) : std::next(it);
}

std::vector<int> SavedCutLines::Ids() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<int> ids;
    for (const auto& [id, line] : m_lines) ids.push_back(id);
    return ids;
}

// scoped_lock takes both mutexes with deadlock avoidance; the self check keeps it from locking one
// mutex twice.
void SavedCutLines::Swap(SavedCutLines& other)
{
    if (this == &other) return;
    std::scoped_lock lock(m_mutex, other.m_mutex);
    m_lines.swap(other.m_lines);
}
