#pragma once
// The one case in memory: its entities (jaws, dentitions, teeth, gums, the
// optional skull, attachment meshes), the patient record and the view
// transform saved with the case.
//
// The model owns its entities. Getters give them in model order (the order
// they were added), deleted (recycle-bin) entities included. Ids are unique in
// the model: AddEntity gives a new id to an entity without one or with an id
// already taken, and keeps the id otherwise (so ids survive save and load).
//
// Removing an entity removes what hangs on it: a jaw takes its dentitions,
// teeth, gums and tooth references with it, a dentition the teeth of its jaw.
// The saved cut lines on a removed jaw go with it, so nothing is left
// pointing at it.
//
// Entities are indexed by id, so adding and finding one costs the same however
// many the model holds; an entity's id must not change while the model holds it.
//
// The model is changed on the user-interface thread only. A worker builds a
// separate model (a loaded case) that the user-interface thread swaps in with
// Swap; a background save works on a Clone taken on the user-interface thread.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "ZtModelEntities.h"
#include "ZtPatientInfo.h"
#include "ZtToothRef.h"
#include "ZtXForm.h"

// The saved cut lines of a case, keyed by tooth id: kept before teeth are
// deleted (Set) and by the reference page's "完成" (SetFinished); the
// reference page shows them as previews, the automatic cut of all teeth takes
// only the lines "完成" made for the jaw as it still is (GetFinished). Owns
// copies of the lines; the case model holds the one store
// (ZtModel::GetSavedCutLines), drops the lines of a jaw it removes and takes
// them along when a loaded case is swapped in, so a line never outlives its
// jaw or moves to another case. Single calls are safe from any thread; a line
// returned by Get is valid until the store changes.
class SavedCutLines
{
public:
    SavedCutLines() = default;
    SavedCutLines(const SavedCutLines&) = delete;
    SavedCutLines& operator=(const SavedCutLines&) = delete;

    // Stores a copy under the id, replacing (and deleting) any line there.
    void Set(int id, const ZtCutLine& line);
    // The same for a line "完成" made of its jaw's crowns (the line's owner
    // jaw) as the jaw is now.
    void SetFinished(int id, const ZtCutLine& line);
    // The line under the id; null when none.
    const ZtCutLine* Get(int id) const;
    // The line under the id when "完成" made it and its jaw is still as it was
    // then (the same geometry stamp); null otherwise.
    const ZtCutLine* GetFinished(int id) const;
    // A line with what the store knows of it, to be put back as it was.
    struct Entry
    {
        ZtCutLine line;
        bool finished = false;
        std::uint64_t stamp = 0;  // its jaw's geometry stamp when "完成" made it
    };
    std::optional<Entry> GetEntry(int id) const;
    void PutEntry(int id, const Entry& entry);
    bool Remove(int id);
    void Clear();
    void RemoveLinesOfJaw(const ZtJaw* jaw);
    std::vector<int> Ids() const;
    int Size() const;
    // Exchanges the lines with another store.
    void Swap(SavedCutLines& other);

private:
    mutable std::mutex m_mutex;
    std::map<int, std::unique_ptr<Entry>> m_lines;
};

class ZtModel
{
public:
    ZtModel() = default;
    ~ZtModel();
    ZtModel(const ZtModel&) = delete;
    ZtModel& operator=(const ZtModel&) = delete;

    // A deep copy: every entity cloned with its id, parents and cut-line jaws
    // pointing into the copy, the patient record, view transform, the
    // tooth references and the saved cut lines (on the copied jaws).
    std::unique_ptr<ZtModel> Clone() const;
    // Exchanges everything with another model (entity pointers stay valid and
    // move with their model).
    void Swap(ZtModel& other);

    // ----- entities ---------------------------------------------------------------
    // Takes ownership; returns the entity's id.
    int AddEntity(ZtEntity* entity);
    int AddEntity(std::unique_ptr<ZtEntity> entity) { return AddEntity(entity.release()); }
    // Removes and deletes the entity and its dependants; false for an unknown id.
    bool DelEntityByID(int id);
    // Takes the entity and its dependants out of the model as DelEntityByID
    // removes them, but keeps them alive with their places in model order,
    // so that PutBack can undo the removal exactly (ids, order, parents).
    // Nothing for an unknown id or a jaw (a removed jaw takes references and
    // cut lines with it, which cannot come back).
    struct Taken
    {
        std::vector<std::pair<std::size_t, std::unique_ptr<ZtEntity>>> entities;  // place, entity; by place
        bool Empty() const { return entities.empty(); }
    };
    Taken TakeEntityByID(int id);
    // Puts taken entities back at their places. Removals are undone in the
    // reverse order of the takes.
    void PutBack(Taken taken);
    // Sets the deleted (recycle-bin) flag of an entity and its dependants.
    bool SetEntityDelTag(int id, bool deleted);
    // Removes everything: entities, patient record, view transform,
    // references, saved cut lines.
    void Clear();
    bool IsEmpty() const { return m_entities.empty(); }

