#include "ReferenceSet.h"

#include "ZtUndoData.h"

namespace ztseg {

namespace {

class ReferenceSetUndo : public ZtUndoData
{
public:
    ReferenceSetUndo(ReferenceSet& set, ReferenceSet::Restored what, std::optional<ZtToothRef> ref)
        : m_set(set), m_what(std::move(what)), m_ref(std::move(ref))
    {
    }
    void Undo() override { m_set.Restore(m_what, m_ref); }

private:
    ReferenceSet& m_set;
    ReferenceSet::Restored m_what;
    std::optional<ZtToothRef> m_ref;
};

}  // namespace

std::unique_ptr<ZtUndoData> ReferenceSet::Record(int id, bool supernumerary, const ZtToothRef* before,
                                                 std::optional<int> kind, const Place& place)
{
    Restored what;
    what.id = id;
    what.supernumerary = supernumerary;
    what.kind = kind;
    what.place = place;
    std::optional<ZtToothRef> ref;
    if (before) ref.emplace(*before);
    return std::make_unique<ReferenceSetUndo>(*this, std::move(what), std::move(ref));
}

void ReferenceSet::Restore(const Restored& what, const std::optional<ZtToothRef>& ref)
{
    if (m_view.letGo) m_view.letGo(what.id);
    if (!ref) {
        m_refs.Remove(what.id);
    } else if (ZtToothRef* live = m_refs.Get(what.id)) {
        *live = *ref;
    } else {
        m_refs.Add(std::make_unique<ZtToothRef>(*ref));
    }
    if (m_view.restored) m_view.restored(what);
}

}  // namespace ztseg
