#pragma once
// The render state shared by the 3D view, the pages and the main window: the
// renderer, the overlay renderer, the picker, the picking filter and the
// multi-selection switch, the last cursor point, the rubber rectangle of the
// zoom to an area, the feedback of what lies under the cursor and the
// display mode. Process-wide, user-interface thread only.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

#include <QPoint>
#include <QRect>

#include "ZtLine.h"
#include "ZtMesh.h"
#include "ZtObjectType.h"

class ZtOpenGLRender;
class ZtAuxObject;
class ZtAuxRender;
class ZtObject;
class ZtOpenGLSelect;

// What the 3D view found under a press of the left button (or its double
// click), taken when the press was handled, before anything that came after
// it: the press's point, the cursor ray through it with the view as it was
// then, the overlay object under it, and what the picker picked there by the
// picking filter (the vertex itself when a vertex was picked). A click is
// read from it, never from where the pointer went since.
struct ZtPressPick
{
    QPoint point;
    ZtLine ray;
    ZtAuxObject* overlayHit = nullptr;
    // Valid while the entity lives; an element object (vertex, edge, face)
    // while the picker keeps it (ZtOpenGLSelect): read `vertex` for a vertex.
    ZtObject* picked = nullptr;
    ZtVertex vertex;
    // Counts the presses the view has handled (0: none yet).
    std::uint64_t serial = 0;
};

// How meshes are drawn.
enum DisplayMode_e : int
{
    DISPLAY_SHADED_EDGE = 0,  // shaded with the triangle edges over it
    DISPLAY_SHADED = 1,
    DISPLAY_WIREFRAME = 2,
    DISPLAY_POINTSET = 3,
};

// What lies under the cursor (ZtOpenGLRender::ProcessFeedback).
enum FeedbackType_e : int
{
    FEEDBACK_NONE = 0,            // nothing: empty space
    FEEDBACK_ROTATE_ICON = 1,     // the corner pictures of the view
    FEEDBACK_TRANSLATE_ICON = 2,
    FEEDBACK_SCALE_ICON = 3,
    FEEDBACK_ENTITY = 4,          // a mesh entity the filter accepts
    FEEDBACK_SELECTED_ENTITY = 5, // the same, selected
};

class ZtRenderStatus
{
public:
    static ZtRenderStatus& GetInstance();
    static bool Exists();
    // A fresh state with a new renderer, overlay renderer and picker (tests).
    static void ResetInstance();
    ~ZtRenderStatus();

    ZtOpenGLRender* GetRender() const { return m_render.get(); }
    // Replaces the renderer (a test's recording renderer); the model it had is handed over.
    void SetRender(std::unique_ptr<ZtOpenGLRender> render);
    ZtAuxRender* GetAuxRender() const { return m_aux.get(); }
    ZtOpenGLSelect* GetSelecter() const { return m_select.get(); }

    // --- picking filter: the kinds the 3D view reports to the page
    void SetSelectType(const std::vector<std::uint64_t>& types) { m_filter.Set(types); }
    void SetSelectType(std::initializer_list<std::uint64_t> types) { m_filter.Set(std::vector<std::uint64_t>(types)); }
    template <class T, class = std::enable_if_t<!std::is_same_v<T, std::uint64_t>>>
    void SetSelectType(const std::vector<T>& types)
    {
        std::vector<std::uint64_t> t;
        for (const T& v : types) t.push_back(std::uint64_t(v));
        m_filter.Set(std::move(t));
    }
    const std::vector<std::uint64_t>& GetSelectType() const { return m_filter.Types(); }
    bool ExistSelectType(std::uint64_t type) const { return m_filter.Exists(type); }
    const ZtSelectFilter& GetSelectFilter() const { return m_filter; }
    void SetAllowMultiSel(bool allow) { m_multiSel = allow; }
    bool IsAllowMultiSel() const { return m_multiSel; }

    // --- cursor
    const QPoint& GetLastCursorPoint() const { return m_lastCursor; }
    void SetLastCursorPoint(const QPoint& p) { m_lastCursor = p; }
    // The latest left press of the 3D view and what lay under it.
    const ZtPressPick& GetPressPick() const { return m_press; }
    void SetPressPick(const ZtPressPick& pick) { m_press = pick; }

    // --- zoom to a dragged area
    void StartZoomArea(const QPoint& p);
    void UnderZoomArea(const QPoint& p);
    void FinishZoomArea();
    bool IsZoomAreaActive() const { return m_zoomActive; }
    // The rectangle dragged (normalised); empty until dragged. It stays after
    // FinishZoomArea until the next start.
    QRect GetZoomArea() const;

    // --- feedback and display
    int GetFeedbackType() const { return m_feedback; }
    void SetFeedbackType(int type) { m_feedback = type; }
    void SetDisplayMode(int mode) { m_displayMode = mode; }
    int GetDisplayMode() const { return m_displayMode; }
    // Shows the kept real roots of teeth that got a virtual root.
    void SetShowBackupRoot(bool show) { m_showBackupRoot = show; }
    bool IsShowBackupRoot() const { return m_showBackupRoot; }

private:
    ZtRenderStatus();

    std::unique_ptr<ZtOpenGLRender> m_render;
    std::unique_ptr<ZtAuxRender> m_aux;
    std::unique_ptr<ZtOpenGLSelect> m_select;
    ZtSelectFilter m_filter;
    bool m_multiSel = false;
    QPoint m_lastCursor;
    ZtPressPick m_press;
    QPoint m_zoomStart, m_zoomEnd;
    bool m_zoomActive = false;
    int m_feedback = FEEDBACK_NONE;
    int m_displayMode = DISPLAY_SHADED;
    bool m_showBackupRoot = false;
};
