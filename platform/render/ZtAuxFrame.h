#pragma once
// The frame gizmo: three rings to turn an object about the X, Y and Z axes of
// a frame and, when translation is supported, three arrows to move it along
// them and a centre ball to move it in the screen plane. It is sized by a
// reference distance (ring radius half of it) and drawn over the scene.
//
// Handles (ClickObject): 0 to 2 the rings about X, Y, Z; 3 to 5 the arrows
// along X, Y, Z; 6 the centre ball; 7 none. The hit test finds the handle
// under the cursor (GetHitIndex, -1 for none); the handle of the last hit
// test that found one is the click object until a hit test finds none (7).
// A drag turns a cursor move into a step matrix (Transform), which the gizmo
// also applies to its own frame; a typed value turns or moves by that many
// degrees or millimetres.
//
// Steps are meant about the gizmo's origin: a turn comes back as a pure
// rotation (no translation part), which the caller re-centres on the origin;
// a move as a pure translation.
#include "ZtAuxObject.h"
#include "ZtFrame.h"
#include "ZtMatrix.h"

enum ClickObject : int
{
    CLICK_ROTATE_X = 0,
    CLICK_ROTATE_Y = 1,
    CLICK_ROTATE_Z = 2,
    CLICK_MOVE_X = 3,
    CLICK_MOVE_Y = 4,
    CLICK_MOVE_Z = 5,
    CLICK_MOVE_FREE = 6,
    CLICK_NONE = 7,
};

class ZtAuxFrame : public ZtAuxObject
{
public:
    static constexpr int kRingSegments = 72;

    ZtAuxFrame();
    std::uint64_t GetObjectType() const override { return ZT_OBJ_AUX_FRAME; }

    void SetGeometry(const ZtFrame& frame) { m_frame = frame; Changed(); }
    const ZtFrame& GetFrame() const { return m_frame; }
    void SetRefDist(double d);
    double GetRefDist() const { return m_refDist; }
    void SetSupportTranslate(bool on) { m_translate = on; Changed(); }
    bool IsSupportTranslate() const { return m_translate; }
    // Shown (1) or hidden (0); the same as the visibility.
    void SetShown(int shown) { SetVisible(shown != 0); }
    int IsShown() const { return IsVisible() ? 1 : 0; }

    bool HitTest(int x, int y) override;
    int GetHitIndex() const { return m_hitIndex; }
    // 1 for a ring, 0 for an arrow or the centre, 2 for no handle.
    int GetOperMode() const;
    int GetClickObject() const { return m_click; }
    void SetClickObject(int handle) { m_click = handle >= 0 && handle <= CLICK_NONE ? handle : CLICK_NONE; }

    // The step of a cursor move from `last` to `point` (client points of the
    // active view) on the click object's handle. Shift makes the step a fifth
    // as large; Ctrl moves in the screen plane whatever the handle. The
    // identity when no handle is held or nothing moves.
    ZtMatrix Transform(const QPoint& last, const QPoint& point, bool shift, bool ctrl);
    // The step of a typed value on a handle: degrees for a ring, millimetres
    // for an arrow; the identity for any other handle.
    ZtMatrix Transform(int clickObject, double value);

    // Model-space geometry of the handles (for drawing and tests).
    double RingRadius() const { return m_refDist / 2; }
    double ArrowLength() const { return m_refDist * 0.8; }
    std::vector<ZtPoint> Ring(int axis) const;
    ZtVector Axis(int axis) const;

    void Draw(ZtAuxPainter& painter) const override;

private:
    // Applies a step meant about the origin to the gizmo's own frame.
    void Follow(const ZtMatrix& step);

    ZtFrame m_frame;
    double m_refDist = 10.0;
    bool m_translate = false;
    int m_hitIndex = -1;
    int m_click = CLICK_NONE;
};

// A step meant about a point: the rotation part kept, the translation part
// corrected so that the point stays where it is (a pure translation stays).
ZtMatrix ZtRecentreStep(const ZtMatrix& step, const ZtPoint& origin);
