/*
 * Records what moving meshes and references changes, so it can be undone. Keep stores, the first
 * time an entity is seen, its vertex positions, its frame, and for a tooth its cut line and
 * resistance centre; a later Keep of the same entity adds only what is still missing. Keep of a
 * reference stores its facc and mid curves. Undo restores entities in the reverse order they were
 * kept, then the reference curves.
 */
#include "ZtMoveUndo.h"

#include <algorithm>

namespace {

// The frame of an entity that has one.
ZtFrame* FrameOf(ZtMeshEntity* e)
{
    // Jaws and teeth give their frame in place; a skull's frame is read and set by value in the
    // callers.
    if (auto* jaw = dynamic_cast<ZtJaw*>(e)) return &jaw->GetFrame();
    if (auto* tooth = dynamic_cast<ZtTooth*>(e)) return &tooth->GetFrame();
    return nullptr;
}

}  // namespace

ZtMoveUndoData::Kept* ZtMoveUndoData::Find(ZtMeshEntity* entity)
{
    for (Kept& k : m_entities)
        if (k.entity == entity) return &k;
    return nullptr;
}

void ZtMoveUndoData::KeepFrame(ZtMeshEntity* entity)
{
    if (!entity) return;
    Kept* k = Find(entity);
    if (!k) {
        m_entities.emplace_back();
        k = &m_entities.back();
        k->entity = entity;
    }
    // The first frame kept wins, so a later Keep does not overwrite the position before the move.
    if (k->hasFrame) return;
    if (const ZtFrame* f = FrameOf(entity)) {
        k->hasFrame = true;
        k->frame = *f;
    } else if (auto* skull = dynamic_cast<ZtSkull*>(entity)) {
        k->hasFrame = true;
        k->frame = skull->GetFrame();
    }
}

void ZtMoveUndoData::Keep(ZtMeshEntity* entity)
{
    if (!entity) return;
    KeepFrame(entity);
    Kept* k = Find(entity);
    // The positions snapshot keeps every vertex and is taken without a reference store.
    if (!k->positions) {
        k->positions = true;
        k->snapshot = ZtMeshSnapshot(*entity, ZtMeshSnapshot::Positions);
    }
    if (auto* tooth = dynamic_cast<ZtTooth*>(entity)) {
        if (!k->hasCutLine) {
            k->hasCutLine = true;
            k->cutLine = tooth->GetCutLine();
        }
        // The resistance centre is kept only if the tooth has one when first kept.
        if (tooth->HasResistanceCenter() && !k->hasCentre) {
            k->hasCentre = true;
            k->centre = tooth->GetResistanceCenter();
        }
    }
}

void ZtMoveUndoData::Keep(ZtToothRef* reference)
{
    if (!reference) return;
    for (const Curves& c : m_references)
        if (c.reference == reference) return;
    // The curves are kept as GetCurvePtr gives them now and set back as such on Undo.
    m_references.push_back({reference, reference->GetFacc()->GetCurvePtr(), reference->GetMidCurve()->GetCurvePtr()});
}

void ZtMoveUndoData::Undo()
{
    for (auto it = m_entities.rbegin(); it != m_entities.rend(); ++it) {
        Kept& k = *it;
        if (k.positions) k.snapshot.Restore(*k.entity);
        if (k.hasFrame) {
            if (ZtFrame* f = FrameOf(k.entity)) *f = k.frame;
            else if (auto* skull = dynamic_cast<ZtSkull*>(k.entity)) skull->SetFrame(k.frame);
        }
        if (auto* tooth = dynamic_cast<ZtTooth*>(k.entity)) {
            if (k.hasCutLine) tooth->SetCutLine(k.cutLine);
            if (k.hasCentre) tooth->SetResistanceCenter(k.centre);
        }
    }
    for (const Curves& c : m_references) {
        c.reference->GetFacc()->SetCurve(c.facc);
        c.reference->GetMidCurve()->SetCurve(c.mid);
    }
}

std::vector<ZtMeshEntity*> ZtMoveUndoData::Entities() const
{
    std::vector<ZtMeshEntity*> out;
    for (const Kept& k : m_entities) out.push_back(k.entity);
    return out;
}

// Falls back to the live frame when the entity's frame was not kept, and to an invalidated frame
// for an entity that has none.
const ZtFrame& ZtMoveUndoData::KeptFrame(ZtMeshEntity* entity) const
{
    for (const Kept& k : m_entities)
        if (k.entity == entity && k.hasFrame) return k.frame;
    static const ZtFrame none = [] {
        ZtFrame f;
        f.Invalidate();
        return f;
    }();
    if (const ZtFrame* f = FrameOf(entity)) return *f;
    return none;
}
