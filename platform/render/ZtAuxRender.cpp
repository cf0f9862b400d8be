/*
 * Each renderer keeps its own list of overlay object pointers, and a process-wide list of live
 * renderers lets a dying object be dropped from all of them. AddAuxObject, RemoveAuxObject and
 * Clear edit the list, and Forget is the shared path that erases an object and clears m_hit if it
 * was the hit object. Render draws the list in two passes. HitTest picks one object and hands it
 * to SetHitObject, which moves the highlight. DoSelect runs HitTest and then toggles the result's
 * selection.
 */
#include "ZtAuxRender.h"

#include <algorithm>
#include <mutex>

namespace {

// The live overlay renderers (the render status has one; tests make more).
std::vector<ZtAuxRender*>& Live()
{
    // Never destroyed: renderers owned by other singletons end after it.
    static auto* live = new std::vector<ZtAuxRender*>();
    return *live;
}

}  // namespace

// Each renderer enrols itself here and the destructor takes it out, so OnObjectDestroyed visits
// exactly the renderers that exist.
ZtAuxRender::ZtAuxRender() { Live().push_back(this); }

ZtAuxRender::~ZtAuxRender()
{
    Clear();
    auto& live = Live();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

bool ZtAuxRender::AddAuxObject(ZtAuxObject* object)
{
    if (!object) return false;
    // A second registration still returns true but leaves the list unchanged, so each object is
    // drawn and hit-tested at most once per pass.
    if (!Contains(object)) m_objects.push_back(object);
    return true;
}

bool ZtAuxRender::RemoveAuxObject(ZtAuxObject* object, bool destroy)
{
    if (!object || !Contains(object)) return false;
    // Forget runs before delete, so this renderer's list is already free of the object when its
    // destructor reports to OnObjectDestroyed.
    Forget(object);
    if (destroy) delete object;
    return true;
}

void ZtAuxRender::Forget(ZtAuxObject* object)
{
    m_objects.erase(std::remove(m_objects.begin(), m_objects.end(), object), m_objects.end());
    // Clearing m_hit as well keeps GetHitObject from returning an object this renderer has
    // dropped.
    if (m_hit == object) m_hit = nullptr;
}

void ZtAuxRender::Clear()
{
    std::vector<ZtAuxObject*> objects;
    // The list is swapped out before any delete, so each destructor's OnObjectDestroyed finds this
    // renderer's list already empty rather than one being looped over.
    objects.swap(m_objects);
    m_hit = nullptr;
    for (ZtAuxObject* o : objects) delete o;
}

bool ZtAuxRender::Contains(const ZtAuxObject* object) const
{
    return std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end();
}

void ZtAuxRender::Render()
{
    if (!m_painter) return;
    // Pass 0 draws the objects not marked front and pass 1 those marked front, so front objects
    // land over the rest; within a pass, registration order holds.
    for (int pass = 0; pass < 2; ++pass)
        for (ZtAuxObject* o : m_objects)
            if (o->IsVisible() && o->IsFront() == (pass == 1)) o->Draw(*m_painter);
}

void ZtAuxRender::DrawAuxObject(ZtAuxObject* object)
{
    if (m_painter && object && object->IsVisible()) object->Draw(*m_painter);
}

ZtAuxObject* ZtAuxRender::HitTest(const QPoint& point)
{
    ZtAuxObject* best = nullptr;
    for (ZtAuxObject* o : m_objects) {
        if (!o->IsVisible() || !o->IsHitable()) continue;
        if (!o->HitTest(point.x(), point.y())) continue;
        // With `<=`, a later object replaces an earlier one of equal priority and distance, so
        // full ties go to the one registered last. Example: A (priority 1, distance 5), then B
        // (priority 1, distance 5) gives B.
        if (!best || o->GetHitPriority() > best->GetHitPriority() ||
            (o->GetHitPriority() == best->GetHitPriority() && o->GetHitDistance() <= best->GetHitDistance()))
            best = o;
    }
    // This also runs on a miss, so the previous hit object loses its highlight when nothing is
    // under the point.
    SetHitObject(best);
    return m_hit;
}

ZtAuxObject* ZtAuxRender::DoSelect(const QPoint& point)
{
    ZtAuxObject* hit = HitTest(point);
    // Each click on the same selectable object flips its selection state.
    if (hit && hit->IsSelectable()) hit->SetSelected(!hit->IsSelected());
    return hit;
}

void ZtAuxRender::SetHitObject(ZtAuxObject* object)
{
    // The old object is unhighlighted only when the hit object changes, so setting the same object
    // again leaves it highlighted.
    if (m_hit && m_hit != object) m_hit->SetHighLight(0);
    m_hit = object;
    if (m_hit) m_hit->SetHighLight(1);
}

void ZtAuxRender::OnObjectDestroyed(ZtAuxObject* object)
{
    // Every live renderer is visited, because the same object may be registered in more than one.
    for (ZtAuxRender* r : Live()) r->Forget(object);
}