    ZtEntity* GetEntityByID(int id) const;
    void GetEntities(std::vector<ZtEntity*>& out) const;
    std::vector<ZtEntity*> GetEntities() const;
    std::vector<ZtJaw*> GetJaws() const;
    std::vector<ZtToothList*> GetToothLists() const;
    std::vector<ZtTooth*> GetTeeth() const;
    std::vector<ZtGum*> GetGums() const;
    std::vector<ZtMeshEntity*> GetAttachments() const;
    // The first of its side, deleted or not; null when absent.
    ZtJaw* GetJaw(bool upper) const;
    ZtToothList* GetToothList(bool upper) const;
    ZtGum* GetGum(bool upper) const;
    // The first tooth with this FDI number, deleted or not; null when none.
    ZtTooth* GetTooth(int fdi) const;
    ZtSkull* GetSkull() const;
    // The jaw the last read added (the last jaw added).
    ZtJaw* GetLastJaw() const { return m_lastJaw; }

    // The mesh entity a vertex belongs to; null when it is no mesh of the model.
    ZtMeshEntity* GetParentMesh(const ZtVertex& v) const;
    ZtMeshEntity* GetParentMesh(const ZtMesh* mesh) const;

    // The next tooth along the same arch (arch order of the FDI numbers),
    // forward or backward; null at the end of the arch. Deleted teeth count.
    ZtTooth* GetNextTooth(const ZtTooth* tooth, bool forward) const;
    // Puts the teeth into arch order (their relative order to other entities is kept).
    void SortTeeth();
    // True when every tooth not deleted has a valid FDI number.
    bool IsAllToothNamed() const;
    // Sets the selection of every object of the kind (2: every entity) to `selected`.
    void ResetObjectState(std::uint64_t kind, int selected);

    ZtBBox GetBBox() const;  // of the visible, undeleted mesh entities

    // ----- case data --------------------------------------------------------------
    ZtPatientInfo& GetPatientInfo() { return m_patient; }
    const ZtPatientInfo& GetPatientInfo() const { return m_patient; }
    bool HasPatientInfo() const { return !m_patient.GetPatientNum().empty(); }
    const ZtXForm& GetViewForm() const { return m_viewForm; }
    void SetViewForm(const ZtXForm& x) { m_viewForm = x; }

    // The tooth references of the case, their one owner. A removed jaw takes
    // its references with it.
    ZtToothRefStore& GetReferences() { return m_refs; }
    const ZtToothRefStore& GetReferences() const { return m_refs; }
    // The cut lines saved for the case's teeth; a removed jaw takes its lines with it.
    SavedCutLines& GetSavedCutLines() { return m_savedLines; }
    const SavedCutLines& GetSavedCutLines() const { return m_savedLines; }

    // What the pages' work keeps with the case beside its entities (the sets
    // of references and of cut lines the pages edit by commands): one object
    // of each type, made from the model (T(ZtModel&)) where it is first asked
    // for, and gone with the model. A clone or a swap leaves them with their
    // model. User-interface thread only.
    template <class T>
    T& Part()
    {
        std::shared_ptr<void>& slot = m_parts[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>(*this);
        return *static_cast<T*>(slot.get());
    }

private:
    void CollectDependants(const ZtEntity* e, std::vector<const ZtEntity*>& out) const;
    void ForgetJaw(const ZtJaw* jaw);
    int NextId() const;

    void Reindex();

    std::vector<std::unique_ptr<ZtEntity>> m_entities;
    std::unordered_map<int, ZtEntity*> m_byId;
    int m_maxId = 0;
    ZtJaw* m_lastJaw = nullptr;
    ZtPatientInfo m_patient;
    ZtXForm m_viewForm;
    ZtToothRefStore m_refs;
    SavedCutLines m_savedLines;
    std::map<std::type_index, std::shared_ptr<void>> m_parts;
};
