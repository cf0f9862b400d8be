#pragma once
// The overlay renderer: the overlay objects registered for drawing over the
// 3D view, their hit test at the cursor and the object hit.
//
// Registered objects belong to the renderer: RemoveAuxObject with true and
// Clear delete them. An object deleted elsewhere is forgotten by every
// overlay renderer on the way (it never stays behind as a dangling entry).
//
// Hit test: of the visible, hit-testable objects under the point the one of
// the highest hit priority, then the nearest on the screen, then the one
// registered last. The hit object is drawn highlighted.
#include <vector>

#include <QPoint>

#include "ZtAuxObject.h"

class ZtAuxRender
{
public:
    ZtAuxRender();
    ~ZtAuxRender();
    ZtAuxRender(const ZtAuxRender&) = delete;
    ZtAuxRender& operator=(const ZtAuxRender&) = delete;

    // Registers an object (once; a second call changes nothing). False for null.
    bool AddAuxObject(ZtAuxObject* object);
    // Takes an object out; deletes it with `destroy`. False when it was not registered.
    bool RemoveAuxObject(ZtAuxObject* object, bool destroy);
    // Deletes every registered object.
    void Clear();
    bool Contains(const ZtAuxObject* object) const;
    const std::vector<ZtAuxObject*>& GetObjects() const { return m_objects; }

    // Draws every visible registered object with the painter (objects drawn
    // in front last), and one object now (a page's Draw).
    void Render();
    void DrawAuxObject(ZtAuxObject* object);
    void SetPainter(ZtAuxPainter* painter) { m_painter = painter; }
    ZtAuxPainter* GetPainter() const { return m_painter; }

    // Hit test at a client point of the active view; the hit object (or null).
    ZtAuxObject* HitTest(const QPoint& point);
    // The hit test of a click: the same, and the hit object is the answer; a
    // selectable hit object is selected, or deselected when it was.
    ZtAuxObject* DoSelect(const QPoint& point);
    ZtAuxObject* GetHitObject() const { return m_hit; }
    void SetHitObject(ZtAuxObject* object);

    // Called by every overlay object's destructor.
    static void OnObjectDestroyed(ZtAuxObject* object);

private:
    void Forget(ZtAuxObject* object);

    std::vector<ZtAuxObject*> m_objects;
    ZtAuxObject* m_hit = nullptr;
    ZtAuxPainter* m_painter = nullptr;
};
