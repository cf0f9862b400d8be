#pragma once
// The 3D view's mouse mode.
enum ViewMouseMode : int
{
    MOUSE_NORMAL = 0,        // hover, click selection, moves to the page, page drawing
    MOUSE_ZOOM_AREA = 1,     // left press starts a rubber rectangle, left release zooms onto it
    MOUSE_PAGE_DRAG = 2,     // a page drags its gizmo: moves go to the page, no hover or click selection
    MOUSE_PAN = 3,           // middle button with Ctrl
    MOUSE_ROTATE = 4,        // middle button: trackball rotation about the view centre
    MOUSE_ROTATE_POINT = 5,  // middle button held still on the model: rotation about the picked point
};
