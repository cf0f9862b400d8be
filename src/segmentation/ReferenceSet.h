#pragma once
// The tooth references of a case as the reference page edits them: the case
// model's references (its store) and the place the page stands at among them
// (the current tooth and its chart row, the step, the kind chosen for a
// tooth). A command on the set (a tooth-side click, a point moved, added or
// deleted, a reference cleared or marked missing) first takes its undo
// record from the set (Record); undoing the record gives the tooth's
// reference and the place back through the set, which tells its view. A
// record holds the set and copies, never a page: the view that drew the
// tooth lets go of it before the reference changes (LetGo) and draws it
// again after (Restored).
//
// The set lives as long as its view; the view's undo stack (which holds the
// records) is cleared before the view goes.
#include <functional>
#include <memory>
#include <optional>

#include "ZtToothRef.h"
#include "ZtUndoData.h"


namespace ztseg {

class ReferenceSet
{
public:
    // Where the view stands among the references.
    struct Place
    {
        int currentId = -1;             // the current tooth's id (ZtFDI::GetID); -1 for none
        bool currentSupernumerary = false;  // its chart row
        int step = 0;
    };
    // What an undo gave back: the tooth, its chart row, the kind the view had
    // chosen for it (none when it had chosen none) and the place.
    struct Restored
    {
        int id = -1;
        bool supernumerary = false;
        std::optional<int> kind;
        Place place;
    };
    struct View
    {
        // The tooth's reference is about to change: let go of its display.
        std::function<void(int id)> letGo;
        // The reference and the place are back as recorded.
        std::function<void(const Restored&)> restored;
    };

    explicit ReferenceSet(ZtToothRefStore& refs) : m_refs(refs) {}
    ReferenceSet(const ReferenceSet&) = delete;
    ReferenceSet& operator=(const ReferenceSet&) = delete;

    ZtToothRefStore& Refs() const { return m_refs; }
    void SetView(View view) { m_view = std::move(view); }

    // The record of a command on the tooth `id` (its chart row given): undone,
    // the tooth's reference becomes `before` again (a copy taken now; null:
    // the tooth had none, and the reference the command made goes), the kind
    // the view had chosen for it and the place are handed back.
    std::unique_ptr<ZtUndoData> Record(int id, bool supernumerary, const ZtToothRef* before,
                                       std::optional<int> kind, const Place& place);

    // The tooth's reference set to `ref` (a copy; none: removed): a
    // reference kept under the id stays the same object, so that what points
    // at it stays valid. Then the view is told.
    void Restore(const Restored& what, const std::optional<ZtToothRef>& ref);

private:
    ZtToothRefStore& m_refs;
    View m_view;
};

}  // namespace ztseg
